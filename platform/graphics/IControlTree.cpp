/*
 * Holds the controls the graphics context owns, in drawing order, plus at most one corner resizer,
 * and routes mouse, wheel and key events to them. The modal part's topmost overlay gets events
 * first. Otherwise a hit test, run from the topmost control down, picks the target. A press
 * captures its control until release and opens one host edit gesture per distinct bound parameter.
 * The gesture ends on release, or, if the control opened a menu, when EndGestureWaitingForMenu
 * runs after the menu closes. Before a control is removed, capture, mouse-over and the modal
 * part's references to it are cleared.
 */
#include "platform/graphics/IControlTree.h"

#include "platform/core/IEditorDelegate.h"
#include "platform/core/IParam.h"
#include "platform/graphics/IControl.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IModalUI.h"
#include "platform/graphics/ISVGControls.h"

namespace iplug::igraphics
{

// Both parts are held by reference, so they must outlive this tree.
IControlTree::IControlTree(IGraphics& graphics, IModalUI& modal) : mGraphics(graphics), mModal(modal) {}

IControlTree::~IControlTree() = default;

// ---------------------------------------------------------------------------------------------
// Controls

IControl* IControlTree::AttachControl(IControl* control, int tag, const char* group)
{
  // Takes ownership: the control is deleted on removal or with the tree. A null control attaches
  // nothing.
  if (!control) return nullptr;
  mControls.emplace_back(control);
  InitAttached(control, tag, group);
  return control;
}

// Inserted at the front, so the background is drawn under every control and hit-tested last. Every
// index handed out earlier shifts up by one.
IControl* IControlTree::AttachSVGBackground(const char* fileName)
{
  auto* control = new ISVGControl(mGraphics.GetBounds(), mGraphics.LoadSVG(fileName), true);
  mControls.emplace(mControls.begin(), control);
  InitAttached(control, kNoTag, "");
  return control;
}

// SetGraphics runs first so that the later hooks can reach the context, tag and group. Bound
// values are loaded after OnResize, and the redraw request comes last.
void IControlTree::InitAttached(IControl* control, int tag, const char* group)
{
  control->SetGraphics(&mGraphics, tag, group);
  control->OnAttached();
  control->OnInit();
  control->OnResize(); // controls lay out their areas from their bounds
  // Bound values start from the parameters' current values.
  for (int i = 0; i < control->NVals(); ++i)
    if (const IParam* p = control->GetParam(i)) control->SetValue(p->GetNormalized(), i);
  control->SetDirty(false);
}

void IControlTree::AttachCornerResizer(ICornerResizerControl* control, EUIResizerMode mode,
                                       bool layoutOnResize)
{
  // A null resizer is ignored; a second one is deleted at once instead of replacing the first.
  if (!control) return;
  if (mCornerResizer)
  {
    delete control; // at most one; the context owns what it is given
    return;
  }
  mCornerResizer.reset(control);
  // The mode decides whether dragging the resizer rescales the UI (Scale) or changes its pixel
  // size; see OnMouseDrag.
  mResizerMode = mode;
  mLayoutOnResize = layoutOnResize;
  control->SetGraphics(&mGraphics);
  control->OnInit();
  control->OnResize();
  control->OnRescale();
}

IControl* IControlTree::GetControl(int i) const
{
  // Any index outside 0..NControls()-1, negative ones included, gives null.
  return i >= 0 && i < NControls() ? mControls[static_cast<size_t>(i)].get() : nullptr;
}

IControl* IControlTree::GetControlWithTag(int tag) const
{
  // kNoTag never matches. When several controls share a tag, the earliest attached wins.
  if (tag == kNoTag) return nullptr;
  for (auto& c : mControls)
    if (c->GetTag() == tag) return c.get();
  return nullptr;
}

int IControlTree::GetControlIdx(const IControl* control) const
{
  // Searches by pointer. It gives -1 for anything not in the list, the corner resizer and the
  // overlays included.
  for (size_t i = 0; i < mControls.size(); ++i)
    if (mControls[i].get() == control) return static_cast<int>(i);
  return -1;
}

// Must run while the control still exists, or the capture, mouse-over and modal caller pointers
// would dangle. Releasing the capture also ends or parks its host gesture.
void IControlTree::ClearPendingFor(const IControl* control)
{
  if (mCapture == control) ReleaseCapture();
  if (mMouseOver == control) mMouseOver = nullptr;
  mModal.ForgetCaller(control);
}

void IControlTree::RemoveControl(IControl* control)
{
  const int idx = GetControlIdx(control);
  if (idx < 0) return;
  // The references are cleared before erase, because erase deletes the control.
  ClearPendingFor(control);
  mControls.erase(mControls.begin() + idx);
}

void IControlTree::RemoveAllControls()
{
  for (auto& c : mControls) ClearPendingFor(c.get());
  mControls.clear();
}

void IControlTree::Clear()
{
  // Controls may refer to each other while they go; the references go first.
  mCapture = mMouseOver = nullptr;
  mCornerResizer.reset();
  mControls.clear();
}

// Calls f for each control with any value slot bound to paramIdx. A negative index or an empty f
// does nothing.
void IControlTree::ForControlWithParam(int paramIdx, const std::function<void(IControl&)>& f)
{
  if (paramIdx < 0 || !f) return;
  for (auto& c : mControls)
    if (c->GetValIdxForParam(paramIdx) != kNoValIdx) f(*c);
}

// Sets every slot bound to the parameter, so a control that binds it twice gets both slots
// updated.
void IControlTree::SetControlValueFromDelegate(int paramIdx, double normalizedValue)
{
  for (auto& c : mControls)
  {
    if (c.get() == mCapture) continue; // the user's hand wins over the plug-in's push
    for (int v = 0; v < c->NVals(); ++v)
      if (c->GetParamIdx(v) == paramIdx) c->SetValueFromDelegate(normalizedValue, v);
  }
}

// caller must be non-null. The value goes to every other control bound to the same parameter; an
// unbound slot (negative index) sends nothing.
void IControlTree::UpdatePeers(IControl* caller, int valIdx)
{
  const int paramIdx = caller->GetParamIdx(valIdx);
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
// What needs drawing

std::array<IControl*, 6> IControlTree::Overlays() const
{
  const auto modal = mModal.Overlays();
  // The resizer sits lowest among the overlays, with the modal part's five overlays above it in
  // their own order.
  return {mCornerResizer.get(), modal[0], modal[1], modal[2], modal[3], modal[4]};
}

void IControlTree::SetAllControlsDirty()
{
  for (auto& c : mControls) c->SetDirty(false);
  if (mCornerResizer) mCornerResizer->SetDirty(false);
  if (IControl* bubble = mModal.GetBubbleControl()) bubble->SetDirty(false);
}

// Unions all dirty rectangles, from controls and overlays alike, into one box clipped to the
// canvas. Dirty rects 0,0–10,10 and 50,50–60,60 give 0,0–60,60, clean controls in between
// included. Returns false when nothing dirty is on screen.
bool IControlTree::IsDirty(IRECT& area)
{
  IRECT dirty;
  auto add = [&](IControl* c)
  {
    if (c && c->IsDirty()) dirty = dirty.Union(c->GetRECT());
  };
  for (auto& c : mControls) add(c.get());
  for (IControl* c : Overlays()) add(c);
  area = dirty.Intersect(mGraphics.GetBounds());
  return !area.Empty();
}

// The rectangles are not clipped to the canvas and may overlap.
std::vector<IRECT> IControlTree::DirtyAreas()
{
  std::vector<IRECT> areas;
  for (IControl* c : Overlays())
    if (c && c->IsDirty()) areas.push_back(c->GetRECT());
  for (auto& c : mControls)
    if (c->IsDirty()) areas.push_back(c->GetRECT());
  return areas;
}

// ---------------------------------------------------------------------------------------------
// Mouse and keys

IControl* IControlTree::GetControlAt(float x, float y) const
{
  auto takes = [&](IControl* c)
  {
    // The target rect is tested, not the drawn rect, so the two may differ.
    return c && !c->IsHidden() && !c->IsDisabled() && !c->GetIgnoreMouse() &&
           c->GetTargetRECT().Contains(x, y);
  };
  // The resizer is tested first because it is drawn above every control.
  if (takes(mCornerResizer.get())) return mCornerResizer.get();
  // Walks the list in reverse: the last attached control is drawn on top, so it wins the hit.
  for (auto it = mControls.rbegin(); it != mControls.rend(); ++it)
    if (takes(it->get())) return it->get();
  return nullptr;
}

void IControlTree::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  if (IControl* modal = mModal.TopModal())
  {
    modal->OnMouseDown(x, y, mod);
    return;
  }
  if (mModal.ModalIsOpen()) return; // answered elsewhere; the editor waits
  IControl* c = GetControlAt(x, y);
  if (!c) return;
  const int paramIdx = c->GetParamIdx();
  IEditorDelegate* delegate = mGraphics.GetDelegate();
  // If the delegate reports that the host handled this press, the control gets nothing and no
  // capture begins.
  if (paramIdx >= 0 && delegate->HostTakesParamMouseDown(paramIdx, mod)) return;
  if (mod.R && paramIdx >= 0)
  {
    // The parameter's context menu, the host's when it has one; the control never sees this press.
    const float scale = mGraphics.GetTotalScale();
    if (!delegate->PopupHostContextMenuForParam(paramIdx, static_cast<int>(std::lround(x * scale)),
                                                static_cast<int>(std::lround(y * scale))))
      mModal.ShowParamContextMenu(paramIdx, x, y);
    return;
  }
  // Capture and gesture begin before the control sees the press, so value changes made in its
  // OnMouseDown are inside the gesture.
  BeginCapture(c);
  c->OnMouseDown(x, y, mod);
}

void IControlTree::BeginCapture(IControl* c)
{
  mCapture = c;
  BeginGesture(c);
}

void IControlTree::BeginGesture(IControl* c)
{
  // The list is replaced, not ended, so any open gesture must be ended before this runs.
  mGestureParams.clear();
  mGestureWaitsForMenu = false;
  for (int v = 0; v < c->NVals(); ++v)
  {
    const int p = c->GetParamIdx(v);
    // Each distinct parameter gets one begin: a control with two slots on parameter 3 sends one
    // begin and later one end.
    if (p >= 0 && std::find(mGestureParams.begin(), mGestureParams.end(), p) == mGestureParams.end())
    {
      mGestureParams.push_back(p);
      mGraphics.GetDelegate()->BeginInformHostOfParamChangeFromUI(p);
    }
  }
}

void IControlTree::EndGesture()
{
  for (int p : mGestureParams) mGraphics.GetDelegate()->EndInformHostOfParamChangeFromUI(p);
  mGestureParams.clear();
  mGestureWaitsForMenu = false;
}

void IControlTree::EndGestureWaitingForMenu()
{
  // Does nothing while a control holds the capture, because its release ends the gesture.
  if (mGestureWaitsForMenu && !mCapture) EndGesture();
}

void IControlTree::ReleaseCapture()
{
  if (mCapture) mModal.HideBubbleFor(mCapture);
  // An edit that opened a menu ends when the menu's result arrives.
  if (mModal.MenuIsOpenFor(mCapture))
    mGestureWaitsForMenu = true;
  else
    EndGesture();
  mCapture = nullptr;
}

void IControlTree::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  if (mResizingInProcess)
  {
    // In Scale mode the controls rescale once, at release, not on every drag step.
    mResizingInProcess = false;
    if (mResizerMode == EUIResizerMode::Scale)
      for (auto& c : mControls) c->OnRescale();
    if (mCornerResizer) mCornerResizer->OnRescale();
  }
  if (IControl* modal = mModal.TopModal())
  {
    modal->OnMouseUp(x, y, mod);
    // The modal takes the release. The release goes on only when a capture from before the modal
    // opened still needs releasing.
    if (!mCapture) return;
  }
  if (IControl* c = mCapture)
  {
    c->OnMouseUp(x, y, mod);
    // Released only if the control did not already release or move the capture in its own
    // OnMouseUp.
    if (mCapture == c) ReleaseCapture();
  }
}

void IControlTree::StartResizeGesture(float x, float y)
{
  mResizingInProcess = true;
  mResizeX0 = x;
  mResizeY0 = y;
}

void IControlTree::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
  if (mResizingInProcess)
  {
    if (mResizerMode == EUIResizerMode::Scale)
    {
      // The ratio needs a start point past the origin; otherwise it would divide by zero.
      if (mResizeX0 > 0.f && mResizeY0 > 0.f)
      {
        const float drawScale = mGraphics.GetDrawScale();
        // The smaller ratio keeps the aspect. Starting at 200,100 with draw scale 1 and dragging
        // to 300,120 gives min(1.5, 1.2) = 1.2; width and height stay the same and only the scale
        // changes.
        const float scale = std::min(x * drawScale / mResizeX0, y * drawScale / mResizeY0);
        mGraphics.Resize(mGraphics.Width(), mGraphics.Height(), scale);
      }
    }
    else
      mGraphics.Resize(static_cast<int>(x), static_cast<int>(y), mGraphics.GetDrawScale());
    return;
  }
  if (IControl* modal = mModal.TopModal())
  {
    modal->OnMouseDrag(x, y, dX, dY, mod);
    return;
  }
  // A captured control that has become disabled gets no drags.
  if (mCapture && !mCapture->IsDisabled()) mCapture->OnMouseDrag(x, y, dX, dY, mod);
}

void IControlTree::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
  // The first press of a double click may have opened the control's menu; the second one over
  // the control (not over the menu) closes that menu and is the control's double click.
  if (IControl* caller = mModal.MenuCallerOutsideMenu(x, y); caller && GetControlAt(x, y) == caller)
    mModal.SetPopupMenuResult(-1);
  // While a modal is up, the second press is an ordinary press, so the modal receives it.
  if (mModal.TopModal() || mModal.ModalIsOpen())
  {
    OnMouseDown(x, y, mod);
    return;
  }
  IControl* c = GetControlAt(x, y);
  if (!c) return;
  // Controls that treat a double click as one click, and right clicks on bound controls (the
  // context-menu path), go through OnMouseDown instead.
  if (c->GetMouseDblAsSingleClick() || (mod.R && c->GetParamIdx() >= 0))
  {
    OnMouseDown(x, y, mod);
    return;
  }
  BeginCapture(c);
  c->OnMouseDblClick(x, y, mod);
}

void IControlTree::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  if (IControl* modal = mModal.TopModal())
  {
    modal->OnMouseOver(x, y, mod);
    return;
  }
  // Hover does not change during a capture or resize, so the pressed control keeps it.
  if (mCapture || mResizingInProcess) return;
  IControl* c = GetControlAt(x, y);
  // Without mouse-over tracking only the corner resizer follows the pointer.
  if (!mEnableMouseOver && c != mCornerResizer.get()) c = nullptr;
  // When the hovered control changes, the old one gets its mouse-out before the new one is
  // tracked.
  if (c != mMouseOver)
  {
    if (mMouseOver) LeaveMouseOver();
    mMouseOver = c;
  }
  if (c) c->OnMouseOver(x, y, mod);
}

// Precondition: mMouseOver is non-null.
void IControlTree::LeaveMouseOver()
{
  // A bubble that a turn of the wheel brought up goes when the pointer leaves its control.
  mModal.HideBubbleFor(mMouseOver);
  mMouseOver->OnMouseOut();
}

void IControlTree::OnMouseWheel(float x, float y, const IMouseMod& mod, float d)
{
  // The wheel turns what is under the pointer, never under a modal overlay or during a drag.
  if (mModal.ModalIsOpen() || mCapture || mResizingInProcess || !std::isfinite(d)) return;
  IControl* c = GetControlAt(x, y);
  if (!c) return;
  // Each notch is an edit of its own for the host.
  BeginGesture(c);
  c->OnMouseWheel(x, y, mod, d);
  EndGesture();
}

void IControlTree::OnMouseOut()
{
  if (mMouseOver) LeaveMouseOver();
  mMouseOver = nullptr;
}

bool IControlTree::OnKeyDown(float x, float y, const IKeyPress& key)
{
  if (IControl* modal = mModal.TopModal()) return modal->OnKeyDown(x, y, key);
  // The hovered control takes keys first, then the one under the point. The return value says
  // whether the key was handled.
  if (IControl* c = mMouseOver ? mMouseOver : GetControlAt(x, y)) return c->OnKeyDown(x, y, key);
  return false;
}

void IControlTree::EnableTooltips(bool enable)
{
  mEnableTooltips = enable;
  // Tooltips need hover tracking, so enabling them turns it on. Disabling tooltips leaves
  // mouse-over as it was.
  if (enable) mEnableMouseOver = true;
}

} // namespace iplug::igraphics
