#include "platform/core/Timer.h"

#include "platform/core/IPlugAPIBase.h"
#include "platform/core/Locks.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <pthread.h>
#include <thread>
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
  // started with; stopping moves the number on, so a thread that could not be waited for never runs on
  // beside a newer one.
  std::mutex threadMutex;
  std::condition_variable wake;
  std::thread thread;
  unsigned run = 0;
  bool running = false;
  // Serialises Attach and Detach: joining with starting, leaving with stopping.
  std::mutex lifeMutex;

  ~TimerState()
  {
    // A thread still running when the module unloads is stopped rather than left to call into freed code.
    {
      std::lock_guard<std::mutex> guard(threadMutex);
      ++run;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
  }
};

TimerState& State()
{
  static TimerState state;
  return state;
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
  UILockGuard lock(UILock());
  auto& joined = State().joined;
  // An OnIdle may create or remove instances (it runs under the same recursive lock): tick a snapshot and
  // skip any instance that has left meanwhile.
  const std::vector<IPlugAPIBase*> snapshot = joined;
  for (IPlugAPIBase* plug : snapshot)
    if (std::find(joined.begin(), joined.end(), plug) != joined.end() && !plug->IdleOnHostLoop())
    {
      plug->OnFormatIdle();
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
        std::unique_lock<std::mutex> wait(state.threadMutex);
        while (state.run == run)
        {
          if (state.wake.wait_for(wait, interval, [&state, run]() { return state.run != run; })) break;
          wait.unlock();
          TickAll();
          wait.lock();
        }
      });
  // Named here rather than by the thread itself, so the name is there as soon as the thread is: a host's or a
  // debugger's thread list says whose thread it is.
  pthread_setname_np(state.thread.native_handle(), kThreadName);
  // Only once the thread exists: a creation that throws leaves the timer stopped, to be tried again.
  state.running = true;
}

// Must not be called while holding the module-wide lock: the thread may be waiting for it inside a tick.
void Timer::StopThread()
{
  TimerState& state = State();
  std::thread thread;
  {
    std::lock_guard<std::mutex> guard(state.threadMutex);
    if (!state.running) return;
    ++state.run;
    state.running = false;
    thread = std::move(state.thread);
  }
  state.wake.notify_all();
  if (!thread.joinable()) return;
  // A host may close the last instance from a notification the timer thread itself sent: that thread ends
  // on its own once the tick returns.
  if (thread.get_id() == std::this_thread::get_id())
    thread.detach();
  else
    thread.join();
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
