#include "VaroTestUtil.h"

#include <algorithm>
#include <limits>

using namespace varotest;

namespace
{
constexpr double kRate = 44100;
constexpr int kBlock = 512;
constexpr int kLatency = 5; // 4x at 44.1 kHz

struct Stereo
{
  std::vector<double> l, r;
};

// Runs the signal through in host blocks and returns the output.
Stereo RunBlocks(iplug::TestHost& host, Stereo in, bool playing = false)
{
  for (size_t start = 0; start < in.l.size(); start += kBlock)
  {
    const int n = static_cast<int>(std::min<size_t>(kBlock, in.l.size() - start));
    double* ch[2] = {in.l.data() + start, in.r.data() + start};
    host.ProcessBlock(ch, ch, n, playing, 2);
  }
  return in;
}

Stereo Tone(double frequency, double amplitude, int frames)
{
  return {Sine(frequency, amplitude, kRate, frames), Sine(frequency, amplitude, kRate, frames)};
}

void SetValue(iplug::TestHost& host, int idx, double value)
{
  host.EditFromUI(idx, host.Plug().GetParam(idx)->ToNormalized(value));
}

// Largest deviation of out from gain x in delayed by the latency, after the filters have settled.
double DelayedDeviation(const std::vector<double>& in, const std::vector<double>& out, double gain)
{
  double worst = 0.0;
  for (size_t i = 2000; i < out.size(); ++i)
    worst = std::max(worst, std::fabs(out[i] - gain * in[i - kLatency]));
  return worst;
}

iplug::TestHost& Prepared(HostPtr& host)
{
  host = MakeVaro();
  host->SetUp(kRate, kBlock);
  SetValue(*host, kLinkIO, 0);
  return *host;
}
} // namespace

TEST_F(VaroTest, BypassPassesInputTimesBothGainsDelayedByTheLatency)
{
  HostPtr host;
  Prepared(host);
  SetValue(*host, kPeakReduction, 100);
  RunBlocks(*host, Tone(200, 0.9, 8192)); // the compressor works on something first
  const double lastGain = V(*host).OwnRecord()->GainReduction;
  ASSERT_LT(lastGain, 0.9);

  SetValue(*host, kBypass, 1);
  SetValue(*host, kInput, 6);
  SetValue(*host, kOutput, -3);
  const Stereo in = Tone(200, 0.3, 8192);
  const Stereo out = RunBlocks(*host, in);
  const double gain = std::pow(10.0, 3.0 / 20.0);
  EXPECT_LT(DelayedDeviation(in.l, out.l, gain), 0.003 * 0.3 * gain);
  EXPECT_LT(DelayedDeviation(in.r, out.r, gain), 0.003 * 0.3 * gain);
  EXPECT_EQ(V(*host).OwnRecord()->GainReduction, lastGain);
}

TEST_F(VaroTest, MidAndSideCompressTheOtherComponent)
{
  // Identical channels: the side is silent. "Mid" leaves the mid alone, so nothing is compressed and the
  // gain from input to output is the same at every level; "Side" compresses the mid, the whole signal.
  const struct
  {
    int mode;
    bool compresses;
  } cases[] = {{kModeMid, false}, {kModeSide, true}, {kModeStereo, true}, {kModeDualMono, true}};
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.mode);
    double gainDb[2];
    for (int k = 0; k < 2; ++k)
    {
      HostPtr host;
      Prepared(host);
      SetValue(*host, kAnalog, 0); // the emphasis shelves run L and R through one state: L != R after them
      SetValue(*host, kPeakReduction, 100);
      SetValue(*host, kMode, c.mode);
      const double amplitude = k == 0 ? 0.05 : 0.8;
      const Stereo out = RunBlocks(*host, Tone(300, amplitude, 22050));
      gainDb[k] = Db(Rms(out.l, 11025) / (amplitude / std::sqrt(2.0)));
      EXPECT_NEAR(Rms(out.l, 11025), Rms(out.r, 11025), 1e-9 * Rms(out.l, 11025));
    }
    if (c.compresses)
      EXPECT_GT(gainDb[0] - gainDb[1], 6.0);
    else
      EXPECT_NEAR(gainDb[0], gainDb[1], 0.05);
  }
}

TEST_F(VaroTest, WetDryMixAndGainCompensation)
{
  // All dry, "Analog" off: with compensation the make-up gain cancels and the output is the input times
  // the two gains; without it the make-up gain ("Gain" 21 % gives 0.926100) remains.
  for (const auto& [compensation, expectedGain] : {std::pair{1.0, 1.0}, {0.0, 0.9261}})
  {
    HostPtr host;
    Prepared(host);
    SetValue(*host, kAnalog, 0);
    SetValue(*host, kWetOut, 0);
    SetValue(*host, kDryOut, 100);
    SetValue(*host, kGainCompensation, compensation);
    SetValue(*host, kInput, -6);
    SetValue(*host, kOutput, 2);
    const Stereo in = Tone(200, 0.5, 8192);
    const Stereo out = RunBlocks(*host, in);
    const double gain = expectedGain * std::pow(10.0, -4.0 / 20.0);
    EXPECT_LT(DelayedDeviation(in.l, out.l, gain), 0.003 * 0.5 * gain) << compensation;
  }

  // Half wet, half dry, with the compressor idle: the two shares add up to the input again.
  HostPtr host;
  Prepared(host);
  SetValue(*host, kAnalog, 0);
  SetValue(*host, kAutoMakeupGain, 0);
  SetValue(*host, kWetOut, 50);
  SetValue(*host, kDryOut, 50);
  const Stereo in = Tone(200, 0.01, 8192);
  const Stereo out = RunBlocks(*host, in);
  EXPECT_NEAR(Db(Rms(out.l, 4096) / Rms(in.l, 4096)), 0.0, 0.05);
}

TEST_F(VaroTest, GainZeroSilencesWithoutDividingByZero)
{
  HostPtr host;
  Prepared(host);
  SetValue(*host, kAnalog, 0);
  SetValue(*host, kGain, 0);
  const Stereo out = RunBlocks(*host, Tone(200, 0.9, 4096));
  for (size_t i = 0; i < out.l.size(); ++i)
  {
    ASSERT_EQ(out.l[i], 0.0) << i;
    ASSERT_EQ(out.r[i], 0.0) << i;
  }
}

TEST_F(VaroTest, TransportStopSwitchesTheAutomaticFunctionsOffQuietly)
{
  HostPtr host;
  Prepared(host);
  SetValue(*host, kAutoPeakReduction, 1);
  SetValue(*host, kAutoGainEnable, 1);
  host->ClearHostEvents();

  RunBlocks(*host, Tone(200, 0.1, 1024), /*playing=*/true);
  EXPECT_EQ(host->Plug().GetParam(kAutoPeakReduction)->Value(), 1.0);
  RunBlocks(*host, Tone(200, 0.1, kBlock), /*playing=*/false);
  Varo& v = V(*host);
  for (int idx : {kAutoPeakReduction, kAutoGainEnable})
  {
    EXPECT_EQ(host->Plug().GetParam(idx)->Value(), 0.0) << idx;
    EXPECT_EQ(v.Mirror(idx), 0.0) << idx;
    EXPECT_EQ(v.OwnRecord()->Values[idx].load(), 0.0) << idx;
  }
  EXPECT_TRUE(host->HostEvents().empty());

  // Playing again does not switch them back on.
  RunBlocks(*host, Tone(200, 0.1, 1024), true);
  EXPECT_EQ(host->Plug().GetParam(kAutoGainEnable)->Value(), 0.0);
}

TEST_F(VaroTest, NonFiniteInputDoesNotPoisonLaterOutput)
{
  HostPtr host;
  Prepared(host);
  Stereo bad = Tone(200, 0.5, kBlock);
  bad.l[10] = std::numeric_limits<double>::quiet_NaN();
  bad.r[20] = std::numeric_limits<double>::infinity();
  RunBlocks(*host, bad);
  const Stereo out = RunBlocks(*host, Tone(200, 0.5, 8192));
  for (size_t i = 0; i < out.l.size(); ++i)
    ASSERT_TRUE(std::isfinite(out.l[i]) && std::isfinite(out.r[i])) << i;
  EXPECT_GT(Rms(out.l, 4096), 0.05);
  EXPECT_TRUE(std::isfinite(V(*host).GetInputMeter(0).LevelDb()));
}

// The work buffers hold the block size announced at set-up; a host that sends longer blocks has them
// processed in pieces of that size, with the same result as if it had sent the pieces itself.
TEST_F(VaroTest, BlocksLongerThanAnnouncedAreProcessedInPieces)
{
  HostPtr whole, pieces;
  for (HostPtr* h : {&whole, &pieces})
  {
    std::srand(5); // both instances draw the same DC corner
    *h = MakeVaro();
    (*h)->SetUp(kRate, 64);
    SetValue(**h, kPeakReduction, 70);
  }
  const Stereo in = Tone(330, 0.8, 3000);
  Stereo a = in;
  double* ch[2] = {a.l.data(), a.r.data()};
  whole->ProcessBlock(ch, ch, 3000, false, 2);
  Stereo b = in;
  for (int start = 0; start < 3000; start += 64)
  {
    double* piece[2] = {b.l.data() + start, b.r.data() + start};
    pieces->ProcessBlock(piece, piece, std::min(64, 3000 - start), false, 2);
  }
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(a.r, b.r);
  EXPECT_GT(Rms(a.l, 1000), 0.1);
}
