#pragma once

#include "platform/graphics/IControl.h"

namespace iplug::igraphics
{

// Normalised change per drag over the control's height (or width): a quarter of the range.
inline constexpr double DEFAULT_GEARING = 4.0;

// What every knob does with the mouse, whatever it looks like: a drag along its direction changes the
// value, ten times finer with Shift or Control; a double click goes back to the default; the wheel moves
// it by a hundredth (a thousandth fine, at least one step of a stepped parameter). Every change is
// marked dirty with action, so the action function runs on each.
class IKnobControlBase : public IControl
{
public:
  IKnobControlBase(const IRECT& bounds, int paramIdx = kNoParameter,
                   EDirection direction = EDirection::Vertical, double gearing = DEFAULT_GEARING);

  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseUp(float x, float y, const IMouseMod& mod) override;
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;

  static bool IsFineControl(const IMouseMod& mod) { return mod.S || mod.C; }
  double GetGearing() const { return mGearing; }
  void SetGearing(double gearing) { mGearing = gearing; }
  EDirection GetDirection() const { return mDirection; }
  bool IsPressed() const { return mMouseDown; }

  static constexpr double kFineFactor = 10.0;
  static constexpr double kWheelStep = 0.01;
  static constexpr double kFineWheelStep = 0.001;

protected:
  // The distance that a drag measures against.
  virtual IRECT GetKnobDragBounds() const { return mRECT; }

  EDirection mDirection;
  double mGearing;
  bool mMouseDown = false;
};

} // namespace iplug::igraphics
