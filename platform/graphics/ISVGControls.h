#pragma once

// Controls drawn from SVG pictures. A control whose picture was not found is attached all the same and
// draws nothing.

#include "platform/graphics/IControl.h"
#include "platform/graphics/IKnobControlBase.h"

#include <vector>

namespace iplug::igraphics
{

// A picture over the control's bounds. Through a cached layer it is rendered once per draw scale and
// copied from then on. It takes no mouse input.
class ISVGControl : public IControl
{
public:
  ISVGControl(const IRECT& bounds, const ISVG& svg, bool useLayer = false);

  void Draw(IGraphics& g) override;
  void SetSVG(const ISVG& svg);
  const ILayerPtr& GetLayer() const { return mLayer; }

protected:
  ISVG mSVG;
  bool mUseLayer;
  ILayerPtr mLayer;
};

// One picture per state of its value; a left press steps to the next state, after the last back to
// the first.
class ISVGSwitchControl : public IControl
{
public:
  ISVGSwitchControl(const IRECT& bounds, const std::vector<ISVG>& svgs, int paramIdx = kNoParameter,
                    IActionFunction actionFunc = nullptr);

  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  int NStates() const { return static_cast<int>(mSVGs.size()); }
  int GetSelectedIdx() const;

protected:
  std::vector<ISVG> mSVGs;
};

// A picture turned about its centre from the start angle (value 0) to the end angle (value 1).
class ISVGKnobControl : public IKnobControlBase
{
public:
  ISVGKnobControl(const IRECT& bounds, const ISVG& svg, int paramIdx = kNoParameter, float a1 = -135.f,
                  float a2 = 135.f, EDirection direction = EDirection::Vertical,
                  double gearing = DEFAULT_GEARING);

  void Draw(IGraphics& g) override;
  float PointerAngle() const;

protected:
  ISVG mSVG;
  float mAngle1, mAngle2;
};

} // namespace iplug::igraphics
