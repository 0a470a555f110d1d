// The whole chain, Varo::ProcessBlock, on stereo blocks of 512 frames: ns per stereo frame and the
// real-time factor (seconds of audio processed per second of CPU), at 44.1, 48 and 96 kHz, for factory
// presets 0 and 10, with and without "Hiss"; and at 48 kHz on the baseline x86-64 instruction set, as a
// processor without AVX2 runs it.

#include "platform/core/InstructionSet.h"
#include "platform/testformat/TestHost.h"
#include "plugin/Varo.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace
{
constexpr int kBlock = 512;

void BM_ProcessBlock(benchmark::State& state)
{
  const double rate = static_cast<double>(state.range(0));
  const int preset = static_cast<int>(state.range(1));
  const bool hiss = state.range(2) != 0;

  auto host = iplug::TestHost::Create<Varo>();
  host->SetUp(rate, kBlock);
  host->RestorePreset(preset);
  host->EditFromUI(kHiss, hiss ? 1.0 : 0.0);
  auto& plug = host->Plug();

  // A few seconds of programme-like material: two tones with a slow level swing, so the compressor works.
  const int frames = static_cast<int>(rate) * 2 / kBlock * kBlock;
  std::vector<double> inL(frames), inR(frames);
  for (int i = 0; i < frames; ++i)
  {
    const double t = i / rate;
    const double swing = 0.2 + 0.6 * (0.5 + 0.5 * std::sin(2 * M_PI * 1.5 * t));
    inL[i] = swing * (0.6 * std::sin(2 * M_PI * 110 * t) + 0.3 * std::sin(2 * M_PI * 1750 * t));
    inR[i] = swing * (0.6 * std::sin(2 * M_PI * 110 * t + 0.3) + 0.3 * std::sin(2 * M_PI * 2330 * t));
  }
  std::vector<double> outL(kBlock), outR(kBlock);
  plug.SetConnectedInputs(2);
  plug.SetTransportIsRunning(true);

  int pos = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
  {
    double* in[2] = {inL.data() + pos, inR.data() + pos};
    double* out[2] = {outL.data(), outR.data()};
    plug.ProcessBlock(in, out, kBlock);
    benchmark::DoNotOptimize(outL.data());
    pos = (pos + kBlock) % frames;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double processed = static_cast<double>(state.iterations()) * kBlock;
  state.counters["ns_per_frame"] = seconds * 1e9 / processed;
  state.counters["realtime_x"] = processed / rate / seconds;
}
} // namespace

BENCHMARK(BM_ProcessBlock)
    ->ArgNames({"rate", "preset", "hiss"})
    ->ArgsProduct({{44100, 48000, 96000}, {0, 10}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

namespace
{
void BM_ProcessBlockBaselineInstructions(benchmark::State& state)
{
  iplug::LimitInstructionSet(iplug::EInstructionSet::kBaseline);
  BM_ProcessBlock(state);
  iplug::LimitInstructionSet(iplug::EInstructionSet::kAvx2Fma);
}
} // namespace

BENCHMARK(BM_ProcessBlockBaselineInstructions)
    ->ArgNames({"rate", "preset", "hiss"})
    ->ArgsProduct({{48000}, {0, 10}, {0}})
    ->Unit(benchmark::kMicrosecond);
