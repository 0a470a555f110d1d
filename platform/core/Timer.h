#pragma once

namespace iplug
{

class IPlugAPIBase;

// The module-wide 20 ms idle timer. One timer thread (when started) takes the module-wide lock and calls
// OnIdle of every joined instance. An instance joins after its constructor has returned and leaves before
// its destructor runs. Tests tick by hand with TickAll and start no thread.
class Timer
{
public:
  static constexpr int kIntervalMs = 20;

  // Join and leave take the module-wide lock: after Leave returns, no OnIdle of that instance runs or will
  // run.
  static void Join(IPlugAPIBase* plug);
  static void Leave(IPlugAPIBase* plug);
  static bool IsJoined(const IPlugAPIBase* plug);
  static int NJoined();

  // One tick: under the module-wide lock, OnIdle of every joined instance in join order.
  static void TickAll();

  // The timer thread. Start does nothing when it runs already; Stop waits for it to end.
  static void StartThread(int intervalMs = kIntervalMs);
  static void StopThread();
  static bool ThreadRunning();
};

} // namespace iplug
