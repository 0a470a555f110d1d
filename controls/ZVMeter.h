#pragma once

#include "controls/ZScaleText.h"
#include "platform/graphics/IControl.h"

#include <cstdint>
#include <vector>

// A vertical decibel bar: zones in the normal, warning and danger colours fill the control, a cover in
// the background colour hides what lies beyond the level, a line marks the held peak and an optional
// scale runs beside it. Reversed, it fills from the 0 dB end as a gain-reduction meter. Positions are
// fractions |dB / Span| measured down from 0 dB at the top. The ballistics and the peak hold advance
// once per drawing, at rates taken from the context's frame rate.
class ZVMeter : public iplug::igraphics::IControl, public iplug::igraphics::IVectorBase
{
public:
  ZVMeter(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::IVStyle& style, float minDb,
          float maxDb, bool showScale, bool unused, bool gradient);
  ~ZVMeter() override = default;

  // The level in dB, held within MinDb..MaxDb and at most 0 dB; asks for one drawing.
  void SetValue(double x);
  void SetMinDb(double x);
  void SetMaxDb(double x) { MaxDb = x; }
  void SetMarks(const std::vector<double>& marks);
  void SetReversed(bool reversed) { Reversed = reversed; }
  void Draw(iplug::igraphics::IGraphics& g) override;

  // MaxDb - MinDb cut to whole decibels.
  double Span() const;
  // The automatic scale of the bar: lines counted up from the bottom, with their labels.
  std::vector<ZScaleLine> AutoScaleLines() const;

  double MinDb, MaxDb;
  double Value;
  double Shown = 0.;
  double Peak = 0.;
  double WarnDb = -12.0;
  double DangerDb = -6.0;
  bool ShowScale;
  std::vector<double> Marks;
  int32_t PeakHoldFrames = 0;
  bool PeakChanged = false;
  bool Reversed = false;
  bool Gradient;
  iplug::igraphics::IBlend Blend{iplug::igraphics::EBlend::Default, 1.f};

  static constexpr double kAttackSeconds = 0.0015;
  static constexpr double kReleaseSeconds = 0.3;
  static constexpr int kPeakHoldSeconds = 2;
  static constexpr float kDisabledOpacity = 0.4f;
  static constexpr int kCoverAlpha = 229;

protected:
  // One step of the display toward Value; returns the fraction it shows (1 while disabled).
  double StepBallistics(int fps);
  // One step of the peak hold; returns the peak's fraction (1 while disabled).
  double StepPeakHold(int fps);
  // The share of the meter from its 0 dB end down to dB (1 while disabled; 0 without a span).
  double Fraction(double dB) const;
  // Normal below the warning level, warning below the danger level, danger above (and for no number).
  const iplug::igraphics::IColor& PeakColour() const;
  // Scale text size, or 0 when it is not a positive number.
  float LabelSize() const;
};

// The same data as a fan of sectors around a pivot on the middle of the right edge (or the left), with
// a needle for the held peak and radial scale lines; fraction 0 is the top ray.
class ZVMeterRadial : public ZVMeter
{
public:
  ZVMeterRadial(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::IVStyle& style, float minDb,
                float maxDb, bool showScale, bool unused, int32_t unusedInt);
  ~ZVMeterRadial() override = default;

  void Draw(iplug::igraphics::IGraphics& g) override;
  virtual void SetOrientation(bool fanOnLeft) { FanOnLeft = fanOnLeft; }

  // The angle (degrees, 0 up, clockwise) at fraction t of the fan, t held within 0..1.
  float AngleAt(double t) const;
  float PivotX() const { return FanOnLeft ? mRECT.L : mRECT.R; }
  float PivotY() const { return 0.5f * (mRECT.T + mRECT.B); }
  // The angle of the top ray from the vertical through the pivot.
  double Theta() const;

  bool FanOnLeft = false;

protected:
  void FillSector(iplug::igraphics::IGraphics& g, const iplug::igraphics::IColor& c, double t0, double t1,
                  const iplug::igraphics::IBlend* blend);
};
