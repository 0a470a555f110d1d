#pragma once
// What a host of the contract suites checks in every call the plug-in makes into it: which thread made it
// (the host names its own threads), whether the plug-in held a lock of its own meanwhile, and whether the
// callback could take the host's own lock, which the host holds around its calls into the plug-in.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace varo::test
{

// The calling thread's name as the system lists it, and naming it (at most 15 characters).
std::string ThreadName();
void NameThread(const char* name);
// The names of every thread of this process.
std::vector<std::string> ProcessThreadNames();

// What one callback found.
struct ContractVerdict
{
  // The callback took the host's lock within the deadline: no thread of the host was stuck on the plug-in
  // while holding it.
  bool hostLockTaken = true;
  // A call into the plug-in that takes the plug-in's own lock, made meanwhile from another thread, came
  // back within the deadline: the plug-in held no lock of its own during the callback.
  bool pluginLockFree = true;
  bool Kept() const { return hostLockTaken && pluginLockFree; }
};

// The host's own lock: recursive, and fair (taken in the order asked for), so that a thread that holds it
// over and over, as a host's user-interface thread may around its editor requests, never starves another
// for long. Waiting for it past a deadline then means that its holder is stuck.
class HostLock
{
public:
  void lock() { try_lock_for(std::chrono::hours(24)); }
  bool try_lock_for(std::chrono::milliseconds deadline);
  void unlock();

private:
  void Advance();
  std::mutex mMutex;
  std::condition_variable mFree;
  std::thread::id mOwner;
  int mDepth = 0;
  unsigned long mNext = 0, mServing = 0;
  std::set<unsigned long> mAbandoned;
};

class HostContract
{
public:
  // lockedCall enters the plug-in through a call that takes the plug-in's own lock; it is made on a thread of
  // the checker's own.
  explicit HostContract(std::function<void()> lockedCall,
                        std::chrono::milliseconds deadline = std::chrono::seconds(2));
  ~HostContract();
  HostContract(const HostContract&) = delete;
  HostContract& operator=(const HostContract&) = delete;

  // The host's own lock: the host holds it around its calls into the plug-in.
  template <class Call> decltype(auto) IntoPlugin(Call&& call)
  {
    std::lock_guard<HostLock> hold(mHostLock);
    return call();
  }

  // Run by every callback: takes the host's lock, as hosts do in their callbacks, and probes the plug-in's.
  ContractVerdict Check();
  // No more probes: the plug-in is going away. Waits for a probe still inside it.
  void Stop();

private:
  void Probe();

  std::function<void()> mLockedCall;
  std::chrono::milliseconds mDeadline;
  HostLock mHostLock;
  std::mutex mMutex;
  std::condition_variable mChanged;
  unsigned mAsked = 0, mAnswered = 0;
  bool mStopping = false;
  std::thread mProber;
};

} // namespace varo::test
