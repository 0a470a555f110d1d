// Audio through the algorithm callback, as an AAX host runs it: the same sound as the VST3 deliverable, the
// master bypass, the latency report and the transport.
#include "tests/aax/AaxFixture.h"

#include "host/Vst3Plugin.h"

#include <cmath>
#include <cstdlib>

using namespace aaxtest;

namespace
{
class AaxProcess : public AaxTest
{
};

using Signal = std::vector<std::vector<float>>;

Signal TestSignal(int channels, int frames, double rate)
{
  Signal s(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
  for (int c = 0; c < channels; ++c)
    for (int i = 0; i < frames; ++i)
    {
      const double t = i / rate;
      // A loud low tone with a quieter high one, a little different on each side.
      s[c][i] =
          static_cast<float>(0.6 * std::sin(2 * M_PI * 110 * t + c) + 0.2 * std::sin(2 * M_PI * 3100 * t));
    }
  return s;
}

// Runs the signal in blocks through the stand-in host's algorithm calls.
Signal RenderAax(aaxhost::Instance& host, const Signal& in, int block)
{
  const size_t frames = in[0].size();
  Signal out(in.size(), std::vector<float>(frames));
  for (size_t pos = 0; pos < frames; pos += static_cast<size_t>(block))
  {
    const size_t n = std::min(frames - pos, static_cast<size_t>(block));
    Signal piece(in.size()), result;
    for (size_t c = 0; c < in.size(); ++c) piece[c].assign(in[c].begin() + pos, in[c].begin() + pos + n);
    host.Process(piece, result);
    for (size_t c = 0; c < in.size(); ++c)
      std::copy(result[c].begin(), result[c].end(), out[c].begin() + pos);
  }
  return out;
}

Signal RenderVst3(varo::host::Vst3Plugin& plugin, const Signal& in, int block)
{
  const size_t frames = in[0].size();
  Signal out(in.size(), std::vector<float>(frames));
  for (size_t pos = 0; pos < frames; pos += static_cast<size_t>(block))
  {
    const int n = static_cast<int>(std::min(frames - pos, static_cast<size_t>(block)));
    std::vector<float*> ins, outs;
    for (size_t c = 0; c < in.size(); ++c)
    {
      ins.push_back(const_cast<float*>(in[c].data()) + pos);
      outs.push_back(out[c].data() + pos);
    }
    plugin.process(ins.data(), outs.data(), n);
  }
  return out;
}

varo::host::Vst3Module& Vst3Bundle()
{
  static varo::host::Vst3Module module(VARO_VST3_LIBRARY);
  return module;
}

double Rms(const std::vector<float>& x)
{
  double sum = 0.;
  for (float v : x) sum += static_cast<double>(v) * v;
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
    const Signal in = TestSignal(c.channels, 8 * kBlock, c.rate);

    // Each instance's tube stage draws its tolerance from the C library's shared rand() when it is built:
    // both instances start from the same draw.
    std::srand(1);
    aaxhost::Instance& aax = Make(c.channels == 1 ? 0 : 1, {.sampleRate = c.rate});
    aax.SetTransportPlaying(true); // as the VST3 test host reports
    for (auto [idx, v] : c.settings) aax.Automate(Id(idx), v);
    const Signal fromAax = RenderAax(aax, in, kBlock);

    std::srand(1);
    varo::host::Vst3Plugin vst3(Vst3Bundle());
    vst3.prepare(c.rate, c.channels, iplug::IPlugAAX::kMaxAlgorithmFrames, false);
    for (auto [idx, v] : c.settings) vst3.setParameter(static_cast<Steinberg::Vst::ParamID>(idx), v);
    const Signal fromVst3 = RenderVst3(vst3, in, kBlock);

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

  const Signal in = TestSignal(2, 1024, 44100.);
  const Signal out = RenderAax(host, in, 256);
  for (size_t c = 0; c < 2; ++c)
    for (size_t i = 0; i < in[c].size(); ++i)
      ASSERT_EQ(out[c][i], i < 5 ? 0.f : in[c][i - 5]) << c << " " << i;

  // Off again: the plug-in processes (its tube stage and make-up change the signal).
  host.Automate("MasterBypassID", 0.);
  const Signal processed = RenderAax(host, in, 256);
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
  const Signal in = TestSignal(2, 256, 44100.);
  Signal out;
  host.SetTransportPlaying(true);
  host.Process(in, out);
  EXPECT_EQ(PlugOf(host).GetParam(kAutoPeakReduction)->Value(), 1.);
  host.SetTransportPlaying(false);
  host.Process(in, out);
  EXPECT_EQ(PlugOf(host).GetParam(kAutoPeakReduction)->Value(), 0.);
  EXPECT_EQ(PlugOf(host).GetParam(kAutoGainEnable)->Value(), 0.);
  EXPECT_TRUE(host.Requests().empty());
  EXPECT_EQ(host.Value(Id(kAutoGainEnable)), 1.);
}

TEST_F(AaxProcess, OddBlocksAndNonNumbersKeepTheOutputFinite)
{
  aaxhost::Instance& host = Make();
  Signal out;
  host.Process(Signal(2), out); // no frames
  const int sizes[] = {1, 3, iplug::IPlugAAX::kMaxAlgorithmFrames + 777};
  for (int frames : sizes)
  {
    Signal in = TestSignal(2, frames, 44100.);
    in[0][0] = std::nanf("");
    in[1][frames - 1] = INFINITY;
    host.Process(in, out);
    for (const auto& channel : out)
      for (float v : channel) ASSERT_TRUE(std::isfinite(v)) << frames;
  }
}
