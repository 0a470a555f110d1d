#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace iplug
{

// Edits made on the plug-in's own timer thread, kept for a call of the host's that can take them (its next
// processing call, or a loop of its own): the latest value of each parameter. Lock-free and without
// allocation after construction, so the audio thread can hand them over.
//
// Each parameter counts its kept edits; an edit is handed over, or forgotten, by raising the count that the
// host is known to have up to it. A host edit made since forgets the older edit kept here, and an edit the
// host could not take stays kept until it can.
class DeferredEdits
{
public:
  explicit DeferredEdits(int nParams)
      : mCount(nParams > 0 ? static_cast<size_t>(nParams) : 0), mSlots(new Slot[mCount + 1])
  {
  }

  // False for a parameter it does not know.
  bool Keep(int paramIdx, double normalizedValue)
  {
    if (paramIdx < 0 || static_cast<size_t>(paramIdx) >= mCount) return false;
    Slot& slot = mSlots[static_cast<size_t>(paramIdx)];
    slot.value.store(normalizedValue, std::memory_order_relaxed);
    slot.kept.fetch_add(1, std::memory_order_release);
    mAny.store(true, std::memory_order_release);
    return true;
  }

  // The host has edited the parameter since: an older value kept here would arrive after its own.
  void Forget(int paramIdx)
  {
    if (paramIdx < 0 || static_cast<size_t>(paramIdx) >= mCount) return;
    Slot& slot = mSlots[static_cast<size_t>(paramIdx)];
    Raise(slot.done, slot.kept.load(std::memory_order_acquire));
  }

  bool IsKept(int paramIdx) const
  {
    if (paramIdx < 0 || static_cast<size_t>(paramIdx) >= mCount) return false;
    const Slot& slot = mSlots[static_cast<size_t>(paramIdx)];
    return slot.kept.load(std::memory_order_acquire) > slot.done.load(std::memory_order_acquire);
  }

  // Calls tell(paramIdx, normalizedValue) for every edit kept; tell answers whether the host took it. Those
  // taken are done with; the others stay kept for the next hand-over.
  template <class Tell> void HandOver(Tell&& tell)
  {
    if (!mAny.exchange(false, std::memory_order_acq_rel)) return;
    for (size_t i = 0; i < mCount; ++i)
    {
      Slot& slot = mSlots[i];
      const uint64_t kept = slot.kept.load(std::memory_order_acquire);
      if (kept <= slot.done.load(std::memory_order_acquire)) continue;
      // The value is at least as new as the count read (it is stored first); a newer one may go twice.
      if (tell(static_cast<int>(i), slot.value.load(std::memory_order_relaxed)))
        Raise(slot.done, kept);
      else
        mAny.store(true, std::memory_order_release);
    }
  }

private:
  struct Slot
  {
    std::atomic<double> value{0.};
    std::atomic<uint64_t> kept{0};
    std::atomic<uint64_t> done{0};
  };

  static void Raise(std::atomic<uint64_t>& count, uint64_t to)
  {
    uint64_t now = count.load(std::memory_order_relaxed);
    while (now < to && !count.compare_exchange_weak(now, to, std::memory_order_acq_rel)) {}
  }

  size_t mCount;
  std::unique_ptr<Slot[]> mSlots;
  std::atomic<bool> mAny{false};
};

} // namespace iplug
