// Audio through the algorithm callback, as an AAX host runs it: the same sound as the VST3 deliverable, the
// master bypass, the latency report and the transport.
#include "tests/aax/AaxFixture.h"

#include "tests/vst3/BundleFixture.h"

#include <cmath>
#include <cstdlib>

using namespace aaxtest;

namespace
{
class AaxProcess : public AaxTest
{
};

using varo::test::Channels;

// A loud low tone, a little different on each side.
Channels TestSignal(int channels, int frames, double rate)
{
  return varo::test::sine(channels, frames, rate, 110., 0.6);
}

// Runs the signal in blocks through the stand-in host's algorithm calls, in single precision as AAX does.
Channels RenderAax(aaxhost::Instance& host, const Channels& in, int block)
{
  return varo::test::RenderInBlocks(
      in, block, false, [&](float** i, float** o, int n) { host.Process(i, o, n); },
      [](double**, double**, int) {});
}

double Rms(const std::vector<double>& x)
{
  double sum = 0.;
  for (double v : x) sum += v * v;
  return std::sqrt(sum / static_cast<double>(x.size()));
}
} // namespace

TEST_F(AaxProcess, SoundsExactlyLikeTheVst3Deliverable)
{
  struct Case
  {
    const char* what;
    int channels;
    double rate;
    std::vector<std::pair<int, double>> settings;
  };
  const Case cases[] = {
      {"defaults", 2, 44100., {}},
      {"limiting hard", 2, 48000., {{kPeakReduction, 0.8}, {kCompLimit, 1.}, {kGain, 0.4}}},
      {"mid, half wet", 2, 96000., {{kMode, 2. / 3.}, {kWetOut, 0.5}, {kDryOut, 0.5}, {kAnalog, 0.}}},
      {"mono", 1, 44100., {{kPeakReduction, 0.6}, {kInput, 0.7}}},
  };
  constexpr int kBlock = 512;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const Channels in = TestSignal(c.channels, 8 * kBlock, c.rate);

    // Each instance's tube stage draws its tolerance from the C library's shared rand() when it is built:
    // both instances start from the same draw.
    std::srand(1);
    aaxhost::Instance& aax = Make(c.channels == 1 ? 0 : 1, {.sampleRate = c.rate});
    aax.SetTransportPlaying(true); // as the VST3 test host reports
    for (auto [idx, v] : c.settings) aax.Automate(Id(idx), v);
    const Channels fromAax = RenderAax(aax, in, kBlock);

    std::srand(1);
    varo::host::Vst3Plugin vst3(varo::test::bundle());
    vst3.prepare(c.rate, c.channels, iplug::IPlugAAX::kMaxAlgorithmFrames, false);
    for (auto [idx, v] : c.settings) vst3.setParameter(static_cast<Steinberg::Vst::ParamID>(idx), v);
    const Channels fromVst3 = varo::test::render(vst3, in, kBlock, false);

    ASSERT_EQ(fromAax.size(), fromVst3.size());
    for (size_t ch = 0; ch < fromAax.size(); ++ch)
    {
      EXPECT_GT(Rms(fromAax[ch]), 0.01);
      int differing = 0;
      for (size_t i = 0; i < fromAax[ch].size(); ++i) differing += fromAax[ch][i] != fromVst3[ch][i];
      EXPECT_EQ(differing, 0) << "channel " << ch;
    }
  }
}

TEST_F(AaxProcess, MasterBypassPassesTheInputThroughTheLatency)
{
  aaxhost::Instance& host = Make();
  ASSERT_EQ(host.Latency(), 5);
  host.Automate("MasterBypassID", 1.);
  EXPECT_EQ(host.Text("MasterBypassID"), "on");

  const Channels in = TestSignal(2, 1024, 44100.);
  const Channels out = RenderAax(host, in, 256);
  for (size_t c = 0; c < 2; ++c)
    for (size_t i = 0; i < in[c].size(); ++i)
      ASSERT_EQ(out[c][i], i < 5 ? 0.f : static_cast<float>(in[c][i - 5])) << c << " " << i;

  // Off again: the plug-in processes (its tube stage and make-up change the signal).
  host.Automate("MasterBypassID", 0.);
  const Channels processed = RenderAax(host, in, 256);
  EXPECT_GT(std::fabs(Rms(processed[0]) - Rms(in[0])), 1e-3);
}

TEST_F(AaxProcess, TheLatencyOfTheOversamplingReachesTheHost)
{
  const std::pair<double, int> cases[] = {{22050., 5}, {44100., 5}, {48000., 5}, {96000., 4}, {192000., 0}};
  for (auto [rate, latency] : cases)
  {
    aaxhost::Instance& host = Make(1, {.sampleRate = rate});
    EXPECT_EQ(host.Latency(), latency) << rate;
  }
}

TEST_F(AaxProcess, TheTransportNodeStopSwitchesTheAutomaticsOffWithoutTellingTheHost)
{
  aaxhost::Instance& host = Make();
  host.Automate(Id(kAutoPeakReduction), 1.);
  host.Automate(Id(kAutoGainEnable), 1.);
  const Channels in = TestSignal(2, 256, 44100.);
  host.SetTransportPlaying(true);
  RenderAax(host, in, 256);
  EXPECT_EQ(PlugOf(host).GetParam(kAutoPeakReduction)->Value(), 1.);
  host.SetTransportPlaying(false);
  RenderAax(host, in, 256);
  EXPECT_EQ(PlugOf(host).GetParam(kAutoPeakReduction)->Value(), 0.);
  EXPECT_EQ(PlugOf(host).GetParam(kAutoGainEnable)->Value(), 0.);
  EXPECT_TRUE(host.Requests().empty());
  EXPECT_EQ(host.Value(Id(kAutoGainEnable)), 1.);
}

TEST_F(AaxProcess, OddBlocksAndNonNumbersKeepTheOutputFinite)
{
  aaxhost::Instance& host = Make();
  float* none[2] = {nullptr, nullptr};
  host.Process(none, none, 0);
  const int sizes[] = {1, 3, iplug::IPlugAAX::kMaxAlgorithmFrames + 777};
  for (int frames : sizes)
  {
    Channels in = TestSignal(2, frames, 44100.);
    in[0][0] = std::nan("");
    in[1][static_cast<size_t>(frames - 1)] = INFINITY;
    for (const auto& channel : RenderAax(host, in, frames))
      for (double v : channel) ASSERT_TRUE(std::isfinite(v)) << frames;
  }
}
