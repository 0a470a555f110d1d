// The bundle's editor in a real window: a host of our own under an Xvfb server of the test's own opens the
// view in its top-level window, drives it with its poll loop and plays the user with XTest.
#include "tests/harness/FilePromptStory.h"
#include "tests/harness/PollLoop.h"
#include "tests/harness/X11Host.h"
#include "tests/harness/XvfbServer.h"
#include "tests/vst3/BundleFixture.h"
#include "tests/vst3/WindowHost.h"

#include "platform/vst3/IEditorSnapshot.h"
#include "plugin/VaroTables.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <memory>

using namespace Steinberg;
using namespace varo::test;

namespace
{

constexpr int kDesignW = 800, kDesignH = 300;

// The gain-reduction needle swings up from rest at every opening, one step per drawing: a window that has
// drawn more frames than the off-screen picture shows it further along. Its face is left out where the two
// are compared.
PixelRect NeedleFace(int scale)
{
  return {328 * scale, 68 * scale, 148 * scale, 70 * scale};
}

struct EditorWindowTest : ::testing::Test
{
  std::unique_ptr<X11Host> window;
  PollLoop loop;
  HostFrame frame{loop};
  EditRecorder edits;
  std::unique_ptr<varo::host::Vst3Plugin> plugin;
  IPlugView* view = nullptr;

  void SetUp() override
  {
    if (XvfbServer::FindBinary().empty()) GTEST_SKIP() << "Xvfb is not installed: the window tests need it";
    XvfbServer::Shared();
    // Room for the largest editor.
    window = std::make_unique<X11Host>(1700, 700);
    loop.AddFd(window->FD(), [this] { window->ProcessEvents(); });
    plugin = std::make_unique<varo::host::Vst3Plugin>(bundle(), "Window test host");
    plugin->controller()->setComponentHandler(&edits);
  }

  void TearDown() override
  {
    if (view) Close();
    plugin.reset();
  }

  ViewRect Open(float contentScale = 1.f)
  {
    view = plugin->controller()->createView(Vst::ViewType::kEditor);
    EXPECT_NE(view, nullptr);
    if (!view) return {};
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    view->setFrame(&frame);
    if (contentScale != 1.f)
    {
      FUnknownPtr<IPlugViewContentScaleSupport> scaling(view);
      EXPECT_TRUE(scaling);
      if (scaling)
      {
        EXPECT_EQ(scaling->setContentScaleFactor(contentScale), kResultTrue);
      }
    }
    ViewRect size;
    EXPECT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(window->Window()), kPlatformTypeX11EmbedWindowID),
              kResultOk);
    return size;
  }

  void Close()
  {
    EXPECT_EQ(view->removed(), kResultOk);
    view->release();
    view = nullptr;
  }

  int EditorWidth()
  {
    int w = 0, h = 0;
    window->WindowSize(window->FirstChild(), w, h);
    return w;
  }
  int EditorHeight()
  {
    int w = 0, h = 0;
    window->WindowSize(window->FirstChild(), w, h);
    return h;
  }

  // The editor's own connection is not the host's: what it asked of the server shows a moment later.
  bool EditorShownAt(int w, int h)
  {
    return loop.RunUntil([&]
                         { return window->NumChildren() == 1 && EditorWidth() == w && EditorHeight() == h; });
  }
  bool WindowEmpty()
  {
    return loop.RunUntil([&] { return window->NumChildren() == 0; });
  }

  Vst::ParamID Param(const char* title) { return plugin->findParameter(title)->id; }
  double Plain(Vst::ParamID id)
  {
    return plugin->controller()->normalizedParamToPlain(id, plugin->controller()->getParamNormalized(id));
  }

  // Waits until the window shows the picture (the needle aside, within a small tolerance), and returns
  // the last screenshot. The editor draws on a connection of its own, which the server may serve after
  // the host's: only a match counts, never a screenshot taken too early.
  Image ShownWhenItMatches(const Image& expected, int scale, ImageDiff& diff)
  {
    Image shot;
    loop.RunUntil(
        [&]
        {
          shot = window->Screenshot(0, 0, expected.width, expected.height);
          diff = Compare(shot, expected, 2, NeedleFace(scale));
          return diff.pixelsOver == 0;
        });
    return shot;
  }

  // Opens the view at scale 1 with the pointer over nothing of the editor's, and waits until the window
  // shows what the off-screen picture shows.
  bool OpenShowing(const Image& headless)
  {
    Open();
    window->MoveTo(1690, 690);
    ImageDiff diff;
    ShownWhenItMatches(headless, 1, diff);
    EXPECT_EQ(diff.pixelsOver, 0) << "largest difference " << diff.maxDelta;
    return diff.pixelsOver == 0;
  }

  static Image Crop(const Image& img, const PixelRect& r)
  {
    Image part;
    part.width = r.width, part.height = r.height;
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x; x < r.x + r.width; ++x) part.rgb.push_back(img.At(x, y));
    return part;
  }

  // The same instance's editor drawn without a window, as varo-render draws it.
  Image Snapshot(float scale)
  {
    iplug::IEditorSnapshot* snapshot = nullptr;
    plugin->controller()->queryInterface(iplug::kEditorSnapshotIID, reinterpret_cast<void**>(&snapshot));
    EXPECT_NE(snapshot, nullptr);
    if (!snapshot) return {};
    // Tests run side by side: each program draws into a file of its own.
    const std::string path = std::string(VARO_TEST_OUTPUT_DIR) + "/window_snapshot_" +
                             std::to_string(getpid()) + "_x" + std::to_string(static_cast<int>(scale)) +
                             ".png";
    EXPECT_EQ(snapshot->writeEditorPNG(path.c_str(), scale), kResultOk);
    snapshot->release();
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    Image img = FromSurface(png);
    cairo_surface_destroy(png);
    std::remove(path.c_str());
    EXPECT_EQ(img.width, static_cast<int>(kDesignW * scale));
    return img;
  }
  double Value(const char* title) { return plugin->controller()->getParamNormalized(Param(title)); }
};

TEST_F(EditorWindowTest, OpensAtItsSizeAsAChildOfTheHostWindow)
{
  const ViewRect size = Open();
  EXPECT_EQ(size.getWidth(), kDesignW);
  EXPECT_EQ(size.getHeight(), kDesignH);
  ASSERT_TRUE(EditorShownAt(kDesignW, kDesignH));
  EXPECT_EQ(view->canResize(), kResultTrue);
  // Events, frames at 60 a second and the idle ticks every 20 ms.
  auto intervals = frame.TimerIntervals();
  std::sort(intervals.begin(), intervals.end());
  EXPECT_EQ(intervals, (std::vector<Linux::TimerInterval>{16, 20}));
  EXPECT_EQ(frame.NumRegistered(), 3u);

  // Nothing opens for another platform, without a parent, or twice.
  EXPECT_EQ(view->attached(reinterpret_cast<void*>(window->Window()), kPlatformTypeX11EmbedWindowID),
            kResultFalse);
  IPlugView* other = plugin->controller()->createView(Vst::ViewType::kEditor);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
  other->setFrame(&frame);
  EXPECT_NE(other->attached(reinterpret_cast<void*>(window->Window()), kPlatformTypeHWND), kResultOk);
  EXPECT_NE(other->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultOk);
  EXPECT_EQ(other->attached(reinterpret_cast<void*>(window->Window()), kPlatformTypeX11EmbedWindowID),
            kResultFalse);
  other->release();
  EXPECT_EQ(plugin->controller()->createView("no such view"), nullptr);
  EXPECT_EQ(window->NumChildren(), 1);
}

TEST_F(EditorWindowTest, TheWindowShowsTheHeadlessRenderAtScaleOneAndTwo)
{
  // The captions at their longest values, drawn to fit; the values reach the processor with a block.
  plugin->prepare(48000, 2, 64, true);
  for (const auto& [title, plain] :
       {std::pair{"Input", -60.0}, std::pair{"Output", -12.3}, std::pair{"Wet Out.", 100.0}, std::pair{"Dry Out.", 100.0},
        std::pair{"Auto gain target", 6.0}, std::pair{"Gain Reduction target", -20.0}})
    plugin->setParameter(Param(title), plugin->controller()->plainParamToNormalized(Param(title), plain));
  std::vector<std::vector<double>> silence(2, std::vector<double>(64));
  render(*plugin, silence, 64, true);
  for (int scale : {1, 2})
  {
    SCOPED_TRACE(scale);
    // The same instance drawn off screen, then in the window.
    const Image headless = Snapshot(static_cast<float>(scale));
    Open();
    if (scale != 1)
    {
      // The host sizes the window; the editor takes the scale.
      ViewRect size(0, 0, kDesignW * scale, kDesignH * scale);
      view->onSize(&size);
    }
    window->MoveTo(1690, 690); // the pointer hovers over nothing of the editor's
    ASSERT_TRUE(EditorShownAt(kDesignW * scale, kDesignH * scale));
    ImageDiff diff;
    const Image shown = ShownWhenItMatches(headless, scale, diff);
    EXPECT_TRUE(diff.sameSize);
    EXPECT_EQ(diff.pixelsOver, 0) << "largest difference " << diff.maxDelta;
    // Kept for a look.
    shown.WritePNG(std::string(VARO_TEST_OUTPUT_DIR) + "/window_x" + std::to_string(scale) + ".png");
    Close();
  }
}

TEST_F(EditorWindowTest, DraggingThePeakReductionKnobEditsFromTheRunLoopAndShowsTheBubble)
{
  const Image headless = Snapshot(1.f);
  ASSERT_TRUE(OpenShowing(headless));
  const Vst::ParamID peak = Param("Peak Reduction");
  const double before = Value("Peak Reduction");
  // Right of the knob, where the value bubble shows.
  const PixelRect besideKnob{622, 115, 70, 50};
  const Image noBubble = Crop(headless, besideKnob);
  auto bubbleShown = [&]
  {
    return Compare(window->Screenshot(besideKnob.x, besideKnob.y, besideKnob.width, besideKnob.height),
                   noBubble, 8)
               .pixelsOver > 100;
  };
  window->MoveTo(589, 140);
  window->Press(1);
  window->MoveTo(589, 130);
  window->MoveTo(589, 120);
  ASSERT_TRUE(loop.RunUntil([&] { return Value("Peak Reduction") > before; }));
  EXPECT_TRUE(loop.RunUntil(bubbleShown)) << "no value bubble beside the knob";
  window->Release(1);
  ASSERT_TRUE(loop.RunUntil(
      [&]
      {
        const auto calls = edits.Calls(peak);
        return !calls.empty() && calls.back().kind == 'e';
      }));
  const auto calls = edits.Calls(peak);
  EXPECT_EQ(calls.front().kind, 'b');
  for (const auto& c : calls) EXPECT_EQ(c.thread, loop.Thread());
  // The bubble goes with the release.
  EXPECT_TRUE(loop.RunUntil([&] { return !bubbleShown(); }));
}

TEST_F(EditorWindowTest, LoadOpensTheMenuAndAChoiceRestoresThePreset)
{
  const Image headless = Snapshot(1.f);
  ASSERT_TRUE(OpenShowing(headless));
  window->Click(65, 93); // LOAD
  // The menu is drawn in the editor, and the editor takes the keyboard while it is open.
  ASSERT_TRUE(loop.RunUntil([&] { return window->FocusWindow() == window->FirstChild(); }));
  EXPECT_TRUE(loop.RunUntil(
      [&] { return Compare(window->Screenshot(0, 0, kDesignW, kDesignH), headless, 8).pixelsOver > 1000; }));
  // The pointer leaves the menu, so no item is highlighted (the editor sees the motion before the keys);
  // then down to "Load custom preset", past the separator to slot 0, and seven more: slot 7, a factory
  // preset.
  window->MoveTo(700, 280);
  for (int i = 0; i < 9; ++i) window->Type(XK_Down);
  edits.Clear();
  window->Type(XK_Return);
  const auto& preset = kFactoryPresets[6];
  // Its values that the automatic gain and peak reduction leave alone: target, comp/limit, wet, dry.
  ASSERT_TRUE(loop.RunUntil([&] { return std::abs(Plain(15) - preset.values[15]) < 0.01; }));
  for (int i : {4, 6, 14, 15}) EXPECT_NEAR(Plain(static_cast<Vst::ParamID>(i)), preset.values[i], 0.01) << i;
  // The host is asked to read the parameters again, from its own run loop.
  EXPECT_TRUE(loop.RunUntil(
      [&]
      {
        for (const auto& c : edits.AllCalls())
          if (c.kind == 'r' && (static_cast<int32>(c.value) & Vst::kParamValuesChanged))
            return c.thread == loop.Thread();
        return false;
      }));
  // The menu is gone, and the keyboard is the host's again.
  EXPECT_TRUE(loop.RunUntil([&] { return window->FocusWindow() != window->FirstChild(); }));
}

// Where no dialog program is installed, SAVE and LOAD open the editor's own file prompt.
TEST_F(EditorWindowTest, WithoutADialogProgramTheFilePromptSavesAndLoadsPresetFiles)
{
  Open();
  ASSERT_TRUE(EditorShownAt(kDesignW, kDesignH));
  FilePromptStory story{*window, loop};
  story.setValues = [&](double gain, double wet)
  {
    plugin->setParameter(Param("Gain"), gain);
    plugin->setParameter(Param("Wet Out."), wet);
  };
  story.values = [&] { return std::pair{Value("Gain"), Value("Wet Out.")}; };
  story.clearHostCalls = [&] { edits.Clear(); };
  // The host is asked to read the parameters again.
  story.hostToldOfLoad = [&]
  {
    for (const auto& c : edits.AllCalls())
      if (c.kind == 'r' && (static_cast<int32>(c.value) & Vst::kParamValuesChanged)) return true;
    return false;
  };
  story.passKey = [&](char16_t character, int virtualKey, bool down)
  {
    return (down ? view->onKeyDown(character, static_cast<int16>(virtualKey), 0)
                 : view->onKeyUp(character, static_cast<int16>(virtualKey), 0)) == kResultTrue;
  };
  story.Run();
}

TEST_F(EditorWindowTest, AHostWithoutARunLoopGetsNoWindow)
{
  frame.offerRunLoop = false;
  view = plugin->controller()->createView(Vst::ViewType::kEditor);
  view->setFrame(&frame);
  EXPECT_EQ(view->attached(reinterpret_cast<void*>(window->Window()), kPlatformTypeX11EmbedWindowID),
            kResultFalse);
  EXPECT_EQ(window->NumChildren(), 0);
  EXPECT_EQ(frame.NumRegistered(), 0u);
}

TEST_F(EditorWindowTest, IdleEditsComeFromTheRunLoopWhileTheViewIsOpenAndNotFromTheTimerOtherwise)
{
  // Automatic peak reduction sets "Peak Reduction" at every idle tick, and tells the host each time.
  plugin->prepare(48000, 2, 512, true);
  plugin->setParameter(Param("Auto Peak Reduction"), 1.0);
  std::vector<std::vector<double>> silence(2, std::vector<double>(512));
  render(*plugin, silence, 512, true);
  const Vst::ParamID peak = Param("Peak Reduction");

  Open();
  edits.Clear();
  ASSERT_TRUE(loop.RunUntil([&] { return edits.Calls(peak).size() >= 5; }));
  for (const auto& c : edits.Calls(peak)) EXPECT_EQ(c.thread, loop.Thread());

  // Closed, the ticks run on the module's timer thread, which the host did not make: their edits go to the
  // host through the processor's output parameter changes instead (the contract suite follows them there),
  // and none reaches the handler.
  Close();
  edits.Clear();
  const double shown = Value("Peak Reduction");
  ASSERT_TRUE(loop.RunUntil([&] { return Value("Peak Reduction") != shown; }));
  EXPECT_TRUE(edits.Calls(peak).empty());
}

TEST_F(EditorWindowTest, CornerResizerAsksTheHostWithinTheLimitsAndTheWindowFollows)
{
  Open();
  window->MoveTo(790, 290);
  window->Press(1);
  window->MoveTo(990, 365);
  ASSERT_TRUE(loop.RunUntil([&] { return EditorWidth() > kDesignW; }));
  // Far beyond the screen's corner, then towards the top left: the scale stays within 0.5 to 2.
  window->MoveTo(1910, 1190);
  ASSERT_TRUE(loop.RunUntil([&] { return EditorWidth() == 2 * kDesignW; }));
  window->MoveTo(5, 5);
  ASSERT_TRUE(loop.RunUntil([&] { return EditorWidth() == kDesignW / 2; }));
  // The scale follows the pointer's distance from the corner against where the press was.
  window->MoveTo(790 * 3 / 2, 290 * 3 / 2);
  window->Release(1);
  ASSERT_TRUE(loop.RunUntil([&] { return EditorWidth() == 1200; }));
  ASSERT_FALSE(frame.resizeRequests.empty());
  for (const ViewRect& r : frame.resizeRequests)
  {
    EXPECT_GE(r.getWidth(), 400);
    EXPECT_LE(r.getWidth(), 1600);
    EXPECT_GE(r.getHeight(), 150);
    EXPECT_LE(r.getHeight(), 600);
    EXPECT_NEAR(r.getWidth() * 3.0 / 8.0, r.getHeight(), 1.0);
  }
  EXPECT_EQ(EditorHeight(), 450);
  ViewRect size;
  view->getSize(&size);
  EXPECT_EQ(size.getWidth(), 1200);
  EXPECT_EQ(size.getHeight(), 450);

  // The next opening comes back at this size.
  Close();
  EXPECT_EQ(Open().getWidth(), 1200);
}

TEST_F(EditorWindowTest, HostSizedWindowScalesTheEditorWithItsAspect)
{
  Open();
  ViewRect wanted(0, 0, 1000, 1000);
  EXPECT_EQ(view->checkSizeConstraint(&wanted), kResultTrue);
  EXPECT_EQ(wanted.getWidth(), 1000);
  EXPECT_EQ(wanted.getHeight(), 375);
  ViewRect huge(0, 0, 5000, 5000), tiny(0, 0, 10, 10);
  view->checkSizeConstraint(&huge);
  view->checkSizeConstraint(&tiny);
  EXPECT_EQ(huge.getWidth(), 1600);
  EXPECT_EQ(tiny.getHeight(), 150);

  EXPECT_EQ(view->onSize(&wanted), kResultOk);
  EXPECT_TRUE(EditorShownAt(1000, 375));
  EXPECT_TRUE(frame.resizeRequests.empty()); // the host's own size is not asked back
}

TEST_F(EditorWindowTest, AHostThatRefusesToResizeKeepsTheEditorAtItsWindowSize)
{
  frame.refuseResize = true;
  Open();
  window->MoveTo(790, 290);
  window->Press(1);
  window->MoveTo(990, 365);
  window->Release(1);
  ASSERT_TRUE(loop.RunUntil([&] { return !frame.resizeRequests.empty(); }));
  ViewRect size;
  view->getSize(&size);
  EXPECT_EQ(size.getWidth(), kDesignW);
  EXPECT_EQ(EditorWidth(), kDesignW);
}

TEST_F(EditorWindowTest, ContentScaleMakesTheWindowLarger)
{
  const ViewRect size = Open(2.f);
  EXPECT_EQ(size.getWidth(), 2 * kDesignW);
  EXPECT_TRUE(EditorShownAt(2 * kDesignW, 2 * kDesignH));
  // Back to 1 while open: the host is asked for the smaller size.
  FUnknownPtr<IPlugViewContentScaleSupport> scaling(view);
  EXPECT_EQ(scaling->setContentScaleFactor(1.f), kResultTrue);
  ASSERT_FALSE(frame.resizeRequests.empty());
  EXPECT_EQ(frame.resizeRequests.back().getWidth(), kDesignW);
  EXPECT_TRUE(EditorShownAt(kDesignW, kDesignH));
}

TEST_F(EditorWindowTest, RightPressOnABoundControlAsksTheHostsContextMenu)
{
  Open();
  const double before = Value("Input");
  window->Click(388, 280, 3);
  ASSERT_TRUE(loop.RunUntil([&] { return !edits.menus.empty(); }));
  const auto& menu = edits.menus.front();
  EXPECT_EQ(menu.view, view);
  EXPECT_EQ(menu.id, Param("Input"));
  EXPECT_TRUE(menu.popped);
  EXPECT_EQ(menu.x, 388);
  EXPECT_EQ(menu.y, 280);
  EXPECT_EQ(Value("Input"), before);
  EXPECT_TRUE(edits.Calls(Param("Input")).empty());

  // A host without context menus: the press is the editor's own, and nothing breaks.
  edits.Clear();
  edits.offerContextMenus = false;
  window->Click(388, 280, 3);
  loop.RunUntil([] { return false; }, 100);
  EXPECT_TRUE(edits.menus.empty());
  EXPECT_EQ(Value("Input"), before);
}

// A host that removes the view and lets go of its last reference while its context menu is up: the press
// that asked for the menu finishes without the view, the window and everything registered with the host
// go, and a new view opens as before.
TEST_F(EditorWindowTest, AHostThatLetsGoOfTheViewDuringItsContextMenuFindsItGone)
{
  Open();
  edits.onPopup = [this](IPlugView* shown)
  {
    EXPECT_EQ(shown, view);
    shown->removed();
    shown->release();
    view = nullptr;
  };
  window->Click(388, 280, 3);
  ASSERT_TRUE(loop.RunUntil([&] { return !edits.menus.empty(); }));
  EXPECT_TRUE(edits.menus.front().popped);
  EXPECT_TRUE(WindowEmpty());
  loop.RunUntil([] { return false; }, 100);
  EXPECT_EQ(frame.NumRegistered(), 0u) << "a handler of the view's stayed with the host's loop";
  edits.onPopup = nullptr;
  Open();
  EXPECT_TRUE(EditorShownAt(kDesignW, kDesignH));
}

TEST_F(EditorWindowTest, OpeningAndClosingAHundredTimesLeavesNothingBehind)
{
  // The first opening loads what stays loaded (fonts, libraries); it is not counted.
  Open();
  Close();
  const int fds = CountOpenFds();
  const int errors = X11Host::NumXErrors();
  for (int i = 0; i < 100; ++i)
  {
    Open();
    if (i % 10 == 0) loop.RunUntil([] { return false; }, 20);
    Close();
  }
  EXPECT_TRUE(WindowEmpty());
  EXPECT_EQ(frame.NumRegistered(), 0u);
  EXPECT_EQ(CountOpenFds(), fds);
  EXPECT_EQ(X11Host::NumXErrors(), errors);
}

TEST_F(EditorWindowTest, DeletingTheInstanceWithTheViewOpenTakesTheWindowAlong)
{
  Open();
  const int fds = CountOpenFds();
  plugin.reset();
  EXPECT_TRUE(WindowEmpty());
  EXPECT_EQ(frame.NumRegistered(), 0u);
  EXPECT_LT(CountOpenFds(), fds); // its X connection is closed
  // The host's later calls on the orphaned view do nothing harmful.
  ViewRect size(0, 0, 1000, 375);
  EXPECT_EQ(view->onSize(&size), kResultOk);
  EXPECT_EQ(view->attached(reinterpret_cast<void*>(window->Window()), kPlatformTypeX11EmbedWindowID),
            kResultFalse);
  EXPECT_EQ(view->removed(), kResultOk);
  view->release();
  view = nullptr;
}

TEST_F(EditorWindowTest, AViewReleasedWithoutRemovalOrAWindowDestroyedFirstLeavesNothing)
{
  const int errors = X11Host::NumXErrors();
  Open();
  view->release(); // never removed
  view = nullptr;
  EXPECT_TRUE(WindowEmpty());
  EXPECT_EQ(frame.NumRegistered(), 0u);

  Open();
  window->DestroyWindow(); // the host's window goes first, with the editor's inside it
  EXPECT_EQ(view->removed(), kResultOk);
  view->release();
  view = nullptr;
  EXPECT_EQ(frame.NumRegistered(), 0u);
  EXPECT_EQ(X11Host::NumXErrors(), errors);
}

} // namespace

namespace
{

// A host may unload the module and load it again in the same process (a rescan, a project reloaded): the
// second load draws its editor as the first did. (This program, unlike the format suite, does not link
// the picture library itself, as no host does.)
TEST(EditorModule, LoadsAgainAfterItsEditorHasDrawn)
{
  const std::string path = std::string(VARO_TEST_OUTPUT_DIR) + "/reload_" + std::to_string(getpid()) + ".png";
  for (int load = 0; load < 2; ++load)
  {
    SCOPED_TRACE(load);
    varo::host::Vst3Module module(VARO_VST3_LIBRARY);
    varo::host::Vst3Plugin plugin(module);
    iplug::IEditorSnapshot* snapshot = nullptr;
    plugin.controller()->queryInterface(iplug::kEditorSnapshotIID, reinterpret_cast<void**>(&snapshot));
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(snapshot->writeEditorPNG(path.c_str(), 1.f), kResultOk);
    snapshot->release();
  }
  std::remove(path.c_str());
}

} // namespace
