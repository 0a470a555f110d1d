#pragma once

#include "platform/core/IPlugAPIBase.h"
#include "platform/core/IPlugProcessor.h"

#include <atomic>
#include <mutex>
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

// The test format: a plug-in format without an SDK, driven in-process by TestHost. It records the
// parameter edits the plug-in reports (user-interface thread) and the latency changes and restarts it asks
// for (any thread, counted atomically).
class IPlugTestFormat : public IPlugAPIBase, public IPlugProcessor
{
public:
  IPlugTestFormat(const InstanceInfo& info, const Config& config);
  ~IPlugTestFormat() override = default;

  const InstanceInfo& GetInstanceInfo() const { return mInfo; }

  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void BeginInformHostOfParamChange(int paramIdx) override;
  void EndInformHostOfParamChange(int paramIdx) override;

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
  std::atomic<int> mLatencyReports{0};
  std::atomic<int> mLastLatency{0};
  std::atomic<int> mRestarts{0};
};

} // namespace iplug
