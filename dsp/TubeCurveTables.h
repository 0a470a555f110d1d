#pragma once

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
