#pragma once

// Flush-to-zero and denormals-are-zero for the duration of an audio callback.
//
// Decaying filter and follower states end in denormal numbers, which cost x86 cores about a hundred
// times a normal operation; a host does not promise any particular floating-point mode on its audio
// thread. Every format's process callback and the processor's entry hold one ScopedDenormalFlush, so
// the plug-in always runs with denormals flushed and the host gets its own mode back afterwards.
// Guards nest: each restores exactly the mode it found.

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__)
#include <xmmintrin.h>
#define VARO_DENORMAL_GUARD_SSE 1
#elif defined(__aarch64__)
#define VARO_DENORMAL_GUARD_ARM64 1
#endif

namespace iplug
{

namespace denormal
{
#if defined(VARO_DENORMAL_GUARD_SSE)
// MXCSR bits: FTZ (flush results) and DAZ (read denormal operands as zero).
inline constexpr uint32_t kFlushBits = 0x8000u | 0x0040u;
inline uint32_t ReadMode() noexcept { return _mm_getcsr(); }
inline void WriteMode(uint32_t mode) noexcept { _mm_setcsr(mode); }
#elif defined(VARO_DENORMAL_GUARD_ARM64)
// FPCR.FZ flushes both operands and results.
inline constexpr uint64_t kFlushBits = uint64_t{1} << 24;
inline uint64_t ReadMode() noexcept
{
  uint64_t fpcr;
  __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
  return fpcr;
}
inline void WriteMode(uint64_t mode) noexcept { __asm__ __volatile__("msr fpcr, %0" : : "r"(mode)); }
#else
inline constexpr uint32_t kFlushBits = 0;
inline uint32_t ReadMode() noexcept { return 0; }
inline void WriteMode(uint32_t) noexcept {}
#endif
} // namespace denormal

// True while the calling thread flushes denormal operands and results to zero.
inline bool DenormalsAreFlushed() noexcept
{
  return denormal::kFlushBits != 0 && (denormal::ReadMode() & denormal::kFlushBits) == denormal::kFlushBits;
}

class ScopedDenormalFlush
{
public:
  ScopedDenormalFlush() noexcept : mSaved(denormal::ReadMode())
  {
    if ((mSaved & denormal::kFlushBits) != denormal::kFlushBits) denormal::WriteMode(mSaved | denormal::kFlushBits);
  }
  ~ScopedDenormalFlush()
  {
    if (denormal::ReadMode() != mSaved) denormal::WriteMode(mSaved);
  }
  ScopedDenormalFlush(const ScopedDenormalFlush&) = delete;
  ScopedDenormalFlush& operator=(const ScopedDenormalFlush&) = delete;

private:
  decltype(denormal::ReadMode()) mSaved;
};

} // namespace iplug
