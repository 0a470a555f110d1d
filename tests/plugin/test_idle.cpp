#include "VaroTestUtil.h"

#include <limits>

using namespace varotest;

namespace
{
void SetValue(iplug::TestHost& host, int idx, double value)
{
  host.EditFromUI(idx, host.Plug().GetParam(idx)->ToNormalized(value));
}

void Tick(int times = 1)
{
  for (int i = 0; i < times; ++i) iplug::TestHost::TickIdle();
}
} // namespace

TEST_F(VaroTest, IdlePublishesLevelsAfterTheInputGain)
{
  auto host = MakeVaro();
  host->SetUp(48000, 512);
  SetValue(*host, kLinkIO, 0);
  SetValue(*host, kInput, -6);
  auto l = Sine(1000, 0.5, 48000, 512), r = Sine(1000, 0.25, 48000, 512);
  for (int i = 0; i < 20; ++i)
  {
    auto bl = l, br = r;
    host->ProcessInPlace(bl, br);
  }
  Tick();
  const Varo& v = V(*host);
  const InstanceRecord* rec = v.OwnRecord();
  EXPECT_NEAR(rec->InputLevelL, v.GetInputMeter(0).LevelDb() - 6.0, 1e-9);
  EXPECT_NEAR(rec->InputLevelR, v.GetInputMeter(1).LevelDb() - 6.0, 1e-9);
  EXPECT_NEAR(rec->InputLevelL - rec->InputLevelR, 6.02, 0.1);
  EXPECT_EQ(rec->OutputLevelL, v.GetOutputMeter(0).LevelDb());
  EXPECT_TRUE(std::isfinite(rec->OutputLevelR));
}

TEST_F(VaroTest, AutomaticInputGainTellsTheHostOnlyOfChanges)
{
  auto host = MakeVaro();
  Varo& v = V(*host);
  SetValue(*host, kAutoGainEnable, 1);
  host->ClearHostEvents();

  v.InputMeter(0).SuggestedGain = 2.0;
  v.InputMeter(1).SuggestedGain = 4.0; // the smaller one counts: +6.02 dB
  Tick();
  EXPECT_NEAR(host->Plug().GetParam(kInput)->Value(), 6.0, 1e-9);
  EXPECT_NEAR(host->Plug().GetParam(kOutput)->Value(), -6.0, 1e-9); // Link IO
  EXPECT_EQ(host->HostEdits(kInput).size(), 1u);
  Tick(5);
  EXPECT_EQ(host->HostEdits(kInput).size(), 1u);

  // 3.04 dB against 3.0 dB: different at 0.01 dB, the same at the 0.1 dB step: no edit.
  v.InputMeter(0).SuggestedGain = std::pow(10.0, 3.0 / 20);
  Tick();
  ASSERT_EQ(host->HostEdits(kInput).size(), 2u);
  v.InputMeter(0).SuggestedGain = std::pow(10.0, 3.04 / 20);
  Tick(3);
  EXPECT_EQ(host->HostEdits(kInput).size(), 2u);

  SetValue(*host, kAutoGainEnable, 0);
  v.InputMeter(0).SuggestedGain = 0.5;
  Tick();
  EXPECT_NEAR(host->Plug().GetParam(kInput)->Value(), 3.0, 1e-9);
}

TEST_F(VaroTest, AutomaticPeakReductionStepsHalfADecibelPerTick)
{
  auto host = MakeVaro();
  Varo& v = V(*host);
  SetValue(*host, kGainReductionTarget, -10);
  SetValue(*host, kAutoPeakReduction, 1);
  host->ClearHostEvents();

  v.OwnRecord()->GainReduction = 0.5; // 6.02 dB
  Tick();
  EXPECT_EQ(v.GetGrNowDb(), 6.0);
  EXPECT_EQ(v.GetPeakReductionDb(), -0.5);
  EXPECT_EQ(v.GetGrPeakDb(), 5.0);
  EXPECT_EQ(host->Plug().GetParam(kPeakReduction)->Value(), 1.0); // 1.25 %
  Tick();
  EXPECT_EQ(v.GetPeakReductionDb(), -1.0);
  EXPECT_EQ(host->Plug().GetParam(kPeakReduction)->Value(), 3.0); // 2.5 % rounds away from zero
  EXPECT_EQ(host->HostEdits(kPeakReduction).size(), 2u);

  // Reduction above the target: back up by half a decibel.
  SetValue(*host, kGainReductionTarget, -3);
  Tick();
  EXPECT_EQ(v.GetPeakReductionDb(), -0.5);

  // Peak on target: nothing moves and the host hears nothing, tick after tick.
  SetValue(*host, kGainReductionTarget, -6);
  v.OwnRecord()->GainReduction = 0.5;
  host->ClearHostEvents();
  Tick(10);
  EXPECT_TRUE(host->HostEdits(kPeakReduction).empty());

  // Bounded to -60 dB; 100 % from 40 dB on.
  SetValue(*host, kGainReductionTarget, -20);
  v.OwnRecord()->GainReduction = 1.0;
  Tick(130);
  EXPECT_EQ(v.GetPeakReductionDb(), -60.0);
  EXPECT_EQ(host->Plug().GetParam(kPeakReduction)->Value(), 100.0);

  SetValue(*host, kAutoPeakReduction, 0);
  SetValue(*host, kPeakReduction, 20);
  Tick();
  EXPECT_EQ(host->Plug().GetParam(kPeakReduction)->Value(), 20.0);
}

TEST_F(VaroTest, SwitchingAutoPeakReductionOnTakesTheStoredState)
{
  auto host = MakeVaro();
  SetValue(*host, kPeakReduction, 64);
  SetValue(*host, kAutoPeakReduction, 1);
  Tick();
  // A fresh instance: 0 dB of peak reduction after at most one half-decibel step.
  const double pr = host->Plug().GetParam(kPeakReduction)->Value();
  EXPECT_TRUE(pr == 0.0 || pr == 1.0) << pr;
}

// A finite input sample of 1.5e308, far too large for any signal, once made the input followers' level +inf
// for good: the input meters read +inf and the automatic input gain stood still until the next reset. The
// input meters the editor reads and the automatic input gain must follow a -20 dBFS tone after it within a
// second, as they follow the same tone in an instance that never saw the sample. The output meters show what
// comes out, which the compressor, hit by that sample, takes some seconds to bring back; they stay finite.
TEST_F(VaroTest, MetersAndAutomaticInputGainFollowAToneAfterAHugeSample)
{
  constexpr double kRate = 48000;
  constexpr int kBlock = 480; // 10 ms: the idle tick comes every second block
  HostPtr hit = MakeVaro(), alone = MakeVaro();
  for (HostPtr* h : {&hit, &alone})
  {
    (*h)->SetUp(kRate, kBlock);
    SetValue(**h, kAutoGainEnable, 1);
  }
  const InstanceRecord& seen = *V(*hit).OwnRecord();
  const InstanceRecord& expected = *V(*alone).OwnRecord();
  for (int block = 0; block < kRate / kBlock; ++block)
  {
    for (HostPtr* h : {&hit, &alone})
    {
      auto l = Sine(1000, 0.1, kRate, kBlock, block * kBlock), r = l;
      // The tone starts at 0, so only the sample differs.
      if (block == 0 && h == &hit) l[0] = r[0] = 1.5e308;
      (*h)->ProcessInPlace(l, r);
    }
    if (block % 2 == 0) continue;
    Tick();
    for (const double level : {seen.InputLevelL.load(), seen.InputLevelR.load(), seen.OutputLevelL.load(),
                               seen.OutputLevelR.load()})
      ASSERT_LT(level, std::numeric_limits<double>::infinity()) << "block " << block;
    ASSERT_TRUE(std::isfinite(hit->Plug().GetParam(kInput)->Value()));
  }
  EXPECT_NEAR(seen.InputLevelL, expected.InputLevelL, 0.01);
  EXPECT_NEAR(seen.InputLevelR, expected.InputLevelR, 0.01);
  // The tone reads -2.02 VU: the input gain brings it to the target of 0.
  EXPECT_NEAR(hit->Plug().GetParam(kInput)->Value(), 2.0, 1e-9);
  EXPECT_EQ(hit->Plug().GetParam(kInput)->Value(), alone->Plug().GetParam(kInput)->Value());
  EXPECT_NEAR(seen.InputLevelL, 0.0, 0.1);
}
