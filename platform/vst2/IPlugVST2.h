#pragma once

#include "platform/core/IByteChunk.h"
#include "platform/core/DeferredEdits.h"
#include "platform/core/IPlugAPIBase.h"
#include "platform/core/IPlugProcessor.h"
#include "platform/vst2/Vst2Abi.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

namespace iplug
{

namespace igraphics
{
class IGraphicsX11;
}

// The VST2 format class. The host sees the effect record (GetEffectRecord) and reaches the plug-in through
// its dispatcher, parameter and process callbacks; the plug-in reaches the host through the callback it was
// created with (InstanceInfo::HostCallback), which may be null.
//
// Threads: the dispatcher runs every user-interface request under the module-wide lock (a few answers that
// the audio thread may ask for take no lock); the parameter and process callbacks take none. The host ends
// the instance with the close request, which deletes the object (once every request of the instance that
// is inside a call into the host has returned). Every call into the host lets the lock go, and every one
// comes from a thread of the host's: the idle tick's edits (remote edits, automatic gain and peak
// reduction, the Link IO partner) reach the host from edit idle while the editor is open, and from inside
// its next process call otherwise; a latency change is told from edit idle. The module's own timer thread
// never calls the host.
class IPlugVST2 : public IPlugAPIBase, public IPlugProcessor
{
public:
  // The largest chunk a host may hand over; a larger one is refused unread.
  static constexpr int kMaxChunkBytes = 16 * 1024 * 1024;

  IPlugVST2(const InstanceInfo& info, const Config& config);
  ~IPlugVST2() override;

  vst2::EffectRecord* GetEffectRecord() { return &mRecord; }
  const InstanceInfo& GetInstanceInfo() const { return mInfo; }
  // Set when the host asked whether the plug-in speaks the Cockos extensions (REAPER does).
  bool HostOffersCockosExtensions() const { return mCockosExtensions.load(); }

  // ---- The effect record's callbacks ----
  static intptr_t VSTDispatcher(vst2::EffectRecord* effect, int opCode, int index, intptr_t value, void* ptr,
                                float opt);
  static float VSTGetParameter(vst2::EffectRecord* effect, int index);
  static void VSTSetParameter(vst2::EffectRecord* effect, int index, float value);
  // The old accumulating call: adds the plug-in's output to what the output buffers hold.
  static void VSTProcess(vst2::EffectRecord* effect, float** inputs, float** outputs, int nFrames);
  static void VSTProcessReplacing(vst2::EffectRecord* effect, float** inputs, float** outputs, int nFrames);
  static void VSTProcessDoubleReplacing(vst2::EffectRecord* effect, double** inputs, double** outputs,
                                        int nFrames);

  // ---- Chunks: the version header, then one state (program) or the preset bank (index 0) ----

  // Fills the chunk buffer of that kind and hands out its address; the bytes stay valid until the next get
  // of the same kind. Returns the byte count, 0 when nothing was made.
  int GetChunk(int index, void** data);
  // Reads a chunk. Returns 1 when it was applied; 0, with nothing changed, when the data is missing,
  // damaged, or its framing ends elsewhere than at byteCount.
  int SetChunk(int index, const void* data, intptr_t byteCount);

  // ---- Reports to the host ----
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void BeginInformHostOfParamChange(int paramIdx) override;
  void EndInformHostOfParamChange(int paramIdx) override;
  bool DeferEditToProcessing(int paramIdx, double normalizedValue) override;

  // The user-interface side's tick: a latency change waiting to be told is told here.
  void OnFormatIdle() override;

protected:
  void OnLatencyChanged(int samples) override;
  // After a preset-file load the host refreshes its program display.
  void OnPresetsModified() override;

private:
  // ---- The editor: an X11 child of the host's window. Its events and frames and, while it is open, the
  // instance's idle ticks run from the host's edit-idle requests, on the host's user-interface thread. ----

  // The window's size in pixels (the editor's size times its scale); before the editor is open, the size it
  // will open at. The rectangle stays valid until the next request.
  intptr_t EditorGetRect(void* rectOut);
  // Opens the editor in a child of parentWindow (an X11 window id); 0, with nothing open, when the parent
  // is missing or the display cannot be reached.
  intptr_t EditorOpen(void* parentWindow);
  intptr_t EditorClose();
  intptr_t EditorIdle();
  // Keys are the editor's only while one of its menus, text fields or dialogs is open (the host keeps its
  // shortcuts otherwise): X brings them to the window, which takes the keyboard focus then, and a key the
  // host passes on while its own window has the focus is handled as one of the window's.
  intptr_t EditorKey(bool down, int character, intptr_t virtualKey, float modifiers);
  // The editor's corner asks for a new window size: the host is asked to size its window, and a host that
  // refuses keeps the editor at the scale that fits the window it has.
  void RequestEditorResize(int width, int height);

  intptr_t Dispatch(int opCode, int index, intptr_t value, void* ptr, float opt);
  // The host's close request: the object goes now, or, when a request of the instance is inside a call into
  // the host, as that request returns.
  static void Close(IPlugVST2* plug);
  void DeleteClosed();
  void SyncLatencyRecord();
  intptr_t HostCall(int opCode, int index = 0, intptr_t value = 0, void* ptr = nullptr,
                    float opt = 0.f) const;
  void LookUpHostIdentity();
  int SetUpBlockSize() const;
  // The processing set-up at the host's rate while processing is suspended (at open, at a rate change).
  void SetUpWhileSuspended();
  void Resume();
  void Suspend();
  intptr_t CanDo(const char* text);
  intptr_t SetSpeakerArrangement(const vst2::SpeakerSetup* in, const vst2::SpeakerSetup* out);
  intptr_t GetPinProperties(bool input, int index, vst2::PinInfo* properties) const;
  intptr_t GetParameterProperties(int index, vst2::ParameterInfo* properties) const;
  intptr_t StringToParameter(int index, const char* text);
  void TellHostLatency();
  void HandDeferredEditsToHost();
  bool HostTransportIsPlaying() const;
  template <class Sample>
  void ProcessSamples(Sample** inputs, Sample** outputs, int nFrames, bool accumulate);

  InstanceInfo mInfo;
  vst2::HostCallback mHostCallback = nullptr;
  vst2::EffectRecord mRecord{};

  // Set-up as the host gives it; applied when processing resumes, and also at open and at a rate change
  // while suspended, so that the record's initial delay holds the latency of the rate from the start.
  double mHostSampleRate = 44100.;
  int mHostBlockSize = 0;
  bool mResumed = false;
  std::atomic<int> mConnectedInputs{2};
  std::atomic<bool> mCockosExtensions{false};
  bool mHostLookedUp = false;

  // Requests of the host's under way (under the module-wide lock), and the close the last one carries out.
  int mRequestDepth = 0;
  std::atomic<bool> mClosePending{false};

  // Latency: the value the host was last told, and a notice waiting for the host's edit idle.
  std::atomic<int> mLatencyTold{0};
  std::atomic<bool> mLatencyNoticePending{false};
  std::atomic<bool> mInProcess{false};

  // Edits made on the timer thread, for the next process call.
  DeferredEdits mDeferredEdits;

  // Chunk buffers, one per kind, owned by the instance.
  IByteChunk mProgramChunk;
  IByteChunk mBankChunk;

  // The open editor's window (owned by its graphics context), the rectangle handed to the host, and when
  // the last idle tick ran from the host's edit-idle requests.
  igraphics::IGraphicsX11* mX11 = nullptr;
  vst2::EditorBounds mEditRect{};
  bool mInEditIdle = false;
  bool mEditorClosePending = false;
  bool mFittingRefusedSize = false;
  std::chrono::steady_clock::time_point mLastEditorTick;

  // Work buffers of one piece for each channel, made when processing resumes, never on the audio thread.
  int mScratchFrames = 0;
  std::vector<std::vector<double>> mIn64, mOut64;
};

} // namespace iplug
