#pragma once

#include <cmath>
#include <numbers>
#include <vector>

namespace testsignals
{

inline double ToDb(double x)
{
  return 20.0 * std::log10(std::fabs(x));
}
inline double FromDb(double db)
{
  return std::pow(10.0, db / 20.0);
}

// Interleaved stereo sine: left amplitude aL, right amplitude aR, frequency hz at rate.
inline std::vector<double> StereoSine(int frames, double hz, double rate, double aL, double aR, int start = 0)
{
  std::vector<double> v(2 * static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i)
  {
    const double s = std::sin(2.0 * std::numbers::pi * hz * (i + start) / rate);
    v[2 * i] = aL * s;
    v[2 * i + 1] = aR * s;
  }
  return v;
}

// Amplitude and phase (radians) of the sine at hz in channel ch of an interleaved stereo buffer,
// frames [from, end), by correlation; start is the index the sine's phase counts from.
struct SineFit
{
  double Amplitude;
  double Phase;
};

inline SineFit FitSine(const std::vector<double>& v, int ch, double hz, double rate, int from, int start = 0)
{
  double s = 0.0, c = 0.0;
  int n = 0;
  const int frames = static_cast<int>(v.size() / 2);
  for (int i = from; i < frames; ++i, ++n)
  {
    const double w = 2.0 * std::numbers::pi * hz * (i + start) / rate;
    s += v[2 * i + ch] * std::sin(w);
    c += v[2 * i + ch] * std::cos(w);
  }
  return {2.0 * std::hypot(s, c) / n, std::atan2(c, s)};
}

} // namespace testsignals
