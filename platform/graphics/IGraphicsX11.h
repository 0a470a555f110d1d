#pragma once

// The editor in a real X11 window: a child of the host's window on a connection of our own, drawn
// from the context's image surface (the back buffer) so a frame appears whole, never half drawn.
// No toolkit: the host may have its own in the same process. The back end knows no plug-in format:
// the format runs ProcessEvents when the connection's file descriptor is readable and DrawFrame at
// the frame rate, from its own loop, on the thread that owns the editor.

#include "platform/graphics/IGraphicsBackend.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

typedef struct _XDisplay Display;
typedef struct _XIM* XIM;
typedef struct _XIC* XIC;
union _XEvent;

namespace iplug::igraphics
{

class IGraphicsX11 : public IGraphicsBackend
{
public:
  // Connects to the display that DISPLAY names, makes a child window of parent sized as the
  // context's window and gives it to the context as its back end (which owns it from then on).
  // Returns it, or nullptr with the reason when the display or the parent cannot be used.
  static IGraphicsX11* OpenWindow(IGraphics& graphics, unsigned long parent, std::string* error = nullptr);
  // Destroys the window (unless the host destroyed it with its own) and closes the connection.
  ~IGraphicsX11() override;

  // The connection's file descriptor, readable when the server has sent something.
  int GetFD() const;
  unsigned long GetWindow() const { return mWindow; }
  unsigned long GetParent() const { return mParent; }
  Display* GetDisplay() const { return mDisplay; }

  // Reads and dispatches every event the server has sent. Events read by other calls on the
  // connection never make the descriptor readable again, so the frame runs this too.
  void ProcessEvents();
  // Events, then the context's frame: dirty controls are redrawn and shown.
  void DrawFrame();

  // A format whose host sizes the window (VST3's resizeView) takes the context's size changes here
  // and answers with SetWindowSize once the host agrees. Without one the window follows at once.
  using ResizeRequest = std::function<void(int deviceWidth, int deviceHeight)>;
  void SetResizeRequestHandler(ResizeRequest handler) { mResizeRequest = std::move(handler); }
  // Gives the window this size in device pixels and shows the current frame in it.
  void SetWindowSize(int deviceWidth, int deviceHeight);
  // Gives up the pointer that X grabbed for the press in progress, so that a host's menu opened from
  // that press can take it.
  void ReleasePointer();
  // True while the window has the keyboard focus: X then brings it the keys itself.
  bool HasKeyboardFocus() const;
  // A key that the host passed on: while a menu, text field or dialog of the editor is open it is the
  // editor's (true), and one pressed while the host's window had the focus is handled and drawn as one of
  // the window's; otherwise it stays the host's (false).
  bool KeyFromHost(bool down, const IKeyPress& key);
  int GetWindowWidth() const { return mWindowW; }
  int GetWindowHeight() const { return mWindowH; }

  // ---- IGraphicsBackend
  void Attached(IGraphics& graphics) override;
  void Present(cairo_surface_t* surface, const std::vector<IRECT>& deviceRects) override;
  void SetCursor(ECursor cursor) override;
  void WindowResized(int deviceWidth, int deviceHeight) override;
  void RequestPaste() override;

  // Longest gap between the presses of a double click, and how far apart they may lie.
  static constexpr unsigned long kDoubleClickMs = 400;
  static constexpr int kDoubleClickPixels = 4;
  // Input draws its effect at once, but not more often than this (at most 250 such frames a second
  // while a fast mouse drags); the frame timer draws what waits.
  static constexpr int kMinInputFrameGapMs = 4;

private:
  IGraphicsX11() = default;
  bool Create(unsigned long parent, int w, int h, std::string* error);
  void Dispatch(_XEvent& e);
  void OnButtonPress(_XEvent& e);
  void OnButtonRelease(_XEvent& e);
  void OnMotion(_XEvent& e);
  void OnKeyPress(_XEvent& e);
  void OnSelectionNotify(_XEvent& e);
  void DrawFrameNow();
  void FollowModalFocus();
  void OpenInputMethod();
  float ToLayout(int devicePixels) const;

  IGraphics* mGraphics = nullptr;
  Display* mDisplay = nullptr;
  unsigned long mParent = 0;
  unsigned long mWindow = 0;
  void* mVisual = nullptr; // Visual*
  cairo_surface_t* mWindowSurface = nullptr;
  int mWindowW = 0, mWindowH = 0;
  bool mWindowGone = false; // destroyed with the host's window
  XIM mIM = nullptr;
  XIC mIC = nullptr;
  bool mIMTried = false;
  std::map<ECursor, unsigned long> mCursors;
  ECursor mCursor = ECursor::ARROW;
  ResizeRequest mResizeRequest;
  using Clock = std::chrono::steady_clock;
  Clock::time_point mLastInputFrame;

  // Pointer state in layout units, for drags and double clicks.
  float mLastX = 0.f, mLastY = 0.f;
  unsigned mButtonsDown = 0; // bit per button 1..3
  unsigned mLastPressButton = 0;
  unsigned long mLastPressTime = 0;
  int mLastPressX = 0, mLastPressY = 0;
  bool mLastPressWasDouble = false;

  // While a modal overlay (text field, menu, message box) is open the window takes the keyboard
  // focus, and gives it back to where it was when the overlay closes.
  bool mHoldsFocus = false;
  unsigned long mPrevFocus = 0;
  int mPrevRevert = 0;
};

} // namespace iplug::igraphics
