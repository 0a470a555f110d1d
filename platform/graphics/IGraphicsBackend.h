#pragma once

#include "platform/graphics/IGraphicsStructs.h"

#include <cairo.h>

#include <vector>

namespace iplug::igraphics
{

class IGraphics;

// Where the drawing goes. The headless back end keeps the image; a windowing back end copies the
// redrawn parts to its window, shows the cursor and feeds the context with the window's events.
class IGraphicsBackend
{
public:
  virtual ~IGraphicsBackend() = default;
  // The context this back end serves from this call on; it outlives the back end.
  virtual void Attached(IGraphics& graphics) { (void)graphics; }
  // The surface (device pixels) holds a finished frame; the rectangles were redrawn.
  virtual void Present(cairo_surface_t* surface, const std::vector<IRECT>& deviceRects) = 0;
  virtual void SetCursor(ECursor cursor) = 0;
  // The context's size in device pixels changed (resizer, host, screen scale).
  virtual void WindowResized(int deviceWidth, int deviceHeight) = 0;
  // A text field wants the clipboard's text: the back end hands it to the context's OnKeyDown as a key
  // that types it, when it arrives. Without a clipboard nothing comes.
  virtual void RequestPaste() {}
};

} // namespace iplug::igraphics
