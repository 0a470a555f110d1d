/*
 * Scene builds the editor's canvas at a chosen draw scale. It attaches a painted Panel first, so
 * that it lies under everything attached after it, then a corner resizer, six captions, an
 * instance list, two bar meters and a needle meter. Their readings are fixed in the constructor
 * rather than fed by a running processor. The style helpers strip backgrounds, frames and shadows,
 * so captions show only their value text over the panel.
 */
#pragma once

// The four kinds of controls on the editor's 800 x 300 canvas, at the layout's rectangles, over a
// plain stand-in for the artwork. Shared by the golden-image test and the drawing benchmark.

#include "controls/ZCaptionControl.h"
#include "controls/ZColours.h"
#include "controls/ZRICornerResizerControl.h"
#include "controls/ZVEditBoxControl.h"
#include "controls/ZVUMeter.h"
#include "tests/platform/graphics/FakeDelegate.h"

#include <memory>

namespace demo
{
using namespace iplug::igraphics;

// Flat panels only, so that the reference images stay small.
class Panel : public IControl
{
public:
  // Ignoring the mouse keeps the backdrop from taking clicks meant for the controls above it.
  explicit Panel(const IRECT& r) : IControl(r) { SetIgnoreMouse(true); }
  void Draw(IGraphics& g) override
  {
    g.FillRect(IColor(255, 46, 48, 52), mRECT);
    // Each face and well is a control's rectangle grown by a margin: the needle face is the
    // meter's (328, 68, 476, 138) plus 6 on every side.
    g.FillRoundRect(IColor(255, 236, 228, 206), IRECT(322, 62, 482, 144), 6.f); // the needle meter's face
    g.DrawRoundRect(IColor(255, 20, 20, 22), IRECT(322, 62, 482, 144), 6.f, nullptr, 2.f);
    // The wells are the two bar meters' rectangles plus 6 on each side, e.g. 14 - 6 = 8 and 289 +
    // 6 = 295.
    g.FillRoundRect(IColor(255, 28, 29, 32), IRECT(8, 247, 270, 295), 4.f); // meter wells
    g.FillRoundRect(IColor(255, 28, 29, 32), IRECT(534, 247, 796, 295), 4.f);
    g.FillRoundRect(IColor(255, 210, 210, 204), IRECT(626, 203, 664, 231), 3.f); // behind the small caption
    g.FillRoundRect(IColor(255, 28, 29, 32), IRECT(642, 48, 786, 72), 3.f);      // behind the instance list
  }
};

inline IText CaptionText()
{
  return IText(18.f, IColor(255, 240, 240, 240), "Text", EAlign::Center, EVAlign::Middle);
}
inline IText SmallCaptionText()
{
  return IText(14.f, COLOR_BLACK, "Text", EAlign::Center, EVAlign::Middle);
}

// Every part colour is transparent and frame and shadow are off, so the caption draws only its
// value text in the given font.
inline IVStyle PlainStyle(const IText& valueText)
{
  return DEFAULT_STYLE.WithDrawFrame(false)
      .WithDrawShadows(false)
      .WithColor(kBG, COLOR_TRANSPARENT)
      .WithColor(kFG, COLOR_TRANSPARENT)
      .WithColor(kPR, COLOR_TRANSPARENT)
      .WithColor(kHL, COLOR_TRANSPARENT)
      .WithValueText(valueText);
}

inline IVStyle MeterStyle()
{
  return DEFAULT_STYLE.WithColor(kBG, COLOR_TRANSPARENT)
      .WithColor(kFG, COLOR_GRAY)
      .WithColor(kX1, COLOR_GRAY)
      .WithColor(kX2, COLOR_GRAY)
      .WithLabelText(CaptionText())
      .WithValueText(CaptionText());
}

struct Scene
{
  FakeDelegate dlg;
  std::unique_ptr<IGraphics> g;
  ZVUMeter* input = nullptr;
  ZVUMeter* output = nullptr;
  ZVUMeterVintage* needle = nullptr;

  explicit Scene(float scale)
  {
    // The scale argument sets the draw scale, so the same 800 x 300 layout can be rendered at more
    // than one pixel density.
    g = std::make_unique<IGraphics>(dlg, 800, 300, 60, scale);
    g->LoadFont("Text", "TitilliumWeb-Regular.ttf");
    g->LoadFont("Title", "Oxanium-Medium.ttf");
    g->AttachControl(new Panel(g->GetBounds()));
    g->AttachCornerResizer(new ZRICornerResizerControl(g->GetBounds(), 20.f), EUIResizerMode::Scale, false);

    // Attaches a caption on a parameter with no tag and returns it typed, so the caller can set
    // its share flags.
    auto caption = [&](const IRECT& r, int param, const IText& text)
    {
      return static_cast<ZCaptionControl*>(
          g->AttachControl(new ZCaptionControl(r, param, text, PlainStyle(text), false, "")));
    };
    // Two captions on the same parameter, one flagged for the group and one for all, so both kinds
    // of marker show in the scene.
    caption(IRECT(533, 48, 575, 72), FakeDelegate::kDry, CaptionText())->SendToGroup = true;
    caption(IRECT(588, 48, 630, 72), FakeDelegate::kDry, CaptionText())->SendToAll = true;
    caption(IRECT(633, 209, 657, 225), FakeDelegate::kRatio, SmallCaptionText());
    caption(IRECT(277, 268, 325, 292), FakeDelegate::kDry, CaptionText());
    caption(IRECT(364, 268, 412, 292), FakeDelegate::kRatio, CaptionText());
    caption(IRECT(478, 268, 526, 292), FakeDelegate::kMode, CaptionText());

    auto* list = static_cast<ZVDisplayControl*>(g->AttachControl(
        new ZVDisplayControl(IRECT(648, 52, 780, 68), -1, CaptionText().WithAlign(EAlign::Near), true), 102));
    list->SetStr("Varo 1 - Vocal bus");

    input =
        static_cast<ZVUMeter*>(g->AttachControl(new ZVUMeter(IRECT(14, 253, 264, 289), MeterStyle()), 100));
    output =
        static_cast<ZVUMeter*>(g->AttachControl(new ZVUMeter(IRECT(540, 253, 790, 289), MeterStyle()), 101));
    for (ZVUMeter* m : {input, output})
    {
      m->NormalColour = AccentColour;
      m->OverColour = MeterOverColour;
      m->SetDirty(true);
    }
    IVStyle needleStyle = MeterStyle().WithLabelText(SmallCaptionText());
    needle = static_cast<ZVUMeterVintage*>(
        g->AttachControl(new ZVUMeterVintage(IRECT(328, 68, 476, 138), needleStyle), 103));

    // Fixed readings, as an idle tick would hand them over.
    input->SetLevel(0, 0.5);
    input->SetLevel(1, 0.71);
    output->SetLevel(0, 1.12);
    output->SetLevel(1, 0.9);
    // Setting the needle and its target to the same value leaves it nothing to travel between
    // frames.
    needle->Needle = needle->NeedleTarget = 0.6;
  }
};

} // namespace demo
