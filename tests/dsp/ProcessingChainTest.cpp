#include "dsp/ProcessingChain.h"
#include "dsp/ChainSetUp.h"

#include "tests/InstructionSets.h"
#include "tests/dsp/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

using testsignals::StereoSine;

constexpr int kRate = 192000;

// The four stages as the plug-in's reset leaves them, with a chosen peak reduction, the compressor's
// make-up on, and the analog stage's per-instance variance and hiss generator fixed.
struct Stages
{
  EmphasisClipper Pre, Post;
  std::unique_ptr<VintageOptoCompressor> Compressor = NewChainCompressor();
  AnalogModels Analog;

  explicit Stages(double peakReduction, int rate = kRate)
  {
    Analog.Variance = 0.03;
    SetUpChainStages(Refs(), rate);
    Analog.HissState = 12345;
    Compressor->SetParam3(peakReduction);
    Compressor->AutoMakeup = true;
  }

  ChainStages Refs() { return {Pre, *Compressor, Analog, Post}; }
};

struct ChainCase
{
  std::string Name;
  double PeakReduction;
  ChainSettings Settings;
  bool Unlinked;
  int Selector;
  bool Hiss;
};

std::vector<ChainCase> Cases()
{
  ChainSettings plain;
  plain.Makeup = 0.926100;
  plain.GainCompensation = true;
  ChainSettings midSide = plain;
  midSide.MidSide = true;
  midSide.Wet = 0.5;
  midSide.Dry = 0.5;
  ChainSettings gains = plain;
  gains.AnalogPre = gains.AnalogPost = false;
  gains.InputGain = 1.7;
  gains.OutputGain = 0.3;
  ChainSettings loud = plain;
  loud.Makeup = 99.99999999999089;
  loud.GainCompensation = false;
  ChainSettings bypass = gains;
  bypass.Bypass = true;
  return {{"defaults", 0.0, plain, false, -1, false},     {"reducing", 0.7, plain, false, -1, false},
          {"mid, wet/dry", 0.6, midSide, true, 0, false}, {"dual mono, gains", 0.5, gains, true, -1, false},
          {"gain 100", 0.3, loud, false, -1, true},       {"bypass", 0.5, bypass, false, -1, false}};
}

class ProcessingChainOn : public ::testing::TestWithParam<iplug::EInstructionSet>
{
};

// The fused chain runs the stages interleaved, a pair of frames at a time on AVX2; the staged form runs
// them one after another over the block. Both must give the same signal and the same reported gain, to
// rounding, for every setting, block length (odd, single frames) and instruction set.
TEST_P(ProcessingChainOn, FusedChainMatchesTheStagedChain)
{
  VARO_SKIP_UNLESS_AVAILABLE(GetParam());
  const testsets::Limit limit(GetParam());
  const int blocks[] = {512, 173, 1, 2, 3, 64, 511};
  for (const ChainCase& c : Cases())
  {
    SCOPED_TRACE(c.Name);
    Stages fused(c.PeakReduction), staged(c.PeakReduction);
    for (Stages* s : {&fused, &staged})
    {
      s->Compressor->Unlinked = c.Unlinked;
      s->Compressor->ChannelSelector = c.Selector;
      s->Analog.HissOn = c.Hiss;
    }
    int start = 0;
    double worst = 0.0, peak = 1.0;
    for (int b = 0; b < 3 * static_cast<int>(std::size(blocks)); ++b)
    {
      const int n = blocks[b % std::size(blocks)];
      const auto in = StereoSine(n, 220.0, kRate, 0.9, -0.6, start);
      std::vector<double> in0(n), in1(n), a0(n), a1(n), b0(n), b1(n), work(2 * n), dry(2 * n);
      for (int i = 0; i < n; ++i)
      {
        in0[i] = in[2 * i] + 0.3 * std::sin(0.05 * (start + i));
        in1[i] = in[2 * i + 1];
      }
      ChainStages f = fused.Refs(), s = staged.Refs();
      RunChain(c.Settings, f, in0.data(), in1.data(), a0.data(), a1.data(), work.data(), dry.data(), n);
      RunChainStaged(c.Settings, s, in0.data(), in1.data(), b0.data(), b1.data(), work.data(), dry.data(), n);
      for (int i = 0; i < n; ++i)
      {
        worst = std::max({worst, std::fabs(a0[i] - b0[i]), std::fabs(a1[i] - b1[i])});
        peak = std::max({peak, std::fabs(b0[i]), std::fabs(b1[i])});
      }
      ASSERT_NEAR(fused.Compressor->GetGain(), staged.Compressor->GetGain(), 1e-12) << "block " << b;
      start += n;
    }
    // To rounding: the wide compilations fuse products with additions, and which products they fuse
    // depends on the code around them, so the two forms may round apart by a few parts in 1e12.
    EXPECT_LE(worst, 1e-11 * peak);
    EXPECT_EQ(fused.Analog.SilentCount, staged.Analog.SilentCount);
  }
}

INSTANTIATE_TEST_SUITE_P(InstructionSets, ProcessingChainOn, ::testing::ValuesIn(testsets::kAll),
                         testsets::ParamName);

// The plug-in's runner may keep a call's frames back and process them with the following calls of the host
// block. Whatever it joins, the signal and the states carried to the next block (bit for bit: each frame
// meets the same arithmetic), the analog stage's count of silent calls (it is silent for the first 20)
// and the gain that the block's last call reports must be those of the calls run one by one; a change of
// settings between two calls, or of the mode's compressor switches, completes the frames kept back with
// the settings they were read with. Each configuration runs past the silent calls and must have joined
// calls in some of its passes, or it would not test what it names.
TEST_P(ProcessingChainOn, JoinedCallsMatchCallsRunOneByOne)
{
  VARO_SKIP_UNLESS_AVAILABLE(GetParam());
  const testsets::Limit limit(GetParam());
  enum class ChannelMode
  {
    Stereo,
    DualMono,
    Mid,
    Side
  };
  struct Variant
  {
    const char* Name;
    int Rate; // of the chain; a host at a half, a quarter or an eighth of it calls 2, 4 or 8 times
    ChannelMode Mode;
    bool Changes;            // settings change inside pieces
    std::vector<int> Frames; // frames per call, piece after piece, in turn
    bool Hiss;
  };
  // Calls of an odd number of frames are not joined (a pair of frames would straddle two calls): they
  // come between pieces that are.
  const Variant variants[] = {
      {"stereo", 176400, ChannelMode::Stereo, false, {64}, false},
      {"mid", 192000, ChannelMode::Mid, false, {100}, false},
      {"side, hiss", 176000, ChannelMode::Side, false, {64, 2}, true},
      {"dual mono, settings changed inside pieces", 192000, ChannelMode::DualMono, true, {100, 64}, false},
      {"mid, settings changed inside pieces", 176400, ChannelMode::Mid, true, {64}, false},
      {"odd frame counts between even ones", 176400, ChannelMode::Stereo, false, {173, 64, 1, 100, 3}, false},
  };
  ChainSettings plain;
  plain.Makeup = 0.926100;
  plain.GainCompensation = true;
  ChainSettings other = plain;
  other.Wet = 0.7;
  other.Dry = 0.2;
  constexpr int kCalls = 96; // of each configuration, well past the analog stage's 20 silent ones
  for (const Variant& v : variants)
    for (const int calls : {2, 4, 8})
    {
      SCOPED_TRACE(::testing::Message() << v.Name << ", " << calls << " calls per piece");
      Stages joined(0.7, v.Rate), single(0.7, v.Rate);
      const bool midSide = v.Mode == ChannelMode::Mid || v.Mode == ChannelMode::Side;
      for (Stages* s : {&joined, &single})
      {
        s->Compressor->Unlinked = v.Mode != ChannelMode::Stereo;
        s->Compressor->ChannelSelector = midSide ? (v.Mode == ChannelMode::Mid ? 0 : 1) : -1;
        s->Analog.HissOn = v.Hiss;
      }
      ChainSettings first = plain, second = other;
      first.MidSide = second.MidSide = midSide;
      ProcessingChain chain;
      double worst = 0.0;
      int start = 0;
      for (int block = 0; block < kCalls / calls; ++block)
      {
        const int n = v.Frames[block % v.Frames.size()];
        const int frames = calls * n;
        const auto in = StereoSine(frames, 220.0, v.Rate, 0.9, -0.6, start);
        std::vector<double> in0(frames), in1(frames), a0(frames), a1(frames), b0(frames), b1(frames);
        std::vector<double> work(2 * n), dry(2 * n);
        for (int i = 0; i < frames; ++i)
        {
          in0[i] = in[2 * i] + 0.3 * std::sin(0.05 * (start + i));
          in1[i] = in[2 * i + 1];
        }
        // Every third block switches the mix halfway through the piece, the one after it the mode's
        // compressor switches (the plug-in completes the frames kept back when the mode changes): the
        // linking, or the channel that "Mid" and "Side" leave uncompressed.
        const bool mixChange = v.Changes && block % 3 == 1, modeChange = v.Changes && block % 3 == 2;
        const bool unlinked = joined.Compressor->Unlinked;
        const int selector = joined.Compressor->ChannelSelector;
        // Odd blocks hand the calls after the first to Continue, as the plug-in does with the calls of a
        // piece that it reads once; even ones give every call to Run with its own reading.
        const bool continueFirst = block % 2 == 1;
        for (int c = 0; c < calls; ++c)
        {
          const bool secondHalf = c >= calls / 2;
          const ChainSettings& s = mixChange && secondHalf ? second : first;
          const bool switchesNow = modeChange && c == calls / 2;
          if (switchesNow)
          {
            chain.Complete();
            for (Stages* st : {&joined, &single})
            {
              st->Compressor->Unlinked = midSide || !unlinked;
              st->Compressor->ChannelSelector = midSide ? 1 - selector : selector;
            }
          }
          ChainStages j = joined.Refs(), o = single.Refs();
          const int f = c * n;
          const bool more = c + 1 < calls;
          const bool sameReading = c > 0 && !switchesNow && !(mixChange && c == calls / 2);
          if (!(continueFirst && sameReading &&
                chain.Continue(in0.data() + f, in1.data() + f, a0.data() + f, a1.data() + f, n, more)))
            chain.Run(s, j, in0.data() + f, in1.data() + f, a0.data() + f, a1.data() + f, n, more);
          RunChain(s, o, in0.data() + f, in1.data() + f, b0.data() + f, b1.data() + f, work.data(),
                   dry.data(), n);
        }
        for (Stages* st : {&joined, &single})
        {
          st->Compressor->Unlinked = unlinked;
          st->Compressor->ChannelSelector = selector;
        }
        for (int i = 0; i < frames; ++i)
          worst = std::max({worst, std::fabs(a0[i] - b0[i]), std::fabs(a1[i] - b1[i])});
        ASSERT_EQ(joined.Compressor->GetGain(), single.Compressor->GetGain()) << "block " << block;
        ASSERT_EQ(joined.Analog.SilentCount, single.Analog.SilentCount) << "block " << block;
        start += frames;
      }
      EXPECT_EQ(worst, 0.0);
      EXPECT_GT(chain.JoinedPasses(), 0u) << "no call was joined";
    }
}

// The plug-in joins the calls after the first of a piece without reading the settings again. Continue takes
// a call only when frames are kept back and the call continues them in the same buffers (else the caller
// reads the call on its own), and the joined frames come out as the calls run one by one.
TEST(ProcessingChain, ContinueTakesOnlyTheCallThatContinuesTheFramesKeptBack)
{
  constexpr int n = 64;
  Stages joined(0.7), single(0.7);
  ProcessingChain chain;
  ChainSettings plain;
  const auto in = StereoSine(3 * n, 220.0, kRate, 0.9, -0.6, 0);
  std::vector<double> in0(3 * n), in1(3 * n), a0(3 * n), a1(3 * n), b0(3 * n), b1(3 * n), work(2 * n), dry(2 * n);
  for (int i = 0; i < 3 * n; ++i)
  {
    in0[i] = in[2 * i];
    in1[i] = in[2 * i + 1];
  }
  const auto at = [](std::vector<double>& v, int f) { return v.data() + f; };
  ChainStages j = joined.Refs(), o = single.Refs();
  // Past the analog stage's silent calls, which are not joined.
  for (int call = 0; call < 24; ++call)
    for (ChainStages* st : {&j, &o})
      RunChain(plain, *st, at(in0, 0), at(in1, 0), at(b0, 0), at(b1, 0), work.data(), dry.data(), n);
  EXPECT_FALSE(chain.Continue(at(in0, 0), at(in1, 0), at(a0, 0), at(a1, 0), n, true)) << "nothing kept back";

  chain.Run(plain, j, at(in0, 0), at(in1, 0), at(a0, 0), at(a1, 0), n, true);
  ASSERT_TRUE(chain.Holding());
  EXPECT_FALSE(chain.Continue(at(in0, n + 2), at(in1, n + 2), at(a0, n + 2), at(a1, n + 2), n, true))
      << "not the next frames";
  EXPECT_FALSE(chain.Continue(at(in0, n), at(in1, n), at(b0, n), at(b1, n), n, true)) << "other outputs";
  EXPECT_TRUE(chain.Holding());
  EXPECT_TRUE(chain.Continue(at(in0, n), at(in1, n), at(a0, n), at(a1, n), n, true));
  EXPECT_TRUE(chain.Holding());
  EXPECT_TRUE(chain.Continue(at(in0, 2 * n), at(in1, 2 * n), at(a0, 2 * n), at(a1, 2 * n), n, false));
  EXPECT_FALSE(chain.Holding());

  for (int f = 0; f < 3 * n; f += n)
    RunChain(plain, o, at(in0, f), at(in1, f), at(b0, f), at(b1, f), work.data(), dry.data(), n);
  EXPECT_EQ(a0, b0);
  EXPECT_EQ(a1, b1);
  EXPECT_EQ(joined.Compressor->GetGain(), single.Compressor->GetGain());
}

// The compressor works on copies of its gains and follower levels during a block; a reset that the
// parameter handler makes meanwhile (the "Mid" and "Side" modes clear them) must survive the block.
TEST(ProcessingChain, AResetDuringACompressorBlockIsKept)
{
  Stages s(0.8);
  VintageOptoCompressor& c = *s.Compressor;
  auto loud = StereoSine(4000, 300.0, kRate, 0.9, 0.9);
  c.RunOversampled(loud.data(), 4000);
  ASSERT_LT(c.ChannelGain[0], 1.0);
  ASSERT_GT(c.FastEnvelope[0].Level, 0.0);

  VintageOptoCompressor::Frames frames(c);
  auto more = StereoSine(200, 300.0, kRate, 0.9, 0.9, 4000);
  for (int i = 0; i < 100; ++i) frames.Frame(more[2 * i], more[2 * i + 1]);
  c.FastEnvelope[0].Level = 0.0; // what the handler does, here between two frames
  c.SlowEnvelope[0].Level = 0.0;
  c.ChannelGain[0] = 1.0;
  for (int i = 100; i < 200; ++i) frames.Frame(more[2 * i], more[2 * i + 1]);
  frames.Finish();
  EXPECT_EQ(c.FastEnvelope[0].Level, 0.0);
  EXPECT_EQ(c.SlowEnvelope[0].Level, 0.0);
  EXPECT_EQ(c.ChannelGain[0], 1.0);

  // Without a reset the block's state is kept.
  VintageOptoCompressor::Frames next(c);
  for (int i = 0; i < 100; ++i) next.Frame(more[2 * i], more[2 * i + 1]);
  next.Finish();
  EXPECT_GT(c.FastEnvelope[0].Level, 0.0);
  EXPECT_LT(c.ChannelGain[0], 1.0);
}

} // namespace
