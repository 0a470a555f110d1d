#pragma once

#include <array>
#include <cstdint>

// A valve transfer curve (plate voltage against grid voltage): a 20-byte little-endian header and
// Count float32 values, value k belonging to input LowestInput + k / PointsPerUnit.
struct TubeCurveHeader
{
  float LowestInput;
  float HighestInput;
  float PointsPerUnit;
  int32_t Count;
  float InputCornerHz; // corner of the valve stage's input low-pass for this curve
};
static_assert(sizeof(TubeCurveHeader) == 20);

inline constexpr int kTubeCurvePoints = 2001;

struct TubeCurveTable
{
  TubeCurveHeader Header;
  float Values[kTubeCurvePoints];
};
static_assert(sizeof(TubeCurveTable) == 20 + 4 * kTubeCurvePoints);

// Entry 0 and entry 1: the two curves, both falling monotonically; they agree below an input of about
// -1.66 and differ above. The valve stage reads entry 0.
extern const TubeCurveTable* const TubeCurveTables[2];

// A valve curve as the segments between its points: the point's value and the rise to the next point
// (0 after the last), so that one load gives what an interpolation needs.
struct TubeCurveSegment
{
  double Value;
  double Slope;
};
using TubeCurveSegmentTable = std::array<TubeCurveSegment, kTubeCurvePoints>;

// The segments of a curve, worked out by the compiler (exactly: the float values convert to double without
// rounding), so that no table is built while the plug-in runs.
constexpr TubeCurveSegmentTable SegmentsOf(const TubeCurveTable& table)
{
  TubeCurveSegmentTable segments{};
  for (int k = 0; k < kTubeCurvePoints; ++k)
  {
    const double value = table.Values[k];
    const double next = k + 1 < kTubeCurvePoints ? table.Values[k + 1] : value;
    segments[k] = {value, next - value};
  }
  return segments;
}

// The segments of entries 0 and 1 of TubeCurveTables.
extern const TubeCurveSegmentTable TubeCurveSegmentTables[2];
