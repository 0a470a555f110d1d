// The processor half of the VST3 format class: bus arrangements, set-up, the process call with the host's
// parameter changes in and the plug-in's own edits out.

#include "platform/vst3/IPlugVST3.h"

#include "platform/core/DenormalGuard.h"
#include "platform/core/Locks.h"
#include "platform/vst3/Vst3Values.h"

#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <cmath>

using namespace Steinberg;

namespace iplug
{

using vst3detail::Clamp01;

namespace
{

int ChannelsOf(Vst::SpeakerArrangement arr)
{
  if (arr == Vst::SpeakerArr::kMono) return 1;
  if (arr == Vst::SpeakerArr::kStereo) return 2;
  return 0;
}

} // namespace

// ---- IAudioProcessor ----

tresult PLUGIN_API IPlugVST3::setBusArrangements(Vst::SpeakerArrangement* inputs, int32 numIns,
                                                 Vst::SpeakerArrangement* outputs, int32 numOuts)
{
  if (numIns != 1 || numOuts != 1 || !inputs || !outputs) return kResultFalse;
  const int in = ChannelsOf(inputs[0]);
  const int out = ChannelsOf(outputs[0]);
  // "1-1 2-2": mono to mono or stereo to stereo.
  if (in == 0 || in != out || in > NInChannels()) return kResultFalse;
  mBusChannels.store(in);
  return kResultTrue;
}

tresult PLUGIN_API IPlugVST3::getBusArrangement(Vst::BusDirection dir, int32 index,
                                                Vst::SpeakerArrangement& arr)
{
  if (index != 0 || (dir != Vst::kInput && dir != Vst::kOutput)) return kInvalidArgument;
  arr = mBusChannels.load() == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo;
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::canProcessSampleSize(int32 symbolicSampleSize)
{
  return symbolicSampleSize == Vst::kSample32 || symbolicSampleSize == Vst::kSample64 ? kResultTrue
                                                                                      : kResultFalse;
}

uint32 PLUGIN_API IPlugVST3::getLatencySamples()
{
  const int latency = std::max(0, GetLatency());
  mLatencyTold.store(latency);
  return static_cast<uint32>(latency);
}

tresult PLUGIN_API IPlugVST3::setupProcessing(Vst::ProcessSetup& setup)
{
  if (!(setup.sampleRate > 0.) || !std::isfinite(setup.sampleRate) || setup.maxSamplesPerBlock <= 0 ||
      (setup.symbolicSampleSize != Vst::kSample32 && setup.symbolicSampleSize != Vst::kSample64))
    return kInvalidArgument;
  const tresult result = SetUpUnderLock(setup);
  ArrangeLatencyNotice();
  return result;
}

tresult IPlugVST3::SetUpUnderLock(const Vst::ProcessSetup& setup)
{
  UILockGuard lock(UILock());
  try
  {
    // The work buffers hold one piece; longer host blocks are processed piece by piece, and the plug-in
    // never sees more than its buffers hold, whatever maximum the host names.
    const int frames = std::min(setup.maxSamplesPerBlock, kMaxBlockFrames);
    const auto n = static_cast<size_t>(frames);
    mScratchFrames = 0;
    mIn64.assign(static_cast<size_t>(NInChannels()), std::vector<double>(n, 0.));
    mOut64.assign(static_cast<size_t>(NOutChannels()), std::vector<double>(n, 0.));
    mSpareIn.assign(n, 0.);
    mSpareOut.assign(n, 0.);
    SetupProcessing(setup.sampleRate, frames);
    mScratchFrames = frames;
  }
  catch (...)
  {
    // Out of memory: no exception crosses into the host, and the processor stays silent.
    return kOutOfMemory;
  }
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::setProcessing(TBool)
{
  return kResultOk;
}

uint32 PLUGIN_API IPlugVST3::getTailSamples()
{
  return static_cast<uint32>(std::max(0, GetTailSize()));
}

uint32 PLUGIN_API IPlugVST3::getProcessContextRequirements()
{
  return Vst::IProcessContextRequirements::kNeedTransportState;
}

void IPlugVST3::ApplyParameterChanges(Vst::IParameterChanges* changes)
{
  if (!changes) return;
  const int32 count = changes->getParameterCount();
  for (int32 i = 0; i < count; ++i)
  {
    Vst::IParamValueQueue* queue = changes->getParameterData(i);
    if (!queue) continue;
    const int32 points = queue->getPointCount();
    int32 offset = 0;
    Vst::ParamValue value = 0.;
    // The block is processed with the queue's last value, applied before it.
    if (points <= 0 || queue->getPoint(points - 1, offset, value) != kResultOk) continue;
    const Vst::ParamID id = queue->getParameterId();
    if (id == kBypassParamId)
    {
      SetHostBypass(Clamp01(value) >= 0.5);
      continue;
    }
    if (id >= static_cast<Vst::ParamID>(NParams())) continue;
    const int idx = static_cast<int>(id);
    // The host's edit is the newer one: an edit of the plug-in's still kept would overwrite it in the host.
    mDeferredEdits.Forget(idx);
    GetParam(idx)->SetNormalized(Clamp01(value));
    OnParamChange(idx, ChangeSource::Host, offset);
  }
}

template <class Sample>
void IPlugVST3::ProcessSamples(Vst::ProcessData& data, Sample** in, Sample** out, int inChannels,
                               int outChannels)
{
  // The plug-in always sees NInChannels() inputs and NOutChannels() outputs; missing ones are work buffers
  // (a disconnected input is silence).
  double* inputs[2] = {mSpareIn.data(), mSpareIn.data()};
  double* outputs[2] = {mSpareOut.data(), mSpareOut.data()};
  for (int offset = 0; offset < data.numSamples; offset += mScratchFrames)
  {
    const int n = std::min(mScratchFrames, data.numSamples - offset);
    for (int c = 0; c < NInChannels() && c < 2; ++c)
    {
      if (c < inChannels && in[c])
      {
        if constexpr (std::is_same_v<Sample, double>)
        {
          // A 64-bit input is used where it lies unless the plug-in would write into it (a mono input's
          // second channel is a work buffer).
          inputs[c] = in[c] + offset;
        }
        else
        {
          double* dst = mIn64[static_cast<size_t>(c)].data();
          for (int i = 0; i < n; ++i) dst[i] = static_cast<double>(in[c][offset + i]);
          inputs[c] = dst;
        }
      }
      else
      {
        double* dst = mIn64[static_cast<size_t>(c)].data();
        if (c > 0 && c >= inChannels && inChannels > 0)
          std::copy(inputs[0], inputs[0] + n, dst); // the plug-in copies a mono input itself; keep it defined
        else
          std::fill(dst, dst + n, 0.);
        inputs[c] = dst;
      }
    }
    for (int c = 0; c < NOutChannels() && c < 2; ++c)
    {
      if constexpr (std::is_same_v<Sample, double>)
        outputs[c] = c < outChannels && out[c] ? out[c] + offset : mOut64[static_cast<size_t>(c)].data();
      else
        outputs[c] = mOut64[static_cast<size_t>(c)].data();
    }
    ProcessBuffers(inputs, outputs, n);
    if constexpr (!std::is_same_v<Sample, double>)
    {
      for (int c = 0; c < outChannels && c < NOutChannels(); ++c)
        if (out[c])
          for (int i = 0; i < n; ++i) out[c][offset + i] = static_cast<float>(outputs[c][i]);
    }
  }
}

tresult PLUGIN_API IPlugVST3::process(Vst::ProcessData& data)
{
  const ScopedDenormalFlush flushDenormals;
  ApplyParameterChanges(data.inputParameterChanges);
  HandDeferredEditsToHost(data.outputParameterChanges);

  const bool playing =
      data.processContext && (data.processContext->state & Vst::ProcessContext::kPlaying) != 0;
  SetTransportIsRunning(playing);

  const bool hasAudio = data.numSamples > 0 && data.numOutputs > 0 && data.outputs &&
                        data.outputs[0].numChannels > 0 && mScratchFrames > 0;
  if (!hasAudio && data.numSamples > 0 && data.numOutputs > 0 && data.outputs)
  {
    // Not set up: the host hears silence rather than whatever its buffers held.
    Vst::AudioBusBuffers& bus = data.outputs[0];
    for (int32 c = 0; c < bus.numChannels; ++c)
    {
      if (data.symbolicSampleSize == Vst::kSample64 && bus.channelBuffers64 && bus.channelBuffers64[c])
        std::fill(bus.channelBuffers64[c], bus.channelBuffers64[c] + data.numSamples, 0.);
      else if (data.symbolicSampleSize == Vst::kSample32 && bus.channelBuffers32 && bus.channelBuffers32[c])
        std::fill(bus.channelBuffers32[c], bus.channelBuffers32[c] + data.numSamples, 0.f);
    }
  }
  if (hasAudio)
  {
    const Vst::AudioBusBuffers* inBus = data.numInputs > 0 && data.inputs ? &data.inputs[0] : nullptr;
    Vst::AudioBusBuffers& outBus = data.outputs[0];
    const bool is64 = data.symbolicSampleSize == Vst::kSample64;
    const bool inBuffers =
        inBus && (is64 ? inBus->channelBuffers64 != nullptr : inBus->channelBuffers32 != nullptr);
    // An input bus without buffers counts as no input: the plug-in sees silence, not a connected channel.
    const int inChannels = inBuffers ? std::clamp(inBus->numChannels, 0, 2) : 0;
    const int outChannels = std::min(outBus.numChannels, 2);
    SetConnectedInputs(inChannels);
    outBus.silenceFlags = 0;
    if (is64)
    {
      Vst::Sample64** in = inBuffers ? inBus->channelBuffers64 : nullptr;
      if (outBus.channelBuffers64)
        ProcessSamples<double>(data, in, outBus.channelBuffers64, inChannels, outChannels);
    }
    else
    {
      Vst::Sample32** in = inBuffers ? inBus->channelBuffers32 : nullptr;
      if (outBus.channelBuffers32)
        ProcessSamples<float>(data, in, outBus.channelBuffers32, inChannels, outChannels);
    }
  }
  return kResultOk;
}

void IPlugVST3::HandDeferredEditsToHost(Vst::IParameterChanges* changes)
{
  // Without a list of its own the host hears nothing now; the edits wait for a call that brings one, and so
  // does an edit the host's list has no room for.
  if (!changes) return;
  mDeferredEdits.HandOver(
      [changes](int paramIdx, double value)
      {
        int32 index = 0;
        Vst::IParamValueQueue* queue = changes->addParameterData(static_cast<Vst::ParamID>(paramIdx), index);
        int32 point = 0;
        return queue && queue->addPoint(0, value, point) == kResultOk;
      });
}

bool IPlugVST3::DeferEditToProcessing(int paramIdx, double normalizedValue)
{
  return mDeferredEdits.Keep(paramIdx, normalizedValue);
}

} // namespace iplug
