#include "dsp/VintageOptoCompressor.h"
#include "dsp/Decibels.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kThresholdRangeDb = -40.0;
constexpr double kMaxMakeupDb = 20.0;
// Detector pre-emphasis and low-pass.
constexpr double kPeakHz = 6000.0;
constexpr double kPeakGainDb = 7.0;
constexpr double kPeakQ = 0.6;
constexpr double kLowPassHz = 11000.0;
constexpr double kLowPassQ = 0.707;
// Share of the raw input in the detector in "Limit" mode.
constexpr double kLimitRawShare = 0.04;
constexpr double kKneeWidthPerDb = -0.3;
} // namespace

VintageOptoCompressor::VintageOptoCompressor()
{
  EmbeddedAnalog.SetModel(AnalogModels::ModelValve);
}

void VintageOptoCompressor::DeriveFollowerCoefficients() noexcept
{
  for (int j = 0; j < 2; ++j)
  {
    // Fast: falls by 60 dB in 50 ms while rising and in 900 ms while falling.
    const double rf = static_cast<double>(FastEnvelope[j].SampleRate);
    FastEnvelope[j].Attack = EnvelopeFollower::StableCoefficient(std::pow(0.001, 1.0 / (rf * 50 * 0.001)));
    FastEnvelope[j].Release = EnvelopeFollower::StableCoefficient(std::pow(0.001, 1.0 / (rf * 900 * 0.001)));
    // Slow: time constants of 50 ms and 7.2 s.
    const double rs = static_cast<double>(SlowEnvelope[j].SampleRate);
    SlowEnvelope[j].Attack = EnvelopeFollower::StableCoefficient(std::exp(-1.0 / (rs * 0.05)));
    SlowEnvelope[j].Release = EnvelopeFollower::StableCoefficient(std::exp(-1.0 / (rs * 7.2)));
  }
}

void VintageOptoCompressor::UpdateParam(int index)
{
  if (index == 3) Threshold = Params[3] * kThresholdRangeDb;
  DeriveFollowerCoefficients();
}

void VintageOptoCompressor::SetRate(int rate)
{
  SampleRate = rate;
  EmbeddedAnalog.SetRate(InternalRate(rate, Oversampling));
  AudioCompressor::ResetFilters();
  const double r = rate;
  for (int j = 0; j < 2; ++j)
  {
    PeakFilter[j].Setup(kPeakHz / r, kPeakGainDb, kPeakQ);
    LowPassFilter[j].Setup(kLowPassHz / r, kLowPassQ);
  }
  const int32_t followerRate = InternalRate(rate, Oversampling);
  for (int j = 0; j < 2; ++j)
  {
    FastEnvelope[j].SampleRate = followerRate;
    SlowEnvelope[j].SampleRate = followerRate;
  }
  // The time constants must fit the rate the followers now run at, whatever the history of parameter
  // sets; otherwise attack and release would keep the speed of the previous rate.
  DeriveFollowerCoefficients();
}

void VintageOptoCompressor::Refresh()
{
  SetRate(SampleRate);
}

void VintageOptoCompressor::ProcessInterleaved(double* buffer, const double* /*second*/, int frames)
{
  const double p = Params[3];
  double makeup = 1.0;
  if (AutoMakeup)
  {
    const double T = Threshold;
    const double c = (0.25 * (0.0 - T) + T) * p;
    makeup = std::exp(kNeperPerDb * std::fabs(std::max(-kMaxMakeupDb, c)));
  }
  MinGain = 1.0;
  const bool limit = LimitMode;
  const double e = limit ? kLimitRawShare : 0.0;
  const double k = limit ? 1.0 - kLimitRawShare : 1.0;
  if (frames <= 0) return;

  const double T = Threshold;
  const double W = kKneeWidthPerDb * T;
  const double lower = T - 0.5 * W;
  const double upper = 0.5 * W + T;

  double minGain = 1.0;
  for (int i = 0; i < frames; ++i)
  {
    const int32_t selector = ChannelSelector;
    if (selector == 0) ChannelGain[0] = 1.0;
    if (selector == 1) ChannelGain[1] = 1.0;
    const double G0 = ChannelGain[0];
    const double G1 = ChannelGain[1];
    const double x0 = buffer[2 * i];
    const double x1 = buffer[2 * i + 1];

    double d[2];
    d[0] = e * x0 + k * (G0 * x0);
    buffer[2 * i] = (G0 * x0) * makeup;
    int detectors = 1;
    if (Unlinked)
    {
      d[1] = e * x1 + k * (G1 * x1);
      buffer[2 * i + 1] = (G1 * x1) * makeup;
      detectors = 2;
    }
    else
    {
      // Linked detection sums the channels: the same signal in both drives it 6 dB hotter.
      d[0] = d[0] + (k * (G0 * x1) + e * x1);
      buffer[2 * i + 1] = (G0 * x1) * makeup;
    }

    for (int j = 0; j < detectors; ++j)
    {
      const double a = std::fabs(LowPassFilter[j].Tick(PeakFilter[j].Tick(d[j])));
      const double fast = FastEnvelope[j].Step(a);
      const double slow = SlowEnvelope[j].Step(a);
      const double L = 0.5 * fast + 0.5 * slow;
      const double level = kDbPerNeper * std::log(std::fabs(L));
      double P;
      if (W > 0.0 && lower < level && level < upper)
        P = ((level - lower) / W) * 0.5 * (lower - level); // the knee of an infinite ratio
      else
        P = std::min(Threshold - level, 0.0);
      const double g = std::exp(kNeperPerDb * P);
      double gain = g * g * g;
      if (!std::isfinite(gain))
      {
        // A non-finite input reached the detector: start it afresh instead of staying poisoned.
        PeakFilter[j].ClearHistory();
        LowPassFilter[j].ClearHistory();
        FastEnvelope[j].Level = 0.0;
        SlowEnvelope[j].Level = 0.0;
        gain = 1.0;
      }
      ChannelGain[j] = gain;
    }
    minGain = std::min(minGain, std::min<double>(ChannelGain[1], ChannelGain[0]));
  }
  MinGain = minGain;
}
