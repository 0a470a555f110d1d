/*
 * Keeps the module-wide list of instance records behind one mutex, which each method holds for its
 * whole body. Records are appended with a fresh id and erased by id. Lookups give either a
 * position (-1 when absent) or a shared record (null when absent), so a caller still holding a
 * record keeps it alive after the list has dropped it.
 */
#include "plugin/InstanceRegistry.h"

#include <algorithm>

InstanceRegistry& InstanceRegistry::Get()
{
  // A function-local static is built once, on the first call, and C++ makes that first
  // construction thread-safe.
  static InstanceRegistry registry;
  return registry;
}

InstanceRegistry::RecordPtr InstanceRegistry::Add(const std::string& channelName)
{
  std::lock_guard<std::mutex> lock(mMutex);
  int id = 0;
  // With ids 0, 1 and 3 the new id is 4. Removing the highest id frees it for reuse: after 4 is
  // removed, the next Add gets 4 again.
  for (const auto& r : mRecords) id = std::max(id, r->Id + 1);
  auto record = std::make_shared<InstanceRecord>(id);
  // With an empty channel name, id 4 gets the name "Instance 4".
  record->Name = channelName.empty() ? "Instance " + std::to_string(id) : channelName;
  mRecords.push_back(record);
  return record;
}

void InstanceRegistry::Remove(int id)
{
  std::lock_guard<std::mutex> lock(mMutex);
  auto it = std::find_if(mRecords.begin(), mRecords.end(), [id](const RecordPtr& r) { return r->Id == id; });
  // Only the list's reference goes; anyone still holding the shared pointer keeps the record.
  if (it != mRecords.end()) mRecords.erase(it);
}

int InstanceRegistry::FindInstanceIndex(int id) const
{
  std::lock_guard<std::mutex> lock(mMutex);
  for (size_t i = 0; i < mRecords.size(); ++i)
    if (mRecords[i]->Id == id) return static_cast<int>(i);
  return -1;
}

int InstanceRegistry::PositionOf(const InstanceRecord* record) const
{
  std::lock_guard<std::mutex> lock(mMutex);
  // This compares addresses, not ids, so a record that has been removed gives -1 even when a newer
  // record carries the same id.
  for (size_t i = 0; i < mRecords.size(); ++i)
    if (mRecords[i].get() == record) return static_cast<int>(i);
  return -1;
}

int InstanceRegistry::Size() const
{
  std::lock_guard<std::mutex> lock(mMutex);
  return static_cast<int>(mRecords.size());
}

InstanceRegistry::RecordPtr InstanceRegistry::At(int position) const
{
  std::lock_guard<std::mutex> lock(mMutex);
  if (position < 0 || position >= static_cast<int>(mRecords.size())) return nullptr;
  return mRecords[position];
}

InstanceRegistry::RecordPtr InstanceRegistry::FindById(int id) const
{
  std::lock_guard<std::mutex> lock(mMutex);
  for (const auto& r : mRecords)
    if (r->Id == id) return r;
  return nullptr;
}

std::string InstanceRegistry::NameAt(int position) const
{
  std::lock_guard<std::mutex> lock(mMutex);
  if (position < 0 || position >= static_cast<int>(mRecords.size())) return {};
  return mRecords[position]->Name;
}

// An id that is not in the list changes nothing.
void InstanceRegistry::SetName(int id, const std::string& name)
{
  std::lock_guard<std::mutex> lock(mMutex);
  for (auto& r : mRecords)
    if (r->Id == id)
    {
      r->Name = name;
      return;
    }
}

std::vector<std::string> InstanceRegistry::Names() const
{
  std::lock_guard<std::mutex> lock(mMutex);
  std::vector<std::string> names;
  names.reserve(mRecords.size());
  // The names are copied while the lock is held, so the result is one consistent snapshot.
  for (const auto& r : mRecords) names.push_back(r->Name);
  return names;
}
