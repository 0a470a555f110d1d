#include "editor/EditorLayout.h"

#include "controls/ZCaptionControl.h"
#include "controls/ZColours.h"
#include "controls/ZRICornerResizerControl.h"
#include "controls/ZVEditBoxControl.h"
#include "controls/ZVUMeter.h"
#include "editor/EditorCallbacks.h"
#include "editor/EditorStyles.h"
#include "platform/graphics/ISVGControls.h"
#include "platform/graphics/IVControls.h"

using namespace iplug::igraphics;

namespace
{
// The handle's size in the bottom-right corner.
constexpr float kResizerSize = 20.f;
} // namespace

void LayoutEditor(Varo& plugin, IGraphics* g)
{
  if (g) plugin.CreateGUI(*g);
}

void Varo::CreateGUI(IGraphics& g)
{
  const IVStyle plain = PlainStyle();
  const IVStyle presetButton = PresetButtonStyle();
  const IVStyle toggle = ToggleStyle();
  const IVStyle meter = MeterStyle();

  // The about button lies over the product name and draws nothing itself.
  g.AttachControl(new IVButtonControl(
      IRECT(37, 27, 253, 71), [this](IControl* c) { ShowAboutBox(*this, c); }, "", plain, false, false,
      EVShape::Rectangle));
  g.EnableTooltips(true);
  // A font that cannot be loaded leaves its texts in the default font; the layout goes on.
  g.LoadFont("Text", "TitilliumWeb-Regular.ttf");
  g.LoadFont("Title", "Oxanium-Medium.ttf");
  g.AttachBubbleControl(BubbleText());
  g.AttachSVGBackground("background.svg");
  g.AttachCornerResizer(new ZRICornerResizerControl(g.GetBounds(), kResizerSize), EUIResizerMode::Scale,
                        false);

  // LOAD and SAVE. The LOAD menu and what it remembers between a press and its answer belong to the
  // button's action function, so they live exactly as long as this editor's controls.
  auto presets = std::make_shared<PresetMenuState>(*this, [this]
                                                   { return std::weak_ptr<const void>(SelectedRecord()); });
  g.AttachControl(new IVButtonControl(
      IRECT(37, 79, 93, 107), [presets](IControl* c) { ShowPresetMenu(presets, c); }, "LOAD", presetButton,
      true, true, EVShape::Rectangle));
  g.AttachControl(new IVButtonControl(IRECT(97, 79, 153, 107), PromptSavePreset, "SAVE", presetButton, true,
                                      true, EVShape::Rectangle));

  const ISVG leverUp = g.LoadSVG("switch-up.svg");
  const ISVG leverDown = g.LoadSVG("switch-dwn.svg");
  g.AttachControl(new ISVGSwitchControl(IRECT(37, 145, 65, 186), {leverDown, leverUp}, kCompLimit));

  // The unlit lamp covers the lit one; the idle tick hides it while the shown instance is bypassed.
  const ISVG lampOn = g.LoadSVG("bypass-led-on.svg");
  const ISVG lampOff = g.LoadSVG("bypass-led-off.svg");
  g.AttachControl(new ISVGControl(IRECT(743, 193, 764, 214), lampOn, true));
  g.AttachControl(new ISVGControl(IRECT(743, 193, 764, 214), lampOff, true), TagBypassLed);
  g.AttachControl(new ISVGSwitchControl(IRECT(740, 145, 768, 186), {leverDown, leverUp}, kBypass));

  const ISVG knob = g.LoadSVG("knob.svg");
  for (const auto& [r, paramIdx] :
       {std::pair{IRECT(182, 108, 246, 172), kGain}, std::pair{IRECT(557, 108, 621, 172), kPeakReduction}})
    g.AttachControl(new ISVGKnobControl(r, knob, paramIdx))->SetActionFunction(ShowValueBubble);

  const ISVG buttonOn = g.LoadSVG("round-switch-on.svg");
  const ISVG buttonOff = g.LoadSVG("round-switch-off.svg");
  for (const auto& [r, paramIdx] :
       {std::pair{IRECT(180, 80, 195, 95), kGainCompensation},
        std::pair{IRECT(180, 210, 195, 225), kAutoMakeupGain}, std::pair{IRECT(344, 20, 359, 35), kAnalog},
        std::pair{IRECT(415, 20, 430, 35), kHiss}, std::pair{IRECT(526, 211, 541, 226), kAutoPeakReduction}})
    g.AttachControl(new ISVGSwitchControl(r, {buttonOff, buttonOn}, paramIdx));

  g.AttachControl(new IVTabSwitchControl(IRECT(309, 189, 495, 213), kMode, {"ST.", "D. M.", "MID", "SIDE"},
                                         "", ModeTabStyle(), EVShape::Rectangle, EDirection::Horizontal));

  auto caption = [&](const IRECT& r, int paramIdx, const IText& text)
  { g.AttachControl(new ZCaptionControl(r, paramIdx, text, plain.WithValueText(text), false, "")); };
  caption(IRECT(533, 48, 575, 72), kDryOut, CaptionText());
  caption(IRECT(588, 48, 630, 72), kWetOut, CaptionText());
  g.AttachControl(new ZVDisplayControl(IRECT(648, 52, 780, 68), kNoParameter, ListText(), true),
                  TagInstanceList);
  caption(IRECT(633, 209, 657, 225), kGainReductionTarget, SmallCaptionText());
  caption(IRECT(277, 268, 325, 292), kAutoGainTarget, CaptionText());
  caption(IRECT(364, 268, 412, 292), kInput, CaptionText());
  caption(IRECT(478, 268, 526, 292), kOutput, CaptionText());

  // The two round toggles fill the panel's sockets with grey while on.
  for (const auto& [r, paramIdx] : {std::pair{IRECT(330.4f, 270.4f, 349.6f, 289.6f), kAutoGainEnable},
                                    std::pair{IRECT(435.4f, 270.4f, 454.6f, 289.6f), kLinkIO}})
  {
    auto* round =
        static_cast<IVToggleControl*>(g.AttachControl(new IVToggleControl(r, paramIdx, "", toggle, "", "")));
    round->SetShape(EVShape::Ellipse);
    round->SetDirty(false);
  }

  for (const auto& [r, tag] : {std::pair{IRECT(14, 253, 264, 289), TagInputMeter},
                               std::pair{IRECT(540, 253, 790, 289), TagOutputMeter}})
  {
    g.AttachControl(new ZVUMeter(r, meter), tag);
    if (auto* bars = dynamic_cast<ZVUMeter*>(g.GetControlWithTag(tag)))
    {
      bars->NormalColour = AccentColour;
      bars->OverColour = MeterOverColour;
      // A meter has no parameter and no action: this only asks for a redraw.
      bars->SetDirty(true);
    }
  }
  g.AttachControl(new ZVUMeterVintage(IRECT(328, 68, 476, 138), meter.WithLabelText(SmallCaptionText())),
                  TagReductionMeter);
}
