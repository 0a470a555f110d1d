#pragma once
// The built bundle, loaded once per test program, and small helpers for driving instances of it.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "host/Vst3Plugin.h"
#include "tests/harness/BlockRender.h"

namespace varo::test
{

inline host::Vst3Module& bundle()
{
  static host::Vst3Module module(VARO_VST3_LIBRARY);
  return module;
}

constexpr Steinberg::Vst::ParamID kHostBypassId = 0x10000;
constexpr int kParamCount = 19;

// A sine on every channel, each half a radian later than the one before.
inline Channels sine(int channels, int frames, double rate, double freq, double amplitude)
{
  Channels c(channels, std::vector<double>(frames));
  for (int ch = 0; ch < channels; ++ch)
    for (int i = 0; i < frames; ++i) c[ch][i] = amplitude * std::sin(2 * M_PI * freq * i / rate + ch * 0.5);
  return c;
}

// Processes the whole signal in blocks; queued parameter changes go with the first block.
inline Channels render(host::Vst3Plugin& plugin, const Channels& in, int block, bool use64)
{
  return RenderInBlocks(
      in, block, use64, [&](float** i, float** o, int n) { plugin.process(i, o, n); },
      [&](double** i, double** o, int n) { plugin.process(i, o, n); });
}

inline double rmsDb(const std::vector<double>& x, std::size_t from = 0)
{
  double sum = 0;
  for (std::size_t i = from; i < x.size(); ++i) sum += x[i] * x[i];
  return 10 * std::log10(sum / static_cast<double>(x.size() - from) + 1e-300);
}

} // namespace varo::test
