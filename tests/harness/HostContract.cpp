/*
 * Implements the thread-naming helpers, a fair recursive ticket lock, and the checker that probes
 * the plug-in's lock from a thread of its own. Check first takes the host lock with a deadline,
 * then raises mAsked and waits for the prober thread to run lockedCall and set mAnswered to the
 * same number. Stop waits until the two counters agree before it ends the prober, which the
 * destructor then joins. mAsked, mAnswered and mStopping, guarded by mMutex and signalled through
 * mChanged, are the only state the prober and its callers share.
 */
#include "tests/harness/HostContract.h"

#include <dirent.h>
#include <pthread.h>

#include <fstream>

namespace varo::test
{

std::string ThreadName()
{
  // Zeroed, so a failed call gives an empty name.
  char name[32] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

void NameThread(const char* name)
{
  pthread_setname_np(pthread_self(), name);
}

std::vector<std::string> ProcessThreadNames()
{
  std::vector<std::string> names;
  if (DIR* tasks = opendir("/proc/self/task"))
  {
    while (const dirent* entry = readdir(tasks))
    {
      // Skips "." and "..".
      if (entry->d_name[0] == '.') continue;
      std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
      std::string name;
      // comm holds the name and a newline, which getline drops.
      if (std::getline(comm, name)) names.push_back(name);
    }
    closedir(tasks);
  }
  return names;
}

bool HostLock::try_lock_for(std::chrono::milliseconds deadline)
{
  std::unique_lock<std::mutex> lock(mMutex);
  // A re-entry by the holder takes no ticket, and only the depth grows.
  if (mDepth > 0 && mOwner == std::this_thread::get_id())
  {
    ++mDepth;
    return true;
  }
  // Tickets are served in the order they were taken: callers holding 0, 1 and 2 get the lock in
  // that order.
  const unsigned long ticket = mNext++;
  if (!mFree.wait_for(lock, deadline, [&] { return mDepth == 0 && mServing == ticket; }))
  {
    // Given up: the ticket is passed over when its turn comes.
    mAbandoned.insert(ticket);
    Advance();
    return false;
  }
  mOwner = std::this_thread::get_id();
  mDepth = 1;
  return true;
}

void HostLock::unlock()
{
  std::lock_guard<std::mutex> lock(mMutex);
  // Only the outermost unlock of a nested hold releases the lock.
  if (--mDepth > 0) return;
  mOwner = {};
  ++mServing;
  Advance();
}

// Skips the abandoned tickets at the head of the queue: if 4 is served next but was given up, 5
// gets the turn.
void HostLock::Advance()
{
  while (mDepth == 0 && mAbandoned.erase(mServing)) ++mServing;
  // notify_all, because each waiter checks for its own ticket and a single wake-up could reach the
  // wrong one.
  mFree.notify_all();
}

// mProber is the last member declared, so every field it reads is built before the thread starts.
HostContract::HostContract(std::function<void()> lockedCall, std::chrono::milliseconds deadline)
    : mLockedCall(std::move(lockedCall)), mDeadline(deadline), mProber([this] { Probe(); })
{
}

HostContract::~HostContract()
{
  // The prober only leaves its loop once mStopping is set, so a join without Stop would never
  // return.
  Stop();
  mProber.join();
}

void HostContract::Stop()
{
  std::unique_lock<std::mutex> lock(mMutex);
  // A probe still inside the plug-in finishes first: the plug-in may go as soon as this returns.
  mChanged.wait(lock, [this] { return mAsked == mAnswered; });
  mStopping = true;
  mChanged.notify_all();
}

void HostContract::Probe()
{
  NameThread("host-probe");
  std::unique_lock<std::mutex> lock(mMutex);
  for (;;)
  {
    mChanged.wait(lock, [this] { return mStopping || mAsked != mAnswered; });
    if (mStopping) return;
    const unsigned asked = mAsked;
    // Unlocked during the call, so Check's wait_for can time out while the plug-in keeps the
    // prober stuck.
    lock.unlock();
    mLockedCall();
    lock.lock();
    mAnswered = asked;
    mChanged.notify_all();
  }
}

ContractVerdict HostContract::Check()
{
  ContractVerdict verdict;
  verdict.hostLockTaken = mHostLock.try_lock_for(mDeadline);
  // Unlocks on every return path below, but only when the lock was taken.
  struct Release
  {
    HostLock& lock;
    bool taken;
    ~Release()
    {
      if (taken) lock.unlock();
    }
  } release{mHostLock, verdict.hostLockTaken};
  std::unique_lock<std::mutex> lock(mMutex);
  if (mStopping) return verdict;
  // A probe still stuck from an earlier callback: the plug-in has held its lock since.
  if (mAsked != mAnswered)
  {
    verdict.pluginLockFree = false;
    return verdict;
  }
  // Only one request is ever outstanding: from 3 answered, this asks 4, and the prober answers 4.
  const unsigned asked = ++mAsked;
  mChanged.notify_all();
  // On a timeout mAsked stays ahead of mAnswered, so every later Check reports the plug-in's lock
  // as held until the stuck probe returns.
  verdict.pluginLockFree =
      mChanged.wait_for(lock, mDeadline, [this, asked] { return mStopping || mAnswered == asked; });
  return verdict;
}

} // namespace varo::test
