// Processing as a VST2 host drives it: the same sound as the VST3 deliverable in both precisions, the
// connected-input count, latency through the initial delay, the host's transport, and the idle handler's
// reports from the timer thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "tests/vst2/Vst2Fixture.h"
#include "tests/vst3/BundleFixture.h"

using namespace varo::test;

namespace
{

// One block of a steady signal through the replacing call, with whatever time the host gives.
void Block(Vst2Plugin& p, int frames = 256)
{
  std::vector<float> l(static_cast<size_t>(frames), 0.1f), r = l;
  float* channels[2] = {l.data(), r.data()};
  p.effect()->processFloat(p.effect(), channels, channels, frames);
}

vst2::SpeakerSetup Arrangement(int channels)
{
  vst2::SpeakerSetup a{};
  a.layout = channels == 1 ? vst2::kSpeakersMono : vst2::kSpeakersStereo;
  a.channelCount = channels;
  return a;
}

} // namespace

TEST(Vst2Process, BothPrecisionsSoundExactlyAsTheVst3Deliverable)
{
  // Settings away from the defaults, so that compression, mode and mix all take part; each value is one
  // that a single-precision parameter value holds exactly.
  const std::pair<int, double> settings[] = {{3, 0.625}, {8, 1.0 / 3.0}, {15, 0.25}, {1, 0.0}, {11, 0.75}};
  const double rate = 48000;
  for (int channels : {2, 1})
    for (bool use64 : {false, true})
    {
      SCOPED_TRACE(testing::Message() << channels << " in, " << (use64 ? 64 : 32) << " bit");
      const Channels in = sine(channels, 24000, rate, 220, 0.4);

      // The analog stage draws its component tolerance from the C library's rand() when it is made: both
      // instances draw the same one.
      std::srand(1234);
      varo::host::Vst3Plugin vst3(bundle());
      vst3.prepare(rate, channels, 512, use64);
      for (const auto& [id, value] : settings)
        vst3.setParameter(static_cast<Steinberg::Vst::ParamID>(id), value);
      const Channels expected = render(vst3, in, 512, use64);

      std::srand(1234);
      Vst2Plugin vst2(vst2Module());
      vst2.open();
      vst2::SpeakerSetup inArr = Arrangement(channels), outArr = Arrangement(channels);
      ASSERT_EQ(vst2.dispatch(vst2::kApplySpeakerSetup, 0, reinterpret_cast<intptr_t>(&inArr), &outArr), 1);
      vst2.dispatch(vst2::kSamplePrecision, 0, use64 ? vst2::kPrecisionDouble : vst2::kPrecisionFloat);
      for (const auto& [id, value] : settings) vst2.setParam(id, static_cast<float>(value));
      vst2.start(static_cast<float>(rate), 512);
      // The host always hands over two channels; a mono input's second one holds nothing useful.
      Channels in2 = in;
      if (channels == 1) in2.push_back(std::vector<double>(in[0].size(), 0.9));
      const Channels got = renderVst2(vst2, in2, 512, use64);

      for (int c = 0; c < channels; ++c)
      {
        double worst = 0;
        for (size_t i = 0; i < got[c].size(); ++i)
          worst = std::max(worst, std::fabs(got[c][i] - expected[static_cast<size_t>(c)][i]));
        EXPECT_EQ(worst, 0.0) << "channel " << c;
      }
      if (channels == 1)
      {
        // A mono input reaches both outputs (the second input's content is not heard); the chain treats
        // its two channels a little apart, so they agree closely but not to the bit.
        double apart = 0;
        for (size_t i = 0; i < got[0].size(); ++i) apart = std::max(apart, std::fabs(got[1][i] - got[0][i]));
        EXPECT_LT(apart, 1e-3);
      }
    }
}

TEST(Vst2Process, TheOldAccumulatingCallAddsToTheOutput)
{
  Vst2Plugin a(vst2Module()), b(vst2Module());
  for (Vst2Plugin* p : {&a, &b}) p->start(48000, 256);
  const Channels in = sine(2, 256, 48000, 440, 0.3);
  std::vector<float> l(in[0].begin(), in[0].end()), r(in[1].begin(), in[1].end());
  std::vector<float> ol(256, 0.f), orr(256, 0.f), al(256, 1.f), ar(256, 1.f);
  float* inputs[2] = {l.data(), r.data()};
  float* replaced[2] = {ol.data(), orr.data()};
  float* added[2] = {al.data(), ar.data()};
  a.effect()->processFloat(a.effect(), inputs, replaced, 256);
  b.effect()->processAdding(b.effect(), inputs, added, 256);
  for (size_t i = 0; i < 256; ++i)
  {
    ASSERT_FLOAT_EQ(al[i], 1.f + ol[i]) << i;
    ASSERT_FLOAT_EQ(ar[i], 1.f + orr[i]) << i;
  }
}

TEST(Vst2Process, BeforeResumeTheHostHearsSilence)
{
  Vst2Plugin p(vst2Module());
  std::vector<float> l(64, 0.5f), r(64, 0.5f);
  float* channels[2] = {l.data(), r.data()};
  p.effect()->processFloat(p.effect(), channels, channels, 64);
  EXPECT_EQ(*std::max_element(l.begin(), l.end()), 0.f);
  EXPECT_EQ(*std::max_element(r.begin(), r.end()), 0.f);
}

TEST(Vst2Process, SpeakerArrangementsFollowTheChannelLayouts)
{
  struct Case
  {
    int in, out;
    intptr_t answer;
  };
  const Case cases[] = {{1, 1, 1}, {2, 2, 1}, {1, 2, 1}, {2, 1, 1}, {0, 2, 0}, {6, 6, 0}, {2, 6, 0}};
  Vst2Plugin p(vst2Module());
  for (const Case& c : cases)
  {
    vst2::SpeakerSetup in = Arrangement(c.in), out = Arrangement(c.out);
    EXPECT_EQ(p.dispatch(vst2::kApplySpeakerSetup, 0, reinterpret_cast<intptr_t>(&in), &out), c.answer)
        << c.in << " in, " << c.out << " out";
  }
  EXPECT_EQ(p.dispatch(vst2::kApplySpeakerSetup, 0, 0, nullptr), 0);

  vst2::PinInfo pin{};
  ASSERT_EQ(p.dispatch(vst2::kInputPinInfo, 0, 0, &pin), 1);
  EXPECT_STREQ(pin.label, "Input 1");
  EXPECT_EQ(pin.bits, iplug::vst2::kPinActive | iplug::vst2::kPinFirstOfStereoPair);
  ASSERT_EQ(p.dispatch(vst2::kOutputPinInfo, 1, 0, &pin), 1);
  EXPECT_STREQ(pin.label, "Output 2");
  EXPECT_EQ(pin.bits, iplug::vst2::kPinActive);
  EXPECT_EQ(p.dispatch(vst2::kOutputPinInfo, 2, 0, &pin), 0);
  EXPECT_EQ(p.dispatch(vst2::kInputPinInfo, 0, 0, nullptr), 0);
}

TEST(Vst2Process, LatencyReachesTheHostThroughTheInitialDelayAndIOChangedFromEditIdle)
{
  struct Step
  {
    float rate;
    int latency;
    bool changed;
  };
  // 44.1 kHz runs 4x (5 samples), 96 kHz 2x (4), 32 kHz not at all (0).
  const Step steps[] = {{48000, 5, false}, {96000, 4, true}, {32000, 0, true}, {32000, 0, false}, {44100, 5, true}};
  Vst2Plugin p(vst2Module());
  // The host's edit idle tells it, once; never the request that changed it, nor a thread of the plug-in's.
  const auto toldFromEditIdle = [&p]
  {
    p.dispatch(vst2::kEditorTick);
    p.dispatch(vst2::kEditorTick);
    const auto notices = p.calls(vst2::kHostLayoutChanged);
    return notices.size() == 1 && notices.front().inside == vst2::kEditorTick &&
           notices.front().thread == std::this_thread::get_id();
  };
  p.open(); // at the rate the plug-in starts with, 44.1 kHz
  EXPECT_EQ(p.effect()->latencySamples, 5);
  EXPECT_TRUE(toldFromEditIdle());
  for (const Step& s : steps)
  {
    SCOPED_TRACE(s.rate);
    p.clearCalls();
    p.dispatch(vst2::kActivation, 0, 0);
    p.start(s.rate, 512);
    EXPECT_EQ(p.effect()->latencySamples, s.latency);
    EXPECT_TRUE(p.calls(vst2::kHostLayoutChanged).empty());
    if (s.changed)
    {
      EXPECT_TRUE(toldFromEditIdle());
    }
    else
    {
      p.dispatch(vst2::kEditorTick);
      EXPECT_TRUE(p.calls(vst2::kHostLayoutChanged).empty());
    }
  }
  EXPECT_EQ(p.dispatch(iplug::vst2::kTailFrames), 0);
}

TEST(Vst2Process, BlocksRunWithDenormalsFlushedAndTheHostsModeComesBack)
{
  if (iplug::denormal::kFlushBits == 0) GTEST_SKIP() << "no flush mode on this processor";
  Vst2Plugin p(vst2Module());
  p.start(48000, 256);
  const auto hostMode = iplug::denormal::ReadMode();
  ASSERT_FALSE(iplug::DenormalsAreFlushed());
  for (bool use64 : {false, true})
  {
    p.clearCalls();
    renderVst2(p, sine(2, 256, 48000, 440, 0.3), 256, use64);
    // The plug-in asks the host for its time from inside the block.
    const auto asked = p.calls(vst2::kHostTransport);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].denormalsFlushed) << (use64 ? 64 : 32) << " bit";
    EXPECT_EQ(iplug::denormal::ReadMode(), hostMode);
  }
}

TEST(Vst2Process, TheHostsTransportDrivesTheStopRule)
{
  Vst2Plugin p(vst2Module());
  p.open();
  p.start(48000, 256);
  p.setParam(5, 1.f);  // "Auto Peak Reduction"
  p.setParam(17, 1.f); // "Auto gain enable"
  p.time.validity = vst2::kTransportRunning;
  Block(p);
  EXPECT_EQ(p.param(5), 1.f);
  p.clearCalls();
  p.time.validity = 0;
  Block(p);
  EXPECT_EQ(p.param(5), 0.f);
  EXPECT_EQ(p.param(17), 0.f);
  // The host is not told of the switch.
  for (const HostCall& c : p.calls(vst2::kHostParameterEdited))
    EXPECT_TRUE(c.index != 5 && c.index != 17) << c.index;

  // A host that never plays, or gives no time at all, never sets the rule off.
  Vst2Plugin q(vst2Module());
  q.start(48000, 256);
  q.setParam(5, 1.f);
  q.time.validity = 0;
  Block(q);
  q.giveTime = false;
  Block(q);
  EXPECT_EQ(q.param(5), 1.f);
}

TEST(Vst2Process, TheIdleHandlersEditsReachTheHostFromInsideTheProcessCall)
{
  Vst2Plugin p(vst2Module());
  p.open();
  p.start(48000, 256);
  p.setParam(5, 1.f); // "Auto Peak Reduction": every idle tick sets "Peak Reduction"
  // The idle tick runs on the module's own timer thread, which the host did not make: the host hears of its
  // edits from inside its next process call, not before.
  const float before = p.param(3);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (p.param(3) == before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_NE(p.param(3), before) << "the automatic peak reduction did not move";
  EXPECT_TRUE(p.calls(vst2::kHostParameterEdited).empty());
  Block(p);
  const auto edits = p.calls(vst2::kHostParameterEdited);
  ASSERT_FALSE(edits.empty()) << "no automation of \"Peak Reduction\"";
  for (const HostCall& c : edits)
  {
    EXPECT_EQ(c.index, 3);
    EXPECT_EQ(c.thread, std::this_thread::get_id());
  }
}
