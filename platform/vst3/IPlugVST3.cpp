#include "platform/vst3/IPlugVST3.h"

#include "platform/core/DenormalGuard.h"
#include "platform/core/Locks.h"
#include "platform/core/Timer.h"
#include "platform/vst3/IPlugVST3View.h"
#include "platform/vst3/RunLoopHandler.h"
#include "platform/vst3/Vst3Strings.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/ivstunits.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

using namespace Steinberg;

namespace iplug
{

namespace
{

double Clamp01(double v)
{
  return std::isnan(v) ? 0. : std::clamp(v, 0., 1.);
}

int ChannelsOf(Vst::SpeakerArrangement arr)
{
  if (arr == Vst::SpeakerArr::kMono) return 1;
  if (arr == Vst::SpeakerArr::kStereo) return 2;
  return 0;
}

// Reads up to size bytes; true only when all of them came with a success status.
bool ReadExactly(IBStream* stream, void* data, int32 size)
{
  int32 got = 0;
  return stream->read(data, size, &got) == kResultOk && got == size;
}

bool WriteExactly(IBStream* stream, const void* data, int32 size)
{
  if (size == 0) return true;
  int32 put = 0;
  return stream->write(const_cast<void*>(data), size, &put) == kResultOk && put == size;
}

} // namespace

IPlugVST3::IPlugVST3(const InstanceInfo& info, const Config& config)
    : IPlugAPIBase(config), IPlugProcessor(config), mInfo(info), mDeferredEdits(NParams())
{
  mLatencyTold.store(config.Latency);
}

namespace
{
// Lets go of the host's objects the instance holds, with the module-wide lock let go.
void ReleaseHostObjects(Vst::IComponentHandler* handler, FUnknown* context, Linux::IRunLoop* loop,
                        vst3detail::RunLoopHandler* timer)
{
  // Nothing to let go (a construction that failed, under the creation lock): the lock is not let go either.
  if (!handler && !context && !loop && !timer) return;
  if (timer) timer->Cancel();
  CallHost(
      [&]
      {
        if (loop && timer) loop->unregisterTimer(timer);
        if (loop) loop->release();
        if (handler) handler->release();
        if (context) context->release();
      });
  if (timer) timer->release();
}
} // namespace

IPlugVST3::~IPlugVST3()
{
  // A view the host still holds loses its window now and finds no instance later.
  for (IPlugVST3View* view : mViews) view->PlugGone();
  mViews.clear();
  ReleaseHostObjects(std::exchange(mComponentHandler, nullptr), std::exchange(mHostContext, nullptr),
                     std::exchange(mContextLoop, nullptr), std::exchange(mLatencyTimer, nullptr));
}

// ---- FUnknown ----

tresult PLUGIN_API IPlugVST3::queryInterface(const TUID iid, void** obj)
{
  const auto is = [&iid](const FUID& other) { return FUnknownPrivate::iidEqual(iid, other); };
  void* found = nullptr;
  if (is(FUnknown::iid) || is(Steinberg::IPluginBase::iid) || is(Vst::IComponent::iid))
    found = static_cast<Vst::IComponent*>(this);
  else if (is(Vst::IAudioProcessor::iid))
    found = static_cast<Vst::IAudioProcessor*>(this);
  else if (is(Vst::IProcessContextRequirements::iid))
    found = static_cast<Vst::IProcessContextRequirements*>(this);
  else if (is(Vst::IEditController::iid))
    found = static_cast<Vst::IEditController*>(this);
  else if (is(Vst::ChannelContext::IInfoListener::iid))
    found = static_cast<Vst::ChannelContext::IInfoListener*>(this);
  else if (FUnknownPrivate::iidEqual(iid, kEditorSnapshotIID))
    found = static_cast<IEditorSnapshot*>(this);
  if (!obj) return kInvalidArgument;
  *obj = found;
  if (!found) return kNoInterface;
  addRef();
  return kResultOk;
}

uint32 PLUGIN_API IPlugVST3::addRef()
{
  return ++mRefCount;
}

uint32 PLUGIN_API IPlugVST3::release()
{
  const uint32 left = --mRefCount;
  if (left == 0)
  {
    // No idle tick may reach the object once its destruction has begun.
    Timer::Leave(this);
    UILockGuard lock(UILock());
    // Nor a view's: the window goes while the plug-in it shows is still whole.
    for (IPlugVST3View* view : mViews) view->PlugGone();
    mViews.clear();
    delete this;
  }
  return left;
}

// ---- IPluginBase ----

tresult PLUGIN_API IPlugVST3::initialize(FUnknown* context)
{
  // The host is asked for its name before the lock is taken.
  std::string hostName;
  if (context)
  {
    context->addRef();
    FUnknownPtr<Vst::IHostApplication> app(context);
    Vst::String128 name{};
    if (app && app->getName(name) == kResultOk) hostName = FromString16(name, 128);
  }
  FUnknown* unused = context;
  {
    UILockGuard lock(UILock());
    if (context && context != mHostContext)
    {
      unused = std::exchange(mHostContext, context);
      SetHost(hostName.c_str());
    }
    // The host has initialised the component: every parameter is reported once.
    OnParamReset(ChangeSource::Reset);
  }
  if (unused) CallHost([unused] { unused->release(); });
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::terminate()
{
  // After terminate the host may free the objects it handed over, whatever their reference counts say:
  // none of them is kept.
  UILockGuard lock(UILock());
  // An editor still open now would outlive the host's objects it relies on.
  for (IPlugVST3View* view : std::vector<IPlugVST3View*>(mViews)) view->removed();
  mRestartPending.store(false);
  mArrangingNotice = false;
  ReleaseHostObjects(std::exchange(mComponentHandler, nullptr), std::exchange(mHostContext, nullptr),
                     std::exchange(mContextLoop, nullptr), std::exchange(mLatencyTimer, nullptr));
  return kResultOk;
}

// ---- IComponent ----

tresult PLUGIN_API IPlugVST3::getControllerClassId(TUID)
{
  return kResultFalse;
}

tresult PLUGIN_API IPlugVST3::setIoMode(Vst::IoMode)
{
  return kResultOk;
}

int32 PLUGIN_API IPlugVST3::getBusCount(Vst::MediaType type, Vst::BusDirection)
{
  return type == Vst::kAudio ? 1 : 0;
}

tresult PLUGIN_API IPlugVST3::getBusInfo(Vst::MediaType type, Vst::BusDirection dir, int32 index,
                                         Vst::BusInfo& bus)
{
  if (type != Vst::kAudio || index != 0 || (dir != Vst::kInput && dir != Vst::kOutput))
    return kInvalidArgument;
  bus = {};
  bus.mediaType = Vst::kAudio;
  bus.direction = dir;
  bus.channelCount = mBusChannels.load();
  CopyToString128(dir == Vst::kInput ? "Input" : "Output", bus.name);
  bus.busType = Vst::kMain;
  bus.flags = Vst::BusInfo::kDefaultActive;
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::getRoutingInfo(Vst::RoutingInfo&, Vst::RoutingInfo&)
{
  return kNotImplemented;
}

tresult PLUGIN_API IPlugVST3::activateBus(Vst::MediaType type, Vst::BusDirection, int32 index, TBool)
{
  return type == Vst::kAudio && index == 0 ? kResultOk : kInvalidArgument;
}

tresult PLUGIN_API IPlugVST3::setActive(TBool state)
{
  {
    UILockGuard lock(UILock());
    const bool active = state != 0;
    if (!active && mActive) StopProcessing();
    mActive = active;
    WantLatencyNotice();
  }
  ArrangeLatencyNotice();
  return kResultOk;
}

tresult IPlugVST3::GetComponentState(IBStream* stream)
{
  if (!stream) return kInvalidArgument;
  try
  {
    return WriteState(stream);
  }
  catch (...)
  {
    return kInternalError;
  }
}

tresult IPlugVST3::WriteState(IBStream* stream)
{
  IByteChunk chunk;
  {
    UILockGuard lock(UILock());
    if (!SerializeState(chunk) || chunk.Empty()) return kResultFalse;
  }
  // The stream is the host's: it is written with the lock let go.
  const int32 flag = GetHostBypass() ? 1 : 0;
  uint8_t flagBytes[4] = {static_cast<uint8_t>(flag), 0, 0, 0}; // little-endian
  if (!WriteExactly(stream, chunk.GetData(), chunk.Size())) return kResultFalse;
  if (!WriteExactly(stream, flagBytes, 4)) return kResultFalse;
  return kResultOk;
}

tresult IPlugVST3::SetComponentState(IBStream* stream)
{
  if (!stream) return kInvalidArgument;
  try
  {
    return ReadState(stream);
  }
  catch (...)
  {
    return kInternalError;
  }
}

tresult IPlugVST3::ReadState(IBStream* stream)
{
  // The stream is the host's: it is read whole, and checked, before the lock is taken. The stream in pieces.
  // A read that brings bytes with an error status ends the reading and its bytes are dropped, except in
  // WaveLab, whose streams report errors on good reads.
  const bool waveLab = GetHost() == kHostWaveLab;
  // The host's stream may hold other data before the state (a project file): positions in the state count
  // from where it begins.
  int64 start = 0;
  if (stream->tell(&start) != kResultOk || start < 0) start = 0;
  IByteChunk chunk;
  uint8_t piece[kStateReadPiece];
  for (;;)
  {
    int32 got = 0;
    const tresult r = stream->read(piece, kStateReadPiece, &got);
    if (got <= 0) break;
    got = std::min<int32>(got, kStateReadPiece);
    if (r != kResultOk && !waveLab) break;
    if (chunk.Size() + got > kMaxStateBytes) return kResultFalse;
    chunk.PutBytes(piece, got);
  }
  // An empty stream leaves the instance as it is.
  if (chunk.Empty()) return kResultFalse;

  // Where the state ends, and the flag after it, are known before anything is applied.
  const int end = MeasureSerializedState(chunk, 0);
  if (end < 0) return kResultFalse;
  int32 flag = 0;
  if (chunk.Get(&flag, end) < 0)
  {
    // The flag may lie beyond what the pieces delivered: ask the stream itself.
    int64 at = 0;
    if (stream->seek(start + end, IBStream::kIBSeekSet, &at) != kResultOk || at != start + end ||
        !ReadExactly(stream, &flag, 4))
      return kResultFalse;
  }

  UILockGuard lock(UILock());
  if (RestoreSerializedState(chunk, 0) < 0) return kResultFalse;
  SetHostBypass(flag != 0);
  StateRestored();
  return kResultOk;
}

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
    WantLatencyNotice();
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
  // Without a list of its own the host hears nothing now; the edits wait for a call that brings one.
  if (!changes) return;
  mDeferredEdits.HandOver(
      [changes](int paramIdx, double value)
      {
        int32 index = 0;
        if (Vst::IParamValueQueue* queue = changes->addParameterData(static_cast<Vst::ParamID>(paramIdx), index))
          queue->addPoint(0, value, index);
      });
}

bool IPlugVST3::DeferEditToProcessing(int paramIdx, double normalizedValue)
{
  return mDeferredEdits.Keep(paramIdx, normalizedValue);
}

// ---- Latency ----

void IPlugVST3::OnLatencyChanged(int samples)
{
  // Never told from inside the call that made the change (a host that restarts at once would re-enter its
  // own set-up): it waits, on whichever thread it was made.
  if (samples != mLatencyTold.load()) mRestartPending.store(true);
}

void IPlugVST3::WantLatencyNotice()
{
  // Until ArrangeLatencyNotice has looked for the context's run loop, the timer thread leaves the change to it.
  if (mRestartPending.load() && !mLatencyTimer && mHostContext) mArrangingNotice = true;
}

void IPlugVST3::ArrangeLatencyNotice()
{
  // On the host's thread, at the end of its set-up or activation call. A host context with a run loop gets a
  // timer there that tells the change (and any later one) from the host's own loop.
  UILockGuard lock(UILock());
  if (!mArrangingNotice) return;
  FUnknown* context = mHostContext;
  Linux::IRunLoop* loop = nullptr;
  if (context)
    CallHost([&] { context->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)); });
  // Another call may have arranged it meanwhile, or taken the context away.
  if (!loop || mLatencyTimer || mHostContext != context)
  {
    mArrangingNotice = false;
    if (loop) CallHost([loop] { loop->release(); });
    return;
  }
  auto* timer = new vst3detail::RunLoopHandler([this] { TellLatency(); });
  mContextLoop = loop;
  mLatencyTimer = timer;
  const bool registered =
      CallHost([&] { return loop->registerTimer(timer, IPlugVST3View::kIdleIntervalMs) == kResultOk; });
  mArrangingNotice = false;
  if (!registered && mLatencyTimer == timer)
  {
    mContextLoop = nullptr;
    mLatencyTimer = nullptr;
    timer->Cancel();
    CallHost([loop] { loop->release(); });
    timer->release();
  }
}

void IPlugVST3::TellLatency()
{
  if (!mRestartPending.exchange(false)) return;
  const int latency = std::max(0, GetLatency());
  // A host that has asked for the latency since the change knows it already.
  if (mLatencyTold.exchange(latency) == latency) return;
  Vst::IComponentHandler* handler = mComponentHandler;
  if (!handler) return;
  // On the timer thread the instance holds a reference of its own meanwhile: a host that lets go of it on
  // another thread during the call never waits for this one (it may be waiting for the host's own lock), and
  // the instance goes here when the call returns. Nothing of the instance is touched after the release.
  const bool ownThread = Timer::OnTimerThread();
  if (ownThread) addRef();
  CallHost([handler] { handler->restartComponent(Vst::kLatencyChanged); });
  if (ownThread) release();
}

void IPlugVST3::OnFormatIdle()
{
  // The module's own thread tells the change only when no loop of the host's can be reached.
  if (Timer::OnTimerThread() && (IdleOnHostLoop() || mLatencyTimer || mArrangingNotice)) return;
  // While the context's timer tells it, the view's loop leaves it to that timer.
  if (!Timer::OnTimerThread() && mLatencyTimer) return;
  TellLatency();
}

// ---- IEditController ----

tresult PLUGIN_API IPlugVST3::setComponentState(IBStream*)
{
  return kResultOk;
}

int32 PLUGIN_API IPlugVST3::getParameterCount()
{
  return NParams() + 1;
}

tresult PLUGIN_API IPlugVST3::getParameterInfo(int32 paramIndex, Vst::ParameterInfo& info)
{
  UILockGuard lock(UILock());
  if (paramIndex < 0 || paramIndex > NParams()) return kInvalidArgument;
  info = {};
  info.unitId = Vst::kRootUnitId;
  if (paramIndex == NParams())
  {
    info.id = kBypassParamId;
    CopyToString128("Bypass", info.title);
    CopyToString128("Bypass", info.shortTitle);
    info.stepCount = 1;
    info.defaultNormalizedValue = 0.;
    info.flags =
        Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass | Vst::ParameterInfo::kIsList;
    return kResultOk;
  }
  const IParam* p = GetParam(paramIndex);
  info.id = static_cast<Vst::ParamID>(paramIndex);
  CopyToString128(p->GetName(), info.title);
  CopyToString128(p->GetName(), info.shortTitle);
  CopyToString128(p->GetLabel(), info.units);
  info.stepCount = p->GetStepped() && p->GetStep() > 0.
                       ? static_cast<int32>(std::lround(p->GetRange() / p->GetStep()))
                       : 0;
  info.defaultNormalizedValue = p->GetDefaultNormalized();
  info.flags = p->GetCanAutomate() ? Vst::ParameterInfo::kCanAutomate : 0;
  if (p->GetType() == IParam::Type::Enum || p->GetType() == IParam::Type::Bool)
    info.flags |= Vst::ParameterInfo::kIsList;
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::getParamStringByValue(Vst::ParamID id, Vst::ParamValue valueNormalized,
                                                    Vst::String128 string)
{
  if (!string) return kInvalidArgument;
  if (id == kBypassParamId)
  {
    CopyToString128(Clamp01(valueNormalized) >= 0.5 ? "on" : "off", string);
    return kResultOk;
  }
  const IParam* p = id < static_cast<Vst::ParamID>(NParams()) ? GetParam(static_cast<int>(id)) : nullptr;
  if (!p) return kInvalidArgument;
  CopyToString128(p->GetDisplay(p->Constrain(p->FromNormalized(Clamp01(valueNormalized)))), string);
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::getParamValueByString(Vst::ParamID id, Vst::TChar* string,
                                                    Vst::ParamValue& valueNormalized)
{
  if (!string) return kInvalidArgument;
  std::string text = FromString16(string, 128);
  if (id == kBypassParamId)
  {
    std::string t;
    for (char c : text)
      if (!std::isspace(static_cast<unsigned char>(c)))
        t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (t == "off" || t == "0")
      valueNormalized = 0.;
    else if (t == "on" || t == "1")
      valueNormalized = 1.;
    else
      return kResultFalse;
    return kResultOk;
  }
  const IParam* p = id < static_cast<Vst::ParamID>(NParams()) ? GetParam(static_cast<int>(id)) : nullptr;
  if (!p) return kInvalidArgument;
  double value = 0.;
  if (!p->StringToValue(text.c_str(), value)) return kResultFalse;
  valueNormalized = p->ToNormalized(value);
  return kResultOk;
}

Vst::ParamValue PLUGIN_API IPlugVST3::normalizedParamToPlain(Vst::ParamID id, Vst::ParamValue valueNormalized)
{
  if (id == kBypassParamId) return Clamp01(valueNormalized) >= 0.5 ? 1. : 0.;
  const IParam* p = id < static_cast<Vst::ParamID>(NParams()) ? GetParam(static_cast<int>(id)) : nullptr;
  return p ? p->Constrain(p->FromNormalized(Clamp01(valueNormalized))) : valueNormalized;
}

Vst::ParamValue PLUGIN_API IPlugVST3::plainParamToNormalized(Vst::ParamID id, Vst::ParamValue plainValue)
{
  if (id == kBypassParamId) return plainValue >= 0.5 ? 1. : 0.;
  const IParam* p = id < static_cast<Vst::ParamID>(NParams()) ? GetParam(static_cast<int>(id)) : nullptr;
  return p ? p->ToNormalized(plainValue) : plainValue;
}

Vst::ParamValue PLUGIN_API IPlugVST3::getParamNormalized(Vst::ParamID id)
{
  if (id == kBypassParamId) return GetHostBypass() ? 1. : 0.;
  const IParam* p = id < static_cast<Vst::ParamID>(NParams()) ? GetParam(static_cast<int>(id)) : nullptr;
  return p ? p->GetNormalized() : 0.;
}

tresult PLUGIN_API IPlugVST3::setParamNormalized(Vst::ParamID id, Vst::ParamValue value)
{
  UILockGuard lock(UILock());
  if (id == kBypassParamId)
  {
    SetHostBypass(Clamp01(value) >= 0.5);
    return kResultOk;
  }
  IParam* p = id < static_cast<Vst::ParamID>(NParams()) ? GetParam(static_cast<int>(id)) : nullptr;
  if (!p) return kInvalidArgument;
  // An edit on the host's controller side: the parameter and the editor follow, the plug-in's change
  // handler does not run (the processor hears of it through the host's queue).
  p->SetNormalized(Clamp01(value));
  SendParameterValueFromDelegate(static_cast<int>(id), p->GetNormalized());
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::setComponentHandler(Vst::IComponentHandler* handler)
{
  if (handler) handler->addRef();
  Vst::IComponentHandler* previous = nullptr;
  {
    UILockGuard lock(UILock());
    previous = std::exchange(mComponentHandler, handler);
  }
  if (previous) previous->release();
  return kResultOk;
}

IPlugView* PLUGIN_API IPlugVST3::createView(FIDString name)
{
  if (!name || std::strcmp(name, Vst::ViewType::kEditor) != 0) return nullptr;
  UILockGuard lock(UILock());
  if (!GetConfig().HasEditor) return nullptr;
  auto* view = new IPlugVST3View(*this);
  mViews.push_back(view);
  return view;
}

void IPlugVST3::ViewDestroyed(IPlugVST3View* view)
{
  mViews.erase(std::remove(mViews.begin(), mViews.end(), view), mViews.end());
}

bool IPlugVST3::PopupHostContextMenuForParam(int paramIdx, int x, int y)
{
  if (!GetParam(paramIdx)) return false;
  for (IPlugVST3View* view : mViews)
    if (view->IsAttached()) return view->PopupHostContextMenu(paramIdx, x, y);
  return false;
}

tresult PLUGIN_API IPlugVST3::setChannelContextInfos(Vst::IAttributeList* list)
{
  if (!list) return kInvalidArgument;
  Vst::String128 name{};
  if (list->getString(Vst::ChannelContext::kChannelNameKey, name, sizeof(name)) == kResultTrue)
  {
    name[127] = 0;
    UILockGuard lock(UILock());
    SetChannelName(FromString16(name, 128));
  }
  return kResultOk;
}

// ---- IEditorSnapshot ----

tresult PLUGIN_API IPlugVST3::writeEditorPNG(const char* path, float scale)
{
  if (!path || !*path || !(scale >= IEditorSnapshot::kMinScale && scale <= IEditorSnapshot::kMaxScale))
    return kInvalidArgument;
  UILockGuard lock(UILock());
  return WriteEditorSnapshot(path, scale) ? kResultOk : kResultFalse;
}

// ---- Reports to the host ----

void IPlugVST3::OnPresetsModified()
{
  // A preset file loaded from the editor changed the parameters: the host reads them again.
  if (Vst::IComponentHandler* handler = mComponentHandler)
    CallHost([handler] { handler->restartComponent(Vst::kParamValuesChanged); });
}

void IPlugVST3::InformHostOfParamChange(int paramIdx, double normalizedValue)
{
  if (!GetParam(paramIdx)) return;
  mDeferredEdits.Forget(paramIdx);
  if (Vst::IComponentHandler* handler = mComponentHandler)
    CallHost([=] { handler->performEdit(static_cast<Vst::ParamID>(paramIdx), normalizedValue); });
}

void IPlugVST3::BeginInformHostOfParamChange(int paramIdx)
{
  if (Vst::IComponentHandler* handler = mComponentHandler; handler && GetParam(paramIdx))
    CallHost([=] { handler->beginEdit(static_cast<Vst::ParamID>(paramIdx)); });
}

void IPlugVST3::EndInformHostOfParamChange(int paramIdx)
{
  if (Vst::IComponentHandler* handler = mComponentHandler; handler && GetParam(paramIdx))
    CallHost([=] { handler->endEdit(static_cast<Vst::ParamID>(paramIdx)); });
}

} // namespace iplug
