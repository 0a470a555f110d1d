#include "VaroTestUtil.h"

#include <atomic>
#include <cstdlib>
#include <new>

// GCC pairs the malloc below with the free in operator delete after inlining and warns; they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Counts heap allocations made on this thread while counting is on, and fails those from a size on while
// a test plays an exhausted memory. Replacing the global allocation functions affects the whole test
// program, but they only act while a test has switched them on.
namespace
{
thread_local bool tCounting = false;
thread_local int tAllocations = 0;
thread_local std::size_t tFailFromBytes = 0; // 0: none fails
} // namespace

void* operator new(std::size_t size)
{
  if (tCounting) ++tAllocations;
  if (tFailFromBytes > 0 && size >= tFailFromBytes) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
  std::free(p);
}

using namespace varotest;

TEST_F(VaroTest, AudioThreadNeitherAllocatesNorFailsAcrossModesAutomationAndResets)
{
  for (double rate : {44100.0, 96000.0, 32000.0})
  {
    SCOPED_TRACE(rate);
    auto host = MakeVaro();
    host->SetUp(rate, 512);
    const auto l = Sine(440, 0.7, rate, 512), r = Sine(660, 0.7, rate, 512);
    std::vector<double> bl = l, br = r;
    host->ProcessInPlace(bl, br); // the first block is not counted

    tAllocations = 0;
    tCounting = true;
    double* volatile probe = new double(1.0); // the counter is live
    delete probe;
    tCounting = false;
    ASSERT_EQ(tAllocations, 1);

    int allocations = 0;
    for (int block = 0; block < 48; ++block)
    {
      // Host automation of every parameter (applied on the audio thread before the block), mode changes,
      // transport stops and input-count changes that reset from the audio thread.
      host->QueueAutomation(block % kNumParams, (block % 4) / 3.0);
      std::copy(l.begin(), l.end(), bl.begin());
      std::copy(r.begin(), r.end(), br.begin());
      tAllocations = 0;
      tCounting = true;
      host->ProcessInPlace(bl, br, block % 8 < 6, block % 16 < 8 ? 2 : 1);
      tCounting = false;
      allocations += tAllocations;
      for (size_t i = 0; i < bl.size(); ++i) ASSERT_TRUE(std::isfinite(bl[i]) && std::isfinite(br[i]));
    }
    EXPECT_EQ(allocations, 0);
  }
}

TEST_F(VaroTest, ASetUpThatRunsOutOfMemoryLeavesTheLastSetUpWorkingAndTheNextOneTriesAgain)
{
  auto host = MakeVaro();
  host->SetUp(44100, 512);
  std::vector<double> l, r;
  const auto playSecond = [&]
  {
    double peak = 0.0;
    for (int block = 0; block < 86; ++block)
    {
      l = Sine(440, 0.5, 44100, 512, block * 512);
      r = l;
      host->ProcessInPlace(l, r);
      for (double s : l)
      {
        ASSERT_TRUE(std::isfinite(s));
        peak = std::max(peak, std::fabs(s));
      }
    }
    EXPECT_GT(peak, 0.25);
  };
  playSecond();

  // 96 kHz with blocks of 32768 frames needs buffers of a quarter megabyte and more: none can be had.
  tFailFromBytes = 256 * 1024;
  EXPECT_THROW(host->SetUp(96000, 32768), std::bad_alloc);
  tFailFromBytes = 0;
  EXPECT_EQ(host->Plug().GetSampleRate(), 44100);
  EXPECT_EQ(host->Plug().GetBlockSize(), 512);
  EXPECT_EQ(V(*host).GetOversamplingRatio(), 4);
  EXPECT_EQ(host->Plug().GetLatency(), 5);
  playSecond();

  host->SetUp(96000, 32768);
  EXPECT_EQ(V(*host).GetOversamplingRatio(), 2);
  EXPECT_EQ(host->Plug().GetLatency(), 4);
  EXPECT_EQ(V(*host).GetCompressor().SampleRate, 192000);
}
