#include "dsp/EmphasisClipper.h"

#include <cmath>

namespace
{
struct ShelfDesign
{
  double CornerHz;
  double GainDb;
  double Slope;
};

// Boosts first, then the cuts that undo them exactly.
constexpr ShelfDesign kShelves[4] = {
    {120.0, 10.0, 1.4}, {850.0, 6.0, 0.4}, {120.0, -10.0, 1.4}, {850.0, -6.0, 0.4}};

// Polynomial and rational part of the clipper: y = x (a7 |x|^7 + a3 |x|^3 + |x| + a0),
// out = y / (|y| + d). Its slope at 0 is a0 / d = 0.9712.
constexpr double kA7 = 0.0139332362248817;
constexpr double kA3 = 0.757118539838817;
constexpr double kA0 = 0.773062670268356;
constexpr double kD = 0.795956503022967;
} // namespace

void EmphasisClipper::SetRate(int rate) noexcept
{
  SampleRate = rate;
  for (int i = 0; i < 4; ++i)
    Shelf[i].Setup(kShelves[i].CornerHz / SampleRate, kShelves[i].GainDb, kShelves[i].Slope);
}

double EmphasisClipper::Clip(double x) noexcept
{
  const double ax = std::fabs(x);
  const double x2 = x * x;
  const double y = x * ((x2 * (kA7 * (x2 * x2) + kA3)) * ax + (ax + kA0));
  // Beyond about 1e38 the polynomial overflows; its limit there is the rail.
  const double z = std::isinf(y) ? std::copysign(0.5, y) : 0.5 * y / (std::fabs(y) + kD);
  return std::fabs(z + 0.5) - std::fabs(z - 0.5);
}

void EmphasisClipper::Process(double* values, int count) noexcept
{
  if (values == nullptr || count <= 0) return;
  Shelf[0].Process(count, values);
  Shelf[1].Process(count, values);
  for (int i = 0; i < count; ++i) values[i] = Clip(values[i]);
  Shelf[2].Process(count, values);
  Shelf[3].Process(count, values);

  // A non-finite input would otherwise stay in the shelves and silence the stage for good.
  for (auto& shelf : Shelf)
    if (!shelf.HistoryIsFinite())
    {
      for (auto& s : Shelf) s.ClearHistory();
      break;
    }
}
