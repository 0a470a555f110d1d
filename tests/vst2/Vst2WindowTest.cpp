// The VST2 plug-in's editor in a real window: a host of our own, under an Xvfb server of the test's own,
// opens it in its top-level window through the edit-open request, drives it with edit-idle requests from
// its poll loop, and plays the user with XTest.
#include "plugin/Varo.h"
#include "tests/harness/FilePromptStory.h"
#include "tests/harness/PollLoop.h"
#include "tests/harness/X11Host.h"
#include "tests/harness/XvfbServer.h"
#include "tests/vst2/Vst2Fixture.h"

#include "platform/graphics/IGraphics.h"
#include "platform/testformat/TestHost.h"

#include <gtest/gtest.h>

#include <memory>

using namespace varo::test;

namespace
{

constexpr int kDesignW = 800, kDesignH = 300;
// The host asks for edit idle at its own pace; this one, about 60 times a second.
constexpr int kEditIdleMs = 16;

struct Vst2WindowTest : ::testing::Test
{
  std::unique_ptr<X11Host> window;
  PollLoop loop;
  std::unique_ptr<Vst2Plugin> plugin;
  int editIdles = 0;
  int idleTimer = 0;

  void SetUp() override
  {
    if (XvfbServer::FindBinary().empty()) GTEST_SKIP() << "Xvfb is not installed: the window tests need it";
    XvfbServer::Shared();
    // Room for the largest editor.
    window = std::make_unique<X11Host>(1700, 700);
    loop.AddFd(window->FD(), [this] { window->ProcessEvents(); });
    plugin = std::make_unique<Vst2Plugin>(vst2Module());
    plugin->open();
  }

  void TearDown() override
  {
    if (idleTimer) Close();
    plugin.reset();
  }

  intptr_t Open()
  {
    const intptr_t opened =
        plugin->dispatch(vst2::kEditorOpen, 0, 0, reinterpret_cast<void*>(window->Window()));
    if (opened)
      idleTimer = loop.AddTimer(kEditIdleMs,
                                [this]
                                {
                                  plugin->dispatch(vst2::kEditorTick);
                                  ++editIdles;
                                });
    return opened;
  }
  void Close()
  {
    loop.RemoveTimer(idleTimer);
    idleTimer = 0;
    EXPECT_EQ(plugin->dispatch(vst2::kEditorClose), 1);
  }

  vst2::EditorBounds Rect()
  {
    vst2::EditorBounds* rect = nullptr;
    EXPECT_EQ(plugin->dispatch(vst2::kEditorBounds, 0, 0, &rect), 1);
    return rect ? *rect : vst2::EditorBounds{};
  }
  void EditorSize(int& w, int& h) { window->WindowSize(window->FirstChild(), w, h); }
  // The editor's own connection is not the host's: what it asked of the server shows a moment later.
  bool EditorShownAt(int w, int h)
  {
    return loop.RunUntil(
        [&]
        {
          int ew = 0, eh = 0;
          if (window->NumChildren() == 1) EditorSize(ew, eh);
          return ew == w && eh == h;
        });
  }
  bool WindowEmpty()
  {
    return loop.RunUntil([&] { return window->NumChildren() == 0; });
  }
  void RunEditIdles(int count)
  {
    const int until = editIdles + count;
    loop.RunUntil([&] { return editIdles >= until; });
  }
  bool HostHeard(int opcode, int index)
  {
    return loop.RunUntil(
        [&]
        {
          for (const HostCall& c : plugin->calls(opcode))
            if (c.index == index) return true;
          return false;
        });
  }
};

// The same editor drawn without a window: an instance of the plug-in class on the suites' test format,
// ticked as often as the window's, with the same state.
Image HeadlessEditor(int ticks)
{
  auto host = iplug::TestHost::Create<Varo>();
  host->OpenEditor();
  iplug::igraphics::IGraphics* g = host->As<Varo>().GetUI();
  if (!g) return {};
  for (int i = 0; i < ticks; ++i)
  {
    iplug::TestHost::TickIdle();
    g->DrawAll();
  }
  Image image = FromSurface(g->GetSurface());
  host->CloseEditor();
  return image;
}

// The gain-reduction needle moves a step towards its target at every drawing, and the window draws as
// the host's idle requests come (the 20 ms ticks fall on some of them), so where it stands depends on
// timing: its rectangle is left out of the comparison.
void BlankNeedle(Image& image)
{
  for (int y = 68; y < 138 && y < image.height; ++y)
    for (int x = 328; x < 476 && x < image.width; ++x)
      image.rgb[static_cast<size_t>(y) * image.width + x] = 0;
}

} // namespace

TEST_F(Vst2WindowTest, OpensAtItsSizeAndShowsWhatTheHeadlessEditorDraws)
{
  const vst2::EditorBounds before = Rect();
  EXPECT_EQ(before.rightX - before.leftX, kDesignW);
  EXPECT_EQ(before.bottomY - before.topY, kDesignH);
  ASSERT_EQ(Open(), 1);
  ASSERT_TRUE(EditorShownAt(kDesignW, kDesignH));
  // Nothing opens twice.
  EXPECT_EQ(plugin->dispatch(vst2::kEditorOpen, 0, 0, reinterpret_cast<void*>(window->Window())), 0);
  EXPECT_EQ(window->NumChildren(), 1);

  // A few idle ticks settle the instance list and the meters, in the window as in the headless editor.
  RunEditIdles(10);
  Sync(window->GetDisplay());
  Image shown = window->Screenshot(0, 0, kDesignW, kDesignH);
  Image headless = HeadlessEditor(10);
  BlankNeedle(shown);
  BlankNeedle(headless);
  const ImageDiff diff = Compare(shown, headless, 2);
  EXPECT_TRUE(diff.sameSize);
  EXPECT_EQ(diff.pixelsOver, 0) << "largest difference " << diff.maxDelta;
  // Kept for a look: what the window showed, and the reference when they differ.
  shown.WritePNG(std::string(VARO_TEST_OUTPUT_DIR) + "/vst2_window.png");
  if (diff.pixelsOver) headless.WritePNG(std::string(VARO_TEST_OUTPUT_DIR) + "/vst2_headless.png");
}

// Where no dialog program is installed, SAVE and LOAD open the editor's own file prompt.
TEST_F(Vst2WindowTest, WithoutADialogProgramTheFilePromptSavesAndLoadsPresetFiles)
{
  ASSERT_EQ(Open(), 1);
  ASSERT_TRUE(EditorShownAt(kDesignW, kDesignH));
  constexpr int kGain = 0, kWet = 14;
  FilePromptStory story{*window, loop};
  story.setValues = [&](double gain, double wet)
  {
    plugin->setParam(kGain, static_cast<float>(gain));
    plugin->setParam(kWet, static_cast<float>(wet));
  };
  story.values = [&] { return std::pair<double, double>{plugin->param(kGain), plugin->param(kWet)}; };
  story.clearHostCalls = [&] { plugin->clearCalls(); };
  // The host is asked to show the parameters anew.
  story.hostToldOfLoad = [&] { return !plugin->calls(vst2::kHostRefreshDisplay).empty(); };
  story.passKey = [&](char16_t character, int virtualKey, bool down)
  { return plugin->dispatch(down ? vst2::kKeyPressed : vst2::kKeyReleased, character, virtualKey) == 1; };
  story.Run();
}

TEST_F(Vst2WindowTest, DraggingACaptionEditsThroughTheHostFromItsOwnThread)
{
  ASSERT_EQ(Open(), 1);
  ASSERT_TRUE(EditorShownAt(kDesignW, kDesignH));
  constexpr int kInput = 11;
  const float before = plugin->param(kInput);
  // The "Input" value caption, dragged upwards.
  window->MoveTo(388, 280);
  window->Press(1);
  window->MoveTo(388, 278);
  window->MoveTo(388, 276);
  window->Release(1);
  ASSERT_TRUE(HostHeard(vst2::kHostEditEnds, kInput));
  ASSERT_FALSE(plugin->calls(vst2::kHostEditBegins).empty());
  EXPECT_EQ(plugin->calls(vst2::kHostEditBegins).front().index, kInput);
  // "Input" went up (and, through Link IO, "Output" down), each edit told from the host's own thread.
  int inputEdits = 0;
  for (const HostCall& c : plugin->calls(vst2::kHostParameterEdited))
  {
    EXPECT_EQ(c.thread, loop.Thread());
    if (c.index != kInput) continue;
    ++inputEdits;
    EXPECT_GT(c.opt, before);
  }
  EXPECT_GT(inputEdits, 0);
  EXPECT_GT(plugin->param(kInput), before);
  EXPECT_LT(plugin->param(kInput + 1), before);
}

TEST_F(Vst2WindowTest, IdleEditsComeFromEditIdleWhileTheEditorIsOpenAndFromTheProcessCallOtherwise)
{
  // Automatic peak reduction sets "Peak Reduction" at every idle tick, and tells the host each time.
  constexpr int kPeakReduction = 3;
  plugin->start(48000, 256);
  plugin->setParam(5, 1.f);
  ASSERT_EQ(Open(), 1);
  plugin->clearCalls();
  ASSERT_TRUE(loop.RunUntil([&] { return plugin->calls(vst2::kHostParameterEdited).size() >= 5; }));
  for (const HostCall& c : plugin->calls(vst2::kHostParameterEdited))
  {
    EXPECT_EQ(c.index, kPeakReduction);
    EXPECT_EQ(c.thread, loop.Thread());
  }

  // Closed, the ticks run on the module's timer thread: the host hears of their edits from inside its next
  // process call, and never from that thread.
  Close();
  plugin->clearCalls();
  const float shown = plugin->param(kPeakReduction);
  ASSERT_TRUE(loop.RunUntil([&] { return plugin->param(kPeakReduction) != shown; }));
  EXPECT_TRUE(plugin->calls(vst2::kHostParameterEdited).empty());
  std::vector<float> l(256, 0.f), r(256, 0.f);
  float* channels[2] = {l.data(), r.data()};
  plugin->effect()->processFloat(plugin->effect(), channels, channels, 256);
  ASSERT_FALSE(plugin->calls(vst2::kHostParameterEdited).empty());
  for (const HostCall& c : plugin->calls(vst2::kHostParameterEdited))
    EXPECT_EQ(c.thread, std::this_thread::get_id());
}

TEST_F(Vst2WindowTest, TheCornerAsksTheHostToSizeItsWindowWithinTheLimits)
{
  ASSERT_EQ(Open(), 1);
  ASSERT_TRUE(EditorShownAt(kDesignW, kDesignH));
  window->MoveTo(790, 290);
  window->Press(1);
  window->MoveTo(1910, 1190); // far beyond the corner: the scale stops at 2
  window->MoveTo(790 * 3 / 2, 290 * 3 / 2);
  window->Release(1);
  ASSERT_TRUE(EditorShownAt(1200, 450));
  const auto asked = plugin->calls(vst2::kHostResizeEditor);
  ASSERT_FALSE(asked.empty());
  for (const HostCall& c : asked)
  {
    EXPECT_GE(c.index, 400);
    EXPECT_LE(c.index, 1600);
    EXPECT_GE(c.value, 150);
    EXPECT_LE(c.value, 600);
    EXPECT_NEAR(c.index * 3.0 / 8.0, static_cast<double>(c.value), 1.0);
  }
  const vst2::EditorBounds rect = Rect();
  EXPECT_EQ(rect.rightX, 1200);
  EXPECT_EQ(rect.bottomY, 450);

  // The next opening comes back at this size.
  Close();
  EXPECT_EQ(Rect().rightX, 1200);
  ASSERT_EQ(Open(), 1);
  EXPECT_TRUE(EditorShownAt(1200, 450));
}

TEST_F(Vst2WindowTest, AHostThatDoesNotSizeItsWindowKeepsTheEditorAtItsSize)
{
  plugin->acceptSizeWindow = false;
  ASSERT_EQ(Open(), 1);
  ASSERT_TRUE(EditorShownAt(kDesignW, kDesignH));
  window->MoveTo(790, 290);
  window->Press(1);
  window->MoveTo(990, 365);
  window->Release(1);
  ASSERT_TRUE(loop.RunUntil([&] { return !plugin->calls(vst2::kHostResizeEditor).empty(); }));
  RunEditIdles(3);
  EXPECT_EQ(Rect().rightX, kDesignW);
  EXPECT_TRUE(EditorShownAt(kDesignW, kDesignH));
}

TEST_F(Vst2WindowTest, OpeningAndClosingManyTimesOrClosingTheInstanceLeavesNothingBehind)
{
  // The first opening loads what stays loaded (fonts, libraries); it is not counted.
  ASSERT_EQ(Open(), 1);
  Close();
  const int fds = CountOpenFds();
  const int errors = X11Host::NumXErrors();
  for (int i = 0; i < 50; ++i)
  {
    ASSERT_EQ(Open(), 1);
    if (i % 10 == 0) RunEditIdles(2);
    Close();
  }
  EXPECT_TRUE(WindowEmpty());
  EXPECT_EQ(CountOpenFds(), fds);
  EXPECT_EQ(X11Host::NumXErrors(), errors);

  // The host closes the instance with its editor open: the window and its connection go along.
  ASSERT_EQ(Open(), 1);
  ASSERT_TRUE(EditorShownAt(kDesignW, kDesignH));
  loop.RemoveTimer(idleTimer);
  idleTimer = 0;
  plugin->close();
  EXPECT_TRUE(WindowEmpty());
  EXPECT_EQ(CountOpenFds(), fds);
  EXPECT_EQ(X11Host::NumXErrors(), errors);
}
