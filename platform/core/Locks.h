#pragma once

#include <mutex>

namespace iplug
{

// The module-wide lock for everything on the user-interface thread: creation, state get and set, controller
// calls, editor events and idle ticks of every instance of this module. Recursive, because a state restore
// may run a preset restore inside it. The audio thread never takes it.
std::recursive_mutex& UILock();

// Serialises construction of instances and guards nothing else.
std::mutex& CreationLock();

using UILockGuard = std::lock_guard<std::recursive_mutex>;

// Constructs one plug-in under the creation lock. The caller joins it to the idle timer afterwards.
template <class Plug, class... Args> Plug* NewPluginUnderCreationLock(Args&&... args)
{
  std::lock_guard<std::mutex> guard(CreationLock());
  return new Plug(std::forward<Args>(args)...);
}

} // namespace iplug
