#include "editor/EditorLayout.h"

#include "controls/ZCaptionControl.h"
#include "controls/ZColours.h"
#include "controls/ZRICornerResizerControl.h"
#include "controls/ZVEditBoxControl.h"
#include "controls/ZVUMeter.h"
#include "editor/EditorCallbacks.h"
#include "editor/EditorStyles.h"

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
  const IVStyle meter = MeterStyle();

  g.EnableTooltips(true);
  // A font that cannot be loaded leaves its texts in the default font; the layout goes on.
  g.LoadFont("Text", "TitilliumWeb-Regular.ttf");
  g.LoadFont("Title", "Oxanium-Medium.ttf");
  g.AttachBubbleControl(BubbleText());
  g.AttachCornerResizer(new ZRICornerResizerControl(g.GetBounds(), kResizerSize), EUIResizerMode::Scale, false);

  auto caption = [&](const IRECT& r, int paramIdx, const IText& text)
  { g.AttachControl(new ZCaptionControl(r, paramIdx, text, plain.WithValueText(text), false, "")); };
  caption(IRECT(533, 48, 575, 72), kDryOut, CaptionText());
  caption(IRECT(588, 48, 630, 72), kWetOut, CaptionText());
  g.AttachControl(new ZVDisplayControl(IRECT(648, 52, 780, 68), kNoParameter, ListText(), true), TagInstanceList);
  caption(IRECT(633, 209, 657, 225), kGainReductionTarget, SmallCaptionText());
  caption(IRECT(277, 268, 325, 292), kAutoGainTarget, CaptionText());
  caption(IRECT(364, 268, 412, 292), kInput, CaptionText());
  caption(IRECT(478, 268, 526, 292), kOutput, CaptionText());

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
