#pragma once

#include "platform/graphics/IVControls.h"

// The platform's vector knob whose value arc shows a second value set in the parameter's own units (a
// threshold's current level, say), smoothed like a meter: fast rise, slow fall. Everything else (drag,
// text entry, body and pointer) is the knob's and follows the parameter.
class ZThresholdKnobControl : public iplug::igraphics::IVKnobControl
{
public:
  using IVKnobControl::IVKnobControl;
  ~ZThresholdKnobControl() override = default;

  // Snapped to the parameter's step when stepped, clamped to its range, normalised; asks for a drawing.
  // Without a parameter (or before the knob is attached) it does nothing.
  void SetRingValue(double x);

  double RingTarget = 0.; // 2n - 1 of the last value set: -1 at the minimum, +1 at the maximum
  double RingShown = 0.;  // what the arc shows, smoothed toward RingTarget once per drawing

  static constexpr double kRiseSeconds = 0.0015;
  static constexpr double kFallSeconds = 0.3;

protected:
  void DrawIndicatorTrack(iplug::igraphics::IGraphics& g, float angle, float cx, float cy,
                          float radius) override;
};
