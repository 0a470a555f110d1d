#pragma once
// The built VST2 plug-in, loaded once per test program.

#include "tests/vst2/Vst2Host.h"

namespace varo::test
{

inline Vst2Module& vst2Module()
{
  static Vst2Module module(VARO_VST2_LIBRARY);
  return module;
}

constexpr int kVst2Params = 18;
constexpr int kVst2Programs = 11;

} // namespace varo::test
