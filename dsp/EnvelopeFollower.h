#pragma once

#include "dsp/RelaxedAtomic.h"

#include <cstdint>

// One-pole follower with separate coefficients for a rising and a falling input. Its owner derives the
// coefficients from SampleRate. Each member is a single value that the parameter handler or a reset may
// write while a block runs.
struct EnvelopeFollower
{
  RelaxedAtomic<double> Level{0.0};
  RelaxedAtomic<int32_t> SampleRate{44100};
  RelaxedAtomic<double> Attack{0.0};
  RelaxedAtomic<double> Release{0.0};

  // A coefficient derived from a nonsense rate (0 or negative) is held in 0..1, where the follower stays
  // stable; coefficients of real rates lie inside that range and are unchanged.
  static double StableCoefficient(double c) noexcept { return c >= 0.0 ? (c <= 1.0 ? c : 1.0) : 0.0; }

  // One step towards a (Attack while a is above the level, Release otherwise); returns the new level.
  double Step(double a) noexcept
  {
    const double level = Level;
    const double c = a > level ? static_cast<double>(Attack) : static_cast<double>(Release);
    const double next = (1.0 - c) * a + level * c;
    Level = next;
    return next;
  }
};
