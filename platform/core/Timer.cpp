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
struct Tick
{
  const IPlugAPIBase* plug;
  std::thread::id thread;
};

struct TimerState
{
  // Guarded by UILock().
  std::vector<IPlugAPIBase*> joined;
  // The ticks running now. A tick lets the module-wide lock go while it calls the host, so leaving waits for
  // the instance's tick rather than for the lock alone.
  std::mutex tickMutex;
  std::condition_variable tickDone;
  std::vector<Tick> ticking;
  // The thread and its run number, guarded by threadMutex. A thread runs while the number is the one it
  // started with; stopping moves the number on, so a stopped thread never runs on beside a newer one.
  std::mutex threadMutex;
  std::condition_variable wake;
  std::thread thread;
  unsigned run = 0;
  bool running = false;
  // The timer threads alive now (a stopped one may still be ending its last tick beside a newer one).
  std::vector<std::thread::id> alive;
  // Threads stopped from inside themselves (the last instance closed from a tick): one cannot wait for
  // itself, so they are waited for by the next start, the next stop from another thread, or at unloading.
  std::vector<std::thread> finished;
  // A thread handed its object over (into finished) or left its loop.
  std::condition_variable handedOver;
  // Serialises Attach and Detach: joining with starting, leaving with stopping.
  std::mutex lifeMutex;

  ~TimerState() { JoinEveryThread(); }

  // For the module's unloading: stops the timer and waits for every thread of it to have ended, also one
  // that is stopping itself inside a tick right now and has not yet handed its object over.
  void JoinEveryThread()
  {
    std::unique_lock<std::mutex> lock(threadMutex);
    ++run;
    running = false;
    wake.notify_all();
    const auto self = std::this_thread::get_id();
    for (;;)
    {
      std::vector<std::thread> threads = std::move(finished);
      finished.clear();
      if (thread.joinable()) threads.push_back(std::move(thread));
      if (threads.empty())
      {
        const bool othersAlive = std::any_of(alive.begin(), alive.end(), [self](auto id) { return id != self; });
        if (!othersAlive) return;
        handedOver.wait(lock);
        continue;
      }
      lock.unlock();
      for (std::thread& t : threads)
      {
        if (t.get_id() == self)
          t.detach(); // a host that unloads the module from inside a tick: no thread can wait for itself
        else
          t.join();
      }
      lock.lock();
    }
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

// A library's destructor functions run before its static objects are destroyed: the timer's threads end here,
// before any of those objects can go from under a thread that still runs (one closing the last instance
// from inside its tick while the host unloads the library).
__attribute__((destructor)) void JoinTimerThreadsAtUnload()
{
  if (gState) gState->JoinEveryThread();
}

// Waits for threads that have been told to stop, except the calling one, which is kept for later.
void JoinStopped(std::vector<std::thread> threads)
{
  TimerState& state = State();
  for (std::thread& t : threads)
  {
    if (!t.joinable()) continue;
    if (t.get_id() == std::this_thread::get_id())
    {
      std::lock_guard<std::mutex> guard(state.threadMutex);
      state.finished.push_back(std::move(t));
      state.handedOver.notify_all();
    }
    else
    {
      t.join();
    }
  }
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
  TimerState& state = State();
  {
    UILockGuard lock(UILock());
    auto& joined = state.joined;
    joined.erase(std::remove(joined.begin(), joined.end(), plug), joined.end());
  }
  // A tick of the instance on another thread may be inside a call to the host, with the lock let go: the
  // instance stays whole until it has returned. (Left from inside its own tick, nothing is waited for: the
  // tick touches the instance no more once the host call that led here returns.)
  const auto busy = [&state, plug]
  {
    return std::any_of(state.ticking.begin(), state.ticking.end(), [plug](const Tick& t)
                       { return t.plug == plug && t.thread != std::this_thread::get_id(); });
  };
  {
    std::lock_guard<std::mutex> guard(state.tickMutex);
    if (!busy()) return;
  }
  UIUnlockedScope unlocked;
  std::unique_lock<std::mutex> wait(state.tickMutex);
  state.tickDone.wait(wait, [&busy] { return !busy(); });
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
  // An OnIdle may create or remove instances (it runs under the same recursive lock, and lets it go while it
  // calls the host): tick a snapshot and skip any instance that has left meanwhile.
  const std::vector<IPlugAPIBase*> snapshot = joined;
  for (IPlugAPIBase* plug : snapshot)
  {
    if (std::find(joined.begin(), joined.end(), plug) == joined.end() || plug->IdleOnHostLoop()) continue;
    const Tick tick{plug, std::this_thread::get_id()};
    {
      std::lock_guard<std::mutex> guard(state.tickMutex);
      state.ticking.push_back(tick);
    }
    plug->OnFormatIdle();
    // The format's idle work may have called the host, which may have closed the instance meanwhile.
    if (std::find(joined.begin(), joined.end(), plug) != joined.end()) plug->OnIdle();
    {
      std::lock_guard<std::mutex> guard(state.tickMutex);
      const auto it = std::find_if(state.ticking.begin(), state.ticking.end(), [&tick](const Tick& t)
                                   { return t.plug == tick.plug && t.thread == tick.thread; });
      if (it != state.ticking.end()) state.ticking.erase(it);
    }
    state.tickDone.notify_all();
  }
}

bool Timer::OnTimerThread()
{
  TimerState& state = State();
  std::lock_guard<std::mutex> guard(state.threadMutex);
  return std::find(state.alive.begin(), state.alive.end(), std::this_thread::get_id()) != state.alive.end();
}

void Timer::StartThread(int intervalMs)
{
  TimerState& state = State();
  std::vector<std::thread> stopped;
  {
    std::lock_guard<std::mutex> guard(state.threadMutex);
    if (state.running) return;
    stopped = std::move(state.finished);
    const unsigned run = ++state.run;
    const auto interval = std::chrono::milliseconds(intervalMs > 0 ? intervalMs : kIntervalMs);
    state.thread = std::thread(
        [interval, run, &state]()
        {
          std::unique_lock<std::mutex> wait(state.threadMutex);
          state.alive.push_back(std::this_thread::get_id());
          while (state.run == run)
          {
            if (state.wake.wait_for(wait, interval, [&state, run]() { return state.run != run; })) break;
            wait.unlock();
            TickAll();
            wait.lock();
          }
          state.alive.erase(std::find(state.alive.begin(), state.alive.end(), std::this_thread::get_id()));
          state.handedOver.notify_all();
        });
    // Named here rather than by the thread itself, so the name is there as soon as the thread is: a host's or
    // a debugger's thread list says whose thread it is.
    pthread_setname_np(state.thread.native_handle(), kThreadName);
    // Only once the thread exists: a creation that throws leaves the timer stopped, to be tried again.
    state.running = true;
  }
  JoinStopped(std::move(stopped));
}

// Must not be called while holding the module-wide lock: the thread may be waiting for it inside a tick.
void Timer::StopThread()
{
  TimerState& state = State();
  std::vector<std::thread> stopped;
  {
    std::lock_guard<std::mutex> guard(state.threadMutex);
    stopped = std::move(state.finished);
    if (state.running)
    {
      ++state.run;
      state.running = false;
      stopped.push_back(std::move(state.thread));
    }
  }
  state.wake.notify_all();
  // Stopped from inside a tick (a host that closes the last instance from a call the thread made), the
  // thread ends once the tick returns and is waited for later, never left to run on its own.
  JoinStopped(std::move(stopped));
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
