#pragma once

#include "dsp/AudioCompressor.h"
#include "dsp/Decibels.h"
#include "dsp/EnvelopeFollower.h"
#include "dsp/RelaxedAtomic.h"
#include "platform/dspfilters/Filters.h"
#include "platform/dspfilters/Simd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace opto_detail
{
inline constexpr double kMaxMakeupDb = 20.0;
// Share of the raw input in the detector in "Limit" mode.
inline constexpr double kLimitRawShare = 0.04;
inline constexpr double kKneeWidthPerDb = -0.3;

// The gain law for one block: the knee from the threshold at the block's start, the plain law from the
// threshold read afresh for each frame. Levels are compared as linear detector values, so that the
// logarithm and the exponential run only inside the knee. The detector value comes as the sum of the
// two followers, twice their mean; the bounds are doubled instead (exactly: a power of two).
class GainLaw
{
public:
  explicit GainLaw(double threshold) noexcept
      : Width(kKneeWidthPerDb * threshold), Lower(threshold - 0.5 * Width)
  {
    const double upper = 0.5 * Width + threshold;
    if (Width > 0.0)
    {
      KneeLow = 2.0 * std::exp(Lower / kDbPerNeper);
      KneeHigh = 2.0 * std::exp(upper / kDbPerNeper);
    }
  }

  // The linear gain, cubed, for the followers' sum with the plain law's threshold t.
  double Gain(double sum, double t) noexcept
  {
    const double magnitude = std::fabs(sum);
    if (KneeLow < magnitude && magnitude < KneeHigh)
    {
      // The knee of an infinite ratio: P = -(level - lower)^2 / (2 W).
      const double level = kDbPerNeper * std::log(0.5 * magnitude);
      const double P = ((level - Lower) / Width) * 0.5 * (Lower - level);
      const double g = std::exp(kNeperPerDb * P);
      return g * g * g;
    }
    if (t != Threshold)
    {
      Threshold = t;
      Factor = 2.0 * std::exp(kNeperPerDb * t);
    }
    // At or below the threshold the law gives 0 dB, exactly 1; silence too.
    if (magnitude <= Factor) return 1.0;
    // Above it P = t - 20 log10 L, so exp(P x kNeperPerDb) is exp(t x kNeperPerDb) / L: one division
    // instead of a logarithm and an exponential on the feedback path. The two constants' product is
    // 1 - 2e-14, which makes the gains differ from the logarithmic form by less than 1e-12.
    const double g = Factor / magnitude;
    return g * g * g; // NaN for a NaN detector, which the caller handles
  }

private:
  double Width;
  double Lower;
  double KneeLow = std::numeric_limits<double>::infinity(); // no knee unless Width > 0
  double KneeHigh = -std::numeric_limits<double>::infinity();
  double Threshold = std::numeric_limits<double>::quiet_NaN();
  double Factor = 0.0; // 2 exp(kNeperPerDb x Threshold)
};

} // namespace opto_detail

// Levelling compressor in the manner of an optical cell: a feedback detector (pre-emphasis peak and a
// low-pass), a fast and a very slow follower averaged per detector, a soft-knee limiting law whose gain
// is cubed, automatic make-up tied to the peak reduction, linked or unlinked detection and a channel
// selector that leaves one channel at unity gain.
class VintageOptoCompressor final : public AudioCompressor
{
public:
  VintageOptoCompressor();
  ~VintageOptoCompressor() = default;

  void SetRate(int rate) override;
  void UpdateParam(int index) override;
  void ProcessInterleaved(double* buffer, const double* second, int frames) override;
  void Refresh() override;

  // The frames of one stretch of processing, with every state that carries from frame to frame in
  // locals; Finish puts it back. ProcessInterleaved runs it, and so can a caller that interleaves the
  // compressor with other stages.
  class Frames;

  // Threshold in dB: Params[3] x -40.
  RelaxedAtomic<double> Threshold{0.0};
  RelaxedAtomic<bool> LimitMode{false};
  RelaxedAtomic<bool> AutoMakeup{false};
  RelaxedAtomic<bool> Unlinked{false};
  // Linear gains of channel 0 and 1, applied to the next frame.
  RelaxedAtomic<double> ChannelGain[2] = {1.0, 1.0};
  // 0 or 1: that channel is held at unity gain; any other value: none.
  RelaxedAtomic<int32_t> ChannelSelector{-1};
  EnvelopeFollower FastEnvelope[2];
  EnvelopeFollower SlowEnvelope[2];
  Dsp::BiquadPeak<1> PeakFilter[2];
  Dsp::BiquadLowPass<1> LowPassFilter[2];

private:
  // Derives the four followers' coefficients from their own SampleRate.
  void DeriveFollowerCoefficients() noexcept;

  // What a stretch of processing derives from the settings: the make-up gain and the gain law, kept while
  // the threshold, the peak reduction and "Auto makeup gain" stay as they were. Touched only by processing.
  struct StretchConstants
  {
    double Threshold = std::numeric_limits<double>::quiet_NaN();
    double Amount = std::numeric_limits<double>::quiet_NaN(); // Params[3]
    bool AutoMakeup = false;
    double Makeup = 1.0;
    opto_detail::GainLaw Law{0.0};
  };
  StretchConstants Stretch;
  // Stretch, derived again first when what it depends on has changed.
  const StretchConstants& CurrentStretchConstants() noexcept;
};

namespace opto_detail
{
// One detector: its filters, its two followers and their coefficients. The followers travel together in
// the two lanes of one vector (fast, slow).
struct Detector
{
  using V2 = Dsp::simd::V2;
  Dsp::BiquadSection Peak;
  Dsp::BiquadSection LowPass;
  V2 Levels;
  V2 Start; // the levels when the stretch started
  V2 Attack, Release, AttackRest, ReleaseRest; // coefficients, and 1 - coefficient

  Detector(const VintageOptoCompressor& c, int j) noexcept
      : Peak(c.PeakFilter[j].Section()), LowPass(c.LowPassFilter[j].Section()),
        Levels{c.FastEnvelope[j].Level, c.SlowEnvelope[j].Level}, Start(Levels),
        Attack{c.FastEnvelope[j].Attack, c.SlowEnvelope[j].Attack},
        Release{c.FastEnvelope[j].Release, c.SlowEnvelope[j].Release}, AttackRest(1.0 - Attack),
        ReleaseRest(1.0 - Release)
  {
  }

  // One detector input d through the filters and the followers; returns the followers' sum. The caller
  // gives the peak filter's b0 x d as a product late x early, late being what the feedback loop waits for
  // (the gain, or the detector input in "Limit" mode): the input enters each filter last, and the low-pass
  // output is written through the peak filter's, rest + b0 (peak rest + late x early), so that the loop
  // waits for one multiply-add from late to the low-pass output instead of two. Both candidates of each
  // follower step are formed before the comparison picks one, without a branch (the comparison flips
  // with every half-wave), and picked in the floating-point domain.
  double Step(double d, double late, double early) noexcept
  {
    const double peakRest =
        Peak.k.b1 * Peak.x1 + Peak.k.b2 * Peak.x2 - Peak.k.a1 * Peak.y1 - Peak.k.a2 * Peak.y2 + Dsp::kDenormalGuard;
    const double lowPassRest = LowPass.k.b1 * LowPass.x1 + LowPass.k.b2 * LowPass.x2 - LowPass.k.a1 * LowPass.y1 -
                               LowPass.k.a2 * LowPass.y2 + Dsp::kDenormalGuard;
    const double p = peakRest + late * early;
    const double q = (lowPassRest + LowPass.k.b0 * peakRest) + late * (LowPass.k.b0 * early);
    Peak.x2 = Peak.x1;
    Peak.x1 = d;
    Peak.y2 = Peak.y1;
    Peak.y1 = p;
    LowPass.x2 = LowPass.x1;
    LowPass.x1 = p;
    LowPass.y2 = LowPass.y1;
    LowPass.y1 = q;
    const V2 a = Dsp::simd::Splat<V2>(std::fabs(q));
    const V2 up = AttackRest * a + Levels * Attack;
    const V2 down = ReleaseRest * a + Levels * Release;
    Levels = a > Levels ? up : down;
    return Levels[0] + Levels[1];
  }

  // The new gain for input d (b0 x d = late x early): the law for the level, or unity while a non-finite
  // input restarts the detector instead of leaving it poisoned.
  double Gain(GainLaw& law, double d, double late, double early, double threshold) noexcept
  {
    const double gain = law.Gain(Step(d, late, early), threshold);
    if (std::isfinite(gain)) return gain;
    Peak.x1 = Peak.x2 = Peak.y1 = Peak.y2 = 0.0;
    LowPass.x1 = LowPass.x2 = LowPass.y1 = LowPass.y2 = 0.0;
    Levels = V2{0.0, 0.0};
    return 1.0;
  }

  // The state goes back; a follower level that the parameter handler reset meanwhile keeps the reset.
  void WriteBack(VintageOptoCompressor& c, int j) const noexcept
  {
    c.PeakFilter[j].SetSection(Peak);
    c.LowPassFilter[j].SetSection(LowPass);
    c.FastEnvelope[j].Level.StoreUnlessChanged(Start[0], Levels[0]);
    c.SlowEnvelope[j].Level.StoreUnlessChanged(Start[1], Levels[1]);
  }
};
} // namespace opto_detail

class VintageOptoCompressor::Frames
{
public:
  // The block's constants: the make-up gain, the Limit mix and the knee; the reported gain starts at 1.
  explicit Frames(VintageOptoCompressor& c) noexcept
      : Owner(c), Makeup(c.CurrentStretchConstants().Makeup), Limit(c.LimitMode), Law(c.Stretch.Law),
        Detector0(c, 0), Detector1(c, 1), GainStart{c.ChannelGain[0], c.ChannelGain[1]}, G0(GainStart[0]),
        G1(GainStart[1])
  {
    c.MinGain = 1.0;
  }

  // One frame in place. The gains computed from a frame act on the next one: the detector hears the
  // compressor's own output (before make-up). In "Compress" mode the raw share e is 0 and k is 1, which
  // leaves the detector input the gained signal itself: G x0 + G x1 when linked, formed as G (x0 + x1),
  // the gain as the last factor on the feedback path.
  void Frame(double& x0, double& x1) noexcept
  {
    using opto_detail::kLimitRawShare;
    constexpr double e = kLimitRawShare, k = 1.0 - kLimitRawShare;
    const int32_t selector = Owner.ChannelSelector;
    if (selector == 0) G0 = 1.0;
    if (selector == 1) G1 = 1.0;
    const double in0 = x0, in1 = x1;
    const double b00 = Detector0.Peak.k.b0;
    x0 = (G0 * in0) * Makeup;
    if (Owner.Unlinked)
    {
      x1 = (G1 * in1) * Makeup;
      const double b01 = Detector1.Peak.k.b0;
      const double d0 = Limit ? e * in0 + k * (G0 * in0) : G0 * in0;
      const double d1 = Limit ? e * in1 + k * (G1 * in1) : G1 * in1;
      const double threshold = Owner.Threshold;
      // b0 x d: d b0 in "Limit" mode, G (b0 x) otherwise.
      const double f0 = Limit ? d0 : G0, v0 = Limit ? b00 : b00 * in0;
      const double f1 = Limit ? d1 : G1, v1 = Limit ? b01 : b01 * in1;
      G0 = Detector0.Gain(Law, d0, f0, v0, threshold);
      G1 = Detector1.Gain(Law, d1, f1, v1, threshold);
    }
    else
    {
      // Linked detection sums the channels: the same signal in both drives it 6 dB hotter.
      x1 = (G0 * in1) * Makeup;
      const double s = in0 + in1;
      const double d0 = Limit ? (e * in0 + k * (G0 * in0)) + (k * (G0 * in1) + e * in1) : G0 * s;
      const double f0 = Limit ? d0 : G0, v0 = Limit ? b00 : b00 * s;
      G0 = Detector0.Gain(Law, d0, f0, v0, Owner.Threshold);
    }
    MinGain = std::min(MinGain, std::min(G1, G0));
  }

  // The reported gain is the smallest from here on.
  void RestartReport() noexcept { MinGain = 1.0; }

  // The state goes back; a gain or follower level that the parameter handler reset meanwhile keeps the
  // reset. The reported gain is the smallest of the stretch, or from its restart on.
  void Finish() noexcept
  {
    Detector0.WriteBack(Owner, 0);
    Detector1.WriteBack(Owner, 1);
    Owner.ChannelGain[0].StoreUnlessChanged(GainStart[0], G0);
    Owner.ChannelGain[1].StoreUnlessChanged(GainStart[1], G1);
    Owner.MinGain = MinGain;
    // The plain law's threshold factor carries over to the next stretch.
    Owner.Stretch.Law = Law;
  }

private:
  VintageOptoCompressor& Owner;
  double Makeup;
  bool Limit;
  opto_detail::GainLaw Law;
  opto_detail::Detector Detector0, Detector1;
  double GainStart[2];
  double G0, G1;
  double MinGain = 1.0;
};
