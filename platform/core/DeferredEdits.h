#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

namespace iplug
{

// Edits made on the plug-in's own timer thread, kept for the host's next processing call: the latest value
// of each parameter and a flag. Lock-free and without allocation after construction, so the audio thread
// can hand them over.
class DeferredEdits
{
public:
  explicit DeferredEdits(int nParams)
      : mCount(nParams > 0 ? static_cast<size_t>(nParams) : 0), mValues(new std::atomic<double>[mCount + 1]),
        mKept(new std::atomic<bool>[mCount + 1])
  {
    for (size_t i = 0; i < mCount; ++i)
    {
      mValues[i].store(0.);
      mKept[i].store(false);
    }
  }

  // False for a parameter it does not know.
  bool Keep(int paramIdx, double normalizedValue)
  {
    if (paramIdx < 0 || static_cast<size_t>(paramIdx) >= mCount) return false;
    mValues[static_cast<size_t>(paramIdx)].store(normalizedValue, std::memory_order_relaxed);
    mKept[static_cast<size_t>(paramIdx)].store(true, std::memory_order_release);
    mAny.store(true, std::memory_order_release);
    return true;
  }

  // An edit told another way since: the older value kept here would arrive after it.
  void Forget(int paramIdx)
  {
    if (paramIdx >= 0 && static_cast<size_t>(paramIdx) < mCount)
      mKept[static_cast<size_t>(paramIdx)].store(false, std::memory_order_relaxed);
  }

  // Calls tell(paramIdx, normalizedValue) for every edit kept, and forgets them.
  template <class Tell> void HandOver(Tell&& tell)
  {
    if (!mAny.exchange(false, std::memory_order_acq_rel)) return;
    for (size_t i = 0; i < mCount; ++i)
      if (mKept[i].exchange(false, std::memory_order_acq_rel))
        tell(static_cast<int>(i), mValues[i].load(std::memory_order_relaxed));
  }

private:
  size_t mCount;
  std::unique_ptr<std::atomic<double>[]> mValues;
  std::unique_ptr<std::atomic<bool>[]> mKept;
  std::atomic<bool> mAny{false};
};

} // namespace iplug
