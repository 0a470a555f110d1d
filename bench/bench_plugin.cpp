// The whole plug-in as a host drives it (the processor's entry: denormal mode, bypass delay, the plug-in's
// block), in ns per stereo frame of processor time:
// - BM_ProcessBlock: blocks of 512 frames at 44.1, 48 and 96 kHz, factory presets 0 and 10, with and
//   without "Hiss"; also the real-time factor (seconds of audio per second of processor time);
// - BM_BlockSizes: preset 0 at 48 kHz in host blocks of 32 to 4096 frames, which shows what each call
//   costs on top of its frames;
// - BM_InstructionSets: preset 0 in blocks of 256 frames at the three rates on each compilation of the
//   processing this build has (baseline x86-64, AVX2 with FMA, AVX-512), as processors without the
//   wider sets run it; a set this processor lacks is reported as skipped.

#include "platform/core/InstructionSet.h"
#include "platform/testformat/TestHost.h"
#include "plugin/Varo.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <vector>

namespace
{
double ThreadSeconds()
{
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// A few seconds of programme-like material: two tones with a slow level swing, so the compressor works.
void MakeProgramme(double rate, int frames, std::vector<double>& left, std::vector<double>& right)
{
  left.resize(static_cast<size_t>(frames));
  right.resize(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
  {
    const double t = i / rate;
    const double swing = 0.2 + 0.6 * (0.5 + 0.5 * std::sin(2 * M_PI * 1.5 * t));
    left[i] = swing * (0.6 * std::sin(2 * M_PI * 110 * t) + 0.3 * std::sin(2 * M_PI * 1750 * t));
    right[i] = swing * (0.6 * std::sin(2 * M_PI * 110 * t + 0.3) + 0.3 * std::sin(2 * M_PI * 2330 * t));
  }
}

void Run(benchmark::State& state, double rate, int preset, bool hiss, int block)
{
  auto host = iplug::TestHost::Create<Varo>();
  host->SetUp(rate, block);
  host->RestorePreset(preset);
  host->EditFromUI(kHiss, hiss ? 1.0 : 0.0);
  auto& plug = host->Plug();

  const int frames = std::max(block, static_cast<int>(rate) * 2 / block * block);
  std::vector<double> inL, inR;
  MakeProgramme(rate, frames, inL, inR);
  std::vector<double> outL(static_cast<size_t>(block)), outR(static_cast<size_t>(block));
  plug.SetConnectedInputs(2);
  plug.SetTransportIsRunning(true);

  int pos = 0;
  const double start = ThreadSeconds();
  for (auto _ : state)
  {
    double* in[2] = {inL.data() + pos, inR.data() + pos};
    double* out[2] = {outL.data(), outR.data()};
    plug.ProcessBuffers(in, out, block);
    benchmark::DoNotOptimize(outL.data());
    pos = (pos + block) % frames;
  }
  const double seconds = ThreadSeconds() - start;
  const double processed = static_cast<double>(state.iterations()) * block;
  state.counters["ns_per_frame"] = seconds * 1e9 / processed;
  state.counters["realtime_x"] = processed / rate / seconds;
}

void BM_ProcessBlock(benchmark::State& state)
{
  Run(state, static_cast<double>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0, 512);
}

void BM_BlockSizes(benchmark::State& state)
{
  Run(state, 48000.0, 0, false, static_cast<int>(state.range(0)));
}

// The path codes are those of iplug::EInstructionSet.
void BM_InstructionSets(benchmark::State& state)
{
  const auto set = static_cast<iplug::EInstructionSet>(state.range(1));
  if (!iplug::InstructionSetIsAvailable(set))
  {
    state.SkipWithError("not run: this processor or this build lacks the instruction set");
    return;
  }
  iplug::LimitInstructionSet(set);
  Run(state, static_cast<double>(state.range(0)), 0, false, 256);
  iplug::LimitInstructionSet(iplug::EInstructionSet::kWidest);
}
} // namespace

BENCHMARK(BM_ProcessBlock)
    ->ArgNames({"rate", "preset", "hiss"})
    ->ArgsProduct({{44100, 48000, 96000}, {0, 10}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_BlockSizes)->ArgName("block")->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Arg(512)->Arg(4096);

BENCHMARK(BM_InstructionSets)
    ->ArgNames({"rate", "set"})
    ->ArgsProduct({{44100, 48000, 96000},
                   {static_cast<int>(iplug::EInstructionSet::kBaseline),
                    static_cast<int>(iplug::EInstructionSet::kAvx2Fma),
                    static_cast<int>(iplug::EInstructionSet::kAvx512)}});
