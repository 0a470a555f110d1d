#pragma once

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <atomic>

namespace iplug
{

class IPlugVST3;
namespace igraphics
{
class IGraphicsX11;
struct IKeyPress;
}
namespace vst3detail
{
class RunLoopHandler;
}

// The editor as a VST3 host sees it: an X11 child window in the host's window. Its events and its frames
// (60 a second) and, while it is open, the instance's idle ticks run from the host's Linux::IRunLoop, on the
// host's user-interface thread, under the module-wide lock. The view and its instance do not own each other:
// whichever goes first lets the other know, and whatever the view had in the host's window (window, run-loop
// handlers, X connection) goes at once.
class IPlugVST3View final : public Steinberg::IPlugView, public Steinberg::IPlugViewContentScaleSupport
{
public:
  // The idle ticks' period on the host's loop, as the module timer has it.
  static constexpr int kIdleIntervalMs = 20;

  explicit IPlugVST3View(IPlugVST3& plug);

  // ---- FUnknown ----
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override;
  Steinberg::uint32 PLUGIN_API release() override;

  // ---- IPlugView ----
  Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
  // Opens the editor in a child of parent (an X11 window id). Fails, and leaves nothing open, for another
  // platform type, a missing parent, a host that offers no run loop, or a display that cannot be reached.
  Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
  Steinberg::tresult PLUGIN_API removed() override;
  // The host's wheel is not taken: X brings it to the window. Keys are the editor's only while one of its
  // menus, text fields or dialogs is open (the host keeps its shortcuts otherwise): X brings them to the
  // window, which takes the keyboard focus then, and a key the host passes on while its own window has the
  // focus is handled as one of the window's.
  Steinberg::tresult PLUGIN_API onWheel(float distance) override;
  Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                          Steinberg::int16 modifiers) override;
  Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode,
                                        Steinberg::int16 modifiers) override;
  // The window's size in pixels: the editor's size times its scale and the content scale; before the editor
  // is open, the size it will open at.
  Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
  // The host has sized the window: the editor takes the scale that fits the size (its aspect kept).
  Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
  Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
  Steinberg::tresult PLUGIN_API canResize() override;
  // Turns the rectangle into the nearest size the editor can have: its aspect, its scale within limits.
  Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

  // ---- IPlugViewContentScaleSupport ----
  Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

  // ---- For the instance (under the module-wide lock) ----
  bool IsAttached() const { return mX11 != nullptr; }
  // The instance is going away: the window and everything registered with the host go now, and later
  // calls find no instance.
  void PlugGone();
  // Shows the host's context menu for a parameter at (x, y) in the window; false when the host has none.
  bool PopupHostContextMenu(int paramIdx, int x, int y);

private:
  ~IPlugVST3View();
  void Teardown();
  void RequestResize(int width, int height);
  // The size the editor has, or would open at, in layout units and its scale; false without one.
  bool EditorSize(int& width, int& height, float& scale) const;
  // The window for a layout of width x height at the user's scale, with the content scale.
  Steinberg::ViewRect WindowRect(int width, int height, float scale) const;
  bool Ready() const { return mX11 && mPlug && !mInHostMenu; }
  // Runs one of the run loop's actions; a removal asked for meanwhile (from inside a host menu that the
  // action opened) waits until the action has left the editor.
  void RunAction(void (IPlugVST3View::*action)());
  void ProcessEvents();
  void DrawFrame();
  void IdleTick();
  // A key the host passed on: true when it was the editor's.
  bool HostKey(bool down, const igraphics::IKeyPress& key);

  std::atomic<Steinberg::uint32> mRefCount{1};
  IPlugVST3* mPlug;
  Steinberg::IPlugFrame* mFrame = nullptr;
  Steinberg::Linux::IRunLoop* mRunLoop = nullptr;
  vst3detail::RunLoopHandler* mEvents = nullptr;
  vst3detail::RunLoopHandler* mFrameTimer = nullptr;
  vst3detail::RunLoopHandler* mIdleTimer = nullptr;
  igraphics::IGraphicsX11* mX11 = nullptr; // owned by the editor's graphics context
  float mContentScale = 1.f;
  bool mInOnSize = false;
  bool mInHostMenu = false;
  int mBusy = 0;
  bool mTeardownPending = false;
};

} // namespace iplug
