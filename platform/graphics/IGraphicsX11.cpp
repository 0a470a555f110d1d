#include "platform/graphics/IGraphicsX11.h"

#include "platform/graphics/IGraphics.h"
#include "platform/graphics/Text.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>

#include <cmath>
#include <cstdlib>

namespace iplug::igraphics
{

namespace
{

// Xlib's error handler belongs to the whole process (the host's, unless it set none, ends the
// process). Around our calls that can fail for reasons beyond our control (a parent window that is
// not one, a window the host destroyed with its own) errors of our connection are counted here
// instead; errors of other connections go on to the handler that was there before.
class ErrorTrap
{
public:
  explicit ErrorTrap(Display* d) : mDisplay(d)
  {
    XSync(d, False);
    sDisplay = d;
    sErrors = 0;
    mPrevious = XSetErrorHandler(&ErrorTrap::Handle);
    sPrevious = mPrevious;
  }
  ~ErrorTrap()
  {
    XSync(mDisplay, False);
    XSetErrorHandler(mPrevious);
    sDisplay = nullptr;
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  bool Failed()
  {
    XSync(mDisplay, False);
    return sErrors > 0;
  }

private:
  static int Handle(Display* d, XErrorEvent* e)
  {
    if (d == sDisplay)
    {
      ++sErrors;
      return 0;
    }
    return sPrevious ? sPrevious(d, e) : 0;
  }

  Display* mDisplay;
  XErrorHandler mPrevious = nullptr;
  static inline Display* sDisplay = nullptr;
  static inline int sErrors = 0;
  static inline XErrorHandler sPrevious = nullptr;
};

unsigned FontCursorFor(ECursor cursor)
{
  switch (cursor)
  {
  case ECursor::IBEAM:
    return XC_xterm;
  case ECursor::HAND:
    return XC_hand2;
  case ECursor::SIZENS:
    return XC_sb_v_double_arrow;
  case ECursor::SIZEWE:
    return XC_sb_h_double_arrow;
  case ECursor::SIZENWSE:
    return XC_bottom_right_corner;
  case ECursor::ARROW:
    break;
  }
  return XC_left_ptr;
}

int VirtualKey(KeySym sym)
{
  switch (sym)
  {
  case XK_BackSpace:
    return kVK_BACK;
  case XK_Tab:
  case XK_ISO_Left_Tab:
    return kVK_TAB;
  case XK_Return:
  case XK_KP_Enter:
    return kVK_RETURN;
  case XK_Escape:
    return kVK_ESCAPE;
  case XK_Left:
  case XK_KP_Left:
    return kVK_LEFT;
  case XK_Right:
  case XK_KP_Right:
    return kVK_RIGHT;
  case XK_Up:
  case XK_KP_Up:
    return kVK_UP;
  case XK_Down:
  case XK_KP_Down:
    return kVK_DOWN;
  case XK_Home:
  case XK_KP_Home:
    return kVK_HOME;
  case XK_End:
  case XK_KP_End:
    return kVK_END;
  case XK_Delete:
  case XK_KP_Delete:
    return kVK_DELETE;
  case XK_Insert:
  case XK_KP_Insert:
    return kVK_INSERT;
  default:
    return kVK_NONE;
  }
}

// The character a key symbol stands for, when there is no input method to ask: Latin-1 symbols
// are their own code, and Unicode symbols carry theirs.
std::string KeySymToUTF8(KeySym sym)
{
  if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff)) return CodePointToUTF8(sym);
  if ((sym & 0xff000000) == 0x01000000) return CodePointToUTF8(sym & 0x00ffffff);
  return {};
}

// Keys are asked for only while a modal overlay wants them (FollowModalFocus): otherwise a key
// pressed with the pointer over the editor belongs to the host, for its shortcuts.
constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            EnterWindowMask | LeaveWindowMask | StructureNotifyMask | FocusChangeMask;
constexpr long kKeyMask = KeyPressMask | KeyReleaseMask;

IMouseMod ModsOf(unsigned state)
{
  IMouseMod mod;
  mod.L = (state & Button1Mask) != 0;
  mod.R = (state & Button3Mask) != 0;
  mod.S = (state & ShiftMask) != 0;
  mod.C = (state & ControlMask) != 0;
  mod.A = (state & Mod1Mask) != 0;
  return mod;
}

} // namespace

IGraphicsX11* IGraphicsX11::OpenWindow(IGraphics& graphics, unsigned long parent, std::string* error)
{
  std::unique_ptr<IGraphicsX11> backend(new IGraphicsX11());
  if (!backend->Create(parent, graphics.WindowWidth(), graphics.WindowHeight(), error)) return nullptr;
  IGraphicsX11* raw = backend.get();
  graphics.SetBackend(std::move(backend));
  return raw;
}

bool IGraphicsX11::Create(unsigned long parent, int w, int h, std::string* error)
{
  auto fail = [error](const char* why)
  {
    if (error) *error = why;
    return false;
  };
  if (!parent) return fail("no parent window");
  mDisplay = XOpenDisplay(nullptr);
  if (!mDisplay) return fail("cannot connect to the X display");
  mParent = parent;
  mWindowW = std::max(1, w);
  mWindowH = std::max(1, h);

  XWindowAttributes parentAttributes{};
  {
    ErrorTrap trap(mDisplay);
    const Status ok = XGetWindowAttributes(mDisplay, parent, &parentAttributes);
    if (trap.Failed() || !ok) return fail("the parent is not a window of this display");

    XSetWindowAttributes a{};
    // No background: the server leaves what is there until the frame is copied in, so resizing and
    // exposing never flash an empty window.
    a.background_pixmap = None;
    a.border_pixel = 0;
    a.bit_gravity = NorthWestGravity;
    a.colormap = parentAttributes.colormap;
    a.event_mask = kEventMask;
    mWindow = XCreateWindow(mDisplay, parent, 0, 0, static_cast<unsigned>(mWindowW),
                            static_cast<unsigned>(mWindowH), 0, parentAttributes.depth, InputOutput,
                            parentAttributes.visual,
                            CWBackPixmap | CWBorderPixel | CWBitGravity | CWColormap | CWEventMask, &a);
    if (trap.Failed() || !mWindow)
    {
      mWindow = 0;
      return fail("cannot create a window in the parent");
    }
  }
  mVisual = parentAttributes.visual;

  // The host embeds by the XEmbed protocol: version 0, mapped.
  const Atom xembedInfo = XInternAtom(mDisplay, "_XEMBED_INFO", False);
  const long info[2] = {0, 1};
  XChangeProperty(mDisplay, mWindow, xembedInfo, xembedInfo, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(info), 2);

  mWindowSurface =
      cairo_xlib_surface_create(mDisplay, mWindow, static_cast<Visual*>(mVisual), mWindowW, mWindowH);
  XMapWindow(mDisplay, mWindow);
  XFlush(mDisplay);
  return true;
}

IGraphicsX11::~IGraphicsX11()
{
  if (!mDisplay) return;
  if (mWindowSurface)
  {
    cairo_surface_finish(mWindowSurface);
    cairo_surface_destroy(mWindowSurface);
  }
  if (mIC) XDestroyIC(mIC);
  if (mIM) XCloseIM(mIM);
  if (mWindow)
  {
    ErrorTrap trap(mDisplay);
    // The host may have destroyed its window, and ours with it, before telling us.
    XEvent e;
    while (XCheckTypedWindowEvent(mDisplay, mWindow, DestroyNotify, &e)) mWindowGone = true;
    if (mHoldsFocus) XSetInputFocus(mDisplay, mPrevFocus, mPrevRevert, CurrentTime);
    if (!mWindowGone) XDestroyWindow(mDisplay, mWindow);
    for (auto& [shape, cursor] : mCursors) XFreeCursor(mDisplay, cursor);
  }
  XCloseDisplay(mDisplay);
}

int IGraphicsX11::GetFD() const
{
  return mDisplay ? ConnectionNumber(mDisplay) : -1;
}

void IGraphicsX11::Attached(IGraphics& graphics)
{
  mGraphics = &graphics;
}

float IGraphicsX11::ToLayout(int devicePixels) const
{
  return static_cast<float>(devicePixels) / mGraphics->GetTotalScale();
}

void IGraphicsX11::Present(cairo_surface_t* surface, const std::vector<IRECT>& deviceRects)
{
  if (!mWindowSurface || mWindowGone || deviceRects.empty()) return;
  cairo_t* cr = cairo_create(mWindowSurface);
  for (const IRECT& r : deviceRects) cairo_rectangle(cr, r.L, r.T, r.W(), r.H());
  cairo_clip(cr);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(mWindowSurface);
  XFlush(mDisplay);
}

void IGraphicsX11::SetCursor(ECursor cursor)
{
  mCursor = cursor;
  if (!mWindow || mWindowGone) return;
  auto it = mCursors.find(cursor);
  if (it == mCursors.end())
    it = mCursors.emplace(cursor, XCreateFontCursor(mDisplay, FontCursorFor(cursor))).first;
  XDefineCursor(mDisplay, mWindow, it->second);
  XFlush(mDisplay);
}

void IGraphicsX11::WindowResized(int deviceWidth, int deviceHeight)
{
  // The back buffer is drawn whole at the new size before the window takes it, so the parts the
  // server then exposes show the new frame at once.
  if (mGraphics) mGraphics->DrawAll();
  if (mResizeRequest)
    mResizeRequest(deviceWidth, deviceHeight);
  else
    SetWindowSize(deviceWidth, deviceHeight);
}

void IGraphicsX11::SetWindowSize(int deviceWidth, int deviceHeight)
{
  deviceWidth = std::max(1, deviceWidth);
  deviceHeight = std::max(1, deviceHeight);
  if (mWindowGone || (deviceWidth == mWindowW && deviceHeight == mWindowH)) return;
  mWindowW = deviceWidth;
  mWindowH = deviceHeight;
  XResizeWindow(mDisplay, mWindow, static_cast<unsigned>(deviceWidth), static_cast<unsigned>(deviceHeight));
  cairo_xlib_surface_set_size(mWindowSurface, deviceWidth, deviceHeight);
  if (mGraphics)
    Present(mGraphics->GetSurface(),
            {IRECT(0.f, 0.f, static_cast<float>(deviceWidth), static_cast<float>(deviceHeight))});
}

void IGraphicsX11::ReleasePointer()
{
  if (mWindowGone) return;
  XUngrabPointer(mDisplay, CurrentTime);
  XFlush(mDisplay);
  // The releases go to whoever takes the pointer now.
  mButtonsDown = 0;
}

void IGraphicsX11::DrawFrame()
{
  ProcessEvents();
  DrawFrameNow();
}

void IGraphicsX11::DrawFrameNow()
{
  if (!mGraphics) return;
  mGraphics->OnFrame();
  FollowModalFocus();
  XFlush(mDisplay);
}

void IGraphicsX11::ProcessEvents()
{
  if (!mDisplay || !mGraphics) return;
  bool input = false;
  while (XPending(mDisplay) > 0)
  {
    XEvent e;
    XNextEvent(mDisplay, &e);
    if (mIC && XFilterEvent(&e, None)) continue;
    input = input || e.type == ButtonPress || e.type == ButtonRelease || e.type == MotionNotify ||
            e.type == KeyPress || e.type == SelectionNotify;
    Dispatch(e);
  }
  // What the user did shows at once rather than at the next frame, unless input has just drawn one: a
  // mouse that reports faster than that waits for the frame timer.
  const auto now = Clock::now();
  if (input && now - mLastInputFrame >= std::chrono::milliseconds(kMinInputFrameGapMs))
  {
    mLastInputFrame = now;
    DrawFrameNow();
  }
}

void IGraphicsX11::Dispatch(XEvent& e)
{
  if (e.xany.window != mWindow) return;
  switch (e.type)
  {
  case Expose:
  {
    // The frame is whole in the back buffer: exposed parts are copied, not drawn again.
    std::vector<IRECT> rects;
    XEvent more = e;
    for (;;)
    {
      const auto& x = more.xexpose;
      rects.emplace_back(static_cast<float>(x.x), static_cast<float>(x.y), static_cast<float>(x.x + x.width),
                         static_cast<float>(x.y + x.height));
      if (!XCheckTypedWindowEvent(mDisplay, mWindow, Expose, &more)) break;
    }
    Present(mGraphics->GetSurface(), rects);
    break;
  }
  case ButtonPress:
    OnButtonPress(e);
    break;
  case ButtonRelease:
    OnButtonRelease(e);
    break;
  case MotionNotify:
    OnMotion(e);
    break;
  case LeaveNotify:
    // During a drag the pointer belongs to the control that holds it, wherever it goes.
    if (mButtonsDown == 0 && e.xcrossing.mode == NotifyNormal) mGraphics->OnMouseOut();
    break;
  case KeyPress:
    OnKeyPress(e);
    break;
  case SelectionNotify:
    OnSelectionNotify(e);
    break;
  case DestroyNotify:
    mWindowGone = true;
    break;
  default:
    break;
  }
}

void IGraphicsX11::OnButtonPress(XEvent& e)
{
  const XButtonEvent& b = e.xbutton;
  const float x = ToLayout(b.x), y = ToLayout(b.y);
  IMouseMod mod = ModsOf(b.state);
  if (b.button == Button4 || b.button == Button5)
  {
    mGraphics->OnMouseWheel(x, y, mod, b.button == Button4 ? 1.f : -1.f);
    return;
  }
  if (b.button != Button1 && b.button != Button3) return;
  mod.L = b.button == Button1;
  mod.R = b.button == Button3;
  mButtonsDown |= 1u << b.button;
  mLastX = x, mLastY = y;

  // X knows no double clicks: a second press of the same button, soon and close by, is one (a third
  // one starts afresh).
  const bool dbl =
      !mLastPressWasDouble && b.button == mLastPressButton && b.time - mLastPressTime <= kDoubleClickMs &&
      std::abs(b.x - mLastPressX) <= kDoubleClickPixels && std::abs(b.y - mLastPressY) <= kDoubleClickPixels;
  mLastPressButton = b.button;
  mLastPressTime = b.time;
  mLastPressX = b.x, mLastPressY = b.y;
  mLastPressWasDouble = dbl;
  if (dbl)
    mGraphics->OnMouseDblClick(x, y, mod);
  else
    mGraphics->OnMouseDown(x, y, mod);
  FollowModalFocus();
}

void IGraphicsX11::OnButtonRelease(XEvent& e)
{
  const XButtonEvent& b = e.xbutton;
  if (b.button != Button1 && b.button != Button3) return;
  if (!(mButtonsDown & (1u << b.button))) return; // pressed before the window existed
  mButtonsDown &= ~(1u << b.button);
  IMouseMod mod = ModsOf(b.state);
  mod.L = b.button == Button1;
  mod.R = b.button == Button3;
  mGraphics->OnMouseUp(ToLayout(b.x), ToLayout(b.y), mod);
  FollowModalFocus();
}

void IGraphicsX11::OnMotion(XEvent& e)
{
  // Only the latest of a run of motions matters; the drag distance adds up across them.
  XEvent next;
  while (XEventsQueued(mDisplay, QueuedAlready) > 0)
  {
    XPeekEvent(mDisplay, &next);
    if (next.type != MotionNotify || next.xany.window != mWindow) break;
    XNextEvent(mDisplay, &e);
  }
  const XMotionEvent& m = e.xmotion;
  const float x = ToLayout(m.x), y = ToLayout(m.y);
  const IMouseMod mod = ModsOf(m.state);
  if (mButtonsDown != 0)
    mGraphics->OnMouseDrag(x, y, x - mLastX, y - mLastY, mod);
  else
    mGraphics->OnMouseOver(x, y, mod);
  // A resize changes the layout units under the pointer; the next distance is measured afresh.
  mLastX = ToLayout(m.x), mLastY = ToLayout(m.y);
}

void IGraphicsX11::OnKeyPress(XEvent& e)
{
  char buffer[64] = {};
  KeySym sym = NoSymbol;
  IKeyPress key;
  if (mIC)
  {
    Status status = 0;
    const int n = Xutf8LookupString(mIC, &e.xkey, buffer, sizeof buffer - 1, &sym, &status);
    if ((status == XLookupChars || status == XLookupBoth) && n > 0)
      key.utf8.assign(buffer, static_cast<size_t>(n));
    if (status != XLookupKeySym && status != XLookupBoth) sym = NoSymbol;
  }
  else
  {
    XLookupString(&e.xkey, buffer, sizeof buffer - 1, &sym, nullptr);
    key.utf8 = KeySymToUTF8(sym);
  }
  key.VK = VirtualKey(sym);
  // Control characters are keys, not text.
  if (!key.utf8.empty() && static_cast<unsigned char>(key.utf8[0]) < 0x20) key.utf8.clear();
  if (key.VK != kVK_NONE) key.utf8.clear();
  key.S = (e.xkey.state & ShiftMask) != 0;
  key.C = (e.xkey.state & ControlMask) != 0;
  key.A = (e.xkey.state & Mod1Mask) != 0;
  if (key.C && key.VK == kVK_NONE)
  {
    // With Ctrl held a key types a control character or nothing: its plain symbol names the shortcut.
    const KeySym plain = XLookupKeysym(&e.xkey, 0);
    key.utf8 = plain >= 0x20 && plain <= 0x7e ? std::string(1, static_cast<char>(plain)) : std::string();
  }
  if (key.VK == kVK_NONE && key.utf8.empty()) return;
  mGraphics->OnKeyDown(mLastX, mLastY, key);
  FollowModalFocus();
}

bool IGraphicsX11::KeyFromHost(bool down, const IKeyPress& key)
{
  // Without an open menu, text field or dialog every key is the host's, for its shortcuts.
  if (!mGraphics || mWindowGone || !mGraphics->ModalIsOpen()) return false;
  // While the window has the keyboard focus X brings it the keys itself: the host's copy of one is not
  // typed a second time. Releases have nothing to do. Either way the key was the editor's.
  if (down && !HasKeyboardFocus() && (key.VK != kVK_NONE || !key.utf8.empty()))
  {
    mGraphics->OnKeyDown(mLastX, mLastY, key);
    mLastInputFrame = Clock::now();
    DrawFrameNow();
  }
  return true;
}

bool IGraphicsX11::HasKeyboardFocus() const
{
  if (!mDisplay || mWindowGone) return false;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(mDisplay, &focus, &revert);
  return focus == mWindow;
}

void IGraphicsX11::RequestPaste()
{
  if (!mDisplay || mWindowGone) return;
  // The clipboard of Ctrl+C when it has an owner, else the text last selected.
  Atom selection = XInternAtom(mDisplay, "CLIPBOARD", False);
  if (XGetSelectionOwner(mDisplay, selection) == None) selection = XA_PRIMARY;
  XConvertSelection(mDisplay, selection, XInternAtom(mDisplay, "UTF8_STRING", False),
                    XInternAtom(mDisplay, "VARO_PASTE", False), mWindow, CurrentTime);
  XFlush(mDisplay);
}

void IGraphicsX11::OnSelectionNotify(XEvent& e)
{
  const XSelectionEvent& sel = e.xselection;
  if (sel.property == None) return; // nothing to paste, or not as text
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // A text of more than this is no path or value (and would come in pieces, which are not asked for).
  constexpr long kMaxPasteBytes = 64 * 1024;
  const int got = XGetWindowProperty(mDisplay, mWindow, sel.property, 0, kMaxPasteBytes / 4, True,
                                     AnyPropertyType, &type, &format, &count, &after, &data);
  IKeyPress key;
  if (got == Success && data && format == 8 &&
      (type == XInternAtom(mDisplay, "UTF8_STRING", False) || type == XA_STRING))
    key.utf8.assign(reinterpret_cast<const char*>(data), count);
  if (data) XFree(data);
  if (!key.utf8.empty()) mGraphics->OnKeyDown(mLastX, mLastY, key);
}

void IGraphicsX11::OpenInputMethod()
{
  // Typed text goes through the input method when one can be had (compose keys, dead keys). Opening one
  // reads the locale's tables, so it waits until something wants keys.
  if (mIMTried) return;
  mIMTried = true;
  mIM = XOpenIM(mDisplay, nullptr, nullptr, nullptr);
  if (!mIM) return;
  mIC = XCreateIC(mIM, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, mWindow,
                  XNFocusWindow, mWindow, nullptr);
  if (!mIC)
  {
    XCloseIM(mIM);
    mIM = nullptr;
  }
}

void IGraphicsX11::FollowModalFocus()
{
  if (!mGraphics || mWindowGone) return;
  const bool want = mGraphics->ModalIsOpen();
  if (want == mHoldsFocus) return;
  ErrorTrap trap(mDisplay);
  XSelectInput(mDisplay, mWindow, want ? kEventMask | kKeyMask : kEventMask);
  if (want)
  {
    OpenInputMethod();
    XGetInputFocus(mDisplay, &mPrevFocus, &mPrevRevert);
    XSetInputFocus(mDisplay, mWindow, RevertToParent, CurrentTime);
    if (mIC) XSetICFocus(mIC);
  }
  else
  {
    if (mIC) XUnsetICFocus(mIC);
    // Back to where the keyboard was; when that window is gone the server reverts on its own.
    if (mPrevFocus != mWindow) XSetInputFocus(mDisplay, mPrevFocus, mPrevRevert, CurrentTime);
  }
  mHoldsFocus = want;
}

} // namespace iplug::igraphics
