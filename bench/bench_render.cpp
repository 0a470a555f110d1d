// The bundle through the VST3 interfaces, as varo-render drives it: 60 s of stereo 48 kHz audio in blocks
// of 512 frames, 64-bit. The real-time factor is 60 s over the time per iteration (reported as a counter).
#include <benchmark/benchmark.h>

#include <vector>

#include "host/DemoProgram.h"
#include "host/Vst3Plugin.h"

namespace
{

constexpr double kRate = 48000;
constexpr int kSeconds = 60;
constexpr int kBlock = 512;

varo::host::Vst3Module& module()
{
  static varo::host::Vst3Module m(VARO_VST3_LIBRARY);
  return m;
}

void renderMinute(benchmark::State& state, bool heavy)
{
  // The demo program repeated to a minute, split into channels.
  const std::vector<double> demo = varo::host::makeDemoProgram();
  const std::size_t demoFrames = demo.size() / 2;
  const std::size_t frames = static_cast<std::size_t>(kSeconds * kRate);
  std::vector<double> left(frames), right(frames);
  for (std::size_t i = 0; i < frames; ++i)
  {
    left[i] = demo[2 * (i % demoFrames)];
    right[i] = demo[2 * (i % demoFrames) + 1];
  }
  std::vector<double> outL(kBlock), outR(kBlock);
  for (auto _ : state)
  {
    state.PauseTiming();
    varo::host::Vst3Plugin plugin(module());
    plugin.prepare(kRate, 2, kBlock, true);
    if (heavy)
    {
      plugin.setParameter(3, 1.0);  // "Peak Reduction" 100 %
      plugin.setParameter(5, 1.0);  // "Auto Peak Reduction" on
      plugin.setParameter(10, 1.0); // "Hiss" on
    }
    state.ResumeTiming();
    for (std::size_t pos = 0; pos < frames; pos += kBlock)
    {
      const int n = static_cast<int>(std::min<std::size_t>(kBlock, frames - pos));
      double* in[2] = {left.data() + pos, right.data() + pos};
      double* out[2] = {outL.data(), outR.data()};
      plugin.process(in, out, n);
    }
    benchmark::DoNotOptimize(outL.data());
  }
  state.counters["realtime_factor"] = benchmark::Counter(
      static_cast<double>(kSeconds) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_RenderMinuteDefault(benchmark::State& state)
{
  renderMinute(state, false);
}
void BM_RenderMinuteHeavy(benchmark::State& state)
{
  renderMinute(state, true);
}

} // namespace

BENCHMARK(BM_RenderMinuteDefault)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderMinuteHeavy)->Unit(benchmark::kMillisecond)->UseRealTime();
