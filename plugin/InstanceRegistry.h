#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plugin/VaroTables.h"

// One entry of the module-wide instance list: what every instance's editor can see of, and write
// into, every other instance.
//
// Synchronisation: the list itself (append, erase, positions, names) is guarded by the registry's
// mutex, which only user-interface work takes. Records live on the heap, are allocated on the
// user-interface thread and are shared (std::shared_ptr) between the list and whoever is using them,
// so an erase never frees a record under a reader. The audio thread never searches the list: an
// instance keeps a plain pointer to its own record, valid from registration to removal (both happen
// while no block can run), and every field the audio thread writes or reads is an atomic used without
// ordering constraints. So the audio side takes no lock and allocates nothing.
struct InstanceRecord
{
  explicit InstanceRecord(int id) : Id(id) {}
  InstanceRecord(const InstanceRecord&) = delete;
  InstanceRecord& operator=(const InstanceRecord&) = delete;

  const int Id;
  std::array<std::atomic<double>, kNumParams> Values{};
  std::string Name; // guarded by the registry mutex
  std::atomic<double> InputLevelL{0.0};
  std::atomic<double> InputLevelR{0.0};
  std::atomic<double> OutputLevelL{0.0};
  std::atomic<double> OutputLevelR{0.0};
  std::atomic<double> GainReduction{1.0};

  // Bit i is set (after Values[i] was stored) when another instance's editor wrote Values[i]. The
  // owner applies only flagged values, so a value its own audio thread has stored in the parameter
  // but not yet in the record is never taken for a remote edit and reverted.
  std::atomic<uint32_t> RemoteEdits{0};
  static_assert(kNumParams <= std::numeric_limits<uint32_t>::digits, "RemoteEdits has a bit for every parameter");

  void StoreRemote(int index, double value)
  {
    Values[index].store(value, std::memory_order_relaxed);
    RemoteEdits.fetch_or(1u << index, std::memory_order_release);
  }
  uint32_t TakeRemoteEdits() { return RemoteEdits.exchange(0, std::memory_order_acquire); }
};

class InstanceRegistry
{
public:
  using RecordPtr = std::shared_ptr<InstanceRecord>;

  // The registry of this deliverable module.
  static InstanceRegistry& Get();

  // Appends a record with id 0 for an empty list, else the largest id + 1. Name: the channel name
  // when non-empty, else "Instance <id>".
  RecordPtr Add(const std::string& channelName);
  // Erases the first record with this id; nothing when there is none.
  void Remove(int id);

  // Position of the first record with this id, or -1.
  int FindInstanceIndex(int id) const;
  // Position of this very record, or -1 once it has been removed.
  int PositionOf(const InstanceRecord* record) const;
  int Size() const;
  // The record at a position, or null when the position lies outside the list.
  RecordPtr At(int position) const;
  RecordPtr FindById(int id) const;

  std::string NameAt(int position) const;
  void SetName(int id, const std::string& name);
  std::vector<std::string> Names() const;

private:
  mutable std::mutex mMutex;
  std::vector<RecordPtr> mRecords;
};
