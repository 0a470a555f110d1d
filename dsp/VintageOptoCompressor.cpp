#include "dsp/VintageOptoCompressor.h"
#include "dsp/Decibels.h"
#include "platform/core/InstructionSet.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kThresholdRangeDb = -40.0;
// Detector pre-emphasis and low-pass.
constexpr double kPeakHz = 6000.0;
constexpr double kPeakGainDb = 7.0;
constexpr double kPeakQ = 0.6;
constexpr double kLowPassHz = 11000.0;
constexpr double kLowPassQ = 0.707;
inline void RunFrames(VintageOptoCompressor& c, double* buffer, int frames) noexcept
{
  VintageOptoCompressor::Frames run(c);
  if (frames <= 0) return;
  for (int i = 0; i < frames; ++i) run.Frame(buffer[2 * i], buffer[2 * i + 1]);
  run.Finish();
}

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

const VintageOptoCompressor::StretchConstants& VintageOptoCompressor::CurrentStretchConstants() noexcept
{
  const double threshold = Threshold;
  const double amount = Params[3];
  const bool autoMakeup = AutoMakeup;
  // NaN keys never compare equal, so a NaN setting derives again each time, as it always did.
  if (threshold == Stretch.Threshold && amount == Stretch.Amount && autoMakeup == Stretch.AutoMakeup)
    return Stretch;
  Stretch.Threshold = threshold;
  Stretch.Amount = amount;
  Stretch.AutoMakeup = autoMakeup;
  // With "Auto makeup gain": 10^(min(20, 30 p^2) / 20) for p = Params[3]; otherwise 1.
  const double m = (0.25 * (0.0 - threshold) + threshold) * amount;
  Stretch.Makeup =
      autoMakeup ? std::exp(kNeperPerDb * std::fabs(std::max(-opto_detail::kMaxMakeupDb, m))) : 1.0;
  Stretch.Law = opto_detail::GainLaw(threshold);
  return Stretch;
}

void VintageOptoCompressor::Refresh()
{
  SetRate(SampleRate);
}

void VintageOptoCompressor::ProcessInterleaved(double* buffer, const double* /*second*/, int frames)
{
  // The instruction sets differ only in how the frames are compiled.
  const auto run = [&] { RunFrames(*this, buffer, frames); };
  iplug::RunWithInstructionSet(run, run);
}
