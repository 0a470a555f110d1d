// The VST2 entry and format class over the stand-in plug-in, where the test can look inside: failed
// constructions, the preset slots the entry fills, the host notices of a preset-file load and of a latency
// change on the audio thread, and the idle timer's life with the instances.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <thread>

#include "platform/core/Timer.h"
#include "plugin/Varo.h"
#include "tests/harness/CreationLockProbe.h"
#include "tests/vst2/Vst2Host.h"

using namespace varo::test;

namespace
{
bool WaitFor(const std::function<bool()>& done)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done())
  {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}
} // namespace

extern "C" vst2::EffectRecord* VSTPluginMain(vst2::HostCallback host);

TEST(Vst2Format, AFailedConstructionGivesTheHostNullAndReleasesTheLocks)
{
  standin::failConstruction = true;
  EXPECT_EQ(VSTPluginMain(nullptr), nullptr);
  EXPECT_THROW(Vst2Plugin{VSTPluginMain}, std::runtime_error);
  standin::failConstruction = false;
  EXPECT_EQ(standin::alive.load(), 0);
  varo::test::ExpectNoLockHeld();
  EXPECT_FALSE(iplug::Timer::ThreadRunning());

  // The construction itself runs under the creation lock, so that two are never built at once.
  standin::probeCreationLock = true;
  Vst2Plugin p(VSTPluginMain);
  EXPECT_FALSE(standin::creationLockWasFree.load());
  EXPECT_EQ(standin::alive.load(), 1);
  p.close();
  EXPECT_EQ(standin::alive.load(), 0);
}

TEST(Vst2Format, TheEntryFillsUnmadeSlotsAndOffersAtLeastOneProgram)
{
  standin::presetSlots = 3;
  standin::presetsMade = 1;
  {
    Vst2Plugin p(VSTPluginMain);
    EXPECT_EQ(p.effect()->programCount, 3);
    EXPECT_EQ(p.text(vst2::kProgramNameAt, 0, 25), "made here");
    EXPECT_EQ(p.text(vst2::kProgramNameAt, 1, 25), "Empty");
    EXPECT_EQ(p.text(vst2::kProgramNameAt, 2, 25), "Empty");
  }
  standin::presetSlots = 0;
  {
    Vst2Plugin p(VSTPluginMain);
    EXPECT_EQ(p.effect()->programCount, 1);
    EXPECT_EQ(p.dispatch(vst2::kProgramNameAt, 0, 0, nullptr), 0);
    EXPECT_EQ(p.text(vst2::kCurrentProgramName, 0, 25), "");
  }
  standin::presetSlots = 3;
}

TEST(Vst2Format, AnInstanceWithoutHostCallbackStillWorks)
{
  vst2::EffectRecord* e = VSTPluginMain(nullptr);
  ASSERT_NE(e, nullptr);
  e->handleRequest(e, vst2::kOpen, 0, 0, nullptr, 0.f);
  e->handleRequest(e, vst2::kSampleRate, 0, 0, nullptr, 48000.f);
  e->handleRequest(e, vst2::kActivation, 0, 1, nullptr, 0.f);
  std::vector<float> l(64, 0.5f), r(64, 0.5f);
  float* channels[2] = {l.data(), r.data()};
  e->processFloat(e, channels, channels, 64);
  EXPECT_EQ(l[10], 0.5f);
  e->writeParameter(e, 0, 0.25f);
  e->handleRequest(e, vst2::kClose, 0, 0, nullptr, 0.f);
  EXPECT_EQ(standin::alive.load(), 0);
}

TEST(Vst2Format, APresetFileLoadAsksTheHostToRefreshItsDisplay)
{
  Vst2Plugin p(VSTPluginMain);
  auto& plug = *static_cast<Varo*>(p.effect()->plugin);
  const std::string path = std::string(VARO_TEST_OUTPUT_DIR) + "/standin.fxp";
  {
    iplug::UILockGuard lock(iplug::UILock());
    ASSERT_TRUE(plug.SavePresetFile(path.c_str()));
    ASSERT_TRUE(plug.LoadPresetFile(path.c_str()));
  }
  EXPECT_EQ(p.calls(iplug::vst2::kHostRefreshDisplay).size(), 1u);
  std::remove(path.c_str());
}

TEST(Vst2Format, ALatencyChangeOnTheAudioThreadIsToldOnTheNextIdleTick)
{
  Vst2Plugin p(VSTPluginMain);
  p.open();
  p.start(48000, 64);
  p.clearCalls();
  std::vector<float> l(64, 0.f), r(64, 0.f);
  float* channels[2] = {l.data(), r.data()};
  standin::latencyInNextBlock = 12;
  {
    // No idle tick can come in between while the user-interface side is busy.
    iplug::UILockGuard busy(iplug::UILock());
    p.effect()->processFloat(p.effect(), channels, channels, 64);
    EXPECT_EQ(p.effect()->latencySamples, 0) << "the record is not changed from the audio thread";
    EXPECT_TRUE(p.calls(iplug::vst2::kHostLayoutChanged).empty());
  }
  // The host's edit idle, with no editor open.
  p.dispatch(iplug::vst2::kEditorTick);
  EXPECT_EQ(p.effect()->latencySamples, 12);
  EXPECT_EQ(p.calls(iplug::vst2::kHostLayoutChanged).size(), 1u);
  // The same latency again is nothing new.
  standin::latencyInNextBlock = 12;
  p.effect()->processFloat(p.effect(), channels, channels, 64);
  p.dispatch(iplug::vst2::kEditorTick);
  EXPECT_EQ(p.calls(iplug::vst2::kHostLayoutChanged).size(), 1u);
  // Nor does the idle timer tell the host anything.
  iplug::Timer::TickAll();
  EXPECT_EQ(p.calls(iplug::vst2::kHostLayoutChanged).size(), 1u);
}

// An edit the idle timer made waits for the host's next process call; a host that sets the parameter before
// that call has the newer value, and the older one never reaches it.
TEST(Vst2Format, AHostEditOfAParameterDropsTheEditTheIdleTimerKeptOfIt)
{
  Vst2Plugin p(VSTPluginMain);
  p.open();
  p.start(48000, 64);
  std::vector<float> l(64, 0.f), r(64, 0.f);
  float* channels[2] = {l.data(), r.data()};
  const auto automated = [&]
  {
    std::vector<float> values;
    for (const HostCall& c : p.calls(iplug::vst2::kHostParameterEdited))
      if (c.index == 0) values.push_back(c.opt);
    return values;
  };

  // Kept, then handed over by the process call.
  const int before = standin::editsInTicks;
  standin::editInNextTick = 0.75;
  ASSERT_TRUE(WaitFor([&] { return standin::editsInTicks > before; }));
  EXPECT_TRUE(automated().empty()) << "told from the idle timer's thread";
  p.effect()->processFloat(p.effect(), channels, channels, 64);
  EXPECT_EQ(automated(), std::vector<float>{0.75f});

  // Kept, then the host sets the parameter: its value stands, in the plug-in and in the saved state.
  standin::editInNextTick = 0.25;
  ASSERT_TRUE(WaitFor([&] { return standin::editsInTicks > before + 1; }));
  p.setParam(0, 0.5f);
  p.effect()->processFloat(p.effect(), channels, channels, 64);
  EXPECT_EQ(automated(), std::vector<float>{0.75f}) << "the older edit reached the host after its own";
  EXPECT_EQ(p.param(0), 0.5f);
  Vst2Plugin other(VSTPluginMain);
  other.open();
  ASSERT_EQ(other.setChunk(1, p.chunk(1)), 1);
  EXPECT_EQ(other.param(0), 0.5f);
}

TEST(Vst2Format, TheTimerThreadLivesExactlyAsLongAsSomeInstance)
{
  EXPECT_FALSE(iplug::Timer::ThreadRunning());
  // Instances made and closed from several threads at once: whenever one is alive the timer runs.
  std::vector<std::thread> threads;
  std::atomic<int> timerMissing{0};
  for (int t = 0; t < 6; ++t)
    threads.emplace_back(
        [&]
        {
          for (int i = 0; i < 10; ++i)
          {
            Vst2Plugin p(VSTPluginMain);
            if (!iplug::Timer::ThreadRunning() ||
                !iplug::Timer::IsJoined(static_cast<Varo*>(p.effect()->plugin)))
              ++timerMissing;
          }
        });
  for (auto& t : threads) t.join();
  EXPECT_EQ(timerMissing.load(), 0);
  EXPECT_FALSE(iplug::Timer::ThreadRunning());
  EXPECT_EQ(iplug::Timer::NJoined(), 0);
}
