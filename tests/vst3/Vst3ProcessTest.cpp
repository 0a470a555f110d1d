// Processing as a host drives it: buses, sample sizes, rates, latency, automation and host bypass.
#include <gtest/gtest.h>

#include <random>

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "tests/vst3/BundleFixture.h"

using namespace Steinberg;
using namespace varo::test;
using varo::host::Vst3Plugin;

TEST(Vst3Process, MonoAndStereoAtEveryCommonRateInBothSampleSizes)
{
  struct RateCase
  {
    double rate;
    int latency;
  };
  for (RateCase rc : {RateCase{44100, 5}, RateCase{48000, 5}, RateCase{96000, 4}})
    for (int channels : {1, 2})
      for (bool use64 : {false, true})
      {
        SCOPED_TRACE(testing::Message()
                     << rc.rate << " Hz, " << channels << " ch, " << (use64 ? 64 : 32) << " bit");
        Vst3Plugin p(bundle());
        p.prepare(rc.rate, channels, 256, use64);
        EXPECT_EQ(p.latency(), rc.latency);
        const int frames = static_cast<int>(rc.rate / 2);
        Channels in = sine(channels, frames, rc.rate, 1000, 0.25);
        Channels out = render(p, in, 256, use64);
        for (int c = 0; c < channels; ++c)
        {
          for (double s : out[c]) ASSERT_TRUE(std::isfinite(s));
          // At the defaults the level stays near the input's (no compression, make-up compensated).
          EXPECT_NEAR(rmsDb(out[c], frames / 2), rmsDb(in[c], frames / 2), 3.0) << "channel " << c;
        }
      }
}

TEST(Vst3Process, BusArrangementsFollowTheChannelLayouts)
{
  using namespace Vst::SpeakerArr;
  struct Case
  {
    std::vector<Vst::SpeakerArrangement> in, out;
    bool accepted;
  };
  const Case cases[] = {
      {{kMono}, {kMono}, true},    {{kStereo}, {kStereo}, true}, {{kMono}, {kStereo}, false},
      {{kStereo}, {kMono}, false}, {{k51}, {k51}, false},        {{kStereo, kStereo}, {kStereo}, false},
      {{}, {kStereo}, false},
  };
  Vst3Plugin p(bundle());
  for (const Case& c : cases)
  {
    auto in = c.in, out = c.out;
    const bool accepted =
        p.processor()->setBusArrangements(in.data(), static_cast<int32>(in.size()), out.data(),
                                          static_cast<int32>(out.size())) == kResultTrue;
    EXPECT_EQ(accepted, c.accepted) << in.size() << " in, " << out.size() << " out";
  }
  // The last accepted arrangement (stereo) stands.
  Vst::SpeakerArrangement arr = 0;
  ASSERT_EQ(p.processor()->getBusArrangement(Vst::kOutput, 0, arr), kResultOk);
  EXPECT_EQ(arr, kStereo);
  EXPECT_EQ(p.processor()->canProcessSampleSize(Vst::kSample32), kResultTrue);
  EXPECT_EQ(p.processor()->canProcessSampleSize(Vst::kSample64), kResultTrue);
}

TEST(Vst3Process, AHostThatAsksAfterEachSetUpReadsEveryLatencyWithoutARestart)
{
  Vst3Plugin p(bundle());
  // 0 before the first set-up; 44.1 kHz needs 5 samples, 96 kHz 4, 32 kHz none.
  const std::pair<double, int> steps[] = {{44100, 5}, {44100, 5}, {48000, 5}, {96000, 4}, {32000, 0}};
  for (const auto& [rate, latency] : steps)
  {
    p.prepare(rate, 2, 512, true);
    EXPECT_EQ(p.latency(), latency) << rate;
  }
  // The host knew each change as soon as it was made: a restart would only have made it stop again.
  EXPECT_EQ(p.handler().restartCount(), 0);
}

TEST(Vst3Process, TheTailIsEndlessOnlyForLogicAsTheHostNamesItself)
{
  for (const auto& [host, tail] : {std::pair{"Logic Pro 11", 0xffffffu}, {"REAPER", 0u}, {"", 0u}})
  {
    Vst3Plugin p(bundle(), host);
    p.prepare(48000, 2, 512, true);
    EXPECT_EQ(p.processor()->getTailSamples(), tail) << host;
  }
}

TEST(Vst3Process, AutomationTakesEachQueuesLastPointBeforeTheBlock)
{
  // Two instances, the same input: the second gets "Output" at 0 dB and then -60 dB within its first block;
  // the whole block then comes out 60 dB down. "Analog" is off in both so that the paths match exactly.
  const double rate = 48000;
  Channels in = sine(2, 2048, rate, 440, 0.3);
  Vst3Plugin a(bundle()), b(bundle());
  for (Vst3Plugin* p : {&a, &b})
  {
    p->prepare(rate, 2, 512, true);
    p->queueChange(9, 0, 0.0);
  }
  b.queueChange(12, 0, 2.0 / 3.0);
  b.queueChange(12, 400, 0.0);
  Channels ra = render(a, in, 512, true), rb = render(b, in, 512, true);
  for (int c = 0; c < 2; ++c)
    for (std::size_t i = 0; i < ra[c].size(); ++i)
      ASSERT_NEAR(rb[c][i], ra[c][i] * 0.001, 1e-12) << "channel " << c << " frame " << i;
  // The controller shows what the processor has.
  EXPECT_EQ(b.controller()->getParamNormalized(12), 0.0);
  EXPECT_EQ(b.controller()->getParamNormalized(9), 0.0);
}

TEST(Vst3Process, HostBypassPassesTheInputDelayedByTheLatency)
{
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> noise(-1, 1);
  Channels in(2, std::vector<double>(3000));
  for (auto& ch : in)
    for (double& s : ch) s = static_cast<float>(noise(rng)); // exact in both sample sizes
  for (bool use64 : {false, true})
  {
    Vst3Plugin p(bundle());
    p.prepare(48000, 2, 512, use64);
    const int latency = p.latency();
    ASSERT_EQ(latency, 5);
    p.queueChange(kHostBypassId, 0, 1.0);
    Channels out = render(p, in, 512, use64);
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(out[c][i], i < latency ? 0.0 : in[c][i - latency])
            << (use64 ? 64 : 32) << " bit, frame " << i;
    EXPECT_EQ(p.controller()->getParamNormalized(kHostBypassId), 1.0);
  }
}

TEST(Vst3Process, OddSetUpsAreRefusedOrSurvived)
{
  Vst3Plugin p(bundle());
  // Before any set-up a block comes out silent.
  std::vector<float> l(64, 1.f), r(64, 1.f);
  float* outs[2] = {l.data(), r.data()};
  Vst::AudioBusBuffers out{};
  out.numChannels = 2;
  out.channelBuffers32 = outs;
  Vst::ProcessData data{};
  data.numSamples = 64;
  data.symbolicSampleSize = Vst::kSample32;
  data.numOutputs = 1;
  data.outputs = &out;
  EXPECT_EQ(p.processor()->process(data), kResultOk);
  EXPECT_EQ(l, std::vector<float>(64, 0.f));

  for (Vst::ProcessSetup bad : {Vst::ProcessSetup{Vst::kRealtime, Vst::kSample64, 512, 0.0},
                                Vst::ProcessSetup{Vst::kRealtime, Vst::kSample64, 512, -48000.0},
                                Vst::ProcessSetup{Vst::kRealtime, Vst::kSample64, 512, NAN},
                                Vst::ProcessSetup{Vst::kRealtime, Vst::kSample64, 0, 48000.0},
                                Vst::ProcessSetup{Vst::kRealtime, 7, 512, 48000.0}})
    EXPECT_NE(p.processor()->setupProcessing(bad), kResultOk)
        << bad.sampleRate << " " << bad.maxSamplesPerBlock;

  // A host that names a gigantic maximum block still gets processing within the plug-in's buffers (the
  // analog stage is silent for its first 20 calls: five blocks at 4x).
  p.prepare(48000, 2, 1 << 24, true);
  const int block = 40000;
  Channels in = sine(2, 6 * block, 48000, 1000, 0.25);
  Channels rendered = render(p, in, block, true);
  EXPECT_NEAR(rmsDb(rendered[0], 5 * block), rmsDb(in[0], 5 * block), 3.0);
}

TEST(Vst3Process, EmptyBlocksAndMissingBuffersAreHarmless)
{
  Vst3Plugin p(bundle());
  p.prepare(48000, 2, 512, true);
  // A flush call: parameters only, no audio.
  p.queueChange(3, 0, 0.6);
  p.process(static_cast<double**>(nullptr), static_cast<double**>(nullptr), 0);
  EXPECT_NEAR(p.controller()->getParamNormalized(3), 0.6, 1e-12);

  Vst::ProcessData data{};
  data.numSamples = 64;
  data.symbolicSampleSize = Vst::kSample64;
  EXPECT_EQ(p.processor()->process(data), kResultOk); // no buses at all
  Vst::AudioBusBuffers out{};
  std::vector<double> l(64, 1.0), r(64, 1.0);
  double* outs[2] = {l.data(), r.data()};
  out.numChannels = 2;
  out.channelBuffers64 = outs;
  data.numOutputs = 1;
  data.outputs = &out;
  EXPECT_EQ(p.processor()->process(data), kResultOk); // no input bus: silence in
  for (double s : l) EXPECT_TRUE(std::isfinite(s));
}

TEST(Vst3Process, TheFirstBlockAfterTheTransportStopsSwitchesTheAutomaticFunctionsOff)
{
  // Blocks driven by hand, each with its own transport state: playing, stopped, or no context at all.
  auto block = [](Vst3Plugin& p, const Vst::ProcessContext* context)
  {
    std::vector<double> l(256, 0.1), r(256, 0.1);
    double* channels[2] = {l.data(), r.data()};
    Vst::AudioBusBuffers in{}, out{};
    in.numChannels = out.numChannels = 2;
    in.channelBuffers64 = out.channelBuffers64 = channels;
    Vst::ProcessData data{};
    data.symbolicSampleSize = Vst::kSample64;
    data.numSamples = 256;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &in;
    data.outputs = &out;
    data.processContext = const_cast<Vst::ProcessContext*>(context);
    ASSERT_EQ(p.processor()->process(data), kResultOk);
  };
  Vst::ProcessContext playing{}, stopped{};
  playing.state = Vst::ProcessContext::kPlaying;
  playing.sampleRate = stopped.sampleRate = 48000;

  Vst3Plugin p(bundle());
  p.prepare(48000, 2, 256, true);
  p.queueChange(5, 0, 1.0);                                                     // "Auto Peak Reduction"
  p.queueChange(17, 0, 1.0);                                                    // "Auto gain enable"
  p.process(static_cast<double**>(nullptr), static_cast<double**>(nullptr), 0); // the changes alone
  block(p, &playing);
  EXPECT_EQ(p.controller()->getParamNormalized(5), 1.0);
  p.handler().takeEdits();
  block(p, &stopped);
  EXPECT_EQ(p.controller()->getParamNormalized(5), 0.0);
  EXPECT_EQ(p.controller()->getParamNormalized(17), 0.0);
  // The host is not told, and playing again does not switch them back on. Other edits may come meanwhile: the
  // idle tick runs on the module timer thread and tells the host what the automatic input gain did.
  for (const auto& [id, value] : p.handler().takeEdits())
    EXPECT_TRUE(id != 5 && id != 17) << "the host was told of parameter " << id << " = " << value;
  block(p, &playing);
  EXPECT_EQ(p.controller()->getParamNormalized(5), 0.0);

  // A host that never says it plays never sets the rule off.
  Vst3Plugin q(bundle());
  q.prepare(48000, 2, 256, true);
  q.queueChange(5, 0, 1.0);
  q.process(static_cast<double**>(nullptr), static_cast<double**>(nullptr), 0);
  const Vst::ProcessContext* contexts[] = {&stopped, nullptr, &stopped};
  for (const Vst::ProcessContext* context : contexts) block(q, context);
  EXPECT_EQ(q.controller()->getParamNormalized(5), 1.0);
}
