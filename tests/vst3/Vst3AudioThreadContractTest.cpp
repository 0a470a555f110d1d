// The audio thread as a host expects it: a process call initialises nothing for the first time. A
// function-local static takes the C++ runtime's guard lock on its first use and may build a table behind
// it; an allocation may wait on the allocator's locks. Either inside the audio callback can make the host
// miss its deadline, and the first block of a freshly inserted instance is as real-time as any other.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "tests/vst3/BundleFixture.h"

// GCC pairs the malloc below with the free in operator delete after inlining and warns; they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace
{
// Counting is switched on for the thread that plays the audio thread, around its process calls.
thread_local bool tOnAudioThread = false;
std::atomic<int> gGuards{0};
std::atomic<int> gAllocations{0};

using GuardAcquire = int (*)(void*);
GuardAcquire gRealGuardAcquire = nullptr;

struct AudioThreadScope
{
  AudioThreadScope() { tOnAudioThread = true; }
  ~AudioThreadScope() { tOnAudioThread = false; }
};

void* CountedAllocation(std::size_t size)
{
  if (tOnAudioThread) gAllocations.fetch_add(1);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
} // namespace

// The program exports these (see the suite's CMakeLists.txt), so the bundle's calls come here too. The
// guard function goes by its symbol alone: the compilers declare it themselves, each with its own type.
extern "C" int CountedGuardAcquire(void* guard) __asm__("__cxa_guard_acquire");
extern "C" int CountedGuardAcquire(void* guard)
{
  if (tOnAudioThread) gGuards.fetch_add(1);
  // Found without a guard of its own; racing threads find the same function.
  if (!gRealGuardAcquire)
    gRealGuardAcquire = reinterpret_cast<GuardAcquire>(dlsym(RTLD_NEXT, "__cxa_guard_acquire"));
  return gRealGuardAcquire(guard);
}

void* operator new(std::size_t size)
{
  return CountedAllocation(size);
}
void* operator new[](std::size_t size)
{
  return CountedAllocation(size);
}
void operator delete(void* p) noexcept
{
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
  std::free(p);
}
void operator delete[](void* p) noexcept
{
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
  std::free(p);
}

using namespace Steinberg;
using namespace varo::test;
using varo::host::Vst3Plugin;

namespace
{
// The host's process call itself, with nothing of the host's own around it on the counted thread.
void ProcessOnAudioThread(Vst::IAudioProcessor& processor, void** in, void** out, int frames, bool is64)
{
  Vst::ProcessContext context{};
  context.state = Vst::ProcessContext::kPlaying;
  context.sampleRate = 48000;
  varo::host::BlockData block(in, out, 2, frames, is64);
  block.data.processContext = &context;
  const AudioThreadScope audio;
  processor.process(block.data);
}
} // namespace

TEST(Vst3AudioThreadContract, NoProcessCallInitialisesAnythingNotEvenTheFirst)
{
  // The counters are live: a static of this program made on the audio thread is seen.
  {
    const AudioThreadScope audio;
    static volatile int probe = std::rand();
    (void)probe;
  }
  ASSERT_EQ(gGuards.exchange(0), 1);

  // 64-bit first: the very first block of the program's first instance meets every static there is.
  for (bool use64 : {true, false})
  {
    SCOPED_TRACE(use64 ? "64 bit" : "32 bit");
    Vst3Plugin plugin(bundle());
    plugin.prepare(48000, 2, 256, use64);
    const Channels in = sine(2, 256 * 4, 48000, 440, 0.5);
    std::vector<std::vector<float>> in32(2, std::vector<float>(256)), out32 = in32;
    std::vector<std::vector<double>> in64(2, std::vector<double>(256)), out64 = in64;
    float* i32[2] = {in32[0].data(), in32[1].data()};
    float* o32[2] = {out32[0].data(), out32[1].data()};
    double* i64[2] = {in64[0].data(), in64[1].data()};
    double* o64[2] = {out64[0].data(), out64[1].data()};
    for (int block = 0; block < 4; ++block)
    {
      for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
        {
          in64[c][i] = in[c][block * 256 + i];
          in32[c][i] = static_cast<float>(in64[c][i]);
        }
      gGuards = 0;
      gAllocations = 0;
      if (use64)
        ProcessOnAudioThread(*plugin.processor(), reinterpret_cast<void**>(i64), reinterpret_cast<void**>(o64),
                             256, true);
      else
        ProcessOnAudioThread(*plugin.processor(), reinterpret_cast<void**>(i32), reinterpret_cast<void**>(o32),
                             256, false);
      EXPECT_EQ(gGuards.load(), 0) << "static initialisations in block " << block;
      EXPECT_EQ(gAllocations.load(), 0) << "allocations in block " << block;
    }
  }
}
