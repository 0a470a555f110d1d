#pragma once

#include "platform/core/Locks.h"
#include "platform/testformat/IPlugTestFormat.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace iplug
{

// An in-process host for the test suites. It creates one plug-in (under the creation lock), joins it to the
// module's idle timer, and drives it like a host: processing set-up, blocks with a transport flag and a
// connected-input count, automation queued from any thread and applied before the next block (source
// "Host"), edits from the user-interface side, state get and set, editor open and close. Every
// user-interface operation takes the module-wide lock, so the methods may be called from several threads.
// No timer thread runs unless a test starts one (Timer::StartThread); TickIdle ticks by hand.
class TestHost
{
public:
  template <class Plug> static std::unique_ptr<TestHost> Create(const InstanceInfo& info = {})
  {
    IPlugTestFormat* plug = nullptr;
    {
      UILockGuard lock(UILock());
      plug = NewPluginUnderCreationLock<Plug>(info);
    }
    return std::unique_ptr<TestHost>(new TestHost(plug));
  }
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  IPlugTestFormat& Plug() { return *mPlug; }
  template <class T> T& As() { return static_cast<T&>(*mPlug); }

  // ---- Processing ----

  // The host's product name (Logic, WaveLab ...); call before SetUp.
  void SetHostName(const char* name);
  // Processing set-up (the reset pass) at a rate and maximum block size.
  void SetUp(double sampleRate, int maxBlockSize);
  void StopProcessing();
  // One block on the calling (audio) thread: queued automation first, then the block. Pointer arrays of two
  // channels each; inputs and outputs may be the same buffers.
  void ProcessBlock(double** inputs, double** outputs, int nFrames, bool transportPlaying = false,
                    int connectedInputs = 2);
  // Convenience: processes stereo buffers in place.
  void ProcessInPlace(std::vector<double>& left, std::vector<double>& right, bool transportPlaying = false,
                      int connectedInputs = 2);
  void SetHostBypass(bool bypass) { mPlug->SetHostBypass(bypass); }

  // Host automation: queued from any thread, applied on the audio thread before the next block: the
  // parameter takes the normalised value, then OnParamChange with "Host" and the offset.
  void QueueAutomation(int paramIdx, double normalizedValue, int sampleOffset = 0);

  // ---- User-interface side (module-wide lock) ----

  // An edit from the editor: begin gesture, the value through the editor delegate, end gesture.
  void EditFromUI(int paramIdx, double normalizedValue);
  // A message from a control.
  void SendMessageFromUI(int msgTag, int ctrlTag, int dataSize, const void* data);
  bool GetState(IByteChunk& chunk);
  int SetState(const IByteChunk& chunk, int startPos = 0);
  bool RestorePreset(int idx);
  void OpenEditor();
  void CloseEditor();
  void SetChannelName(const std::string& name);
  // One tick of the module-wide idle timer (every joined instance, not only this one).
  static void TickIdle();

  // ---- What the plug-in reported ----

  std::vector<HostEvent> HostEvents() const { return mPlug->GetHostEvents(); }
  std::vector<double> HostEdits(int paramIdx) const { return mPlug->GetHostEdits(paramIdx); }
  void ClearHostEvents() { mPlug->ClearHostEvents(); }
  int NLatencyReports() const { return mPlug->NLatencyReports(); }
  int LastReportedLatency() const { return mPlug->LastReportedLatency(); }
  int NRestarts() const { return mPlug->NRestarts(); }

private:
  explicit TestHost(IPlugTestFormat* plug);
  void ApplyQueuedAutomation();

  struct Automation
  {
    int ParamIdx;
    double Value;
    int Offset;
  };
  static constexpr int kMaxAutomationPerBlock = 1024;

  IPlugTestFormat* mPlug;
  std::mutex mQueueMutex; // the audio thread only try-locks it
  std::vector<Automation> mQueue;
  std::vector<Automation> mPending; // audio thread's copy, preallocated
};

} // namespace iplug
