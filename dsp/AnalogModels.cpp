#include "dsp/AnalogModels.h"
#include "dsp/Decibels.h"

#include "dsp/TubeCurveTables.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace
{
constexpr double kTiny = 1e-23; // keeps the one-pole recursions off denormals
// Shifts the asymmetric curve so that 0 maps to 0: 1 - 2 tanh(0.5).
constexpr double kAsymmetricOffset = 0.07576568547998053;
constexpr double kAsymmetricGain = 1.25458;
// Hiss: uniform noise in [-1, 1) at -106 dB.
constexpr float kRandScale = 1.0f / 1073741824.0f; // 2^-30
constexpr double kHissLevel = 5.011872336273938e-6;
// Valve stage: the plate's resting offset and the output scale (negative: the stage inverts once more).
constexpr double kPlateOffset = 2.7836976224926957;
constexpr double kValveOutputScale = -6.018662628995521;
constexpr double kFeedbackCornerHz = 20.0;

double OnePoleCoefficient(double cornerHz, double sampleRate) noexcept
{
  const float ratio = static_cast<float>(cornerHz) / static_cast<float>(sampleRate);
  // A rate of 0 or below has no meaningful corner; a pole outside the unit circle would blow up, so such
  // a filter gets the pole at 0.
  if (!(ratio >= 0.0f)) return 0.0;
  return std::exp(-2.0 * std::numbers::pi * static_cast<double>(ratio));
}
} // namespace

void OnePole::SetLowPass(double cornerHz, double sampleRate) noexcept
{
  const double c = OnePoleCoefficient(cornerHz, sampleRate);
  b0 = 1.0 - c;
  b1 = 0.0;
  a1 = c;
}

void OnePole::SetHighPass(double cornerHz, double sampleRate) noexcept
{
  const double c = OnePoleCoefficient(cornerHz, sampleRate);
  b0 = (1.0 + c) / 2.0;
  b1 = -(1.0 + c) / 2.0;
  a1 = c;
}

void OnePole::Clear() noexcept
{
  x1[0] = x1[1] = 0.0;
  y1[0] = y1[1] = 0.0;
}

AnalogModels::AnalogModels()
    : Drive(std::exp(18.0 * kNeperPerDb)), Variance(static_cast<double>(std::rand() % 20 - 9) / 100.0)
{
}

double AnalogModels::EffectiveRate() const noexcept
{
  return static_cast<double>(SampleRate) * Oversampling;
}

void AnalogModels::DesignDcBlock() noexcept
{
  DcBlock.SetHighPass(80.0 * Amount + (10.0 * Variance + 10.0), EffectiveRate());
}

void AnalogModels::SetAmount(double amount)
{
  Amount = amount;
  DesignDcBlock();
  Drive = std::exp((amount * -0.5 * DriveDb + DriveDb) * kNeperPerDb);
}

void AnalogModels::SetModel(int model)
{
  Model = model;
  if (ActiveModel != model)
  {
    SilentCount = 0;
    ActiveModel = model;
  }
}

void AnalogModels::UpdateCoefficients()
{
  // The effective rate in whole hertz for the valve stages.
  const int32_t n = InternalRate(SampleRate, Oversampling);
  DesignDcBlock();
  const TubeCurveTable& table = *TubeCurveTables[0];
  for (TubeStage& s : Tube)
  {
    s.SampleRate = n;
    s.CurveTable = 0;
    s.InputLowPassHz = static_cast<double>(table.Header.InputCornerHz);
    s.InputFilter.SetLowPass(s.InputLowPassHz, s.SampleRate);
    s.R2 = 100000.0;
    s.R1 = 2700.0;
    s.Bias = 2.2;
    s.FeedbackFilter.SetLowPass(kFeedbackCornerHz, s.SampleRate);
    s.NoFeedback = false;
    s.NoOutputFilter = true;
    s.OutputHighPassHz = 0;
    s.OutputFilter.SetHighPass(s.OutputHighPassHz, s.SampleRate);
    s.Reference = 334.0;
    s.InputFilter.Clear();
    s.FeedbackFilter.Clear();
    s.OutputFilter.Clear();
  }
  Drive = std::exp((Amount * -0.5 * DriveDb + DriveDb) * kNeperPerDb);
}

double AnalogModels::TubeStageTick(TubeStage& s, double x) noexcept
{
  const double y = s.InputFilter.Tick(x + kTiny);
  const double g = (s.R1 / s.R2) * s.Plate + kTiny;
  const double f = s.FeedbackFilter.Tick(g);
  const double r = s.NoFeedback ? 0.0 : f;
  const double u = y + r - s.Bias;

  const TubeCurveTable& t = *TubeCurveTables[s.CurveTable == 1 ? 1 : 0];
  const int32_t count = t.Header.Count;
  const double pos =
      (u - static_cast<double>(t.Header.LowestInput)) * static_cast<double>(t.Header.PointsPerUnit);
  double v;
  if (!(pos > -1.0)) // also NaN: truncation would give an index below 0
    v = t.Values[0];
  else if (pos >= count - 1)
    v = t.Values[count - 1];
  else
  {
    // Positions between -1 and 0 truncate to 0 and extrapolate from values 0 and 1.
    const int32_t i = static_cast<int32_t>(pos);
    const double w = pos - i;
    v = (1.0 - w) * t.Values[i] + w * t.Values[i + 1];
  }

  s.Plate = ((s.R2 / s.R1) * s.Bias - s.Reference) + v - kPlateOffset;
  if (s.NoOutputFilter) return s.Plate / s.Reference * kValveOutputScale;
  const double z = s.OutputFilter.Tick(s.Plate + kTiny);
  return z / s.Reference * kValveOutputScale;
}

void AnalogModels::ProcessInterleaved(double* buffer, int frames)
{
  const int values = 2 * (frames > 0 ? frames : 0);
  if (values != 0)
  {
    const double inverseDrive = 1.0 / Drive;
    for (int i = 0; i < values; ++i) buffer[i] *= inverseDrive;
  }

  switch (Model)
  {
  case ModelValve:
    for (int i = 0; i < values; i += 2)
    {
      buffer[i] = TubeStageTick(Tube[0], buffer[i]);
      buffer[i + 1] = TubeStageTick(Tube[1], buffer[i + 1]);
    }
    break;
  case ModelAsymmetricTanh:
    for (int i = 0; i < values; ++i)
      buffer[i] = (2.0 * std::tanh(0.5 * buffer[i] + 0.5) - 1.0 + kAsymmetricOffset) * kAsymmetricGain;
    break;
  case ModelTanh:
    for (int i = 0; i < values; ++i) buffer[i] = std::tanh(buffer[i]);
    break;
  default:
    break;
  }

  if (HissOn)
  {
    for (int i = 0; i < values; ++i)
    {
      const float noise = static_cast<float>(std::rand()) * kRandScale - 1.0f;
      buffer[i] += noise * kHissLevel;
    }
  }

  for (int i = 0; i < values; i += 2)
  {
    buffer[i] = DcBlock.Tick(buffer[i] + kTiny, 0);
    buffer[i + 1] = DcBlock.Tick(buffer[i + 1] + kTiny, 1);
  }

  for (int i = 0; i < values; ++i) buffer[i] *= Drive;

  if (SilentCount < SilentLimit)
  {
    for (int i = 0; i < values; ++i) buffer[i] *= 0.0;
    ++SilentCount;
  }

  // A non-finite input would otherwise stay in the recursions and silence the stage for good.
  double state = DcBlock.x1[0] + DcBlock.x1[1] + DcBlock.y1[0] + DcBlock.y1[1];
  for (const TubeStage& s : Tube)
    state += s.Plate + s.InputFilter.x1[0] + s.InputFilter.y1[0] + s.FeedbackFilter.x1[0] +
             s.FeedbackFilter.y1[0] + s.OutputFilter.x1[0] + s.OutputFilter.y1[0];
  if (!std::isfinite(state))
  {
    DcBlock.Clear();
    for (TubeStage& s : Tube)
    {
      s.Plate = 0.0;
      s.InputFilter.Clear();
      s.FeedbackFilter.Clear();
      s.OutputFilter.Clear();
    }
  }
}
