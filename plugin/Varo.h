#pragma once

// The plug-in class. Its base is the format class of the deliverable it is compiled into.
#if defined(VARO_FORMAT_TEST)
#include "platform/testformat/IPlugTestFormat.h"
using VaroFormatBase = iplug::IPlugTestFormat;
#elif defined(VARO_FORMAT_VST3)
#include "platform/vst3/IPlugVST3.h"
using VaroFormatBase = iplug::IPlugVST3;
#elif defined(VARO_FORMAT_VST2)
#include "platform/vst2/IPlugVST2.h"
using VaroFormatBase = iplug::IPlugVST2;
#elif defined(VARO_FORMAT_AAX)
#include "platform/aax/IPlugAAX.h"
using VaroFormatBase = iplug::IPlugAAX;
#else
#error "Define the plug-in format: VARO_FORMAT_TEST, VARO_FORMAT_VST3, VARO_FORMAT_VST2 or VARO_FORMAT_AAX"
#endif

#include "dsp/AnalogModels.h"
#include "dsp/AutoGain.h"
#include "dsp/EmphasisClipper.h"
#include "dsp/ProcessingChain.h"
#include "dsp/RelaxedAtomic.h"
#include "dsp/VintageOptoCompressor.h"
#include "platform/core/OverSampler.h"
#include "plugin/InstanceRegistry.h"
#include "plugin/VaroTables.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

// The identity record every deliverable gives the platform.
const iplug::Config& PluginIdentity();

class Varo final : public VaroFormatBase
{
public:
  explicit Varo(const iplug::InstanceInfo& info);
  ~Varo() override;

  // ---- Platform operations ----
  void EditorOpened() override;
  void EditorClosing() override {}
  void OnParamChange(int paramIdx, iplug::ChangeSource source, int sampleOffset = -1) override;
  void OnParamChangeUI(int paramIdx, iplug::ChangeSource source) override
  {
    (void)paramIdx;
    (void)source;
  }
  bool HandleEditorMessage(int msgTag, int ctrlTag, int dataSize, const void* data) override;
  void StateRestored() override;
  void ValueFromEditor(int paramIdx, double normalizedValue) override;
  bool SerializeState(iplug::IByteChunk& chunk) override;
  int RestoreSerializedState(const iplug::IByteChunk& chunk, int startPos) override;
  int MeasureSerializedState(const iplug::IByteChunk& chunk, int startPos) const override;
  bool PeekSerializedState(const iplug::IByteChunk& chunk, int startPos,
                           std::vector<std::optional<double>>& values) const override;
  bool PlainValuesReachThisInstance() const override;
  void OnIdle() override;
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
  void ReconfigureDsp() override;

  // ---- Editor (defined in editor/) ----
  // Builds the whole editor on a fresh graphics context; run once per opening by the layout callback.
  void CreateGUI(iplug::igraphics::IGraphics& g);

  // ---- Inspection (tests, editor) ----
  double Mirror(int slot) const { return ParamMirror[slot].load(std::memory_order_relaxed); }
  int GetOwnId() const { return OwnId; }
  // Position of the record the editor shows and edits. Held as the record itself (not its position or
  // id) so that it follows the record when records before it are removed, and never passes to a new
  // instance that reuses a removed id; when the record is gone, the selection returns to the own
  // record. Never outside the list while the own record exists.
  int SelectedIndex() const;
  void SelectIndex(int position);
  InstanceRecord* OwnRecord() const { return RegistryEntry.get(); }
  int GetOversamplingRatio() const { return OversamplingRatio; }
  int NChainCallsInLastBlock() const { return ChainCallsInBlock.load(std::memory_order_relaxed); }
  double GetPeakReductionDb() const { return PeakReductionDb; }
  double GetGrTargetDb() const { return GrTargetDb; }
  double GetGrPeakDb() const { return GrPeakDb; }
  double GetGrNowDb() const { return GrNowDb; }
  const VintageOptoCompressor& GetCompressor() const { return *Compressor; }
  const AnalogModels& GetAnalog() const { return Analog; }
  const AutoGainVU& GetInputMeter(int channel) const { return channel == 0 ? InputMeterL : InputMeterR; }
  const AutoGainVU& GetOutputMeter(int channel) const { return channel == 0 ? OutputMeterL : OutputMeterR; }

  // Test and editor hooks on the level followers (they are otherwise written by the audio thread).
  AutoGainVU& InputMeter(int channel) { return channel == 0 ? InputMeterL : InputMeterR; }

  static constexpr int kMirrorInputGain = 18;
  static constexpr int kMirrorOutputGain = 19;
  static constexpr int kMirrorSlots = 20;

private:
  // The whole signal chain at the oversampled rate, n frames of two channels.
  void ProcessOversampledBlock(double** inputs, double** outputs, int n);
  void ProcessChainPiece(const double* in0, const double* in1, double* out0, double* out1, int n, bool more);
  void Reconfigure(bool onAudioThread);
  void ApplyLinkIO(int edited, double editedValue);
  void ResetInputFollowers(bool onAudioThread);
  InstanceRegistry::RecordPtr SelectedRecord() const;
  bool LooksLikeDamagedBlock(const iplug::IByteChunk& chunk, int startPos) const;
  void RestorePlainValuesIntoRecord(InstanceRecord& record, const iplug::IByteChunk& chunk, int startPos);
  void FollowOwnRecord(InstanceRecord& own, bool editorOpen);
  void StepAutoInputGain();
  void StepAutoPeakReduction(const InstanceRecord* own);
  // Sets a parameter through the user-interface path only when its value at its step changes.
  void SetParameterIfChanged(int paramIdx, double value);

  // The editor's half of the class, defined in editor/ (which builds on this class, never the reverse).
  // Hands the platform the graphics factory and the layout callback.
  void InstallEditorCallbacks();
  // Feeds the open editor's tagged controls from the selected record.
  void FeedEditor(iplug::igraphics::IGraphics& ui, const InstanceRecord* own);
  // Tells the user in the open editor, if any, that a preset file could not be saved or loaded, and why.
  void ReportPresetFileFailure(bool save, const std::string& path, const std::string& reason);

  // Members, in the order the plug-in builds them.
  iplug::OverSampler<double> OversamplingStage{iplug::k4x, true, 2, 2};
  int ConnectedInputs = 0;
  int BlockSize = 0;
  int SampleRateHz = 0;
  int OversamplingRatio = 1;
  bool TransportWasRunning = false;
  // Normalised values of the 18 parameters, then the linear input and output gains: what the audio
  // path reads. All slots are atomics; 0 to 17 are stored sequentially consistent, 18 and 19 relaxed.
  std::array<std::atomic<double>, kMirrorSlots> ParamMirror{};
  AutoGainVU InputMeterL;
  AutoGainVU InputMeterR;
  AutoGainVU OutputMeterL;
  AutoGainVU OutputMeterR;
  std::unique_ptr<VintageOptoCompressor> Compressor;
  int OwnId = -1;
  // The record the editor shows; touched only on the user-interface thread.
  std::weak_ptr<InstanceRecord> ShownRecord;
  EmphasisClipper PreEmphasis;
  EmphasisClipper PostEmphasis;
  AnalogModels Analog;
  // Automatic peak reduction; written by the idle tick and by parameter changes on either thread.
  RelaxedAtomic<double> GrTargetDb{0.0};
  RelaxedAtomic<double> GrNowDb{0.0};
  RelaxedAtomic<double> GrPeakDb{0.0};
  RelaxedAtomic<double> PeakReductionDb{0.0};

  // The instance's own record in the registry.
  InstanceRegistry::RecordPtr RegistryEntry;
  // The chain's copies of the two inputs for ChainFrames frames, and its runner with its work buffers;
  // sized by the reset (never on the audio thread unless the block size is unchanged, so no allocation
  // there). The mode the runner's kept-back frames were read with.
  int ChainFrames = 0;
  std::array<std::vector<double>, 2> ChainInputs;
  ProcessingChain Chain;
  int ChainMode = -1;
  const iplug::IParam* ModeParam = nullptr; // "Mode", read with the rest of the chain's settings
  std::atomic<int> ChainCallsInBlock{0};
  // True from the end of the constructor to the start of the destructor; the idle tick does nothing outside.
  std::atomic<bool> Ready{false};
};
