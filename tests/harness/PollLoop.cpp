/*
 * Keeps fd handlers and timers in vectors, each known by an id from one counter. RunOnce waits in
 * poll() for the shorter of maxWaitMs and the time until the earliest timer is due. It then runs
 * the handlers of ready descriptors and the timers that are due. RunUntil repeats RunOnce in
 * slices of at most 50 ms until its condition holds or its deadline passes.
 */
#include "tests/harness/PollLoop.h"

#include <poll.h>

#include <algorithm>

namespace varo::test
{

int PollLoop::AddFd(int fd, Callback callback)
{
  // Fd and timer ids come from one counter and are never reused.
  const int id = mNextId++;
  mFds.push_back({id, fd, std::move(callback)});
  return id;
}

void PollLoop::RemoveFd(int id)
{
  mFds.erase(std::remove_if(mFds.begin(), mFds.end(), [id](const Fd& f) { return f.id == id; }), mFds.end());
}

int PollLoop::AddTimer(int intervalMs, Callback callback)
{
  const int id = mNextId++;
  // A zero or negative interval becomes 1 ms.
  const auto interval = std::chrono::milliseconds(std::max(1, intervalMs));
  mTimers.push_back({id, interval, Clock::now() + interval, std::move(callback)});
  return id;
}

void PollLoop::RemoveTimer(int id)
{
  mTimers.erase(std::remove_if(mTimers.begin(), mTimers.end(), [id](const Timer& t) { return t.id == id; }),
                mTimers.end());
}

void PollLoop::RunOnce(int maxWaitMs)
{
  mThread = std::this_thread::get_id();
  auto now = Clock::now();
  auto wait = std::chrono::milliseconds(std::max(0, maxWaitMs));
  // With maxWaitMs 50 and a timer due in 12 ms, poll waits 12 ms; an overdue timer makes the wait
  // 0.
  for (const Timer& t : mTimers)
    wait = std::min(wait, std::max(std::chrono::milliseconds(0),
                                   std::chrono::duration_cast<std::chrono::milliseconds>(t.due - now)));
  std::vector<pollfd> fds;
  std::vector<int> ids;
  for (const Fd& f : mFds)
  {
    fds.push_back({f.fd, POLLIN, 0});
    ids.push_back(f.id);
  }
  ::poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
  // Callbacks may add or remove entries: each is looked up again by its id before it runs.
  for (size_t i = 0; i < fds.size(); ++i)
  {
    // A hangup or an error also runs the handler, so it can see that its descriptor has ended.
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    auto it = std::find_if(mFds.begin(), mFds.end(), [&](const Fd& f) { return f.id == ids[i]; });
    if (it == mFds.end()) continue;
    // Copied first, so a callback that removes its own entry does not destroy the function it is
    // running in.
    Callback callback = it->callback;
    callback();
  }
  now = Clock::now();
  std::vector<int> due;
  // The due ids are gathered before any timer runs, because the callbacks may change mTimers.
  for (const Timer& t : mTimers)
    if (t.due <= now) due.push_back(t.id);
  for (int id : due)
  {
    auto it = std::find_if(mTimers.begin(), mTimers.end(), [id](const Timer& t) { return t.id == id; });
    if (it == mTimers.end()) continue;
    // The next tick counts from now: a slow round does not make a burst of catching-up ticks.
    it->due = now + it->interval;
    Callback callback = it->callback;
    callback();
  }
}

bool PollLoop::RunUntil(const std::function<bool()>& done, int timeoutMs)
{
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;)
  {
    // Checked before the first round, so a condition that already holds returns without polling.
    if (done()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // One last check when the time is up, so a condition met during the final round still counts.
    if (left <= 0) return done();
    // The 50 ms cap makes done() be checked at least that often, even when no event or timer
    // arrives.
    RunOnce(static_cast<int>(std::min<long long>(left, 50)));
  }
}

} // namespace varo::test
