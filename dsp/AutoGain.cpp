#include "dsp/AutoGain.h"
#include "dsp/Decibels.h"

#include <algorithm>
#include <cmath>

namespace
{
// Makes the average of a rectified sine read close to its peak (x 2/pi gives 0.99743).
constexpr double kRectifiedSineToPeak = 1.566751070108135;
// 0 on the VU scale is -18 dBFS.
constexpr double kVuOffsetDb = 18.0;
constexpr double kMaxBoostDb = 30.0;
constexpr double kBallisticsMs = 150;
} // namespace

void AutoGainBase::ProcessGain(const double* const* channels, int frames) noexcept
{
  const double level = MeasureLevel(channels, frames);
  LevelDb = level;
  if (level > ReferenceDb && level >= FloorDb)
  {
    ReferenceDb = level;
    const double d = TargetDb - level;
    SuggestedGain = std::exp(std::min(kMaxBoostDb, d) * kNeperPerDb);
  }
}

void AutoGainBase::ResetState()
{
  std::lock_guard<std::mutex> lock(ResetLock);
  ResetStateWithoutLock();
}

void AutoGainBase::ResetStateWithoutLock() noexcept
{
  SuggestedGain = 1.0;
  ReferenceDb = -100.0;
  ResetBallistics();
}

void AutoGainBase::SetTimeConstants(int rate, bool takeLock)
{
  SampleRate = rate;
  // No gain smoother is kept: nothing in this system applies or reads a smoothed gain.
  SetRate(rate);
  if (takeLock)
    ResetState();
  else
    ResetStateWithoutLock();
}

double AutoGainVU::MeasureLevel(const double* const* channels, int frames)
{
  if (frames <= 0) return -std::numeric_limits<double>::infinity();
  const int count = channels != nullptr ? static_cast<int>(Channels) : 0;

  // Stage levels and coefficients live in locals for the block; a reset that lands mid-block is
  // superseded by this block's result.
  double level0 = Stage[0].Level, level1 = Stage[1].Level;
  const double attack0 = Stage[0].Attack, release0 = Stage[0].Release;
  const double attack1 = Stage[1].Attack, release1 = Stage[1].Release;
  double m = 0.0;
  for (int i = 0; i < frames; ++i)
  {
    double p = 0.0;
    for (int c = 0; c < count; ++c)
    {
      // NaN and infinite samples are skipped: they would stick in the stages and in ReferenceDb.
      const double v = std::fabs(channels[c][i]);
      if (v > p && v <= std::numeric_limits<double>::max()) p = v;
    }
    const double a = std::fabs(p * kRectifiedSineToPeak);
    const double c0 = a > level0 ? attack0 : release0;
    level0 = (1.0 - c0) * a + level0 * c0;
    const double b = std::fabs(level0);
    const double c1 = b > level1 ? attack1 : release1;
    level1 = (1.0 - c1) * b + level1 * c1;
    m = std::max(m, level1);
  }
  // After a long silence the stages would decay into denormal numbers, which are slow on most CPUs;
  // far below anything measurable (-1982 dB) they are set to 0, which reads minus infinity.
  constexpr double kFlushBelow = 1e-100;
  Stage[0].Level = level0 < kFlushBelow ? 0.0 : level0;
  Stage[1].Level = level1 < kFlushBelow ? 0.0 : level1;
  return kDbPerNeper * std::log(std::fabs(m)) + kVuOffsetDb;
}

void AutoGainVU::SetRate(int rate)
{
  // A fall of 60 dB in 150 ms, the same both ways.
  const double coefficient =
      EnvelopeFollower::StableCoefficient(std::pow(0.001, 1.0 / (rate * kBallisticsMs * 0.001)));
  for (auto& stage : Stage)
  {
    stage.SampleRate = rate;
    stage.Attack = coefficient;
    stage.Release = coefficient;
    stage.Level = 0.0;
  }
}

void AutoGainVU::ResetBallistics()
{
  for (auto& stage : Stage) stage.Level = 0.0;
}
