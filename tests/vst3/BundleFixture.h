#pragma once
// The built bundle, loaded once per test program, and small helpers for driving instances of it.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "host/Vst3Plugin.h"

namespace varo::test
{

inline host::Vst3Module& bundle()
{
  static host::Vst3Module module(VARO_VST3_LIBRARY);
  return module;
}

constexpr Steinberg::Vst::ParamID kHostBypassId = 0x10000;
constexpr int kParamCount = 19;

// Stereo (or mono) signal, one vector per channel.
using Channels = std::vector<std::vector<double>>;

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
  const int ch = static_cast<int>(in.size());
  const int frames = static_cast<int>(in[0].size());
  Channels out(ch, std::vector<double>(frames));
  std::vector<std::vector<float>> in32(ch, std::vector<float>(block)), out32 = in32;
  std::vector<std::vector<double>> in64(ch, std::vector<double>(block)), out64 = in64;
  for (int pos = 0; pos < frames; pos += block)
  {
    const int n = std::min(block, frames - pos);
    std::vector<float*> i32, o32;
    std::vector<double*> i64, o64;
    for (int c = 0; c < ch; ++c)
    {
      for (int i = 0; i < n; ++i)
      {
        in64[c][i] = in[c][pos + i];
        in32[c][i] = static_cast<float>(in[c][pos + i]);
      }
      i32.push_back(in32[c].data());
      o32.push_back(out32[c].data());
      i64.push_back(in64[c].data());
      o64.push_back(out64[c].data());
    }
    if (use64)
      plugin.process(i64.data(), o64.data(), n);
    else
      plugin.process(i32.data(), o32.data(), n);
    for (int c = 0; c < ch; ++c)
      for (int i = 0; i < n; ++i) out[c][pos + i] = use64 ? out64[c][i] : out32[c][i];
  }
  return out;
}

inline double rmsDb(const std::vector<double>& x, std::size_t from = 0)
{
  double sum = 0;
  for (std::size_t i = from; i < x.size(); ++i) sum += x[i] * x[i];
  return 10 * std::log10(sum / static_cast<double>(x.size() - from) + 1e-300);
}

} // namespace varo::test
