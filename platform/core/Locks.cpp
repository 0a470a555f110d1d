#include "platform/core/Locks.h"

namespace iplug
{

namespace
{
// A plain counter: a thread-local with a destructor would keep the module from unloading while any thread
// that took the lock lives on.
thread_local int tUILockDepth = 0;
} // namespace

std::recursive_mutex& UILock()
{
  static std::recursive_mutex lock;
  return lock;
}

std::mutex& CreationLock()
{
  static std::mutex lock;
  return lock;
}

UILockGuard::UILockGuard(std::recursive_mutex& lock) : mLock(lock)
{
  mLock.lock();
  ++tUILockDepth;
}

UILockGuard::~UILockGuard()
{
  --tUILockDepth;
  mLock.unlock();
}

int UILockDepth()
{
  return tUILockDepth;
}

UIUnlockedScope::UIUnlockedScope() : mDepth(tUILockDepth)
{
  for (int i = 0; i < mDepth; ++i) UILock().unlock();
  tUILockDepth = 0;
}

UIUnlockedScope::~UIUnlockedScope()
{
  for (int i = 0; i < mDepth; ++i) UILock().lock();
  tUILockDepth = mDepth;
}

} // namespace iplug
