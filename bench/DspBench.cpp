// Each DSP object on stereo blocks of 512 frames at 192 kHz. The counter time_per_frame is the time per
// stereo frame; it includes copying the next input block in (well under 1 ns per frame).

#include "dsp/AnalogModels.h"
#include "dsp/AutoGain.h"
#include "dsp/ChainSetUp.h"
#include "dsp/EmphasisClipper.h"
#include "dsp/ProcessingChain.h"
#include "dsp/VintageOptoCompressor.h"
#include "platform/dspfilters/Filters.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

constexpr int kRate = 192000;
constexpr int kFrames = 512;

constexpr int kSourceBlocks = 64;

// Music-like material: two sines at a level that makes the compressor work, left and right differing.
std::vector<double> MakeSource()
{
  std::vector<double> v(2 * kFrames * kSourceBlocks);
  for (int t = 0; t < kFrames * kSourceBlocks; ++t)
  {
    const double x = 0.6 * std::sin(0.0021 * t) + 0.3 * std::sin(0.071 * t);
    v[2 * t] = x;
    v[2 * t + 1] = 0.8 * x;
  }
  return v;
}

template <typename Process> void RunBlocks(benchmark::State& state, Process process)
{
  static const std::vector<double> source = MakeSource();
  std::vector<double> block(2 * kFrames);
  int next = 0;
  for (auto _ : state)
  {
    const double* from = source.data() + 2 * kFrames * next;
    std::copy(from, from + 2 * kFrames, block.begin());
    next = (next + 1) % kSourceBlocks;
    process(block.data());
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  // Seconds per stereo frame, printed with its SI prefix (e.g. "26.8n" is 26.8 ns).
  state.counters["time_per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The four stages as the plug-in's reset leaves them, with the peak reduction in percent (0 % puts the
// threshold at 0 dB, 60 % at -24 dB, where the material is reduced throughout), automatic make-up on, and
// the hiss on or off.
struct Stages
{
  EmphasisClipper Pre, Post;
  std::unique_ptr<VintageOptoCompressor> Compressor = NewChainCompressor();
  AnalogModels Analog;

  explicit Stages(int64_t reductionPercent, bool hiss = false)
  {
    SetUpChainStages(Refs(), kRate);
    Compressor->SetParam3(static_cast<double>(reductionPercent) / 100.0);
    Compressor->AutoMakeup = true;
    Analog.HissOn = hiss;
  }

  ChainStages Refs() { return {Pre, *Compressor, Analog, Post}; }
};

void BM_AnalogModels(benchmark::State& state)
{
  Stages s(0, state.range(0) != 0);
  RunBlocks(state, [&](double* b) { s.Analog.RunOversampled(b, kFrames); });
}
BENCHMARK(BM_AnalogModels)->ArgName("hiss")->Arg(0)->Arg(1);

void BM_VintageOptoCompressor(benchmark::State& state)
{
  Stages s(state.range(1));
  s.Compressor->Unlinked = state.range(0) != 0;
  RunBlocks(state, [&](double* b) { s.Compressor->RunOversampled(b, kFrames); });
}
BENCHMARK(BM_VintageOptoCompressor)->ArgNames({"unlinked", "reduction"})->ArgsProduct({{0, 1}, {0, 60}});

void BM_EmphasisClipper(benchmark::State& state)
{
  Stages s(0);
  RunBlocks(state, [&](double* b) { s.Pre.Process(b, 2 * kFrames); });
}
BENCHMARK(BM_EmphasisClipper);

void BM_AutoGainVU(benchmark::State& state)
{
  // The plug-in runs one follower per channel, the two in one pass: two followers make one stereo frame.
  AutoGainVU left, right;
  for (AutoGainVU* f : {&left, &right})
  {
    f->SetTimeConstants(kRate);
    f->Channels = 1;
    f->FloorDb = -30.0;
  }
  std::vector<double> l(kFrames), r(kFrames);
  RunBlocks(state,
            [&](double* b)
            {
              for (int i = 0; i < kFrames; ++i)
              {
                l[i] = b[2 * i];
                r[i] = b[2 * i + 1];
              }
              AutoGainVU::ProcessGainPair(left, l.data(), right, r.data(), kFrames);
            });
}
BENCHMARK(BM_AutoGainVU);

// The whole oversampled chain as the plug-in runs it with its defaults ("Analog" on, no reduction), or
// reducing throughout ("Peak Reduction" 60 %, automatic make-up).
void BM_ProcessingChain(benchmark::State& state)
{
  Stages s(state.range(0));
  ChainSettings settings;
  settings.Makeup = 0.926100; // "Gain" 21 %
  settings.GainCompensation = true;
  ChainStages stages = s.Refs();
  std::vector<double> l(kFrames), r(kFrames), work(2 * kFrames), dry(2 * kFrames);
  RunBlocks(state,
            [&](double* b)
            {
              for (int i = 0; i < kFrames; ++i)
              {
                l[i] = b[2 * i];
                r[i] = b[2 * i + 1];
              }
              RunChain(settings, stages, l.data(), r.data(), b, b + kFrames, work.data(), dry.data(), kFrames);
            });
}
BENCHMARK(BM_ProcessingChain)->ArgName("reduction")->Arg(0)->Arg(60);

void BM_ButterLowPass(benchmark::State& state)
{
  Dsp::ButterLowPass<9, 2> f;
  f.Setup(1.0, 0.125);
  RunBlocks(state, [&](double* b) { f.Process(kFrames, b); });
}
BENCHMARK(BM_ButterLowPass);

} // namespace
