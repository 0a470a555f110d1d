#include "platform/core/Locks.h"

namespace iplug
{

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

} // namespace iplug
