#pragma once

// A biquad run over a single stream several values at a time.
//
// The recursion y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2] + guard is serial: each
// output waits for the one before. Written out for a block of B values, every output of the block is a
// fixed linear combination of the block's B inputs, the two inputs and two outputs before the block and
// the guard, so one block costs B + 4 vector multiply-adds and waits only once for the previous block.
// The combinations are derived by running the scalar recursion on unit inputs, so the block form
// computes the same filter as BiquadSection::Tick; only the rounding differs (relative 1e-15 or so).

#include "platform/dspfilters/Cascade.h"
#include "platform/dspfilters/Simd.h"

namespace Dsp
{

template <int B> struct BlockBiquad
{
  using V = simd::Vec<B>;

  V FromInput[B]; // the weights of input j of the block, one lane per output
  V FromInput1;   // of the input before the block
  V FromInput2;   // of the one before that
  V FromOutput1;  // of the output before the block
  V FromOutput2;  // of the one before that
  V Guard;        // the denormal guards added by every step

  // Derives the weights for k.
  void Design(const BiquadCoefficients& k) noexcept
  {
    // Basis q: 0..B-1 the block's inputs, then x[-1], x[-2], y[-1], y[-2], the guard.
    for (int q = 0; q < B + 5; ++q)
    {
      BiquadSection s{k, q == B ? 1.0 : 0.0, q == B + 1 ? 1.0 : 0.0, q == B + 2 ? 1.0 : 0.0, q == B + 3 ? 1.0 : 0.0};
      V response{};
      for (int j = 0; j < B; ++j)
      {
        const double x = q == j ? 1.0 : 0.0;
        const double y = k.b0 * x + k.b1 * s.x1 + k.b2 * s.x2 - k.a1 * s.y1 - k.a2 * s.y2 + (q == B + 4 ? 1.0 : 0.0);
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        response[j] = y;
      }
      if (q < B)
        FromInput[q] = response;
      else if (q == B)
        FromInput1 = response;
      else if (q == B + 1)
        FromInput2 = response;
      else if (q == B + 2)
        FromOutput1 = response;
      else if (q == B + 3)
        FromOutput2 = response;
      else
        Guard = response * kDenormalGuard;
    }
  }
};

// The history of a block-run biquad: x[-1], x[-2], y[-1] and y[-2] of the next block. With two lanes per
// vector they are the last block's inputs and outputs. With four, only the last two lanes of each count,
// and one vector holds them all, (x[-2], x[-1], y[-2], y[-1]): a filter then keeps one register instead of
// two, which is what lets a loop that runs eight of them beside other stages keep them in registers. The
// packing adds one shuffle to the wait for the previous block.
template <int B> struct BlockBiquadState;

template <> struct BlockBiquadState<2>
{
  using V = simd::V2;
  V Inputs{};
  V Outputs{};

  static BlockBiquadState From(const BiquadSection& s) noexcept { return {V{s.x2, s.x1}, V{s.y2, s.y1}}; }

  void To(BiquadSection& s) const noexcept
  {
    s.x1 = Inputs[1];
    s.x2 = Inputs[0];
    s.y1 = Outputs[1];
    s.y2 = Outputs[0];
  }

  // One block of two values through the filter. The previous outputs enter last, so that the wait for
  // the previous block is one broadcast and two multiply-adds long.
  V Step(const BlockBiquad<2>& c, V x) noexcept
  {
    using simd::Broadcast;
    const V fromInputs = c.FromInput[0] * Broadcast<0>(x) + c.FromInput[1] * Broadcast<1>(x);
    const V fromHistory = c.Guard + c.FromInput2 * Broadcast<0>(Inputs) + c.FromInput1 * Broadcast<1>(Inputs);
    const V y = ((fromInputs + fromHistory) + c.FromOutput2 * Broadcast<0>(Outputs)) +
                c.FromOutput1 * Broadcast<1>(Outputs);
    Inputs = x;
    Outputs = y;
    return y;
  }
};

template <> struct BlockBiquadState<4>
{
  using V = simd::V4;
  V History{}; // x[-2], x[-1], y[-2], y[-1]

  static BlockBiquadState From(const BiquadSection& s) noexcept { return {V{s.x2, s.x1, s.y2, s.y1}}; }

  void To(BiquadSection& s) const noexcept
  {
    s.x2 = History[0];
    s.x1 = History[1];
    s.y2 = History[2];
    s.y1 = History[3];
  }

  // One block of four values through the filter. The previous outputs enter last, so that the wait for
  // the previous block is a shuffle, a broadcast and two multiply-adds long.
  V Step(const BlockBiquad<4>& c, V x) noexcept
  {
    using simd::Broadcast;
    const V fromInputs = (c.FromInput[0] * Broadcast<0>(x) + c.FromInput[1] * Broadcast<1>(x)) +
                         (c.FromInput[2] * Broadcast<2>(x) + c.FromInput[3] * Broadcast<3>(x));
    const V fromHistory = c.Guard + c.FromInput2 * Broadcast<0>(History) + c.FromInput1 * Broadcast<1>(History);
    const V y = ((fromInputs + fromHistory) + c.FromOutput2 * Broadcast<2>(History)) +
                c.FromOutput1 * Broadcast<3>(History);
    History = simd::Permute2<2, 3, 6, 7>(x, y);
    return y;
  }
};

} // namespace Dsp
