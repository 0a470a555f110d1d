#pragma once

#include "controls/ZScaleText.h"
#include "platform/graphics/IControl.h"

#include <cstdint>
#include <vector>

// A plot of one curve of N points (a magnitude spectrum or a response) over a decibel grid labelled on
// both sides, with decade labels along the bottom on a logarithmic frequency axis starting at 10 Hz.
// Point i stands for i x SampleRate / (2N) Hz on the logarithmic axis, or an even step on the linear one.
// No parameter and no mouse: a caller pushes the data.
class ZVGraphDisplay : public iplug::igraphics::IControl, public iplug::igraphics::IVectorBase
{
public:
  ZVGraphDisplay(const iplug::igraphics::IRECT& bounds, int pointCount, int unused, float xMin, float xMax,
                 float yMin, float yMax, bool drawXGrid, bool drawYGrid, bool logX,
                 const iplug::igraphics::IVStyle& style, bool fill);
  ~ZVGraphDisplay() override = default;

  void SetPointCount(int n);
  void SetSampleRate(int hz) { SampleRate = hz; }
  // Reads PointCount values: decibels, or linear magnitudes turned into decibels.
  void SetValues(const double* values, bool inDb);
  void SetXMin(float v);
  void SetXMax(float v);
  void SetYMin(float v);
  void SetYMax(float v);
  void AddXMark(float v) { AddMark(XMarks, v); }
  void AddYMark(float v) { AddMark(YMarks, v); }
  void RemoveXMark(float v) { RemoveMark(XMarks, v); }
  void RemoveYMark(float v) { RemoveMark(YMarks, v); }
  void ClearXMarks() { XMarks.clear(); }
  void ClearYMarks() { YMarks.clear(); }
  void Draw(iplug::igraphics::IGraphics& g) override;

  // The horizontal grid: y of each line and its label (decibels below YMax). Empty when the span or
  // the plot leaves no whole division.
  std::vector<ZScaleLine> YGridLines() const;
  // The logarithmic axis's vertical lines that fall inside the control: x of each, labelled at the
  // decades. Empty unless XMax lies above 10 Hz.
  std::vector<ZScaleLine> LogXGridLines() const;
  // False while the points have no place on the axis (logarithmic axis without a sample rate or with
  // XMax at or below 10 Hz).
  bool CurveHasPlaces() const;

  int32_t PointCount = 0;
  int32_t SampleRate = 0;
  std::vector<float> Values;    // 0 = bottom of the plot, 1 = top
  std::vector<float> Positions; // 0 = left edge of the plot, 1 = right edge; rewritten at every paint
  float XMin, XMax, YMin, YMax;
  bool DrawXGrid, DrawYGrid, LogX, Fill;
  iplug::igraphics::IRECT PlotRect;
  std::vector<double> XMarks, YMarks;

protected:
  void PaintGrid(iplug::igraphics::IGraphics& g);
  void UpdatePositions();
  // The label text size, or 0 when it is not a positive number.
  float LabelSize() const;
  static void AddMark(std::vector<double>& marks, float v);
  static void RemoveMark(std::vector<double>& marks, float v);
};
