// The parameter handler writes single values of the DSP objects while a block runs on the audio
// thread. Run under ThreadSanitizer (make tsan) these tests show any such value that is not accessed
// atomically; in a normal build they check that the objects stay usable.

#include "dsp/AnalogModels.h"
#include "dsp/AutoGain.h"
#include "dsp/VintageOptoCompressor.h"

#include "tests/dsp/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{

constexpr int kBlocks = 400;
constexpr int kFrames = 256;

TEST(DspConcurrency, ParameterWritesDuringCompressorBlocks)
{
  auto comp = std::make_unique<VintageOptoCompressor>();
  comp->SetRate(44100);
  comp->SetParam3(0.0);
  comp->SetRate(176400);
  comp->SetOversampling(1);
  std::atomic<bool> done{false};

  std::thread handler(
      [&]
      {
        for (int i = 0; !done.load(); ++i)
        {
          comp->SetParam3((i % 11) / 10.0);
          comp->LimitMode = (i % 2) == 0;
          comp->AutoMakeup = (i % 3) == 0;
          comp->SetHiss(false);
          if (i % 4 == 0)
          {
            comp->Unlinked = (i % 8) == 0;
            comp->ChannelSelector = -1;
          }
          else
          {
            // "Mid"/"Side" selected: the handler clears the followers and the gains.
            for (int j = 0; j < 2; ++j)
            {
              comp->FastEnvelope[j].Level = 0.0;
              comp->SlowEnvelope[j].Level = 0.0;
              comp->ChannelGain[j] = 1.0;
            }
          }
        }
      });

  double smallest = 1.0;
  for (int b = 0; b < kBlocks; ++b)
  {
    auto v = testsignals::StereoSine(kFrames, 500.0, 176400.0, 0.9, 0.5, b * kFrames);
    if (b % 2) // the chain's "Mid"/"Side" switches, written on the audio thread
    {
      comp->Unlinked = true;
      comp->ChannelSelector = b % 4 == 1 ? 0 : 1;
    }
    comp->RunOversampled(v.data(), kFrames);
    smallest = std::min(smallest, comp->GetGain());
    for (double x : v) ASSERT_TRUE(std::isfinite(x));
  }
  done = true;
  handler.join();
  EXPECT_LE(smallest, 1.0);
}

TEST(DspConcurrency, ResetsAndTargetWritesDuringFollowerBlocks)
{
  AutoGainVU vu;
  vu.SetTimeConstants(48000);
  vu.Channels = 1;
  vu.FloorDb = -30.0;
  std::atomic<bool> done{false};
  std::thread handler(
      [&]
      {
        for (int i = 0; !done.load(); ++i)
        {
          vu.TargetDb = i % 7;
          vu.ResetState();
          (void)vu.LevelDb(); // the idle handler reads the level and the gain
          (void)static_cast<double>(vu.SuggestedGain);
        }
      });
  std::vector<double> block(kFrames);
  const double* ch[1] = {block.data()};
  for (int b = 0; b < kBlocks; ++b)
  {
    for (int i = 0; i < kFrames; ++i) block[i] = 0.5 * std::sin(0.05 * (b * kFrames + i));
    vu.ProcessGain(ch, kFrames);
  }
  done = true;
  handler.join();
  EXPECT_TRUE(std::isfinite(vu.SuggestedGain));
}

TEST(DspConcurrency, HissSwitchDuringAnalogBlocks)
{
  AnalogModels a;
  a.SetAmount(0.0);
  a.SetModel(AnalogModels::ModelValve);
  a.SetRate(176400);
  a.SetOversampling(1);
  std::atomic<bool> done{false};
  std::thread handler(
      [&]
      {
        for (int i = 0; !done.load(); ++i) a.HissOn = (i % 2) == 0;
      });
  for (int b = 0; b < kBlocks; ++b)
  {
    auto v = testsignals::StereoSine(kFrames, 500.0, 176400.0, 0.9, 0.5, b * kFrames);
    a.RunOversampled(v.data(), kFrames);
    for (double x : v) ASSERT_TRUE(std::isfinite(x));
  }
  done = true;
  handler.join();
}

} // namespace
