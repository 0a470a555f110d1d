#include "platform/aax/IPlugAAX.h"

#include "platform/core/DenormalGuard.h"
#include "platform/core/Locks.h"
#include "platform/core/Timer.h"
#include "platform/graphics/IGraphicsStructs.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace iplug
{

namespace
{
std::atomic<int> gLiveInstances{0};

// The host's AAX parameter for a plug-in parameter: discrete with one step per value for bool and enum
// parameters, continuous with 128 steps otherwise; whole numbers on a linear integer taper, doubles on the
// parameter's own shape with two decimals.
std::unique_ptr<AAXParameter> MakeAAXParameter(const IParam& p, int paramIdx)
{
  const std::string id = IPlugAAX::ParamIdOf(paramIdx);
  const int lowest = static_cast<int>(std::lround(p.GetMin()));
  const int highest = static_cast<int>(std::lround(p.GetMax()));
  switch (p.GetType())
  {
  case IParam::Type::Bool:
  case IParam::Type::Enum:
  {
    std::vector<std::string> texts;
    for (int i = 0; i < p.NDisplayTexts(); ++i) texts.emplace_back(p.GetDisplayText(i));
    return std::make_unique<AAXParameter>(
        id, p.GetName(), p.GetDefaultNormalized(), AAX_PARAMETER_DISCRETE, p.NDisplayTexts(),
        std::make_unique<AAXLinearIntegerTaper>(lowest, highest),
        std::make_unique<AAXDiscreteTextDisplay>(std::move(texts)), p.GetCanAutomate());
  }
  case IParam::Type::Int:
    return std::make_unique<AAXParameter>(
        id, p.GetName(), p.GetDefaultNormalized(), AAX_PARAMETER_CONTINUOUS, IPlugAAX::kContinuousSteps,
        std::make_unique<AAXLinearIntegerTaper>(lowest, highest),
        std::make_unique<AAXNumberDisplay>(0, p.GetLabel()), p.GetCanAutomate());
  default:
    return std::make_unique<AAXParameter>(id, p.GetName(), p.GetDefaultNormalized(), AAX_PARAMETER_CONTINUOUS,
                                          IPlugAAX::kContinuousSteps, std::make_unique<AAXParamShapeTaper>(p),
                                          std::make_unique<AAXNumberDisplay>(2, p.GetLabel()),
                                          p.GetCanAutomate());
  }
}

// "MasterBypassID": two discrete steps shown as "bypass" (0) and "on" (1).
std::unique_ptr<AAXParameter> MakeMasterBypassParameter()
{
  return std::make_unique<AAXParameter>(
      IPlugAAX::kMasterBypassId, "Master Bypass", 0., AAX_PARAMETER_DISCRETE, 2,
      std::make_unique<AAXLinearIntegerTaper>(0, 1),
      std::make_unique<AAXDiscreteTextDisplay>(std::vector<std::string>{"bypass", "on"}));
}

int ChannelsOfStem(uint32_t stemFormat)
{
  return std::clamp(AAX_StemChannelCount(stemFormat), 1, 2);
}
} // namespace

IPlugAAX::IPlugAAX(const InstanceInfo& info, const Config& config)
    : IPlugAPIBase(config), IPlugProcessor(config), mInfo(info), mDeferredEdits(NParams())
{
  ++gLiveInstances;
}

IPlugAAX::~IPlugAAX()
{
  --gLiveInstances;
}

std::string IPlugAAX::ParamIdOf(int paramIdx)
{
  return std::to_string(paramIdx + 1);
}

int IPlugAAX::NLiveInstances()
{
  return gLiveInstances.load();
}

void IPlugAAX::LastReleased()
{
  // No idle tick may reach the object once its destruction has begun.
  Timer::Leave(this);
  UILockGuard lock(UILock());
  delete this;
}

// ---- Lifecycle ----

AAX_Result IPlugAAX::EffectInit()
{
  UILockGuard lock(UILock());
  if (NAAXParameters() == 0)
  {
    AddParameter(MakeMasterBypassParameter());
    for (int i = 0; i < NParams(); ++i) AddParameter(MakeAAXParameter(*GetParam(i), i));
    SetMasterBypassId(kMasterBypassId);
  }
  // The host's values start from the plug-in's.
  for (int i = 0; i < NParams(); ++i)
    MutableAAXParameterAt(i + 1)->SetNormalized(GetParam(i)->GetNormalized());

  // AAX runs in Pro Tools: a host that has not named itself is taken for it.
  if (GetHost() == kHostUninit) SetHost("ProTools");

  double rate = 0.;
  uint32_t inStem = AAX_STEM_STEREO, outStem = AAX_STEM_STEREO;
  AAX_IController* controller = Controller();
  CallHost(
      [&]
      {
        if (controller->GetSampleRate(&rate) != AAX_SUCCESS) rate = 0.;
        controller->GetInputStemFormat(&inStem);
        controller->GetOutputStemFormat(&outStem);
      });
  mInChannels = std::min(ChannelsOfStem(inStem), NInChannels());
  mOutChannels = std::min(ChannelsOfStem(outStem), NOutChannels());
  try
  {
    mScratchFrames = 0;
    const auto n = static_cast<size_t>(kMaxAlgorithmFrames);
    mIn64.assign(static_cast<size_t>(NInChannels()), std::vector<double>(n, 0.));
    mOut64.assign(static_cast<size_t>(NOutChannels()), std::vector<double>(n, 0.));
    SetConnectedInputs(mInChannels);
    SetupProcessing(rate, kMaxAlgorithmFrames);
    mScratchFrames = kMaxAlgorithmFrames;
  }
  catch (...)
  {
    // Out of memory: the algorithm stays silent rather than the host seeing an exception.
    return AAX_ERROR_NULL_OBJECT;
  }
  PostMasterBypass(AAXParameterAt(0)->Normalized() >= 0.5);
  return AAX_SUCCESS;
}

AAX_Result IPlugAAX::Uninitialize()
{
  UILockGuard lock(UILock());
  mLatencyPending.store(false);
  mViewContainer = nullptr;
  return AAX_CIPlugParameters::Uninitialize();
}

AAX_Result IPlugAAX::NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size)
{
  if (type != AAX_NOTIFICATION_TRACK_NAME_CHANGED) return AAX_SUCCESS;
  if (!data && size > 0) return AAX_ERROR_NULL_OBJECT;
  // The name ends at its size or at a NUL within it, whichever comes first.
  const auto* chars = static_cast<const char*>(data);
  const std::string name(chars ? chars : "", chars ? strnlen(chars, size) : 0);
  UILockGuard lock(UILock());
  SetChannelName(name);
  return AAX_SUCCESS;
}

AAX_Result IPlugAAX::ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) const
{
  if (!data) return AAX_ERROR_NULL_OBJECT;
  std::memset(data, 0, size);
  if (field == kAAXFieldPlug && size >= sizeof(IPlugAAX*))
  {
    const IPlugAAX* self = this;
    std::memcpy(data, &self, sizeof self);
  }
  return AAX_SUCCESS;
}

// ---- Parameters ----

void IPlugAAX::ParameterValueUpdated(int index, double normalized)
{
  if (index == 0)
  {
    PostMasterBypass(normalized >= 0.5);
    return;
  }
  const int paramIdx = index - 1;
  IParam* param = GetParam(paramIdx);
  if (!param) return;
  // The host's value is the newer one: an edit of the plug-in's still kept would overwrite it.
  mDeferredEdits.Forget(paramIdx);
  // The host's answer to an edit of the plug-in's own finds the value in place: it is handled once.
  const double before = param->Value();
  param->SetNormalized(normalized);
  if (param->Value() != before) OnParamChange(paramIdx, ChangeSource::Host, -1);
}

void IPlugAAX::PostMasterBypass(bool bypassed)
{
  const int32_t packet = bypassed ? 1 : 0;
  if (AAX_IController* controller = Controller())
    CallHost([&] { controller->PostPacket(kAAXFieldBypass, &packet, sizeof packet); });
}

void IPlugAAX::InformHostOfParamChange(int paramIdx, double normalizedValue)
{
  if (GetParam(paramIdx)) SetParameterNormalizedValue(ParamIdOf(paramIdx).c_str(), normalizedValue);
}

void IPlugAAX::BeginInformHostOfParamChange(int paramIdx)
{
  if (AAX_IAutomationDelegate* automation = AutomationDelegate(); automation && GetParam(paramIdx))
  {
    const std::string id = ParamIdOf(paramIdx);
    CallHost([&] { automation->TouchParameter(id.c_str()); });
  }
}

void IPlugAAX::EndInformHostOfParamChange(int paramIdx)
{
  if (AAX_IAutomationDelegate* automation = AutomationDelegate(); automation && GetParam(paramIdx))
  {
    const std::string id = ParamIdOf(paramIdx);
    CallHost([&] { automation->ReleaseParameter(id.c_str()); });
  }
}

// ---- Chunks ----

AAX_Result IPlugAAX::GetNumberOfChunks(int32_t* count) const
{
  if (!count) return AAX_ERROR_NULL_OBJECT;
  *count = 1;
  return AAX_SUCCESS;
}

AAX_Result IPlugAAX::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const
{
  if (!id) return AAX_ERROR_NULL_OBJECT;
  if (index != 0)
  {
    *id = 0;
    return AAX_ERROR_INVALID_CHUNK_INDEX;
  }
  *id = static_cast<AAX_CTypeID>(GetUniqueId());
  return AAX_SUCCESS;
}

AAX_Result IPlugAAX::GetChunkSize(AAX_CTypeID id, uint32_t* size)
{
  if (!size) return AAX_ERROR_NULL_OBJECT;
  if (id != static_cast<AAX_CTypeID>(GetUniqueId()))
  {
    *size = 0;
    return AAX_ERROR_INVALID_CHUNK_ID;
  }
  IByteChunk state;
  bool written = false;
  {
    UILockGuard lock(UILock());
    written = SerializeState(state);
  }
  std::lock_guard<std::mutex> guard(mChunkMutex);
  mHasMeasuredChunk = written;
  mMeasuredChunk = written ? std::move(state) : IByteChunk{};
  if (written) *size = static_cast<uint32_t>(mMeasuredChunk.Size());
  return AAX_SUCCESS;
}

AAX_Result IPlugAAX::GetChunk(AAX_CTypeID id, AAX_ChunkHeader* chunk)
{
  if (!chunk) return AAX_ERROR_NULL_OBJECT;
  if (id != static_cast<AAX_CTypeID>(GetUniqueId())) return AAX_ERROR_INVALID_CHUNK_ID;
  // The host made room for what the last size query measured; a fresh state might be longer.
  std::lock_guard<std::mutex> guard(mChunkMutex);
  if (!mHasMeasuredChunk) return AAX_ERROR_INVALID_CHUNK_ID;
  chunk->DataSize = mMeasuredChunk.Size();
  if (mMeasuredChunk.Size() > 0)
    std::memcpy(AAX_ChunkData(chunk), mMeasuredChunk.GetData(), static_cast<size_t>(mMeasuredChunk.Size()));
  return AAX_SUCCESS;
}

namespace
{
// The chunk's data as a byte chunk; false for a size that cannot be data.
bool CopyChunkData(const AAX_ChunkHeader& chunk, IByteChunk& data)
{
  if (chunk.DataSize < 0 || chunk.DataSize > IPlugAAX::kMaxChunkBytes) return false;
  data.Clear();
  data.PutBytes(AAX_ChunkData(&chunk), chunk.DataSize);
  return true;
}
} // namespace

AAX_Result IPlugAAX::SetChunk(AAX_CTypeID id, const AAX_ChunkHeader* chunk)
{
  if (!chunk) return AAX_ERROR_NULL_OBJECT;
  if (id != static_cast<AAX_CTypeID>(GetUniqueId())) return AAX_ERROR_INVALID_CHUNK_ID;
  IByteChunk data;
  if (!CopyChunkData(*chunk, data)) return AAX_ERROR_INVALID_CHUNK_DATA;
  {
    UILockGuard lock(UILock());
    // The reader checks the whole state before it applies anything: a refused one has changed nothing.
    if (RestoreSerializedState(data, 0) < 0) return AAX_ERROR_INVALID_CHUNK_DATA;
    for (int i = 0; i < NParams(); ++i)
      SetParameterNormalizedValue(ParamIdOf(i).c_str(), GetParam(i)->GetNormalized());
    StateRestored();
  }
  AddChange();
  return AAX_SUCCESS;
}

AAX_Result IPlugAAX::CompareActiveChunk(const AAX_ChunkHeader* chunk, bool* isEqual) const
{
  if (!chunk || !isEqual) return AAX_ERROR_NULL_OBJECT;
  *isEqual = true;
  if (chunk->ChunkId != static_cast<AAX_CTypeID>(GetUniqueId())) return AAX_SUCCESS;
  IByteChunk data;
  std::vector<std::optional<double>> stored;
  UILockGuard lock(UILock());
  if (!CopyChunkData(*chunk, data) || !PeekSerializedState(data, 0, stored))
  {
    *isEqual = false;
    return AAX_SUCCESS;
  }
  constexpr double kTolerance = 1e-5;
  for (int i = 0; i < NParams() && *isEqual; ++i)
  {
    const auto& value = stored[static_cast<size_t>(i)];
    if (!value) continue; // the chunk leaves this parameter as it is
    const double now = static_cast<float>(GetParam(i)->Value());
    const double then = static_cast<float>(*value);
    *isEqual = std::fabs(now - then) < kTolerance;
  }
  return AAX_SUCCESS;
}

// ---- Latency ----

void IPlugAAX::OnLatencyChanged(int)
{
  // The host is told on its own thread: a change met on the audio thread waits for the host's next wake-up.
  if (mInRender.load(std::memory_order_relaxed))
    mLatencyPending.store(true);
  else
    ReportLatency();
}

void IPlugAAX::ReportLatency()
{
  mLatencyPending.store(false);
  if (AAX_IController* controller = Controller())
  {
    const int32_t latency = std::max(0, GetLatency());
    CallHost([=] { controller->SetSignalLatency(latency); });
  }
}

void IPlugAAX::OnFormatIdle()
{
  if (mLatencyPending.load()) ReportLatency();
  mDeferredEdits.HandOver(
      [this](int paramIdx, double value)
      {
        TellHostOfEdit(paramIdx, value);
        return true;
      });
}

bool IPlugAAX::DeferEditToProcessing(int paramIdx, double normalizedValue)
{
  return mDeferredEdits.Keep(paramIdx, normalizedValue);
}

AAX_Result IPlugAAX::TimerWakeup()
{
  UILockGuard lock(UILock());
  OnFormatIdle();
  return AAX_SUCCESS;
}

// ---- Editor ----

void IPlugAAX::SetViewContainer(AAX_IViewContainer* container)
{
  UILockGuard lock(UILock());
  mViewContainer = container;
}

bool IPlugAAX::HostTakesParamMouseDown(int paramIdx, const igraphics::IMouseMod& mod)
{
  if (!mViewContainer || !GetParam(paramIdx)) return false;
  uint32_t modifiers = 0;
  if (mod.S) modifiers |= AAX_MODIFIER_SHIFT;
  if (mod.C) modifiers |= AAX_MODIFIER_CONTROL;
  if (mod.A) modifiers |= AAX_MODIFIER_OPTION;
  if (mod.R) modifiers |= AAX_MODIFIER_SECONDARY_BUTTON;
  AAX_IViewContainer* container = mViewContainer;
  const std::string id = ParamIdOf(paramIdx);
  return CallHost([&] { return container->HandleParameterMouseDown(id.c_str(), modifiers); }) == AAX_SUCCESS;
}

// ---- The algorithm ----

void IPlugAAX::AlgorithmProcess(void* const instancesBegin[], const void* instancesEnd)
{
  const ScopedDenormalFlush flushDenormals;
  for (void* const* it = instancesBegin; it && it != instancesEnd; ++it)
  {
    const auto* context = static_cast<const AAX_SIPlugRenderInfo*>(*it);
    if (!context || !context->mNumSamples || !context->mOutputs) continue;
    const int frames = *context->mNumSamples;
    IPlugAAX* plug = context->mPlug ? *context->mPlug : nullptr;
    // No instance in its field: the host has not reset the context, and without the instance not even the
    // number of output channels is known.
    if (!plug) continue;
    bool playing = false;
    if (context->mTransportNode)
      if (AAX_ITransport* transport = context->mTransportNode->GetTransport())
        transport->IsTransportPlaying(&playing);
    const bool bypassed = context->mBypass && *context->mBypass != 0;
    plug->RenderAudio(context->mInputs, context->mOutputs, frames, bypassed, playing);
  }
}

void IPlugAAX::RenderAudio(const float* const* inputs, float* const* outputs, int nFrames, bool masterBypass,
                           bool transportPlaying)
{
  if (nFrames <= 0 || !outputs) return;
  if (mScratchFrames <= 0)
  {
    for (int c = 0; c < mOutChannels; ++c)
      if (outputs[c]) std::fill(outputs[c], outputs[c] + nFrames, 0.f);
    return;
  }
  mInRender.store(true, std::memory_order_relaxed);
  SetHostBypass(masterBypass);
  SetTransportIsRunning(transportPlaying);
  SetConnectedInputs(mInChannels);

  // The plug-in works on its own copies: it writes into its inputs, and the host's inputs and outputs may be
  // the same buffers. A mono input is also given as the second channel, as the plug-in expects it defined.
  double* in[2] = {mIn64[0].data(), mIn64[NInChannels() > 1 ? 1 : 0].data()};
  double* out[2] = {mOut64[0].data(), mOut64[NOutChannels() > 1 ? 1 : 0].data()};
  for (int offset = 0; offset < nFrames; offset += mScratchFrames)
  {
    const int n = std::min(mScratchFrames, nFrames - offset);
    for (int c = 0; c < NInChannels(); ++c)
    {
      const int source = std::min(c, mInChannels - 1);
      const float* src = inputs && inputs[source] ? inputs[source] + offset : nullptr;
      double* dst = mIn64[static_cast<size_t>(c)].data();
      for (int i = 0; i < n; ++i) dst[i] = src ? static_cast<double>(src[i]) : 0.;
    }
    ProcessBuffers(in, out, n);
    for (int c = 0; c < mOutChannels; ++c)
    {
      if (!outputs[c]) continue;
      const double* src = mOut64[static_cast<size_t>(c)].data();
      float* dst = outputs[c] + offset;
      for (int i = 0; i < n; ++i) dst[i] = static_cast<float>(src[i]);
    }
  }
  mInRender.store(false, std::memory_order_relaxed);
}

} // namespace iplug
