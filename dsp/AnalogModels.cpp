/*
 * Configures and runs the analog colouring. SetAmount, SetModel and UpdateCoefficients write the
 * per-instance settings: the drive, the DC high-pass and the two valve stages. UpdateCoefficients
 * then derives TubeConstants from those stages, which a pass of frames only reads.
 * ProcessInterleaved hands a stereo interleaved buffer to a Frames object, which copies all
 * running state into locals, processes each frame as a two-double vector and writes the state back
 * in Finish.
 */
#include "dsp/AnalogModels.h"
#include "dsp/Decibels.h"

#include "dsp/TubeCurveTables.h"

#include "platform/core/InstructionSet.h"
#include "platform/dspfilters/Simd.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace
{
constexpr double kFeedbackCornerHz = 20.0;

double OnePoleCoefficient(double cornerHz, double sampleRate) noexcept
{
  const float ratio = static_cast<float>(cornerHz) / static_cast<float>(sampleRate);
  // A rate of 0 or below has no meaningful corner; a pole outside the unit circle would blow up, so such
  // a filter gets the pole at 0.
  if (!(ratio >= 0.0f)) return 0.0;
  // At 20 Hz and 44100 Hz the ratio is about 0.000454 and c is about 0.99715, so the low-pass b0
  // is about 0.00285.
  return std::exp(-2.0 * std::numbers::pi * static_cast<double>(ratio));
}
// Each instance's hiss starts at a scrambled count of the instances made before it, far apart from every
// other instance's in the generator's 2^64 cycle.
uint64_t NextHissSeed() noexcept
{
  static std::atomic<uint64_t> made{0};
  return analog_detail::Scramble(made.fetch_add(1, std::memory_order_relaxed) + 0x5851F42D4C957F2Dull);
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
    : Drive(std::exp(18.0 * kNeperPerDb)), Variance(static_cast<double>(std::rand() % 20 - 9) / 100.0),
      HissState(NextHissSeed())
{
}

double AnalogModels::EffectiveRate() const noexcept
{
  return static_cast<double>(SampleRate) * Oversampling;
}

void AnalogModels::DesignDcBlock() noexcept
{
  // The corner is 80 x Amount + 10 x Variance + 10 Hz: about 9.1 to 11 Hz at amount 0 and 89.1 to
  // 91 Hz at amount 1, depending on the instance.
  DcBlock.SetHighPass(80.0 * Amount + (10.0 * Variance + 10.0), EffectiveRate());
}

void AnalogModels::SetAmount(double amount)
{
  Amount = amount;
  DesignDcBlock();
  // The drive in dB is DriveDb x (1 - Amount / 2): 18 dB at amount 0 and 9 dB at amount 1. Frames
  // divides by it before the saturation and multiplies after, so a lower drive sends a hotter
  // signal into the curve.
  Drive = std::exp((amount * -0.5 * DriveDb + DriveDb) * kNeperPerDb);
}

void AnalogModels::SetModel(int model)
{
  Model = model;
  // Setting the same model again leaves SilentCount alone; only a real change restarts the silent
  // calls.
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
    // A 0 Hz corner gives c = 1 (b0 = 1, b1 = -1, a1 = 1), and NoOutputFilter keeps this filter
    // out of the signal path.
    s.OutputHighPassHz = 0;
    s.OutputFilter.SetHighPass(s.OutputHighPassHz, s.SampleRate);
    s.Reference = 334.0;
    // Only the filter histories are cleared; each stage's Plate keeps its value.
    s.InputFilter.Clear();
    s.FeedbackFilter.Clear();
    s.OutputFilter.Clear();
  }
  // This must follow the stage settings above, because ValveConstants copies the filters'
  // coefficients and the resistor ratios at this moment.
  TubeConstants = analog_detail::ValveConstants(Tube[0], Tube[1]);
  Drive = std::exp((Amount * -0.5 * DriveDb + DriveDb) * kNeperPerDb);
}

analog_detail::ValveConstants::ValveConstants(const TubeStage& left, const TubeStage& right) noexcept
{
  const TubeStage* stages[2] = {&left, &right};
  for (int c = 0; c < 2; ++c)
  {
    const TubeStage& s = *stages[c];
    const int table = s.CurveTable == 1 ? 1 : 0;
    const TubeCurveHeader& header = TubeCurveTables[table]->Header;
    Table[c] = TubeCurveSegments(table);
    Last[c] = header.Count - 1;
    LastPosition[c] = Last[c];
    const double lowest = header.LowestInput;
    PointsPerUnit[c] = header.PointsPerUnit;
    FeedbackRatio[c] = s.R1 / s.R2;
    PlateBase[c] = (s.R2 / s.R1) * s.Bias - s.Reference;
    InputOffset[c] = s.Bias + lowest;
    OutputScale[c] = kValveOutputScale / s.Reference;
    UseOutputFilter[c] = !s.NoOutputFilter;
    const OnePole* filters[3] = {&s.InputFilter, &s.FeedbackFilter, &s.OutputFilter};
    OnePoleLanes* lanes[3] = {&In, &Feedback, &Out};
    for (int k = 0; k < 3; ++k)
    {
      lanes[k]->b0[c] = filters[k]->b0;
      lanes[k]->b1[c] = filters[k]->b1;
      lanes[k]->a1[c] = filters[k]->a1;
    }
    // Without feedback the filter still steps but does not reach the position.
    const double use = s.NoFeedback ? 0.0 : 1.0;
    // The feedback filter's input is (R1 / R2) x Plate, with Plate = PlateBase + v - kPlateOffset.
    // Its b0 term therefore splits into FromValue, the part scaled by the looked-up v, and
    // FromRest, the constant part.
    FromValue[c] = use * PointsPerUnit[c] * s.FeedbackFilter.b0 * FeedbackRatio[c];
    FromRest[c] = use * s.FeedbackFilter.b0 * (FeedbackRatio[c] * (PlateBase[c] - kPlateOffset) + kTiny);
    FromInput1[c] = use * s.FeedbackFilter.b1;
    FromOutput1[c] = use * s.FeedbackFilter.a1;
  }
}

const TubeCurveSegment* TubeCurveSegments(int table) noexcept
{
  return TubeCurveSegmentTables[table == 1 ? 1 : 0].data();
}

namespace
{
inline void Colour(AnalogModels& a, double* buffer, int frames) noexcept
{
  AnalogModels::Frames run(a);
  for (int i = 0; i < frames; ++i)
    Dsp::simd::Store(buffer + 2 * i, run.Frame(Dsp::simd::Load<Dsp::simd::V2>(buffer + 2 * i)));
  run.Finish();
}

} // namespace

double AnalogModels::TubeStageTick(TubeStage& s, double x) noexcept
{
  // Runs one sample through a pair built from the same stage in both lanes and writes lane 0's
  // state back to s, while lane 1 goes to a throwaway copy. The constants are derived anew on each
  // call.
  analog_detail::ValvePair valve(s, s);
  const double y = valve.Tick(Dsp::simd::V2{x, x})[0];
  TubeStage unused = s;
  valve.WriteBack(s, unused);
  return y;
}

void AnalogModels::ProcessInterleaved(double* buffer, int frames)
{
  // A negative frame count processes nothing.
  const int n = frames > 0 ? frames : 0;
  // The instruction sets differ only in how the frames are compiled.
  const auto run = [&] { Colour(*this, buffer, n); };
  iplug::RunWithInstructionSet(run, run);
}
