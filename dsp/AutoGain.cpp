#include "dsp/AutoGain.h"
#include "dsp/Decibels.h"
#include "platform/dspfilters/Simd.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Makes the average of a rectified sine read close to its peak (x 2/pi gives 0.99743).
constexpr double kRectifiedSineToPeak = 1.566751070108135;
// 0 on the VU scale is -18 dBFS.
constexpr double kVuOffsetDb = 18.0;
constexpr double kMaxBoostDb = 30.0;
constexpr double kBallisticsMs = 150;
// The largest sample the stages measure: its scaled peak, and their sums of such peaks, stay below the
// largest double with room for rounding. A larger one (no signal comes anywhere near it) counts as silence,
// as a sample that is not a number or infinite does: its peak would overflow to +inf, which the stages would
// keep for good, and the loudest level with them. Taken as a huge level instead, it would hold the meters
// up for seconds and the automatic gain at its lowest until a reset.
constexpr double kLargestMeasured = std::numeric_limits<double>::max() / 2 / kRectifiedSineToPeak;
} // namespace

void AutoGainBase::ProcessGain(const double* const* channels, int frames) noexcept
{
  UpdateGain(MeasureLevel(channels, frames));
}

void AutoGainBase::UpdateGain(double level) noexcept
{
  Level = level;
  // Only a level that may pass both the loudest level and the floor needs its dB reading: one that stays
  // below the larger of them by more than the conversions' rounding cannot, and that is nearly every block.
  const double bound = std::max(static_cast<double>(ReferenceDb), static_cast<double>(FloorDb));
  if (bound != BoundDb)
  {
    BoundDb = bound;
    BoundLevel = FromDb(bound) * (1.0 - 1e-9);
  }
  if (level < BoundLevel) return;
  const double db = ToDb(level);
  if (db > ReferenceDb && db >= FloorDb)
  {
    ReferenceDb = db;
    const double d = TargetDb - db;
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
  if (frames <= 0) return 0.0;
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
      // NaN, infinite and larger than measurable samples are skipped (see kLargestMeasured).
      const double v = std::fabs(channels[c][i]);
      if (v > p && v <= kLargestMeasured) p = v;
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
  return m;
}

double AutoGainVU::ToDb(double level) const noexcept
{
  return kDbPerNeper * std::log(std::fabs(level)) + kVuOffsetDb;
}

double AutoGainVU::FromDb(double db) const noexcept
{
  return std::exp((db - kVuOffsetDb) * kNeperPerDb);
}

void AutoGainVU::ProcessGainPair(AutoGainVU& first, const double* firstChannel, AutoGainVU& second,
                                 const double* secondChannel, int frames) noexcept
{
  using Dsp::simd::V2;
  AutoGainVU* followers[2] = {&first, &second};
  const double* channels[2] = {firstChannel, secondChannel};
  bool plain = frames > 0;
  for (AutoGainVU* f : followers)
    plain = plain && f->Channels == 1 && f->Stage[0].Attack == f->Stage[0].Release &&
            f->Stage[1].Attack == f->Stage[1].Release;
  if (!plain)
  {
    for (int j = 0; j < 2; ++j) followers[j]->ProcessGain(&channels[j], frames);
    return;
  }

  // One channel each and the same coefficient both ways, as the followers are set up: the comparison that
  // picks the coefficient picks the same value either way, so the stages need no branch.
  V2 level0{first.Stage[0].Level, second.Stage[0].Level};
  V2 level1{first.Stage[1].Level, second.Stage[1].Level};
  const V2 c0{first.Stage[0].Attack, second.Stage[0].Attack};
  const V2 c1{first.Stage[1].Attack, second.Stage[1].Attack};
  const V2 rest0 = 1.0 - c0, rest1 = 1.0 - c1;
  V2 m{0.0, 0.0};
  for (int i = 0; i < frames; ++i)
  {
    // NaN, infinite and larger than measurable samples count as silence (see kLargestMeasured).
    V2 p = Dsp::simd::Abs(V2{firstChannel[i], secondChannel[i]});
    p = Dsp::simd::Select(p <= kLargestMeasured, p, V2{0.0, 0.0});
    const V2 a = Dsp::simd::Abs(p * kRectifiedSineToPeak);
    level0 = rest0 * a + level0 * c0;
    level1 = rest1 * Dsp::simd::Abs(level0) + level1 * c1;
    m = Dsp::simd::Select(level1 > m, level1, m);
  }
  for (int j = 0; j < 2; ++j)
  {
    constexpr double kFlushBelow = 1e-100; // as in MeasureLevel
    AutoGainVU& f = *followers[j];
    f.Stage[0].Level = level0[j] < kFlushBelow ? 0.0 : level0[j];
    f.Stage[1].Level = level1[j] < kFlushBelow ? 0.0 : level1[j];
    f.UpdateGain(m[j]);
  }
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
