#pragma once

#include <cmath>
#include <cstdio>
#include <string>

// A scale label: the value cut toward zero to a whole number, as "%d" prints it; beyond the range of an
// int the digits of the whole number, and nothing for a value that is not a number.
inline std::string WholeNumberText(double v)
{
  if (std::isnan(v)) return {};
  const double whole = std::trunc(v) + 0.; // no "-0"
  char text[48];
  if (std::fabs(whole) < 2147483648.)
    std::snprintf(text, sizeof(text), "%d", static_cast<int>(whole));
  else
    std::snprintf(text, sizeof(text), "%.0f", whole);
  return text;
}

// One line of a scale: its place across the scale (x or y in layout units) and its label ("" for none).
struct ZScaleLine
{
  float pos;
  std::string label;
};

// More lines than a scale could show; a grid that asks for more draws none.
inline constexpr int kMaxScaleLines = 4096;
