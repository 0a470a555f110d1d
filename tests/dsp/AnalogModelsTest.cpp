#include "dsp/AnalogModels.h"
#include "dsp/TubeCurveTables.h"

#include "tests/dsp/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <vector>

namespace
{

using testsignals::FitSine;
using testsignals::StereoSine;
using testsignals::ToDb;

// The stage as the plug-in's reset leaves it, with a chosen model and hiss off.
void Prepare(AnalogModels& a, int rate, int model, bool hiss = false, int factor = 1)
{
  a.SetAmount(0.0);
  a.SetModel(model);
  a.SetRate(rate);
  a.SetOversampling(factor);
  a.ResetFilters();
  a.Polynomial = false;
  a.HissOn = hiss;
}

// Runs the 20 silent calls with silence so that the stage's state starts from rest.
void PassStartupSilence(AnalogModels& a)
{
  std::vector<double> zeros(2 * 16, 0.0);
  for (int i = 0; i < 20; ++i) a.ProcessInterleaved(zeros.data(), 16);
}

TEST(AnalogModels, IsSilentForTwentyCallsAfterAModelChange)
{
  AnalogModels a;
  Prepare(a, 48000, AnalogModels::ModelTanh);
  std::vector<double> block;
  for (int call = 1; call <= 21; ++call)
  {
    block = StereoSine(64, 1000.0, 48000.0, 0.5, -0.5, 64 * call);
    if (call == 5) block[3] = std::nan(""); // x 0 keeps a NaN a NaN
    a.ProcessInterleaved(block.data(), 64);
    double peak = 0.0;
    for (double v : block)
      if (!std::isnan(v)) peak = std::max(peak, std::fabs(v));
    if (call <= 20)
    {
      EXPECT_EQ(peak, 0.0) << "call " << call;
      EXPECT_EQ(std::isnan(block[3]), call == 5);
    }
    else
      EXPECT_GT(peak, 0.1) << "call " << call;
  }

  // Zero-frame calls count too; selecting the same model again does not restart the count.
  a.SetModel(AnalogModels::ModelTanh);
  EXPECT_EQ(a.SilentCount, 20);
  a.SetModel(AnalogModels::ModelAsymmetricTanh);
  for (int i = 0; i < 20; ++i) a.ProcessInterleaved(block.data(), 0);
  block = StereoSine(64, 1000.0, 48000.0, 0.5, -0.5);
  a.ProcessInterleaved(block.data(), 64);
  EXPECT_GT(std::fabs(block[40]), 0.1);
}

TEST(AnalogModels, SaturationModelsShapeAFullScaleSample)
{
  const double drive = std::exp(18.0 * 0.1151292546497);
  struct Case
  {
    int model;
    double in, expected;
  };
  const double asym = [](double x) {
    return (2.0 * std::tanh(0.5 * x + 0.5) - 1.0 + 0.07576568547998053) * 1.25458;
  }(1.0 / drive) * drive;
  const double asymNeg = [](double x) {
    return (2.0 * std::tanh(0.5 * x + 0.5) - 1.0 + 0.07576568547998053) * 1.25458;
  }(-1.0 / drive) * drive;
  for (const Case c : {Case{0, 1.0, 0.99475}, Case{0, -1.0, -0.99475}, Case{1, 1.0, asym},
                       Case{1, -1.0, asymNeg}, Case{1, 0.0, 0.0}, Case{7, 1.0, 1.0}})
  {
    AnalogModels a;
    Prepare(a, 44100, c.model);
    PassStartupSilence(a);
    double frame[2] = {c.in, c.in};
    a.ProcessInterleaved(frame, 1);
    // The DC high-pass's first step scales by (1 + pole) / 2.
    const double pole = std::exp(-2.0 * std::numbers::pi * (10.0 * a.Variance + 10.0) / 44100.0);
    EXPECT_NEAR(frame[0], c.expected * (1.0 + pole) / 2.0, 2e-5) << "model " << c.model << " in " << c.in;
  }
  // The asymmetric model: +1 and -1 come out with different magnitudes.
  EXPECT_GT(std::fabs(std::fabs(asym) - std::fabs(asymNeg)), 0.001);
}

TEST(AnalogModels, ValveStagePassesSmallSignalsNearlyUnchanged)
{
  constexpr int kRate = 176400;
  AnalogModels a;
  Prepare(a, kRate, AnalogModels::ModelValve);
  PassStartupSilence(a);
  const int frames = kRate; // one second; the 20 Hz feedback filter and the DC high-pass settle first
  auto v = StereoSine(frames, 1000.0, kRate, 0.01, 0.01);
  a.RunOversampled(v.data(), frames);
  const auto fit = FitSine(v, 0, 1000.0, kRate, frames / 2);
  EXPECT_NEAR(fit.Amplitude / 0.01, 1.003, 0.002) << "phase " << fit.Phase * 180.0 / std::numbers::pi;
  EXPECT_LT(std::fabs(fit.Phase) * 180.0 / std::numbers::pi, 1.0);
}

TEST(AnalogModels, ValveStageSettlesAndHoldsTheTableEnds)
{
  AnalogModels a;
  Prepare(a, 176400, AnalogModels::ModelValve);
  const TubeCurveTable& t = *TubeCurveTables[0];
  auto settle = [&](double x)
  {
    TubeStage s = a.Tube[0];
    double y = 0.0;
    for (int i = 0; i < 176400; ++i) y = a.TubeStageTick(s, x);
    return y;
  };
  // Silence settles to a small constant, which the DC high-pass after the stage removes.
  EXPECT_NEAR(settle(0.0), -0.03, 0.003);
  // Far beyond the table's range the first or last value holds; also for absurd and NaN inputs.
  const double plateOffset = 100000.0 / 2700.0 * 2.2 - 334.0 - 2.7836976224926957;
  const double scale = -6.018662628995521 / 334.0;
  EXPECT_NEAR(settle(1e3), (plateOffset + t.Values[kTubeCurvePoints - 1]) * scale, 1e-9);
  EXPECT_NEAR(settle(-1e3), (plateOffset + t.Values[0]) * scale, 1e-9);
  EXPECT_TRUE(std::isfinite(settle(1e300)));
  EXPECT_TRUE(std::isfinite(settle(std::numeric_limits<double>::quiet_NaN())));
}

TEST(AnalogModels, TubeTablesFallThroughTheMeasuredRows)
{
  struct Row
  {
    double input, table0, table1;
  };
  const Row rows[] = {{-5.0, 338.496826171875, 338.496826171875},
                      {-2.2, 259.4862976074219, 259.486328125},
                      {-1.0, 184.767822265625, 184.94137573242188},
                      {0.0, 133.59596252441406, 142.27621459960938},
                      {5.0, 106.65428924560547, 118.52923583984375}};
  for (int k = 0; k < 2; ++k)
  {
    const TubeCurveTable& t = *TubeCurveTables[k];
    EXPECT_EQ(t.Header.LowestInput, -5.0f);
    EXPECT_EQ(t.Header.HighestInput, 5.0f);
    EXPECT_EQ(t.Header.PointsPerUnit, 200.0f);
    EXPECT_EQ(t.Header.Count, 2001);
    EXPECT_EQ(t.Header.InputCornerHz, k == 0 ? 18264.86328125f : 4424.04296875f);
    for (int i = 1; i < kTubeCurvePoints; ++i)
      ASSERT_LT(t.Values[i], t.Values[i - 1]) << "table " << k << " at " << i;
    for (const Row& r : rows)
      EXPECT_EQ(t.Values[static_cast<int>(std::lround((r.input + 5.0) * 200.0))],
                static_cast<float>(k == 0 ? r.table0 : r.table1));
  }
  // The tables agree to within 0.001 up to an input of -1.66 and part from -1.64 on, table 1 above;
  // table 0 falls by about 55 per unit at -2.2.
  for (int i = 0; i < kTubeCurvePoints; ++i)
  {
    const double difference = TubeCurveTables[1]->Values[i] - TubeCurveTables[0]->Values[i];
    if (i <= 668)
    {
      ASSERT_LT(std::fabs(difference), 0.001) << "at " << i;
    }
    else if (i >= 672)
    {
      ASSERT_GT(difference, 0.001) << "at " << i;
    }
  }
  EXPECT_GT(TubeCurveTables[1]->Values[1000] - TubeCurveTables[0]->Values[1000], 8.0f);
  EXPECT_NEAR((TubeCurveTables[0]->Values[559] - TubeCurveTables[0]->Values[561]) / 0.01, 55.0, 1.5);
}

TEST(AnalogModels, HissIsFaintUniformNoiseTimesTheDrive)
{
  AnalogModels a;
  Prepare(a, 48000, AnalogModels::ModelTanh, true);
  PassStartupSilence(a);
  const int frames = 48000;
  std::vector<double> v(2 * frames, 0.0);
  a.RunOversampled(v.data(), frames);
  const double limit = 5.011872336273938e-6 * std::exp(18.0 * 0.1151292546497); // -106 dB + 18 dB
  double peak = 0.0, power = 0.0;
  for (int i = 2 * 4800; i < 2 * frames; ++i)
  {
    peak = std::max(peak, std::fabs(v[i]));
    power += v[i] * v[i];
  }
  const double rms = std::sqrt(power / (2 * frames - 2 * 4800));
  EXPECT_NEAR(peak / limit, 1.0, 0.05);
  EXPECT_NEAR(rms / (limit / std::sqrt(3.0)), 1.0, 0.03); // uniform noise

  a.HissOn = false;
  std::fill(v.begin(), v.end(), 0.0);
  a.RunOversampled(v.data(), frames);
  EXPECT_LT(std::fabs(v.back()), limit * 1e-3);
}

// The generator behind the hiss is the instance's own: the C library's shared one (and its lock) is not
// touched while the audio runs, two instances make different noise, and each draw is the uniform value
// the shared generator's draws would give: r x 2^-30 - 1 in single precision for r in 0 .. 2^31 - 1.
TEST(AnalogModels, HissHasAGeneratorOfItsOwnWithTheSameDistribution)
{
  std::srand(7);
  const int expected = std::rand();
  std::srand(7);
  AnalogModels a, b;
  for (AnalogModels* m : {&a, &b})
  {
    Prepare(*m, 48000, AnalogModels::ModelTanh, true);
    PassStartupSilence(*m);
  }
  std::vector<double> va(2 * 4800, 0.0), vb = va;
  a.RunOversampled(va.data(), 4800);
  b.RunOversampled(vb.data(), 4800);
  EXPECT_NE(va, vb);
  std::srand(7);
  EXPECT_EQ(std::rand(), expected) << "the shared generator was used";

  // The draws themselves: 2^22 of them, in 64 equal bins from -1 to 1.
  constexpr double kLevel = 5.011872336273938e-6;
  uint64_t state = 99;
  std::vector<int> bins(64, 0);
  double sum = 0.0, squares = 0.0, low = 1.0, high = -1.0;
  constexpr int kDraws = 1 << 22;
  for (int i = 0; i < kDraws / 2; ++i)
  {
    const uint64_t draw = analog_detail::SplitMix64(state);
    for (const uint32_t r : {static_cast<uint32_t>(draw >> 33), static_cast<uint32_t>(draw) >> 1})
    {
      ASSERT_LT(r, 1u << 31);
      const double x = analog_detail::Hiss(r) / kLevel;
      ASSERT_EQ(analog_detail::Hiss(r), static_cast<float>(static_cast<float>(r) * 0x1p-30f - 1.0f) * kLevel);
      low = std::min(low, x);
      high = std::max(high, x);
      sum += x;
      squares += x * x;
      ++bins[std::clamp(static_cast<int>((x + 1.0) * 32.0), 0, 63)];
    }
  }
  EXPECT_GE(low, -1.0);
  EXPECT_LT(low, -0.9999);
  EXPECT_LE(high, 1.0);
  EXPECT_GT(high, 0.9999);
  EXPECT_NEAR(sum / kDraws, 0.0, 0.002);
  EXPECT_NEAR(squares / kDraws, 1.0 / 3.0, 0.002); // uniform in [-1, 1)
  for (int bin : bins) EXPECT_NEAR(bin, kDraws / 64.0, kDraws / 64.0 * 0.02);
}

TEST(AnalogModels, DcCornerVariesPerInstanceBetween9And11Hz)
{
  // One rand() call per instance, giving -0.09 .. +0.10 in steps of 0.01.
  std::srand(1);
  std::set<long> seen;
  for (int i = 0; i < 60; ++i)
  {
    AnalogModels a;
    const long hundredths = std::lround(a.Variance * 100.0);
    EXPECT_NEAR(a.Variance * 100.0, static_cast<double>(hundredths), 1e-9);
    EXPECT_GE(hundredths, -9);
    EXPECT_LE(hundredths, 10);
    seen.insert(hundredths);
  }
  EXPECT_GE(seen.size(), 12u);

  // The extremes of Variance put the high-pass's -3 dB point at 9.1 and 11 Hz.
  for (const double variance : {-0.09, 0.10})
  {
    const double corner = 10.0 * variance + 10.0;
    AnalogModels a;
    a.Variance = variance;
    Prepare(a, 44100, 99); // no saturation: only the drive, which cancels, and the high-pass
    PassStartupSilence(a);
    const int frames = 4 * 44100;
    auto v = StereoSine(frames, corner, 44100.0, 1e-3, 1e-3);
    a.RunOversampled(v.data(), frames);
    EXPECT_NEAR(ToDb(FitSine(v, 1, corner, 44100.0, frames / 2).Amplitude / 1e-3), -3.0103, 0.05);
  }
}

TEST(AnalogModels, OversampledRunPassesLowFrequencies)
{
  for (int factor : {2, 4, 8})
  {
    AnalogModels a;
    Prepare(a, 48000, 99, false, factor);
    PassStartupSilence(a);
    const int frames = 8000;
    auto v = StereoSine(frames, 1000.0, 48000.0, 0.5, -0.25);
    a.RunOversampled(v.data(), frames);
    EXPECT_NEAR(FitSine(v, 0, 1000.0, 48000.0, 2000).Amplitude, 0.5, 0.005) << "factor " << factor;
    EXPECT_NEAR(FitSine(v, 1, 1000.0, 48000.0, 2000).Amplitude, 0.25, 0.0025) << "factor " << factor;
  }
}

TEST(AnalogModels, LongBlocksAreProcessedInPiecesLikeShortOnes)
{
  // 40000 frames at 4x would need 160000 working frames; the stage must split it, and the result must
  // equal the same audio given in blocks that fit.
  const int frames = 40000;
  const auto input = StereoSine(frames, 440.0, 48000.0, 0.9, -0.7);
  AnalogModels whole, pieces;
  for (AnalogModels* a : {&whole, &pieces})
  {
    a->Variance = 0.0;
    Prepare(*a, 48000, AnalogModels::ModelValve, false, 4);
    PassStartupSilence(*a);
  }
  auto a = input, b = input;
  whole.RunOversampled(a.data(), frames);
  for (int start = 0; start < frames; start += 1000) pieces.RunOversampled(b.data() + 2 * start, 1000);
  EXPECT_EQ(a, b);
}

} // namespace
