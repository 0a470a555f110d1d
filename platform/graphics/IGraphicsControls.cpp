/*
 * Attaches controls to the context and routes the mouse and keys to them, with host gestures
 * wrapped around every parameter edit. A press goes first to the topmost modal overlay, otherwise
 * to the control under the point, which becomes the captured control until the matching release.
 * The fields mCapture, mMouseOver, the menu caller and mGestureParams are shared by these
 * handlers. Removing a control clears all of them through ClearPendingFor before the control is
 * erased.
 */
#include "platform/graphics/IGraphics.h"

#include "platform/core/IEditorDelegate.h"
#include "platform/core/IParam.h"
#include "platform/graphics/IControl.h"
#include "platform/graphics/IOverlayControls.h"
#include "platform/graphics/ISVGControls.h"
#include "platform/graphics/IUIProvider.h"

namespace iplug::igraphics
{

// ---------------------------------------------------------------------------------------------
// Controls

IControl* IGraphics::AttachControl(IControl* control, int tag, const char* group)
{
  // A null control attaches nothing and returns nullptr.
  if (!control) return nullptr;
  // Appended at the end, so it is drawn after the earlier controls and found first by
  // GetControlAt, which scans backwards.
  mControls.emplace_back(control);
  InitAttached(control, tag, group);
  return control;
}

IControl* IGraphics::AttachSVGBackground(const char* fileName)
{
  auto* control = new ISVGControl(GetBounds(), LoadSVG(fileName), true);
  // Inserted at the front, so the background is drawn first and is the last control to take the
  // mouse.
  mControls.emplace(mControls.begin(), control);
  InitAttached(control, kNoTag, "");
  return control;
}

void IGraphics::InitAttached(IControl* control, int tag, const char* group)
{
  // The context pointer is set before OnAttached and OnInit, so those calls can already reach the
  // context; OnResize follows once they have run.
  control->mGraphics = this;
  control->mTag = tag;
  control->mGroup = group ? group : "";
  control->OnAttached();
  control->OnInit();
  control->OnResize(); // controls lay out their areas from their bounds
  // Bound values start from the parameters' current values.
  for (int i = 0; i < control->NVals(); ++i)
    if (const IParam* p = control->GetParam(i)) control->SetValue(p->GetNormalized(), i);
  control->SetDirty(false);
}

void IGraphics::AttachCornerResizer(ICornerResizerControl* control, EUIResizerMode mode, bool layoutOnResize)
{
  if (!control) return;
  if (mCornerResizer)
  {
    delete control; // at most one; the context owns what it is given
    return;
  }
  mCornerResizer.reset(control);
  mResizerMode = mode;
  mLayoutOnResize = layoutOnResize;
  control->mGraphics = this;
  control->OnInit();
  control->OnResize();
  // Sizes the resizer to the current draw scale right away.
  control->OnRescale();
}

void IGraphics::AttachBubbleControl(const IText& text)
{
  // Replaces any earlier bubble; it stays hidden until a control shows it.
  mBubble = std::make_unique<IBubbleControl>(text);
  mBubble->mGraphics = this;
  mBubble->Hide(true);
}

IControl* IGraphics::GetControl(int i) const
{
  // Negative or too-large indices give nullptr.
  return i >= 0 && i < NControls() ? mControls[static_cast<size_t>(i)].get() : nullptr;
}

IControl* IGraphics::GetControlWithTag(int tag) const
{
  // Untagged controls all carry kNoTag, so that tag never picks one.
  if (tag == kNoTag) return nullptr;
  for (auto& c : mControls)
    if (c->GetTag() == tag) return c.get();
  return nullptr;
}

int IGraphics::GetControlIdx(const IControl* control) const
{
  for (size_t i = 0; i < mControls.size(); ++i)
    if (mControls[i].get() == control) return static_cast<int>(i);
  // -1 when the control is not attached.
  return -1;
}

void IGraphics::ClearPendingFor(const IControl* control)
{
  // Releasing the capture ends the gesture, or leaves it waiting when this control's menu is open.
  if (mCapture == control) ReleaseCapture();
  if (mMouseOver == control) mMouseOver = nullptr;
  if (mMenuCaller == control)
  {
    // The menu may belong to the control: it goes unanswered, and nothing refers to it any longer.
    mMenuCaller = nullptr;
    mMenu = nullptr;
    mMenuValIdx = kNoValIdx;
    // The overlay covered other controls, so everything is redrawn once it goes.
    if (mPopupControl) SetAllControlsDirty();
    mPopupControl.reset();
    // A gesture left waiting for this menu's answer ends here, because that answer will now never
    // arrive. When capture is still held by another control, that control's release ends it
    // instead.
    if (mGestureWaitsForMenu && !mCapture) EndGesture();
  }
  if (mTextEntryCaller == control) mTextEntryCaller = nullptr;
  if (mBubble) mBubble->HideFor(control);
}

void IGraphics::RemoveControl(IControl* control)
{
  const int idx = GetControlIdx(control);
  // A control that is not attached is ignored.
  if (idx < 0) return;
  ClearPendingFor(control);
  mControls.erase(mControls.begin() + idx);
}

void IGraphics::RemoveAllControls()
{
  // Every control is cleared before any is freed, so no pending reference survives the clear.
  for (auto& c : mControls) ClearPendingFor(c.get());
  mControls.clear();
}

void IGraphics::ForControlWithParam(int paramIdx, const std::function<void(IControl&)>& f)
{
  // A negative index or an empty function does nothing.
  if (paramIdx < 0 || !f) return;
  for (auto& c : mControls)
    if (c->GetValIdxForParam(paramIdx) != kNoValIdx) f(*c);
}

void IGraphics::SetControlValueFromDelegate(int paramIdx, double normalizedValue)
{
  for (auto& c : mControls)
  {
    if (c.get() == mCapture) continue; // the user's hand wins over the plug-in's push
    // Each value of the control that is bound to the parameter takes the pushed value, not only
    // the first.
    for (int v = 0; v < c->NVals(); ++v)
      if (c->GetParamIdx(v) == paramIdx) c->SetValueFromDelegate(normalizedValue, v);
  }
}

void IGraphics::UpdatePeers(IControl* caller, int valIdx)
{
  const int paramIdx = caller->GetParamIdx(valIdx);
  // A value bound to no parameter has no peers.
  if (paramIdx < 0) return;
  const double value = caller->GetValue(valIdx);
  for (auto& c : mControls)
  {
    if (c.get() == caller) continue;
    for (int v = 0; v < c->NVals(); ++v)
      if (c->GetParamIdx(v) == paramIdx) c->SetValueFromDelegate(value, v);
  }
}

// ---------------------------------------------------------------------------------------------
// Mouse and keys

IControl* IGraphics::GetControlAt(float x, float y) const
{
  auto takes = [&](IControl* c)
  {
    // Hidden, disabled and mouse-ignoring controls are passed over, and the point must lie in the
    // target area.
    return c && !c->IsHidden() && !c->IsDisabled() && !c->GetIgnoreMouse() &&
           c->GetTargetRECT().Contains(x, y);
  };
  // The corner resizer is tested before the list, so it wins over any control beneath it.
  if (takes(mCornerResizer.get())) return mCornerResizer.get();
  for (auto it = mControls.rbegin(); it != mControls.rend(); ++it)
    if (takes(it->get())) return it->get();
  return nullptr;
}

IControl* IGraphics::TopModal() const
{
  // Priority: a message box is over a menu, a menu over the file prompt, and the file prompt over
  // text entry.
  if (mMsgBoxControl) return mMsgBoxControl.get();
  if (mPopupControl) return mPopupControl.get();
  if (mFilePromptControl) return mFilePromptControl.get();
  return mTextEntryControl.get();
}

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  if (IControl* modal = TopModal())
  {
    // The overlay takes the press even outside its own area, which is how a click outside can
    // dismiss it.
    modal->OnMouseDown(x, y, mod);
    return;
  }
  if (ModalIsOpen()) return; // answered elsewhere; the editor waits
  IControl* c = GetControlAt(x, y);
  if (!c) return;
  const int paramIdx = c->GetParamIdx();
  // The host may claim the press for the parameter, and then the control sees nothing.
  if (paramIdx >= 0 && mDelegate->HostTakesParamMouseDown(paramIdx, mod)) return;
  if (mod.R && paramIdx >= 0)
  {
    // The parameter's context menu, the host's when it has one; the control never sees this press.
    const float scale = GetTotalScale();
    // The host works in device pixels: at total scale 2 a press at (10, 20) is reported as (20,
    // 40). If the host shows no menu, the provider's menu is used.
    if (!mDelegate->PopupHostContextMenuForParam(paramIdx, static_cast<int>(std::lround(x * scale)),
                                                 static_cast<int>(std::lround(y * scale))))
      mProvider->ShowParamContextMenu(*this, paramIdx, x, y);
    return;
  }
  // Capture and the host gesture begin before the control can change a value.
  BeginCapture(c);
  c->OnMouseDown(x, y, mod);
}

void IGraphics::BeginCapture(IControl* c)
{
  mCapture = c;
  BeginGesture(c);
}

void IGraphics::BeginGesture(IControl* c)
{
  mGestureParams.clear();
  mGestureWaitsForMenu = false;
  // Each parameter is begun once: a control with two values both bound to parameter 3 starts a
  // single gesture for it.
  for (int v = 0; v < c->NVals(); ++v)
  {
    const int p = c->GetParamIdx(v);
    if (p >= 0 && std::find(mGestureParams.begin(), mGestureParams.end(), p) == mGestureParams.end())
    {
      mGestureParams.push_back(p);
      mDelegate->BeginInformHostOfParamChangeFromUI(p);
    }
  }
}

void IGraphics::EndGesture()
{
  for (int p : mGestureParams) mDelegate->EndInformHostOfParamChangeFromUI(p);
  mGestureParams.clear();
  mGestureWaitsForMenu = false;
}

void IGraphics::ReleaseCapture()
{
  // The bubble tied to the released control goes with the capture.
  if (mBubble && mCapture) mBubble->HideFor(mCapture);
  // An edit that opened a menu ends when the menu's result arrives.
  if (mMenu && mMenuCaller && mMenuCaller == mCapture)
    mGestureWaitsForMenu = true;
  else
    EndGesture();
  mCapture = nullptr;
}

void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  if (mResizingInProcess)
  {
    mResizingInProcess = false;
    // In Scale mode controls rescale once, at the release, not on every drag step.
    if (mResizerMode == EUIResizerMode::Scale)
      for (auto& c : mControls) c->OnRescale();
    if (mCornerResizer) mCornerResizer->OnRescale();
  }
  if (IControl* modal = TopModal())
  {
    modal->OnMouseUp(x, y, mod);
    // The modal gets the release, and a control captured before the modal opened still gets its
    // own release.
    if (!mCapture) return;
  }
  if (IControl* c = mCapture)
  {
    c->OnMouseUp(x, y, mod);
    // Released only if the control's handler did not already move or drop the capture.
    if (mCapture == c) ReleaseCapture();
  }
}

void IGraphics::StartResizeGesture(float x, float y)
{
  mResizingInProcess = true;
  mResizeX0 = x;
  mResizeY0 = y;
}

void IGraphics::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
  if (mResizingInProcess)
  {
    if (mResizerMode == EUIResizerMode::Scale)
    {
      // The start point must be positive to divide by. Example: start x0 = 400 at scale 1, drag to
      // x = 600, giving 1.5. The next event at the same screen spot reads x = 400 in layout units,
      // and 400 × 1.5 / 400 keeps 1.5.
      if (mResizeX0 > 0.f && mResizeY0 > 0.f)
      {
        const float scale = std::min(x * mDrawScale / mResizeX0, y * mDrawScale / mResizeY0);
        Resize(mWidth, mHeight, scale);
      }
    }
    else
      Resize(static_cast<int>(x), static_cast<int>(y), mDrawScale);
    return;
  }
  if (IControl* modal = TopModal())
  {
    modal->OnMouseDrag(x, y, dX, dY, mod);
    return;
  }
  if (mCapture && !mCapture->IsDisabled()) mCapture->OnMouseDrag(x, y, dX, dY, mod);
}

void IGraphics::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
  // The first press of a double click may have opened the control's menu; the second one over
  // the control (not over the menu) closes that menu and is the control's double click.
  if (mPopupControl && !mMsgBoxControl && !mTextEntryControl && !mFilePromptControl && mMenuCaller &&
      !mPopupControl->GetTargetRECT().Contains(x, y) && GetControlAt(x, y) == mMenuCaller)
    SetPopupMenuResult(-1);
  // With any overlay open, the second click counts as an ordinary press for it.
  if (TopModal() || ModalIsOpen())
  {
    OnMouseDown(x, y, mod);
    return;
  }
  IControl* c = GetControlAt(x, y);
  if (!c) return;
  // Controls that want single clicks, and a right double click on a parameter, go the press's way,
  // including its context menu.
  if (c->GetMouseDblAsSingleClick() || (mod.R && c->GetParamIdx() >= 0))
  {
    OnMouseDown(x, y, mod);
    return;
  }
  // Captured so that the following release ends the gesture.
  BeginCapture(c);
  c->OnMouseDblClick(x, y, mod);
}

void IGraphics::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  if (IControl* modal = TopModal())
  {
    modal->OnMouseOver(x, y, mod);
    return;
  }
  // Hovering is frozen while a control is held or the panel is resizing.
  if (mCapture || mResizingInProcess) return;
  IControl* c = GetControlAt(x, y);
  // Without mouse-over tracking only the corner resizer follows the pointer.
  if (!mEnableMouseOver && c != mCornerResizer.get()) c = nullptr;
  if (c != mMouseOver)
  {
    // The old control hears that the pointer left before the new one takes over.
    if (mMouseOver) LeaveMouseOver();
    mMouseOver = c;
  }
  if (c) c->OnMouseOver(x, y, mod);
}

void IGraphics::LeaveMouseOver()
{
  // A bubble that a turn of the wheel brought up goes when the pointer leaves its control.
  if (mBubble) mBubble->HideFor(mMouseOver);
  mMouseOver->OnMouseOut();
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float d)
{
  // The wheel turns what is under the pointer, never under a modal overlay or during a drag.
  if (ModalIsOpen() || mCapture || mResizingInProcess || !std::isfinite(d)) return;
  IControl* c = GetControlAt(x, y);
  if (!c) return;
  // Each notch is an edit of its own for the host.
  BeginGesture(c);
  c->OnMouseWheel(x, y, mod, d);
  EndGesture();
}

void IGraphics::OnMouseOut()
{
  if (mMouseOver) LeaveMouseOver();
  mMouseOver = nullptr;
}

bool IGraphics::OnKeyDown(float x, float y, const IKeyPress& key)
{
  if (IControl* modal = TopModal())
    return modal->OnKeyDown(x, y, key);
  // The hovered control goes first, then the one under the point; false means no control handled
  // the key.
  if (IControl* c = mMouseOver ? mMouseOver : GetControlAt(x, y)) return c->OnKeyDown(x, y, key);
  return false;
}

void IGraphics::EnableTooltips(bool enable)
{
  mEnableTooltips = enable;
  // Tooltips need mouse-over tracking; turning tooltips off leaves tracking on.
  if (enable) mEnableMouseOver = true;
}

ECursor IGraphics::SetMouseCursor(ECursor cursor)
{
  // The previous cursor is returned so the caller can restore it.
  const ECursor previous = mCursor;
  mCursor = cursor;
  mBackend->SetCursor(cursor);
  return previous;
}

} // namespace iplug::igraphics
