#include "platform/vst2/IPlugVST2.h"

#include "platform/core/DenormalGuard.h"
#include "platform/core/Locks.h"
#include "platform/core/Timer.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IGraphicsX11.h"
#include "platform/graphics/VstKeyPress.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

namespace iplug
{

namespace
{

// Copies text into a host buffer of capacity bytes with the terminator, cut at a character boundary so
// that a UTF-8 text stays valid.
void CopyToHost(char* dst, const char* src, int capacity)
{
  if (!dst || capacity <= 0) return;
  size_t n = src ? strnlen(src, static_cast<size_t>(capacity)) : 0;
  if (n >= static_cast<size_t>(capacity))
  {
    n = static_cast<size_t>(capacity - 1);
    while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xc0) == 0x80) --n;
  }
  if (n > 0) std::memcpy(dst, src, n);
  dst[n] = 0;
}

// A text from the host, read no further than its buffer's size by the interface's convention.
std::string TextFromHost(const void* ptr, int capacity)
{
  const char* text = static_cast<const char*>(ptr);
  return text ? std::string(text, strnlen(text, static_cast<size_t>(capacity - 1))) : std::string();
}

IPlugVST2* PlugOf(vst2::EffectRecord* effect)
{
  return effect ? static_cast<IPlugVST2*>(effect->plugin) : nullptr;
}

// Requests that the audio thread may make, or that touch nothing the user-interface side changes: they
// are answered without the module-wide lock.
bool AnsweredWithoutLock(int opCode)
{
  switch (opCode)
  {
  case vst2::kIncomingEvents:
  case vst2::kProcessingBegins:
  case vst2::kProcessingEnds:
  case vst2::kTailFrames:
  case vst2::kIdentity:
  case vst2::kVersionQuery:
  case vst2::kCategory:
  case vst2::kMakerVersion:
  case vst2::kSamplePrecision:
  case vst2::kParameterAutomatable:
  case vst2::kSupports:
    return true;
  default:
    return false;
  }
}

} // namespace

IPlugVST2::IPlugVST2(const InstanceInfo& info, const Config& config)
    : IPlugAPIBase(config), IPlugProcessor(config), mInfo(info),
      mHostCallback(reinterpret_cast<vst2::HostCallback>(info.HostCallback)), mDeferredEdits(NParams())
{
  mRecord.signature = vst2::kRecordSignature;
  mRecord.handleRequest = &IPlugVST2::VSTDispatcher;
  mRecord.processAdding = &IPlugVST2::VSTProcess;
  mRecord.writeParameter = &IPlugVST2::VSTSetParameter;
  mRecord.readParameter = &IPlugVST2::VSTGetParameter;
  mRecord.processFloat = &IPlugVST2::VSTProcessReplacing;
  mRecord.processDouble = &IPlugVST2::VSTProcessDoubleReplacing;
  mRecord.programCount = NPresets();
  mRecord.parameterCount = NParams();
  mRecord.inputCount = NInChannels();
  mRecord.outputCount = NOutChannels();
  // Replacing in both precisions always; chunks because the plug-in keeps its state as chunks; mono because
  // a single input is taken with any output count.
  int flags = vst2::kCapOverwriteFloat | vst2::kCapOverwriteDouble | vst2::kCapMonoInput;
  if (config.HasEditor) flags |= vst2::kCapEditor;
  if (config.StateChunks) flags |= vst2::kCapChunkState;
  if (config.Type == PluginType::Instrument) flags |= vst2::kCapInstrument;
  mRecord.capabilities = flags;
  mRecord.latencySamples = config.Latency;
  mRecord.outputToInputRatio = 1.f; // input/output ratio
  mRecord.plugin = this;
  mRecord.pluginId = config.UniqueId;
  mRecord.pluginVersion = config.DecimalVersion();
  mLatencyTold.store(config.Latency);
  mConnectedInputs.store(NInChannels());
}

IPlugVST2::~IPlugVST2()
{
  // A host that kept the record past the close finds no object behind it.
  mRecord.plugin = nullptr;
}

intptr_t IPlugVST2::HostCall(int opCode, int index, intptr_t value, void* ptr, float opt) const
{
  const vst2::HostCallback callback = mHostCallback;
  // A host that has closed the instance (from inside a call of ours, which the close waits for) hears
  // nothing more from it.
  if (!callback || mClosePending.load()) return 0;
  auto* record = const_cast<vst2::EffectRecord*>(&mRecord);
  return CallHost([=] { return callback(record, opCode, index, value, ptr, opt); });
}

// ---- Dispatcher ----

intptr_t IPlugVST2::VSTDispatcher(vst2::EffectRecord* effect, int opCode, int index, intptr_t value,
                                  void* ptr, float opt)
{
  IPlugVST2* plug = PlugOf(effect);
  if (!plug) return 0;
  if (opCode == vst2::kClose)
  {
    Close(plug);
    return 0;
  }
  if (AnsweredWithoutLock(opCode))
  {
    try
    {
      return plug->Dispatch(opCode, index, value, ptr, opt);
    }
    catch (...)
    {
      return 0;
    }
  }
  UILockGuard lock(UILock());
  // The request may call the host, which may close the instance from inside that call: the object stays
  // whole until the request has returned, and the last request to return deletes it.
  ++plug->mRequestDepth;
  intptr_t answer = 0;
  try
  {
    plug->SyncLatencyRecord();
    answer = plug->Dispatch(opCode, index, value, ptr, opt);
  }
  catch (...)
  {
    // No exception crosses into the host (an allocation that failed): the request answers "not done".
    answer = 0;
  }
  if (--plug->mRequestDepth == 0 && plug->mClosePending.load()) plug->DeleteClosed();
  return answer;
}

void IPlugVST2::Close(IPlugVST2* plug)
{
  // No idle tick reaches the object from now on. The timer thread ends with the module's last instance, as
  // nothing else would end it before the host unloads the library; it never calls the host, so this waits
  // for one tick at most, whatever the host holds.
  Timer::Detach(plug);
  UILockGuard lock(UILock());
  plug->mClosePending.store(true);
  // Asked from inside a call the plug-in made into the host: the request that made it deletes the object
  // when it returns.
  if (plug->mRequestDepth == 0) plug->DeleteClosed();
}

void IPlugVST2::DeleteClosed()
{
  // An editor still open goes first, while the plug-in it shows is whole.
  mInEditIdle = false;
  EditorClose();
  delete this;
}

intptr_t IPlugVST2::Dispatch(int opCode, int index, intptr_t value, void* ptr, float opt)
{
  switch (opCode)
  {
  case vst2::kOpen:
    LookUpHostIdentity();
    SetUpWhileSuspended();
    return 0;

  // ---- Parameters ----
  case vst2::kParameterTitle:
  case vst2::kParameterUnit:
  case vst2::kParameterValueText:
  {
    const IParam* param = GetParam(index);
    if (!param || !ptr) return 0;
    std::string text;
    if (opCode == vst2::kParameterTitle)
      text = param->GetName();
    else if (opCode == vst2::kParameterUnit)
      text = param->GetLabel();
    else
      text = param->GetDisplay();
    CopyToHost(static_cast<char*>(ptr), text.c_str(), vst2::kParamStringBytes);
    return 0;
  }
  case vst2::kParameterFromText:
    return StringToParameter(index, static_cast<const char*>(ptr));
  case vst2::kParameterAutomatable:
  {
    const IParam* param = GetParam(index);
    return param && param->GetCanAutomate() ? 1 : 0;
  }
  case vst2::kParameterInfo:
    return GetParameterProperties(index, static_cast<vst2::ParameterInfo*>(ptr));

  // ---- Processing set-up ----
  case vst2::kSampleRate:
    if (std::isfinite(opt) && opt > 0.f) mHostSampleRate = opt;
    // While processing runs, the new rate waits for the next resume.
    if (!mResumed) SetUpWhileSuspended();
    return 0;
  case vst2::kMaxBlockFrames:
    mHostBlockSize = static_cast<int>(std::clamp<intptr_t>(value, 0, INT_MAX));
    return 0;
  case vst2::kActivation:
    if (value)
      Resume();
    else
      Suspend();
    return 0;
  case vst2::kSamplePrecision:
    return value == vst2::kPrecisionFloat || value == vst2::kPrecisionDouble ? 1 : 0;
  case vst2::kProcessingBegins:
  case vst2::kProcessingEnds:
    return 0;
  case vst2::kTailFrames:
    return std::max(0, GetTailSize());
  case vst2::kInputPinInfo:
  case vst2::kOutputPinInfo:
    return GetPinProperties(opCode == vst2::kInputPinInfo, index, static_cast<vst2::PinInfo*>(ptr));
  case vst2::kApplySpeakerSetup:
    return SetSpeakerArrangement(reinterpret_cast<const vst2::SpeakerSetup*>(value),
                                 static_cast<const vst2::SpeakerSetup*>(ptr));
  case vst2::kIncomingEvents:
    return 0; // no MIDI input

  // ---- Identity ----
  case vst2::kIdentity:
    return vst2::kIdentityAnswer;
  case vst2::kCategory:
    return GetConfig().Type == PluginType::Instrument ? vst2::kCategoryInstrument : vst2::kCategoryEffect;
  case vst2::kPluginName:
    if (!ptr) return 0;
    CopyToHost(static_cast<char*>(ptr), GetPluginName(), vst2::kEffectNameBytes);
    return 1;
  case vst2::kMakerName:
    if (!ptr) return 0;
    CopyToHost(static_cast<char*>(ptr), GetMakerName(), vst2::kVendorBytes);
    return 1;
  case vst2::kProductName:
    if (!ptr) return 0;
    CopyToHost(static_cast<char*>(ptr), GetProductName(), vst2::kProductBytes);
    return 1;
  case vst2::kMakerVersion:
    return GetConfig().DecimalVersion();
  case vst2::kVersionQuery:
    return vst2::kInterfaceVersion;
  case vst2::kSupports:
    return CanDo(static_cast<const char*>(ptr));

  // ---- Programs ----
  case vst2::kSelectProgram:
    if (value >= 0 && value < NPresets()) RestorePreset(static_cast<int>(value));
    return 0;
  case vst2::kCurrentProgram:
    return GetCurrentPresetIdx();
  case vst2::kRenameProgram:
    if (ptr) ModifyCurrentPreset(TextFromHost(ptr, vst2::kProgramNameBytes).c_str());
    return 0;
  case vst2::kCurrentProgramName:
    CopyToHost(static_cast<char*>(ptr), GetPresetName(GetCurrentPresetIdx()), vst2::kProgramNameBytes);
    return 0;
  case vst2::kProgramNameAt:
  {
    const char* name = GetPresetName(index);
    CopyToHost(static_cast<char*>(ptr), name, vst2::kProgramNameBytes);
    return name[0] ? 1 : 0;
  }
  case vst2::kProgramLoadBegins:
  case vst2::kProgramLoadEnds:
    return 0;

  // ---- Chunks ----
  case vst2::kSaveChunk:
    return GetChunk(index, static_cast<void**>(ptr));
  case vst2::kLoadChunk:
    return SetChunk(index, ptr, value);

  // ---- Editor ----
  case vst2::kEditorBounds:
    return EditorGetRect(ptr);
  case vst2::kEditorOpen:
    return EditorOpen(ptr);
  case vst2::kEditorClose:
    return EditorClose();
  case vst2::kEditorTick:
    return EditorIdle();
  case vst2::kKeyPressed:
  case vst2::kKeyReleased:
    return EditorKey(opCode == vst2::kKeyPressed, index, value, opt);

  default:
    return 0;
  }
}

void IPlugVST2::LookUpHostIdentity()
{
  // The product names the host ("REAPER", "Ardour"); a host that gives none may still name its vendor.
  char product[vst2::kHostStringBytes + 1] = {};
  char vendor[vst2::kHostStringBytes + 1] = {};
  HostCall(vst2::kHostProductName, 0, 0, product);
  HostCall(vst2::kHostMakerName, 0, 0, vendor);
  const intptr_t version = HostCall(vst2::kHostMakerVersion);
  const int hostVersion = static_cast<int>(std::clamp<intptr_t>(version, 0, INT_MAX));
  SetHost(product[0] ? product : vendor, hostVersion);
  mHostLookedUp = true;
}

intptr_t IPlugVST2::CanDo(const char* text)
{
  if (!text) return 0;
  const Config& config = GetConfig();
  const auto is = [text](const char* what) { return std::strcmp(text, what) == 0; };
  if (is("receiveVstTimeInfo")) return 1;
  if (config.MidiIn && (is("receiveVstEvents") || is("receiveVstMidiEvent"))) return 1;
  if (config.MidiOut && (is("sendVstEvents") || is("sendVstMidiEvent"))) return 1;
  if (is("hasCockosExtensions") || is("hasCockosViewAsConfig"))
  {
    mCockosExtensions.store(true);
    return vst2::kCockosExtensionAnswer;
  }
  if (is("wantsChannelCountNotifications")) return 1;
  if (is("MPE")) return config.Mpe ? 1 : 0;
  return 0;
}

intptr_t IPlugVST2::StringToParameter(int index, const char* text)
{
  IParam* param = GetParam(index);
  if (!param) return 0;
  // Without a text the host asks whether the parameter takes texts at all.
  if (!text) return 1;
  double value = 0.;
  if (!param->StringToValue(text, value)) return 0;
  // The user typed it into the host's field, on the host's user-interface thread: an edit of the user's, as
  // one in the editor is ("Link IO" moves the partner gain), not the host's automation.
  param->Set(value);
  OnParamChange(index, ChangeSource::UI, -1);
  return 1;
}

intptr_t IPlugVST2::GetParameterProperties(int index, vst2::ParameterInfo* properties) const
{
  const IParam* param = GetParam(index);
  if (!param || !properties) return 0;
  std::memset(properties, 0, sizeof(*properties));
  CopyToHost(properties->label, param->GetName(), sizeof(properties->label));
  CopyToHost(properties->shortLabel, param->GetName(), sizeof(properties->shortLabel));
  const IParam::Type type = param->GetType();
  if (type == IParam::Type::Bool)
  {
    properties->bits = vst2::kParameterIsToggle;
  }
  else if (type == IParam::Type::Int || type == IParam::Type::Enum)
  {
    properties->bits = vst2::kParameterHasIntegerRange | vst2::kParameterHasIntegerStep;
    properties->integerMin = static_cast<int32_t>(param->GetMin());
    properties->integerMax = static_cast<int32_t>(param->GetMax());
    properties->integerStep = 1;
    properties->integerCoarseStep = 1;
  }
  return 1;
}

intptr_t IPlugVST2::GetPinProperties(bool input, int index, vst2::PinInfo* properties) const
{
  const int count = input ? NInChannels() : NOutChannels();
  if (!properties || index < 0 || index >= count) return 0;
  std::memset(properties, 0, sizeof(*properties));
  const std::string number = std::to_string(index + 1);
  CopyToHost(properties->label, ((input ? "Input " : "Output ") + number).c_str(), sizeof(properties->label));
  CopyToHost(properties->shortLabel, ((input ? "In " : "Out ") + number).c_str(),
             sizeof(properties->shortLabel));
  properties->bits = vst2::kPinActive;
  // Channels pair up as stereo; the first of each pair says so.
  if (count >= 2 && index % 2 == 0 && index + 1 < count) properties->bits |= vst2::kPinFirstOfStereoPair;
  properties->speakerLayout = count >= 2 ? vst2::kSpeakersStereo : vst2::kSpeakersMono;
  return 1;
}

intptr_t IPlugVST2::SetSpeakerArrangement(const vst2::SpeakerSetup* in, const vst2::SpeakerSetup* out)
{
  if (!in || !out) return 0;
  // "1-1 2-2", and one input with either output count.
  if (in->channelCount < 1 || in->channelCount > NInChannels()) return 0;
  if (out->channelCount < 1 || out->channelCount > NOutChannels()) return 0;
  mConnectedInputs.store(in->channelCount);
  return 1;
}

// ---- Processing set-up ----

int IPlugVST2::SetUpBlockSize() const
{
  // Blocks longer than the plug-in ever sees are processed in pieces, so a host's announcement of more
  // (16 M frames, INT_MAX) sizes nothing beyond them.
  return std::min(mHostBlockSize, kMaxBlockFrames);
}

void IPlugVST2::SetUpWhileSuspended()
{
  // The plug-in finds its latency at the rate while it sets up. The record takes it at once, for the host to
  // read when this request returns; the notice that it changed waits for the next idle tick, outside the
  // request (OnLatencyChanged).
  SetupProcessing(mHostSampleRate, SetUpBlockSize());
}

void IPlugVST2::Resume()
{
  // Blocks longer than the host announced are processed in pieces too.
  const int blockSize = SetUpBlockSize();
  const auto frames = static_cast<size_t>(blockSize > 0 ? blockSize : 512);
  // Everything is allocated before anything changes: a set-up that runs out of memory leaves the last one
  // working, and the next resume tries again.
  std::vector<std::vector<double>> in(static_cast<size_t>(NInChannels()), std::vector<double>(frames, 0.));
  std::vector<std::vector<double>> out(static_cast<size_t>(NOutChannels()), std::vector<double>(frames, 0.));
  if (!mHostLookedUp) LookUpHostIdentity();
  SetConnectedInputs(mConnectedInputs.load());
  SetupProcessing(mHostSampleRate, blockSize);
  mIn64.swap(in);
  mOut64.swap(out);
  mScratchFrames = static_cast<int>(frames);
  mResumed = true;
}

void IPlugVST2::Suspend()
{
  if (!mResumed) return;
  mResumed = false;
  StopProcessing();
}

// ---- Parameters ----

float IPlugVST2::VSTGetParameter(vst2::EffectRecord* effect, int index)
{
  IPlugVST2* plug = PlugOf(effect);
  const IParam* param = plug ? plug->GetParam(index) : nullptr;
  return param ? static_cast<float>(param->GetNormalized()) : 0.f;
}

void IPlugVST2::VSTSetParameter(vst2::EffectRecord* effect, int index, float value)
{
  IPlugVST2* plug = PlugOf(effect);
  IParam* param = plug ? plug->GetParam(index) : nullptr;
  if (!param) return;
  // The host's edit is the newer one: an edit of the plug-in's still waiting for the process call would
  // overwrite it in the host.
  plug->mDeferredEdits.Forget(index);
  param->SetNormalized(std::isnan(value) ? 0. : std::clamp(static_cast<double>(value), 0., 1.));
  plug->OnParamChange(index, ChangeSource::Host, -1);
}

// ---- Processing ----

bool IPlugVST2::HostTransportIsPlaying() const
{
  const auto* time = reinterpret_cast<const vst2::TransportInfo*>(HostCall(vst2::kHostTransport));
  return time && (time->validity & vst2::kTransportRunning) != 0;
}

template <class Sample>
void IPlugVST2::ProcessSamples(Sample** inputs, Sample** outputs, int nFrames, bool accumulate)
{
  if (nFrames <= 0 || !outputs) return;
  const ScopedDenormalFlush flushDenormals;
  if (mScratchFrames <= 0)
  {
    // Not resumed: the host hears silence rather than whatever its buffers held.
    if (!accumulate)
      for (int c = 0; c < NOutChannels(); ++c)
        if (outputs[c]) std::fill(outputs[c], outputs[c] + nFrames, Sample(0));
    return;
  }
  mInProcess.store(true, std::memory_order_relaxed);
  HandDeferredEditsToHost();
  SetTransportIsRunning(HostTransportIsPlaying());
  SetConnectedInputs(mConnectedInputs.load(std::memory_order_relaxed));

  // The plug-in works on its own copies: it may write into its inputs, and the host's inputs and outputs
  // may be the same buffers.
  double* in[2] = {mIn64[0].data(), mIn64[NInChannels() > 1 ? 1 : 0].data()};
  double* out[2] = {mOut64[0].data(), mOut64[NOutChannels() > 1 ? 1 : 0].data()};
  for (int offset = 0; offset < nFrames; offset += mScratchFrames)
  {
    const int n = std::min(mScratchFrames, nFrames - offset);
    for (int c = 0; c < NInChannels(); ++c)
    {
      const Sample* src = inputs && inputs[c] ? inputs[c] + offset : nullptr;
      double* dst = mIn64[static_cast<size_t>(c)].data();
      for (int i = 0; i < n; ++i) dst[i] = src ? static_cast<double>(src[i]) : 0.;
    }
    ProcessBuffers(in, out, n);
    for (int c = 0; c < NOutChannels(); ++c)
    {
      if (!outputs[c]) continue;
      Sample* dst = outputs[c] + offset;
      const double* src = mOut64[static_cast<size_t>(c)].data();
      if (accumulate)
        for (int i = 0; i < n; ++i) dst[i] += static_cast<Sample>(src[i]);
      else
        for (int i = 0; i < n; ++i) dst[i] = static_cast<Sample>(src[i]);
    }
  }
  mInProcess.store(false, std::memory_order_relaxed);
}

void IPlugVST2::HandDeferredEditsToHost()
{
  // The host takes every automation call it is given.
  mDeferredEdits.HandOver(
      [this](int paramIdx, double value)
      {
        HostCall(vst2::kHostParameterEdited, paramIdx, 0, nullptr, static_cast<float>(value));
        return true;
      });
}

bool IPlugVST2::DeferEditToProcessing(int paramIdx, double normalizedValue)
{
  return mDeferredEdits.Keep(paramIdx, normalizedValue);
}

void IPlugVST2::VSTProcess(vst2::EffectRecord* effect, float** inputs, float** outputs, int nFrames)
{
  if (IPlugVST2* plug = PlugOf(effect)) plug->ProcessSamples(inputs, outputs, nFrames, true);
}

void IPlugVST2::VSTProcessReplacing(vst2::EffectRecord* effect, float** inputs, float** outputs, int nFrames)
{
  if (IPlugVST2* plug = PlugOf(effect)) plug->ProcessSamples(inputs, outputs, nFrames, false);
}

void IPlugVST2::VSTProcessDoubleReplacing(vst2::EffectRecord* effect, double** inputs, double** outputs,
                                          int nFrames)
{
  if (IPlugVST2* plug = PlugOf(effect)) plug->ProcessSamples(inputs, outputs, nFrames, false);
}

// ---- Latency ----

void IPlugVST2::OnLatencyChanged(int samples)
{
  // A host reads the record's latency when the call that changed it (the resume) returns, on its own
  // thread: the record follows at once unless the change came on the audio thread, and then at the host's
  // next request. The notice is never sent from inside the call that made the change: it waits for the
  // host's edit idle, and a host that never asks for that reads the record after its set-up.
  if (!mInProcess.load(std::memory_order_relaxed)) mRecord.latencySamples = std::max(0, samples);
  if (samples != mLatencyTold.load()) mLatencyNoticePending.store(true);
}

void IPlugVST2::SyncLatencyRecord()
{
  // The host reads the record on its own threads: it is written only when a change on the audio thread left
  // it behind.
  const int latency = std::max(0, GetLatency());
  if (mRecord.latencySamples != latency) mRecord.latencySamples = latency;
}

void IPlugVST2::TellHostLatency()
{
  if (!mLatencyNoticePending.exchange(false)) return;
  SyncLatencyRecord();
  const int latency = mRecord.latencySamples;
  if (mLatencyTold.exchange(latency) == latency) return;
  HostCall(vst2::kHostLayoutChanged);
}

void IPlugVST2::OnFormatIdle()
{
  TellHostLatency();
}

// ---- Reports to the host ----

void IPlugVST2::InformHostOfParamChange(int paramIdx, double normalizedValue)
{
  if (!GetParam(paramIdx)) return;
  // An older value still waiting for the process call would arrive after this one.
  mDeferredEdits.Forget(paramIdx);
  HostCall(vst2::kHostParameterEdited, paramIdx, 0, nullptr, static_cast<float>(normalizedValue));
}

void IPlugVST2::BeginInformHostOfParamChange(int paramIdx)
{
  if (GetParam(paramIdx)) HostCall(vst2::kHostEditBegins, paramIdx);
}

void IPlugVST2::EndInformHostOfParamChange(int paramIdx)
{
  if (GetParam(paramIdx)) HostCall(vst2::kHostEditEnds, paramIdx);
}

void IPlugVST2::OnPresetsModified()
{
  HostCall(vst2::kHostRefreshDisplay);
}

// ---- Chunks ----

int IPlugVST2::GetChunk(int index, void** data)
{
  if (!data) return 0;
  IByteChunk& chunk = index == 0 ? mBankChunk : mProgramChunk;
  chunk.Clear();
  IByteChunk::PutVersionHeader(chunk);
  const int headerBytes = chunk.Size();
  bool written = false;
  if (index != 0)
  {
    written = SerializeState(chunk);
  }
  else
  {
    // The bank carries the current slot as it stands now.
    ModifyCurrentPreset();
    written = SerializePresets(chunk);
  }
  if (!written || chunk.Size() <= headerBytes) return 0;
  *data = chunk.GetData();
  return chunk.Size();
}

int IPlugVST2::SetChunk(int index, const void* data, intptr_t byteCount)
{
  if (!data || byteCount <= 0 || byteCount > kMaxChunkBytes) return 0;
  // The bytes are read from a copy of their own: the buffers of the get requests stay as they were handed
  // out.
  IByteChunk chunk;
  chunk.PutBytes(data, static_cast<int>(byteCount));
  int32_t version = 0;
  const int start = IByteChunk::GetVersionHeader(chunk, 0, version);
  if (start < 0) return 0;

  // Everything is measured before anything is applied: a chunk whose own framing ends elsewhere than at the
  // byte count given is damaged or cut short, and changes nothing.
  if (index != 0 || version < static_cast<int32_t>(IByteChunk::kChunkVersion))
  {
    const int size = MeasureSerializedState(chunk, start);
    if (size < 0 || start + size != chunk.Size()) return 0;
    if (RestoreSerializedState(chunk, start) < 0) return 0;
    ModifyCurrentPreset();
  }
  else
  {
    if (MeasurePresets(chunk, start) != chunk.Size()) return 0;
    if (UnserializePresets(chunk, start) < 0) return 0;
  }
  StateRestored();
  return 1;
}

// ---- Editor ----

intptr_t IPlugVST2::EditorGetRect(void* rectOut)
{
  if (!rectOut) return 0;
  auto** rect = static_cast<vst2::EditorBounds**>(rectOut);
  *rect = nullptr;
  if (!GetConfig().HasEditor) return 0;
  int width = 0, height = 0;
  if (const igraphics::IGraphics* g = GetUI())
  {
    width = g->WindowWidth();
    height = g->WindowHeight();
  }
  else if (GetEditorWidth() > 0 && GetEditorHeight() > 0 && GetEditorScale() > 0.f)
  {
    // As the editor will open: at the size and scale it had when it last closed, or that a state set.
    width = static_cast<int>(std::lround(GetEditorWidth() * GetEditorScale()));
    height = static_cast<int>(std::lround(GetEditorHeight() * GetEditorScale()));
  }
  else
  {
    width = GetConfig().EditorWidth;
    height = GetConfig().EditorHeight;
  }
  mEditRect.topY = 0;
  mEditRect.leftX = 0;
  mEditRect.bottomY = static_cast<short>(std::clamp(height, 0, SHRT_MAX));
  mEditRect.rightX = static_cast<short>(std::clamp(width, 0, SHRT_MAX));
  *rect = &mEditRect;
  return 1;
}

intptr_t IPlugVST2::EditorOpen(void* parentWindow)
{
  if (!GetConfig().HasEditor || !parentWindow || mX11) return 0;
  igraphics::IGraphics* g = OpenEditor();
  if (!g) return 0;
  mX11 = igraphics::IGraphicsX11::OpenWindow(
      *g, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parentWindow)));
  if (!mX11)
  {
    CloseEditor();
    return 0;
  }
  mX11->SetResizeRequestHandler([this](int width, int height) { RequestEditorResize(width, height); });
  // From now on the host's edit-idle requests run the idle ticks, so the host hears of edits on its own
  // thread; the first request runs one at once.
  SetIdleOnHostLoop(true);
  mLastEditorTick = std::chrono::steady_clock::now() - std::chrono::milliseconds(Timer::kIntervalMs);
  return 1;
}

intptr_t IPlugVST2::EditorClose()
{
  if (!mX11) return 0;
  // Asked from inside an edit-idle request (by a host answering something the editor told it): the window
  // goes once the request has left it.
  if (mInEditIdle)
  {
    mEditorClosePending = true;
    return 1;
  }
  mX11 = nullptr;
  SetIdleOnHostLoop(false);
  CloseEditor(); // the context takes its window and connection along
  return 1;
}

intptr_t IPlugVST2::EditorIdle()
{
  // A host that runs its loop from inside a request of the editor's (its window being sized) may ask again.
  if (mInEditIdle) return 0;
  // The host's own thread, outside its set-up: a latency change it has not heard of is told here, with the
  // editor open or not.
  TellHostLatency();
  // The host may have closed the instance, or its editor, from inside the notice: the object stays whole
  // until this request returns, but nothing more is done in it.
  if (!mX11 || mClosePending.load()) return 0;
  mInEditIdle = true;
  mX11->ProcessEvents();
  const auto now = std::chrono::steady_clock::now();
  const auto goingOn = [this] { return !mEditorClosePending && !mClosePending.load(); };
  if (goingOn() && now - mLastEditorTick >= std::chrono::milliseconds(Timer::kIntervalMs))
  {
    mLastEditorTick = now;
    OnFormatIdle();
    if (goingOn()) OnIdle();
  }
  // What the events and the tick changed is drawn now.
  if (goingOn()) mX11->DrawFrame();
  mInEditIdle = false;
  if (mEditorClosePending)
  {
    mEditorClosePending = false;
    EditorClose();
  }
  return 1;
}

intptr_t IPlugVST2::EditorKey(bool down, int character, intptr_t virtualKey, float modifiers)
{
  if (!mX11 || mInEditIdle) return 0;
  const igraphics::IKeyPress key = igraphics::VstKeyPress(static_cast<unsigned>(std::max(character, 0)),
                                                          static_cast<int>(virtualKey), static_cast<int>(modifiers));
  // A close the host asks for while the key is handled waits until it has left the editor.
  mInEditIdle = true;
  const bool taken = mX11->KeyFromHost(down, key);
  mInEditIdle = false;
  if (mEditorClosePending)
  {
    mEditorClosePending = false;
    EditorClose();
  }
  return taken ? 1 : 0;
}

void IPlugVST2::RequestEditorResize(int width, int height)
{
  if (!mX11) return;
  // Nothing for the host to do, or the editor following a refusal: the window follows at once.
  if (mFittingRefusedSize || (width == mX11->GetWindowWidth() && height == mX11->GetWindowHeight()))
  {
    mX11->SetWindowSize(width, height);
    return;
  }
  if (HostCall(vst2::kHostResizeEditor, width, height) == 1)
  {
    if (mX11) mX11->SetWindowSize(width, height);
    return;
  }
  // Refused: the editor goes back to the scale that fits the window it has, its aspect kept.
  igraphics::IGraphics* g = GetUI();
  if (!mX11 || !g || g->Width() <= 0 || g->Height() <= 0) return;
  const float fit = std::min(static_cast<float>(mX11->GetWindowWidth()) / static_cast<float>(g->Width()),
                             static_cast<float>(mX11->GetWindowHeight()) / static_cast<float>(g->Height()));
  mFittingRefusedSize = true;
  g->Resize(g->Width(), g->Height(), fit);
  mFittingRefusedSize = false;
}

} // namespace iplug
