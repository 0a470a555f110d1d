#include "platform/vst3/IPlugVST3View.h"

#include "platform/core/Locks.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsX11.h"
#include "platform/graphics/VstKeyPress.h"
#include "platform/vst3/IPlugVST3.h"
#include "platform/vst3/RunLoopHandler.h"

#include "pluginterfaces/vst/ivstcontextmenu.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>

using namespace Steinberg;

namespace iplug
{

namespace
{

// The user's scale that makes a layout of w x h fill a window of width x height at this content scale,
// its aspect kept.
float ScaleToFit(int width, int height, int w, int h, float contentScale)
{
  const float sx = static_cast<float>(width) / (static_cast<float>(w) * contentScale);
  const float sy = static_cast<float>(height) / (static_cast<float>(h) * contentScale);
  return std::min(sx, sy);
}

// The range of the user's scale, as the graphics context keeps it for a context made at scale 1.
constexpr float kMinScale = 0.5f;
constexpr float kMaxScale = 2.f;

} // namespace

IPlugVST3View::IPlugVST3View(IPlugVST3& plug) : mPlug(&plug) {}

IPlugVST3View::~IPlugVST3View()
{
  // A host may let go of the view without removing it first.
  UILockGuard lock(UILock());
  Teardown();
  if (mPlug) mPlug->ViewDestroyed(this);
}

tresult PLUGIN_API IPlugVST3View::queryInterface(const TUID iid, void** obj)
{
  if (!obj) return kInvalidArgument;
  if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPlugView::iid))
    *obj = static_cast<IPlugView*>(this);
  else if (FUnknownPrivate::iidEqual(iid, IPlugViewContentScaleSupport::iid))
    *obj = static_cast<IPlugViewContentScaleSupport*>(this);
  else
  {
    *obj = nullptr;
    return kNoInterface;
  }
  addRef();
  return kResultOk;
}

uint32 PLUGIN_API IPlugVST3View::addRef()
{
  return ++mRefCount;
}

uint32 PLUGIN_API IPlugVST3View::release()
{
  const uint32 left = --mRefCount;
  if (left == 0) delete this;
  return left;
}

tresult PLUGIN_API IPlugVST3View::isPlatformTypeSupported(FIDString type)
{
  return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API IPlugVST3View::attached(void* parent, FIDString type)
{
  UILockGuard lock(UILock());
  // One editor per instance: a second view finds it open and shows nothing.
  if (!mPlug || mX11 || mPlug->IsEditorOpen()) return kResultFalse;
  if (isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
  if (!parent) return kInvalidArgument;

  // Without the host's loop nothing would ever reach the window.
  IPlugFrame* frame = mFrame;
  const vst3detail::HostRef<FUnknown> context = mPlug->GetHostContext();
  Linux::IRunLoop* loop = CallHost(
      [&]
      {
        Linux::IRunLoop* found = nullptr;
        if (frame) frame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&found));
        if (!found && context) context->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&found));
        return found;
      });
  if (!loop) return kResultFalse;
  // Opened meanwhile (the host's calls may come back into the plug-in), or the instance gone.
  igraphics::IGraphics* g = mPlug && !mX11 && !mPlug->IsEditorOpen() ? mPlug->OpenEditor() : nullptr;
  if (!g)
  {
    CallHost([loop] { loop->release(); });
    return kResultFalse;
  }
  g->SetScreenScale(mContentScale);
  igraphics::IGraphicsX11* x11 = igraphics::IGraphicsX11::OpenWindow(
      *g, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent)));
  if (!x11)
  {
    mPlug->CloseEditor();
    CallHost([loop] { loop->release(); });
    return kResultFalse;
  }
  mX11 = x11;
  mRunLoop = loop;
  mX11->SetResizeRequestHandler([this](int w, int h) { RequestResize(w, h); });

  mEvents = new vst3detail::RunLoopHandler([this] { RunAction(&IPlugVST3View::ProcessEvents); });
  mFrameTimer = new vst3detail::RunLoopHandler([this] { RunAction(&IPlugVST3View::DrawFrame); });
  mIdleTimer = new vst3detail::RunLoopHandler([this] { RunAction(&IPlugVST3View::IdleTick); });
  const auto frameMs = static_cast<Linux::TimerInterval>(std::max(1, 1000 / std::max(1, g->FPS())));
  vst3detail::RunLoopHandler* events = mEvents;
  vst3detail::RunLoopHandler* frames = mFrameTimer;
  vst3detail::RunLoopHandler* ticks = mIdleTimer;
  const int fd = mX11->GetFD();
  const bool registered = CallHost(
      [&]
      {
        return loop->registerEventHandler(events, fd) == kResultOk &&
               loop->registerTimer(frames, frameMs) == kResultOk &&
               loop->registerTimer(ticks, kIdleIntervalMs) == kResultOk;
      });
  if (!registered || !mX11 || !mPlug)
  {
    Teardown();
    return kResultFalse;
  }
  mPlug->SetIdleOnHostLoop(true);
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3View::removed()
{
  UILockGuard lock(UILock());
  Teardown();
  return kResultOk;
}

void IPlugVST3View::RunAction(void (IPlugVST3View::*action)())
{
  if (!Ready()) return;
  // The action may call the host (a context menu, a resize, an edit), and the host may let go of the view
  // meanwhile: the view holds itself until the action has left it, and goes, if that was the last
  // reference, only then.
  addRef();
  ++mBusy;
  (this->*action)();
  --mBusy;
  if (mBusy == 0 && mTeardownPending) Teardown();
  release();
}

void IPlugVST3View::ProcessEvents()
{
  mX11->ProcessEvents();
}

void IPlugVST3View::DrawFrame()
{
  mX11->DrawFrame();
}

void IPlugVST3View::IdleTick()
{
  mPlug->OnFormatIdle();
  // The host may have let go of the instance from inside a call the format's idle work made.
  if (mPlug) mPlug->OnIdle();
}

void IPlugVST3View::Teardown()
{
  if (mBusy > 0)
  {
    mTeardownPending = true;
    return;
  }
  mTeardownPending = false;
  // Taken out first: a call that comes in while the host unregisters finds nothing left to take down. The
  // handlers go before the connection whose descriptor they watch is closed.
  vst3detail::RunLoopHandler* events = std::exchange(mEvents, nullptr);
  vst3detail::RunLoopHandler* frames = std::exchange(mFrameTimer, nullptr);
  vst3detail::RunLoopHandler* ticks = std::exchange(mIdleTimer, nullptr);
  Linux::IRunLoop* loop = std::exchange(mRunLoop, nullptr);
  for (vst3detail::RunLoopHandler* handler : {events, frames, ticks})
    if (handler) handler->Cancel();
  if (loop)
    CallHost(
        [&]
        {
          if (events) loop->unregisterEventHandler(events);
          for (vst3detail::RunLoopHandler* timer : {frames, ticks})
            if (timer) loop->unregisterTimer(timer);
          loop->release();
        });
  for (vst3detail::RunLoopHandler* handler : {events, frames, ticks})
    if (handler) handler->release();
  if (mX11)
  {
    mX11 = nullptr;
    if (mPlug)
    {
      mPlug->SetIdleOnHostLoop(false);
      mPlug->CloseEditor(); // the context takes its window and connection along
    }
  }
}

void IPlugVST3View::PlugGone()
{
  Teardown();
  mPlug = nullptr;
}

tresult PLUGIN_API IPlugVST3View::onWheel(float)
{
  return kResultFalse;
}

tresult PLUGIN_API IPlugVST3View::onKeyDown(char16 key, int16 keyCode, int16 modifiers)
{
  UILockGuard lock(UILock());
  return HostKey(true, igraphics::VstKeyPress(key, keyCode, modifiers)) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API IPlugVST3View::onKeyUp(char16 key, int16 keyCode, int16 modifiers)
{
  UILockGuard lock(UILock());
  return HostKey(false, igraphics::VstKeyPress(key, keyCode, modifiers)) ? kResultTrue : kResultFalse;
}

bool IPlugVST3View::HostKey(bool down, const igraphics::IKeyPress& key)
{
  if (!Ready()) return false;
  // As an action of the run loop: the view holds itself while the key may call the host.
  addRef();
  ++mBusy;
  const bool taken = mX11->KeyFromHost(down, key);
  --mBusy;
  if (mBusy == 0 && mTeardownPending) Teardown();
  release();
  return taken;
}

bool IPlugVST3View::EditorSize(int& width, int& height, float& scale) const
{
  width = height = 0;
  scale = 1.f;
  if (!mPlug) return false;
  if (const igraphics::IGraphics* g = mPlug->GetUI())
  {
    width = g->Width(), height = g->Height(), scale = g->GetDrawScale();
    return true;
  }
  // As the editor will open: the remembered size when there is one, else the design size.
  if (mPlug->GetEditorWidth() > 0 && mPlug->GetEditorHeight() > 0 && mPlug->GetEditorScale() > 0.f)
    width = mPlug->GetEditorWidth(), height = mPlug->GetEditorHeight(), scale = mPlug->GetEditorScale();
  else
    width = mPlug->GetConfig().EditorWidth, height = mPlug->GetConfig().EditorHeight;
  return width > 0 && height > 0;
}

ViewRect IPlugVST3View::WindowRect(int width, int height, float scale) const
{
  const float s = scale * mContentScale;
  return ViewRect(0, 0, static_cast<int32>(std::lround(width * s)),
                  static_cast<int32>(std::lround(height * s)));
}

tresult PLUGIN_API IPlugVST3View::getSize(ViewRect* size)
{
  if (!size) return kInvalidArgument;
  UILockGuard lock(UILock());
  int w = 0, h = 0;
  float scale = 1.f;
  if (!EditorSize(w, h, scale)) return kResultFalse;
  *size = WindowRect(w, h, scale);
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3View::onSize(ViewRect* newSize)
{
  if (!newSize) return kInvalidArgument;
  UILockGuard lock(UILock());
  if (!mX11 || !mPlug) return kResultOk;
  igraphics::IGraphics* g = mPlug->GetUI();
  const int width = newSize->getWidth(), height = newSize->getHeight();
  if (!g || width <= 0 || height <= 0) return kResultOk;
  if (width != g->WindowWidth() || height != g->WindowHeight())
  {
    // The host sized the window on its own (the user dragged its border): the editor scales to fit.
    mInOnSize = true;
    g->Resize(g->Width(), g->Height(), ScaleToFit(width, height, g->Width(), g->Height(), mContentScale));
    mInOnSize = false;
  }
  mX11->SetWindowSize(g->WindowWidth(), g->WindowHeight());
  return kResultOk;
}

void IPlugVST3View::RequestResize(int width, int height)
{
  // Asked for by the host itself, or nothing for the host to do: the window follows at once.
  if (mInOnSize || !mFrame || (width == mX11->GetWindowWidth() && height == mX11->GetWindowHeight()))
  {
    mX11->SetWindowSize(width, height);
    return;
  }
  ViewRect rect(0, 0, width, height);
  // The host answers with onSize, now or later; a host that refuses keeps the window as it is, and the
  // editor goes back to the scale that fits it.
  IPlugFrame* frame = mFrame;
  const bool accepted = CallHost([&] { return frame->resizeView(this, &rect) == kResultTrue; });
  if (!accepted && mX11 && mPlug && mPlug->GetUI())
  {
    igraphics::IGraphics* g = mPlug->GetUI();
    mInOnSize = true;
    g->Resize(
        g->Width(), g->Height(),
        ScaleToFit(mX11->GetWindowWidth(), mX11->GetWindowHeight(), g->Width(), g->Height(), mContentScale));
    mInOnSize = false;
  }
}

tresult PLUGIN_API IPlugVST3View::onFocus(TBool)
{
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3View::setFrame(IPlugFrame* frame)
{
  UILockGuard lock(UILock());
  // The frame is the host's and lives at least as long as the view is attached to it.
  mFrame = frame;
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3View::canResize()
{
  return kResultTrue;
}

tresult PLUGIN_API IPlugVST3View::checkSizeConstraint(ViewRect* rect)
{
  if (!rect) return kInvalidArgument;
  UILockGuard lock(UILock());
  int w = 0, h = 0;
  float scale = 1.f;
  if (!EditorSize(w, h, scale)) return kResultFalse;
  float fit = ScaleToFit(rect->getWidth(), rect->getHeight(), w, h, mContentScale);
  fit = std::isfinite(fit) ? std::clamp(fit, kMinScale, kMaxScale) : scale;
  const ViewRect fitted = WindowRect(w, h, fit);
  rect->right = rect->left + fitted.right;
  rect->bottom = rect->top + fitted.bottom;
  return kResultTrue;
}

tresult PLUGIN_API IPlugVST3View::setContentScaleFactor(ScaleFactor factor)
{
  if (!std::isfinite(factor) || factor <= 0.f) return kInvalidArgument;
  UILockGuard lock(UILock());
  mContentScale = std::clamp(factor, 0.5f, 4.f);
  // An open editor asks the host for its new size.
  if (mX11 && mPlug && mPlug->GetUI()) mPlug->GetUI()->SetScreenScale(mContentScale);
  return kResultTrue;
}

bool IPlugVST3View::PopupHostContextMenu(int paramIdx, int x, int y)
{
  if (!mX11 || !mPlug || mInHostMenu) return false;
  const vst3detail::HostRef<Vst::IComponentHandler> handler = mPlug->GetComponentHandler();
  if (!handler) return false;
  const Vst::ParamID id = static_cast<Vst::ParamID>(paramIdx);
  // While the host makes and runs its menu (it may spin its loop) the editor takes no events of its own. The
  // press that asked for the menu came through an action of the run loop (or a key of the host's), which
  // holds the view: a host that lets go of it meanwhile does not delete it under this call or the action.
  mInHostMenu = true;
  Vst::IContextMenu* menu = CallHost(
      [&]() -> Vst::IContextMenu*
      {
        FUnknownPtr<Vst::IComponentHandler3> menus(handler.get());
        return menus ? menus->createContextMenu(this, &id) : nullptr;
      });
  if (menu)
  {
    // The host's menu needs the pointer, which X gave the editor for the press that opens it.
    if (mX11) mX11->ReleasePointer();
    CallHost(
        [&]
        {
          menu->popup(x, y);
          menu->release();
        });
  }
  mInHostMenu = false;
  return menu != nullptr;
}

} // namespace iplug
