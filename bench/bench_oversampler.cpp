// Cost of the oversampler alone: a stereo block of 512 frames at 44.1 kHz through an identity function,
// reported as nanoseconds per host frame (both channels).
#include "platform/core/OverSampler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{
constexpr int kBlock = 512;

void BM_OverSampler(benchmark::State& state)
{
  iplug::OverSampler<double> os(static_cast<iplug::EFactor>(state.range(0)), true, 2, 2);
  os.Reset(kBlock);
  std::vector<double> l(kBlock), r(kBlock), outL(kBlock), outR(kBlock);
  for (int i = 0; i < kBlock; ++i)
  {
    l[i] = 0.5 * std::sin(2.0 * std::numbers::pi * 997.0 * i / 44100.0);
    r[i] = 0.5 * std::sin(2.0 * std::numbers::pi * 3001.0 * i / 44100.0);
  }
  double* ins[2] = {l.data(), r.data()};
  double* outs[2] = {outL.data(), outR.data()};
  auto identity = [](double** in, double** out, int n)
  {
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; ++i) out[c][i] = in[c][i];
  };
  for (auto _ : state)
  {
    os.ProcessBlock(ins, outs, kBlock, 2, 2, identity);
    benchmark::DoNotOptimize(outL.data());
    benchmark::DoNotOptimize(outR.data());
    benchmark::ClobberMemory();
  }
  // Seconds per host frame, shown with an SI prefix (15.2n is 15.2 ns).
  state.counters["time_per_frame"] =
      benchmark::Counter(static_cast<double>(kBlock),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(BM_OverSampler)->ArgName("factor")->DenseRange(1, 3);
