#pragma once

#include "platform/graphics/IControl.h"

// The editor's corner handle: the platform's resizer, always drawn as one translucent accent triangle.
class ZRICornerResizerControl : public iplug::igraphics::ICornerResizerControl
{
public:
  ZRICornerResizerControl(const iplug::igraphics::IRECT& graphicsBounds, float size)
      : ICornerResizerControl(graphicsBounds, size)
  {
  }
  ~ZRICornerResizerControl() override = default;
  void Draw(iplug::igraphics::IGraphics& g) override;
};
