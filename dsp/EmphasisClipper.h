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

  // The shelves in block form for the vector paths, derived from Shelf's designs when they change.
  Dsp::BlockBiquad<2> Shelf2[4];
  Dsp::BlockBiquad<4> Shelf4[4];

private:
  // Polynomial and rational part of the clipper: y = x (a7 |x|^7 + a3 |x|^3 + |x| + a0),
  // out = y / (|y| + d); the slope at 0 is a0 / d = 0.9712.
  static constexpr double kA7 = 0.0139332362248817;
  static constexpr double kA3 = 0.757118539838817;
  static constexpr double kA0 = 0.773062670268356;
  static constexpr double kD = 0.795956503022967;
};
