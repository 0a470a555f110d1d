#pragma once
// The AAX format class. One object is the plug-in and its AAX effect-parameters object: the host reaches it
// through AAX_IEffectParameters, its GUI object (AAX_CEffectGUI_IPLUG) and the algorithm callback. The
// host sees the platform's master-bypass parameter "MasterBypassID" first, then the plug-in's parameters
// under the ids "1", "2", ... (index plus one), and one chunk holding the plug-in's state under its unique
// id.

#include "platform/aax/AAX_CIPlugParameters.h"
#include "platform/core/DeferredEdits.h"
#include "platform/core/IByteChunk.h"
#include "platform/core/IPlugAPIBase.h"
#include "platform/core/IPlugProcessor.h"

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace iplug
{

class IPlugAAX;

// The algorithm's context record, one per instance: each field is one pointer-sized slot that the host fills
// as AAXDescribeSetup registered it.
struct AAX_SIPlugRenderInfo
{
  float* const* mInputs;         // one channel per input of the configuration
  float* const* mOutputs;        // one channel per output
  const int32_t* mNumSamples;    // frames in this call
  const int32_t* mBypass;        // the master bypass, as the effect-parameters object posted it
  IPlugAAX* const* mPlug;        // private data: the instance (ResetFieldData)
  AAX_IMidiNode* mTransportNode; // the host's transport node
};

constexpr AAX_CFieldIndex AAXFieldIndex(size_t offset)
{
  return static_cast<AAX_CFieldIndex>(offset / sizeof(void*));
}
constexpr AAX_CFieldIndex kAAXFieldInputs = AAXFieldIndex(offsetof(AAX_SIPlugRenderInfo, mInputs));
constexpr AAX_CFieldIndex kAAXFieldOutputs = AAXFieldIndex(offsetof(AAX_SIPlugRenderInfo, mOutputs));
constexpr AAX_CFieldIndex kAAXFieldNumSamples = AAXFieldIndex(offsetof(AAX_SIPlugRenderInfo, mNumSamples));
constexpr AAX_CFieldIndex kAAXFieldBypass = AAXFieldIndex(offsetof(AAX_SIPlugRenderInfo, mBypass));
constexpr AAX_CFieldIndex kAAXFieldPlug = AAXFieldIndex(offsetof(AAX_SIPlugRenderInfo, mPlug));
constexpr AAX_CFieldIndex kAAXFieldTransport = AAXFieldIndex(offsetof(AAX_SIPlugRenderInfo, mTransportNode));

class IPlugAAX : public IPlugAPIBase, public IPlugProcessor, public AAX_CIPlugParameters
{
public:
  static constexpr const char* kMasterBypassId = "MasterBypassID";
  // Steps the host offers for a continuous parameter.
  static constexpr int kContinuousSteps = 128;
  // The work buffers hold this many frames; longer algorithm calls are processed in pieces.
  static constexpr int kMaxAlgorithmFrames = 1024;
  // The largest chunk set or compared; a larger size field is taken as damaged.
  static constexpr int kMaxChunkBytes = 16 * 1024 * 1024;

  IPlugAAX(const InstanceInfo& info, const Config& config);
  ~IPlugAAX() override;

  const InstanceInfo& GetInstanceInfo() const { return mInfo; }
  // "1" for parameter 0, and so on.
  static std::string ParamIdOf(int paramIdx);
  // Instances of this module that have not been destroyed yet.
  static int NLiveInstances();

  // ---- AAX_IEffectParameters ----
  AAX_Result Uninitialize() override;
  // The host's track name becomes the instance's channel name.
  AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size) override;
  // The instance's own field receives the instance; any other block is zeroed.
  AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) const override;

  // One chunk: the plug-in's state (SerializeState / RestoreSerializedState) under its unique id.
  AAX_Result GetNumberOfChunks(int32_t* count) const override;
  AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const override;
  AAX_Result GetChunkSize(AAX_CTypeID id, uint32_t* size) override;
  // Hands out exactly the bytes the last GetChunkSize measured; fails when it measured none.
  AAX_Result GetChunk(AAX_CTypeID id, AAX_ChunkHeader* chunk) override;
  // A state the plug-in cannot read is refused with AAX_ERROR_INVALID_CHUNK_DATA and changes nothing.
  AAX_Result SetChunk(AAX_CTypeID id, const AAX_ChunkHeader* chunk) override;
  // A chunk of another id is equal. A chunk of ours is equal when every parameter it sets is within 1e-5
  // (as 32-bit floats) of the current value; one the plug-in cannot read is not equal.
  AAX_Result CompareActiveChunk(const AAX_ChunkHeader* chunk, bool* isEqual) const override;

  // ---- Reports to the host ----
  // Always from a thread of the host's. The idle timer's edits (remote edits, automatic gain and peak
  // reduction, the Link IO partner) are kept for the host's next wake-up, and so is a latency change met on
  // the audio thread: the module's timer thread never calls the host.
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void BeginInformHostOfParamChange(int paramIdx) override;
  void EndInformHostOfParamChange(int paramIdx) override;
  bool DeferEditToProcessing(int paramIdx, double normalizedValue) override;
  // The host's wake-up: what was kept for it is told now, each edit inside a touch of its parameter.
  AAX_Result TimerWakeup() override;
  void OnFormatIdle() override;

  // ---- Editor (AAX_CEffectGUI_IPLUG) ----
  void SetViewContainer(AAX_IViewContainer* container);
  // Offers the press to the view container's host with the parameter's id and the modifier keys (shift,
  // control, alt as option, the right button as the secondary one); true when the host answered success.
  bool HostTakesParamMouseDown(int paramIdx, const igraphics::IMouseMod& mod) override;

  // ---- The algorithm ----

  // The algorithm callback registered by AAXDescribeSetup: one block of each instance.
  static void AlgorithmProcess(void* const instancesBegin[], const void* instancesEnd);
  // One block: the master bypass passes the input through the reported latency.
  void RenderAudio(const float* const* inputs, float* const* outputs, int nFrames, bool masterBypass,
                   bool transportPlaying);

protected:
  AAX_Result EffectInit() override;
  void ParameterValueUpdated(int index, double normalized) override;
  void LastReleased() override;
  void OnLatencyChanged(int samples) override;

private:
  void PostMasterBypass(bool bypassed);
  void ReportLatency();

  InstanceInfo mInfo;
  int mInChannels = 2;
  int mOutChannels = 2;

  // The state measured by the last chunk-size query, handed out by the next chunk get.
  std::mutex mChunkMutex;
  IByteChunk mMeasuredChunk;
  bool mHasMeasuredChunk = false;

  AAX_IViewContainer* mViewContainer = nullptr;

  // Latency: a change met on the audio thread waits for the host's next wake-up.
  std::atomic<bool> mLatencyPending{false};
  // Edits made on the timer thread, for the host's next wake-up.
  DeferredEdits mDeferredEdits;
  std::atomic<bool> mInRender{false};

  // Work buffers, made when the host initialises the instance, never on the audio thread.
  int mScratchFrames = 0;
  std::vector<std::vector<double>> mIn64, mOut64;
};

} // namespace iplug
