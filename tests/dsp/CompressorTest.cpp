#include "dsp/VintageOptoCompressor.h"

#include "dsp/ChainSetUp.h"
#include "tests/dsp/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

using testsignals::FitSine;
using testsignals::FromDb;
using testsignals::StereoSine;
using testsignals::ToDb;

// A compressor built and reset as the plug-in does: constructed for 44100 Hz, then set to rate.
std::unique_ptr<VintageOptoCompressor> MakeCompressor(int rate, double peakReduction, int factor = 1)
{
  auto c = NewChainCompressor();
  c->SetRate(rate);
  c->SetOversampling(factor);
  c->SetPreAnalog(false);
  c->SetParam3(peakReduction);
  return c;
}

// Runs a constant (DC) input through the compressor for seconds and returns the last output frame.
std::pair<double, double> RunConstant(VintageOptoCompressor& c, int rate, double left, double right,
                                      double seconds)
{
  const int block = 4096;
  std::vector<double> v(2 * block);
  const int blocks = static_cast<int>(seconds * rate / block) + 1;
  for (int b = 0; b < blocks; ++b)
  {
    for (int i = 0; i < block; ++i)
    {
      v[2 * i] = left;
      v[2 * i + 1] = right;
    }
    c.RunOversampled(v.data(), block);
  }
  return {v[2 * block - 2], v[2 * block - 1]};
}

struct LawCase
{
  double peakReduction;
  bool limit;
  bool linked;
  double detectorDb; // steady detector level
  double gainDb;     // the gain the law gives for it
};

class CompressorLaw : public ::testing::TestWithParam<LawCase>
{
};

// With a constant input the feedback loop settles where the gain the law gives for the detector level
// is the gain applied: detector = (e + k G) x, summed over both channels when linked.
TEST_P(CompressorLaw, SettlesWhereTheLawHoldsForTheDetectorLevel)
{
  const LawCase c = GetParam();
  constexpr int kRate = 44100;
  auto comp = MakeCompressor(kRate, c.peakReduction);
  comp->LimitMode = c.limit;
  comp->Unlinked = !c.linked;
  const double e = c.limit ? 0.04 : 0.0, k = c.limit ? 0.96 : 1.0;
  const double G = FromDb(c.gainDb);
  const double x = FromDb(c.detectorDb) / ((e + k * G) * (c.linked ? 2.0 : 1.0));
  // Start the detector at its steady state so that the slow follower need not get there on its own.
  comp->FastEnvelope[0].Level = FromDb(c.detectorDb);
  comp->SlowEnvelope[0].Level = FromDb(c.detectorDb);
  comp->ChannelGain[0] = G;
  const auto [l, r] = RunConstant(*comp, kRate, x, c.linked ? x : 0.0, 3.0);
  EXPECT_NEAR(ToDb(l / x), c.gainDb, 0.01);
  if (c.linked)
  {
    EXPECT_NEAR(ToDb(r / x), c.gainDb, 0.01);
  }
  EXPECT_NEAR(ToDb(comp->GetGain()), c.gainDb, 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    PeakReduction, CompressorLaw,
    ::testing::Values(
        // Peak reduction 0: threshold 0 dB, no knee; three times the excess is taken off.
        LawCase{0.0, false, false, 3.0, -9.0}, LawCase{0.0, false, false, -6.0, 0.0},
        // 0.5: threshold -20 dB, knee from -23 to -17 dB.
        LawCase{0.5, false, false, -20.0, -2.25}, LawCase{0.5, false, false, -16.0, -12.0},
        LawCase{0.5, false, false, -23.5, 0.0}, LawCase{0.5, false, false, -22.0, -0.0833333333 * 3.0},
        // 1: threshold -40 dB, knee from -46 to -34 dB.
        LawCase{1.0, false, false, -30.0, -30.0}, LawCase{1.0, false, false, -40.0, -4.5},
        // "Limit" mixes 4 % of the raw input into the detector; linked detection sums the channels.
        LawCase{1.0, true, false, -30.0, -30.0}, LawCase{0.5, true, true, -10.0, -30.0},
        LawCase{0.5, false, true, -15.0, -15.0}));

TEST(VintageOptoCompressor, LinkedDetectionIsSixDecibelsHotterThanDualMono)
{
  // The same signal in both channels, linked, must give the gain of twice the signal in one detector.
  // A constant input at a low rate lets the slow follower settle in little time.
  constexpr int kRate = 11025;
  auto linked = MakeCompressor(kRate, 0.5), single = MakeCompressor(kRate, 0.5);
  single->Unlinked = true;
  const auto [ll, lr] = RunConstant(*linked, kRate, 0.3, 0.3, 40.0);
  const auto [sl, sr] = RunConstant(*single, kRate, 0.6, 0.0, 40.0);
  EXPECT_NEAR(ToDb(ll / 0.3), ToDb(sl / 0.6), 0.01);
  EXPECT_EQ(ll, lr);
  EXPECT_EQ(sr, 0.0);
  EXPECT_LT(ToDb(ll / 0.3), -6.0);
}

TEST(VintageOptoCompressor, AutomaticMakeupFollowsPeakReductionUpToTwentyDecibels)
{
  struct Case
  {
    double p;
    bool on;
    double expectedDb;
  };
  for (const Case c : {Case{0.0, true, 0.0}, Case{0.5, true, 7.5}, Case{0.8, true, 19.2},
                       Case{0.9, true, 20.0}, Case{1.0, true, 20.0}, Case{1.0, false, 0.0}})
  {
    auto comp = MakeCompressor(48000, c.p);
    comp->AutoMakeup = c.on;
    const auto [l, r] = RunConstant(*comp, 48000, 1e-4, -1e-4, 0.1); // far below every threshold
    EXPECT_NEAR(ToDb(l / 1e-4), c.expectedDb, 1e-6) << "p " << c.p;
    EXPECT_NEAR(ToDb(-r / 1e-4), c.expectedDb, 1e-6) << "p " << c.p;
  }
}

TEST(VintageOptoCompressor, ChannelSelectorHoldsTheSelectedChannelAtUnity)
{
  for (int selected : {0, 1})
  {
    auto comp = MakeCompressor(44100, 1.0);
    comp->Unlinked = true;
    comp->ChannelSelector = selected;
    comp->AutoMakeup = true;
    const double makeup = FromDb(20.0);
    const int frames = 44100;
    auto v = StereoSine(frames, 200.0, 44100.0, 0.8, 0.8);
    const auto in = v;
    comp->RunOversampled(v.data(), frames);
    for (int i = 0; i < frames; ++i) ASSERT_NEAR(v[2 * i + selected], in[2 * i + selected] * makeup, 1e-12);
    const int other = 1 - selected;
    EXPECT_LT(FitSine(v, other, 200.0, 44100.0, frames / 2).Amplitude, 0.8 * makeup * FromDb(-20.0));
    // The selected channel's own detector still shows in the reduction.
    EXPECT_LT(comp->GetGain(), FromDb(-20.0));

    // Loud only in the selected channel: nothing is reduced, yet the meter shows reduction.
    auto c2 = MakeCompressor(44100, 1.0);
    c2->Unlinked = true;
    c2->ChannelSelector = selected;
    auto w = StereoSine(frames, 200.0, 44100.0, selected == 0 ? 0.8 : 0.0, selected == 1 ? 0.8 : 0.0);
    const auto win = w;
    c2->RunOversampled(w.data(), frames);
    EXPECT_EQ(w, win);
    EXPECT_LT(c2->GetGain(), FromDb(-20.0));
  }
}

TEST(VintageOptoCompressor, LinkedOperationLeavesTheSecondGainAsItWas)
{
  auto comp = MakeCompressor(44100, 0.5);
  comp->ChannelGain[1] = 0.5; // left over from "Dual mono"
  auto v = StereoSine(1000, 100.0, 44100.0, 0.01, 0.02);
  const auto in = v;
  comp->RunOversampled(v.data(), 1000);
  EXPECT_EQ(static_cast<double>(comp->ChannelGain[1]), 0.5);
  EXPECT_EQ(comp->GetGain(), 0.5);
  // Both channels follow the shared gain of detector 0, which stays 1 for this quiet signal.
  EXPECT_EQ(v, in);
}

TEST(VintageOptoCompressor, ReleasesInTwoStages)
{
  constexpr int kRate = 48000;
  auto comp = MakeCompressor(kRate, 1.0);
  RunConstant(*comp, kRate, 1.0, 1.0, 20.0);
  const double fast0 = comp->FastEnvelope[0].Level, slow0 = comp->SlowEnvelope[0].Level;
  const double reduced = comp->GetGain();
  ASSERT_LT(reduced, FromDb(-20.0));

  // 0.9 s of silence: the fast follower is 60 dB down, the slow one has lost 0.9 / 7.2 of a time constant.
  RunConstant(*comp, kRate, 0.0, 0.0, 0.9 - 4096.0 / kRate);
  const double seconds = (static_cast<int>((0.9 - 4096.0 / kRate) * kRate / 4096) + 1) * 4096.0 / kRate;
  EXPECT_NEAR(ToDb(comp->FastEnvelope[0].Level / fast0), -60.0 * seconds / 0.9, 0.05);
  EXPECT_NEAR(comp->SlowEnvelope[0].Level / slow0, std::exp(-seconds / 7.2), 0.001);
  // The gain has recovered only part of the way: the slow follower still holds it down.
  const double afterFast = comp->ChannelGain[0];
  EXPECT_GT(afterFast, reduced * 2.0);
  EXPECT_LT(afterFast, 0.5);
  RunConstant(*comp, kRate, 0.0, 0.0, 30.0);
  EXPECT_GT(static_cast<double>(comp->ChannelGain[0]), 0.99);
}

TEST(VintageOptoCompressor, FollowerTimeConstantsFitTheRateAfterEveryRateChange)
{
  struct Case
  {
    int constructionRate, rate, factor;
  };
  // Constructed (and the parameter set) at one rate, then reset to another without a parameter set.
  for (const Case c :
       {Case{44100, 176400, 1}, Case{192000, 48000, 1}, Case{44100, 44100, 4}, Case{96000, 8000, 2}})
  {
    auto comp = std::make_unique<VintageOptoCompressor>();
    comp->SetRate(c.constructionRate);
    comp->SetParam3(0.5);
    comp->SetRate(c.rate);
    comp->SetOversampling(c.factor);
    const double internal = static_cast<double>(c.rate) * c.factor;
    EXPECT_EQ(comp->FastEnvelope[1].SampleRate, static_cast<int>(internal));
    // The fast release loses 60 dB in 0.9 s and the slow one 1/e in 7.2 s at the rate the followers run at.
    EXPECT_NEAR(std::pow(comp->FastEnvelope[0].Release, 0.9 * internal), 1e-3, 1e-9) << c.rate;
    EXPECT_NEAR(std::pow(comp->SlowEnvelope[1].Release, 7.2 * internal), std::exp(-1.0), 1e-9) << c.rate;
    EXPECT_NEAR(std::pow(comp->FastEnvelope[1].Attack, 0.05 * internal), 1e-3, 1e-9) << c.rate;
    EXPECT_NEAR(std::pow(comp->SlowEnvelope[0].Attack, 0.05 * internal), std::exp(-1.0), 1e-9) << c.rate;
  }
}

TEST(BlockRunners, WetDryMixBlendsTheProcessedAndTheUnprocessedSignal)
{
  // For the compressor and the analog stage: mix 1 is the processed block, mix 0 the input itself, and
  // mix m the blend m x wet + (1 - m) x dry, value by value.
  const auto input = StereoSine(2000, 150.0, 48000.0, 1.2, -0.9);
  for (const double mix : {1.0, 0.0, 0.3})
  {
    auto wetComp = MakeCompressor(48000, 0.9), comp = MakeCompressor(48000, 0.9);
    comp->SetMix(mix);
    AnalogModels wetAnalog, analog;
    for (AnalogModels* a : {&wetAnalog, &analog})
    {
      a->Variance = 0.0;
      a->SetModel(AnalogModels::ModelValve);
      a->SetRate(48000);
      a->SetOversampling(1);
      a->HissOn = false;
      for (int i = 0; i < a->SilentLimit; ++i) a->ProcessInterleaved(nullptr, 0);
    }
    analog.SetMix(mix);

    auto wc = input, c = input, wa = input, a = input;
    wetComp->RunOversampled(wc.data(), 2000);
    comp->RunOversampled(c.data(), 2000);
    wetAnalog.RunOversampled(wa.data(), 2000);
    analog.RunOversampled(a.data(), 2000);
    for (std::size_t i = 0; i < input.size(); ++i)
    {
      ASSERT_NEAR(c[i], mix * wc[i] + (1.0 - mix) * input[i], 1e-12) << "compressor, mix " << mix;
      ASSERT_NEAR(a[i], mix * wa[i] + (1.0 - mix) * input[i], 1e-12) << "analog, mix " << mix;
    }
  }
}

TEST(VintageOptoCompressor, ZeroFramesReportNoReduction)
{
  auto comp = MakeCompressor(44100, 1.0);
  RunConstant(*comp, 44100, 1.0, 1.0, 0.5);
  ASSERT_LT(comp->GetGain(), 0.5);
  double dummy[2] = {0.0, 0.0};
  comp->RunOversampled(dummy, 0);
  EXPECT_EQ(comp->GetGain(), 1.0);
}

TEST(VintageOptoCompressor, OversampledRunPassesQuietSignals)
{
  for (int factor : {2, 4, 8})
  {
    auto comp = MakeCompressor(48000, 0.0, factor);
    const int frames = 8000;
    auto v = StereoSine(frames, 1000.0, 48000.0, 0.1, -0.05);
    const auto second = v;
    comp->RunOversampled(v.data(), frames, second.data());
    EXPECT_NEAR(FitSine(v, 0, 1000.0, 48000.0, 2000).Amplitude, 0.1, 0.001) << factor;
    EXPECT_NEAR(FitSine(v, 1, 1000.0, 48000.0, 2000).Amplitude, 0.05, 0.0005) << factor;
  }
}

TEST(VintageOptoCompressor, LongBlocksAreProcessedInPiecesLikeShortOnes)
{
  // 40000 frames at 2x exceed the 32768-frame buffers; the result must equal the same audio in
  // blocks that fit, and the reported reduction is the smallest over the whole block.
  const int frames = 40000;
  const auto input = StereoSine(frames, 300.0, 48000.0, 1.5, -1.2);
  auto whole = MakeCompressor(48000, 0.8, 2), pieces = MakeCompressor(48000, 0.8, 2);
  auto a = input, b = input;
  whole->RunOversampled(a.data(), frames, input.data());
  double smallest = 1.0;
  for (int start = 0; start < frames; start += 500)
  {
    pieces->RunOversampled(b.data() + 2 * start, 500, input.data() + 2 * start);
    smallest = std::min(smallest, pieces->GetGain());
  }
  EXPECT_EQ(a, b);
  EXPECT_EQ(whole->GetGain(), smallest);

  // The same without internal oversampling and a block longer than the buffers.
  auto plain = MakeCompressor(48000, 0.8);
  std::vector<double> big(2 * 70000, 0.25);
  plain->RunOversampled(big.data(), 70000);
  EXPECT_TRUE(std::isfinite(big.back()));
}

TEST(VintageOptoCompressor, RecoversFromNonFiniteInput)
{
  auto comp = MakeCompressor(44100, 0.7);
  auto v = StereoSine(2000, 500.0, 44100.0, 0.5, 0.5);
  v[100] = std::nan("");
  v[301] = std::numeric_limits<double>::infinity();
  comp->RunOversampled(v.data(), 2000);
  auto w = StereoSine(44100, 500.0, 44100.0, 0.5, 0.5);
  comp->RunOversampled(w.data(), 44100);
  for (int i = 2 * 100; i < static_cast<int>(w.size()); ++i) ASSERT_TRUE(std::isfinite(w[i])) << i;
  EXPECT_GT(comp->GetGain(), 0.0);
}

} // namespace
