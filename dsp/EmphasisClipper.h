#pragma once

#include "platform/dspfilters/BlockBiquad.h"
#include "platform/dspfilters/Filters.h"
#include "platform/dspfilters/Simd.h"

#include <cmath>
#include <cstdint>

// Saturation with low-frequency emphasis: two low-shelf boosts, a tanh-like soft clipper, then the two
// mirror-image cuts, so small signals pass nearly unchanged while loud lows clip harder than highs.
// Each shelf is one filter state run over all values in order; with an interleaved stereo buffer left
// and right alternate through the same state, which is part of this stage's sound.
struct EmphasisClipper
{
  EmphasisClipper() noexcept { DeriveBlockForms(); }

  int32_t SampleRate = 44100;
  // 0 and 1: the boosts; 2 and 3: the cuts.
  Dsp::BiquadLowShelf<1> Shelf[4];

  // Designs the four shelves for rate; their histories are kept.
  void SetRate(int rate) noexcept;
  // Processes count values in place.
  void Process(double* values, int count) noexcept { Process(values, count, 1.0, 1.0); }
  // The same with every value multiplied by inputGain before the stage and by outputGain after it, as
  // the chain does to work around 0 VU.
  void Process(double* values, int count, double inputGain, double outputGain) noexcept;

  // The memoryless clipper alone: odd, 0 at 0, slope 0.9712 there, within 0.001 of tanh.
  static double Clip(double x) noexcept
  {
    const double ax = std::fabs(x);
    const double x2 = x * x;
    const double y = x * ((x2 * (kA7 * (x2 * x2) + kA3)) * ax + (ax + kA0));
    // Beyond about 1e38 the polynomial overflows; its limit there is the rail.
    const double z = std::isinf(y) ? std::copysign(0.5, y) : 0.5 * y / (std::fabs(y) + kD);
    return std::fabs(z + 0.5) - std::fabs(z - 0.5);
  }

  // The same for every lane of a vector.
  template <class V> static V Clip(V x) noexcept
  {
    using namespace Dsp::simd;
    const V ax = Abs(x);
    const V x2 = x * x;
    const V y = x * ((x2 * (kA7 * (x2 * x2) + kA3)) * ax + (ax + kA0));
    const V ay = Abs(y);
    const V z = Select(ay == Splat<V>(INFINITY), CopySign(Splat<V>(0.5), y), 0.5 * y / (ay + kD));
    return Abs(z + 0.5) - Abs(z - 0.5);
  }

  // The stage for a stretch of processing, B values (2 or 4) at a time, with the shelves' histories in
  // locals; Finish puts them back. The boosts, the clipper and the cuts are separate steps, so that a
  // caller can run them in separate passes or interleave them with other work: the clipper's division
  // would otherwise stand between the recursions and stall them.
  template <int B> class Blocks;

  // The shelves in block form, derived from Shelf's designs whenever they are designed, so that a stretch
  // of processing finds them ready.
  template <int B> const Dsp::BlockBiquad<B>* BlockForms() const noexcept
  {
    if constexpr (B == 4)
      return Shelf4;
    else
      return Shelf2;
  }

private:
  void DeriveBlockForms() noexcept;

  Dsp::BlockBiquad<2> Shelf2[4];
  Dsp::BlockBiquad<4> Shelf4[4];

  // Polynomial and rational part of the clipper: y = x (a7 |x|^7 + a3 |x|^3 + |x| + a0),
  // out = y / (|y| + d); the slope at 0 is a0 / d = 0.9712.
  static constexpr double kA7 = 0.0139332362248817;
  static constexpr double kA3 = 0.757118539838817;
  static constexpr double kA0 = 0.773062670268356;
  static constexpr double kD = 0.795956503022967;
};

template <int B> class EmphasisClipper::Blocks
{
public:
  using V = Dsp::simd::Vec<B>;

  explicit Blocks(EmphasisClipper& e) noexcept : Owner(e), Forms(e.BlockForms<B>())
  {
    for (int i = 0; i < 4; ++i) State[i] = Dsp::BlockBiquadState<B>::From(e.Shelf[i].Section());
  }

  V Boost(V x) noexcept { return State[1].Step(Forms[1], State[0].Step(Forms[0], x)); }
  V Cut(V x) noexcept { return State[3].Step(Forms[3], State[2].Step(Forms[2], x)); }

  // One value, or one frame, through the boosts or the cuts, for values that do not fill a block.
  double Boost(double x) noexcept { return Tick(1, Tick(0, x)); }
  double Cut(double x) noexcept { return Tick(3, Tick(2, x)); }
  Dsp::simd::V2 Boost(Dsp::simd::V2 x) noexcept
    requires(B != 2)
  {
    const double left = Boost(x[0]);
    return Dsp::simd::V2{left, Boost(x[1])};
  }
  Dsp::simd::V2 Cut(Dsp::simd::V2 x) noexcept
    requires(B != 2)
  {
    const double left = Cut(x[0]);
    return Dsp::simd::V2{left, Cut(x[1])};
  }

  // The histories go back to the stage; after a non-finite input they are cleared instead, which would
  // otherwise silence the stage for good.
  void Finish() noexcept
  {
    Dsp::BiquadSection s[4];
    bool finite = true;
    for (int i = 0; i < 4; ++i)
    {
      State[i].To(s[i]);
      finite = finite && s[i].HistoryIsFinite();
    }
    for (int i = 0; i < 4; ++i)
      if (finite)
        Owner.Shelf[i].SetSection(s[i]);
      else
        Owner.Shelf[i].ClearHistory();
  }

private:
  double Tick(int shelf, double x) noexcept
  {
    Dsp::BiquadSection s = Owner.Shelf[shelf].Section();
    State[shelf].To(s);
    const double y = s.Tick(x);
    State[shelf] = Dsp::BlockBiquadState<B>::From(s);
    return y;
  }

  EmphasisClipper& Owner;
  const Dsp::BlockBiquad<B>* Forms;
  Dsp::BlockBiquadState<B> State[4];
};
