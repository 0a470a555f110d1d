/*
 * Implements the X11 test host: a plain top-level window with no window manager, input faked
 * through XTest, screenshots read back with XGetImage, and a clipboard this host owns and answers
 * from ProcessEvents. Pictures are compared and written as PNG through cairo image surfaces. An
 * Image holds one pixel per entry, kept to its low 24 bits. Each input call ends with XSync, so
 * the server has handled the input before the test looks at the result. X errors from any call are
 * counted in one process-wide counter rather than ending the process.
 */
#include "tests/harness/X11Host.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <stdexcept>

namespace varo::test
{

namespace
{
// Read by NumXErrors; WindowSize puts back the count it found.
std::atomic<int> gXErrors{0};

// Returning 0 replaces Xlib's default handler, which would end the process on the first error.
int CountError(Display*, XErrorEvent*)
{
  ++gXErrors;
  return 0;
}
} // namespace

bool Image::WritePNG(const std::string& path) const
{
  // RGB24 uses 32 bits per pixel with the top byte unused, which matches Image's masked values.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  // Rows are addressed through the stride, because cairo may pad each row.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) reinterpret_cast<uint32_t*>(data + y * stride)[x] = At(x, y);
  // Tells cairo that its pixel data was written directly.
  cairo_surface_mark_dirty(s);
  const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

ImageDiff Compare(const Image& a, const Image& b, int tolerance)
{
  return Compare(a, b, tolerance, PixelRect{});
}

ImageDiff Compare(const Image& a, const Image& b, int tolerance, const PixelRect& leaveOut)
{
  ImageDiff d;
  // An empty picture counts as another size, so two failed screenshots never match each other.
  d.sameSize = a.width == b.width && a.height == b.height && !a.rgb.empty();
  if (!d.sameSize)
  {
    // Pictures of other sizes (or a screenshot that failed) never match.
    d.pixelsOver = static_cast<long>(std::max(std::max(a.rgb.size(), b.rgb.size()), size_t{1}));
    // The worst possible result: with both pictures empty, pixelsOver is still 1.
    d.maxDelta = 255;
    return d;
  }
  for (size_t i = 0; i < a.rgb.size(); ++i)
  {
    // Index to coordinates: with width 800, index 805 is (5, 1).
    if (leaveOut.Contains(static_cast<int>(i % a.width), static_cast<int>(i / a.width))) continue;
    int worst = 0;
    // The worst of the three channels decides: differences of 3, 10 and 1 with tolerance 8 count
    // the pixel as over.
    for (int shift : {0, 8, 16})
      worst = std::max(worst, std::abs(static_cast<int>((a.rgb[i] >> shift) & 0xff) -
                                       static_cast<int>((b.rgb[i] >> shift) & 0xff)));
    d.maxDelta = std::max(d.maxDelta, worst);
    if (worst > tolerance) ++d.pixelsOver;
  }
  return d;
}

Image FromSurface(cairo_surface_t* surface)
{
  // Flushed so that drawing still pending is in the data read below.
  cairo_surface_flush(surface);
  Image img;
  img.width = cairo_image_surface_get_width(surface);
  img.height = cairo_image_surface_get_height(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  img.rgb.resize(static_cast<size_t>(img.width) * img.height);
  // The mask drops the top byte, which cairo uses for alpha or leaves unused.
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x)
      img.rgb[static_cast<size_t>(y) * img.width + x] =
          reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xffffff;
  return img;
}

X11Host::X11Host(int width, int height) : mWidth(width), mHeight(height)
{
  // Installed before the display is opened, so errors from every call are counted.
  XSetErrorHandler(&CountError);
  mDisplay = XOpenDisplay(nullptr);
  if (!mDisplay) throw std::runtime_error("cannot open the display DISPLAY names");
  int eventBase, errorBase, major, minor;
  // All clicks, moves and keys below are faked through XTest.
  if (!XTestQueryExtension(mDisplay, &eventBase, &errorBase, &major, &minor))
    throw std::runtime_error("the X server has no XTest extension");
  const int screen = DefaultScreen(mDisplay);
  mWindow = XCreateSimpleWindow(mDisplay, RootWindow(mDisplay, screen), 0, 0, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, BlackPixel(mDisplay, screen),
                                BlackPixel(mDisplay, screen));
  // StructureNotifyMask delivers the MapNotify waited for below; SubstructureNotifyMask reports
  // the child windows an editor makes.
  XSelectInput(mDisplay, mWindow, StructureNotifyMask | SubstructureNotifyMask);
  XMapWindow(mDisplay, mWindow);
  // No window manager runs: the window is where it was asked to be once the server has mapped it.
  XEvent e;
  // XWindowEvent blocks, and structure events other than MapNotify are dropped.
  do XWindowEvent(mDisplay, mWindow, StructureNotifyMask, &e);
  while (e.type != MapNotify);
  XSync(mDisplay, False);
}

X11Host::~X11Host()
{
  if (!mDisplay) return;
  if (mWindow) XDestroyWindow(mDisplay, mWindow);
  XCloseDisplay(mDisplay);
}

int X11Host::FD() const
{
  // The connection's descriptor, for a PollLoop handler that calls ProcessEvents.
  return ConnectionNumber(mDisplay);
}

void X11Host::ProcessEvents()
{
  // Drains every queued event; only SelectionRequest is answered, and the rest are dropped.
  while (XPending(mDisplay) > 0)
  {
    XEvent e;
    XNextEvent(mDisplay, &e);
    if (e.type == SelectionRequest) AnswerSelectionRequest(e);
  }
}

void X11Host::SetClipboard(const std::string& text)
{
  mClipboard = text;
  // As owner, this window receives the paste requests, which are answered only while ProcessEvents
  // runs.
  XSetSelectionOwner(mDisplay, XInternAtom(mDisplay, "CLIPBOARD", False), mWindow, CurrentTime);
  XSync(mDisplay, False);
}

void X11Host::AnswerSelectionRequest(XEvent& e)
{
  // The clipboard's owner answers by putting its text on the asker's window, as UTF-8.
  const XSelectionRequestEvent& req = e.xselectionrequest;
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = req.display;
  reply.xselection.requestor = req.requestor;
  reply.xselection.selection = req.selection;
  reply.xselection.target = req.target;
  reply.xselection.time = req.time;
  // A None property tells the asker the request was refused.
  reply.xselection.property = None;
  const Atom utf8 = XInternAtom(mDisplay, "UTF8_STRING", False);
  // Only UTF8_STRING and STRING requests are served; any other target is refused.
  if ((req.target == utf8 || req.target == XA_STRING) && req.property != None)
  {
    // Format 8: the text goes over as plain bytes, without a terminating zero.
    XChangeProperty(mDisplay, req.requestor, req.property, req.target, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(mClipboard.data()), static_cast<int>(mClipboard.size()));
    reply.xselection.property = req.property;
  }
  XSendEvent(mDisplay, req.requestor, False, NoEventMask, &reply);
  XFlush(mDisplay);
}

void X11Host::TakeFocus()
{
  XSetInputFocus(mDisplay, mWindow, RevertToParent, CurrentTime);
  XSync(mDisplay, False);
}

void X11Host::Resize(int width, int height)
{
  mWidth = width, mHeight = height;
  XResizeWindow(mDisplay, mWindow, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(mDisplay, False);
}

void X11Host::DestroyWindow()
{
  if (!mWindow) return;
  XDestroyWindow(mDisplay, mWindow);
  XSync(mDisplay, False);
  // Zeroed so that the destructor and a second call skip the window.
  mWindow = 0;
}

void X11Host::MoveTo(int x, int y)
{
  int rx = 0, ry = 0;
  ::Window child;
  // XTest motion takes root coordinates, so the window's point is translated; screen -1 means the
  // current screen.
  XTranslateCoordinates(mDisplay, mWindow, DefaultRootWindow(mDisplay), x, y, &rx, &ry, &child);
  XTestFakeMotionEvent(mDisplay, -1, rx, ry, CurrentTime);
  XSync(mDisplay, False);
}

void X11Host::Press(int button)
{
  XTestFakeButtonEvent(mDisplay, static_cast<unsigned>(button), True, CurrentTime);
  XSync(mDisplay, False);
}

void X11Host::Release(int button)
{
  XTestFakeButtonEvent(mDisplay, static_cast<unsigned>(button), False, CurrentTime);
  XSync(mDisplay, False);
}

void X11Host::Click(int x, int y, int button)
{
  MoveTo(x, y);
  Press(button);
  Release(button);
}

void X11Host::Key(unsigned long keysym, bool down)
{
  const KeyCode code = XKeysymToKeycode(mDisplay, keysym);
  XTestFakeKeyEvent(mDisplay, code, down ? True : False, CurrentTime);
  XSync(mDisplay, False);
}

void X11Host::Type(unsigned long keysym)
{
  KeyCode code = XKeysymToKeycode(mDisplay, keysym);
  if (code == 0)
  {
    // The highest key code is seldom used: it takes the symbol.
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(mDisplay, &minCode, &maxCode);
    KeySym syms[1] = {static_cast<KeySym>(keysym)};
    // The spare key stays mapped to this symbol, so later lookups of the same symbol find it
    // there.
    XChangeKeyboardMapping(mDisplay, maxCode, 1, syms, 1);
    XSync(mDisplay, False);
    code = static_cast<KeyCode>(maxCode);
  }
  XTestFakeKeyEvent(mDisplay, code, True, CurrentTime);
  XTestFakeKeyEvent(mDisplay, code, False, CurrentTime);
  XSync(mDisplay, False);
}

void X11Host::TypeText(const std::string& text)
{
  const KeyCode shift = XKeysymToKeycode(mDisplay, XK_Shift_L);
  for (unsigned char c : text)
  {
    // Latin-1 characters and their keysyms have the same numbers: 'a' is 0x61, which is XK_a.
    const KeySym sym = c;
    const KeyCode code = XKeysymToKeycode(mDisplay, sym);
    // A symbol on a key's second level needs Shift; one on no key goes through Type's spare key.
    const bool shifted = code != 0 && XkbKeycodeToKeysym(mDisplay, code, 0, 0) != sym &&
                         XkbKeycodeToKeysym(mDisplay, code, 0, 1) == sym;
    // A character on no key, or only on a level other than the first two, goes through Type.
    if (code == 0 || (!shifted && XkbKeycodeToKeysym(mDisplay, code, 0, 0) != sym))
    {
      Type(sym);
      continue;
    }
    if (shifted) XTestFakeKeyEvent(mDisplay, shift, True, CurrentTime);
    XTestFakeKeyEvent(mDisplay, code, True, CurrentTime);
    XTestFakeKeyEvent(mDisplay, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(mDisplay, shift, False, CurrentTime);
  }
  // One sync for the whole text rather than one per character.
  XSync(mDisplay, False);
}

void X11Host::TypeWith(unsigned long modifier, unsigned long keysym)
{
  // The modifier stays down across the key, as for Ctrl+A.
  Key(modifier, true);
  Type(keysym);
  Key(modifier, false);
}

Image X11Host::Screenshot()
{
  return Screenshot(0, 0, mWidth, mHeight);
}

Image X11Host::Screenshot(int x0, int y0, int width, int height)
{
  // Synced so that the drawing requests sent so far reach the server before the pixels are read.
  XSync(mDisplay, False);
  XImage* x = XGetImage(mDisplay, mWindow, x0, y0, static_cast<unsigned>(width),
                        static_cast<unsigned>(height), AllPlanes, ZPixmap);
  Image img;
  // A failed read, such as an area outside the window, gives an empty image, which Compare never
  // matches.
  if (!x) return img;
  img.width = width;
  img.height = height;
  img.rgb.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int xx = 0; xx < width; ++xx)
      img.rgb[static_cast<size_t>(y) * width + xx] = static_cast<uint32_t>(XGetPixel(x, xx, y)) & 0xffffff;
  XDestroyImage(x);
  return img;
}

unsigned long X11Host::FocusWindow()
{
  ::Window focus = 0;
  int revert = 0;
  // The result may also be one of X's special focus values rather than a window.
  XGetInputFocus(mDisplay, &focus, &revert);
  return focus;
}

int X11Host::NumChildren()
{
  ::Window root, parent, *children = nullptr;
  unsigned n = 0;
  // -1 tells a failed query apart from a window with no children.
  if (!XQueryTree(mDisplay, mWindow, &root, &parent, &children, &n)) return -1;
  if (children) XFree(children);
  return static_cast<int>(n);
}

unsigned long X11Host::FirstChild()
{
  ::Window root, parent, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(mDisplay, mWindow, &root, &parent, &children, &n)) return 0;
  // XQueryTree lists children bottom to top, so this is the lowest child in the stacking order.
  const unsigned long first = n > 0 ? children[0] : 0;
  if (children) XFree(children);
  return first;
}

void X11Host::WindowSize(unsigned long window, int& width, int& height)
{
  width = height = 0;
  const int before = gXErrors.load();
  XWindowAttributes a{};
  const Status ok = XGetWindowAttributes(mDisplay, window, &a);
  // Synced so that an error from this request is counted before the count is put back.
  XSync(mDisplay, False);
  // Asking about a window that is gone is not the editor's error.
  gXErrors = before;
  if (!ok) return;
  width = a.width;
  height = a.height;
}

int X11Host::NumXErrors()
{
  return gXErrors.load();
}

void Sync(Display* display)
{
  XSync(display, False);
}

int CountOpenFds()
{
  int n = 0;
  // One entry per open descriptor, besides "." and "..".
  if (DIR* d = ::opendir("/proc/self/fd"))
  {
    while (const dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ++n;
    ::closedir(d);
    --n; // the directory's own descriptor
  }
  return n;
}

} // namespace varo::test
