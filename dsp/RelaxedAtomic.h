#pragma once

#include <atomic>

// A single value that one thread writes while another reads it at fixed points (a switch set by the
// parameter handler while a block runs). Every access is atomic without ordering, which is all such a
// value needs; on x86-64 it compiles to plain loads and stores. It reads and assigns like the plain
// value, so callers write `compressor.LimitMode = true`. Hot loops copy it to a local once per block.
template <typename T> class RelaxedAtomic
{
public:
  static_assert(std::atomic<T>::is_always_lock_free);

  constexpr RelaxedAtomic(T value = T{}) noexcept : Value(value) {}
  RelaxedAtomic(const RelaxedAtomic& other) noexcept : Value(other.load()) {}
  RelaxedAtomic& operator=(const RelaxedAtomic& other) noexcept
  {
    store(other.load());
    return *this;
  }
  RelaxedAtomic& operator=(T value) noexcept
  {
    store(value);
    return *this;
  }

  operator T() const noexcept { return load(); }
  T load() const noexcept { return Value.load(std::memory_order_relaxed); }
  void store(T value) noexcept { Value.store(value, std::memory_order_relaxed); }
  // Stores value only while the member still holds expected: a loop that works on a copy writes its
  // result back without overwriting what another thread wrote in the meantime (a reset wins).
  void StoreUnlessChanged(T expected, T value) noexcept
  {
    Value.compare_exchange_strong(expected, value, std::memory_order_relaxed);
  }

private:
  std::atomic<T> Value;
};
