#pragma once
// For the stand-in plug-in classes of the format tests: whether a construction runs with the module's
// creation lock held, as seen from another thread (the constructing thread could take it again itself).

#include "platform/core/Locks.h"

#include <thread>

namespace varo::test
{

inline bool CreationLockFreeFromAnotherThread()
{
  bool free = false;
  std::thread probe(
      [&free]
      {
        free = iplug::CreationLock().try_lock();
        if (free) iplug::CreationLock().unlock();
      });
  probe.join();
  return free;
}

} // namespace varo::test
