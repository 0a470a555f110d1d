#pragma once

#include "platform/graphics/IGraphicsStructs.h"

#include <cairo.h>

namespace iplug::igraphics
{

// Where the drawing goes. The headless back end keeps the image; a windowing back end copies the
// dirty part to its window and shows the cursor.
class IGraphicsBackend
{
public:
  virtual ~IGraphicsBackend() = default;
  virtual void Present(cairo_surface_t* surface, const IRECT& deviceRect) = 0;
  virtual void SetCursor(ECursor cursor) = 0;
  virtual void WindowResized(int deviceWidth, int deviceHeight) = 0;
};

} // namespace iplug::igraphics
