#include "VaroTestUtil.h"

#include <atomic>
#include <thread>

using namespace varotest;

// One thread processes blocks while others automate parameters, restore states and presets, edit from the
// user-interface side (also into this instance's record from another instance's editor) and tick the idle
// timer. Run under ThreadSanitizer (make tsan) this shows any unguarded sharing; in the plain build it
// checks that the output stays finite. Every loop is bounded by the audio thread's fixed block count.
TEST_F(VaroTest, ConcurrentAudioAutomationStateEditsAndIdle)
{
  auto host = MakeVaro();
  host->SetUp(48000, 256);
  iplug::IByteChunk state;
  host->GetState(state);

  std::atomic<bool> done{false};
  std::atomic<bool> finite{true};
  std::thread audio(
      [&]
      {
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
  std::thread automation(
      [&]
      {
        for (int i = 0; !done; ++i) host->QueueAutomation(i % kNumParams, (i % 11) / 10.0);
      });
  std::thread states(
      [&]
      {
        for (int i = 0; !done; ++i)
        {
          if (i % 2 == 0)
            host->SetState(state);
          else
            host->RestorePreset(i % kNumPresets);
        }
      });
  std::thread editor(
      [&]
      {
        for (int i = 0; !done; ++i)
        {
          host->EditFromUI((i * 7) % kNumParams, (i % 5) / 4.0);
          if (i % 10 == 0) host->GetState(state);
        }
      });
  std::thread remote(
      [&]
      {
        for (int i = 0; !done; ++i)
        {
          auto other = MakeVaro();
          other->OpenEditor();
          {
            iplug::UILockGuard lock(iplug::UILock());
            V(*other).SelectIndex(0);
          }
          other->EditFromUI(i % kNumParams, 0.5);
        }
      });
  std::thread idle(
      [&]
      {
        while (!done) iplug::TestHost::TickIdle();
      });

  for (std::thread* t : {&audio, &automation, &states, &editor, &remote, &idle}) t->join();
  EXPECT_TRUE(finite);
}
