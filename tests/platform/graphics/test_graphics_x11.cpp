// The X11 back end under an Xvfb server of the test's own: what the window shows, and what a user's
// mouse and keyboard reach, with a bare graphics context and simple controls.
#include "platform/graphics/IControl.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsX11.h"
#include "platform/graphics/IUIProvider.h"
#include "tests/harness/PollLoop.h"
#include "tests/harness/X11Host.h"
#include "tests/harness/XvfbServer.h"
#include "tests/platform/graphics/FakeDelegate.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace iplug::igraphics;
using varo::test::Compare;
using varo::test::FromSurface;
using varo::test::Image;
using varo::test::PollLoop;
using varo::test::X11Host;
using varo::test::XvfbServer;

namespace
{

// Fills its bounds and records what reaches it.
class Probe : public IControl
{
public:
  Probe(const IRECT& r, IColor color, int paramIdx = kNoParameter) : IControl(r, paramIdx), fill(color) {}
  void Draw(IGraphics& g) override
  {
    g.FillRect(fill, mRECT);
    g.FillCircle(COLOR_WHITE, mRECT.MW(), mRECT.MH(), 0.3f * mRECT.H());
  }
  void OnMouseDown(float x, float y, const IMouseMod& m) override
  {
    log += m.R ? "R" : (m.S ? "S" : "D");
    downX = x, downY = y;
  }
  void OnMouseUp(float, float, const IMouseMod&) override { log += "U"; }
  void OnMouseDrag(float, float, float dX, float dY, const IMouseMod&) override
  {
    dragX += dX, dragY += dY;
    if (log.empty() || log.back() != 'G') log += "G";
  }
  void OnMouseDblClick(float, float, const IMouseMod&) override { log += "2"; }
  void OnMouseWheel(float, float, const IMouseMod&, float d) override { wheel += d; }
  void OnTextEntryCompletion(const char* str, int) override { entered = str ? str : "(cancelled)"; }

  IColor fill;
  std::string log, entered;
  float downX = 0, downY = 0, dragX = 0, dragY = 0, wheel = 0;
};

struct X11BackendTest : ::testing::Test
{
  std::unique_ptr<X11Host> host;
  PollLoop loop;
  FakeDelegate dlg;
  std::unique_ptr<IGraphics> g;
  IGraphicsX11* x11 = nullptr;
  Probe* left = nullptr;
  Probe* right = nullptr;

  void SetUp() override
  {
    if (XvfbServer::FindBinary().empty()) GTEST_SKIP() << "Xvfb is not installed: the window tests need it";
    XvfbServer::Shared();
    host = std::make_unique<X11Host>(640, 480);
    loop.AddFd(host->FD(), [this] { host->ProcessEvents(); });
  }

  // Two controls and the corner resizer, as a small editor would have them.
  static void Populate(IGraphics& graphics, Probe** l = nullptr, Probe** r = nullptr)
  {
    graphics.SetSizeLimits(100, 400, 50, 200);
    auto* a = static_cast<Probe*>(
        graphics.AttachControl(new Probe(IRECT(10, 10, 90, 90), IColor(255, 200, 40, 40))));
    auto* b = static_cast<Probe*>(graphics.AttachControl(
        new Probe(IRECT(110, 10, 190, 90), IColor(255, 40, 160, 220), FakeDelegate::kWet)));
    graphics.AttachCornerResizer(
        new ICornerResizerControl(graphics.GetBounds(), 20.f, IColor(255, 255, 160, 0)),
        EUIResizerMode::Scale, false);
    if (l) *l = a;
    if (r) *r = b;
  }

  void Open(float scale = 1.f)
  {
    g = std::make_unique<IGraphics>(dlg, 200, 100, 60, scale);
    Populate(*g, &left, &right);
    std::string error;
    x11 = IGraphicsX11::OpenWindow(*g, host->Window(), &error);
    ASSERT_NE(x11, nullptr) << error;
    loop.AddFd(x11->GetFD(), [this] { x11->ProcessEvents(); });
    loop.AddTimer(16, [this] { x11->DrawFrame(); });
  }

  // Waits until the editor has seen what the server sent (the loop runs the editor's handlers).
  bool Settle(const std::function<bool()>& done, int timeoutMs = 5000)
  {
    return loop.RunUntil(done, timeoutMs);
  }

  // The editor's own connection has been answered, so the server shows what it drew.
  Image ShownEditor(int w, int h)
  {
    varo::test::Sync(x11->GetDisplay());
    Image shot = host->Screenshot();
    Image part;
    part.width = w, part.height = h;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) part.rgb.push_back(shot.At(x, y));
    return part;
  }

  // The same controls drawn without a window.
  static Image Headless(float scale, float screenScale = 1.f)
  {
    FakeDelegate d;
    IGraphics reference(d, 200, 100, 60, scale);
    reference.SetScreenScale(screenScale);
    Populate(reference);
    reference.DrawAll();
    return FromSurface(reference.GetSurface());
  }
};

TEST_F(X11BackendTest, WindowShowsTheHeadlessRenderAtScaleOneAndTwo)
{
  for (float scale : {1.f, 2.f})
  {
    SCOPED_TRACE(scale);
    Open(scale);
    const int w = static_cast<int>(200 * scale), h = static_cast<int>(100 * scale);
    int cw = 0, ch = 0;
    host->WindowSize(x11->GetWindow(), cw, ch);
    EXPECT_EQ(cw, w);
    EXPECT_EQ(ch, h);
    const Image shown = ShownEditor(w, h);
    const auto diff = Compare(shown, Headless(scale), 2);
    EXPECT_TRUE(diff.sameSize);
    EXPECT_EQ(diff.pixelsOver, 0) << "largest difference " << diff.maxDelta;
    if (diff.pixelsOver) shown.WritePNG(std::string(VARO_TEST_OUTPUT_DIR) + "/x11_shown.png");
    g.reset();
  }
}

TEST_F(X11BackendTest, ResizeFromTheContextResizesTheWindowAndRedraws)
{
  Open();
  g->Resize(200, 100, 1.5f);
  int cw = 0, ch = 0;
  host->WindowSize(x11->GetWindow(), cw, ch);
  EXPECT_EQ(cw, 300);
  EXPECT_EQ(ch, 150);
  const auto diff = Compare(ShownEditor(300, 150), Headless(1.5f), 2);
  EXPECT_EQ(diff.pixelsOver, 0) << "largest difference " << diff.maxDelta;

  // A screen scale doubles the device pixels and leaves the user's scale alone.
  g->Resize(200, 100, 1.f);
  g->SetScreenScale(2.f);
  host->WindowSize(x11->GetWindow(), cw, ch);
  EXPECT_EQ(cw, 400);
  EXPECT_EQ(ch, 200);
  EXPECT_EQ(g->GetDrawScale(), 1.f);
  EXPECT_EQ(Compare(ShownEditor(400, 200), Headless(1.f, 2.f), 2).pixelsOver, 0);
}

TEST_F(X11BackendTest, MouseReachesControlsInLayoutUnits)
{
  Open(2.f);
  // Press, drag with the button held (also beyond the window: the control keeps the pointer), release.
  host->MoveTo(100, 100); // layout (50, 50): the left control
  host->Press(1);
  host->MoveTo(100, 80);
  host->MoveTo(100, 600);
  host->Release(1);
  ASSERT_TRUE(Settle([&] { return left->log == "DGU"; })) << left->log;
  EXPECT_FLOAT_EQ(left->downX, 50.f);
  EXPECT_FLOAT_EQ(left->downY, 50.f);
  EXPECT_FLOAT_EQ(left->dragY, 250.f); // 500 device pixels at scale 2
  EXPECT_FLOAT_EQ(left->dragX, 0.f);

  // Two quick presses in one place are a double click; a third starts afresh.
  left->log.clear();
  host->Click(60, 60);
  host->Click(60, 60);
  host->Click(60, 60);
  ASSERT_TRUE(Settle([&] { return left->log.size() >= 6; })) << left->log;
  EXPECT_EQ(left->log, "DU2UDU");

  // Shift with the press; the wheel over a control.
  left->log.clear();
  host->Key(XK_Shift_L, true);
  host->Click(40, 40);
  host->Key(XK_Shift_L, false);
  host->MoveTo(40, 40);
  host->Press(4);
  host->Release(4);
  host->Press(5);
  host->Release(5);
  host->Press(4);
  host->Release(4);
  ASSERT_TRUE(Settle([&] { return left->wheel == 1.f && left->log == "SU"; }))
      << left->log << " " << left->wheel;
}

TEST_F(X11BackendTest, RightPressOnABoundControlAsksForTheParameterMenu)
{
  Open();
  auto script = std::make_unique<ScriptedUIProvider>();
  ScriptedUIProvider* s = script.get();
  g->SetUIProvider(std::move(script));
  host->Click(150, 50, 3); // the bound control
  host->Click(50, 50, 3);  // the unbound one gets the press itself
  ASSERT_TRUE(Settle([&] { return left->log == "RU"; })) << left->log;
  ASSERT_EQ(s->Count(ScriptedUIProvider::EKind::ParamContextMenu), 1u);
  EXPECT_EQ(s->Last().paramIdx, FakeDelegate::kWet);
  EXPECT_EQ(right->log, "");
}

TEST_F(X11BackendTest, TypedTextReachesTheTextFieldAsUTF8)
{
  Open();
  g->CreateTextEntry(*left, IText(14.f), IRECT(10, 40, 90, 60), "old");
  // The window takes the keyboard while the field is open, wherever the pointer is, and gives it
  // back when the field closes.
  const unsigned long focusBefore = host->FocusWindow();
  host->MoveTo(600, 400);
  ASSERT_TRUE(Settle([&] { return host->FocusWindow() == x11->GetWindow(); }));
  for (unsigned long sym : {XK_H, XK_eacute, XK_1})
  {
    if (sym == XK_H) host->Key(XK_Shift_L, true);
    host->Type(sym);
    if (sym == XK_H) host->Key(XK_Shift_L, false);
  }
  host->Type(XK_BackSpace);
  host->Type(XK_2);
  host->Type(XK_Return);
  ASSERT_TRUE(Settle([&] { return !left->entered.empty(); }));
  EXPECT_EQ(left->entered, "H\xc3\xa9"
                           "2");
  ASSERT_TRUE(Settle([&] { return host->FocusWindow() == focusBefore; }));
}

TEST_F(X11BackendTest, CornerResizerDragScalesTheWindow)
{
  Open();
  // Hovering the handle shows the resize cursor.
  host->MoveTo(195, 95);
  ASSERT_TRUE(Settle([&] { return g->GetMouseCursor() == ECursor::SIZENWSE; }));
  host->Press(1);
  host->MoveTo(300, 150);
  host->Release(1);
  ASSERT_TRUE(Settle([&] { return g->GetDrawScale() != 1.f && !g->IsResizing(); }));
  int cw = 0, ch = 0;
  host->WindowSize(x11->GetWindow(), cw, ch);
  EXPECT_NEAR(g->GetDrawScale(), 300.f / 195.f, 0.01f);
  EXPECT_EQ(cw, g->WindowWidth());
  EXPECT_EQ(ch, g->WindowHeight());
}

TEST_F(X11BackendTest, OpeningAndClosingLeavesNothingBehind)
{
  const int fdsBefore = varo::test::CountOpenFds();
  const int errorsBefore = X11Host::NumXErrors();
  for (int i = 0; i < 20; ++i)
  {
    FakeDelegate d;
    IGraphics graphics(d, 200, 100);
    Populate(graphics);
    ASSERT_NE(IGraphicsX11::OpenWindow(graphics, host->Window()), nullptr);
    EXPECT_EQ(host->NumChildren(), 1);
    if (i % 2) graphics.SetBackend(nullptr); // back to headless; otherwise the context takes it along
  }
  EXPECT_EQ(host->NumChildren(), 0);
  EXPECT_EQ(varo::test::CountOpenFds(), fdsBefore);
  EXPECT_EQ(X11Host::NumXErrors(), errorsBefore);
}

TEST_F(X11BackendTest, HostWindowDestroyedFirstAndBadParentsAreNoErrors)
{
  const int errorsBefore = X11Host::NumXErrors();
  Open();
  host->DestroyWindow();
  g.reset();
  EXPECT_EQ(X11Host::NumXErrors(), errorsBefore);

  FakeDelegate d;
  IGraphics graphics(d, 200, 100);
  std::string error;
  EXPECT_EQ(IGraphicsX11::OpenWindow(graphics, 0x7fffff0, &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(IGraphicsX11::OpenWindow(graphics, 0, &error), nullptr);
  EXPECT_EQ(X11Host::NumXErrors(), errorsBefore);
}

} // namespace
