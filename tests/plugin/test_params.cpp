#include "VaroTestUtil.h"

using namespace varotest;
using iplug::ChangeSource;

namespace
{
double Normalised(iplug::TestHost& host, int idx, double value)
{
  return host.Plug().GetParam(idx)->ToNormalized(value);
}

// Leaves GrNowDb at 0 and GrPeakDb at 6 so that a reset of the peak shows.
void SeparatePeakFromNow(iplug::TestHost& host)
{
  Varo& v = V(host);
  host.EditFromUI(kAutoPeakReduction, 1.0);
  v.OwnRecord()->GainReduction = 0.5; // 6 dB
  host.TickIdle();
  v.OwnRecord()->GainReduction = 1.0;
  host.TickIdle();
  ASSERT_EQ(v.GetGrNowDb(), 0.0);
  ASSERT_EQ(v.GetGrPeakDb(), 6.0);
}

void ProcessSilence(iplug::TestHost& host, int frames = 64)
{
  std::vector<double> l(frames, 0.0), r(frames, 0.0);
  host.ProcessInPlace(l, r);
}
} // namespace

TEST_F(VaroTest, EveryChangeWritesMirrorAndOwnRecord)
{
  auto host = MakeVaro();
  Varo& v = V(*host);
  host->EditFromUI(kLinkIO, 0.0);
  for (int i = 0; i < kNumParams; ++i)
  {
    const double n = i == kBypass ? 1.0 : 0.25;
    host->EditFromUI(i, n);
    const double expected = host->Plug().GetParam(i)->GetNormalized();
    EXPECT_EQ(v.Mirror(i), expected) << i;
    EXPECT_EQ(v.OwnRecord()->Values[i].load(), expected) << i;
  }
}

TEST_F(VaroTest, ParameterActionsOnTheDsp)
{
  auto host = MakeVaro();
  Varo& v = V(*host);
  auto& comp = const_cast<VintageOptoCompressor&>(v.GetCompressor());

  for (const auto& [target, db] : {std::pair{-6.0, 6.0}, {-20.0, 20.0}, {0.0, 0.0}})
  {
    host->EditFromUI(kGainReductionTarget, Normalised(*host, kGainReductionTarget, target));
    EXPECT_EQ(v.GetGrTargetDb(), db);
  }

  host->EditFromUI(kPeakReduction, 0.5);
  EXPECT_EQ(comp.Params[3], 0.5);
  EXPECT_DOUBLE_EQ(comp.Threshold, -20.0);
  host->EditFromUI(kCompLimit, 1.0);
  EXPECT_TRUE(comp.LimitMode);
  host->EditFromUI(kAutoMakeupGain, 0.0);
  EXPECT_FALSE(comp.AutoMakeup);

  // "Mid" and "Side" clear the four follower levels and the channel gains each time.
  for (int mode : {kModeMid, kModeSide})
  {
    for (int c = 0; c < 2; ++c)
    {
      comp.FastEnvelope[c].Level = 0.3;
      comp.SlowEnvelope[c].Level = 0.4;
      comp.ChannelGain[c] = 0.5;
    }
    host->EditFromUI(kMode, Normalised(*host, kMode, mode));
    for (int c = 0; c < 2; ++c)
    {
      EXPECT_EQ(comp.FastEnvelope[c].Level, 0.0);
      EXPECT_EQ(comp.SlowEnvelope[c].Level, 0.0);
      EXPECT_EQ(comp.ChannelGain[c], 1.0);
    }
  }
  // "Dual mono" unlinks without touching the followers; "Stereo" links again.
  host->EditFromUI(kMode, Normalised(*host, kMode, kModeDualMono));
  EXPECT_TRUE(comp.Unlinked);
  EXPECT_EQ(comp.ChannelSelector, -1);
  EXPECT_EQ(comp.ChannelGain[0], 1.0);
  comp.FastEnvelope[0].Level = 0.3;
  host->EditFromUI(kMode, Normalised(*host, kMode, kModeStereo));
  EXPECT_FALSE(comp.Unlinked);
  EXPECT_EQ(comp.FastEnvelope[0].Level, 0.3);

  host->EditFromUI(kHiss, 1.0);
  EXPECT_TRUE(v.GetAnalog().HissOn);
  EXPECT_FALSE(comp.EmbeddedAnalog.HissOn);
  host->EditFromUI(kHiss, 0.0);
  EXPECT_FALSE(v.GetAnalog().HissOn);

  host->EditFromUI(kAutoGainTarget, Normalised(*host, kAutoGainTarget, 4.2));
  EXPECT_DOUBLE_EQ(v.GetInputMeter(0).TargetDb, 4.2);
  EXPECT_DOUBLE_EQ(v.GetInputMeter(1).TargetDb, 4.2);
}

TEST_F(VaroTest, AutoGainTargetAndEnableResetTheInputFollowers)
{
  for (int idx : {kAutoGainTarget, kAutoGainEnable})
  {
    auto host = MakeVaro();
    host->SetUp(48000, 512);
    Varo& v = V(*host);
    auto loud = Sine(1000, 0.9, 48000, 512), loudR = loud;
    host->ProcessInPlace(loud, loudR);
    ASSERT_NE(v.GetInputMeter(0).SuggestedGain, 1.0);
    // From the host (audio thread) and from the editor alike.
    host->QueueAutomation(idx, 1.0);
    ProcessSilence(*host);
    EXPECT_EQ(v.GetInputMeter(0).SuggestedGain, 1.0);
    EXPECT_EQ(v.GetInputMeter(1).ReferenceDb, -100.0);
  }
}

TEST_F(VaroTest, LinkIoFollowsTheEditorOnly)
{
  auto host = MakeVaro();
  Varo& v = V(*host);
  auto& plug = host->Plug();
  SeparatePeakFromNow(*host);

  // "Input" +12 dB from the editor: "Output" -12 dB, both gains, both record values, a host edit of "Output".
  host->ClearHostEvents();
  host->EditFromUI(kInput, Normalised(*host, kInput, 12.0));
  EXPECT_DOUBLE_EQ(plug.GetParam(kOutput)->Value(), -12.0);
  EXPECT_NEAR(v.Mirror(Varo::kMirrorInputGain), std::pow(10.0, 12.0 / 20), 1e-9);
  EXPECT_NEAR(v.Mirror(Varo::kMirrorOutputGain), std::pow(10.0, -12.0 / 20), 1e-9);
  EXPECT_EQ(v.OwnRecord()->Values[kOutput].load(), plug.GetParam(kOutput)->GetNormalized());
  EXPECT_EQ(v.Mirror(kOutput), plug.GetParam(kOutput)->GetNormalized());
  EXPECT_EQ(host->HostEdits(kOutput), std::vector<double>{Normalised(*host, kOutput, -12.0)});
  EXPECT_EQ(v.GetGrPeakDb(), 0.0);

  // "Output" from the editor sets "Input" and leaves the peak alone.
  SeparatePeakFromNow(*host);
  host->EditFromUI(kOutput, Normalised(*host, kOutput, 3.0));
  EXPECT_NEAR(plug.GetParam(kInput)->Value(), -3.0, 1e-9);
  EXPECT_NEAR(v.Mirror(Varo::kMirrorInputGain), std::pow(10.0, -3.0 / 20), 1e-9);
  EXPECT_EQ(v.GetGrPeakDb(), 6.0);

  // The same change from the host: only the input gain moves; no partner, no peak reset.
  host->QueueAutomation(kInput, Normalised(*host, kInput, 6.0));
  ProcessSilence(*host);
  EXPECT_NEAR(plug.GetParam(kOutput)->Value(), 3.0, 1e-9);
  EXPECT_NEAR(v.Mirror(Varo::kMirrorInputGain), std::pow(10.0, 6.0 / 20), 1e-9);
  EXPECT_EQ(v.GetGrPeakDb(), 6.0);

  // During a restore: the peak is reset, the partner stays.
  iplug::IByteChunk state;
  host->GetState(state);
  host->SetState(state);
  EXPECT_EQ(v.GetGrPeakDb(), 0.0);
  EXPECT_NEAR(plug.GetParam(kOutput)->Value(), 3.0, 1e-9);

  // The host's initialisation ("Reset") does the same.
  SeparatePeakFromNow(*host);
  plug.OnParamReset(ChangeSource::Reset);
  EXPECT_EQ(v.GetGrPeakDb(), 0.0);
  EXPECT_NEAR(plug.GetParam(kOutput)->Value(), 3.0, 1e-9);
  EXPECT_NEAR(plug.GetParam(kInput)->Value(), 6.0, 1e-9);

  // "Link IO" off: an editor edit moves only its own parameter.
  host->EditFromUI(kLinkIO, 0.0);
  host->EditFromUI(kInput, Normalised(*host, kInput, -20.0));
  EXPECT_NEAR(plug.GetParam(kOutput)->Value(), 3.0, 1e-9);
}

TEST_F(VaroTest, LinkIoPartnerGainFollowsTheClampedValue)
{
  auto host = MakeVaro();
  Varo& v = V(*host);
  host->EditFromUI(kInput, Normalised(*host, kInput, -45.0));
  EXPECT_DOUBLE_EQ(host->Plug().GetParam(kOutput)->Value(), 30.0);
  EXPECT_NEAR(v.Mirror(Varo::kMirrorOutputGain), std::pow(10.0, 30.0 / 20), 1e-9);
  EXPECT_EQ(v.Mirror(kOutput), 1.0);
}
