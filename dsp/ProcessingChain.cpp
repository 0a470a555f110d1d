#include "dsp/ProcessingChain.h"

#include "dsp/Decibels.h"
#include "platform/core/InstructionSet.h"
#include "platform/dspfilters/Simd.h"

#include <algorithm>

namespace
{
using Dsp::simd::Load;
using Dsp::simd::Store;
using Dsp::simd::V2;
using Dsp::simd::V4;
using Dsp::simd::Vec;

// The interleaved frames f, f + 1, ... that a vector of L lanes holds, from two channels.
template <int L> Vec<L> Interleave(const double* in0, const double* in1, int f) noexcept
{
  if constexpr (L == 4)
  {
    // Two loads of two frames each, joined and put in frame order.
    const V2 a = Load<V2>(in0 + f), b = Load<V2>(in1 + f);
    return Dsp::simd::Permute<0, 2, 1, 3>(V4{a[0], a[1], b[0], b[1]});
  }
  else
  {
    Vec<L> x;
    for (int j = 0; j < L / 2; ++j)
    {
      x[2 * j] = in0[f + j];
      x[2 * j + 1] = in1[f + j];
    }
    return x;
  }
}

template <int L> void Deinterleave(Vec<L> x, double* out0, double* out1, int f) noexcept
{
  if constexpr (L == 4)
  {
    const V4 y = Dsp::simd::Permute<0, 2, 1, 3>(x);
    Store(out0 + f, V2{y[0], y[1]});
    Store(out1 + f, V2{y[2], y[3]});
  }
  else
    for (int j = 0; j < L / 2; ++j)
    {
      out0[f + j] = x[2 * j];
      out1[f + j] = x[2 * j + 1];
    }
}

// Per frame (a, b): (a + b, a - b), times scale; the same additions as on scalars.
template <int L> Vec<L> SumAndDifference(Vec<L> x, double scale) noexcept
{
  Vec<L> first, second, sign;
  for (int j = 0; j < L; ++j)
  {
    first[j] = x[j & ~1];
    second[j] = x[j | 1];
    sign[j] = (j & 1) != 0 ? -1.0 : 1.0;
  }
  const Vec<L> r = first + sign * second;
  return scale == 1.0 ? r : r * scale;
}

// The chain with every stage's state in locals, B values (B / 2 frames) at a time.
//
// The stages are software-pipelined: in each step the input stage takes the newest frames, and each
// later stage the frames the stage before it finished in an earlier step. So no stage waits for another
// within a step, and the processor runs their recursions side by side, each waiting only for its own
// previous result. Frames pass through the work buffer from stage to stage, a chunk of them at a time,
// which stays in the first level cache.
//
// With AVX-512's 32 vector registers (OneLoop) all the stages run in one pipeline, so that the
// compressor's feedback loop also overlaps the valve's; the post-emphasis boosts then have a step of
// their own after the analog stage, since in the same step they would wait for the valve's result and
// the work waiting on it would hold up the next steps. With 16 registers that pipeline's states do not
// fit, and the compiler's spilling costs more than the overlap gains: a chunk goes through two pipelines,
// one up to the compressor and one from the analog stage on, the compressor's loop overlapping the
// pre-emphasis shelves and the valve's the post-emphasis shelves.
template <int B, bool OneLoop> class Pipeline
{
public:
  using V = Vec<B>;
  static constexpr int kUnit = B / 2; // frames per step

  Pipeline(const ChainSettings& s, ChainStages& st, const double* in0, const double* in1, double* out0,
           double* out1, double* work, double* dry) noexcept
      : S(s), Base{in0, in1, out0, out1}, In0(in0), In1(in1), Out0(out0), Out1(out1), W(work), D(dry),
        Pre(st.Pre), Post(st.Post), Compressor(st.Compressor), Analog(st.Analog),
        WetDry(s.Wet != 1.0 || s.Dry != 0.0), Compensate(s.GainCompensation && s.Makeup > 0.0),
        InverseMakeup(1.0 / s.Makeup)
  {
  }

  // n frames; the compressor reports the smallest gain of the frames from reportFrom on (an even frame,
  // so that it starts a step).
  void Run(int n, int reportFrom) noexcept
  {
    const int units = n / kUnit;
    const int reportUnit = std::clamp(reportFrom / kUnit, 0, units);
    // Chunks of frames, as many as the work buffer holds. The report restarts inside the pipeline, when
    // the compressor reaches its frame: a chunk of its own would fill and drain the pipeline once more.
    for (int u0 = 0; u0 < units;)
    {
      const int u1 = std::min(units, u0 + kChunkUnits);
      RestartFrame = (reportUnit - u0) * kUnit;
      MoveTo(u0 * kUnit);
      if constexpr (OneLoop)
        Steps<8>(u1 - u0, [&](int k, auto live) { Step(k, live); });
      else
      {
        Steps<4>(u1 - u0, [&](int k, auto live) { StepUpToCompressor(k, live); });
        Steps<3>(u1 - u0, [&](int k, auto live) { StepFromAnalogStage(k, live); });
      }
      u0 = u1;
    }
    RestartFrame = -1;
    if (units == reportUnit) Compressor.RestartReport();
    // A frame left over from the pairs goes through every stage on its own.
    for (int f = units * kUnit; f < n; ++f)
    {
      MoveTo(f);
      Input<2>(0);
      Clip<2>(S.AnalogPre, 0);
      PreCut<2>(0);
      Compress<2>(0);
      DecodeMixAndAnalog<2>(0);
      PostBoost<2>(0);
      Clip<2>(S.AnalogPost, 0);
      Output<2>(0);
    }
    Pre.Finish();
    Post.Finish();
    Compressor.Finish();
    if (S.AnalogPost) Analog.Finish();
  }

private:
  static constexpr int kChunkUnits = 256;

  // The stages address the frames of a chunk from its first one.
  void MoveTo(int frame) noexcept
  {
    In0 = Base.In0 + frame;
    In1 = Base.In1 + frame;
    Out0 = Base.Out0 + frame;
    Out1 = Base.Out1 + frame;
  }

  // Units 0 .. units - 1 through a pipeline of kStages stages: in step k stage s works on unit k - s. The
  // steps between the first and the last kStages - 1 run every stage without a test; those at the edges
  // test which stages have a unit, all through one copy of the step. Written out one by one, with the
  // stages known when compiled, the edge steps made this code several times the size of the instruction
  // cache, and a short host block paid for fetching it anew on every call.
  template <int kStages, class F> void Steps(int units, F step) noexcept
  {
    const auto edge = [units](int u) { return u >= 0 && u < units; };
    const auto all = [](int) { return true; };
    int k = 0;
    for (;;)
    {
      if (k == kStages - 1)
        while (k < units) step(k++, all);
      if (k >= units + kStages - 1) break;
      step(k++, edge);
    }
  }

  template <class Live> void Step(int k, Live live) noexcept
  {
    if (live(k)) Input<B>(k * kUnit);
    if (live(k - 1)) Clip<B>(S.AnalogPre, (k - 1) * kUnit);
    if (live(k - 2)) PreCut<B>((k - 2) * kUnit);
    if (live(k - 3)) Compress<B>((k - 3) * kUnit);
    if (live(k - 4)) DecodeMixAndAnalog<B>((k - 4) * kUnit);
    if (live(k - 5)) PostBoost<B>((k - 5) * kUnit);
    if (live(k - 6)) Clip<B>(S.AnalogPost, (k - 6) * kUnit);
    if (live(k - 7)) Output<B>((k - 7) * kUnit);
  }

  template <class Live> void StepUpToCompressor(int k, Live live) noexcept
  {
    if (live(k)) Input<B>(k * kUnit);
    if (live(k - 1)) Clip<B>(S.AnalogPre, (k - 1) * kUnit);
    if (live(k - 2)) PreCut<B>((k - 2) * kUnit);
    if (live(k - 3)) Compress<B>((k - 3) * kUnit);
  }

  template <class Live> void StepFromAnalogStage(int k, Live live) noexcept
  {
    if (live(k))
    {
      DecodeMixAndAnalog<B>(k * kUnit);
      PostBoost<B>(k * kUnit);
    }
    if (live(k - 1)) Clip<B>(S.AnalogPost, (k - 1) * kUnit);
    if (live(k - 2)) Output<B>((k - 2) * kUnit);
  }

  // Input gain; the pre-emphasis boosts at 18 dB down.
  template <int L> void Input(int f) noexcept
  {
    Vec<L> x = Interleave<L>(In0, In1, f);
    if (S.InputGain != 1.0) x *= S.InputGain;
    if (S.AnalogPre) x = Pre.Boost(x * kMinus18dB);
    Store(W + 2 * f, x);
  }

  template <int L> void Clip(bool on, int f) noexcept
  {
    if (on) Store(W + 2 * f, EmphasisClipper::Clip(Load<Vec<L>>(W + 2 * f)));
  }

  // The pre-emphasis cuts and the 18 dB back; the dry copy; the mid/side encoding.
  template <int L> void PreCut(int f) noexcept
  {
    Vec<L> x = Load<Vec<L>>(W + 2 * f);
    if (S.AnalogPre) x = Pre.Cut(x) * kPlus18dB;
    if (WetDry) Store(D + 2 * f, x);
    if (S.MidSide) x = SumAndDifference<L>(x, 0.5);
    Store(W + 2 * f, x);
  }

  // The frames of a step are written out (here and in DecodeMixAndAnalog): as a loop, GCC copies the stage's
  // constants to new stack slots at every step.
  template <int L> void Compress(int f) noexcept
  {
    if (f == RestartFrame) [[unlikely]]
      Compressor.RestartReport();
#pragma GCC unroll 2
    for (int j = 0; j < L / 2; ++j) Compressor.Frame(W[2 * (f + j)], W[2 * (f + j) + 1]);
  }

  // Mid/side decoding, the wet/dry mix, the make-up gain; the analog stage.
  template <int L> void DecodeMixAndAnalog(int f) noexcept
  {
    Vec<L> x = Load<Vec<L>>(W + 2 * f);
    if (S.MidSide) x = SumAndDifference<L>(x, 1.0);
    if (WetDry) x = x * S.Wet + Load<Vec<L>>(D + 2 * f) * S.Dry;
    x *= S.Makeup;
    if (S.AnalogPost)
    {
#pragma GCC unroll 2
      for (int j = 0; j < L / 2; ++j)
      {
        const V2 y = Analog.Frame(V2{x[2 * j], x[2 * j + 1]});
        x[2 * j] = y[0];
        x[2 * j + 1] = y[1];
      }
    }
    Store(W + 2 * f, x);
  }

  // The post-emphasis boosts at 18 dB down.
  template <int L> void PostBoost(int f) noexcept
  {
    if (S.AnalogPost) Store(W + 2 * f, Post.Boost(Load<Vec<L>>(W + 2 * f) * kMinus18dB));
  }

  // The post-emphasis cuts and the 18 dB back; gain compensation; output gain.
  template <int L> void Output(int f) noexcept
  {
    Vec<L> x = Load<Vec<L>>(W + 2 * f);
    if (S.AnalogPost) x = Post.Cut(x) * kPlus18dB;
    if (Compensate) x *= InverseMakeup;
    if (S.OutputGain != 1.0) x *= S.OutputGain;
    Deinterleave<L>(x, Out0, Out1, f);
  }

  const ChainSettings& S;
  // The whole run's channels, and those from the current chunk's first frame on.
  struct
  {
    const double* In0;
    const double* In1;
    double* Out0;
    double* Out1;
  } Base;
  const double* In0;
  const double* In1;
  double* Out0;
  double* Out1;
  double* W; // a chunk's frames between the stages, interleaved
  double* D; // their dry copy
  EmphasisClipper::Blocks<B> Pre;
  EmphasisClipper::Blocks<B> Post;
  VintageOptoCompressor::Frames Compressor;
  AnalogModels::Frames Analog;
  bool WetDry;
  bool Compensate;
  double InverseMakeup;
  int RestartFrame = -1; // where in the chunk the compressor's report restarts, if it does
};

// The fast form covers the stages as the plug-in runs them: no internal oversampling, a mix of 100 %
// and no analog stage inside the compressor.
bool PipelineCovers(const ChainStages& st) noexcept
{
  const AudioCompressor& c = st.Compressor;
  const AudioProcessor& a = st.Analog;
  return c.Oversampling == 1 && c.Mix == 1.0 && !c.PreAnalog && a.Oversampling == 1 && a.Mix == 1.0;
}

void Scale(double* values, int count, double factor) noexcept
{
  for (int i = 0; i < count; ++i) values[i] *= factor;
}
} // namespace

namespace
{
// n frames now, the compressor reporting the smallest gain from frame reportFrom on.
void Process(const ChainSettings& s, ChainStages& st, const double* in0, const double* in1, double* out0,
             double* out1, double* work, double* dry, int n, int reportFrom) noexcept
{
  if (s.Bypass)
  {
    for (int i = 0; i < n; ++i)
    {
      out0[i] = in0[i] * s.InputGain * s.OutputGain;
      out1[i] = in1[i] * s.InputGain * s.OutputGain;
    }
    return;
  }
  if (!PipelineCovers(st))
    RunChainStaged(s, st, in0, in1, out0, out1, work, dry, n);
  else
    iplug::RunWithInstructionSet(
        [&] { Pipeline<4, true>(s, st, in0, in1, out0, out1, work, dry).Run(n, reportFrom); },
        [&] { Pipeline<4, false>(s, st, in0, in1, out0, out1, work, dry).Run(n, reportFrom); },
        [&] { Pipeline<2, false>(s, st, in0, in1, out0, out1, work, dry).Run(n, reportFrom); });
}
} // namespace

void RunChain(const ChainSettings& s, ChainStages& st, const double* in0, const double* in1, double* out0,
              double* out1, double* work, double* dry, int n) noexcept
{
  Process(s, st, in0, in1, out0, out1, work, dry, std::max(0, n), 0);
}

ProcessingChain::ProcessingChain()
{
  Reserve(kChunkFrames);
}

void ProcessingChain::Reserve(int frames)
{
  const size_t values = 2 * static_cast<size_t>(std::max(frames, kChunkFrames));
  if (Work.size() < values) Work.resize(values);
  if (Dry.size() < values) Dry.resize(values);
}

void ProcessingChain::Run(const ChainSettings& s, ChainStages& st, const double* in0, const double* in1,
                          double* out0, double* out1, int n, bool more) noexcept
{
  n = std::max(0, n);
  const bool sameReading = Held > 0 && s == HeldSettings && &st.Pre == Stages[0] &&
                           &st.Compressor == Compressor && &st.Analog == Analog && &st.Post == Stages[1];
  if (sameReading && Continue(in0, in1, out0, out1, n, more)) return;
  Complete();
  HeldSettings = s;
  Stages[0] = &st.Pre;
  Compressor = &st.Compressor;
  Analog = &st.Analog;
  Stages[1] = &st.Post;
  In0 = in0;
  In1 = in1;
  Out0 = out0;
  Out1 = out1;
  LastCall = 0;
  Held = n;
  // Only the fused form joins calls, and not while the analog stage counts its silent calls one by one.
  // Calls of an odd number of frames are not joined: the next call would start inside a pair of frames
  // that the fused form takes in one step, and the gain it reports could not start with that call.
  const bool silent = s.AnalogPost && st.Analog.SilentCount < st.Analog.SilentLimit;
  if (!more || n % 2 != 0 || s.Bypass || silent || !PipelineCovers(st)) Complete();
}

bool ProcessingChain::Continue(const double* in0, const double* in1, double* out0, double* out1, int n,
                               bool more) noexcept
{
  if (Held == 0 || n < 0 || in0 != In0 + Held || in1 != In1 + Held || out0 != Out0 + Held || out1 != Out1 + Held)
    return false;
  LastCall = Held;
  Held += n;
  if (!more || n % 2 != 0) Complete();
  return true;
}

void ProcessingChain::Complete() noexcept
{
  if (Held == 0) return;
  if (LastCall > 0) ++Joined;
  ChainStages st{*Stages[0], *Compressor, *Analog, *Stages[1]};
  const int capacity = static_cast<int>(Work.size() / 2);
  if (HeldSettings.Bypass || PipelineCovers(st) || Held <= capacity)
    Process(HeldSettings, st, In0, In1, Out0, Out1, Work.data(), Dry.data(), Held, LastCall);
  else
    // The staged form needs the work buffers for all its frames; a longer call goes in pieces.
    for (int done = 0; done < Held; done += capacity)
    {
      const int n = std::min(capacity, Held - done);
      Process(HeldSettings, st, In0 + done, In1 + done, Out0 + done, Out1 + done, Work.data(), Dry.data(), n, 0);
    }
  Held = 0;
}

void RunChainStaged(const ChainSettings& s, ChainStages& st, const double* in0, const double* in1, double* out0,
                    double* out1, double* work, double* dry, int n) noexcept
{
  n = std::max(0, n);
  double* w = work;
  const int values = 2 * n;
  for (int i = 0; i < n; ++i)
  {
    w[2 * i] = in0[i];
    w[2 * i + 1] = in1[i];
  }
  Scale(w, values, s.InputGain);
  if (!s.Bypass)
  {
    // The emphasis clipper works around 0 VU: the level goes down by 18 dB and back.
    if (s.AnalogPre) st.Pre.Process(w, values, kMinus18dB, kPlus18dB);
    std::copy_n(w, values, dry);
    if (s.MidSide)
      for (int i = 0; i < n; ++i)
      {
        const double l = w[2 * i], r = w[2 * i + 1];
        w[2 * i] = (l + r) * 0.5;
        w[2 * i + 1] = (l - r) * 0.5;
      }
    st.Compressor.RunOversampled(w, n, nullptr);
    if (s.MidSide)
      for (int i = 0; i < n; ++i)
      {
        const double m = w[2 * i], side = w[2 * i + 1];
        w[2 * i] = m + side;
        w[2 * i + 1] = m - side;
      }
    for (int i = 0; i < values; ++i) w[i] = w[i] * s.Wet + dry[i] * s.Dry;
    Scale(w, values, s.Makeup);
    if (s.AnalogPost)
    {
      st.Analog.RunOversampled(w, n);
      st.Post.Process(w, values, kMinus18dB, kPlus18dB);
    }
    if (s.GainCompensation && s.Makeup > 0.0 && n > 0) Scale(w, values, 1.0 / s.Makeup);
  }
  Scale(w, values, s.OutputGain);
  for (int i = 0; i < n; ++i)
  {
    out0[i] = w[2 * i];
    out1[i] = w[2 * i + 1];
  }
}
