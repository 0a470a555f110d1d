#include "TestPlug.h"

#include "platform/core/Timer.h"
#include "platform/testformat/TestHost.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

using iplug::ChangeSource;
using iplug::HostEvent;
using iplug::TestHost;
using varo_test::TestPlug;

namespace
{
// Records what the editor side sees.
class EditorPlug : public TestPlug
{
public:
  using TestPlug::TestPlug;
  void EditorOpened() override { ++Opened; }
  void EditorClosing() override { ++Closing; }
  void OnParamChangeUI(int paramIdx, ChangeSource source) override
  {
    UiNotices.emplace_back(paramIdx, source);
  }
  bool HandleEditorMessage(int msgTag, int ctrlTag, int dataSize, const void* data) override
  {
    LastMessage = {msgTag, ctrlTag, dataSize, data ? *static_cast<const int*>(data) : 0};
    return true;
  }
  int Opened = 0, Closing = 0;
  std::vector<std::pair<int, ChangeSource>> UiNotices;
  std::array<int, 4> LastMessage{};
};
} // namespace

TEST(TestHostSuite, AutomationQueuedFromAnotherThreadIsAppliedBeforeTheNextBlock)
{
  auto host = TestHost::Create<TestPlug>();
  TestPlug& plug = host->As<TestPlug>();
  host->SetUp(44100., 64);
  std::thread automation(
      [&]
      {
        host->QueueAutomation(TestPlug::kMix, 0.25, 3);
        host->QueueAutomation(TestPlug::kLevel, 1.0, 10);
      });
  automation.join();
  plug.Changes.clear();
  std::vector<double> l(8), r(8);
  host->ProcessInPlace(l, r);
  EXPECT_EQ(plug.GetParam(TestPlug::kMix)->Value(), 25.);
  EXPECT_EQ(plug.GetParam(TestPlug::kLevel)->Value(), 30.);
  EXPECT_EQ(plug.Changes, (std::vector<std::pair<int, ChangeSource>>{
                              {TestPlug::kMix, ChangeSource::Host}, {TestPlug::kLevel, ChangeSource::Host}}));
  EXPECT_TRUE(host->HostEvents().empty()); // automation is not echoed to the host
}

TEST(TestHostSuite, EditFromUserInterfaceReportsGestureAndSteppedValueToHost)
{
  auto host = TestHost::Create<EditorPlug>();
  EditorPlug& plug = host->As<EditorPlug>();
  plug.Changes.clear();
  host->EditFromUI(TestPlug::kOn, 0.7); // a bool: the host sees the stepped value
  EXPECT_EQ(host->HostEvents(), (std::vector<HostEvent>{{HostEvent::Kind::BeginEdit, TestPlug::kOn, 0.},
                                                        {HostEvent::Kind::Edit, TestPlug::kOn, 1.},
                                                        {HostEvent::Kind::EndEdit, TestPlug::kOn, 0.}}));
  EXPECT_EQ(plug.Changes, (std::vector<std::pair<int, ChangeSource>>{{TestPlug::kOn, ChangeSource::UI}}));
  EXPECT_EQ(plug.UiNotices, (std::vector<std::pair<int, ChangeSource>>{{TestPlug::kOn, ChangeSource::UI}}));

  // The user-interface parameter set alone: value, host edit inside a gesture of its own, change with "UI".
  host->ClearHostEvents();
  plug.SetParameterValue(TestPlug::kMix, 0.5);
  EXPECT_EQ(host->HostEvents(), (std::vector<HostEvent>{{HostEvent::Kind::BeginEdit, TestPlug::kMix, 0.},
                                                        {HostEvent::Kind::Edit, TestPlug::kMix, 0.5},
                                                        {HostEvent::Kind::EndEdit, TestPlug::kMix, 0.}}));
  plug.SetParameterValue(99, 0.5); // a bad index is ignored
  EXPECT_EQ(host->HostEvents().size(), 3u);

  // Set during an edit gesture of the editor (a partner that follows a drag), the parameter's gesture opens
  // with its first edit and closes with the editor's last gesture.
  host->ClearHostEvents();
  {
    iplug::UILockGuard lock(iplug::UILock());
    plug.BeginInformHostOfParamChangeFromUI(TestPlug::kOn);
    plug.SetParameterValue(TestPlug::kMix, 0.25);
    plug.SetParameterValue(TestPlug::kMix, 0.75);
    plug.EndInformHostOfParamChangeFromUI(TestPlug::kOn);
  }
  EXPECT_EQ(host->HostEvents(), (std::vector<HostEvent>{{HostEvent::Kind::BeginEdit, TestPlug::kOn, 0.},
                                                        {HostEvent::Kind::BeginEdit, TestPlug::kMix, 0.},
                                                        {HostEvent::Kind::Edit, TestPlug::kMix, 0.25},
                                                        {HostEvent::Kind::Edit, TestPlug::kMix, 0.75},
                                                        {HostEvent::Kind::EndEdit, TestPlug::kOn, 0.},
                                                        {HostEvent::Kind::EndEdit, TestPlug::kMix, 0.}}));

  const int index = 7;
  host->SendMessageFromUI(100, 3, sizeof(index), &index);
  EXPECT_EQ(plug.LastMessage, (std::array<int, 4>{100, 3, 4, 7}));

  plug.SendParameterValueFromDelegate(TestPlug::kMix, 0.1);
  EXPECT_EQ(plug.UiNotices.back(), std::make_pair(int(TestPlug::kMix), ChangeSource::EditorDelegate));
}

TEST(TestHostSuite, EditorSizeRestoredWhileOpenOnlyWhenAllValuesAreSet)
{
  auto host = TestHost::Create<EditorPlug>();
  EditorPlug& plug = host->As<EditorPlug>();
  EXPECT_FALSE(plug.IsEditorOpen());
  EXPECT_EQ(plug.NControlsCaptured(), 0);
  host->OpenEditor();
  host->OpenEditor();
  EXPECT_EQ(plug.Opened, 1);
  plug.SetEditorSize(800, 300, 1.f);

  const auto record = [](int32_t w, int32_t h, float s)
  {
    iplug::IByteChunk c;
    c.Put(&w);
    c.Put(&h);
    c.Put(&s);
    return c;
  };
  EXPECT_EQ(plug.UnserializeEditorSize(record(0, 0, 0.f), 0), 12);
  EXPECT_EQ(plug.GetEditorWidth(), 800);
  plug.UnserializeEditorSize(record(1200, 450, 0.f), 0);
  EXPECT_EQ(plug.GetEditorWidth(), 800);
  plug.UnserializeEditorSize(record(1200, 450, 1.5f), 0);
  EXPECT_EQ(plug.GetEditorWidth(), 1200);
  EXPECT_EQ(plug.GetEditorScale(), 1.5f);

  host->CloseEditor();
  EXPECT_EQ(plug.Closing, 1);
  EXPECT_FALSE(plug.IsEditorOpen());
  EXPECT_EQ(plug.GetEditorWidth(), 1200); // remembered for the next opening
}

TEST(IdleTimer, InstancesTickAfterConstructionAndNeverAfterLeaving)
{
  auto a = TestHost::Create<TestPlug>();
  auto b = TestHost::Create<TestPlug>();
  TestPlug& pa = a->As<TestPlug>();
  const int joined = iplug::Timer::NJoined();
  TestHost::TickIdle();
  TestHost::TickIdle();
  EXPECT_EQ(pa.IdleTicks, 2);
  EXPECT_EQ(b->As<TestPlug>().IdleTicks, 2);
  b.reset();
  EXPECT_EQ(iplug::Timer::NJoined(), joined - 1);
  TestHost::TickIdle();
  EXPECT_EQ(pa.IdleTicks, 3);
}

namespace
{
// Counts ticks from the timer thread and lets the test wait for them without guessing a duration.
class CountingPlug : public TestPlug
{
public:
  using TestPlug::TestPlug;
  void OnIdle() override
  {
    {
      std::lock_guard<std::mutex> g(Mutex);
      ++Ticks;
    }
    Ticked.notify_all();
  }
  bool WaitForTicks(int n)
  {
    std::unique_lock<std::mutex> g(Mutex);
    return Ticked.wait_for(g, std::chrono::seconds(10), [&] { return Ticks >= n; });
  }
  std::mutex Mutex;
  std::condition_variable Ticked;
  int Ticks = 0;
};
} // namespace

TEST(IdleTimer, ThreadTicksUnderTheModuleLockAndStops)
{
  auto host = TestHost::Create<CountingPlug>();
  CountingPlug& plug = host->As<CountingPlug>();
  iplug::Timer::StartThread(1);
  iplug::Timer::StartThread(1); // already running: nothing more
  EXPECT_TRUE(iplug::Timer::ThreadRunning());
  EXPECT_TRUE(plug.WaitForTicks(3));
  iplug::Timer::StopThread();
  EXPECT_FALSE(iplug::Timer::ThreadRunning());
  int ticks;
  {
    std::lock_guard<std::mutex> g(plug.Mutex);
    ticks = plug.Ticks;
  }
  TestHost::TickIdle();
  EXPECT_EQ(plug.Ticks, ticks + 1); // only the manual tick after the stop
}

namespace
{
// Touches only atomics and the platform's own state, so that the stress test checks the platform.
class StressPlug : public TestPlug
{
public:
  using TestPlug::TestPlug;
  void OnParamChange(int paramIdx, ChangeSource, int) override
  {
    Mirror[paramIdx].store(GetParam(paramIdx)->GetNormalized());
  }
  void OnIdle() override
  {
    // As a plug-in's idle handler does: follow a value through the user-interface parameter set.
    if (Mirror[kMix].load() < 0.5) SetParameterValue(kMix, 0.75);
  }
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override
  {
    const double level = GetParam(kLevel)->Value();
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < nFrames; ++i) outputs[c][i] = inputs[c][i] + level * 0.;
    if (Blocks.fetch_add(1) % 7 == 0) SetLatency(5); // the latency may be reported from the audio thread
  }
  std::atomic<double> Mirror[3] = {};
  std::atomic<int> Blocks{0};
};
} // namespace

// One thread processes while others automate, restore states, edit from the user interface and tick the
// idle timer. Run under ThreadSanitizer by `make tsan`.
TEST(Stress, ProcessingAlongsideAutomationStateEditsAndIdleTicks)
{
  auto host = TestHost::Create<StressPlug>();
  host->SetUp(48000., 128);
  std::atomic<bool> stop{false};
  constexpr int kRounds = 1000;

  std::thread audio(
      [&]
      {
        std::vector<double> l(300, 0.1), r(300, -0.1);
        // A loaded machine may schedule this thread last: it always gets some blocks of its own.
        auto& plug = host->As<StressPlug>();
        while (!stop.load() || plug.Blocks.load() < 8) host->ProcessInPlace(l, r, true, 2);
      });
  std::thread automation(
      [&]
      {
        for (int i = 0; i < kRounds; ++i) host->QueueAutomation(i % 3, (i % 10) / 10.);
      });
  std::thread state(
      [&]
      {
        for (int i = 0; i < kRounds; ++i)
        {
          iplug::IByteChunk chunk;
          host->GetState(chunk);
          host->SetState(chunk);
          host->RestorePreset(i % 4);
        }
      });
  std::thread ui(
      [&]
      {
        for (int i = 0; i < kRounds; ++i)
        {
          host->EditFromUI(TestPlug::kMix, (i % 5) / 5.);
          if (i % 50 == 0) host->ClearHostEvents();
        }
      });
  std::thread idle(
      [&]
      {
        for (int i = 0; i < kRounds; ++i) TestHost::TickIdle();
      });
  automation.join();
  state.join();
  ui.join();
  idle.join();
  stop.store(true);
  audio.join();
  EXPECT_GT(host->As<StressPlug>().Blocks.load(), 0);
  EXPECT_EQ(host->LastReportedLatency(), 5);
}
