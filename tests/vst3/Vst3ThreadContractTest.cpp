// The host contracts that no validator checks, as a VST3 host sees them: which thread each call of the
// plug-in's comes from (the host names its own threads; the plug-in's own thread never calls), edits inside
// gestures, no call while the plug-in holds a lock of its own, latency restarts only after the host's call
// that caused them and only from a loop of the host's, a host holding its lock around the module exit, and
// the automatic functions reaching a host that records automation.
#include "plugin/VaroTables.h"
#include "tests/harness/HostContract.h"
#include "tests/harness/PollLoop.h"
#include "tests/harness/UnloadCheck.h"
#include "tests/harness/X11Host.h"
#include "tests/harness/XvfbServer.h"
#include "tests/vst3/BundleFixture.h"
#include "tests/vst3/ContractHost.h"
#include "tests/vst3/WindowHost.h"

#include "pluginterfaces/gui/iplugview.h"

#include <gtest/gtest.h>

#include <set>

#include <unistd.h>

using namespace Steinberg;
using namespace varo::test;

namespace
{

constexpr int kLoopDeadlineMs = 20000;

// The host: its poll loop (run by the test's thread, "host-ui"), its context with or without a run loop, its
// component handler, and one instance.
struct Host
{
  explicit Host(bool contextRunLoop) : context(loop, contextRunLoop) {}
  PollLoop loop;
  HostContext context;
  EditRecorder handler;
  ContractInstance plug{bundle().factory(), context, handler};
};

// Every call the plug-in made into the host's objects kept the contract, and came from one of these threads.
void ExpectKept(EditRecorder& handler, std::initializer_list<HostRunLoop*> loopOwners,
                const std::set<std::string>& threads)
{
  for (const auto& c : handler.EveryCall())
  {
    EXPECT_TRUE(c.verdict.pluginLockFree) << "handler call '" << c.kind << "' " << c.id << " on " << c.threadName
                                          << " while the plug-in held its lock";
    EXPECT_TRUE(c.verdict.hostLockTaken) << "handler call '" << c.kind << "' " << c.id << " on " << c.threadName
                                         << " could not take the host's lock";
    EXPECT_TRUE(threads.count(c.threadName)) << "handler call '" << c.kind << "' " << c.id << " on "
                                             << c.threadName;
  }
  for (HostRunLoop* owner : loopOwners)
    for (const auto& c : owner->Calls())
    {
      EXPECT_TRUE(c.verdict.Kept()) << c.what << " on " << c.thread << " broke the contract";
      EXPECT_TRUE(threads.count(c.thread)) << c.what << " on " << c.thread;
    }
}

// Each edit is inside a gesture of its own parameter, opened and closed on the same thread.
void ExpectEditsInsideGestures(const std::vector<EditRecorder::Call>& calls)
{
  std::map<Vst::ParamID, int> open;
  for (const auto& c : calls)
  {
    if (c.kind == 'b') ++open[c.id];
    if (c.kind == 'e')
    {
      EXPECT_GT(open[c.id]--, 0) << "an end without a begin for " << c.id;
    }
    if (c.kind == 'p')
    {
      EXPECT_GT(open[c.id], 0) << "an edit of " << c.id << " outside a gesture";
    }
  }
  for (const auto& [id, n] : open) EXPECT_EQ(n, 0) << "a gesture of " << id << " left open";
}

TEST(Vst3ThreadContract, WithTheEditorClosedTheAutomaticEditsReachTheHostThroughTheProcessOutputs)
{
  Host host(true);
  PollLoop& loop = host.loop;
  HostContext& context = host.context;
  EditRecorder& handler = host.handler;
  ContractInstance& plug = host.plug;
  plug.SetUp(48000, 256);
  plug.Activate(true);

  // A loud signal with Link IO, the automatic input gain and the automatic peak reduction on: the plug-in
  // moves "Input", "Output" (the partner) and "Peak Reduction" by itself.
  plug.Automate(kLinkIO, 1.);
  plug.Automate(kAutoGainEnable, 1.);
  plug.Automate(kAutoPeakReduction, 1.);
  plug.StartAudio(0.9);
  const auto heardOf = [&](std::initializer_list<int> ids)
  {
    const auto view = plug.HostView();
    for (int id : ids)
      if (!view.count(static_cast<Vst::ParamID>(id))) return false;
    return true;
  };
  EXPECT_TRUE(loop.RunUntil([&] { return heardOf({kInput, kOutput, kPeakReduction}); }, kLoopDeadlineMs))
      << "the host did not learn of the automatic edits through the output parameter changes";

  // Off again. Once the processor has taken that, and a tick that still saw them on has ended (ticks run
  // under the plug-in's lock), the next block hands the host whatever is left: its view of every parameter
  // it heard of is then the plug-in's own.
  plug.Automate(kAutoGainEnable, 0.);
  plug.Automate(kAutoPeakReduction, 0.);
  ASSERT_TRUE(loop.RunUntil(
      [&]
      {
        return plug.controller()->getParamNormalized(kAutoGainEnable) == 0. &&
               plug.controller()->getParamNormalized(kAutoPeakReduction) == 0.;
      },
      kLoopDeadlineMs));
  plug.contract().IntoPlugin(
      [&]
      {
        Vst::ParameterInfo info{};
        plug.controller()->getParameterInfo(0, info);
      });
  const int blocks = plug.BlocksProcessed();
  ASSERT_TRUE(loop.RunUntil([&] { return plug.BlocksProcessed() > blocks + 1; }, kLoopDeadlineMs));
  plug.StopAudio();
  for (const auto& [id, value] : plug.HostView())
    EXPECT_EQ(plug.controller()->getParamNormalized(id), value) << "parameter " << id;

  // No edit reached the handler: with no editor open there is no gesture to record, and nothing came from
  // a thread the host did not make.
  for (const auto& c : handler.AllCalls())
    EXPECT_TRUE(c.kind != 'b' && c.kind != 'p' && c.kind != 'e')
        << "'" << c.kind << "' of " << c.id << " from " << c.threadName;
  ExpectKept(handler, {&context}, {"host-ui", "host-audio"});
}

std::vector<EditRecorder::Call> Restarts(EditRecorder& handler)
{
  std::vector<EditRecorder::Call> restarts;
  for (const auto& c : handler.AllCalls())
    if (c.kind == 'r') restarts.push_back(c);
  return restarts;
}

// The editor, opened by the host into its window with its frame, as a host does it: under the host's lock.
IPlugView* OpenEditor(ContractInstance& plug, X11Host& window, HostFrame& frame)
{
  frame.contract = &plug.contract();
  return plug.contract().IntoPlugin(
      [&]
      {
        IPlugView* made = plug.controller()->createView(Vst::ViewType::kEditor);
        made->setFrame(&frame);
        EXPECT_EQ(made->attached(reinterpret_cast<void*>(window.Window()), kPlatformTypeX11EmbedWindowID),
                  kResultOk);
        return made;
      });
}

TEST(Vst3ThreadContract, ALatencyChangeIsToldAfterTheSetUpFromTheHostsRunLoop)
{
  Host host(true);
  PollLoop& loop = host.loop;
  HostContext& context = host.context;
  EditRecorder& handler = host.handler;
  ContractInstance& plug = host.plug;
  // 44.1 kHz runs 4x oversampling (5 samples), 96 kHz 2x (4): each is a change the host must hear of, once.
  struct Step
  {
    double rate;
    uint32 latency;
  };
  for (const Step step : {Step{44100, 5}, Step{96000, 4}})
  {
    SCOPED_TRACE(step.rate);
    const size_t before = Restarts(handler).size();
    plug.Activate(false);
    plug.SetUp(step.rate, 256);
    plug.Activate(true);
    EXPECT_EQ(plug.RestartsInsideSetUp(), 0) << "a restart from inside the host's set-up or activation";
    ASSERT_TRUE(loop.RunUntil([&] { return Restarts(handler).size() > before; }, kLoopDeadlineMs));
    // A little longer: no second restart follows for the same change.
    loop.RunUntil([] { return false; }, 100);
    const auto restarts = Restarts(handler);
    ASSERT_EQ(restarts.size(), before + 1);
    EXPECT_EQ(static_cast<int32>(restarts.back().value) & Vst::kLatencyChanged, Vst::kLatencyChanged);
    EXPECT_EQ(restarts.back().threadName, "host-ui");
    EXPECT_EQ(plug.Latency(), step.latency);
  }
  ExpectKept(handler, {&context}, {"host-ui"});
}

// Without a loop of the host's (no run loop in the context, no editor open) the plug-in has no thread of the
// host's to tell a change from: nothing comes, and the host reads the latency after its set-up.
TEST(Vst3ThreadContract, WithoutARunLoopNoRestartComesAndTheLatencyIsReadAfterTheSetUp)
{
  Host host(false);
  PollLoop& loop = host.loop;
  HostContext& context = host.context;
  EditRecorder& handler = host.handler;
  ContractInstance& plug = host.plug;
  plug.SetUp(44100, 256);
  plug.Activate(true);
  EXPECT_EQ(plug.RestartsInsideSetUp(), 0);
  loop.RunUntil([] { return false; }, 200);
  EXPECT_TRUE(Restarts(handler).empty());
  EXPECT_EQ(plug.Latency(), 5u);
  ExpectKept(handler, {&context}, {"host-ui"});
}

// With the editor open and a run loop in the context: the change is told once, from the host's thread.
TEST(Vst3ThreadContract, WithTheEditorOpenAndAContextRunLoopTheLatencyIsToldOnceFromTheHostsThread)
{
  if (XvfbServer::FindBinary().empty()) GTEST_SKIP() << "Xvfb is not installed: the window tests need it";
  XvfbServer::Shared();
  Host host(true);
  PollLoop& loop = host.loop;
  HostContext& context = host.context;
  EditRecorder& handler = host.handler;
  ContractInstance& plug = host.plug;
  X11Host window(1700, 700);
  loop.AddFd(window.FD(), [&] { window.ProcessEvents(); });
  HostFrame frame(loop);
  IPlugView* view = OpenEditor(plug, window, frame);
  plug.SetUp(44100, 256);
  plug.Activate(true);
  EXPECT_EQ(plug.RestartsInsideSetUp(), 0);
  ASSERT_TRUE(loop.RunUntil([&] { return !Restarts(handler).empty(); }, kLoopDeadlineMs));
  loop.RunUntil([] { return false; }, 100);
  EXPECT_EQ(Restarts(handler).size(), 1u);
  EXPECT_EQ(plug.Latency(), 5u);
  plug.contract().IntoPlugin(
      [&]
      {
        view->removed();
        view->release();
      });
  ExpectKept(handler, {&context, &frame}, {"host-ui"});
}

// A host that asks for the latency after the set-up knows it already: the plug-in need not restart it.
TEST(Vst3ThreadContract, AHostThatReadTheNewLatencyIsNotRestarted)
{
  Host host(true);
  PollLoop& loop = host.loop;
  HostContext& context = host.context;
  EditRecorder& handler = host.handler;
  ContractInstance& plug = host.plug;
  plug.SetUp(44100, 256);
  plug.Activate(true);
  EXPECT_EQ(plug.Latency(), 5u);
  loop.RunUntil([] { return false; }, 200);
  EXPECT_TRUE(Restarts(handler).empty());
  ExpectKept(handler, {&context}, {"host-ui"});
}

TEST(Vst3ThreadContract, WithTheEditorOpenTheViewsLoopTellsTheLatencyAndEveryEditInsideAGesture)
{
  if (XvfbServer::FindBinary().empty()) GTEST_SKIP() << "Xvfb is not installed: the window tests need it";
  XvfbServer::Shared();
  // The host's context offers no run loop: the view's frame is the only loop of the host's there is.
  Host host(false);
  PollLoop& loop = host.loop;
  HostContext& context = host.context;
  EditRecorder& handler = host.handler;
  ContractInstance& plug = host.plug;
  X11Host window(1700, 700);
  loop.AddFd(window.FD(), [&] { window.ProcessEvents(); });
  HostFrame frame(loop);
  IPlugView* view = OpenEditor(plug, window, frame);

  // Set up with the editor open: the latency of the rate is told from the view's loop, after the set-up.
  plug.SetUp(48000, 256);
  plug.Activate(true);
  EXPECT_EQ(plug.RestartsInsideSetUp(), 0) << "a restart from inside the host's set-up or activation";
  ASSERT_TRUE(loop.RunUntil([&] { return !Restarts(handler).empty(); }, kLoopDeadlineMs));
  EXPECT_EQ(Restarts(handler).front().threadName, "host-ui");
  EXPECT_EQ(plug.Latency(), 5u);
  plug.Automate(kLinkIO, 1.);
  plug.Automate(kAutoPeakReduction, 1.);
  plug.StartAudio(0.5);
  const auto editsOf = [&](int id)
  {
    int n = 0;
    for (const auto& c : handler.Calls(static_cast<Vst::ParamID>(id))) n += c.kind == 'p';
    return n;
  };
  // The automatic peak reduction moves its knob from the host's loop.
  ASSERT_TRUE(loop.RunUntil([&] { return editsOf(kPeakReduction) >= 3; }, kLoopDeadlineMs));
  // The user drags the "Input" value up: with Link IO, "Output" follows.
  window.MoveTo(388, 280);
  window.Press(1);
  window.MoveTo(388, 276);
  window.MoveTo(388, 270);
  window.Release(1);
  ASSERT_TRUE(loop.RunUntil(
      [&]
      {
        const auto calls = handler.Calls(kInput);
        return editsOf(kOutput) > 0 && !calls.empty() && calls.back().kind == 'e';
      },
      kLoopDeadlineMs));
  plug.contract().IntoPlugin(
      [&]
      {
        view->removed();
        view->release();
      });
  plug.StopAudio();

  for (const auto& c : handler.AllCalls())
  {
    if (c.kind != 'p') continue;
    EXPECT_EQ(c.threadName, "host-ui") << "an edit of " << c.id;
  }
  ExpectEditsInsideGestures(handler.AllCalls());
  ExpectKept(handler, {&context, &frame}, {"host-ui", "host-audio"});
}

// A toolkit host draws text with cairo after the module is gone; the editor's fonts must not have left
// cairo anything that calls into it, and no thread of the plug-in's may be left.
TEST(Vst3UnloadContract, AfterTheEditorTheUnloadedModuleLeavesNothingBehind)
{
  const std::string picture =
      std::string(VARO_TEST_OUTPUT_DIR) + "/unload_" + std::to_string(getpid()) + ".png";
  const ChildEnd end = RunChild({VARO_VST3_UNLOAD_HOST, "editor", VARO_VST3_LIBRARY, picture});
  EXPECT_EQ(end.signal, 0) << "the host died of signal " << end.signal << " after the unload";
  EXPECT_EQ(end.exitCode, 0) << (end.exitCode == 3 ? "a thread of the plug-in outlived the module exit" : "");
}

// A host that holds its own lock around every call into the plug-in, the module exit among them, and takes
// it in every callback: after a set-up that changes the latency and some work of the host's under its lock,
// terminate, the last release and the module exit return at once and no callback waits for the lock; then
// the module unloads with no thread of the plug-in's left.
TEST(Vst3UnloadContract, AHostHoldingItsLockAroundTheModuleExitNeverWaits)
{
  const ChildEnd end = RunChild({VARO_VST3_UNLOAD_HOST, "host-lock", VARO_VST3_LIBRARY});
  EXPECT_EQ(end.signal, 0) << "the host died of signal " << end.signal;
  EXPECT_EQ(end.exitCode, 0) << (end.exitCode == 3   ? "a thread of the plug-in outlived the module exit"
                                 : end.exitCode == 5 ? "a callback waited for the host's lock"
                                 : end.exitCode == 6 ? "closing or the module exit waited for the host"
                                 : end.exitCode == 7 ? "the plug-in called the host from its own thread"
                                                     : "");
}

} // namespace
