#include "plugin/Varo.h"

#include "dsp/ChainSetUp.h"
#include "platform/dspfilters/Simd.h"
#include "plugin/ParamSteps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

using iplug::ChangeSource;
using iplug::IByteChunk;
using iplug::IParam;

#ifndef VARO_VERSION_WORD
#if defined(VARO_FORMAT_AAX)
#define VARO_VERSION_WORD 0x00010101
#else
#define VARO_VERSION_WORD 0x00010102
#endif
#endif

const iplug::Config& PluginIdentity()
{
  static const iplug::Config config = []
  {
    iplug::Config c;
    c.ParamCount = kNumParams;
    c.PresetCount = kNumPresets;
    c.ChannelIO = "1-1 2-2";
    c.PluginName = "Varo";
    c.ProductName = "Varo";
    c.MakerName = "Brisel";
    c.VersionWord = VARO_VERSION_WORD;
    c.UniqueId = iplug::FourCharCode("9xSg");
    c.MakerId = iplug::FourCharCode("BrSl");
    c.Latency = 0;
    c.MidiIn = false;
    c.MidiOut = false;
    c.Mpe = false;
    c.StateChunks = true;
    c.Type = iplug::PluginType::Effect;
    c.HasEditor = true;
    c.EditorWidth = 800;
    c.EditorHeight = 300;
    c.MinWidth = 400;
    c.MaxWidth = 1600;
    c.MinHeight = 150;
    c.MaxHeight = 600;
    c.HostResize = false;
#if defined(__APPLE__)
    c.BundleId = "com.Brisel.vst3.BriselVaro";
#endif
    return c;
  }();
  return config;
}

namespace
{
constexpr int kFactorCodeForRatio[9] = {0, 0, iplug::k2x, 0, iplug::k4x, 0, 0, 0, iplug::k8x};
constexpr int kLatencyForRatio[9] = {0, 0, 4, 0, 5, 0, 0, 0, 5};
constexpr int kLogicTailSize = 0xffffff;

// Copies count values, each one that is not finite as 0, two at a time and without a branch per value.
void CopyFinite(const double* from, double* to, int count)
{
  using Dsp::simd::V2;
  int i = 0;
  for (; i + 2 <= count; i += 2)
  {
    const V2 v = Dsp::simd::Load<V2>(from + i);
    Dsp::simd::Store(to + i, Dsp::simd::Select(Dsp::simd::Abs(v) <= std::numeric_limits<double>::max(), v, V2{}));
  }
  for (; i < count; ++i) to[i] = std::isfinite(from[i]) ? from[i] : 0.0;
}

// The whole rate the DSP objects run at. A rate the platform should never give (not finite, below 1 Hz,
// beyond int) still yields a whole positive rate instead of undefined arithmetic.
int WholeRate(double rate)
{
  const double truncated = std::isfinite(rate) ? std::trunc(rate) : 0.0;
  return truncated >= 1.0 ? static_cast<int>(std::min(truncated, 1.0e9)) : 44100;
}

// Frames the chain's buffers hold for a maximum block size: at least the pieces the platform hands over
// (its default pieces without a block size, never more than its largest).
int ChainFramesFor(int blockSize)
{
  return std::clamp(blockSize, iplug::OverSampler<double>::kDefaultBlockSize, iplug::IPlugProcessor::kMaxBlockFrames);
}

bool IsAudioThreadSource(ChangeSource source)
{
  return source == ChangeSource::Host || source == ChangeSource::Unknown;
}
} // namespace

Varo::Varo(const iplug::InstanceInfo& info) : VaroFormatBase(info, PluginIdentity())
{
  ParamMirror[kMirrorInputGain].store(1.0);
  ParamMirror[kMirrorOutputGain].store(1.0);
  // Sized like the oversampler's construction buffers, so a block before the first reset is processed.
  ChainFrames = iplug::OverSampler<double>::kDefaultBlockSize;
  Chain.Reserve(ChainFrames);
  for (auto& input : ChainInputs) input.resize(static_cast<size_t>(ChainFrames));

  Compressor = NewChainCompressor();

  ModeParam = GetParam(kMode);
  for (int i = 0; i < kNumParams; ++i)
  {
    const ParamInfo& p = kParamTable[i];
    IParam* param = GetParam(i);
    switch (p.kind)
    {
    case ParamKind::Bool:
      param->InitBool(p.name, p.defaultValue >= 0.5, "", p.flags);
      break;
    case ParamKind::Int:
      param->InitInt(p.name, static_cast<int>(p.defaultValue), static_cast<int>(p.min),
                     static_cast<int>(p.max), "", p.flags);
      break;
    case ParamKind::Enum:
    {
      std::vector<std::string> texts;
      for (int t = 0; t <= static_cast<int>(p.max); ++t) texts.emplace_back(p.enumTexts[t]);
      param->InitEnum(p.name, static_cast<int>(p.defaultValue), texts, p.flags);
      break;
    }
    case ParamKind::Double:
      param->InitDouble(p.name, p.defaultValue, p.min, p.max, p.step, p.label, p.flags);
      break;
    case ParamKind::Gain:
      param->InitGain(p.name, p.defaultValue, p.min, p.max, p.step, p.flags);
      break;
    case ParamKind::Percentage:
      param->InitPercentage(p.name, p.defaultValue, p.min, p.max, p.flags);
      break;
    }
  }

  RegistryEntry = InstanceRegistry::Get().Add(GetChannelName());
  OwnId = RegistryEntry->Id;
  ShownRecord = RegistryEntry;

  MakeDefaultPreset(nullptr, 1);
  for (const FactoryPreset& preset : kFactoryPresets)
    MakePresetFromValues(preset.name, preset.values, kNumParams);

#if defined(VARO_FORMAT_AAX)
  // The 1.1.1 deliverable does not restore preset 0; its parameters keep their initial defaults, which
  // still have to reach the mirror and the record before the first block or tick.
  OnParamReset(ChangeSource::Preset);
#else
  RestorePreset(0);
#endif
  InstallEditorCallbacks();
  Ready = true;
}

Varo::~Varo()
{
  Ready = false;
  Compressor.reset();
  InstanceRegistry::Get().Remove(OwnId);
}

// ---------------------------------------------------------------------------------------------------
// Registry and remote view

int Varo::SelectedIndex() const
{
  auto& registry = InstanceRegistry::Get();
  const auto selected = ShownRecord.lock();
  const int position = selected ? registry.PositionOf(selected.get()) : -1;
  return position >= 0 ? position : registry.FindInstanceIndex(OwnId);
}

void Varo::SelectIndex(int position)
{
  if (auto record = InstanceRegistry::Get().At(position)) ShownRecord = std::move(record);
}

InstanceRegistry::RecordPtr Varo::SelectedRecord() const
{
  auto& registry = InstanceRegistry::Get();
  if (auto selected = ShownRecord.lock(); selected && registry.PositionOf(selected.get()) >= 0)
    return selected;
  return registry.FindById(OwnId);
}

void Varo::EditorOpened()
{
  ShownRecord = RegistryEntry;
  for (int i = 0; i < kNumParams; ++i) SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized());
}

void Varo::StateRestored()
{
  const auto record = SelectedRecord();
  if (!record || record->Id != OwnId) return;
  for (int i = 0; i < kNumParams; ++i) SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized());
}

void Varo::ValueFromEditor(int paramIdx, double normalizedValue)
{
  if (paramIdx < 0 || paramIdx >= kNumParams) return;
  const auto record = SelectedRecord();
  if (!record) return;
  if (record->Id == OwnId)
  {
    record->Values[paramIdx].store(normalizedValue, std::memory_order_relaxed);
    VaroFormatBase::ValueFromEditor(paramIdx, normalizedValue);
  }
  else
  {
    record->StoreRemote(paramIdx, normalizedValue);
  }
}

bool Varo::PlainValuesReachThisInstance() const
{
  if (!IsEditorOpen()) return true;
  const auto record = SelectedRecord();
  return !record || record->Id == OwnId;
}

// ---------------------------------------------------------------------------------------------------
// Parameter changes

void Varo::OnParamChange(int paramIdx, ChangeSource source, int sampleOffset)
{
  (void)sampleOffset;
  if (paramIdx < 0 || paramIdx >= kNumParams) return;
  const IParam* param = GetParam(paramIdx);
  const double normalised = param->GetNormalized();
  const double value = param->Value();
  ParamMirror[paramIdx].store(normalised);
  if (RegistryEntry) RegistryEntry->Values[paramIdx].store(normalised, std::memory_order_relaxed);

  switch (paramIdx)
  {
  case kAutoMakeupGain:
    Compressor->AutoMakeup = normalised != 0.0;
    break;
  case kPeakReduction:
    Compressor->SetParam3(normalised);
    break;
  case kGainReductionTarget:
    GrTargetDb = std::floor(std::fabs(value));
    GrPeakDb = GrNowDb.load();
    break;
  case kAutoPeakReduction:
    GrPeakDb = GrNowDb.load();
    break;
  case kCompLimit:
    Compressor->LimitMode = value >= 0.5;
    GrPeakDb = GrNowDb.load();
    break;
  case kMode:
    GrPeakDb = GrNowDb.load();
    if (value == static_cast<double>(kModeStereo))
    {
      Compressor->Unlinked = false;
      Compressor->ChannelSelector = -1;
    }
    else if (value == static_cast<double>(kModeDualMono))
    {
      Compressor->Unlinked = true;
      Compressor->ChannelSelector = -1;
    }
    else
    {
      for (int c = 0; c < 2; ++c)
      {
        Compressor->FastEnvelope[c].Level = 0.0;
        Compressor->SlowEnvelope[c].Level = 0.0;
        Compressor->ChannelGain[c] = 1.0;
      }
    }
    break;
  case kHiss:
    Compressor->SetHiss(false);
    Analog.HissOn = value >= 0.5;
    break;
  case kInput:
    ParamMirror[kMirrorInputGain].store(std::exp(value * kNeperPerDb), std::memory_order_relaxed);
    if (source == ChangeSource::Host) break;
    GrPeakDb = GrNowDb.load();
    if (source == ChangeSource::UI) ApplyLinkIO(kInput, value);
    break;
  case kOutput:
    ParamMirror[kMirrorOutputGain].store(std::exp(value * kNeperPerDb), std::memory_order_relaxed);
    if (source == ChangeSource::UI) ApplyLinkIO(kOutput, value);
    break;
  case kAutoGainTarget:
    ResetInputFollowers(IsAudioThreadSource(source));
    InputMeterL.TargetDb = value;
    InputMeterR.TargetDb = value;
    break;
  case kAutoGainEnable:
    ResetInputFollowers(IsAudioThreadSource(source));
    GrPeakDb = GrNowDb.load();
    break;
  default:
    break;
  }
}

void Varo::ResetInputFollowers(bool onAudioThread)
{
  for (AutoGainVU* follower : {&InputMeterL, &InputMeterR})
  {
    if (onAudioThread)
      follower->ResetStateWithoutLock();
    else
      follower->ResetState();
  }
}

void Varo::ApplyLinkIO(int edited, double editedValue)
{
  if (Mirror(kLinkIO) == 0.0) return;
  const int partner = edited == kInput ? kOutput : kInput;
  const int partnerGainSlot = partner == kOutput ? kMirrorOutputGain : kMirrorInputGain;
  IParam* p = GetParam(partner);
  p->Set(Quantise(*p, -editedValue));
  // The gain follows the value the partner actually holds, after its clamp to -60..+30 dB.
  ParamMirror[partnerGainSlot].store(std::exp(p->Value() * kNeperPerDb), std::memory_order_relaxed);
  const double normalised = p->GetNormalized();
  ParamMirror[partner].store(normalised);
  if (RegistryEntry) RegistryEntry->Values[partner].store(normalised, std::memory_order_relaxed);
  TellHostOfEdit(partner, normalised);
}

// ---------------------------------------------------------------------------------------------------
// Reset

void Varo::ReconfigureDsp()
{
  Reconfigure(false);
}

void Varo::Reconfigure(bool onAudioThread)
{
  // The DSP objects run at the whole rate, so only a change of it counts: a host rate of 44100.5 Hz set up
  // twice is the same set-up.
  const int rate = WholeRate(GetSampleRate());
  const int blockSize = GetBlockSize();
  const int inputs = NInChansConnected();
  if (blockSize != BlockSize || rate != SampleRateHz || inputs != ConnectedInputs)
  {
    // From the audio thread only the input count has changed: rate and block size stay, so nothing
    // below allocates there, and the followers are reset without their mutex.
    const double t = std::floor(192000.0 / rate);
    const int ratio = (t == 2.0 || t == 4.0 || t == 8.0) ? static_cast<int>(t) : 1;
    const auto code = static_cast<iplug::EFactor>(kFactorCodeForRatio[ratio]);

    // Everything that allocates comes first, and nothing is changed before all of it is in place: a set-up
    // that runs out of memory leaves the instance working as it was, and the next set-up tries again.
    // Buffers only grow, so they keep serving the frames of the last set-up meanwhile.
    const int frames = ChainFramesFor(blockSize);
    const size_t values = static_cast<size_t>(frames);
    Chain.Reserve(frames);
    for (auto& input : ChainInputs)
      if (input.size() < values) input.resize(values);
    OversamplingStage.Reserve(code, std::max({blockSize, OversamplingStage.GetBlockSize(),
                                              iplug::OverSampler<double>::kDefaultBlockSize}));

    SampleRateHz = rate;
    BlockSize = blockSize;
    ConnectedInputs = inputs;
    ChainFrames = frames;

    for (AutoGainVU* f : {&InputMeterL, &InputMeterR, &OutputMeterL, &OutputMeterR})
      f->SetTimeConstants(SampleRateHz, !onAudioThread);
    for (AutoGainVU* f : {&InputMeterL, &InputMeterR, &OutputMeterL, &OutputMeterR}) f->Channels = 1;
    for (AutoGainVU* f : {&InputMeterL, &InputMeterR, &OutputMeterL, &OutputMeterR}) f->FloorDb = -30.0;
    ResetInputFollowers(onAudioThread);

    OversamplingRatio = ratio;
    const int dspRate = static_cast<int>(std::min<int64_t>(int64_t{ratio} * SampleRateHz, 1000000000));

    if (OversamplingStage.GetFactor() != code)
    {
      OversamplingStage.SetOverSampling(code);
      OversamplingStage.Reset(iplug::OverSampler<double>::kDefaultBlockSize);
    }
    SetLatency(kLatencyForRatio[ratio]);
    OversamplingStage.Reset(BlockSize);

    SetUpChainStages({PreEmphasis, *Compressor, Analog, PostEmphasis}, dspRate);
  }

  if (GetHost() == iplug::kHostLogic) SetTailSize(kLogicTailSize);
}

// ---------------------------------------------------------------------------------------------------
// Audio

void Varo::ProcessBlock(double** inputs, double** outputs, int nFrames)
{
  nFrames = std::max(0, nFrames);
  if (NInChansConnected() != ConnectedInputs) Reconfigure(true);

  if (GetTransportIsRunning())
  {
    TransportWasRunning = true;
  }
  else if (TransportWasRunning)
  {
    TransportWasRunning = false;
    GetParam(kAutoPeakReduction)->Set(0.0);
    GetParam(kAutoGainEnable)->Set(0.0);
    OnParamChange(kAutoPeakReduction, ChangeSource::Unknown);
    OnParamChange(kAutoGainEnable, ChangeSource::Unknown);
  }

  ChainCallsInBlock.store(0, std::memory_order_relaxed);
  // The host's inputs are read only (a host may use them again after the call). The chain works on copies,
  // in which a mono input is copied to both channels and a sample that is not a number (or infinite),
  // which would stay in every filter and follower state for good, is taken as silence before anything
  // sees it. The platform never hands more frames than they hold; anything longer would go in pieces.
  int done = 0;
  do
  {
    const int n = std::min(ChainFrames, nFrames - done);
    double* in[2] = {ChainInputs[0].data(), ChainInputs[1].data()};
    double* out[2] = {outputs[0] + done, outputs[1] + done};
    CopyFinite(inputs[0] + done, in[0], n);
    if (ConnectedInputs == 1)
      std::copy_n(in[0], n, in[1]);
    else
      CopyFinite(inputs[1] + done, in[1], n);

    AutoGainVU::ProcessGainPair(InputMeterL, in[0], InputMeterR, in[1], n);
    OversamplingStage.ProcessBlock(in, out, n, 2, 2,
                                   [this](double** chainIn, double** chainOut, int frames)
                                   { ProcessOversampledBlock(chainIn, chainOut, frames); });
    AutoGainVU::ProcessGainPair(OutputMeterL, out[0], OutputMeterR, out[1], n);
    done += n;
  } while (done < nFrames);
}

void Varo::ProcessOversampledBlock(double** inputs, double** outputs, int n)
{
  ChainCallsInBlock.store(ChainCallsInBlock.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  const int toCome = OversamplingStage.CallsToCome();
  // The calls of one piece of a host block are read as one: the first reads the settings, and the calls
  // after it join its frames with that reading, so an edit from another thread during the piece reaches
  // the next piece. Only where the chain cannot join them is each call read on its own.
  const bool joined = toCome < OversamplingStage.GetRate() - 1 &&
                      Chain.Continue(inputs[0], inputs[1], outputs[0], outputs[1], n, toCome > 0);
  if (!joined) ProcessChainPiece(inputs[0], inputs[1], outputs[0], outputs[1], n, toCome > 0);

  // Also when bypassed: the compressor did not run, so the record keeps showing its last gain. While the
  // chain keeps this call's frames back, the compressor has not reached them: the last call publishes.
  if (RegistryEntry && !Chain.Holding())
    RegistryEntry->GainReduction.store(Compressor->GetGain(), std::memory_order_relaxed);
}

void Varo::ProcessChainPiece(const double* in0, const double* in1, double* out0, double* out1, int n, bool more)
{
  // The slots are read when the call starts, since the stages then run interleaved frame by frame;
  // "Analog" is read once for each of its two uses.
  ChainSettings settings;
  settings.InputGain = Mirror(kMirrorInputGain);
  settings.Bypass = Mirror(kBypass) != 0.0;
  settings.AnalogPre = Mirror(kAnalog) != 0.0;
  if (!settings.Bypass)
  {
    // The mode is read once; the compressor's channel switches are set for every mode here, so a
    // switch to "Stereo" or "Dual mono" from another thread cannot leave "Mid"/"Side" settings behind.
    const int mode = ModeParam->Int();
    // Frames kept back by the chain are processed with the switches of the mode they were read with.
    if (mode != ChainMode) Chain.Complete();
    ChainMode = mode;
    settings.MidSide = mode == kModeMid || mode == kModeSide;
    Compressor->Unlinked = settings.MidSide || mode == kModeDualMono;
    Compressor->ChannelSelector = settings.MidSide ? mode - kModeMid : -1;
    settings.Wet = Mirror(kWetOut);
    settings.Dry = Mirror(kDryOut);
    // Make-up: ("Gain" / 100)^3 x 100, so +40 dB at 100 %.
    const double gain = Mirror(kGain);
    settings.Makeup = gain * gain * gain * kPlus40dB;
    settings.AnalogPost = Mirror(kAnalog) != 0.0;
    settings.GainCompensation = Mirror(kGainCompensation) != 0.0;
  }
  settings.OutputGain = Mirror(kMirrorOutputGain);

  ChainStages stages{PreEmphasis, *Compressor, Analog, PostEmphasis};
  Chain.Run(settings, stages, in0, in1, out0, out1, n, more);
}

// ---------------------------------------------------------------------------------------------------
// Editor messages

bool Varo::HandleEditorMessage(int msgTag, int ctrlTag, int dataSize, const void* data)
{
  (void)ctrlTag;
  // The data is read no further than its size: a path up to its terminator, a slot as a 32-bit number.
  const auto path = [&]
  {
    const char* text = static_cast<const char*>(data);
    return std::string(text, strnlen(text, static_cast<size_t>(dataSize)));
  };
  const bool hasData = data && dataSize > 0;
  switch (msgTag)
  {
  case MsgSavePresetFile:
  case MsgLoadPresetFile:
    if (hasData)
    {
      const std::string file = path();
      const bool save = msgTag == MsgSavePresetFile;
      std::string reason;
      // A file that could not be written or read is the user's to know about: the editor that asked says so.
      if (!(save ? SavePresetFile(file.c_str(), &reason) : LoadPresetFile(file.c_str(), &reason)))
        ReportPresetFileFailure(save, file, reason);
    }
    break;
  case MsgRestorePreset:
    if (data && dataSize >= static_cast<int>(sizeof(int32_t)))
    {
      int32_t index = 0;
      std::memcpy(&index, data, sizeof(index));
      // The user chose it in the editor, so the host has not heard of the new values: it reads them again.
      if (RestorePreset(index)) OnPresetsModified();
    }
    break;
  default:
    break;
  }
  return true;
}
