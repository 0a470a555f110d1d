#pragma once

#include "platform/core/IPlugAPIBase.h"
#include "platform/core/IPlugProcessor.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace iplug
{

// What the plug-in reported to its host.
struct HostEvent
{
  enum class Kind
  {
    BeginEdit,
    Edit,
    EndEdit
  };
  Kind What = Kind::Edit;
  int ParamIdx = -1;
  double Value = 0.; // normalised, for Edit

  bool operator==(const HostEvent&) const = default;
};

// A message that a control sent to the plug-in, as the plug-in could read it during the call: a 4-byte
// datum as a 32-bit integer, an 8-byte one as the address of a NUL-terminated text.
struct EditorMessageRecord
{
  int MsgTag = 0, CtrlTag = 0, DataSize = 0;
  int32_t Number = 0;
  std::string Text;

  bool operator==(const EditorMessageRecord&) const = default;
};

// The test format: a plug-in format without an SDK, driven in-process by TestHost. It records the
// parameter edits the plug-in reports and the messages its editor sends (user-interface thread) and the
// latency changes and restarts it asks for (any thread, counted atomically).
class IPlugTestFormat : public IPlugAPIBase, public IPlugProcessor
{
public:
  IPlugTestFormat(const InstanceInfo& info, const Config& config);
  ~IPlugTestFormat() override = default;

  const InstanceInfo& GetInstanceInfo() const { return mInfo; }

  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void BeginInformHostOfParamChange(int paramIdx) override;
  void EndInformHostOfParamChange(int paramIdx) override;

  // Every message from the editor is recorded, then handled as usual.
  void SendArbitraryMsgFromUI(int msgTag, int ctrlTag = -1, int dataSize = 0,
                              const void* data = nullptr) override;
  std::vector<EditorMessageRecord> GetEditorMessages() const { return mMessages; }
  void ClearEditorMessages() { mMessages.clear(); }

  std::vector<HostEvent> GetHostEvents() const;
  // Edits (not gestures) reported for one parameter, in order.
  std::vector<double> GetHostEdits(int paramIdx) const;
  void ClearHostEvents();
  // Latency reports (every SetLatency call) and the restarts asked for with them.
  int NLatencyReports() const { return mLatencyReports.load(); }
  int LastReportedLatency() const { return mLastLatency.load(); }
  int NRestarts() const { return mRestarts.load(); }

protected:
  void OnLatencyChanged(int samples) override;

private:
  InstanceInfo mInfo;
  mutable std::mutex mEventsMutex; // never taken on the audio thread
  std::vector<HostEvent> mEvents;
  std::vector<EditorMessageRecord> mMessages; // user-interface thread only
  std::atomic<int> mLatencyReports{0};
  std::atomic<int> mLastLatency{0};
  std::atomic<int> mRestarts{0};
};

} // namespace iplug
