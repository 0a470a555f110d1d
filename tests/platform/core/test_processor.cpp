/*
 * Drives the test plug-in through TestHost to check block splitting, host bypass, latency and tail
 * reporting, denormal flushing and host recognition. Each test makes its own host, calls SetUp to
 * fix the sample rate and maximum block size, and feeds stereo buffers processed in place. The
 * plug-in records every block size its callback sees and whether denormals were flushed then, and
 * the tests compare those records. Its processing doubles each sample, as the first test's checks
 * show.
 */
#include "TestPlug.h"

#include "platform/core/DenormalGuard.h"
#include "platform/core/IPlugProcessor.h"
#include "platform/testformat/TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

using iplug::TestHost;
using varo_test::TestPlug;

namespace
{
// Counts up by one from start, so each frame differs and any shift or doubling shows.
std::vector<double> Ramp(int n, double start)
{
  std::vector<double> v(static_cast<size_t>(n));
  std::iota(v.begin(), v.end(), start);
  return v;
}
} // namespace

TEST(Processor, SetUpRunsTheResetAndLongBlocksAreSplitAtTheMaximumBlockSize)
{
  auto host = TestHost::Create<TestPlug>();
  TestPlug& plug = host->As<TestPlug>();
  host->SetUp(48000., 64);
  // SetUp triggers exactly one reset.
  EXPECT_EQ(plug.Resets, 1);
  EXPECT_EQ(plug.GetSampleRate(), 48000.);
  EXPECT_EQ(plug.GetBlockSize(), 64);

  auto left = Ramp(1000, 1.), right = Ramp(1000, -1000.);
  const auto inL = left, inR = right;
  host->ProcessInPlace(left, right);
  // 1000 frames at a maximum of 64: fifteen full blocks cover 960, and a last block holds the
  // remaining 40.
  std::vector<int> expected(15, 64);
  expected.push_back(1000 - 15 * 64);
  EXPECT_EQ(plug.BlockSizes, expected);
  for (size_t i = 0; i < left.size(); ++i)
  {
    ASSERT_EQ(left[i], 2. * inL[i]);
    ASSERT_EQ(right[i], 2. * inR[i]);
  }

  // A maximum block size beyond the DSP's buffers is capped.
  host->SetUp(48000., 100000);
  plug.BlockSizes.clear();
  std::vector<double> l(40000), r(40000);
  host->ProcessInPlace(l, r);
  // 40000 frames with the block size capped at kMaxBlockFrames: one full block, then 40000 - 32768
  // = 7232 frames.
  EXPECT_EQ(plug.BlockSizes, (std::vector<int>{iplug::IPlugProcessor::kMaxBlockFrames, 40000 - 32768}));

  // Odd set-ups: an unusable rate keeps the last good one; without a block size pieces are 512 frames.
  host->SetUp(std::nan(""), -5);
  // NaN and zero rates are both refused and the last good rate stays, but a zero block size is
  // stored.
  EXPECT_EQ(plug.GetSampleRate(), 48000.);
  host->SetUp(0., 0);
  EXPECT_EQ(plug.GetSampleRate(), 48000.);
  EXPECT_EQ(plug.GetBlockSize(), 0);
  plug.BlockSizes.clear();
  std::vector<double> l2(600), r2(600);
  host->ProcessInPlace(l2, r2);
  // 600 frames in 512-frame pieces leave 88.
  EXPECT_EQ(plug.BlockSizes, (std::vector<int>{512, 88}));

  // Zero frames and missing buffers do nothing.
  plug.BlockSizes.clear();
  host->ProcessBlock(nullptr, nullptr, 16);
  double* none[2] = {l.data(), r.data()};
  host->ProcessBlock(none, none, 0);
  // Neither a null buffer nor a zero frame count reaches the callback.
  EXPECT_TRUE(plug.BlockSizes.empty());
}

TEST(Processor, HostBypassPassesInputDelayedByTheLatencyWithoutGapWhenSwitched)
{
  struct Case
  {
    // Each row gives the latency, the maximum block size and how many frames are processed before
    // bypass is switched on.
    int latency, maxBlock, processedFrames;
  } cases[] = {{0, 32, 50},
               {5, 32, 50},
               {100, 32, 50},
               {100, 32768, 20000},
               {iplug::IPlugProcessor::kMaxBypassLatency, 32768, 40000}};
  for (const Case& c : cases)
  {
    SCOPED_TRACE(testing::Message() << c.latency << " " << c.maxBlock << " " << c.processedFrames);
    auto host = TestHost::Create<TestPlug>();
    TestPlug& plug = host->As<TestPlug>();
    host->SetUp(44100., c.maxBlock);
    plug.SetLatency(c.latency);

    // Processed frames, then 200 bypassed frames in odd block sizes, all in place.
    const int total = c.processedFrames + 200;
    std::vector<double> all = Ramp(total, 1.);
    std::vector<double> l(all.begin(), all.begin() + c.processedFrames), r = l;
    host->ProcessInPlace(l, r);
    host->SetHostBypass(true);
    plug.BlockSizes.clear();
    int pos = c.processedFrames;
    for (int n : {7, 64, 1, 128})
    {
      std::vector<double> bl(all.begin() + pos, all.begin() + pos + n), br = bl;
      host->ProcessInPlace(bl, br);
      for (int i = 0; i < n; ++i)
      {
        // Bypassed output is the input from latency frames earlier, reaching back across the
        // switch, and it is 0 before the first input. With latency 5 and 50 processed frames, the
        // first bypassed frame plays input frame 45, whose value is 46.
        const int src = pos + i - c.latency;
        const double expected = src >= 0 ? all[static_cast<size_t>(src)] : 0.;
        ASSERT_EQ(bl[static_cast<size_t>(i)], expected) << "frame " << pos + i;
        ASSERT_EQ(br[static_cast<size_t>(i)], expected);
      }
      pos += n;
    }
    EXPECT_TRUE(plug.BlockSizes.empty()); // the plug-in's callback does not run while bypassed
  }
}

TEST(Processor, BypassWithOneConnectedInputFeedsBothOutputsInPlace)
{
  auto host = TestHost::Create<TestPlug>();
  host->SetUp(44100., 64);
  host->Plug().SetLatency(3);
  host->SetHostBypass(true);
  std::vector<double> l = Ramp(16, 1.), r(16, 99.);
  // With one connected input, the right buffer's 99s are ignored and both outputs carry the left
  // input delayed by three frames.
  host->ProcessInPlace(l, r, false, 1);
  // The ramp from -2 is the ramp from 1 shifted by three frames of latency, and the first three
  // frames, before any input, are zeroed.
  std::vector<double> expected = Ramp(16, -2.);
  std::fill(expected.begin(), expected.begin() + 3, 0.);
  EXPECT_EQ(l, expected);
  EXPECT_EQ(r, expected);
}

TEST(Processor, LatencyEveryCallReportedAndTailKept)
{
  auto host = TestHost::Create<TestPlug>();
  TestPlug& plug = host->As<TestPlug>();
  plug.SetLatency(5);
  plug.SetLatency(5);
  plug.SetLatency(4);
  // Every SetLatency call is reported and restarts the host, also when the value repeats.
  EXPECT_EQ(host->NLatencyReports(), 3);
  EXPECT_EQ(host->NRestarts(), 3);
  EXPECT_EQ(host->LastReportedLatency(), 4);
  EXPECT_EQ(plug.GetLatency(), 4);
  plug.SetTailSize(0xffffff);
  // A large tail size is stored as given.
  EXPECT_EQ(plug.GetTailSize(), 0xffffff);
  // A latency beyond the bypass delay's capacity is still reported as given.
  plug.SetLatency(1 << 20);
  EXPECT_EQ(plug.GetLatency(), 1 << 20);
}

// The host's floating-point mode is its own: the plug-in flushes denormals only while it processes and
// hands back exactly the mode it found, also when the caller had already set part of it.
TEST(Processor, BlocksRunWithDenormalsFlushedAndTheCallersModeComesBack)
{
  if (iplug::denormal::kFlushBits == 0) GTEST_SKIP() << "no flush mode on this processor";
  auto host = TestHost::Create<TestPlug>();
  TestPlug& plug = host->As<TestPlug>();
  host->SetUp(48000., 64);
  const auto callerMode = iplug::denormal::ReadMode();
  ASSERT_FALSE(iplug::DenormalsAreFlushed());

  std::vector<double> left(200, 0.25), right(200, -0.25);
  host->ProcessInPlace(left, right);
  // 200 frames at 64 per block run as 64, 64, 64 and 8, and each block sees denormals flushed.
  EXPECT_EQ(plug.FlushedInBlock, std::vector<bool>(4, true));
  EXPECT_EQ(iplug::denormal::ReadMode(), callerMode);

  // Inside the guard a denormal product is 0; nested guards restore what each found.
  volatile double tiny = 1e-300;
  {
    const iplug::ScopedDenormalFlush outer;
    // 1e-300 * 1e-15 falls below the smallest normal double, so while flushing it becomes 0.
    EXPECT_EQ(tiny * 1e-15, 0.0);
    {
      const iplug::ScopedDenormalFlush inner;
      EXPECT_TRUE(iplug::DenormalsAreFlushed());
    }
    EXPECT_TRUE(iplug::DenormalsAreFlushed());
  }
  EXPECT_EQ(iplug::denormal::ReadMode(), callerMode);
  // Once the guards are gone, the same product keeps its denormal value.
  EXPECT_NE(tiny * 1e-15, 0.0);
}

TEST(Processor, HostIdentityFromProductName)
{
  // Matching ignores case and accepts longer product names, and WaveLab Elements is told apart
  // from WaveLab Pro. An empty or null name gives kHostUnknown.
  struct Case
  {
    const char* name;
    iplug::EHost host;
  } cases[] = {
      {"Logic Pro X", iplug::kHostLogic},
      {"logic", iplug::kHostLogic},
      {"WaveLab Pro 11", iplug::kHostWaveLab},
      {"WaveLab Elements 11", iplug::kHostWaveLabElements},
      {"REAPER", iplug::kHostReaper},
      {"Ardour", iplug::kHostArdour},
      {"", iplug::kHostUnknown},
      {nullptr, iplug::kHostUnknown},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name ? c.name : "null");
    EXPECT_EQ(iplug::LookUpHost(c.name), c.host);
  }
  // Pins the numeric value of kHostLogic.
  EXPECT_EQ(iplug::kHostLogic, 21);

  auto host = TestHost::Create<TestPlug>();
  // Until the host gives its name the plug-in reports kHostUninit, and after SetHostName the name
  // is looked up as in the table above.
  EXPECT_EQ(host->Plug().GetHost(), iplug::kHostUninit);
  host->SetHostName("Logic Pro");
  EXPECT_EQ(host->Plug().GetHost(), iplug::kHostLogic);
}
