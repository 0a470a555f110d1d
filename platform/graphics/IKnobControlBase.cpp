/*
 * Turns mouse input into changes of the control's normalised value. A left press arms dragging.
 * Drags scale the pointer's motion by the drag bounds and the gearing. The wheel adds a fixed
 * step, or a parameter-derived one. Releases and drags do nothing unless a left press came first.
 */
#include "platform/graphics/IKnobControlBase.h"

#include "platform/core/IParam.h"

#include <cmath>

namespace iplug::igraphics
{

IKnobControlBase::IKnobControlBase(const IRECT& bounds, int paramIdx, EDirection direction, double gearing)
    : IControl(bounds, paramIdx), mDirection(direction), mGearing(gearing)
{
}

void IKnobControlBase::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  if (!mod.L)
  {
    IControl::OnMouseDown(x, y, mod);
    return;
  }
  mMouseDown = true;
  SetDirty(false);
}

void IKnobControlBase::OnMouseUp(float, float, const IMouseMod&)
{
  if (!mMouseDown) return;
  mMouseDown = false;
  SetDirty(false);
}

void IKnobControlBase::OnMouseDrag(float, float, float dX, float dY, const IMouseMod& mod)
{
  if (!mMouseDown) return;
  const double gearing = IsFineControl(mod) ? mGearing * kFineFactor : mGearing;
  const IRECT r = GetKnobDragBounds();
  // Up and right raise the value; a flat control or a gearing of zero cannot be dragged.
  const double span = mDirection == EDirection::Vertical ? r.T - r.B : r.L - r.R;
  const double delta = mDirection == EDirection::Vertical ? dY : -dX;
  if (span == 0. || gearing == 0. || !std::isfinite(gearing)) return;
  // With a vertical control 100 pixels high and gearing 4, dragging up 50 pixels gives delta = -50
  // and span = -100, so change = 0.5 / 4 = 0.125.
  const double change = delta / span / gearing;
  if (!std::isfinite(change) || change == 0.) return;
  SetValue(std::clamp(GetValue() + change, 0., 1.));
  SetDirty(true);
}

void IKnobControlBase::OnMouseWheel(float, float, const IMouseMod& mod, float d)
{
  double step = IsFineControl(mod) ? kFineWheelStep : kWheelStep;
  if (const IParam* p = GetParam(); p && p->GetStepped() && p->GetRange() > 0.)
    step = std::max(step, p->GetStep() / p->GetRange());
  const double value = std::clamp(GetValue() + d * step, 0., 1.);
  if (value == GetValue()) return;
  SetValue(value);
  SetDirty(true);
}

} // namespace iplug::igraphics
