#pragma once

#include "dsp/AudioProcessor.h"
#include "dsp/RelaxedAtomic.h"

#include <cstdint>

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

  // Draws Variance with one call of the C library's rand().
  AnalogModels();
  ~AnalogModels() = default;

  void ProcessInterleaved(double* buffer, int frames) override;
  void UpdateCoefficients() override;

  // Colour amount 0..1: sets the DC corner and the drive.
  void SetAmount(double amount);
  // Selects the saturation model; a change restarts the silent calls.
  void SetModel(int model);
  double TubeStageTick(TubeStage& stage, double x) noexcept;

  int32_t Model = ModelTanh;
  int32_t ActiveModel = ModelTanh;
  RelaxedAtomic<bool> HissOn{true};
  // An extra waveshaping pass that this system never runs; kept as a switch only.
  bool Polynomial = false;
  double Amount = 0.0;
  double Drive;
  double DriveDb = 18.0;
  double Variance;
  TubeStage Tube[2];
  OnePole DcBlock;
  int32_t SilentLimit = 20;
  int32_t SilentCount = 0;

private:
  double EffectiveRate() const noexcept;
  void DesignDcBlock() noexcept;
};
