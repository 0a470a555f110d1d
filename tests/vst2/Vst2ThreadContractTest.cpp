// The host contracts that no validator checks, as a VST2 host sees them: which thread each call of the
// plug-in's comes from (the host names its own threads; the plug-in's own thread never calls), edits inside
// gestures, no call while the plug-in holds a lock of its own, the latency told from edit idle after the
// host's request that changed it, a close that never waits on the host, a host that closes the instance from
// inside a callback, the idle thread's end and unloading, and the automatic functions reaching a host that
// records automation.
#include "plugin/VaroTables.h"
#include "tests/harness/HostContract.h"
#include "tests/harness/PollLoop.h"
#include "tests/harness/UnloadCheck.h"
#include "tests/harness/X11Host.h"
#include "tests/harness/XvfbServer.h"
#include "tests/vst2/Vst2Fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

using namespace varo::test;

namespace
{

constexpr auto kDeadline = std::chrono::seconds(20);

bool WaitUntil(const std::function<bool()>& done)
{
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  while (!done())
  {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// One instance, driven by a host that names its user-interface thread "host-ui" and holds its own lock
// around its requests, with the contract checker set.
struct ContractedPlugin
{
  Vst2Plugin plug{vst2Module()};
  HostContract contract{[this]
                        {
                          // A parameter's name is asked under the plug-in's lock.
                          char name[64] = {};
                          plug.effect()->handleRequest(plug.effect(), vst2::kParameterTitle, 0, 0, name, 0.f);
                        }};
  ContractedPlugin()
  {
    NameThread("host-ui");
    plug.contract = &contract;
    plug.time.validity = vst2::kTransportRunning;
  }
  ~ContractedPlugin()
  {
    contract.Stop();
    plug.contract = nullptr;
  }
};

// Blocks of a stereo sine on a thread of the host's own ("host-audio"), about as often as in real time.
class AudioThread
{
public:
  AudioThread(Vst2Plugin& plug, float amplitude) : mPlug(plug), mThread([this, amplitude] { Run(amplitude); }) {}
  ~AudioThread() { Stop(); }
  void Stop()
  {
    mStop = true;
    if (mThread.joinable()) mThread.join();
  }
  int Blocks() const { return mBlocks.load(); }

private:
  void Run(float amplitude)
  {
    NameThread("host-audio");
    std::vector<float> l(256), r(256);
    float* in[2] = {l.data(), r.data()};
    std::vector<float> ol(256), orr(256);
    float* out[2] = {ol.data(), orr.data()};
    long position = 0;
    while (!mStop)
    {
      for (size_t i = 0; i < l.size(); ++i, ++position)
      {
        l[i] = amplitude * static_cast<float>(std::sin(2 * M_PI * 220. * static_cast<double>(position) / 48000.));
        r[i] = l[i];
      }
      mPlug.effect()->processFloat(mPlug.effect(), in, out, 256);
      ++mBlocks;
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  }

  Vst2Plugin& mPlug;
  std::atomic<bool> mStop{false};
  std::atomic<int> mBlocks{0};
  std::thread mThread;
};

// What the host learnt of each parameter from the edits the plug-in told it.
std::map<int, float> HostView(Vst2Plugin& plug)
{
  std::map<int, float> view;
  for (const HostCall& c : plug.calls(vst2::kHostParameterEdited)) view[c.index] = c.opt;
  return view;
}

// Every call the plug-in made kept the contract and came from one of these threads (a latency change only
// from the user-interface thread): never from the plug-in's own.
void ExpectKept(Vst2Plugin& plug, const std::set<std::string>& threads)
{
  for (int opcode : {vst2::kHostParameterEdited, vst2::kHostEditBegins, vst2::kHostEditEnds,
                     vst2::kHostLayoutChanged, vst2::kHostResizeEditor, vst2::kHostTransport,
                     vst2::kHostProductName, vst2::kHostMakerName, vst2::kHostMakerVersion,
                     vst2::kHostRefreshDisplay})
    for (const HostCall& c : plug.calls(opcode))
    {
      EXPECT_TRUE(c.verdict.pluginLockFree) << "call " << opcode << " on " << c.threadName
                                            << " while the plug-in held its lock";
      EXPECT_TRUE(c.verdict.hostLockTaken) << "call " << opcode << " on " << c.threadName
                                           << " could not take the host's lock";
      const bool allowed =
          threads.count(c.threadName) && (opcode != vst2::kHostLayoutChanged || c.threadName == "host-ui");
      EXPECT_TRUE(allowed) << "call " << opcode << " on " << c.threadName;
    }
}

TEST(Vst2ThreadContract, WithTheEditorClosedTheAutomaticEditsReachTheHostInsideItsProcessCall)
{
  ContractedPlugin host;
  Vst2Plugin& p = host.plug;
  p.open();
  p.start(48000, 256);
  // A loud signal with Link IO, the automatic input gain and the automatic peak reduction on: the plug-in
  // moves "Input", "Output" (the partner) and "Peak Reduction" by itself.
  p.setParam(kLinkIO, 1.f);
  p.setParam(kAutoGainEnable, 1.f);
  p.setParam(kAutoPeakReduction, 1.f);
  AudioThread audio(p, 0.9f);
  const auto heardOfAll = [&]
  {
    const auto view = HostView(p);
    return view.count(kInput) && view.count(kOutput) && view.count(kPeakReduction);
  };
  EXPECT_TRUE(WaitUntil(heardOfAll)) << "the host did not learn of the automatic edits";

  // Off again. Once a tick that still saw them on has ended (ticks run under the plug-in's lock), the next
  // block hands the host whatever is left: its view of every parameter it heard of is then the plug-in's.
  p.setParam(kAutoGainEnable, 0.f);
  p.setParam(kAutoPeakReduction, 0.f);
  char name[64] = {};
  p.dispatch(vst2::kParameterTitle, 0, 0, name);
  const int blocks = audio.Blocks();
  ASSERT_TRUE(WaitUntil([&] { return audio.Blocks() > blocks + 1; }));
  audio.Stop();
  for (const auto& [index, value] : HostView(p)) EXPECT_EQ(p.param(index), value) << "parameter " << index;

  for (const HostCall& c : p.calls(vst2::kHostParameterEdited))
    EXPECT_EQ(c.threadName, "host-audio") << "an edit of " << c.index;
  EXPECT_TRUE(p.calls(vst2::kHostEditBegins).empty());
  ExpectKept(p, {"host-ui", "host-audio"});
}

TEST(Vst2ThreadContract, ALatencyChangeIsToldFromEditIdleAfterTheResumeHoldingNoLock)
{
  ContractedPlugin host;
  Vst2Plugin& p = host.plug;
  p.open();
  p.start(44100, 256);
  // The record has the new latency once the resume returns, for the host to read; no notice comes by
  // itself, from inside the resume or from a thread of the plug-in's.
  EXPECT_EQ(p.effect()->latencySamples, 5);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_TRUE(p.calls(vst2::kHostLayoutChanged).empty());
  // The host's edit idle (no editor is open) hears of it, once.
  for (int i = 0; i < 3; ++i) p.dispatch(vst2::kEditorTick);
  const auto notices = p.calls(vst2::kHostLayoutChanged);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices.front().inside, vst2::kEditorTick);
  EXPECT_EQ(p.effect()->latencySamples, 5);
  ExpectKept(p, {"host-ui"});
}

// A host that holds its own lock around every request, the close among them, and takes it in every callback:
// after a set-up that changes the latency and some work of the host's under its lock, the close returns at
// once and no callback waits for the lock. Each trial is a fresh module life: the close of the last instance
// ends the idle thread.
TEST(Vst2ThreadContract, AHostHoldingItsLockAroundTheCloseNeverWaits)
{
  for (const int workMs : {0, 20, 45, 70, 100})
  {
    SCOPED_TRACE(workMs);
    ContractedPlugin host;
    Vst2Plugin& p = host.plug;
    p.open();
    std::chrono::steady_clock::duration closing{};
    host.contract.IntoPlugin(
        [&]
        {
          p.start(48000, 256);
          std::this_thread::sleep_for(std::chrono::milliseconds(workMs));
          const auto start = std::chrono::steady_clock::now();
          p.close();
          closing = std::chrono::steady_clock::now() - start;
        });
    // The checker's callbacks give up on the host's lock after 2 s.
    EXPECT_LT(closing, std::chrono::seconds(1)) << "the close waited for the host";
    for (const HostCall& c : p.callsInOrder())
    {
      EXPECT_TRUE(c.verdict.hostLockTaken) << "call " << c.opcode << " on " << c.threadName << " waited for the host's lock";
      EXPECT_NE(c.threadName, "varo-idle") << "call " << c.opcode;
    }
  }
  EXPECT_TRUE(NoThreadOfThePlugin()) << "the idle thread outlived the last instance";
}

// A host that closes the instance from inside the latency notice of its edit idle, with the editor open: the
// request returns without the plug-in touching the instance or calling the host again, and the instance and
// its editor are gone.
TEST(Vst2ThreadContract, AHostThatClosesTheInstanceInsideEditIdleFindsItGone)
{
  if (XvfbServer::FindBinary().empty()) GTEST_SKIP() << "Xvfb is not installed: the window tests need it";
  XvfbServer::Shared();
  ContractedPlugin host;
  Vst2Plugin& p = host.plug;
  X11Host window(1700, 700);
  p.open();
  ASSERT_EQ(p.dispatch(vst2::kEditorOpen, 0, 0, reinterpret_cast<void*>(window.Window())), 1);
  p.start(44100, 256);
  size_t callsAtClose = 0;
  p.onCall = [&](const HostCall& c)
  {
    if (c.opcode != vst2::kHostLayoutChanged || callsAtClose) return;
    host.contract.Stop();
    p.contract = nullptr;
    callsAtClose = p.callsInOrder().size();
    p.close();
  };
  for (int i = 0; i < 50 && !callsAtClose; ++i)
  {
    p.dispatch(vst2::kEditorTick);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GT(callsAtClose, 0u) << "no latency notice came from edit idle";
  EXPECT_EQ(p.effect(), nullptr);
  EXPECT_EQ(p.callsInOrder().size(), callsAtClose) << "a call into the host after it closed the instance";
  EXPECT_TRUE(WaitUntil([&] { window.ProcessEvents(); return window.NumChildren() == 0; }))
      << "the editor's window outlived the instance";
  EXPECT_TRUE(NoThreadOfThePlugin()) << "the idle thread outlived the last instance";
}

TEST(Vst2ThreadContract, WithTheEditorOpenEveryEditComesFromEditIdleInsideAGesture)
{
  if (XvfbServer::FindBinary().empty()) GTEST_SKIP() << "Xvfb is not installed: the window tests need it";
  XvfbServer::Shared();
  ContractedPlugin host;
  Vst2Plugin& p = host.plug;
  PollLoop loop;
  X11Host window(1700, 700);
  loop.AddFd(window.FD(), [&] { window.ProcessEvents(); });
  p.open();
  p.start(48000, 256);
  ASSERT_EQ(p.dispatch(vst2::kEditorOpen, 0, 0, reinterpret_cast<void*>(window.Window())), 1);
  loop.AddTimer(16, [&] { p.dispatch(vst2::kEditorTick); });
  p.setParam(kLinkIO, 1.f);
  p.setParam(kAutoPeakReduction, 1.f);
  AudioThread audio(p, 0.5f);
  const auto editsOf = [&](int index)
  {
    int n = 0;
    for (const HostCall& c : p.calls(vst2::kHostParameterEdited)) n += c.index == index;
    return n;
  };
  // The automatic peak reduction moves its knob from edit idle.
  ASSERT_TRUE(loop.RunUntil([&] { return editsOf(kPeakReduction) >= 3; }, 20000));
  // The user drags the "Input" value up: with Link IO, "Output" follows.
  window.MoveTo(388, 280);
  window.Press(1);
  window.MoveTo(388, 276);
  window.MoveTo(388, 270);
  window.Release(1);
  ASSERT_TRUE(loop.RunUntil(
      [&]
      {
        const auto ends = p.calls(vst2::kHostEditEnds);
        return editsOf(kOutput) > 0 &&
               std::any_of(ends.begin(), ends.end(), [](const HostCall& c) { return c.index == kInput; });
      },
      20000));
  audio.Stop();
  EXPECT_EQ(p.dispatch(vst2::kEditorClose), 1);

  // Each edit inside a gesture of its own parameter, every one from edit idle.
  std::map<int, int> open;
  for (const HostCall& c : p.callsInOrder())
  {
    if (c.opcode == vst2::kHostEditBegins) ++open[c.index];
    if (c.opcode == vst2::kHostEditEnds)
    {
      EXPECT_GT(open[c.index]--, 0) << "an end without a begin for " << c.index;
    }
    if (c.opcode == vst2::kHostParameterEdited)
    {
      EXPECT_GT(open[c.index], 0) << "an edit of " << c.index << " outside a gesture";
      EXPECT_EQ(c.threadName, "host-ui");
    }
  }
  ExpectKept(p, {"host-ui", "host-audio"});
}

// The last instance closed from inside the latency notice of edit idle, and the library unloaded once that
// request has returned: the idle thread has ended with the close, and never called the host.
TEST(Vst2UnloadContract, TheLastInstanceClosedInsideEditIdleLeavesNoThreadBehind)
{
  const ChildEnd end = RunChild({VARO_VST2_UNLOAD_HOST, "close-in-edit-idle", VARO_VST2_LIBRARY});
  EXPECT_EQ(end.signal, 0) << "the host died of signal " << end.signal << " after the unload";
  EXPECT_EQ(end.exitCode, 0) << (end.exitCode == 3   ? "a thread of the plug-in outlived the last close"
                                 : end.exitCode == 4 ? "no latency notice came from edit idle"
                                 : end.exitCode == 5 ? "the plug-in called the host from its own thread"
                                                     : "");
}

// A toolkit host draws text with cairo after the library is gone; the editor's fonts must not have left
// cairo anything that calls into it.
TEST(Vst2UnloadContract, AfterTheEditorTheUnloadedLibraryLeavesNothingBehind)
{
  if (XvfbServer::FindBinary().empty()) GTEST_SKIP() << "Xvfb is not installed: the editor needs a display";
  XvfbServer::Shared(); // the child finds it through DISPLAY
  const ChildEnd end = RunChild({VARO_VST2_UNLOAD_HOST, "editor", VARO_VST2_LIBRARY});
  EXPECT_EQ(end.signal, 0) << "the host died of signal " << end.signal << " after the unload";
  EXPECT_EQ(end.exitCode, 0) << (end.exitCode == 3 ? "a thread of the plug-in outlived the last close" : "");
}

} // namespace
