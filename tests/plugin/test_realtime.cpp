#include "VaroTestUtil.h"

#include <atomic>
#include <cstdlib>
#include <new>

// GCC pairs the malloc below with the free in operator delete after inlining and warns; they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Counts heap allocations made on this thread while counting is on. Replacing the global allocation
// functions affects the whole test program, but they only count while a test has switched them on.
namespace
{
thread_local bool tCounting = false;
thread_local int tAllocations = 0;
} // namespace

void* operator new(std::size_t size)
{
  if (tCounting) ++tAllocations;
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
