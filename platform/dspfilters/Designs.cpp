/*
 * Turns filter settings into biquad coefficients: three RBJ cookbook designs (low shelf, peak and
 * low pass) and a Butterworth low-pass cascade built through the bilinear transform. Each design
 * ends in Normalise, which divides by a0, so callers get five coefficients with a0 taken as 1. The
 * RBJ designs first pass their frequency through ClampRbjFrequency.
 */
#include "platform/dspfilters/Designs.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Dsp
{

double ClampRbjFrequency(double f) noexcept
{
  // The negated test also catches NaN, which compares false with everything: 0.6 gives 0.49 and
  // NaN gives kMinRbjFrequency.
  if (!(f > kMinRbjFrequency)) return kMinRbjFrequency;
  return f < kMaxRbjFrequency ? f : kMaxRbjFrequency;
}

namespace
{

BiquadCoefficients Normalise(double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
  // The result holds b0, b1, b2, a1 and a2 in that order.
  const double inv = 1.0 / a0;
  return {b0 * inv, b1 * inv, b2 * inv, a1 * inv, a2 * inv};
}

} // namespace

BiquadCoefficients DesignRbjLowShelf(double normalisedFrequency, double gainDb, double shelfSlope) noexcept
{
  const double w0 = 2.0 * std::numbers::pi * ClampRbjFrequency(normalisedFrequency);
  const double cs = std::cos(w0);
  const double sn = std::sin(w0);
  // 6 dB gives A = 10^0.15, about 1.41, the square root of the full linear gain.
  const double A = std::pow(10.0, gainDb / 40.0);
  // A slope above the steepest monotone shelf would make the root negative; hold it at that limit.
  const double root = std::max(0.0, (A + 1.0 / A) * (1.0 / shelfSlope - 1.0) + 2.0);
  // With slope 1 the root is exactly 2, so alpha = sin(w0) / sqrt(2).
  const double alpha = sn / 2.0 * std::sqrt(root);
  const double sq = 2.0 * std::sqrt(A) * alpha;
  return Normalise(A * ((A + 1.0) - (A - 1.0) * cs + sq), 2.0 * A * ((A - 1.0) - (A + 1.0) * cs),
                   A * ((A + 1.0) - (A - 1.0) * cs - sq), (A + 1.0) + (A - 1.0) * cs + sq,
                   -2.0 * ((A - 1.0) + (A + 1.0) * cs), (A + 1.0) + (A - 1.0) * cs - sq);
}

BiquadCoefficients DesignRbjPeak(double normalisedFrequency, double gainDb, double q) noexcept
{
  const double w0 = 2.0 * std::numbers::pi * ClampRbjFrequency(normalisedFrequency);
  const double cs = std::cos(w0);
  const double alpha = std::sin(w0) / (2.0 * q);
  const double A = std::pow(10.0, gainDb / 40.0);
  return Normalise(1.0 + alpha * A, -2.0 * cs, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * cs, 1.0 - alpha / A);
}

BiquadCoefficients DesignRbjLowPass(double normalisedFrequency, double q) noexcept
{
  const double w0 = 2.0 * std::numbers::pi * ClampRbjFrequency(normalisedFrequency);
  const double cs = std::cos(w0);
  const double alpha = std::sin(w0) / (2.0 * q);
  // At DC (z = 1) the numerator and the denominator both sum to 2(1 - cos w0), so the gain there
  // is 1.
  return Normalise((1.0 - cs) / 2.0, 1.0 - cs, (1.0 - cs) / 2.0, 1.0 + alpha, -2.0 * cs, 1.0 - alpha);
}

std::size_t DesignButterworthLowPass(int order, double sampleRate, double cutoff,
                                     BiquadCoefficients* sections, std::size_t capacity) noexcept
{
  if (order < 1) order = 1;
  // Order 5 gives 3 sections: two pole pairs and one real pole. A smaller capacity cuts this, and
  // the loops below never write past count.
  const std::size_t count = std::min(static_cast<std::size_t>((order + 1) / 2), capacity);
  for (std::size_t s = 0; s < count; ++s) sections[s] = BiquadCoefficients{};

  const double ratio = cutoff / sampleRate;
  // Negated comparisons make a NaN ratio also leave the reset sections in place.
  if (!(ratio > 0.0) || !(ratio < 0.5)) return count;

  // Prewarped analogue cut-off; the prototype's poles lie on the unit circle at angles
  // theta_k = (2k + 1) pi / (2 order) from the imaginary axis, in conjugate pairs.
  const double K = std::tan(std::numbers::pi * ratio);
  const double K2 = K * K;
  const int pairs = order / 2;
  for (int k = 0; k < pairs && static_cast<std::size_t>(k) < count; ++k)
  {
    // For order 4, theta is pi/8 when k = 0 and 3pi/8 when k = 1.
    const double theta = (2.0 * k + 1.0) * std::numbers::pi / (2.0 * order);
    const double damping = 2.0 * K * std::sin(theta);
    // 1 / (s^2 + 2 sin(theta) s + 1) with s = (1/K)(1 - z^-1)/(1 + z^-1); unity gain at DC.
    sections[k] = Normalise(K2, 2.0 * K2, K2, 1.0 + damping + K2, 2.0 * (K2 - 1.0), 1.0 - damping + K2);
  }
  if ((order % 2) != 0 && static_cast<std::size_t>(pairs) < count)
  {
    // The real pole s = -1: 1 / (s + 1).
    sections[pairs] = Normalise(K, K, 0.0, 1.0 + K, K - 1.0, 0.0);
  }
  return count;
}

} // namespace Dsp
