#pragma once
// The host's event loop in miniature: handlers for readable file descriptors and repeating timers,
// driven by poll() on the thread that runs it.

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace varo::test
{

class PollLoop
{
public:
  using Callback = std::function<void()>;

  // Handlers and timers are known by the id these return; removing one during a callback is safe.
  int AddFd(int fd, Callback callback);
  void RemoveFd(int id);
  int AddTimer(int intervalMs, Callback callback);
  void RemoveTimer(int id);
  size_t NumFds() const { return mFds.size(); }
  size_t NumTimers() const { return mTimers.size(); }

  // Runs handlers and timers until done() holds (checked after each round) or timeoutMs passes;
  // returns whether done() held.
  bool RunUntil(const std::function<bool()>& done, int timeoutMs = 5000);
  // One round: waits at most until the next timer is due (or maxWaitMs) and runs what is ready.
  void RunOnce(int maxWaitMs);
  // The thread that last ran the loop.
  std::thread::id Thread() const { return mThread; }

private:
  using Clock = std::chrono::steady_clock;
  struct Fd
  {
    int id, fd;
    Callback callback;
  };
  struct Timer
  {
    int id;
    std::chrono::milliseconds interval;
    Clock::time_point due;
    Callback callback;
  };
  std::vector<Fd> mFds;
  std::vector<Timer> mTimers;
  int mNextId = 1;
  std::thread::id mThread;
};

} // namespace varo::test
