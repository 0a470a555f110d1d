#include "dsp/AnalogModels.h"
#include "dsp/AutoGain.h"
#include "dsp/EmphasisClipper.h"
#include "dsp/VintageOptoCompressor.h"

#include "tests/dsp/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

using testsignals::FitSine;
using testsignals::StereoSine;
using testsignals::ToDb;

constexpr int kBlockSizes[] = {1, 2, 3, 17, 64, 511, 512, 4096, 32768};

// Loud input: full-band noise at +18 dB over full scale (the level at which the chain feeds the
// stages) with a low sine on top; or silence.
std::vector<double> MakeInput(int frames, bool loud)
{
  std::vector<double> v(2 * static_cast<std::size_t>(frames), 0.0);
  if (!loud) return v;
  uint32_t state = 12345;
  for (std::size_t i = 0; i < v.size(); ++i)
  {
    state = state * 1664525u + 1013904223u;
    const double noise = (static_cast<double>(state >> 8) / 8388608.0 - 1.0) * 6.0;
    v[i] = noise + 2.0 * std::sin(0.001 * static_cast<double>(i / 2));
  }
  return v;
}

struct Stage
{
  std::string name;
  // Processes frames of interleaved stereo in place.
  std::function<void(double*, int)> process;
};

// Lets the analog stage's start-up silence pass (zero-frame calls count), so that what it outputs is
// the audible path and not the input multiplied by 0.
void PassStartupSilence(AnalogModels& a)
{
  for (int i = 0; i < a.SilentLimit; ++i) a.ProcessInterleaved(nullptr, 0);
}

std::vector<Stage> MakeStages(int rate, std::vector<std::shared_ptr<void>>& keep)
{
  std::vector<Stage> stages;

  auto analog = std::make_shared<AnalogModels>();
  analog->SetAmount(0.0);
  analog->SetModel(AnalogModels::ModelValve);
  analog->SetRate(rate);
  analog->SetOversampling(1);
  analog->ResetFilters();
  analog->HissOn = true;
  PassStartupSilence(*analog);
  stages.push_back({"analog", [a = analog.get()](double* b, int n) { a->RunOversampled(b, n); }});
  keep.push_back(analog);

  auto analog4 = std::make_shared<AnalogModels>();
  analog4->SetModel(AnalogModels::ModelAsymmetricTanh);
  analog4->SetRate(rate);
  analog4->SetOversampling(4);
  analog4->SetAmount(0.0);
  PassStartupSilence(*analog4);
  stages.push_back({"analog 4x", [a = analog4.get()](double* b, int n) { a->RunOversampled(b, n); }});
  keep.push_back(analog4);

  auto linked = std::make_shared<VintageOptoCompressor>();
  linked->SetRate(44100);
  linked->SetParam3(0.0);
  linked->SetRate(rate);
  linked->SetOversampling(1);
  linked->SetParam3(1.0);
  linked->LimitMode = true;
  linked->AutoMakeup = true;
  stages.push_back({"compressor linked", [c = linked.get()](double* b, int n) { c->RunOversampled(b, n); }});
  keep.push_back(linked);

  auto unlinked = std::make_shared<VintageOptoCompressor>();
  unlinked->SetRate(rate);
  unlinked->SetOversampling(2);
  unlinked->SetParam3(0.5);
  unlinked->Unlinked = true;
  unlinked->ChannelSelector = 1;
  unlinked->SetPreAnalog(true);
  unlinked->SetHiss(true);
  PassStartupSilence(unlinked->EmbeddedAnalog);
  stages.push_back(
      {"compressor unlinked 2x", [c = unlinked.get()](double* b, int n) { c->RunOversampled(b, n, b); }});
  keep.push_back(unlinked);

  auto emphasis = std::make_shared<EmphasisClipper>();
  emphasis->SetRate(rate);
  stages.push_back({"emphasis", [e = emphasis.get()](double* b, int n) { e->Process(b, 2 * n); }});
  keep.push_back(emphasis);

  auto vu = std::make_shared<AutoGainVU>();
  vu->SetTimeConstants(rate);
  vu->Channels = 1;
  vu->FloorDb = -30.0;
  stages.push_back({"vu", [f = vu.get()](double* b, int n)
                    {
                      // The follower reads whole channels: measure the left values gathered in place.
                      std::vector<double> left(static_cast<std::size_t>(n));
                      for (int i = 0; i < n; ++i) left[i] = b[2 * i];
                      const double* ch[1] = {left.data()};
                      f->ProcessGain(ch, n);
                      b[0] = std::isinf(f->LevelDb()) && f->LevelDb() < 0 ? 0.0 : f->LevelDb();
                      b[1] = f->SuggestedGain;
                    }});
  keep.push_back(vu);
  return stages;
}

class AllRates : public ::testing::TestWithParam<int>
{
};

TEST_P(AllRates, EveryStageGivesFiniteOutputForEveryBlockSize)
{
  const int rate = GetParam();
  for (const bool loud : {true, false})
  {
    std::vector<std::shared_ptr<void>> keep;
    for (Stage& stage : MakeStages(rate, keep))
    {
      for (int frames : kBlockSizes)
      {
        auto v = MakeInput(frames, loud);
        stage.process(v.data(), frames);
        double peak = 0.0;
        for (std::size_t i = 0; i < v.size(); ++i)
        {
          ASSERT_TRUE(std::isfinite(v[i])) << stage.name << " at " << rate << " Hz, block " << frames
                                           << (loud ? " loud" : " silent") << ", value " << i;
          peak = std::max(peak, std::fabs(v[i]));
        }
        // Loud input must come out: finite zeros would prove nothing. (The linked compressor works
        // hard on this input, so only "not silent" is asked.)
        if (loud && frames >= 512)
        {
          EXPECT_GT(peak, 0.0) << stage.name << " at " << rate << " Hz, block " << frames;
        }
      }
    }
  }
}

TEST(OddRates, NonsenseRatesNeitherCrashNorGiveNonFiniteOutput)
{
  // A host may hand over anything; the stages must stay stable and finite (what they do is moot).
  for (const int rate : {0, 1, 7, -44100})
  {
    std::vector<std::shared_ptr<void>> keep;
    for (Stage& stage : MakeStages(rate, keep))
    {
      for (int frames : {1, 512, 4096})
      {
        auto v = MakeInput(frames, true);
        stage.process(v.data(), frames);
        for (std::size_t i = 0; i < v.size(); ++i)
          ASSERT_TRUE(std::isfinite(v[i]))
              << stage.name << " at " << rate << " Hz, block " << frames << ", value " << i;
      }
    }
  }
}

TEST(OddRates, HugeRateTimesFactorSaturatesInsteadOfWrapping)
{
  // 768000 x 32768 does not fit an int32: wrapped, it would give the followers and the embedded stage a
  // rate of the wrong sign.
  auto c = std::make_unique<VintageOptoCompressor>();
  c->SetOversampling(32768);
  c->SetRate(768000);
  c->SetParam3(0.5);
  EXPECT_EQ(c->FastEnvelope[0].SampleRate, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(c->EmbeddedAnalog.SampleRate, std::numeric_limits<int32_t>::max());
  c->SetPreAnalog(true);
  auto v = MakeInput(2, true);
  c->RunOversampled(v.data(), 2, v.data());
  for (double x : v) EXPECT_TRUE(std::isfinite(x));
}

TEST(OddRates, FollowersStayBoundedAtANegativeRate)
{
  // Coefficients above 1 would let a follower grow without end on a steady input.
  AutoGainVU vu;
  vu.SetTimeConstants(-44100);
  vu.Channels = 1;
  std::vector<double> block(4096, 0.5);
  const double* ch[1] = {block.data()};
  for (int b = 0; b < 256; ++b) vu.ProcessGain(ch, 4096);
  // (A follower that cannot move reads minus infinity, which is harmless.)
  EXPECT_FALSE(std::isnan(vu.LevelDb()));
  EXPECT_LE(vu.LevelDb(), 15.9);
}

// Output level of a compressor at peak reduction 0.5 for a loud 100 Hz sine, after a second.
double CompressedAmplitude(int rate)
{
  auto c = std::make_unique<VintageOptoCompressor>();
  c->SetRate(rate);
  c->SetOversampling(1);
  c->SetParam3(0.5);
  const int frames = rate;
  auto v = StereoSine(frames, 100.0, rate, 1.0, 1.0);
  c->RunOversampled(v.data(), frames);
  return FitSine(v, 0, 100.0, rate, frames - rate / 5).Amplitude;
}

TEST_P(AllRates, CompressionDoesNotDependOnTheRate)
{
  // A detector filter that has turned unstable shows here even when its output is caught in time.
  static const double reference = CompressedAmplitude(48000);
  ASSERT_LT(ToDb(reference), -10.0);
  EXPECT_NEAR(ToDb(CompressedAmplitude(GetParam())), ToDb(reference), 0.5);
}

INSTANTIATE_TEST_SUITE_P(Rates, AllRates,
                         ::testing::Values(8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000,
                                           176400, 192000, 384000, 768000));

} // namespace
