#include "platform/core/OverSampler.h"
#include "tests/InstructionSets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <numbers>
#include <vector>

// Counts heap allocations made by this thread while counting is switched on, so tests can show that
// sizing to a size already held and processing allocate nothing.
namespace
{
thread_local bool gCountAllocations = false;
thread_local int gAllocations = 0;
} // namespace

// GCC cannot see that this replaced operator new pairs with the operator delete below.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
  if (gCountAllocations) ++gAllocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
  std::free(p);
}

namespace
{
using iplug::EFactor;
using iplug::OverSampler;

constexpr double kHostRate = 44100.0;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

struct FactorCase
{
  EFactor factor;
  int multiple;
  double latency; // what the plug-in reports to the host
};
constexpr FactorCase kFactors[] = {{iplug::k2x, 2, 4.0}, {iplug::k4x, 4, 5.0}, {iplug::k8x, 8, 5.0}};

double Db(double x)
{
  return 20.0 * std::log10(x);
}

// Amplitude and phase of one frequency by least squares over x (sin and cos basis).
struct Tone
{
  double amplitude;
  double phase; // of the cosine: x ~ amplitude * cos(w t + phase)
};
Tone FitTone(const std::vector<double>& x, size_t begin, size_t end, double freq, double rate)
{
  double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
  for (size_t i = begin; i < end; ++i)
  {
    const double w = kTwoPi * freq * static_cast<double>(i) / rate;
    const double s = std::sin(w), c = std::cos(w);
    ss += s * s;
    cc += c * c;
    sc += s * c;
    xs += x[i] * s;
    xc += x[i] * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (xs * cc - xc * sc) / det; // sine weight
  const double b = (xc * ss - xs * sc) / det; // cosine weight
  return {std::hypot(a, b), std::atan2(-a, b)};
}

// Magnitude of one DFT bin; the segment holds whole periods of every tone measured, so a rectangular
// window leaks nothing and levels 100 dB apart can be read side by side.
double BinAmplitude(const std::vector<double>& x, size_t begin, size_t count, double freq, double rate)
{
  double re = 0, im = 0;
  for (size_t i = 0; i < count; ++i)
  {
    const double w = kTwoPi * freq * static_cast<double>(i) / rate;
    re += x[begin + i] * std::cos(w);
    im -= x[begin + i] * std::sin(w);
  }
  return 2.0 * std::hypot(re, im) / static_cast<double>(count);
}

std::vector<double> Sine(size_t n, double freq, double rate, double amplitude = 1.0)
{
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = amplitude * std::sin(kTwoPi * freq * static_cast<double>(i) / rate);
  return x;
}

// Runs a stereo signal (the same on both channels) through the oversampler in host blocks with the
// given function inside; returns the left output.
template <typename Func>
std::vector<double> Process(OverSampler<double>& os, const std::vector<double>& in, int hostBlock,
                            Func&& func, const std::vector<double>* inRight = nullptr,
                            std::vector<double>* outRight = nullptr)
{
  std::vector<double> left(in), right(inRight ? *inRight : in), outL(in.size()), outR(in.size());
  for (size_t pos = 0; pos < in.size(); pos += static_cast<size_t>(hostBlock))
  {
    const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(hostBlock), in.size() - pos));
    double* ins[2] = {left.data() + pos, right.data() + pos};
    double* outs[2] = {outL.data() + pos, outR.data() + pos};
    os.ProcessBlock(ins, outs, n, 2, 2, func);
  }
  if (outRight) *outRight = outR;
  return outL;
}

auto Identity()
{
  return [](double** in, double** out, int n)
  {
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; ++i) out[c][i] = in[c][i];
  };
}

std::vector<double> RunIdentity(EFactor factor, const std::vector<double>& in, int hostBlock = 512)
{
  OverSampler<double> os(factor, true, 2, 2);
  return Process(os, in, hostBlock, Identity());
}

// The delay at 1 kHz is what the host compensates for, and the path is flat to 20 kHz.
TEST(OverSamplerResponse, DelayAtOneKilohertzMatchesReportedLatency)
{
  for (const auto& fc : kFactors)
  {
    SCOPED_TRACE(fc.multiple);
    const auto in = Sine(16384, 1000.0, kHostRate);
    const auto out = RunIdentity(fc.factor, in);
    const Tone ref = FitTone(in, 4096, in.size(), 1000.0, kHostRate);
    const Tone got = FitTone(out, 4096, out.size(), 1000.0, kHostRate);
    double lag = ref.phase - got.phase;
    while (lag < 0) lag += kTwoPi;
    const double delay = lag / (kTwoPi * 1000.0 / kHostRate);
    EXPECT_NEAR(delay, fc.latency, 1.0);
    EXPECT_NEAR(Db(got.amplitude / ref.amplitude), 0.0, 0.01);
  }
}

TEST(OverSamplerResponse, PassbandRippleBelowPointOneDbTo20k)
{
  for (const auto& fc : kFactors)
  {
    double lo = 1e9, hi = -1e9;
    for (double f = 20.0; f <= 20000.0; f *= 1.25)
    {
      const double freq = std::min(f, 20000.0);
      const auto in = Sine(8192, freq, kHostRate);
      const auto out = RunIdentity(fc.factor, in);
      const double g = Db(FitTone(out, 2048, out.size(), freq, kHostRate).amplitude);
      lo = std::min(lo, g);
      hi = std::max(hi, g);
    }
    const double g20k = [&]
    {
      const auto out = RunIdentity(fc.factor, Sine(8192, 20000.0, kHostRate));
      return Db(FitTone(out, 2048, out.size(), 20000.0, kHostRate).amplitude);
    }();
    lo = std::min(lo, g20k);
    hi = std::max(hi, g20k);
    EXPECT_LT(hi, 0.1) << "at " << fc.multiple << "x";
    EXPECT_GT(lo, -0.1) << "at " << fc.multiple << "x";
  }
}

// A 10 Hz grid: 4410 host samples hold whole periods of every tone and image below.
constexpr size_t kSettle = 4410;
constexpr size_t kMeasure = 4410;

TEST(OverSamplerRejection, ImagesOfAnUpsampledToneAreAtLeast90DbDown)
{
  for (const auto& fc : kFactors)
  {
    for (double tone : {1000.0, 10000.0, 19000.0, 20000.0})
    {
      std::vector<double> up;
      OverSampler<double> os(fc.factor, true, 2, 2);
      Process(os, Sine(kSettle + kMeasure, tone, kHostRate), 441,
              [&](double** in, double** out, int n)
              {
                up.insert(up.end(), in[0], in[0] + n);
                for (int c = 0; c < 2; ++c) std::fill_n(out[c], n, 0.0);
              });
      const double highRate = kHostRate * fc.multiple;
      const size_t begin = kSettle * fc.multiple, count = kMeasure * fc.multiple;
      ASSERT_EQ(up.size(), begin + count);
      const double level = BinAmplitude(up, begin, count, tone, highRate);
      EXPECT_NEAR(Db(level), 0.0, 0.1);
      double worst = 0;
      for (int m = 1; m <= fc.multiple / 2; ++m)
        for (double image : {m * kHostRate - tone, m * kHostRate + tone})
          if (image < highRate / 2) worst = std::max(worst, BinAmplitude(up, begin, count, image, highRate));
      EXPECT_LT(Db(worst / level), -90.0) << fc.multiple << "x, tone " << tone;
    }
  }
}

TEST(OverSamplerRejection, TonesAboveHostNyquistAliasAtLeast90DbDown)
{
  for (const auto& fc : kFactors)
  {
    const double highRate = kHostRate * fc.multiple;
    // Tones that fold to 1, 10 and 20 kHz from around every multiple of the host rate.
    std::vector<double> tones;
    for (int m = 1; m <= fc.multiple / 2; ++m)
      for (double d : {1000.0, 10000.0, 20000.0})
        for (double f : {m * kHostRate - d, m * kHostRate + d})
          if (f < highRate / 2) tones.push_back(f);
    for (double f : tones)
    {
      long t = 0;
      OverSampler<double> os(fc.factor, true, 2, 2);
      const auto out = Process(os, std::vector<double>(kSettle + kMeasure, 0.0), 441,
                               [&](double**, double** o, int n)
                               {
                                 for (int i = 0; i < n; ++i, ++t)
                                   o[0][i] = o[1][i] =
                                       std::sin(kTwoPi * f * static_cast<double>(t) / highRate);
                               });
      double alias = std::fmod(f, kHostRate);
      if (alias > kHostRate / 2) alias = kHostRate - alias;
      const double level = BinAmplitude(out, kSettle, kMeasure, alias, kHostRate);
      EXPECT_LT(Db(level), -90.0) << fc.multiple << "x, tone " << f << " folds to " << alias;
    }
  }
}

// The function runs r times per block, each time on the next n frames of one continuous upsampled
// stream: a ramp upsampled rises by exactly 1 / r per sample across every call boundary. Within a block
// each call's buffers continue the previous call's, and the function is told how many calls follow.
TEST(OverSamplerCalls, FunctionSeesConsecutiveSlicesOfTheUpsampledBlock)
{
  for (const auto& fc : kFactors)
  {
    SCOPED_TRACE(fc.multiple);
    constexpr int kBlock = 100;
    std::vector<double> ramp(2000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<double>(i);
    std::vector<int> frames, toCome;
    std::vector<double> up;
    double* previous[2][2] = {}; // [in, out][channel]
    OverSampler<double> os(fc.factor, true, 2, 2);
    const auto out = Process(os, ramp, kBlock,
                             [&](double** in, double** o, int n)
                             {
                               if (!toCome.empty() && toCome.back() > 0)
                                 for (int c = 0; c < 2; ++c)
                                 {
                                   EXPECT_EQ(in[c], previous[0][c] + n);
                                   EXPECT_EQ(o[c], previous[1][c] + n);
                                 }
                               for (int c = 0; c < 2; ++c)
                               {
                                 previous[0][c] = in[c];
                                 previous[1][c] = o[c];
                               }
                               frames.push_back(n);
                               toCome.push_back(os.CallsToCome());
                               up.insert(up.end(), in[0], in[0] + n);
                               for (int c = 0; c < 2; ++c) std::copy_n(in[c], n, o[c]);
                             });
    ASSERT_EQ(frames.size(), ramp.size() / kBlock * fc.multiple);
    for (int n : frames) EXPECT_EQ(n, kBlock);
    for (size_t i = 0; i < toCome.size(); ++i)
      EXPECT_EQ(toCome[i], fc.multiple - 1 - static_cast<int>(i) % fc.multiple) << i;
    double worst = 0;
    for (size_t i = 400 * fc.multiple; i < up.size(); ++i)
      worst = std::max(worst, std::fabs(up[i] - up[i - 1] - 1.0 / fc.multiple));
    EXPECT_LT(worst, 1e-3); // the two polyphase branches differ slightly in their delay at DC
    // Down and back: the ramp comes out delayed by the path's delay, unbroken at block edges.
    for (size_t i = 400; i < out.size(); ++i) ASSERT_NEAR(out[i] - out[i - 1], 1.0, 1e-6) << i;
  }
}

TEST(OverSamplerCalls, WithoutOversamplingTheHostBuffersGoStraightThrough)
{
  OverSampler<double> os(iplug::kNone, true, 2, 2);
  std::vector<double> a(64), b(64);
  double* ins[2] = {a.data(), b.data()};
  double* outs[2] = {b.data(), a.data()};
  int calls = 0;
  os.ProcessBlock(ins, outs, 64, 2, 2,
                  [&](double** i, double** o, int n)
                  {
                    ++calls;
                    EXPECT_EQ(i, ins);
                    EXPECT_EQ(o, outs);
                    EXPECT_EQ(n, 64);
                    EXPECT_EQ(os.CallsToCome(), 0);
                  });
  EXPECT_EQ(calls, 1);
}

TEST(OverSamplerCalls, EmptyBlockStillRunsTheFunctionRTimesWithZeroFrames)
{
  for (const auto& fc : kFactors)
  {
    OverSampler<double> os(fc.factor, true, 2, 2);
    double* none[2] = {nullptr, nullptr};
    std::vector<int> frames;
    os.ProcessBlock(none, none, 0, 2, 2, [&](double**, double**, int n) { frames.push_back(n); });
    EXPECT_EQ(frames, std::vector<int>(fc.multiple, 0));
  }
}

TEST(OverSamplerSettings, FactorCodesGiveMultiples)
{
  // Codes outside the enumerators convert without undefined behaviour (the sanitizer build checks it).
  constexpr int kLowest = std::numeric_limits<int>::min();
  constexpr int kHighest = std::numeric_limits<int>::max();
  const std::pair<int, int> cases[] = {{0, 1}, {1, 2},  {2, 4},       {3, 8},
                                       {4, 1}, {-1, 1}, {kLowest, 1}, {kHighest, 1}};
  for (auto [code, multiple] : cases)
  {
    OverSampler<double> os(iplug::k4x, true, 2, 2);
    os.SetOverSampling(static_cast<EFactor>(code));
    EXPECT_EQ(os.GetRate(), multiple) << code;
    EXPECT_EQ(os.GetFactor(), multiple == 1 ? iplug::kNone : static_cast<EFactor>(code)) << code;
  }
}

// Sizing clears every state (the tail of a loud block must not leak into the next one) and, for a
// size the buffers already hold, allocates nothing: the plug-in may size on the audio thread.
TEST(OverSamplerSettings, SizingClearsStateAndReusesBuffers)
{
  for (const auto& fc : kFactors)
  {
    SCOPED_TRACE(fc.multiple);
    OverSampler<double> os(fc.factor, true, 2, 2);
    os.Reset(256);
    Process(os, Sine(256, 15000.0, kHostRate), 256, Identity());

    std::vector<double> l(256, 0.0), r(256, 0.0), outL(256, 1.0), outR(256, 1.0);
    double* ins[2] = {l.data(), r.data()};
    double* outs[2] = {outL.data(), outR.data()};
    auto identity = Identity();
    gCountAllocations = true;
    gAllocations = 0;
    os.Reset(256);
    os.Reset(128);
    os.ProcessBlock(ins, outs, 128, 2, 2, identity);
    {
      double* ins2[2] = {l.data() + 128, r.data() + 128};
      double* outs2[2] = {outL.data() + 128, outR.data() + 128};
      os.ProcessBlock(ins2, outs2, 128, 2, 2, identity);
    }
    gCountAllocations = false;
    EXPECT_EQ(gAllocations, 0);
    const auto& silence = outL;
    for (double s : silence) ASSERT_EQ(s, 0.0);
  }
}

// Blocks longer than the sized size are processed in pieces: the function never sees more frames
// than sized, and the result is the same as with short host blocks.
TEST(OverSamplerSettings, LongBlocksAreSplitWithoutChangingTheResult)
{
  for (const auto& fc : kFactors)
  {
    SCOPED_TRACE(fc.multiple);
    const auto in = Sine(1000, 3000.0, kHostRate);
    OverSampler<double> small(fc.factor, true, 2, 2);
    small.Reset(64);
    int most = 0, calls = 0;
    const auto split = Process(small, in, 1000,
                               [&](double** i, double** o, int n)
                               {
                                 most = std::max(most, n);
                                 ++calls;
                                 for (int c = 0; c < 2; ++c) std::copy_n(i[c], n, o[c]);
                               });
    EXPECT_EQ(most, 64);
    EXPECT_EQ(calls, 16 * fc.multiple); // 15 pieces of 64 and one of 40
    EXPECT_EQ(split, RunIdentity(fc.factor, in, 100));
  }
}

// A NaN or infinity, arriving from the host or from the processing function, must not leave the
// filters poisoned: once the signal is clean again the output is clean too. The other channel, which
// shares the filters' vector lanes, carries on exactly as without the fault.
TEST(OverSamplerRobustness, NonFiniteSamplesDoNotPoisonLaterBlocks)
{
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
  const auto in = Sine(4096, 1000.0, kHostRate);
  const auto inRight = Sine(4096, 3000.0, kHostRate);
  for (const auto& fc : kFactors)
  {
    std::vector<double> cleanRight;
    OverSampler<double> clean(fc.factor, true, 2, 2);
    Process(clean, in, 512, Identity(), &inRight, &cleanRight);
    for (double value : bad)
    {
      for (bool fromFunction : {false, true})
      {
        SCOPED_TRACE(::testing::Message()
                     << fc.multiple << "x, " << value << (fromFunction ? " inside" : " input"));
        auto left = in;
        if (!fromFunction) left[100] = value;
        int calls = 0;
        std::vector<double> right;
        OverSampler<double> os(fc.factor, true, 2, 2);
        const auto out = Process(
            os, left, 512,
            [&](double** i, double** o, int n)
            {
              for (int c = 0; c < 2; ++c) std::copy_n(i[c], n, o[c]);
              if (fromFunction && calls++ == 0) o[0][10] = value;
            },
            &inRight, &right);
        for (size_t i = 1024; i < out.size(); ++i) ASSERT_TRUE(std::isfinite(out[i])) << i;
        EXPECT_NEAR(Db(FitTone(out, 2048, out.size(), 1000.0, kHostRate).amplitude), 0.0, 0.01);
        EXPECT_EQ(right, cleanRight);
      }
    }
  }
}

// Built for one channel, the oversampler runs the mono path (a half-empty lane pair) exactly as the
// left channel of a stereo one, and silences a second channel it was not built for.
TEST(OverSamplerRobustness, MonoMatchesStereoAndExtraChannelsAreSilenced)
{
  for (const auto& fc : kFactors)
  {
    const auto in = Sine(1024, 5000.0, kHostRate);
    const auto stereoLeft = RunIdentity(fc.factor, in);
    OverSampler<double> os(fc.factor, true, 1, 1);
    std::vector<double> a(in), b(in), oa(in.size(), 5.0), ob(in.size(), 5.0);
    double* ins[2] = {a.data(), b.data()};
    double* outs[2] = {oa.data(), ob.data()};
    for (int pos = 0; pos < 1024; pos += 512)
    {
      double* i2[2] = {ins[0] + pos, ins[1] + pos};
      double* o2[2] = {outs[0] + pos, outs[1] + pos};
      os.ProcessBlock(i2, o2, 512, 2, 2, [](double** i, double** o, int n) { std::copy_n(i[0], n, o[0]); });
    }
    EXPECT_EQ(oa, stereoLeft);
    for (double s : ob) ASSERT_EQ(s, 0.0);
  }
}

// Called with fewer channels than it was built for, the oversampler still hands the function a
// buffer for every channel: the missing input reads as silence and the missing output goes nowhere.
TEST(OverSamplerRobustness, ChannelsTheCallerDidNotPassReadSilence)
{
  for (const auto& fc : kFactors)
  {
    SCOPED_TRACE(fc.multiple);
    OverSampler<double> os(fc.factor, true, 2, 2);
    std::vector<double> a(256, 0.5), oa(256);
    // The caller says one channel; the second slot is never its buffer to read or write.
    double* ins[2] = {a.data(), nullptr};
    double* outs[2] = {oa.data(), nullptr};
    double worst = 0.0;
    for (int block = 0; block < 2; ++block)
      os.ProcessBlock(ins, outs, 256, 1, 1,
                      [&](double** in, double** out, int n)
                      {
                        for (int i = 0; i < n; ++i)
                        {
                          worst = std::max(worst, std::fabs(in[1][i]));
                          out[0][i] = in[0][i];
                          out[1][i] = 1.0;
                        }
                      });
    EXPECT_EQ(worst, 0.0);
    EXPECT_NEAR(oa.back(), 0.5, 1e-6);
  }
}

// The passes run in copies compiled for AVX2 with FMA and for AVX-512 where the processor has them, and in
// the baseline x86-64 copy elsewhere: each wide copy gives the baseline's signal, rounding of the fused
// multiply-adds aside, on the stereo and the mono path, through a NaN that restarts one channel's filters.
class OverSamplerInstructionSets : public ::testing::TestWithParam<iplug::EInstructionSet>
{
};

TEST_P(OverSamplerInstructionSets, WideCopyAgreesWithTheBaseline)
{
  VARO_SKIP_UNLESS_AVAILABLE(GetParam());
  auto left = Sine(4096, 1000.0, kHostRate);
  left[700] = std::numeric_limits<double>::quiet_NaN();
  const auto right = Sine(4096, 15000.0, kHostRate, 0.5);
  for (const auto& fc : kFactors)
    for (int channels : {1, 2})
    {
      SCOPED_TRACE(::testing::Message() << fc.multiple << "x, " << channels << " channel(s)");
      std::vector<double> out[2][2]; // [baseline, wide][channel]
      for (const int s : {0, 1})
      {
        const testsets::Limit limit(s == 0 ? iplug::EInstructionSet::kBaseline : GetParam());
        OverSampler<double> os(fc.factor, true, channels, channels);
        out[s][0] = Process(
            os, left, 512,
            [&](double** i, double** o, int n)
            {
              for (int c = 0; c < channels; ++c) std::copy_n(i[c], n, o[c]);
            },
            &right, &out[s][1]);
      }
      for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < left.size(); ++i)
        {
          const double a = out[0][c][i], b = out[1][c][i];
          ASSERT_EQ(std::isfinite(a), std::isfinite(b)) << c << ", " << i;
          if (std::isfinite(a))
          {
            ASSERT_NEAR(a, b, 1e-12) << c << ", " << i;
          }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(WideCopies, OverSamplerInstructionSets,
                         ::testing::Values(iplug::EInstructionSet::kAvx2Fma, iplug::EInstructionSet::kAvx512),
                         testsets::ParamName);

} // namespace
