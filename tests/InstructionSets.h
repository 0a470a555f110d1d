#pragma once

// The compilations of the processing that the suites compare. Each is a test parameter; one that this build
// or this processor cannot run is reported as skipped, with the reason, so a machine without AVX-512 (or a
// clang build, which has the baseline copy only) still checks what it can and says what it left out.

#include "platform/core/InstructionSet.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace testsets
{
inline const iplug::EInstructionSet kAll[] = {
    iplug::EInstructionSet::kBaseline, iplug::EInstructionSet::kAvx2Fma, iplug::EInstructionSet::kAvx512};

inline std::string Name(iplug::EInstructionSet set)
{
  switch (set)
  {
  case iplug::EInstructionSet::kBaseline:
    return "Baseline";
  case iplug::EInstructionSet::kAvx2Fma:
    return "Avx2Fma";
  default:
    return "Avx512";
  }
}

inline std::string ParamName(const testing::TestParamInfo<iplug::EInstructionSet>& info)
{
  return Name(info.param);
}

// Why set cannot be checked here, or an empty text when it can.
inline std::string Unavailable(iplug::EInstructionSet set)
{
  if (iplug::InstructionSetIsAvailable(set)) return {};
  if (!iplug::instruction_set::kHasWidePaths)
    return Name(set) + " is not checked: this build has no copy for it";
  return Name(set) + " is not checked: this processor lacks it";
}

// Limits the processing to one instruction set while it lives (all of them afterwards).
struct Limit
{
  explicit Limit(iplug::EInstructionSet set) { iplug::LimitInstructionSet(set); }
  ~Limit() { iplug::LimitInstructionSet(iplug::EInstructionSet::kWidest); }
  Limit(const Limit&) = delete;
  Limit& operator=(const Limit&) = delete;
};
} // namespace testsets

namespace iplug
{
// The parameter's name in the test list, instead of its bytes.
inline void PrintTo(EInstructionSet set, std::ostream* os)
{
  *os << testsets::Name(set);
}
} // namespace iplug

// Skips the running test when set cannot run here.
#define VARO_SKIP_UNLESS_AVAILABLE(set)                                                                      \
  do                                                                                                         \
  {                                                                                                          \
    if (const std::string why = testsets::Unavailable(set); !why.empty()) GTEST_SKIP() << why;               \
  } while (false)
