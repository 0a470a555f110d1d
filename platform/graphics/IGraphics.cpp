#include "platform/graphics/IGraphics.h"

#include "platform/core/IEditorDelegate.h"
#include "platform/graphics/IControl.h"
#include "platform/graphics/IUIProvider.h"

namespace iplug::igraphics
{

// ---------------------------------------------------------------------------------------------
// Construction and size

IGraphics::IGraphics(IEditorDelegate& dlg, int w, int h, int fps, float scale,
                     std::unique_ptr<IGraphicsBackend> backend)
    : mDelegate(&dlg), mBackend(backend ? std::move(backend) : std::make_unique<IGraphicsHeadless>()),
      mWidth(std::max(1, w)), mHeight(std::max(1, h)), mFPS(fps > 0 ? fps : 60),
      mDrawScale(scale > 0.f ? scale : 1.f), mInitialScale(mDrawScale)
{
  ResetSurface(WindowWidth(), WindowHeight(), GetTotalScale());
}

IGraphics::~IGraphics()
{
  // An edit the user was making when the editor closed ends here: the host hears the end of its gesture.
  mControlTree.EndGesture();
  mModalUI.Close();
  mControlTree.Clear();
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
  ResetSurface(WindowWidth(), WindowHeight(), GetTotalScale());
  if (ICornerResizerControl* resizer = GetCornerResizer()) resizer->OnRescale();
  // The back end may answer by drawing (a window that takes its new size at once), so everything is
  // marked for redrawing first.
  SetAllControlsDirty();
  mBackend->WindowResized(WindowWidth(), WindowHeight());
}

void IGraphics::SetUIProvider(std::unique_ptr<IUIProvider> provider)
{
  mModalUI.SetUIProvider(std::move(provider));
}

ECursor IGraphics::SetMouseCursor(ECursor cursor)
{
  const ECursor previous = mCursor;
  mCursor = cursor;
  mBackend->SetCursor(cursor);
  return previous;
}

// ---------------------------------------------------------------------------------------------
// Frames

void IGraphics::DrawControl(IControl& control, const std::vector<IRECT>& areas)
{
  if (!control.IsHidden())
  {
    bool touched = false;
    for (const IRECT& a : areas) touched = touched || control.GetRECT().Intersects(a);
    // A control draws inside its own bounds; what reaches past them is cut off.
    if (touched) DrawClipped(control.GetRECT(), [&] { control.Draw(*this); });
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
  BeginFrame(areas);
  mControlTree.ForEachInDrawingOrder([&](IControl& c) { DrawControl(c, areas); });
  EndFrame();
  ++mFramesDrawn;
  mBackend->Present(GetSurface(), deviceRects);
}

void IGraphics::DrawAll()
{
  SetAllControlsDirty();
  Draw(GetBounds());
}

void IGraphics::OnFrame()
{
  mModalUI.OnFrame();
  // Each dirty control's area on its own, so that distant meters do not redraw everything between them.
  const std::vector<IRECT> areas = mControlTree.DirtyAreas();
  if (!areas.empty()) DrawRegion(areas);
}

} // namespace iplug::igraphics
