#include "plugin/Varo.h"

#include "controls/ZVEditBoxControl.h"
#include "controls/ZVUMeter.h"
#include "editor/EditorCallbacks.h"
#include "editor/EditorLayout.h"
#include "platform/graphics/IControl.h"
#include "plugin/StateText.h"
#include "platform/dspfilters/Simd.h"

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
constexpr int kPlainStateBytes = 8 * kNumParams;
constexpr int kFactorCodeForRatio[9] = {0, 0, iplug::k2x, 0, iplug::k4x, 0, 0, 0, iplug::k8x};
constexpr int kLatencyForRatio[9] = {0, 0, 4, 0, 5, 0, 0, 0, 5};
constexpr int kLogicTailSize = 0xffffff;

// Rounded to the parameter's step (halves away from zero) and clamped to its range, also for the
// parameters the platform does not round on set ("Input", "Output", the percentages).
double Quantise(const IParam& param, double value)
{
  const double step = param.GetStep();
  if (step > 0.0 && std::isfinite(value)) value = std::round(value / step) * step;
  return param.Constrain(value);
}

bool SameStep(const IParam& param, double a, double b)
{
  const double step = param.GetStep() > 0.0 ? param.GetStep() : 1.0;
  return std::round(a / step) == std::round(b / step);
}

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
int ChainFrames(int blockSize)
{
  return std::clamp(blockSize, iplug::OverSampler<double>::kDefaultBlockSize, iplug::IPlugProcessor::kMaxBlockFrames);
}

bool IsAudioThreadSource(ChangeSource source)
{
  return source == ChangeSource::Host || source == ChangeSource::Unknown;
}

// A control whose parameter changed is drawn again; its value goes nowhere (no action, nothing sent back).
void RedrawBoundControl(iplug::igraphics::IControl& control)
{
  control.SetDirty(false);
}
} // namespace

Varo::Varo(const iplug::InstanceInfo& info) : VaroFormatBase(info, PluginIdentity())
{
  ParamMirror[kMirrorInputGain].store(1.0);
  ParamMirror[kMirrorOutputGain].store(1.0);
  // Sized like the oversampler's construction buffers, so a block before the first reset is processed.
  mChainFrames = iplug::OverSampler<double>::kDefaultBlockSize;
  Chain.Reserve(mChainFrames);
  for (auto& input : mInput) input.resize(static_cast<size_t>(mChainFrames));

  Compressor = std::make_unique<VintageOptoCompressor>();
  Compressor->SetRate(44100);
  Compressor->SetParam3(0.0);
  Compressor->SetSaturation(true);
  Compressor->SetDrive(1.0);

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

  mOwnRecord = InstanceRegistry::Get().Add(GetChannelName());
  OwnId = mOwnRecord->Id;
  mSelected = mOwnRecord;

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
  SetEditorCallbacks([this] { return MakeEditorGraphics(*this); },
                     [this](iplug::igraphics::IGraphics* g) { LayoutEditor(*this, g); });
  mReady = true;
}

Varo::~Varo()
{
  mReady = false;
  Compressor.reset();
  InstanceRegistry::Get().Remove(OwnId);
}

// ---------------------------------------------------------------------------------------------------
// Registry and remote view

int Varo::SelectedIndex() const
{
  auto& registry = InstanceRegistry::Get();
  const auto selected = mSelected.lock();
  const int position = selected ? registry.PositionOf(selected.get()) : -1;
  return position >= 0 ? position : registry.FindInstanceIndex(OwnId);
}

void Varo::SelectIndex(int position)
{
  if (auto record = InstanceRegistry::Get().At(position)) mSelected = std::move(record);
}

InstanceRegistry::RecordPtr Varo::SelectedRecord() const
{
  auto& registry = InstanceRegistry::Get();
  if (auto selected = mSelected.lock(); selected && registry.PositionOf(selected.get()) >= 0) return selected;
  return registry.FindById(OwnId);
}

void Varo::EditorOpened()
{
  mSelected = mOwnRecord;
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
  if (mOwnRecord) mOwnRecord->Values[paramIdx].store(normalised, std::memory_order_relaxed);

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
  if (mOwnRecord) mOwnRecord->Values[partner].store(normalised, std::memory_order_relaxed);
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
    const int frames = ChainFrames(blockSize);
    const size_t values = static_cast<size_t>(frames);
    Chain.Reserve(frames);
    for (auto& input : mInput)
      if (input.size() < values) input.resize(values);
    OversamplingStage.Reserve(code, std::max({blockSize, OversamplingStage.GetBlockSize(),
                                              iplug::OverSampler<double>::kDefaultBlockSize}));

    SampleRateHz = rate;
    BlockSize = blockSize;
    ConnectedInputs = inputs;
    mChainFrames = frames;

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

    Compressor->SetRate(dspRate);
    Compressor->SetOversampling(1);
    Compressor->SetPreAnalog(false);
    for (int c = 0; c < 2; ++c)
    {
      Compressor->FastEnvelope[c].Level = 0.0;
      Compressor->SlowEnvelope[c].Level = 0.0;
      Compressor->ChannelGain[c] = 1.0;
    }

    Analog.SetAmount(0.0);
    Analog.SetModel(AnalogModels::ModelValve);
    Analog.SetRate(dspRate);
    Analog.SetOversampling(1);
    Analog.ResetFilters();
    Analog.Polynomial = false;
    PreEmphasis.SetRate(dspRate);
    PostEmphasis.SetRate(dspRate);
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

  mChainCalls.store(0, std::memory_order_relaxed);
  // The host's inputs are read only (a host may use them again after the call). The chain works on copies,
  // in which a mono input is copied to both channels and a sample that is not a number (or infinite),
  // which would stay in every filter and follower state for good, is taken as silence before anything
  // sees it. The platform never hands more frames than they hold; anything longer would go in pieces.
  int done = 0;
  do
  {
    const int n = std::min(mChainFrames, nFrames - done);
    double* in[2] = {mInput[0].data(), mInput[1].data()};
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
  mChainCalls.store(mChainCalls.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  ProcessChainPiece(inputs[0], inputs[1], outputs[0], outputs[1], n, OversamplingStage.CallsToCome() > 0);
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
    const int mode = GetParam(kMode)->Int();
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

  // Also when bypassed: the compressor did not run, so the record keeps showing its last gain.
  if (mOwnRecord) mOwnRecord->GainReduction.store(Compressor->GetGain(), std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------------
// Idle

void Varo::OnIdle()
{
  if (!mReady) return;
  auto& registry = InstanceRegistry::Get();
  const int own = registry.FindInstanceIndex(OwnId);
  InstanceRecord* record = own >= 0 ? mOwnRecord.get() : nullptr;

  if (record)
  {
    const double input = GetParam(kInput)->Value();
    record->InputLevelL.store(InputMeterL.LevelDb + input, std::memory_order_relaxed);
    record->InputLevelR.store(InputMeterR.LevelDb + input, std::memory_order_relaxed);
    record->OutputLevelL.store(OutputMeterL.LevelDb, std::memory_order_relaxed);
    record->OutputLevelR.store(OutputMeterR.LevelDb, std::memory_order_relaxed);
    registry.SetName(OwnId, std::to_string(own) + ". " + GetChannelName());
  }

  const bool editorOpen = IsEditorOpen();
  const bool held = editorOpen && NControlsCaptured() > 0;
  if (record && !held) FollowOwnRecord(*record, editorOpen);
  if (Mirror(kAutoGainEnable) != 0.0 && !held) StepAutoInputGain();
  if (Mirror(kAutoPeakReduction) != 0.0) StepAutoPeakReduction(record);
  if (iplug::igraphics::IGraphics* ui = GetUI()) FeedEditor(*ui, record);
}

void Varo::FeedEditor(iplug::igraphics::IGraphics& ui, const InstanceRecord* own)
{
  using namespace iplug::igraphics;
  auto& registry = InstanceRegistry::Get();
  auto levelFactor = [](const std::atomic<double>& dB)
  { return std::exp(dB.load(std::memory_order_relaxed) * kNeperPerDb); };

  auto shown = SelectedRecord();
  if (!shown) return;
  if (IControl* led = ui.GetControlWithTag(TagBypassLed))
  {
    // The unlit LED covers the lit one; hiding it lights the LED.
    const double bypass = shown->Values[kBypass].load(std::memory_order_relaxed);
    led->Hide(bypass != 0.0);
  }

  if (auto* list = dynamic_cast<ZVDisplayControl*>(ui.GetControlWithTag(TagInstanceList)))
  {
    const std::vector<std::string> names = registry.Names();
    list->ClearItems();
    for (const std::string& name : names) list->AddItem(name.c_str());
    // A new list says "self" until it learns the own record's name.
    if (own && std::string_view(list->GetStr()) == "self")
      list->SetStr(registry.NameAt(registry.PositionOf(own)).c_str());
    const std::string text = list->GetStr();
    for (size_t i = 0; i < names.size(); ++i)
    {
      if (names[i] != text) continue;
      const auto record = registry.At(static_cast<int>(i));
      if (!record) continue;
      mSelected = record;
      for (int p = 0; p < kNumParams; ++p)
        SendParameterValueFromDelegate(p, record->Values[p].load(std::memory_order_relaxed));
    }
    shown = SelectedRecord();
    if (!shown) return;
  }

  if (auto* meter = dynamic_cast<ZVUMeter*>(ui.GetControlWithTag(TagInputMeter)))
  {
    meter->SetLevel(0, levelFactor(shown->InputLevelL));
    meter->SetLevel(1, levelFactor(shown->InputLevelR));
  }
  if (auto* meter = dynamic_cast<ZVUMeter*>(ui.GetControlWithTag(TagOutputMeter)))
  {
    meter->SetLevel(0, levelFactor(shown->OutputLevelL));
    meter->SetLevel(1, levelFactor(shown->OutputLevelR));
  }
  if (auto* needle = dynamic_cast<ZVUMeterVintage*>(ui.GetControlWithTag(TagReductionMeter)))
    needle->SetNeedleInput(shown->GainReduction.load(std::memory_order_relaxed));
}

void Varo::FollowOwnRecord(InstanceRecord& own, bool editorOpen)
{
  const uint32_t edits = own.TakeRemoteEdits();
  for (int i = 0; i < kNumParams; ++i)
  {
    if ((edits & (1u << i)) == 0) continue;
    const double value = own.Values[i].load(std::memory_order_relaxed);
    if (value == GetParam(i)->GetNormalized()) continue; // a NaN always differs
    SetParameterValue(i, value);
    if (editorOpen) ForControlWithParam(i, RedrawBoundControl);
  }
}

void Varo::SetParameterIfChanged(int paramIdx, double value)
{
  IParam* param = GetParam(paramIdx);
  const double target = Quantise(*param, value);
  if (SameStep(*param, target, param->Value())) return;
  param->Set(target);
  SetParameterValue(paramIdx, param->GetNormalized());
}

void Varo::StepAutoInputGain()
{
  const double g = std::min(InputMeterR.SuggestedGain.load(), InputMeterL.SuggestedGain.load());
  const double d = kDbPerNeper * std::log(std::fabs(g));
  if (!std::isfinite(d)) return;
  const double input = GetParam(kInput)->Value();
  if (std::floor(input * 100.0) / 100.0 == std::floor(d * 100.0) / 100.0) return;
  SetParameterIfChanged(kInput, d);
}

void Varo::StepAutoPeakReduction(const InstanceRecord* own)
{
  if (!own) return;
  const double reduction = std::fabs(kDbPerNeper * std::log(std::fabs(own->GainReduction.load())));
  if (std::isfinite(reduction)) GrNowDb = std::round(reduction);

  if (GrNowDb > GrPeakDb) GrPeakDb = GrNowDb.load();
  if (GrTargetDb > GrPeakDb)
  {
    PeakReductionDb = std::max(-60.0, PeakReductionDb - 0.5);
    GrPeakDb = GrPeakDb - 1.0;
  }
  if (GrPeakDb > GrTargetDb)
  {
    PeakReductionDb = std::min(0.0, PeakReductionDb + 0.5);
    GrPeakDb = GrPeakDb - 1.0;
  }
  // abs(PeakReductionDb) / 40 normalised, i.e. 2.5 % per dB, 100 % from 40 dB on.
  SetParameterIfChanged(kPeakReduction, 2.5 * std::fabs(PeakReductionDb.load()));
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
      if (!(save ? SavePresetFile(file.c_str(), &reason) : LoadPresetFile(file.c_str(), &reason)) && GetUI())
        ShowPresetFileFailure(*GetUI(), save, file, reason);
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

// ---------------------------------------------------------------------------------------------------
// State

bool Varo::SerializeState(IByteChunk& chunk)
{
  std::array<double, kNumParams> normalised{};
  for (int i = 0; i < kNumParams; ++i) normalised[i] = GetParam(i)->GetNormalized();
  const EditorSize size{GetEditorWidth(), GetEditorHeight(), GetEditorScale()};
  const std::string text = WriteStateText(normalised, size, GetVersionText().c_str());
  const int32_t length = static_cast<int32_t>(text.size());
  chunk.Put(&length);
  chunk.PutBytes(text.data(), length);
  return !chunk.Empty();
}

namespace
{
// The text of a state block at startPos: empty unless a length N >= 1 lies there and N bytes follow,
// cut before the first NUL.
std::string_view BlockText(const IByteChunk& chunk, int startPos, int32_t& length)
{
  length = 0;
  if (chunk.Get(&length, startPos) < 0 || length < 1 || !chunk.HasBytes(startPos + 4, length)) return {};
  const char* text = reinterpret_cast<const char*>(chunk.GetData() + startPos + 4);
  return {text, strnlen(text, static_cast<size_t>(length))};
}
} // namespace

bool Varo::LooksLikeDamagedBlock(const IByteChunk& chunk, int startPos) const
{
  // A length that claims more than the chunk holds is read as plain values, as those have no length of
  // their own. Plain values never begin their second word with '{' or a byte-order mark ("Gain" is a
  // whole percentage), so text that does is a state block cut short.
  int32_t length = 0;
  if (chunk.Get(&length, startPos) < 0 || length < 1 || chunk.HasBytes(startPos + 4, length)) return false;
  uint8_t first = 0;
  if (chunk.Get(&first, startPos + 4) < 0) return false;
  return first == '{' || first == 0xEF;
}

int Varo::MeasureSerializedState(const IByteChunk& chunk, int startPos) const
{
  if (LooksLikeDamagedBlock(chunk, startPos)) return -1;
  return VaroFormatBase::MeasureSerializedState(chunk, startPos);
}

bool Varo::PeekSerializedState(const IByteChunk& chunk, int startPos,
                               std::vector<std::optional<double>>& values) const
{
  values.assign(kNumParams, std::nullopt);
  if (startPos < 0) return false;
  int32_t length = 0;
  const std::string_view text = BlockText(chunk, startPos, length);
  if (text.empty())
  {
    if (LooksLikeDamagedBlock(chunk, startPos)) return false;
    return VaroFormatBase::PeekSerializedState(chunk, startPos, values);
  }
  const auto parsed = ParseStateText(text);
  if (!parsed) return false;
  // What the reader would store: from normalised by the shape, rounded to the step, clamped.
  for (const auto& [index, normalised] : parsed->values)
  {
    const IParam* param = GetParam(index);
    values[static_cast<size_t>(index)] = param->Constrain(param->FromNormalized(normalised));
  }
  return true;
}

int Varo::RestoreSerializedState(const IByteChunk& chunk, int startPos)
{
  if (startPos < 0) return -1;
  int32_t length = 0;
  const std::string_view text = BlockText(chunk, startPos, length);

  if (!text.empty())
  {
    // Everything is checked before anything is applied: a damaged block changes nothing.
    const auto parsed = ParseStateText(text);
    if (!parsed) return -1;
    for (const auto& [index, normalised] : parsed->values) GetParam(index)->SetNormalized(normalised);

    IByteChunk sizeRecord;
    sizeRecord.Put(&parsed->size.width);
    sizeRecord.Put(&parsed->size.height);
    sizeRecord.Put(&parsed->size.scale);
    UnserializeEditorSize(sizeRecord, 0);

    for (int i = 0; i < kNumParams; ++i)
    {
      OnParamChange(i, ChangeSource::Preset, -1);
      OnParamChangeUI(i, ChangeSource::Preset);
    }
    return startPos + 4 + length;
  }

  // Older format: 18 plain doubles at startPos itself.
  if (LooksLikeDamagedBlock(chunk, startPos) || !chunk.HasBytes(startPos, kPlainStateBytes)) return -1;
  if (PlainValuesReachThisInstance()) return UnserializeParams(chunk, startPos);

  const auto record = SelectedRecord();
  if (!record) return -1;
  RestorePlainValuesIntoRecord(*record, chunk, startPos);
  return startPos + kPlainStateBytes;
}

void Varo::RestorePlainValuesIntoRecord(InstanceRecord& record, const IByteChunk& chunk, int startPos)
{
  int pos = startPos;
  for (int i = 0; i < kNumParams; ++i)
  {
    double value = 0.0;
    pos = chunk.Get(&value, pos);
    record.StoreRemote(i, GetParam(i)->ToNormalized(value));
  }
}
