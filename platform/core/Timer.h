#pragma once

namespace iplug
{

class IPlugAPIBase;

// The module-wide 20 ms idle timer. One timer thread (when started) takes the module-wide lock and calls
// OnIdle of every joined instance. An instance joins after its constructor has returned and leaves before
// its destructor runs. Tests tick by hand with TickAll and start no thread. The thread is always waited for
// before the module can go: it is never left to run on its own.
//
// The thread never calls into the host (CallHost refuses it): what a tick has for the host waits for one of
// the host's own threads. A tick therefore holds the module-wide lock from its start to its end, and waiting
// for the thread (leaving, stopping, unloading) never waits on a call into the host.
class Timer
{
public:
  static constexpr int kIntervalMs = 20;
  // The name of the timer thread as the system lists it (at most 15 characters).
  static constexpr const char* kThreadName = "varo-idle";

  // Join and leave take the module-wide lock: after Leave returns, no OnIdle of that instance runs or will
  // run.
  static void Join(IPlugAPIBase* plug);
  static void Leave(IPlugAPIBase* plug);
  static bool IsJoined(const IPlugAPIBase* plug);
  static int NJoined();

  // One tick: under the module-wide lock, OnIdle of every joined instance in join order whose idle does not
  // run on a loop of the host's.
  static void TickAll();

  // The timer thread. Start does nothing when it runs already; Stop waits for it to end. Neither may be
  // called holding the module-wide lock (the thread may be waiting for it), nor from the thread itself.
  static void StartThread(int intervalMs = kIntervalMs);
  static void StopThread();
  static bool ThreadRunning();

  // For a format without a module exit (VST2), where the host may unload the library right after the last
  // instance has gone: Attach joins the instance and starts the thread; Detach leaves and, when no instance
  // is left, ends the thread. The two are serialised, so an instance attached while the last one detaches
  // never ends up without a running thread. Neither may be called holding the module-wide lock.
  static void Attach(IPlugAPIBase* plug);
  static void Detach(IPlugAPIBase* plug);
};

} // namespace iplug
