#pragma once

// Which vector instructions the processing code may use on this machine.
//
// The plug-in is built for the baseline x86-64 instruction set (SSE2), which every 64-bit x86 processor
// has. The hot loops are compiled a second time for AVX2 with FMA (function attributes, so nothing else
// in the deliverable needs those instructions) and chosen at run time when the processor has both. The
// choice can be narrowed for tests and benchmarks, which compare the two paths on one machine.

#include <atomic>

namespace iplug
{

enum class EInstructionSet : int
{
  kBaseline = 0, // x86-64: SSE2, two doubles per register
  kAvx2Fma = 1,  // AVX2 with FMA: four doubles per register, fused multiply-add
};

namespace instruction_set
{
inline EInstructionSet Detect() noexcept
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? EInstructionSet::kAvx2Fma
                                                                          : EInstructionSet::kBaseline;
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
inline std::atomic<int> gLimit{static_cast<int>(EInstructionSet::kAvx2Fma)};
}

// The instruction set the processing code uses: the detected one, unless limited to a lower one.
inline EInstructionSet ActiveInstructionSet() noexcept
{
  const int limit = instruction_set::gLimit.load(std::memory_order_relaxed);
  const int detected = static_cast<int>(DetectedInstructionSet());
  return static_cast<EInstructionSet>(limit < detected ? limit : detected);
}

// Limits every instance in the process to at most this instruction set (tests and benchmarks).
inline void LimitInstructionSet(EInstructionSet limit) noexcept
{
  instruction_set::gLimit.store(static_cast<int>(limit), std::memory_order_relaxed);
}

} // namespace iplug

namespace iplug
{
namespace instruction_set
{
// The two compilations of a piece of processing: everything the function calls is inlined into it, so
// that the templates it instantiates run with the instruction set it is compiled for. Only GCC's flatten
// inlines all the way down: clang's inlines the calls written in the function itself, and a helper left
// out of line would take four-double vectors in the baseline convention while its AVX2 caller passes them
// in the AVX one (the clang build computes garbage there). A clang build (the sanitizer and fuzz build)
// therefore has the baseline path only.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
inline constexpr bool kHasAvx2Path = true;
template <class F> __attribute__((target("avx2,fma"), flatten)) void RunAvx2(F& f) noexcept
{
  f();
}
#else
inline constexpr bool kHasAvx2Path = false;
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

// Runs avx2() compiled for AVX2 with FMA when this processor has them (and they are not limited away),
// else baseline() compiled for the baseline x86-64 instruction set.
template <class A, class B> void RunWithInstructionSet(A&& avx2, B&& baseline) noexcept
{
  if (instruction_set::kHasAvx2Path && ActiveInstructionSet() == EInstructionSet::kAvx2Fma)
    instruction_set::RunAvx2(avx2);
  else
    instruction_set::RunBaseline(baseline);
}
} // namespace iplug
