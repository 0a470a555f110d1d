#include "platform/core/Locks.h"

#include <atomic>
#include <thread>

namespace iplug
{

namespace
{
// Which thread holds the lock, and how deep: only the holder changes the depth, and another thread only
// ever finds itself not to be the holder. (No thread-local storage: the deliverables link nothing more for
// it, and nothing of it outlives the module.)
std::atomic<std::thread::id> gHolder{};
int gDepth = 0;
// The idle timer's thread while it runs: a new one starts only after the one before was waited for.
std::atomic<std::thread::id> gOwnThread{};
} // namespace

void BecomeOwnThread()
{
  gOwnThread.store(std::this_thread::get_id());
}

void LeaveOwnThread()
{
  std::thread::id self = std::this_thread::get_id();
  gOwnThread.compare_exchange_strong(self, std::thread::id());
}

bool OnOwnThread()
{
  return gOwnThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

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
  gHolder.store(std::this_thread::get_id(), std::memory_order_relaxed);
  ++gDepth;
}

UILockGuard::~UILockGuard()
{
  if (--gDepth == 0) gHolder.store(std::thread::id(), std::memory_order_relaxed);
  mLock.unlock();
}

int UILockDepth()
{
  return gHolder.load(std::memory_order_relaxed) == std::this_thread::get_id() ? gDepth : 0;
}

UIUnlockedScope::UIUnlockedScope() : mDepth(UILockDepth())
{
  if (mDepth == 0) return;
  gDepth = 0;
  gHolder.store(std::thread::id(), std::memory_order_relaxed);
  for (int i = 0; i < mDepth; ++i) UILock().unlock();
}

UIUnlockedScope::~UIUnlockedScope()
{
  if (mDepth == 0) return;
  for (int i = 0; i < mDepth; ++i) UILock().lock();
  gHolder.store(std::this_thread::get_id(), std::memory_order_relaxed);
  gDepth = mDepth;
}

} // namespace iplug
