// The VST3 format class: the object the host creates, with its interfaces, the host's context, the
// component's buses and state, and the latency told to the host. The processor and edit controller
// halves are in IPlugVST3Processor.cpp and IPlugVST3Controller.cpp.

#include "platform/vst3/IPlugVST3.h"

#include "platform/core/Locks.h"
#include "platform/core/Timer.h"
#include "platform/vst3/IPlugVST3View.h"
#include "platform/vst3/RunLoopHandler.h"
#include "platform/vst3/Vst3Strings.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <algorithm>
#include <string>
#include <utility>

using namespace Steinberg;

namespace iplug
{

namespace
{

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

void IPlugVST3::ReleaseHostObjects()
{
  // Under the module-wide lock; each object is let go with the lock let go (nothing to let go, as after a
  // construction that failed under the creation lock, lets go of no lock either). A call into one of them
  // under way on another thread holds its own reference, and the object goes when that call returns.
  vst3detail::HostRef<Vst::IComponentHandler> handler = std::move(mComponentHandler);
  vst3detail::HostRef<FUnknown> context = std::move(mHostContext);
  vst3detail::HostRef<Linux::IRunLoop> loop = std::move(mContextLoop);
  vst3detail::RunLoopHandler* timer = std::exchange(mLatencyTimer, nullptr);
  if (timer)
  {
    timer->Cancel();
    if (loop) CallHost([&] { loop->unregisterTimer(timer); });
  }
  loop.reset();
  handler.reset();
  context.reset();
  if (timer) timer->release();
}

IPlugVST3::~IPlugVST3()
{
  // A view the host still holds loses its window now and finds no instance later.
  for (IPlugVST3View* view : mViews) view->PlugGone();
  mViews.clear();
  ReleaseHostObjects();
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
  vst3detail::HostRef<FUnknown> held;
  if (context)
  {
    context->addRef();
    try
    {
      held = vst3detail::HoldHostObject(context);
    }
    catch (...)
    {
      return kOutOfMemory;
    }
    FUnknownPtr<Vst::IHostApplication> app(context);
    Vst::String128 name{};
    if (app && app->getName(name) == kResultOk) hostName = FromString16(name, 128);
  }
  UILockGuard lock(UILock());
  if (held && held.get() != mHostContext.get())
  {
    // The context that goes (a second initialise) is let go when this call leaves.
    std::swap(mHostContext, held);
    SetHost(hostName.c_str());
  }
  // The host has initialised the component: every parameter is reported once.
  OnParamReset(ChangeSource::Reset);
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
  ReleaseHostObjects();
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

// ---- Latency ----

void IPlugVST3::OnLatencyChanged(int samples)
{
  // Never told from inside the call that made the change (a host that restarts at once would re-enter its
  // own set-up): it waits, on whichever thread it was made, for a loop of the host's.
  if (samples != mLatencyTold.load()) mRestartPending.store(true);
}

void IPlugVST3::ArrangeLatencyNotice()
{
  // On the host's thread, at the end of its set-up or activation call. A host context with a run loop gets a
  // timer there that tells a change (one of this set-up, or a later one on the audio thread) from the host's
  // own loop.
  UILockGuard lock(UILock());
  if (mLatencyTimer || !mHostContext) return;
  const vst3detail::HostRef<FUnknown> context = mHostContext;
  Linux::IRunLoop* found = nullptr;
  CallHost([&] { context->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&found)); });
  vst3detail::HostRef<Linux::IRunLoop> loop = vst3detail::HoldHostObject(found);
  // Another call may have arranged it meanwhile, or taken the context away.
  if (!loop || mLatencyTimer || mHostContext != context) return;
  auto* timer = new vst3detail::RunLoopHandler([this] { TellLatency(); });
  mContextLoop = loop;
  mLatencyTimer = timer;
  const bool registered =
      CallHost([&] { return loop->registerTimer(timer, IPlugVST3View::kIdleIntervalMs) == kResultOk; });
  if (!registered && mLatencyTimer == timer)
  {
    mContextLoop = nullptr;
    mLatencyTimer = nullptr;
    timer->Cancel();
    timer->release();
  }
}

void IPlugVST3::TellLatency()
{
  // Only ever on a loop of the host's.
  if (!mRestartPending.exchange(false)) return;
  const int latency = std::max(0, GetLatency());
  // A host that has asked for the latency since the change knows it already.
  if (mLatencyTold.exchange(latency) == latency) return;
  // The handler is held for the call: a host that lets go of it or of the instance meanwhile frees neither
  // under the call. Nothing of the instance is touched after it.
  if (const vst3detail::HostRef<Vst::IComponentHandler> handler = mComponentHandler)
    CallHost([&handler] { handler->restartComponent(Vst::kLatencyChanged); });
}

void IPlugVST3::OnFormatIdle()
{
  // The view's loop: while the context's timer tells the change, the view leaves it to that timer.
  if (!mLatencyTimer) TellLatency();
}

} // namespace iplug
