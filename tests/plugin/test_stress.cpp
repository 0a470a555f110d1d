#include "VaroTestUtil.h"

#include <atomic>
#include <functional>
#include <thread>

using namespace varotest;

// One thread processes blocks while others automate parameters, restore states and presets, edit from the
// user-interface side (also into this instance's record from another instance's editor) and tick the idle
// timer. Run under ThreadSanitizer (make tsan) this shows any unguarded sharing; in the plain build it
// checks that the output stays finite. The audio thread processes a fixed number of blocks; every other
// thread repeats its step until then, and has taken at least one step before the first block.
TEST_F(VaroTest, ConcurrentAudioAutomationStateEditsAndIdle)
{
  auto host = MakeVaro();
  host->SetUp(48000, 256);
  iplug::IByteChunk state;
  host->GetState(state);

  const std::vector<std::function<void(int)>> steps = {
      [&](int i) { host->QueueAutomation(i % kNumParams, (i % 11) / 10.0); },
      [&](int i) { i % 2 == 0 ? (void)host->SetState(state) : (void)host->RestorePreset(i % kNumPresets); },
      [&](int i)
      {
        host->EditFromUI((i * 7) % kNumParams, (i % 5) / 4.0);
        iplug::IByteChunk saved;
        host->GetState(saved);
      },
      [&](int i)
      {
        // Another instance's editor shows this instance's record and edits it.
        auto other = MakeVaro();
        other->OpenEditor();
        {
          iplug::UILockGuard lock(iplug::UILock());
          V(*other).SelectIndex(0);
        }
        other->EditFromUI(i % kNumParams, 0.5);
      },
      [&](int) { iplug::TestHost::TickIdle(); },
  };

  std::atomic<bool> done{false};
  std::atomic<int> started{0};
  std::vector<std::thread> workers;
  for (const auto& step : steps)
    workers.emplace_back(
        [&]
        {
          step(0);
          ++started;
          for (int i = 1; !done; ++i) step(i);
        });

  bool finite = true;
  std::thread audio(
      [&]
      {
        while (started < static_cast<int>(steps.size())) std::this_thread::yield();
        auto l = Sine(220, 0.5, 48000, 256), r = Sine(330, 0.5, 48000, 256);
        for (int block = 0; block < 400; ++block)
        {
          auto bl = l, br = r;
          host->ProcessInPlace(bl, br, block % 50 < 40, block % 97 == 0 ? 1 : 2);
          for (size_t i = 0; i < bl.size(); ++i)
            if (!std::isfinite(bl[i]) || !std::isfinite(br[i])) finite = false;
        }
        done = true;
      });
  audio.join();
  for (auto& t : workers) t.join();
  EXPECT_TRUE(finite);
}
