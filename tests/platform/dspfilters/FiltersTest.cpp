#include "platform/dspfilters/Filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace
{

constexpr double kPi = std::numbers::pi;

double ToDb(double x)
{
  return 20.0 * std::log10(x);
}

// Amplitude of the sine of normalised frequency f in y[from .. end), by correlation.
double SineAmplitude(const std::vector<double>& y, double f, std::size_t from, std::size_t stride = 1,
                     std::size_t offset = 0)
{
  double s = 0.0, c = 0.0;
  std::size_t n = 0;
  for (std::size_t i = from; i < y.size() / stride; ++i, ++n)
  {
    s += y[i * stride + offset] * std::sin(2.0 * kPi * f * static_cast<double>(i));
    c += y[i * stride + offset] * std::cos(2.0 * kPi * f * static_cast<double>(i));
  }
  return 2.0 * std::hypot(s, c) / static_cast<double>(n);
}

// Gain in dB of a one-channel filter for a sine of normalised frequency f, measured after the transient.
template <typename Filter> double MeasureGainDb(Filter& filter, double f)
{
  // A whole number of periods keeps the correlation exact, also for frequencies with long periods.
  const double periods = std::ceil(60000.0 * f);
  const std::size_t settle = static_cast<std::size_t>(std::max(20000.0, 3.0 / f));
  const std::size_t length = static_cast<std::size_t>(std::round(periods / f));
  std::vector<double> y(settle + length);
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = std::sin(2.0 * kPi * f * static_cast<double>(i));
  filter.Process(static_cast<int>(y.size()), y.data());
  return ToDb(SineAmplitude(y, f, settle));
}

// Magnitude of the cookbook's analogue prototypes at the frequency the bilinear transform maps to f.
enum class Kind
{
  LowPass,
  Peak,
  LowShelf
};

double PrototypeDb(Kind kind, double f0, double f, double gainDb, double qOrSlope)
{
  const double A = std::pow(10.0, gainDb / 40.0);
  const std::complex<double> s(0.0, std::tan(kPi * f) / std::tan(kPi * f0));
  std::complex<double> h;
  switch (kind)
  {
  case Kind::LowPass:
    h = 1.0 / (s * s + s / qOrSlope + 1.0);
    break;
  case Kind::Peak:
    h = (s * s + s * (A / qOrSlope) + 1.0) / (s * s + s / (A * qOrSlope) + 1.0);
    break;
  case Kind::LowShelf:
  {
    const double invQ = std::sqrt((A + 1.0 / A) * (1.0 / qOrSlope - 1.0) + 2.0);
    h = A * (s * s + std::sqrt(A) * invQ * s + A) / (A * s * s + std::sqrt(A) * invQ * s + 1.0);
    break;
  }
  }
  return ToDb(std::abs(h));
}

struct RbjCase
{
  Kind kind;
  double f0; // normalised
  double gainDb;
  double qOrSlope;
};

class RbjDesign : public ::testing::TestWithParam<RbjCase>
{
};

TEST_P(RbjDesign, ProcessedSinesMatchTheCookbookMagnitude)
{
  const RbjCase c = GetParam();
  for (double ratio : {0.05, 0.5, 0.9, 1.0, 1.2, 2.0, 4.0})
  {
    const double f = c.f0 * ratio;
    if (f >= 0.45) continue;
    double measured = 0.0;
    switch (c.kind)
    {
    case Kind::LowPass:
    {
      Dsp::BiquadLowPass<1> filter;
      filter.Setup(c.f0, c.qOrSlope);
      measured = MeasureGainDb(filter, f);
      break;
    }
    case Kind::Peak:
    {
      Dsp::BiquadPeak<1> filter;
      filter.Setup(c.f0, c.gainDb, c.qOrSlope);
      measured = MeasureGainDb(filter, f);
      break;
    }
    case Kind::LowShelf:
    {
      Dsp::BiquadLowShelf<1> filter;
      filter.Setup(c.f0, c.gainDb, c.qOrSlope);
      measured = MeasureGainDb(filter, f);
      break;
    }
    }
    EXPECT_NEAR(measured, PrototypeDb(c.kind, c.f0, f, c.gainDb, c.qOrSlope), 0.02) << "at f0 x " << ratio;
  }
}

// The designs the compressor and the emphasis shelves use, at the chain rates and at 44100 Hz.
INSTANTIATE_TEST_SUITE_P(Designs, RbjDesign,
                         ::testing::Values(RbjCase{Kind::LowPass, 11000.0 / 44100.0, 0.0, 0.707},
                                           RbjCase{Kind::LowPass, 11000.0 / 176400.0, 0.0, 0.707},
                                           RbjCase{Kind::Peak, 6000.0 / 192000.0, 7.0, 0.6},
                                           RbjCase{Kind::Peak, 6000.0 / 44100.0, -7.0, 0.6},
                                           RbjCase{Kind::LowShelf, 120.0 / 44100.0, 10.0, 1.4},
                                           RbjCase{Kind::LowShelf, 850.0 / 176400.0, -6.0, 0.4}));

TEST(RbjDesign, FrequenciesAtOrAboveNyquistStayStable)
{
  // 11 kHz at 16000, 11025 and 8000 Hz, and beyond: the impulse response must die away. Nonsense
  // values (0, negative, NaN) must at least stay bounded.
  for (double f : {11000.0 / 16000.0, 11000.0 / 11025.0, 6000.0 / 8000.0, 0.5, 3.0, 0.0, -1.0, std::nan("")})
  {
    const bool meaningful = f > 0.0;
    Dsp::BiquadLowPass<1> lowPass;
    Dsp::BiquadPeak<1> peak;
    Dsp::BiquadLowShelf<1> shelf;
    lowPass.Setup(f, 0.707);
    peak.Setup(f, 7.0, 0.6);
    shelf.Setup(f, 10.0, 1.4);
    std::vector<double> y(40000, 0.0);
    y[0] = 1.0;
    auto a = y, b = y, c = y;
    lowPass.Process(static_cast<int>(a.size()), a.data());
    peak.Process(static_cast<int>(b.size()), b.data());
    shelf.Process(static_cast<int>(c.size()), c.data());
    for (const auto* v : {&a, &b, &c})
    {
      for (double x : *v) ASSERT_TRUE(std::isfinite(x) && std::fabs(x) < 10.0) << "f " << f;
      if (meaningful)
      {
        EXPECT_LT(std::fabs(v->back()), 1e-6) << "f " << f;
      }
    }
  }
}

TEST(ButterLowPass, MatchesTheNinthOrderButterworthMagnitude)
{
  // Cut-offs of the anti-alias filters at 2x, 4x and 8x (sample rate 1.0). At the cut-off -3.01 dB;
  // an octave above it about -54 dB and two octaves about -108 dB (ninth order, 54 dB per octave,
  // steepened by the prewarping near Nyquist).
  for (double fc : {0.25, 0.125, 0.0625})
  {
    for (double ratio : {0.1, 0.5, 0.9, 1.0, 1.1, 1.5, 2.0, 4.0})
    {
      const double f = fc * ratio;
      if (f >= 0.45) continue;
      Dsp::ButterLowPass<9, 1> filter;
      filter.Setup(1.0, fc);
      const double omega = std::tan(kPi * f) / std::tan(kPi * fc);
      const double expected = -10.0 * std::log10(1.0 + std::pow(omega, 18.0));
      EXPECT_NEAR(MeasureGainDb(filter, f), expected, expected < -60.0 ? 0.5 : 0.01)
          << "fc " << fc << " f " << f;
    }
  }
}

TEST(ButterLowPass, CutOffAtNyquistOrBeyondPassesUnchanged)
{
  for (double fc : {0.5, 0.7, 0.0, std::nan("")})
  {
    Dsp::ButterLowPass<9, 2> filter;
    filter.Setup(1.0, fc);
    std::vector<double> x(512);
    for (std::size_t i = 0; i < x.size(); ++i)
      x[i] = std::sin(0.3 * static_cast<double>(i)) * (i % 2 ? -1.0 : 0.5);
    auto y = x;
    filter.Process(256, y.data());
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(y[i], x[i], 1e-20) << "fc " << fc;
  }
}

TEST(Cascade, ChannelsAreIndependentAndStrideSkipsValues)
{
  // Two channels with stride 1: frames of three values, the third untouched. Each channel must equal
  // the same filter run alone on that channel.
  const int frames = 4000;
  std::vector<double> interleaved(3 * frames), left(frames), right(frames);
  for (int i = 0; i < frames; ++i)
  {
    left[i] = std::sin(0.01 * i);
    right[i] = (i % 7) - 3.0;
    interleaved[3 * i] = left[i];
    interleaved[3 * i + 1] = right[i];
    interleaved[3 * i + 2] = 42.0;
  }
  Dsp::ButterLowPass<9, 2> stereo;
  Dsp::ButterLowPass<9, 1> monoL, monoR;
  stereo.Setup(1.0, 0.1);
  monoL.Setup(1.0, 0.1);
  monoR.Setup(1.0, 0.1);
  stereo.Process(frames, interleaved.data(), 1);
  monoL.Process(frames, left.data());
  monoR.Process(frames, right.data());
  for (int i = 0; i < frames; ++i)
  {
    ASSERT_EQ(interleaved[3 * i], left[i]);
    ASSERT_EQ(interleaved[3 * i + 1], right[i]);
    ASSERT_EQ(interleaved[3 * i + 2], 42.0);
  }
}

TEST(Cascade, RedesignKeepsTheHistoryAndPassThroughClearsIt)
{
  std::vector<double> x(2000);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.05 * static_cast<double>(i));

  Dsp::BiquadLowShelf<1> whole, split;
  whole.Setup(0.01, 6.0, 1.0);
  split.Setup(0.01, 6.0, 1.0);
  auto a = x, b = x;
  whole.Process(2000, a.data());
  split.Process(1000, b.data());
  split.Setup(0.01, 6.0, 1.0); // same design again mid-stream: no seam
  split.Process(1000, b.data() + 1000);
  EXPECT_EQ(a, b);

  // Pass-through restarts from silence: the output is the input (plus the denormal guard).
  split.SetPassThrough();
  auto c = x;
  split.Process(2000, c.data());
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(c[i], x[i], 1e-20);
}

TEST(Cascade, NonFiniteHistoryIsDetectedAndCleared)
{
  Dsp::BiquadPeak<1> filter;
  filter.Setup(0.1, 7.0, 0.6);
  double v = std::nan("");
  filter.Process(1, &v);
  EXPECT_FALSE(filter.HistoryIsFinite());
  filter.ClearHistory();
  EXPECT_TRUE(filter.HistoryIsFinite());
  double w = 0.5;
  filter.Process(1, &w);
  EXPECT_TRUE(std::isfinite(w));
}

} // namespace
