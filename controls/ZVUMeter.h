#pragma once

#include "platform/graphics/IControl.h"

#include <array>
#include <cstdint>

// Offset of a level from the left end of a VU scale span pixels wide: 0 dB at two thirds of the span.
double VuPosition(double dB, double span);
// 20 log10 |v|, computed in double and rounded to single precision as the meters use it.
float VuDecibels(double linear);

// Two horizontal level bars (channel 0 above, channel 1 below) on a VU scale from -20 to +3 dB, with
// a peak-hold marker per bar. Passive: setters store, drawing animates, one step per drawing.
class ZVUMeter : public iplug::igraphics::IControl
{
public:
  ZVUMeter(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::IVStyle& style);
  ~ZVUMeter() override = default;

  void SetLevel(int32_t channel, double level);
  void Draw(iplug::igraphics::IGraphics& g) override;

  std::array<double, 2> PeakHold{0., 0.};
  static constexpr std::array<int32_t, 11> VuMarks{-20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3};
  int32_t PeakHoldCountdown = 0;
  int32_t TickHeight;
  std::array<double, 2> Levels{0., 0.};
  iplug::igraphics::IColor NormalColour = iplug::igraphics::COLOR_BLACK;
  iplug::igraphics::IColor OverColour = iplug::igraphics::COLOR_BLACK;
  iplug::igraphics::IVStyle Style;

  static constexpr double kScaleCurve = 0.1124356105488625; // 2.1 ln 1.055

protected:
  void PaintScale(iplug::igraphics::IGraphics& g);
};

// A printed VU scale and a needle on a pivot below the control, smoothed over 0.2 s of frames.
class ZVUMeterVintage : public ZVUMeter
{
public:
  ZVUMeterVintage(const iplug::igraphics::IRECT& bounds, const iplug::igraphics::IVStyle& style);
  ~ZVUMeterVintage() override = default;

  void SetNeedleInput(double value);
  void Draw(iplug::igraphics::IGraphics& g) override;

  double NeedleTarget = 0.;
  double Needle = 0.;

protected:
  void PaintScale(iplug::igraphics::IGraphics& g);
};
