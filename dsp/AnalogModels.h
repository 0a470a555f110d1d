#pragma once

#include "dsp/AudioProcessor.h"
#include "dsp/RelaxedAtomic.h"
#include "dsp/TubeCurveTables.h"
#include "platform/dspfilters/Simd.h"

#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// First-order filter y = b0 x + b1 x1 + a1 y1, coefficients shared by up to two channels, each with
// its own previous input and output. Both designs use c = exp(-2 pi fc / fs) with fc / fs formed in
// single precision.
struct OnePole
{
  double b0 = 0.0;
  double b1 = 0.0;
  double a1 = 0.0;
  double x1[2] = {0.0, 0.0};
  double y1[2] = {0.0, 0.0};

  void SetLowPass(double cornerHz, double sampleRate) noexcept;
  // Zero at DC, unity at Nyquist. A corner of 0 gives b0 = 1, b1 = -1, a1 = 1.
  void SetHighPass(double cornerHz, double sampleRate) noexcept;
  void Clear() noexcept;

  double Tick(double x, int channel = 0) noexcept
  {
    const double y = b0 * x + b1 * x1[channel] + a1 * y1[channel];
    x1[channel] = x;
    y1[channel] = y;
    return y;
  }
};

// One channel of the valve stage: input low-pass, table lookup with a low-passed feedback of the plate
// value, optional output high-pass.
struct TubeStage
{
  int32_t CurveTable = 0;
  int32_t SampleRate = 44100;
  int32_t OutputHighPassHz = 5;
  bool NoFeedback = false;
  bool NoOutputFilter = false;
  double Reference = 250.0;
  double R1 = 2700.0;
  double Bias = 2.5;
  double R2 = 100000.0;
  double Plate = 0.0;
  double InputLowPassHz = 1000.0;
  OnePole FeedbackFilter;
  OnePole OutputFilter;
  OnePole InputFilter;
};

namespace analog_detail
{
// What two valve stages derive from their settings, one stage per lane of two-double vectors: worked out
// when the stages are set up (AnalogModels::UpdateCoefficients), so that a pass of frames only loads it.
struct ValveConstants
{
  using V2 = Dsp::simd::V2;

  ValveConstants(const TubeStage& left, const TubeStage& right) noexcept;

  // A one-pole filter's coefficients, one stage per lane.
  struct OnePoleLanes
  {
    V2 b0{}, b1{}, a1{};
  };

  const TubeCurveSegment* Table[2];
  int32_t Last[2];
  V2 LastPosition, PointsPerUnit, FeedbackRatio, PlateBase;
  V2 InputOffset; // bias + the table's lowest input
  V2 OutputScale; // the output factor / reference
  bool UseOutputFilter[2];
  OnePoleLanes In, Feedback, Out;
  V2 FromValue;   // weight of the last table value in the next position
  V2 FromInput1;  // the feedback filter's b1 and a1, or 0 without feedback
  V2 FromOutput1;
  V2 FromRest;  // the feedback filter's b0 x the constant part of its input
};
} // namespace analog_detail

// Analog colouring: divide by the drive, saturate (tanh, asymmetric tanh or the valve stage), add an
// optional faint hiss, remove DC with a high-pass whose corner differs slightly per instance, multiply by
// the drive again; silent for the first SilentLimit calls after a model change.
class AnalogModels final : public AudioProcessor
{
public:
  enum ModelKind : int32_t
  {
    ModelTanh = 0,
    ModelAsymmetricTanh = 1,
    ModelValve = 2,
  };

  // Draws Variance with one call of the C library's rand(); the hiss has a generator of its own.
  AnalogModels();
  ~AnalogModels() = default;

  void ProcessInterleaved(double* buffer, int frames) override;
  void UpdateCoefficients() override;

  // Colour amount 0..1: sets the DC corner and the drive.
  void SetAmount(double amount);
  // Selects the saturation model; a change restarts the silent calls.
  void SetModel(int model);
  double TubeStageTick(TubeStage& stage, double x) noexcept;

  // The colouring of one stretch of processing, frame by frame, with every state that carries from
  // frame to frame in locals; Finish puts it back. ProcessInterleaved runs it, and so can a caller that
  // interleaves the stage with other stages.
  class Frames;

  int32_t Model = ModelTanh;
  int32_t ActiveModel = ModelTanh;
  RelaxedAtomic<bool> HissOn{true};
  // The switch of an extra waveshaping pass: the design keeps it, and nothing here runs the pass (the
  // compressor's SetSaturation and the plug-in's reset only set it).
  bool Polynomial = false;
  double Amount = 0.0;
  double Drive;
  double DriveDb = 18.0;
  double Variance;
  TubeStage Tube[2];
  // Derived from Tube's settings by UpdateCoefficients; whatever changes those settings derives it again.
  analog_detail::ValveConstants TubeConstants{Tube[0], Tube[1]};
  OnePole DcBlock;
  int32_t SilentLimit = 20;
  int32_t SilentCount = 0;
  // The hiss generator's state: this instance's own, seeded once at construction; touched only by
  // processing.
  uint64_t HissState;

private:
  double EffectiveRate() const noexcept;
  void DesignDcBlock() noexcept;
};

const TubeCurveSegment* TubeCurveSegments(int table) noexcept;

namespace analog_detail
{
inline constexpr double kTiny = 1e-23; // keeps the one-pole recursions off denormals
// Shifts the asymmetric curve so that 0 maps to 0: 1 - 2 tanh(0.5).
inline constexpr double kAsymmetricOffset = 0.07576568547998053;
inline constexpr double kAsymmetricGain = 1.25458;
// Hiss: uniform noise in [-1, 1) at -106 dB.
inline constexpr float kRandScale = 1.0f / 1073741824.0f; // 2^-30
inline constexpr double kHissLevel = 5.011872336273938e-6;
// Valve stage: the plate's resting offset and the output scale (negative: the stage inverts once more).
inline constexpr double kPlateOffset = 2.7836976224926957;
inline constexpr double kValveOutputScale = -6.018662628995521;

// The hiss generator: splitmix64, two 31-bit draws per 64-bit output, uniform like rand() but with no
// lock and no state shared between instances.
inline uint64_t Scramble(uint64_t z) noexcept
{
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

inline uint64_t SplitMix64(uint64_t& state) noexcept
{
  return Scramble(state += 0x9E3779B97F4A7C15ull);
}

// A draw r in 0 .. 2^31 - 1 becomes r x 2^-30 - 1 in single precision, uniform in [-1, 1), at -106 dB.
inline double Hiss(uint32_t r) noexcept
{
  const float noise = static_cast<float>(r) * kRandScale - 1.0f;
  return noise * kHissLevel;
}

// The two channels' valve stages, one per lane of two-double vectors, with state and constants in locals
// for a block of frames; the state is written back to the TubeStages afterwards.
//
// A stage's feedback loop (plate value, feedback low-pass, table position, lookup, plate value) is what
// a block waits for, frame after frame. The only term of the next table position that depends on the
// last looked-up value v is ppu x b0 x (R1 / R2) x v; everything else (the input low-pass, the feedback
// filter's history, the constants) is summed beforehand, so the loop itself is one multiply-add, the
// lookup and the interpolation. The filter states themselves step exactly as the stage defines them.
class ValvePair : private ValveConstants
{
public:
  using V2 = Dsp::simd::V2;

  // The constants as derived from left and right, and the stages' state.
  ValvePair(const ValveConstants& constants, const TubeStage& left, const TubeStage& right) noexcept
      : ValveConstants(constants)
  {
    const TubeStage* stages[2] = {&left, &right};
    for (int c = 0; c < 2; ++c)
    {
      const TubeStage& s = *stages[c];
      InState.Set(c, s.InputFilter);
      FeedbackState.Set(c, s.FeedbackFilter);
      OutState.Set(c, s.OutputFilter);
      Plate[c] = s.Plate;
    }
    Value = Plate - (PlateBase - kPlateOffset);
  }

  ValvePair(const TubeStage& left, const TubeStage& right) noexcept
      : ValvePair(ValveConstants(left, right), left, right)
  {
  }

  bool UsesOutputFilter() const noexcept { return UseOutputFilter[0] || UseOutputFilter[1]; }

  // One frame, left in lane 0 and right in lane 1; OutputFilter false when neither stage uses its output
  // filter.
  template <bool OutputFilter = true> V2 Tick(V2 x) noexcept
  {
    const V2 y = InState.Tick(In, x + kTiny);
    // The feedback filter's value-independent part goes into the position first; then the filter steps on
    // the plate value before this lookup, as the stage defines it.
    const V2 rest = FromRest + (FromInput1 * FeedbackState.x1 + FromOutput1 * FeedbackState.y1);
    const V2 pos = FromValue * Value + PointsPerUnit * ((y - InputOffset) + rest);
    FeedbackState.Tick(Feedback, FeedbackRatio * Plate + kTiny);

    const auto inside = (pos > -1.0) & (pos < LastPosition);
    V2 v;
#if defined(__SSE2__)
    if (_mm_movemask_pd(reinterpret_cast<__m128d>(inside)) == 3) [[likely]]
    {
      // Truncation toward zero, both lanes in one conversion: positions between -1 and 0 take segment 0
      // and extrapolate from it. The fraction is the position less its truncation converted back.
      const __m128i index = _mm_cvttpd_epi32(pos);
      const V2 w = pos - reinterpret_cast<V2>(_mm_cvtepi32_pd(index));
      const int32_t i0 = _mm_cvtsi128_si32(index), i1 = _mm_cvtsi128_si32(_mm_shuffle_epi32(index, 1));
      const V2 a = Dsp::simd::Load<V2>(&Table[0][i0].Value), b = Dsp::simd::Load<V2>(&Table[1][i1].Value);
      v = reinterpret_cast<V2>(_mm_unpacklo_pd(a, b)) + w * reinterpret_cast<V2>(_mm_unpackhi_pd(a, b));
    }
#else
    if ((inside[0] & inside[1]) != 0) [[likely]]
    {
      const int32_t i0 = static_cast<int32_t>(pos[0]), i1 = static_cast<int32_t>(pos[1]);
      const V2 w = pos - V2{std::trunc(pos[0]), std::trunc(pos[1])};
      const V2 a = Dsp::simd::Load<V2>(&Table[0][i0].Value), b = Dsp::simd::Load<V2>(&Table[1][i1].Value);
      v = V2{a[0], b[0]} + w * V2{a[1], b[1]};
    }
#endif
    else
      v = V2{Lookup(0, pos[0]), Lookup(1, pos[1])};
    Value = v;

    Plate = (PlateBase + v) - kPlateOffset;
    if (!OutputFilter || !UsesOutputFilter()) return Plate * OutputScale;
    const V2 filtered = OutState.Tick(Out, Plate + kTiny) * OutputScale;
    const V2 plain = Plate * OutputScale;
    return V2{UseOutputFilter[0] ? filtered[0] : plain[0], UseOutputFilter[1] ? filtered[1] : plain[1]};
  }

  void WriteBack(TubeStage& left, TubeStage& right) const noexcept
  {
    TubeStage* stages[2] = {&left, &right};
    for (int c = 0; c < 2; ++c)
    {
      TubeStage& s = *stages[c];
      s.Plate = Plate[c];
      InState.Put(s.InputFilter, c);
      FeedbackState.Put(s.FeedbackFilter, c);
      OutState.Put(s.OutputFilter, c);
    }
  }

  bool StateIsFinite() const noexcept
  {
    const V2 sum = Plate + InState.x1 + InState.y1 + FeedbackState.x1 + FeedbackState.y1 + OutState.x1 + OutState.y1;
    return std::isfinite(sum[0] + sum[1]);
  }

private:
  // A one-pole filter's history in both lanes; its steps compute what OnePole::Tick computes.
  struct OnePoleState
  {
    V2 x1{}, y1{};
    void Set(int c, const OnePole& f) noexcept
    {
      x1[c] = f.x1[0];
      y1[c] = f.y1[0];
    }
    void Put(OnePole& f, int c) const noexcept
    {
      f.x1[0] = x1[c];
      f.y1[0] = y1[c];
    }
    V2 Tick(const OnePoleLanes& k, V2 x) noexcept
    {
      const V2 y = k.b0 * x + k.b1 * x1 + k.a1 * y1;
      x1 = x;
      y1 = y;
      return y;
    }
  };

  // Either end of the table, or the extrapolation between -1 and 0 (which truncates to index 0).
  double Lookup(int c, double pos) const noexcept
  {
    if (!(pos > -1.0)) return Table[c][0].Value; // also NaN: truncation would give an index below 0
    if (pos >= Last[c]) return Table[c][Last[c]].Value;
    const int32_t i = static_cast<int32_t>(pos);
    return Table[c][i].Value + (pos - i) * Table[c][i].Slope;
  }

  OnePoleState InState, FeedbackState, OutState;
  V2 Plate, Value;
};

} // namespace analog_detail

class AnalogModels::Frames
{
public:
  using V2 = Dsp::simd::V2;

  explicit Frames(AnalogModels& a) noexcept
      : Owner(a), Model(a.Model), HissOn(a.HissOn), InverseDrive(1.0 / a.Drive), Drive(a.Drive),
        Dc{a.DcBlock.b0, a.DcBlock.b1, a.DcBlock.a1}, DcX1{a.DcBlock.x1[0], a.DcBlock.x1[1]},
        DcY1{a.DcBlock.y1[0], a.DcBlock.y1[1]}, Valve(a.TubeConstants, a.Tube[0], a.Tube[1]),
        NoiseState(a.HissState),
        Silent(a.SilentCount < a.SilentLimit),
        PlainValve(Model == ModelValve && !Silent && !Valve.UsesOutputFilter())
  {
  }

  // One frame, left in lane 0 and right in lane 1: 1 / drive, the saturation, the hiss, the DC high-pass,
  // the drive, and silence for the first calls after a model change.
  V2 Frame(V2 x) noexcept
  {
    using namespace analog_detail;
    x *= InverseDrive;
    // The way the plug-in runs the stage, with two tests instead of five.
    if (PlainValve) [[likely]]
    {
      x = Valve.Tick<false>(x);
      if (HissOn) x += Noise();
      return Output(x);
    }
    if (Model == ModelValve)
      x = Valve.Tick<true>(x);
    else if (Model == ModelAsymmetricTanh)
      for (int c = 0; c < 2; ++c) x[c] = (2.0 * std::tanh(0.5 * x[c] + 0.5) - 1.0 + kAsymmetricOffset) * kAsymmetricGain;
    else if (Model == ModelTanh)
      for (int c = 0; c < 2; ++c) x[c] = std::tanh(x[c]);
    if (HissOn) x += Noise();
    const V2 out = Output(x);
    return Silent ? out * 0.0 : out;
  }

  // The states go back (after a non-finite input they are cleared instead, which would otherwise silence
  // the stage for good); a silent call is counted.
  void Finish() noexcept
  {
    AnalogModels& a = Owner;
    a.HissState = NoiseState;
    if (std::isfinite(DcX1[0] + DcX1[1] + DcY1[0] + DcY1[1]) && Valve.StateIsFinite())
    {
      a.DcBlock.x1[0] = DcX1[0];
      a.DcBlock.x1[1] = DcX1[1];
      a.DcBlock.y1[0] = DcY1[0];
      a.DcBlock.y1[1] = DcY1[1];
      if (Model == ModelValve) Valve.WriteBack(a.Tube[0], a.Tube[1]);
    }
    else
    {
      a.DcBlock.Clear();
      for (TubeStage& s : a.Tube)
      {
        s.Plate = 0.0;
        s.InputFilter.Clear();
        s.FeedbackFilter.Clear();
        s.OutputFilter.Clear();
      }
    }
    if (Silent) ++a.SilentCount;
  }

private:
  // One draw of the hiss for both channels.
  V2 Noise() noexcept
  {
    using namespace analog_detail;
    const uint64_t draw = SplitMix64(NoiseState);
    return V2{Hiss(static_cast<uint32_t>(draw >> 33)), Hiss(static_cast<uint32_t>(draw) >> 1)};
  }

  // The DC high-pass and the drive.
  V2 Output(V2 x) noexcept
  {
    const V2 in = x + analog_detail::kTiny;
    const V2 y = Dc[0] * in + Dc[1] * DcX1 + Dc[2] * DcY1;
    DcX1 = in;
    DcY1 = y;
    return y * Drive;
  }

  AnalogModels& Owner;
  int32_t Model;
  bool HissOn;
  double InverseDrive;
  double Drive;
  double Dc[3]; // b0, b1, a1 of the DC high-pass, shared by both channels
  V2 DcX1, DcY1;
  analog_detail::ValvePair Valve;
  uint64_t NoiseState;
  bool Silent;
  bool PlainValve; // the valve model, no output filter, not silent
};
