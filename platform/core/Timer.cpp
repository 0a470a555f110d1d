#include "platform/core/Timer.h"

#include "platform/core/IPlugAPIBase.h"
#include "platform/core/Locks.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <pthread.h>
#include <thread>
#include <utility>
#include <vector>

namespace iplug
{

namespace
{
struct TimerState
{
  // Guarded by UILock().
  std::vector<IPlugAPIBase*> joined;
  // The thread and its run number, guarded by threadMutex. A thread runs while the number is the one it
  // started with; stopping moves the number on.
  std::mutex threadMutex;
  std::condition_variable wake;
  std::thread thread;
  unsigned run = 0;
  bool running = false;
  // Serialises Attach and Detach: joining with starting, leaving with stopping.
  std::mutex lifeMutex;

  ~TimerState() { JoinThread(); }

  // Stops the thread and waits for it. A tick holds the module-wide lock from start to end and never calls
  // the host, so this waits for one tick at most, whatever the host is doing.
  void JoinThread()
  {
    std::thread stopped;
    {
      std::lock_guard<std::mutex> guard(threadMutex);
      ++run;
      running = false;
      stopped = std::move(thread);
    }
    wake.notify_all();
    if (!stopped.joinable()) return;
    // Nothing the thread runs may stop it (it never reaches the host, which alone could close or unload from
    // inside a tick); were it asked to all the same, it ends after its tick rather than wait for itself.
    if (stopped.get_id() == std::this_thread::get_id())
      stopped.detach();
    else
      stopped.join();
  }
};

TimerState* gState = nullptr;

TimerState& State()
{
  static TimerState state;
  static const bool known = (gState = &state, true);
  (void)known;
  return state;
}

// A library's destructor functions run before its static objects are destroyed: a timer thread still running
// (a host that unloads without the module exit) ends here, before any of those objects can go from under it.
__attribute__((destructor)) void JoinTimerThreadAtUnload()
{
  if (gState) gState->JoinThread();
}
} // namespace

void Timer::Join(IPlugAPIBase* plug)
{
  if (!plug) return;
  UILockGuard lock(UILock());
  auto& joined = State().joined;
  if (std::find(joined.begin(), joined.end(), plug) == joined.end()) joined.push_back(plug);
}

void Timer::Leave(IPlugAPIBase* plug)
{
  // A tick holds the lock throughout: once the lock is had, no tick of the instance is running.
  UILockGuard lock(UILock());
  auto& joined = State().joined;
  joined.erase(std::remove(joined.begin(), joined.end(), plug), joined.end());
}

bool Timer::IsJoined(const IPlugAPIBase* plug)
{
  UILockGuard lock(UILock());
  const auto& joined = State().joined;
  return std::find(joined.begin(), joined.end(), plug) != joined.end();
}

int Timer::NJoined()
{
  UILockGuard lock(UILock());
  return static_cast<int>(State().joined.size());
}

void Timer::TickAll()
{
  TimerState& state = State();
  UILockGuard lock(UILock());
  auto& joined = state.joined;
  // An OnIdle may create or remove instances (it runs under the same recursive lock): tick a snapshot and
  // skip any instance that has left meanwhile.
  const std::vector<IPlugAPIBase*> snapshot = joined;
  for (IPlugAPIBase* plug : snapshot)
  {
    if (std::find(joined.begin(), joined.end(), plug) == joined.end() || plug->IdleOnHostLoop()) continue;
    plug->OnIdle();
  }
}

void Timer::StartThread(int intervalMs)
{
  TimerState& state = State();
  std::lock_guard<std::mutex> guard(state.threadMutex);
  if (state.running) return;
  const unsigned run = ++state.run;
  const auto interval = std::chrono::milliseconds(intervalMs > 0 ? intervalMs : kIntervalMs);
  state.thread = std::thread(
      [interval, run, &state]()
      {
        BecomeOwnThread();
        std::unique_lock<std::mutex> wait(state.threadMutex);
        while (state.run == run)
        {
          if (state.wake.wait_for(wait, interval, [&state, run]() { return state.run != run; })) break;
          wait.unlock();
          TickAll();
          wait.lock();
        }
        LeaveOwnThread();
      });
  // Named here rather than by the thread itself, so the name is there as soon as the thread is: a host's or
  // a debugger's thread list says whose thread it is.
  pthread_setname_np(state.thread.native_handle(), kThreadName);
  // Only once the thread exists: a creation that throws leaves the timer stopped, to be tried again.
  state.running = true;
}

void Timer::StopThread()
{
  State().JoinThread();
}

void Timer::Attach(IPlugAPIBase* plug)
{
  std::lock_guard<std::mutex> life(State().lifeMutex);
  Join(plug);
  try
  {
    StartThread();
  }
  catch (...)
  {
    Leave(plug);
    throw;
  }
}

void Timer::Detach(IPlugAPIBase* plug)
{
  std::lock_guard<std::mutex> life(State().lifeMutex);
  Leave(plug);
  if (NJoined() == 0) StopThread();
}

bool Timer::ThreadRunning()
{
  TimerState& state = State();
  std::lock_guard<std::mutex> guard(state.threadMutex);
  return state.running;
}

} // namespace iplug
