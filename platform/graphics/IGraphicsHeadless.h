#pragma once

#include "platform/graphics/IGraphicsBackend.h"

namespace iplug::igraphics
{

// No window: the image stays in the context's surface, where tests and screenshots read it.
class IGraphicsHeadless : public IGraphicsBackend
{
public:
  void Present(cairo_surface_t*, const std::vector<IRECT>&) override { ++mPresents; }
  void SetCursor(ECursor cursor) override { mCursor = cursor; }
  void WindowResized(int w, int h) override { mWindowW = w, mWindowH = h; }

  int mPresents = 0;
  ECursor mCursor = ECursor::ARROW;
  int mWindowW = 0, mWindowH = 0;
};

} // namespace iplug::igraphics
