#include "dsp/EmphasisClipper.h"

#include "tests/dsp/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using testsignals::FitSine;
using testsignals::StereoSine;
using testsignals::ToDb;

TEST(EmphasisClipper, ClipperStaysCloseToTanhAndIsOdd)
{
  struct Case
  {
    double x, expected;
  };
  for (const Case c :
       {Case{0.5, 0.4621}, Case{1.0, 0.7617}, Case{2.0, 0.9639}, Case{4.0, 0.9993}, Case{0.0, 0.0}})
    EXPECT_NEAR(EmphasisClipper::Clip(c.x), c.expected, 1e-4) << c.x;
  for (double x = -12.0; x <= 12.0; x += 0.001)
  {
    ASSERT_NEAR(EmphasisClipper::Clip(x), std::tanh(x), 0.001) << x;
    ASSERT_EQ(EmphasisClipper::Clip(-x), -EmphasisClipper::Clip(x)) << x;
  }
  // The hard limit |z + 0.5| - |z - 0.5| cancels digits for tiny z: about 1e-7 relative at 1e-9.
  EXPECT_NEAR(EmphasisClipper::Clip(1e-9) / 1e-9, 0.773062670268356 / 0.795956503022967, 1e-6);
  // Far beyond any real level the rails hold instead of overflowing to NaN.
  EXPECT_EQ(EmphasisClipper::Clip(1e200), 1.0);
  EXPECT_EQ(EmphasisClipper::Clip(-1e200), -1.0);
}

TEST(EmphasisClipper, SmallSignalsPassAtTheClippersSlope)
{
  for (int rate : {44100, 176400, 192000})
  {
    EmphasisClipper e;
    e.SetRate(rate);
    const int frames = rate / 2;
    for (double hz : {50.0, 1000.0, 10000.0})
    {
      auto v = StereoSine(frames, hz, rate, 1e-4, 1e-4);
      e.Process(v.data(), 2 * frames);
      EXPECT_NEAR(FitSine(v, 0, hz, rate, frames / 2).Amplitude / 1e-4, 0.9712, 0.0005) << rate << " " << hz;
    }
  }
}

TEST(EmphasisClipper, ConstantInputSettlesAtTheClippedLevelBehindTheCuts)
{
  EmphasisClipper e;
  e.SetRate(176400);
  std::vector<double> v(2 * 176400, 1.0);
  e.Process(v.data(), static_cast<int>(v.size()));
  // x 10^(16/20) before the clipper (0.99998 after it), x 10^(-16/20) behind the cuts.
  EXPECT_NEAR(v.back(), 0.1585, 0.0005);
  EXPECT_NEAR(v.back(), EmphasisClipper::Clip(std::pow(10.0, 16.0 / 20.0)) * std::pow(10.0, -16.0 / 20.0),
              1e-6);

  // Negated input, negated output (the whole chain is odd apart from the tiny denormal guard).
  EmphasisClipper n;
  n.SetRate(176400);
  auto a = StereoSine(8000, 80.0, 176400, 3.0, 2.0), b = a;
  for (double& x : b) x = -x;
  EmphasisClipper p;
  p.SetRate(176400);
  p.Process(a.data(), 16000);
  n.Process(b.data(), 16000);
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], -b[i], 1e-12);
}

TEST(EmphasisClipper, ShelvesShareOneStateAcrossTheInterleavedChannels)
{
  // A mono signal sees the boost pair with doubled corners. A side-only signal alternates in sign
  // through the shared state, which moves it next to the stream's Nyquist where the shelves do
  // nothing; what remains on each decoded channel is a small cross-term of the hold between left
  // and right (under 0.13 dB up to 22 kHz, against 16 dB for mono at 50 Hz).
  struct Case
  {
    double hz, monoDb;
  };
  for (int rate : {176400, 192000})
  {
    for (const Case c : {Case{50.0, 16.1}, Case{240.0, 10.8}, Case{500.0, 5.1}, Case{1700.0, 2.9},
                         Case{22000.0, std::nan("")}})
    {
      for (const bool side : {false, true})
      {
        if (!side && std::isnan(c.monoDb)) continue;
        EmphasisClipper e;
        e.SetRate(rate);
        const int frames = rate / 2;
        auto v = StereoSine(frames, c.hz, rate, 0.01, side ? -0.01 : 0.01);
        e.Shelf[0].Process(2 * frames, v.data());
        e.Shelf[1].Process(2 * frames, v.data());
        for (int ch : {0, 1})
        {
          const double db = ToDb(FitSine(v, ch, c.hz, rate, frames / 2).Amplitude / 0.01);
          EXPECT_NEAR(db, side ? 0.0 : c.monoDb, side ? 0.13 : 0.07)
              << rate << " Hz " << c.hz << (side ? " side" : " mono") << " channel " << ch;
        }
      }
    }
  }
}

TEST(EmphasisClipper, RateChangeKeepsTheHistoryAndNonFiniteInputIsForgotten)
{
  EmphasisClipper a, b;
  a.SetRate(48000);
  b.SetRate(48000);
  auto x = StereoSine(4000, 100.0, 48000, 2.0, 1.0), y = x;
  a.Process(x.data(), 8000);
  b.Process(y.data(), 4000);
  b.SetRate(48000);
  b.Process(y.data() + 4000, 4000);
  EXPECT_EQ(x, y);

  std::vector<double> bad = {std::nan(""), 0.0, std::numeric_limits<double>::infinity(), 0.0};
  a.Process(bad.data(), 4);
  auto z = StereoSine(4000, 100.0, 48000, 0.5, 0.5);
  a.Process(z.data(), 8000);
  for (double v : z) ASSERT_TRUE(std::isfinite(v));
  a.Process(z.data(), 0); // count 0 leaves everything alone
}

} // namespace
