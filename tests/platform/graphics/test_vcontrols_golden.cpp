// A sheet of the platform's vector and picture controls in their states, compared with reference images
// at scale 1 and 2 (tests/data/golden/README.md says how to regenerate them).

#include "platform/graphics/IGraphics.h"
#include "platform/graphics/ISVGControls.h"
#include "platform/graphics/IVControls.h"
#include "tests/platform/graphics/FakeDelegate.h"
#include "tests/platform/graphics/GoldenImage.h"

#include <gtest/gtest.h>

#include <string>

using namespace iplug::igraphics;

namespace
{

// Builds one 560 by 250 sheet over a light panel, holding vector buttons, toggles, tabs and knobs
// plus a picture knob, two lever switches and a lamp, each in a set state. The sheet is drawn, one
// button is pressed and three frames are run, and then the context's surface is compared with a
// reference image at scale 1 and at scale 2. Sheet owns the delegate and the context, and each
// scale builds a fresh one. Parameter values are set on the delegate after their controls are
// attached and are then pushed to all controls together before the first draw.
const char kKnobSvg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
<circle cx="32" cy="32" r="30" fill="#2b2d31" stroke="#111114" stroke-width="2"/>
<circle cx="32" cy="32" r="23" fill="#45484f"/>
<rect x="30.5" y="5" width="3" height="17" rx="1.5" fill="#ffcd43"/></svg>)";
const char kLeverUpSvg[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="28" height="41" viewBox="0 0 28 41">
<rect x="2" y="14" width="24" height="13" rx="3" fill="#3a3c41"/>
<rect x="11" y="3" width="6" height="19" rx="3" fill="#d8d8d8" stroke="#555" stroke-width="1"/></svg>)";
const char kLeverDownSvg[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="28" height="41" viewBox="0 0 28 41">
<rect x="2" y="14" width="24" height="13" rx="3" fill="#3a3c41"/>
<rect x="11" y="19" width="6" height="19" rx="3" fill="#d8d8d8" stroke="#555" stroke-width="1"/></svg>)";
const char kLedSvg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="21" height="21" viewBox="0 0 21 21">
<circle cx="10.5" cy="10.5" r="9.5" fill="#7a1010" stroke="#222" stroke-width="1"/>
<circle cx="10.5" cy="10.5" r="6.5" fill="#ff3b30"/><circle cx="8.5" cy="8" r="2" fill="#ffd0cc"/></svg>)";

// Used as the tabs' pressed colour and the bipolar knob's value arc.
const IColor kAccent(255, 255, 205, 67);

// A light panel behind the sheet, so that the default style's black texts read as on an editor.
class Panel : public IControl
{
public:
  // Ignores the mouse so that clicks reach the controls above it. It is attached first and so
  // draws underneath them.
  explicit Panel(const IRECT& r) : IControl(r) { SetIgnoreMouse(true); }
  void Draw(IGraphics& g) override { g.FillRect(IColor(255, 226, 226, 222), mRECT); }
};

IText SmallText()
{
  // Names the "Text" font, which Sheet loads before attaching any control.
  return IText(14.f, COLOR_BLACK, "Text", EAlign::Center, EVAlign::Middle);
}

struct Sheet
{
  FakeDelegate dlg;
  std::unique_ptr<IGraphics> g;

  explicit Sheet(float scale)
  {
    // 60 frames a second, which in the other test gives 6 splash frames. The scale comes from the
    // test parameter.
    g = std::make_unique<IGraphics>(dlg, 560, 250, 60, scale);
    g->LoadFont("Text", "TitilliumWeb-Regular.ttf");
    g->AttachControl(new Panel(g->GetBounds()));
    // Returns the attached control, so SetValue can be chained on the result.
    auto add = [&](IControl* c) { return g->AttachControl(c); };

    // Buttons: the editor's preset button, rounded with a shadow, pressed mid-splash, embossed
    // ellipse, label outside.
    const IVStyle preset = DEFAULT_STYLE.WithDrawShadows(false)
                               .WithColor(kBG, IColor(255, 204, 204, 204))
                               .WithColor(kFG, IColor(255, 204, 204, 204))
                               .WithColor(kPR, COLOR_BLACK)
                               .WithColor(kFR, COLOR_BLACK)
                               .WithColor(kHL, IColor(255, 214, 214, 214))
                               .WithLabelText(SmallText())
                               .WithValueText(SmallText());
    add(new IVButtonControl(IRECT(10, 10, 66, 38), nullptr, "LOAD", preset, true, true));
    const IVStyle centred = DEFAULT_STYLE.WithLabelText(SmallText());
    add(new IVButtonControl(IRECT(80, 10, 180, 50), nullptr, "Rounded", centred.WithRoundness(0.5f), true,
                            true, EVShape::AllRounded));
    // Its highlight is a partly transparent accent, so the splash from the press below shows over
    // the body.
    auto* pressed = static_cast<IVButtonControl*>(
        add(new IVButtonControl(IRECT(190, 10, 290, 50), nullptr, "Pressed",
                                centred.WithColor(kHL, IColor(90, 255, 205, 67)), true, true)));
    add(new IVButtonControl(IRECT(300, 10, 400, 50), nullptr, "Embossed", centred.WithEmboss(true), true,
                            true, EVShape::Ellipse));
    add(new IVButtonControl(IRECT(410, 4, 550, 60), nullptr, "Label above", DEFAULT_STYLE, false, false));

    // Toggles off and on, the editor's small round switches, horizontal and vertical tabs.
    const IVStyle toggle = centred.WithValueText(SmallText());
    add(new IVToggleControl(IRECT(10, 66, 80, 130), kNoParameter, "Off", toggle));
    // Value 1 draws this toggle on.
    add(new IVToggleControl(IRECT(90, 66, 160, 130), kNoParameter, "On", toggle))->SetValue(1.);
    const IVStyle round = DEFAULT_STYLE.WithShowLabel(false)
                              .WithDrawFrame(false)
                              .WithDrawShadows(false)
                              .WithColor(kBG, COLOR_TRANSPARENT)
                              .WithColor(kFG, IColor(255, 190, 190, 186))
                              .WithColor(kPR, COLOR_GRAY)
                              .WithColor(kHL, COLOR_TRANSPARENT);
    for (int i = 0; i < 2; ++i)
    {
      auto* t = static_cast<IVToggleControl*>(add(new IVToggleControl(
          IRECT(175.4f + 30 * i, 90.4f, 194.6f + 30 * i, 109.6f), kNoParameter, "", round, "", "")));
      t->SetShape(EVShape::Ellipse);
      // The first round switch stays off and the second is on.
      t->SetValue(i);
    }
    const IVStyle tabs = DEFAULT_STYLE.WithDrawShadows(false)
                             .WithColor(kPR, kAccent)
                             .WithValueText(SmallText().WithSize(18.f));
    add(new IVTabSwitchControl(IRECT(250, 88, 436, 112), FakeDelegate::kMode, {"ST.", "D. M.", "MID", "SIDE"},
                               "", tabs));
    // Index 2 ("MID") reaches the tabs only through the push at the end of the constructor.
    dlg.GetParam(FakeDelegate::kMode)->Set(2);
    // 0.5 over three tabs selects the middle one, "Medium".
    add(new IVTabSwitchControl(IRECT(460, 66, 550, 150), kNoParameter, {"Fast", "Medium", "Slow"}, "",
                               centred.WithValueText(SmallText()), EVShape::AllRounded, EDirection::Vertical))
        ->SetValue(0.5);

    // Knobs: default, bipolar with round caps, value inside; the picture knob, lever and lamp.
    add(new IVKnobControl(IRECT(10, 140, 100, 245), FakeDelegate::kWet, "Wet", centred));
    // Set after attaching; the loop below the knobs pushes it into the control.
    dlg.GetParam(FakeDelegate::kWet)->Set(30.);
    const IVStyle bipolar = centred.WithDrawShadows(false)
                                .WithColor(kX1, kAccent)
                                .WithColor(kX3, IColor(255, 150, 150, 146))
                                .WithTrackWidth(3.f)
                                .WithValueArcWidth(6.f)
                                .WithStrokeOptions({ELineCap::Round, ELineJoin::Round, 10.f});
    add(new IVKnobControl(IRECT(110, 140, 200, 245), FakeDelegate::kRatio, "Ratio", bipolar, false, false,
                          -135.f, 135.f, 0.f));
    dlg.GetParam(FakeDelegate::kRatio)->Set(6.);
    add(new IVKnobControl(IRECT(210, 140, 300, 245), FakeDelegate::kDry, "Inside",
                          centred.WithValueText(SmallText()), false, true));
    dlg.GetParam(FakeDelegate::kDry)->Set(75.);
    // sizeof counts the terminating nul, so one is subtracted to give the text length.
    const ISVG knob = g->LoadSVGFromData("knob.svg", kKnobSvg, sizeof(kKnobSvg) - 1);
    add(new ISVGKnobControl(IRECT(320, 160, 384, 224), knob))->SetValue(0.7);
    const ISVG up = g->LoadSVGFromData("up.svg", kLeverUpSvg, sizeof(kLeverUpSvg) - 1);
    const ISVG down = g->LoadSVGFromData("down.svg", kLeverDownSvg, sizeof(kLeverDownSvg) - 1);
    // Value 1 selects the second state, the up picture. The next lever stays at 0 and shows the
    // down one.
    add(new ISVGSwitchControl(IRECT(400, 172, 428, 213), {down, up}))->SetValue(1.);
    add(new ISVGSwitchControl(IRECT(440, 172, 468, 213), {down, up}));
    // The true argument draws the lamp through a cached layer, as in the picture test of the other
    // file.
    add(new ISVGControl(IRECT(490, 182, 511, 203),
                        g->LoadSVGFromData("led.svg", kLedSvg, sizeof(kLedSvg) - 1), true));

    // Bound controls take the parameters' values, as the editor push would give them.
    for (int p = 0; p < FakeDelegate::kNumParams; ++p)
      g->SetControlValueFromDelegate(p, dlg.GetParam(p)->GetNormalized());
    // The whole sheet is drawn before the press, so the frames that follow start from a complete
    // picture.
    g->DrawAll();
    // Three frames into the splash of a press near the button's left end.
    g->OnMouseDown(205, 30, IMouseMod(true));
    g->OnMouseUp(205, 30, IMouseMod(true));
    // Three of the six splash frames at 60 frames a second, so the splash is caught partway.
    for (int f = 0; f < 3; ++f) g->OnFrame();
    (void)pressed;
  }
};

// The parameter is the drawing scale.
class VControlsGoldenTest : public ::testing::TestWithParam<int>
{
};

} // namespace

TEST_P(VControlsGoldenTest, SheetOfPlatformControlsMatchesTheReferenceImage)
{
  const int scale = GetParam();
  Sheet sheet(static_cast<float>(scale));
  // The reference file is chosen per scale by its name.
  golden::ExpectMatches(sheet.g->GetSurface(), "platform_controls_x" + std::to_string(scale) + ".png");
}

// Runs the sheet at scales 1 and 2.
INSTANTIATE_TEST_SUITE_P(Scales, VControlsGoldenTest, ::testing::Values(1, 2));
