#pragma once

// Which vector instructions the processing code may use on this machine.
//
// The plug-in is built for the baseline x86-64 instruction set (SSE2), which every 64-bit x86 processor
// has. The hot loops are compiled twice more, for AVX2 with FMA and for AVX-512 (function attributes, so
// nothing else in the deliverable needs those instructions), and the widest copy this processor runs is
// chosen at run time. The AVX-512 copy is the AVX2 code with AVX-512's 32 vector registers instead of 16
// (and its mask registers for the comparisons): the loops' states that spill to memory on AVX2 stay in
// registers. The choice can be narrowed for tests and benchmarks, which compare the paths on one machine.

#include <atomic>

namespace iplug
{

enum class EInstructionSet : int
{
  kBaseline = 0, // x86-64: SSE2, two doubles per register, 16 registers
  kAvx2Fma = 1,  // AVX2 with FMA: four doubles per register, fused multiply-add
  kAvx512 = 2,   // AVX-512 F, VL, DQ and BW, with AVX2 and FMA: the same and 32 vector registers
  kWidest = kAvx512,
};

namespace instruction_set
{
inline EInstructionSet Detect() noexcept
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return EInstructionSet::kBaseline;
  const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
  return avx512 ? EInstructionSet::kAvx512 : EInstructionSet::kAvx2Fma;
#else
  return EInstructionSet::kBaseline;
#endif
}

// Detected while the library loads: a function-local static would be made by the first process call,
// behind a guard lock, on the audio thread. Code that runs before this initialiser (other initialisers
// at load) sees the zero of static storage, the baseline.
inline const EInstructionSet gDetected = Detect();
} // namespace instruction_set

// What this processor can run.
inline EInstructionSet DetectedInstructionSet() noexcept
{
  return instruction_set::gDetected;
}

namespace instruction_set
{
inline std::atomic<int> gLimit{static_cast<int>(EInstructionSet::kWidest)};

// The compilations of a piece of processing: everything the function calls is inlined into it, so that
// the templates it instantiates run with the instruction set it is compiled for. Only GCC's flatten
// inlines all the way down: clang's inlines the calls written in the function itself, and a helper left
// out of line would take four-double vectors in the baseline convention while its AVX2 caller passes them
// in the AVX one (the clang build computes garbage there). A clang build (the sanitizer and fuzz build)
// therefore has the baseline path only.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
inline constexpr bool kHasWidePaths = true;
template <class F>
__attribute__((target("avx512f,avx512vl,avx512dq,avx512bw,avx2,fma"), flatten)) void RunAvx512(F& f) noexcept
{
  f();
}
template <class F> __attribute__((target("avx2,fma"), flatten)) void RunAvx2(F& f) noexcept
{
  f();
}
#else
inline constexpr bool kHasWidePaths = false;
template <class F> void RunAvx512(F& f) noexcept
{
  f();
}
template <class F> void RunAvx2(F& f) noexcept
{
  f();
}
#endif
template <class F> __attribute__((flatten)) void RunBaseline(F& f) noexcept
{
  f();
}
} // namespace instruction_set

// Whether this build has a compilation for set and this processor can run it.
inline bool InstructionSetIsAvailable(EInstructionSet set) noexcept
{
  return set == EInstructionSet::kBaseline ||
         (instruction_set::kHasWidePaths &&
          static_cast<int>(set) <= static_cast<int>(DetectedInstructionSet()));
}

// The instruction set the processing code uses: the widest one this build and processor have, unless
// limited to a lower one.
inline EInstructionSet ActiveInstructionSet() noexcept
{
  if (!instruction_set::kHasWidePaths) return EInstructionSet::kBaseline;
  const int limit = instruction_set::gLimit.load(std::memory_order_relaxed);
  const int detected = static_cast<int>(DetectedInstructionSet());
  return static_cast<EInstructionSet>(limit < detected ? limit : detected);
}

// Limits every instance in the process to at most this instruction set (tests and benchmarks).
inline void LimitInstructionSet(EInstructionSet limit) noexcept
{
  instruction_set::gLimit.store(static_cast<int>(limit), std::memory_order_relaxed);
}

// Runs the processing compiled for the active instruction set: avx512() where it runs, avx2() with AVX2 and
// FMA, baseline() elsewhere (four doubles per vector in the two wide copies, two in the baseline one).
template <class W, class A, class B> void RunWithInstructionSet(W&& avx512, A&& avx2, B&& baseline) noexcept
{
  switch (ActiveInstructionSet())
  {
  case EInstructionSet::kAvx512:
    instruction_set::RunAvx512(avx512);
    break;
  case EInstructionSet::kAvx2Fma:
    instruction_set::RunAvx2(avx2);
    break;
  default:
    instruction_set::RunBaseline(baseline);
    break;
  }
}

// The same where the two wide copies share their source.
template <class A, class B> void RunWithInstructionSet(A&& wide, B&& baseline) noexcept
{
  RunWithInstructionSet(wide, wide, baseline);
}
} // namespace iplug
