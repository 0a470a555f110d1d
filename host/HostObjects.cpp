/*
 * Implements the host-side VST3 objects declared beside it. Every queryInterface goes through one
 * helper that answers only FUnknown and the object's own interface and hands out the object itself
 * without counting references. ByteStream shares one byte vector and one position between read,
 * write and seek. ParameterChanges keeps a pool of queues that is reused across blocks, with mUsed
 * marking how many are live, so clear() belongs between blocks. ComponentHandler guards its edit
 * list with a mutex and its restart state with atomics, so requests can be recorded on one thread
 * while another takes them.
 */
#include "host/HostObjects.h"

#include <algorithm>
#include <cstring>

using namespace Steinberg;

namespace varo::host
{

namespace
{
// Returns self with no addRef for FUnknown or Interface, which is harmless because these objects'
// counts are fixed at 1. Any other iid yields null and kNoInterface.
template <class Interface> tresult answer(Interface* self, const TUID iid, void** obj)
{
  if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Interface::iid))
  {
    *obj = self;
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}
} // namespace

tresult PLUGIN_API HostApplication::getName(Vst::String128 name)
{
  // At most 127 units are copied so the terminator still fits String128's 128 units. Each byte is
  // widened as unsigned, so a multi-byte UTF-8 name comes out as several separate characters
  // rather than being decoded.
  std::size_t i = 0;
  for (; i < mName.size() && i < 127; ++i)
    name[i] = static_cast<char16>(static_cast<unsigned char>(mName[i]));
  name[i] = 0;
  return kResultOk;
}

// obj is cleared so that a caller never keeps a stale pointer after the refusal.
tresult PLUGIN_API HostApplication::createInstance(TUID, TUID, void** obj)
{
  *obj = nullptr;
  return kNotImplemented;
}

tresult PLUGIN_API HostApplication::queryInterface(const TUID iid, void** obj)
{
  return answer<Vst::IHostApplication>(this, iid, obj);
}

tresult PLUGIN_API ByteStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
  // available goes negative when a seek put mPos past the end. The max with 0 then makes the read
  // deliver nothing instead of copying from beyond the buffer. Example: size 10, mPos 4, numBytes
  // 100 gives n = 6.
  int64 available = static_cast<int64>(mBytes.size()) - mPos;
  int64 n = std::max<int64>(0, std::min<int64>(numBytes, available));
  // With maxRead 4 the same read delivers 4 bytes, so a caller has to loop to get the rest.
  if (maxRead > 0) n = std::min<int64>(n, maxRead);
  if (n > 0) std::memcpy(buffer, mBytes.data() + mPos, static_cast<std::size_t>(n));
  mPos += n;
  if (numBytesRead) *numBytesRead = static_cast<int32>(n);
  // Like the SDK's memory stream, a short read at the end is no error.
  return readsReportError ? kResultFalse : kResultOk;
}

tresult PLUGIN_API ByteStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
  // A negative count is refused before it can be turned into a huge size_t.
  if (writesFail || numBytes < 0)
  {
    if (numBytesWritten) *numBytesWritten = 0;
    return kResultFalse;
  }
  // After a seek beyond the end, resize fills the gap with zeros so the bytes still land at mPos.
  auto end = static_cast<std::size_t>(mPos) + static_cast<std::size_t>(numBytes);
  if (mBytes.size() < end) mBytes.resize(end);
  std::memcpy(mBytes.data() + mPos, buffer, static_cast<std::size_t>(numBytes));
  mPos = static_cast<int64>(end);
  if (numBytesWritten) *numBytesWritten = numBytes;
  return kResultOk;
}

tresult PLUGIN_API ByteStream::seek(int64 pos, int32 mode, int64* result)
{
  // Any mode other than set or cur counts from the end.
  int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? mPos : static_cast<int64>(mBytes.size());
  int64 target = base + pos;
  // A negative target leaves the position unchanged. A target beyond the end is accepted: reads
  // there deliver nothing and writes grow the stream.
  if (target < 0) return kResultFalse;
  mPos = target;
  if (result) *result = mPos;
  return kResultOk;
}

tresult PLUGIN_API ByteStream::tell(int64* pos)
{
  if (!pos) return kInvalidArgument;
  *pos = mPos;
  return kResultOk;
}

tresult PLUGIN_API ByteStream::queryInterface(const TUID iid, void** obj)
{
  return answer<IBStream>(this, iid, obj);
}

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value)
{
  if (index < 0 || index >= getPointCount()) return kInvalidArgument;
  sampleOffset = mPoints[static_cast<std::size_t>(index)].first;
  value = mPoints[static_cast<std::size_t>(index)].second;
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index)
{
  // Points are appended in call order, with no sorting or merging by offset. index reports the new
  // point's position.
  index = getPointCount();
  mPoints.emplace_back(sampleOffset, value);
  return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID iid, void** obj)
{
  return answer<Vst::IParamValueQueue>(this, iid, obj);
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index)
{
  // Only the first mUsed queues are live. Queues beyond that are leftovers from earlier blocks,
  // kept for reuse.
  if (index < 0 || index >= mUsed) return nullptr;
  return &mQueues[static_cast<std::size_t>(index)];
}

Vst::IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const Vst::ParamID& id, int32& index)
{
  // A linear search, so a parameter never gets two queues in one block.
  for (int32 i = 0; i < mUsed; ++i)
  {
    if (mQueues[static_cast<std::size_t>(i)].mId == id)
    {
      index = i;
      return &mQueues[static_cast<std::size_t>(i)];
    }
  }
  // The pool grows only when every queue is in use. Otherwise a leftover queue is taken again.
  if (static_cast<std::size_t>(mUsed) == mQueues.size()) mQueues.emplace_back();
  auto& q = mQueues[static_cast<std::size_t>(mUsed)];
  q.mId = id;
  // Emptying the points here, when the queue is handed out again, is what clears it, because
  // clear() only resets mUsed.
  q.mPoints.clear();
  index = mUsed++;
  return &q;
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj)
{
  return answer<Vst::IParameterChanges>(this, iid, obj);
}

void ParameterChanges::add(Vst::ParamID id, int32 offset, double value)
{
  int32 index = 0;
  // index is the out parameter of both calls and its value is not kept. Example: add(7, 0, 0.5)
  // then add(7, 64, 0.6) leaves one queue for 7 holding two points.
  addParameterData(id, index)->addPoint(offset, value, index);
}

void ParameterChanges::clear()
{
  // Old points stay in the pool until addParameterData reuses their queue.
  mUsed = 0;
}

tresult PLUGIN_API ComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue value)
{
  std::lock_guard<std::mutex> lock(mMutex);
  mEdits.emplace_back(id, value);
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags)
{
  // Flags from several requests are ORed until takeRestartFlags swaps them out, while the count
  // keeps growing and is never reset.
  mRestartFlags.fetch_or(flags);
  mRestartCount.fetch_add(1);
  return kResultOk;
}

tresult PLUGIN_API ComponentHandler::queryInterface(const TUID iid, void** obj)
{
  return answer<Vst::IComponentHandler>(this, iid, obj);
}

std::vector<std::pair<Vst::ParamID, double>> ComponentHandler::takeEdits()
{
  std::lock_guard<std::mutex> lock(mMutex);
  // Returns every edit since the last call, in arrival order, and leaves the list empty, all under
  // the lock.
  return std::exchange(mEdits, {});
}

} // namespace varo::host
