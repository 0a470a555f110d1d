// Processing set-up as VST2 hosts make it: the block size they announce is a promise about the longest block
// to come, which some hosts make generously (16 M frames, INT_MAX for "any"), and the initial delay in the
// effect record is read whenever the host likes, from the moment the plug-in is open.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <fstream>
#include <unistd.h>

#include "tests/vst2/Vst2Fixture.h"

using namespace varo::test;

namespace
{
// The resident memory of this process.
long ResidentBytes()
{
  std::ifstream statm("/proc/self/statm");
  long total = 0, resident = 0;
  statm >> total >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

Channels Sine(int frames, double rate, double frequency, double amplitude)
{
  Channels c(2, std::vector<double>(static_cast<size_t>(frames)));
  for (int i = 0; i < frames; ++i) c[0][i] = c[1][i] = amplitude * std::sin(2 * M_PI * frequency * i / rate);
  return c;
}

void SuspendAndSetUp(Vst2Plugin& plug, float rate, intptr_t announcedFrames)
{
  plug.dispatch(vst2::kActivation, 0, 0);
  plug.dispatch(vst2::kSampleRate, 0, 0, nullptr, rate);
  plug.dispatch(vst2::kMaxBlockFrames, 0, announcedFrames);
  plug.dispatch(vst2::kActivation, 0, 1);
}
} // namespace

TEST(Vst2SetupContract, HugeAnnouncedBlocksKeepTheMemoryBoundedAndTheSound)
{
  // Blocks longer than the longest the plug-in processes in one piece (32768 frames), yet short enough to
  // keep the test quick; the output's second half is measured, after the valve's start-up silence.
  constexpr int kFrames = 40000;
  const Channels in = Sine(4 * kFrames, 48000, 440, 0.5);
  Vst2Plugin plug(vst2Module());
  plug.open();
  const auto soundAfterSetUp = [&](const char* what)
  {
    for (bool use64 : {false, true})
    {
      const Channels out = renderVst2(plug, in, kFrames, use64);
      double sum = 0.0;
      for (size_t i = out[0].size() / 2; i < out[0].size(); ++i)
      {
        ASSERT_TRUE(std::isfinite(out[0][i])) << what;
        sum += out[0][i] * out[0][i];
      }
      const double rms = std::sqrt(sum / static_cast<double>(out[0].size() / 2));
      EXPECT_GT(rms, 0.1) << what << (use64 ? ", 64 bit" : ", 32 bit");
    }
  };

  SuspendAndSetUp(plug, 48000, 512);
  soundAfterSetUp("blocks of 512 announced");

  struct Step
  {
    intptr_t announced;
    const char* what;
  };
  for (const Step& step : {Step{16777216, "16 M frames announced"}, Step{16777216, "16 M again, resumed"},
                           Step{INT_MAX, "INT_MAX frames announced"}, Step{INT_MAX, "INT_MAX again, resumed"},
                           Step{512, "512 frames again"}})
  {
    const long resident = ResidentBytes();
    SuspendAndSetUp(plug, 48000, step.announced);
    // What the largest pieces need, and far from what a buffer of the announced size would take.
    EXPECT_LT(ResidentBytes() - resident, 48l << 20) << step.what;
    soundAfterSetUp(step.what);
  }
}

TEST(Vst2SetupContract, TheInitialDelayHoldsTheLatencyOfTheRateFromOpenOn)
{
  Vst2Plugin plug(vst2Module());
  plug.open();
  // Before any resume: the rate the plug-in starts with (44.1 kHz, 4x oversampling) ...
  EXPECT_EQ(plug.effect()->latencySamples, 5);
  // ... and every rate the host sets while suspended.
  struct Step
  {
    float rate;
    int latency;
  };
  for (const Step& s : {Step{96000, 4}, Step{32000, 0}, Step{22050, 5}, Step{48000, 5}})
  {
    plug.dispatch(vst2::kSampleRate, 0, 0, nullptr, s.rate);
    EXPECT_EQ(plug.effect()->latencySamples, s.latency) << s.rate << " Hz";
  }
  plug.dispatch(vst2::kMaxBlockFrames, 0, 256);
  plug.dispatch(vst2::kActivation, 0, 1);
  EXPECT_EQ(plug.effect()->latencySamples, 5);
}
