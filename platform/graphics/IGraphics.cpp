#include "platform/graphics/IGraphics.h"

#include "platform/core/IEditorDelegate.h"
#include "platform/graphics/IControl.h"
#include "platform/graphics/IOverlayControls.h"
#include "platform/graphics/IUIProvider.h"

#include <cstring>

namespace iplug::igraphics
{

// ---------------------------------------------------------------------------------------------
// Construction and size

IGraphics::IGraphics(IEditorDelegate& dlg, int w, int h, int fps, float scale,
                     std::unique_ptr<IGraphicsBackend> backend)
    : mDelegate(&dlg), mBackend(backend ? std::move(backend) : std::make_unique<IGraphicsHeadless>()),
      mProvider(std::make_unique<InEditorUIProvider>()), mWidth(std::max(1, w)), mHeight(std::max(1, h)),
      mFPS(fps > 0 ? fps : 60), mDrawScale(scale > 0.f ? scale : 1.f), mInitialScale(mDrawScale)
{
  ResetSurface();
}

IGraphics::~IGraphics()
{
  // An edit the user was making when the editor closed ends here: the host hears the end of its gesture.
  EndGesture();
  mProvider->Detach(*this);
  // Controls may refer to each other while they go; clear the references first.
  mCapture = mMouseOver = mMenuCaller = mTextEntryCaller = nullptr;
  mMenu = nullptr;
  mPopupControl.reset();
  mTextEntryControl.reset();
  mMsgBoxControl.reset();
  mFilePromptControl.reset();
  mBubble.reset();
  mCornerResizer.reset();
  mControls.clear();
  for (auto& frame : mLayerStack) cairo_destroy(frame.cr);
  if (mCairo) cairo_destroy(mCairo);
  if (mSurface) cairo_surface_destroy(mSurface);
}

void IGraphics::ResetSurface()
{
  if (mCairo) cairo_destroy(mCairo);
  if (mSurface) cairo_surface_destroy(mSurface);
  mSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, WindowWidth()),
                                        std::max(1, WindowHeight()));
  mCairo = cairo_create(mSurface);
  cairo_font_options_t* options = cairo_font_options_create();
  // Unhinted metrics keep text at the same layout place at every scale.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(mCairo, options);
  cairo_font_options_destroy(options);
  cairo_scale(mCairo, GetTotalScale(), GetTotalScale());
}

void IGraphics::SetBackend(std::unique_ptr<IGraphicsBackend> backend)
{
  mBackend = backend ? std::move(backend) : std::make_unique<IGraphicsHeadless>();
  mBackend->Attached(*this);
  mBackend->SetCursor(mCursor);
  DrawAll();
}

void IGraphics::SetSizeLimits(int minW, int maxW, int minH, int maxH)
{
  mMinW = minW, mMaxW = std::max(minW, maxW), mMinH = minH, mMaxH = std::max(minH, maxH);
}

void IGraphics::Resize(int w, int h, float scale)
{
  w = std::clamp(w, mMinW, mMaxW);
  h = std::clamp(h, mMinH, mMaxH);
  if (!std::isfinite(scale)) scale = mDrawScale;
  scale = std::clamp(scale, 0.5f * mInitialScale, 2.f * mInitialScale);
  if (w == mWidth && h == mHeight && scale == mDrawScale) return;
  mWidth = w, mHeight = h, mDrawScale = scale;
  if (mDelegate) mDelegate->SetEditorSize(w, h, scale);
  ScaleChanged();
}

void IGraphics::SetScreenScale(float scale)
{
  // Beyond what any display has; keeps the surface size sane whatever a host reports.
  if (!std::isfinite(scale)) return;
  scale = std::clamp(scale, 0.5f, 4.f);
  if (scale == mScreenScale) return;
  mScreenScale = scale;
  ScaleChanged();
}

void IGraphics::ScaleChanged()
{
  ResetSurface();
  if (mCornerResizer) mCornerResizer->OnRescale();
  // The back end may answer by drawing (a window that takes its new size at once), so everything is
  // marked for redrawing first.
  SetAllControlsDirty();
  mBackend->WindowResized(WindowWidth(), WindowHeight());
}

// ---------------------------------------------------------------------------------------------
// Drawing of dirty controls

void IGraphics::SetAllControlsDirty()
{
  for (auto& c : mControls) c->SetDirty(false);
  if (mCornerResizer) mCornerResizer->SetDirty(false);
  if (mBubble) mBubble->SetDirty(false);
}

std::array<IControl*, 6> IGraphics::Overlays() const
{
  return {mCornerResizer.get(),    mBubble.get(),      mPopupControl.get(), mTextEntryControl.get(),
          mFilePromptControl.get(), mMsgBoxControl.get()};
}

bool IGraphics::IsDirty(IRECT& area)
{
  IRECT dirty;
  auto add = [&](IControl* c)
  {
    if (c && c->IsDirty()) dirty = dirty.Union(c->GetRECT());
  };
  for (auto& c : mControls) add(c.get());
  for (IControl* c : Overlays()) add(c);
  area = dirty.Intersect(GetBounds());
  return !area.Empty();
}

void IGraphics::DrawControl(IControl& control, const std::vector<IRECT>& areas)
{
  if (!control.IsHidden())
  {
    bool touched = false;
    for (const IRECT& a : areas) touched = touched || control.GetRECT().Intersects(a);
    if (touched)
    {
      cairo_t* cr = mCairo;
      cairo_save(cr);
      // A control draws inside its own bounds; what reaches past them is cut off.
      const IRECT& r = control.GetRECT();
      cairo_rectangle(cr, r.L, r.T, r.W(), r.H());
      cairo_clip(cr);
      cairo_new_path(cr);
      control.Draw(*this);
      cairo_restore(cr);
    }
  }
  control.SetClean();
}

void IGraphics::Draw(const IRECT& requested)
{
  DrawRegion({requested});
}

void IGraphics::DrawRegion(const std::vector<IRECT>& requested)
{
  // Work on whole device pixels so that neighbouring redraws leave no seams.
  std::vector<IRECT> areas, deviceRects;
  const float scale = GetTotalScale();
  for (const IRECT& r : requested)
  {
    const IRECT area = r.Intersect(GetBounds());
    if (area.Empty()) continue;
    const IRECT device = area.GetScaled(scale).GetPixelAligned();
    deviceRects.push_back(device);
    areas.push_back(device.GetScaled(1.f / scale));
  }
  if (areas.empty()) return;
  cairo_t* cr = mCairo;
  cairo_save(cr);
  cairo_new_path(cr);
  for (const IRECT& a : areas) cairo_rectangle(cr, a.L, a.T, a.W(), a.H());
  cairo_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  for (auto& c : mControls) DrawControl(*c, areas);
  for (IControl* c : Overlays())
    if (c) DrawControl(*c, areas);
  cairo_restore(cr);
  cairo_surface_flush(mSurface);
  ++mFramesDrawn;
  mBackend->Present(mSurface, deviceRects);
}

void IGraphics::DrawAll()
{
  SetAllControlsDirty();
  Draw(GetBounds());
}

void IGraphics::OnFrame()
{
  mProvider->OnFrame(*this);
  // Each dirty control's area on its own, so that distant meters do not redraw everything between them.
  std::vector<IRECT> areas;
  for (IControl* c : Overlays())
    if (c && c->IsDirty()) areas.push_back(c->GetRECT());
  for (auto& c : mControls)
    if (c->IsDirty()) areas.push_back(c->GetRECT());
  if (!areas.empty()) DrawRegion(areas);
}

// ---------------------------------------------------------------------------------------------
// Output

bool IGraphics::WritePNG(const char* path) const
{
  return path && cairo_surface_write_to_png(mSurface, path) == CAIRO_STATUS_SUCCESS;
}

IColor IGraphics::GetPixel(int x, int y) const
{
  const int w = cairo_image_surface_get_width(mSurface), h = cairo_image_surface_get_height(mSurface);
  if (x < 0 || y < 0 || x >= w || y >= h) return COLOR_TRANSPARENT;
  cairo_surface_flush(mSurface);
  const unsigned char* row =
      cairo_image_surface_get_data(mSurface) + y * cairo_image_surface_get_stride(mSurface);
  uint32_t px;
  std::memcpy(&px, row + x * 4, 4);
  const int a = static_cast<int>(px >> 24);
  auto unpremultiply = [a](uint32_t v) { return a == 0 ? 0 : static_cast<int>((v * 255 + a / 2) / a); };
  return {a, unpremultiply((px >> 16) & 0xff), unpremultiply((px >> 8) & 0xff), unpremultiply(px & 0xff)};
}

} // namespace iplug::igraphics
