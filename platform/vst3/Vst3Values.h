#pragma once

#include <algorithm>
#include <cmath>

namespace iplug::vst3detail
{

// A normalised value from the host, kept within 0..1; NaN is taken as 0.
inline double Clamp01(double v)
{
  return std::isnan(v) ? 0. : std::clamp(v, 0., 1.);
}

} // namespace iplug::vst3detail
