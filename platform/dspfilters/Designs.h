#pragma once

#include "platform/dspfilters/Cascade.h"

#include <cstddef>

namespace Dsp
{

// RBJ designs never place their frequency at or above this fraction of the sample rate: at Nyquist the
// poles reach the unit circle and beyond it they leave it, so the filter would blow up. Designs below
// it are untouched.
inline constexpr double kMaxRbjFrequency = 0.49;
// Lowest normalised frequency an RBJ design uses (0 would put a double pole on z = 1).
inline constexpr double kMinRbjFrequency = 1e-6;

// Normalised frequency as the RBJ designs use it: clamped into [kMinRbjFrequency, kMaxRbjFrequency];
// NaN maps to the lowest value.
double ClampRbjFrequency(double normalisedFrequency) noexcept;

// RBJ Audio EQ Cookbook designs; normalisedFrequency is f / sample rate.
BiquadCoefficients DesignRbjLowShelf(double normalisedFrequency, double gainDb, double shelfSlope) noexcept;
BiquadCoefficients DesignRbjPeak(double normalisedFrequency, double gainDb, double q) noexcept;
BiquadCoefficients DesignRbjLowPass(double normalisedFrequency, double q) noexcept;

// Butterworth low-pass of the given order through the bilinear transform with prewarping: order / 2
// second-order sections followed, for an odd order, by one first-order section, written to
// sections[0 .. (order + 1) / 2 - 1]. A cut-off at or above Nyquist (where the prewarped frequency is
// infinite), at or below 0, or not finite gives pass-through sections: such a filter has nothing to
// remove. Returns the number of sections written.
std::size_t DesignButterworthLowPass(int order, double sampleRate, double cutoff,
                                     BiquadCoefficients* sections, std::size_t capacity) noexcept;

} // namespace Dsp
