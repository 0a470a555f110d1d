#pragma once

#include "controls/ZCaptionControl.h"
#include "platform/graphics/IVControls.h"

// The platform's vector knob with the sharing menu on a right press (only reached without a parameter:
// a bound knob's right press is the parameter's context menu) and the marker dot under the knob.
class ZKnobControl : public iplug::igraphics::IVKnobControl, public ZSharedControl
{
public:
  using IVKnobControl::IVKnobControl;
  ~ZKnobControl() override = default;

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnPopupMenuSelection(iplug::igraphics::IPopupMenu* menu, int valIdx) override;
  void Draw(iplug::igraphics::IGraphics& g) override;
};

// The platform's vector toggle with the sharing menu and the marker dot in its bottom-right corner.
class ZToggleControl : public iplug::igraphics::IVToggleControl, public ZSharedControl
{
public:
  using IVToggleControl::IVToggleControl;
  ~ZToggleControl() override = default;

  void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
  void OnPopupMenuSelection(iplug::igraphics::IPopupMenu* menu, int valIdx) override;
  void Draw(iplug::igraphics::IGraphics& g) override;
};
