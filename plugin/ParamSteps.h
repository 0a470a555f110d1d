#pragma once

#include "platform/core/IParam.h"

#include <cmath>

// Values at a parameter's step, for the edits the plug-in makes by itself.

// Rounded to the parameter's step (halves away from zero) and clamped to its range, also for the
// parameters the platform does not round on set ("Input", "Output", the percentages).
inline double Quantise(const iplug::IParam& param, double value)
{
  const double step = param.GetStep();
  if (step > 0.0 && std::isfinite(value)) value = std::round(value / step) * step;
  return param.Constrain(value);
}

// Whether two values fall on the same step of the parameter.
inline bool SameStep(const iplug::IParam& param, double a, double b)
{
  const double step = param.GetStep() > 0.0 ? param.GetStep() : 1.0;
  return std::round(a / step) == std::round(b / step);
}
