// The library's knob, toggle, group caption, graph displays, dB meters and threshold knob on one sheet,
// each compared on its own with a reference image at scale 1 and 2, and the whole sheet as well
// (tests/data/golden/README.md says how to regenerate them).

#include "controls/ZColours.h"
#include "controls/ZKnobControl.h"
#include "controls/ZThresholdKnobControl.h"
#include "controls/ZVGraphDisplay.h"
#include "controls/ZVGroupControl.h"
#include "controls/ZVMeter.h"
#include "tests/controls/DemoScene.h"
#include "tests/platform/graphics/GoldenImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace iplug::igraphics;

namespace
{

// The editor's panel colour, flat.
class Panel : public IControl
{
public:
  explicit Panel(const IRECT& r) : IControl(r) { SetIgnoreMouse(true); }
  void Draw(IGraphics& g) override { g.FillRect(IColor(255, 46, 48, 52), mRECT); }
};

IText LightText(float size)
{
  return IText(size, IColor(255, 230, 230, 226), "Text", EAlign::Center, EVAlign::Middle);
}

// A knob look for a dark panel: light texts, the accent on the value arc.
IVStyle KnobStyle()
{
  return DEFAULT_STYLE.WithColor(kFG, IColor(255, 70, 73, 80))
      .WithColor(kPR, IColor(255, 90, 94, 102))
      .WithColor(kFR, IColor(255, 225, 225, 220))
      .WithColor(kSH, IColor(120, 0, 0, 0))
      .WithColor(kX1, AccentColour)
      .WithColor(kX3, IColor(255, 90, 92, 98))
      .WithTrackWidth(3.f)
      .WithValueArcWidth(4.f)
      .WithStrokeOptions({ELineCap::Round, ELineJoin::Round, 10.f})
      .WithLabelText(LightText(14.f).WithVAlign(EVAlign::Top))
      .WithValueText(LightText(14.f).WithVAlign(EVAlign::Bottom));
}

IVStyle MeterStyle()
{
  return DEFAULT_STYLE.WithColor(kBG, IColor(255, 28, 29, 32))
      .WithColor(kFG, IColor(255, 90, 200, 120))
      .WithColor(kFR, IColor(255, 150, 150, 150))
      .WithColor(kX1, AccentColour)
      .WithColor(kX2, IColor(255, 230, 80, 70))
      .WithLabelText(LightText(10.f));
}

IVStyle GraphStyle()
{
  return DEFAULT_STYLE.WithColor(kBG, IColor(255, 28, 29, 32))
      .WithColor(kFG, AccentColour)
      .WithColor(kFR, IColor(255, 80, 82, 88))
      .WithColor(kHL, AllMarkerColour)
      .WithLabelText(LightText(10.f));
}

struct LibraryScene
{
  FakeDelegate dlg;
  std::unique_ptr<IGraphics> g;

  struct Piece
  {
    const char* name;
    IRECT r;
  };
  static constexpr Piece kPieces[] = {
      {"knob", {20, 16, 190, 124}},           {"threshold_knob", {200, 16, 280, 124}},
      {"toggle", {300, 24, 400, 74}},         {"group", {300, 90, 420, 114}},
      {"graph_display", {440, 10, 790, 150}}, {"graph_display_linear", {440, 160, 790, 290}},
      {"meter", {14, 140, 236, 290}},         {"meter_radial", {250, 150, 420, 290}},
  };

  explicit LibraryScene(float scale)
  {
    g = std::make_unique<IGraphics>(dlg, 800, 300, 60, scale);
    g->LoadFont("Text", "TitilliumWeb-Regular.ttf");
    g->AttachControl(new Panel(g->GetBounds()));
    auto add = [&](auto* c) { return static_cast<decltype(c)>(g->AttachControl(c)); };

    // Shared knobs with their marker dots (where the value would be, so without it), and the threshold
    // knob whose ring follows a level.
    dlg.GetParam(FakeDelegate::kWet)->Set(62.);
    dlg.GetParam(FakeDelegate::kRatio)->Set(-4.);
    const IVStyle shared = KnobStyle().WithShowValue(false);
    add(new ZKnobControl(IRECT(20, 16, 100, 124), FakeDelegate::kWet, "Input", shared))->SendToGroup = true;
    add(new ZKnobControl(IRECT(110, 16, 190, 124), FakeDelegate::kRatio, "Ratio", shared, false, false,
                         -135.f, 135.f, 0.f))
        ->SendToAll = true;
    auto* threshold = add(
        new ZThresholdKnobControl(IRECT(200, 16, 280, 124), FakeDelegate::kDry, "Threshold", KnobStyle()));
    dlg.GetParam(FakeDelegate::kDry)->Set(30.);
    threshold->RingTarget = threshold->RingShown = 0.45;

    // Toggles off and on, the group caption with a named group.
    const IVStyle toggle = KnobStyle()
                               .WithValueText(LightText(12.f).WithFGColor(IColor(255, 30, 30, 32)))
                               .WithColor(kFG, IColor(255, 200, 200, 196))
                               .WithColor(kPR, AccentColour)
                               .WithColor(kFR, IColor(255, 20, 20, 22));
    add(new ZToggleControl(IRECT(300, 24, 346, 74), kNoParameter, "", toggle, "OFF", "ON"));
    auto* on = add(new ZToggleControl(IRECT(354, 24, 400, 74), kNoParameter, "", toggle, "OFF", "ON"));
    on->SetValue(1.);
    on->SendToAll = true;
    auto* group = add(new ZVGroupControl(IRECT(300, 90, 420, 114), FakeDelegate::kGroup, demo::CaptionText(),
                                         demo::PlainStyle(demo::CaptionText()), false));
    group->GroupNames[1] = "Vocals";

    // A response on the logarithmic axis, filled, with a mark; a transfer curve on the linear one.
    auto* response = add(new ZVGraphDisplay(IRECT(440, 10, 790, 150), 256, 0, 0.f, 20000.f, -36.f, 12.f, true,
                                            true, true, GraphStyle(), true));
    // At 40 kHz the last point (19890 Hz) still lies inside the plot.
    response->SetSampleRate(40000);
    std::vector<double> dB(256);
    for (int i = 0; i < 256; ++i)
    {
      const double f = i * (40000 / 512);
      const double bell = 6. * std::exp(-std::pow(std::log10(std::max(f, 1.)) - 3., 2.) / 0.05);
      dB[static_cast<size_t>(i)] = bell - 10. * std::log10(1. + std::pow(60. / std::max(f, 1.), 4.)) -
                                   10. * std::log10(1. + std::pow(f / 12000., 6.));
    }
    response->SetValues(dB.data(), true);
    response->AddYMark(-12.f);
    // Input from -60 to 0 dB in twelve grid steps of 5 dB; the knee at -24 dB.
    auto* transfer = add(new ZVGraphDisplay(IRECT(440, 160, 790, 290), 61, 0, 0.f, 12.f, -60.f, 0.f, true,
                                            true, false, GraphStyle(), false));
    std::vector<double> out(61);
    for (int i = 0; i <= 60; ++i)
    {
      const double in = i - 60.;
      out[static_cast<size_t>(i)] = in < -24. ? in : -24. + (in + 24.) / 4.;
    }
    transfer->SetValues(out.data(), true);
    transfer->AddXMark(7.2f);

    // Bars: automatic scale, explicit marks with the shade, gain reduction, disabled; two fans.
    auto* autoScale = add(new ZVMeter(IRECT(20, 140, 44, 290), MeterStyle(), -60.f, 0.f, true, false, false));
    auto* marked = add(new ZVMeter(IRECT(70, 140, 94, 290), MeterStyle(), -48.f, 0.f, true, false, true));
    marked->SetMarks({-3., -6., -12., -24., -36.});
    auto* reduction =
        add(new ZVMeter(IRECT(120, 140, 144, 290), MeterStyle(), -20.f, 0.f, true, false, false));
    reduction->SetReversed(true);
    reduction->SetMarks({-2., -6., -10., -16.});
    auto* disabled =
        add(new ZVMeter(IRECT(170, 140, 194, 290), MeterStyle(), -60.f, 0.f, true, false, false));
    auto* right = add(new ZVMeterRadial(IRECT(250, 150, 330, 290), MeterStyle(), -40.f, 0.f, true, false, 0));
    auto* left = add(new ZVMeterRadial(IRECT(340, 150, 420, 290), MeterStyle(), -40.f, 0.f, true, false, 0));
    right->SetMarks({-6., -12., -24.});
    left->SetMarks({-6., -12., -24.});
    left->SetOrientation(true);
    left->SetReversed(true);

    g->SetControlValueFromDelegate(FakeDelegate::kWet, dlg.GetParam(FakeDelegate::kWet)->GetNormalized());
    g->SetControlValueFromDelegate(FakeDelegate::kRatio, dlg.GetParam(FakeDelegate::kRatio)->GetNormalized());
    g->SetControlValueFromDelegate(FakeDelegate::kDry, dlg.GetParam(FakeDelegate::kDry)->GetNormalized());
    g->DrawAll(); // lets the meters' starting peaks go
    struct Reading
    {
      ZVMeter* meter;
      double peak, level;
    } readings[] = {{autoScale, -4., -18.}, {marked, -9., -20.}, {reduction, -12., -7.},
                    {disabled, -10., -30.}, {right, -5., -14.},  {left, -9., -4.}};
    for (const auto& r : readings)
    {
      r.meter->SetValue(r.peak);
      r.meter->SetValue(r.level);
      r.meter->Shown = r.meter->Value;
    }
    disabled->SetDisabled(true);
    g->DrawAll();
  }
};

class LibraryGoldenTest : public ::testing::TestWithParam<int>
{
};

} // namespace

TEST_P(LibraryGoldenTest, EachControlAndTheWholeSheetMatchTheirReferenceImages)
{
  const int scale = GetParam();
  LibraryScene scene(static_cast<float>(scale));
  const std::string suffix = "_x" + std::to_string(scale) + ".png";
  for (const auto& piece : LibraryScene::kPieces)
  {
    cairo_surface_t* crop = golden::Crop(scene.g->GetSurface(), piece.r, static_cast<float>(scale));
    golden::ExpectMatches(crop, std::string("library_") + piece.name + suffix);
    cairo_surface_destroy(crop);
  }
  golden::ExpectMatches(scene.g->GetSurface(), "library_sheet" + suffix);
}

INSTANTIATE_TEST_SUITE_P(Scales, LibraryGoldenTest, ::testing::Values(1, 2));
