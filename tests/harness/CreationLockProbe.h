#pragma once
// For the format tests and their stand-in plug-in classes: whether a construction runs with the module's
// creation lock held, as seen from another thread (the constructing thread could take it again itself),
// and whether a failed one left a lock held.

#include "platform/core/Locks.h"

#include <gtest/gtest.h>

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

// After a failed creation: neither the creation lock nor the user-interface lock is left held.
inline void ExpectNoLockHeld()
{
  EXPECT_TRUE(iplug::CreationLock().try_lock());
  iplug::CreationLock().unlock();
  EXPECT_TRUE(iplug::UILock().try_lock());
  iplug::UILock().unlock();
}

} // namespace varo::test
