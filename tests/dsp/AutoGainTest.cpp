#include "dsp/AutoGain.h"

#include "tests/InstructionSets.h"
#include "tests/dsp/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace
{

using testsignals::FromDb;

constexpr int kRate = 48000;
constexpr int kBlock = 512;
// A constant amplitude that reads levelDb on the VU scale (0 at -18 dBFS, rectified-sine scaling).
double AmplitudeForLevel(double levelDb)
{
  return FromDb(levelDb - 18.0) / 1.566751070108135;
}

// A follower set up as the plug-in's reset leaves it.
struct Follower
{
  AutoGainVU vu;
  Follower(double floorDb = -30.0)
  {
    vu.SetTimeConstants(kRate);
    vu.Channels = 1;
    vu.FloorDb = floorDb;
    vu.ResetState();
  }

  // Feeds seconds of signal in blocks; returns the level of every block.
  template <typename Signal> std::vector<double> Run(double seconds, Signal signal)
  {
    std::vector<double> levels;
    std::vector<double> block(kBlock);
    const double* channels[1] = {block.data()};
    const int blocks = static_cast<int>(seconds * kRate / kBlock);
    for (int b = 0; b < blocks; ++b)
    {
      for (int i = 0; i < kBlock; ++i) block[i] = signal(b * kBlock + i);
      vu.ProcessGain(channels, kBlock);
      levels.push_back(vu.LevelDb());
    }
    return levels;
  }
};

TEST(AutoGainVU, ReadsSineAndConstantLevels)
{
  Follower sine;
  const auto levels =
      sine.Run(1.0, [](int i) { return std::sin(2.0 * std::numbers::pi * 1000.0 * i / kRate); });
  EXPECT_NEAR(levels.back(), 17.97, 0.02);
  // Within 1 dB from about 90 ms on.
  for (std::size_t b = static_cast<std::size_t>(0.09 * kRate / kBlock) + 1; b < levels.size(); ++b)
    ASSERT_GT(levels[b], 16.97) << "block " << b;

  Follower constant;
  EXPECT_NEAR(constant.Run(1.0, [](int) { return 0.5; }).back(), 15.88, 0.005);
  // A negative constant reads the same: the measurement takes magnitudes.
  Follower negative;
  EXPECT_NEAR(negative.Run(1.0, [](int) { return -0.5; }).back(), 15.88, 0.005);
}

TEST(AutoGainVU, SilenceReadsMinusInfinityAndLevelsDecayAfterASignal)
{
  Follower f;
  EXPECT_EQ(f.Run(0.1, [](int) { return 0.0; }).back(), -std::numeric_limits<double>::infinity());
  const double* none[1] = {nullptr};
  f.vu.ProcessGain(none, 0);
  EXPECT_EQ(f.vu.LevelDb(), -std::numeric_limits<double>::infinity());

  f.Run(1.0, [](int) { return 0.5; });
  const double stage0 = f.vu.Stage[0].Level;
  // 150 ms of silence: the first stage loses exactly 60 dB, and the reading falls block by block.
  const auto falling = f.Run(0.15, [](int) { return 0.0; });
  ASSERT_FALSE(falling.empty());
  for (std::size_t b = 1; b < falling.size(); ++b) ASSERT_LT(falling[b], falling[b - 1]);
  const int frames = static_cast<int>(falling.size()) * kBlock;
  EXPECT_NEAR(testsignals::ToDb(f.vu.Stage[0].Level / stage0), -60.0 * frames / (0.15 * kRate), 1e-6);

  // A long silence ends in cleared stages, not in denormal numbers.
  f.Run(60.0, [](int) { return 0.0; });
  EXPECT_EQ(f.vu.Stage[0].Level, 0.0);
  EXPECT_EQ(f.vu.Stage[1].Level, 0.0);
  EXPECT_EQ(f.vu.LevelDb(), -std::numeric_limits<double>::infinity());
}

TEST(AutoGainVU, SuggestsTheGainThatBringsTheLoudestLevelToTheTarget)
{
  struct Case
  {
    double targetDb, levelDb, expectedGainDb;
  };
  // A boost is capped at +30 dB, a cut is not.
  for (const Case c :
       {Case{0.0, 10.0, -10.0}, Case{6.0, -25.0, 30.0}, Case{3.0, -5.0, 8.0}, Case{0.0, 0.0, 0.0}})
  {
    Follower f;
    f.vu.TargetDb = c.targetDb;
    const double a = AmplitudeForLevel(c.levelDb);
    f.Run(1.0, [a](int) { return a; });
    EXPECT_NEAR(f.vu.ReferenceDb, c.levelDb, 0.001);
    EXPECT_NEAR(testsignals::ToDb(f.vu.SuggestedGain), c.expectedGainDb, 0.001) << "level " << c.levelDb;
  }
}

TEST(AutoGainVU, KeepsTheSuggestionThroughQuieterPassagesUntilReset)
{
  Follower f;
  const double loud = AmplitudeForLevel(6.0), quiet = AmplitudeForLevel(-10.0);
  f.Run(1.0, [loud](int) { return loud; });
  const double gain = f.vu.SuggestedGain;
  EXPECT_NEAR(testsignals::ToDb(gain), -6.0, 0.001);
  f.Run(1.0, [quiet](int) { return quiet; });
  EXPECT_EQ(f.vu.SuggestedGain, gain);
  EXPECT_NEAR(f.vu.LevelDb(), -10.0, 0.01);

  f.vu.ResetState();
  EXPECT_EQ(f.vu.SuggestedGain, 1.0);
  EXPECT_EQ(f.vu.ReferenceDb, -100.0);
  EXPECT_EQ(f.vu.Stage[0].Level, 0.0);
  f.Run(1.0, [quiet](int) { return quiet; });
  EXPECT_NEAR(testsignals::ToDb(f.vu.SuggestedGain), 10.0, 0.01);
}

// The follower takes a level's dB reading only where it may pass the loudest level and the floor; within
// rounding of either, the reading decides as it always did.
TEST(AutoGainVU, ALevelAHairAboveTheLoudestOrTheFloorCountsAndOneAHairBelowDoesNot)
{
  Follower f(-30.0);
  const double floor = f.vu.FromDb(-30.0);
  f.vu.UpdateGain(floor * (1.0 - 1e-12));
  EXPECT_EQ(f.vu.ReferenceDb, -100.0);
  f.vu.UpdateGain(floor * (1.0 + 1e-12));
  EXPECT_EQ(f.vu.ReferenceDb, f.vu.ToDb(floor * (1.0 + 1e-12)));
  EXPECT_GT(f.vu.ReferenceDb, -30.0);

  const double loudest = f.vu.FromDb(-3.0);
  f.vu.UpdateGain(loudest);
  const double referenceDb = f.vu.ReferenceDb;
  EXPECT_EQ(referenceDb, f.vu.ToDb(loudest));
  EXPECT_EQ(f.vu.LevelDb(), referenceDb);
  const double gain = f.vu.SuggestedGain;
  f.vu.UpdateGain(loudest * (1.0 - 1e-13));
  EXPECT_EQ(f.vu.ReferenceDb, referenceDb);
  EXPECT_EQ(f.vu.SuggestedGain, gain);
  f.vu.UpdateGain(loudest * (1.0 + 1e-13));
  EXPECT_GT(f.vu.ReferenceDb, referenceDb);
  EXPECT_LT(f.vu.SuggestedGain, gain);
}

TEST(AutoGainVU, LevelsBelowTheFloorNeverChangeTheSuggestion)
{
  Follower f(-30.0);
  const double a = AmplitudeForLevel(-35.0);
  f.Run(1.0, [a](int) { return a; });
  EXPECT_NEAR(f.vu.LevelDb(), -35.0, 0.01);
  EXPECT_EQ(f.vu.SuggestedGain, 1.0);
  EXPECT_EQ(f.vu.ReferenceDb, -100.0);
}

TEST(AutoGainVU, WithoutChannelsTheStagesDecayAsIfSilent)
{
  Follower f;
  f.Run(1.0, [](int) { return 0.5; });
  const double before = f.vu.Stage[1].Level;
  f.vu.Channels = 0;
  f.Run(0.5, [](int) { return 0.9; });
  EXPECT_LT(f.vu.Stage[1].Level, before * 1e-3);
}

TEST(AutoGainVU, NonFiniteSamplesDoNotStickInTheStages)
{
  Follower f;
  const double inf = std::numeric_limits<double>::infinity();
  f.Run(0.05, [inf](int i) { return i % 3 == 0 ? std::nan("") : (i % 3 == 1 ? inf : 0.5); });
  f.Run(1.0, [](int) { return 0.5; });
  EXPECT_NEAR(f.vu.LevelDb(), 15.88, 0.01);
}

// A -20 dBFS sine at 1 kHz, which reads -2.02 on the VU scale.
double Tone(int i)
{
  return 0.1 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / kRate);
}

// Runs two followers for seconds on a -20 dBFS tone, the first with samples put in at its start, one at a
// time or as the plug-in runs them, in one pass as a pair; checks after every block that neither reads +inf
// or not a number.
void RunSideBySide(AutoGainVU& first, AutoGainVU& second, const std::vector<double>& start, bool pair,
                   double seconds)
{
  std::vector<double> a(kBlock), b(kBlock);
  const double* pa[1] = {a.data()};
  const double* pb[1] = {b.data()};
  for (int block = 0; block < static_cast<int>(seconds * kRate / kBlock); ++block)
  {
    for (int i = 0; i < kBlock; ++i)
    {
      const int t = block * kBlock + i;
      a[i] = b[i] = Tone(t);
      if (t < static_cast<int>(start.size())) a[i] = start[t];
    }
    if (pair)
      AutoGainVU::ProcessGainPair(first, a.data(), second, b.data(), kBlock);
    else
    {
      first.ProcessGain(pa, kBlock);
      second.ProcessGain(pb, kBlock);
    }
    for (const AutoGainVU* f : {&first, &second})
    {
      ASSERT_LT(f->LevelDb(), std::numeric_limits<double>::infinity()) << "block " << block;
      ASSERT_LT(f->ReferenceDb, std::numeric_limits<double>::infinity()) << "block " << block;
      ASSERT_GT(f->SuggestedGain, 0.0) << "block " << block;
    }
  }
}

class AutoGainVUOn : public ::testing::TestWithParam<iplug::EInstructionSet>
{
};

// A finite sample beyond what the measurement can hold (its scaled peak overflows) made the level +inf for
// good, and the loudest level with it: the meter read +inf and the automatic gain stood still until a
// reset. Such a sample, like one that is infinite or not a number, counts as silence: a tone after it
// reads, and sets the suggestion, as if it had come alone.
TEST_P(AutoGainVUOn, ATonePastASampleTooLargeToMeasureReadsAsIfItCameAlone)
{
  VARO_SKIP_UNLESS_AVAILABLE(GetParam());
  const testsets::Limit limit(GetParam());
  const double max = std::numeric_limits<double>::max(), inf = std::numeric_limits<double>::infinity();
  for (const double sample : {1.5e308, -1.5e308, 1.2e308, max, -max, inf, -inf, std::nan("")})
    for (const bool pair : {false, true})
    {
      SCOPED_TRACE(::testing::Message() << sample << (pair ? ", in a pair" : ", alone"));
      Follower hit, alone;
      // The tone starts at 0, so the follower that sees the sample misses nothing of the tone.
      RunSideBySide(hit.vu, alone.vu, {sample}, pair, 1.0);
      EXPECT_NEAR(hit.vu.LevelDb(), -2.02, 0.02);
      EXPECT_NEAR(hit.vu.LevelDb(), alone.vu.LevelDb(), 1e-9);
      EXPECT_NEAR(hit.vu.ReferenceDb, alone.vu.ReferenceDb, 1e-9);
      EXPECT_NEAR(testsignals::ToDb(hit.vu.SuggestedGain), 2.02, 0.02);
    }
}

// Samples huge but within what the measurement holds are measured, and their level stays finite however long
// they last: the meter falls from there, and the suggestion is a finite gain (the plug-in's input gain goes
// to its lowest setting), not a standstill.
TEST_P(AutoGainVUOn, TheLargestMeasurableSamplesLeaveFiniteLevels)
{
  VARO_SKIP_UNLESS_AVAILABLE(GetParam());
  const testsets::Limit limit(GetParam());
  for (const double sample : {5e307, 1e300, 1e30})
    for (const bool pair : {false, true})
    {
      SCOPED_TRACE(::testing::Message() << sample << (pair ? ", in a pair" : ", alone"));
      Follower hit, alone;
      std::vector<double> loud(kRate / 10);
      for (size_t i = 0; i < loud.size(); ++i) loud[i] = i % 2 == 0 ? sample : -sample;
      RunSideBySide(hit.vu, alone.vu, loud, pair, 0.2);
      EXPECT_GT(hit.vu.ReferenceDb, testsignals::ToDb(sample));
      EXPECT_LT(hit.vu.SuggestedGain, 1e-12);
      EXPECT_GT(hit.vu.LevelDb(), 100.0);
    }
}

INSTANTIATE_TEST_SUITE_P(InstructionSets, AutoGainVUOn, ::testing::ValuesIn(testsets::kAll),
                         testsets::ParamName);

} // namespace
