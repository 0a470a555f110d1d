/*
 * Checks what a full reset derives from the host's rate, block size, host name and connected
 * inputs, and how processing behaves afterwards. SetUp picks an oversampling ratio from the whole
 * host rate, and the compressor and analog stage run at rate × ratio while the meters stay at the
 * host rate. A latency report marks each full reset. Calls that change nothing only re-run the
 * tail step. A change in connected inputs inside ProcessInPlace also forces a full reset before
 * that block.
 */
#include "VaroTestUtil.h"

using namespace varotest;

TEST_F(VaroTest, ResetTableAcrossHostRates)
{
  // The DSP rate is the whole host rate times the ratio: 44100 × 4 = 176400 and 22050 × 8 =
  // 176400. 32000 and the rates from 176400 up run at ratio 1 with no latency. 44100.5 gives the
  // same row as 44100.
  const struct
  {
    double rate;
    int ratio, latency, dspRate;
  } rows[] = {
      {22050, 8, 5, 176400},  {24000, 8, 5, 192000},  {32000, 1, 0, 32000},    {44100, 4, 5, 176400},
      {48000, 4, 5, 192000},  {88200, 2, 4, 176400},  {96000, 2, 4, 192000},   {176400, 1, 0, 176400},
      {192000, 1, 0, 192000}, {384000, 1, 0, 384000}, {44100.5, 4, 5, 176400},
  };
  // A fresh instance per row keeps an earlier set-up from leaking into the next.
  for (const auto& row : rows)
  {
    SCOPED_TRACE(row.rate);
    auto host = MakeVaro();
    host->SetUp(row.rate, 256);
    Varo& v = V(*host);
    EXPECT_EQ(v.GetOversamplingRatio(), row.ratio);
    EXPECT_EQ(host->LastReportedLatency(), row.latency);
    EXPECT_EQ(host->Plug().GetLatency(), row.latency);
    EXPECT_EQ(v.GetCompressor().SampleRate, row.dspRate);
    EXPECT_EQ(v.GetAnalog().SampleRate, row.dspRate);
    // The meters see the host rate, truncated to int, so 44100.5 expects 44100.
    EXPECT_EQ(v.GetInputMeter(0).SampleRate, static_cast<int>(row.rate));
    EXPECT_EQ(v.GetOutputMeter(1).Channels, 1);
    EXPECT_EQ(v.GetOutputMeter(1).FloorDb, -30.0);

    // The chain runs once per multiple in every host block.
    std::vector<double> l(256, 0.1), r(256, 0.1);
    host->ProcessInPlace(l, r);
    // ProcessInPlace with 256 samples of a constant 0.1 must call the chain exactly ratio times in
    // that host block.
    EXPECT_EQ(v.NChainCallsInLastBlock(), row.ratio);
  }
}

// Identical repeated SetUp calls and StopProcessing add no report. Any change of rate or block
// size adds one, even when the latency value stays the same.
TEST_F(VaroTest, LatencyIsReportedOncePerFullReset)
{
  auto host = MakeVaro();
  host->SetUp(44100, 512);
  EXPECT_EQ(host->NLatencyReports(), 1);
  host->SetUp(44100, 512); // nothing changed
  host->StopProcessing();
  EXPECT_EQ(host->NLatencyReports(), 1);
  host->SetUp(48000, 512); // same latency, still reported
  EXPECT_EQ(host->NLatencyReports(), 2);
  EXPECT_EQ(host->LastReportedLatency(), 5);
  EXPECT_EQ(V(*host).GetCompressor().SampleRate, 192000);
  host->SetUp(48000, 1024); // block size alone
  EXPECT_EQ(host->NLatencyReports(), 3);
  // 48000.5 truncates to 48000, so this and the next call match the previous set-up.
  host->SetUp(48000.5, 1024); // the DSP runs at the whole rate: the same set-up
  host->SetUp(48000.5, 1024);
  EXPECT_EQ(host->NLatencyReports(), 3);
  EXPECT_EQ(V(*host).GetCompressor().SampleRate, 192000);
  host->SetUp(48001.5, 1024); // another whole rate (no longer a quarter of 192 kHz)
  EXPECT_EQ(host->NLatencyReports(), 4);
  // A latency of 0 matches the ratio-1 rows of the table.
  EXPECT_EQ(host->LastReportedLatency(), 0);
}

// Logic's tail is applied on every SetUp, even an unchanged one, so the override to 7 is undone.
// For Reaper the override survives.
TEST_F(VaroTest, LogicGetsTheLongTailOnEveryReset)
{
  for (const auto& [name, tail] : {std::pair{"Logic Pro X", 0xffffff}, {"Reaper", 0}})
  {
    auto host = MakeVaro();
    host->SetHostName(name);
    host->SetUp(44100, 512);
    EXPECT_EQ(host->Plug().GetTailSize(), tail) << name;
    host->Plug().SetTailSize(7);
    host->SetUp(44100, 512); // nothing changed: only the tail step runs
    EXPECT_EQ(host->Plug().GetTailSize(), tail == 0 ? 7 : tail) << name;
  }
}

// Going from two connected inputs to one, and back, each counts as a full reset: it clears the
// compressor state and adds a latency report.
TEST_F(VaroTest, ConnectedInputChangeResetsBeforeTheBlock)
{
  auto host = MakeVaro();
  host->SetUp(48000, 512);
  auto& comp = const_cast<VintageOptoCompressor&>(V(*host).GetCompressor());
  auto l = Sine(440, 0.5, 48000, 512), r = Sine(440, 0.25, 48000, 512);
  host->ProcessInPlace(l, r, false, 2);
  const int reports = host->NLatencyReports();
  // A marker value in the envelope, so the test can see that the reset cleared it.
  comp.FastEnvelope[0].Level = 0.7;

  // One input from now on: a full reset runs first and the left input feeds both channels.
  l = Sine(440, 0.5, 48000, 512);
  r = Sine(3000, 0.9, 48000, 512);
  host->ProcessInPlace(l, r, false, 1);
  EXPECT_EQ(host->NLatencyReports(), reports + 1);
  EXPECT_NE(comp.FastEnvelope[0].Level, 0.7);
  // The right input differs in frequency and level, so matching outputs prove the left input fed
  // both channels.
  for (size_t i = 0; i < l.size(); ++i) ASSERT_NEAR(l[i], r[i], 1e-9) << i;

  // Back to two: reset again, channels differ again.
  l = Sine(440, 0.5, 48000, 512);
  r = Sine(3000, 0.9, 48000, 512);
  host->ProcessInPlace(l, r, false, 2);
  EXPECT_EQ(host->NLatencyReports(), reports + 2);
  EXPECT_NE(Rms(l), Rms(r));
}

TEST_F(VaroTest, OddRatesAndBlockSizesDoNotBreakProcessing)
{
  // The rates include zero and negative values and one block size is 0. Only finite output is
  // required.
  for (const auto& [rate, block] : {std::pair{1.0, 1}, {8000.0, 3}, {768000.0, 4096}, {0.0, 0}, {-5.0, 64}})
  {
    SCOPED_TRACE(rate);
    auto host = MakeVaro();
    host->SetUp(rate, block);
    std::vector<double> l(700, 0.25), r(700, -0.25);
    host->ProcessInPlace(l, r, true);
    for (double x : l) ASSERT_TRUE(std::isfinite(x));
  }
}
