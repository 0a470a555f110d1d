#include "controls/ZThresholdKnobControl.h"

#include "platform/core/IParam.h"

#include <algorithm>
#include <cmath>

using namespace iplug::igraphics;

void ZThresholdKnobControl::SetRingValue(double x)
{
  const iplug::IParam* p = GetParam();
  if (!p) return;
  RingTarget = 2. * p->ToNormalized(x) - 1.;
  SetDirty(false);
}

void ZThresholdKnobControl::DrawIndicatorTrack(IGraphics& g, float, float cx, float cy, float radius)
{
  if (mStyle.trackWidth > 0.f)
    g.DrawArc(GetColor(kX3), cx, cy, radius, mAngle1, mAngle2, &mBlend, mStyle.trackWidth,
              mStyle.strokeOptions);
  if (mStyle.valueArcWidth <= 0.f) return;
  const double tau = RingShown > RingTarget ? kFallSeconds : kRiseSeconds;
  const double a = std::exp(-1. / (g.FPS() * tau));
  // Held within the ring's range: rounding must not carry it a hair past an end.
  RingShown = std::clamp((1. - a) * RingTarget + a * RingShown, -1., 1.);
  // The ring ends at the end angle times the shown value; one that would end before the start (the
  // minimum, or knobs whose angles are not symmetric) is empty rather than swept the long way round.
  const float end = static_cast<float>(mAngle2 * RingShown);
  if (end > mAngle1)
    g.DrawArc(GetColor(kX1), cx, cy, radius, mAngle1, end, &mBlend, mStyle.valueArcWidth,
              mStyle.strokeOptions);
}
