/*
 * Draws SVG pictures three ways: as a still image, as a switch showing one picture per state, and
 * as a knob that rotates one picture. The switch and the knob read the control value with NaN
 * taken as 0 and anything else clamped to [0, 1], then map it onto a state index or an angle. The
 * still image may render into a layer once and copy it on later draws, until SetSVG invalidates
 * that layer.
 */
#include "platform/graphics/ISVGControls.h"

#include <cmath>

namespace iplug::igraphics
{

ISVGControl::ISVGControl(const IRECT& bounds, const ISVG& svg, bool useLayer)
    : IControl(bounds), mSVG(svg), mUseLayer(useLayer)
{
  mIgnoreMouse = true;
}

void ISVGControl::SetSVG(const ISVG& svg)
{
  mSVG = svg;
  // Without this, the layer would keep copying the old picture.
  if (mLayer) mLayer->Invalidate();
  SetDirty(false);
}

void ISVGControl::Draw(IGraphics& g)
{
  if (!mUseLayer)
  {
    g.DrawSVG(mSVG, mRECT, &mBlend);
    return;
  }
  // The picture is rendered into a layer only when CheckLayer rejects the current one; otherwise
  // the cached copy is drawn.
  if (!g.CheckLayer(mLayer))
  {
    g.StartLayer(this, mRECT, true);
    g.DrawSVG(mSVG, mRECT);
    mLayer = g.EndLayer();
  }
  g.DrawLayer(mLayer, &mBlend);
}

// ---------------------------------------------------------------------------------------------

ISVGSwitchControl::ISVGSwitchControl(const IRECT& bounds, const std::vector<ISVG>& svgs, int paramIdx,
                                     IActionFunction actionFunc)
    : IControl(bounds, paramIdx, std::move(actionFunc)), mSVGs(svgs)
{
  mDblAsSingleClick = true; // a quick second click is a second press
}

int ISVGSwitchControl::GetSelectedIdx() const
{
  const int n = NStates();
  if (n <= 1) return 0;
  // With 3 states, the value 0.6 gives 0.6 * 2 = 1.2, which rounds to index 1; NaN gives index 0.
  const double v = std::isnan(GetValue()) ? 0. : std::clamp(GetValue(), 0., 1.);
  return static_cast<int>(std::lround(v * (n - 1)));
}

void ISVGSwitchControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  const int n = NStates();
  // With fewer than two pictures there is nothing to step through, so the press is handled by the
  // base class.
  if (!mod.L || n < 2)
  {
    IControl::OnMouseDown(x, y, mod);
    return;
  }
  // Wraps around: with 3 states, index 2 goes to 0 (value 0), and index 0 goes to 1 (value 0.5).
  const int next = (GetSelectedIdx() + 1) % n;
  SetValue(static_cast<double>(next) / (n - 1));
  SetDirty(true);
}

void ISVGSwitchControl::Draw(IGraphics& g)
{
  if (!mSVGs.empty()) g.DrawSVG(mSVGs[static_cast<size_t>(GetSelectedIdx())], mRECT, &mBlend);
}

// ---------------------------------------------------------------------------------------------

ISVGKnobControl::ISVGKnobControl(const IRECT& bounds, const ISVG& svg, int paramIdx, float a1, float a2,
                                 EDirection direction, double gearing)
    : IKnobControlBase(bounds, paramIdx, direction, gearing), mSVG(svg), mAngle1(a1), mAngle2(a2)
{
}

float ISVGKnobControl::PointerAngle() const
{
  const double v = std::isnan(GetValue()) ? 0. : std::clamp(GetValue(), 0., 1.);
  // With the default angles -135 and 135, a value of 0.5 gives 0 degrees and 1 gives 135.
  return static_cast<float>(mAngle1 + v * (mAngle2 - mAngle1));
}

void ISVGKnobControl::Draw(IGraphics& g)
{
  g.DrawRotatedSVG(mSVG, mRECT.MW(), mRECT.MH(), mRECT.W(), mRECT.H(), PointerAngle(), &mBlend);
}

} // namespace iplug::igraphics
