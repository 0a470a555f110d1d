#pragma once

#include "platform/dspfilters/Filters.h"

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
  void Process(double* values, int count) noexcept;

  // The memoryless clipper alone: odd, 0 at 0, slope 0.9712 there, within 0.001 of tanh.
  static double Clip(double x) noexcept;
};
