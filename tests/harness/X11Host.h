#pragma once
// The host's side of an embedded editor: a top-level window on a connection of its own, input
// played through the XTest extension as a user would make it, and screenshots of what the server
// shows.

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

typedef struct _XDisplay Display;
union _XEvent;

namespace varo::test
{

struct Image
{
  int width = 0, height = 0;
  std::vector<uint32_t> rgb; // 0x00RRGGBB, row after row
  uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
  bool WritePNG(const std::string& path) const;
};

// What a comparison found: pixels whose red, green or blue differ by more than the tolerance, and
// the largest difference of any channel. Pictures of different sizes, or empty ones, differ everywhere.
struct ImageDiff
{
  bool sameSize = false;
  long pixelsOver = 0;
  int maxDelta = 0;
};
ImageDiff Compare(const Image& a, const Image& b, int tolerance);
// The same, leaving out the pixels of one rectangle (x, y, width, height).
struct PixelRect
{
  int x = 0, y = 0, width = 0, height = 0;
  bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};
ImageDiff Compare(const Image& a, const Image& b, int tolerance, const PixelRect& leaveOut);
// The opaque colours of a cairo image surface (as the headless back end draws them).
Image FromSurface(cairo_surface_t* surface);

class X11Host
{
public:
  // Connects to DISPLAY and shows a top-level window of this size at the screen's top left.
  X11Host(int width, int height);
  ~X11Host();
  X11Host(const X11Host&) = delete;
  X11Host& operator=(const X11Host&) = delete;

  Display* GetDisplay() const { return mDisplay; }
  unsigned long Window() const { return mWindow; }
  int FD() const;
  // Reads the host connection's events (the loop's handler for FD()).
  void ProcessEvents();
  void Resize(int width, int height);
  // Destroys the top-level window (and with it whatever the editor left inside).
  void DestroyWindow();

  // ---- Input through XTest, in the window's coordinates; each is sent to the server at once.
  void MoveTo(int x, int y);
  void Press(int button);
  void Release(int button);
  void Click(int x, int y, int button = 1);
  void Key(unsigned long keysym, bool down);
  // Presses and releases the key that types this symbol, giving it a spare key code first when
  // the keyboard map has none (for characters such as "é" on a US map).
  void Type(unsigned long keysym);
  // Types each character of an ASCII text, with Shift where its key needs it.
  void TypeText(const std::string& text);
  // The key of keysym pressed while a modifier key (XK_Control_L, XK_Shift_L) is held.
  void TypeWith(unsigned long modifier, unsigned long keysym);
  // The host window takes the keyboard focus.
  void TakeFocus();
  // The host owns the clipboard, holding this text, and hands it to whoever asks (while its loop runs).
  void SetClipboard(const std::string& text);

  // ---- What the server shows
  Image Screenshot();
  // A part of the window.
  Image Screenshot(int x, int y, int width, int height);
  // The window that has the keyboard focus (0 for none, 1 for "wherever the pointer is").
  unsigned long FocusWindow();
  // Windows inside the top-level window (the editor's, while it is there).
  int NumChildren();
  unsigned long FirstChild();
  // Size of a window of this display, or 0 x 0 when it does not exist.
  void WindowSize(unsigned long window, int& width, int& height);

  // X errors seen on any connection of the process since the harness began (its handler replaces
  // Xlib's, which would end the program).
  static int NumXErrors();

private:
  void AnswerSelectionRequest(_XEvent& e);

  Display* mDisplay = nullptr;
  std::string mClipboard;
  unsigned long mWindow = 0;
  int mWidth, mHeight;
};

// Returns once the server has carried out everything sent on this connection.
void Sync(Display* display);

// Open file descriptors of the process.
int CountOpenFds();

} // namespace varo::test
