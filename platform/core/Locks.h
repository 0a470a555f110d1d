#pragma once

#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace iplug
{

// The module-wide lock for everything on the user-interface thread: creation, state get and set, controller
// calls, editor events and idle ticks of every instance of this module. Recursive, because a state restore
// may run a preset restore inside it. The audio thread never takes it.
std::recursive_mutex& UILock();

// Serialises construction of instances and guards nothing else.
std::mutex& CreationLock();

// Holds the module-wide lock for a scope, and counts how deep the calling thread holds it, so that a call
// into the host can let it go entirely (CallHost).
class UILockGuard
{
public:
  explicit UILockGuard(std::recursive_mutex& lock);
  ~UILockGuard();
  UILockGuard(const UILockGuard&) = delete;
  UILockGuard& operator=(const UILockGuard&) = delete;

private:
  std::recursive_mutex& mLock;
};

// How many UILockGuard scopes of the calling thread hold the module-wide lock now.
int UILockDepth();

// Lets go of the module-wide lock for a scope, however deep the calling thread holds it, and takes it back
// as deep as before at the scope's end.
class UIUnlockedScope
{
public:
  UIUnlockedScope();
  ~UIUnlockedScope();
  UIUnlockedScope(const UIUnlockedScope&) = delete;
  UIUnlockedScope& operator=(const UIUnlockedScope&) = delete;

private:
  int mDepth;
};

// Every call into the host goes through here. A host may hold a lock of its own while it calls into the
// plug-in and take that lock again in its callbacks: were ours held during the callback, the two threads
// could wait for each other for good. While the host has the call, other threads may enter the plug-in as
// the host itself could from inside the call, so the caller expects what it holds to have changed after it.
//
// The plug-in's own thread (the idle timer's, which names itself here while it runs), and whether the
// calling thread is it. Takes no lock: every call into the host asks, the audio thread's too.
void BecomeOwnThread();
// Only the thread that is marked clears the mark: a stopped timer thread that ends late leaves a newer one
// marked.
void LeaveOwnThread();
bool OnOwnThread();

// The plug-in's own thread is not the host's: the host never reaches the plug-in on it, and it never
// reaches the host. Closing an instance and leaving the module wait for that thread; were it inside a call
// into a host that holds its own lock around the close, neither would ever return. So the call is not made
// there, and the caller gets the empty answer (what the idle timer has for the host waits for the host's
// own threads: its loops, its edit idle, its process call).
template <class Call> decltype(auto) CallHost(Call&& call)
{
  using Answer = decltype(std::forward<Call>(call)());
  if (OnOwnThread())
  {
    if constexpr (std::is_void_v<Answer>)
      return;
    else
      return std::remove_cvref_t<Answer>{};
  }
  UIUnlockedScope unlocked;
  return std::forward<Call>(call)();
}

// Constructs one plug-in under the creation lock. The caller joins it to the idle timer afterwards.
template <class Plug, class... Args> Plug* NewPluginUnderCreationLock(Args&&... args)
{
  std::lock_guard<std::mutex> guard(CreationLock());
  return new Plug(std::forward<Args>(args)...);
}

} // namespace iplug
