/*
 * Appends to and reads from the chunk's byte vector, with every typed reader built on GetBytes and
 * every writer on PutBytes, so the bounds check in HasBytes and the size limit in PutBytes guard
 * all of them. Readers return the next position, which callers chain into the next Get, and a -1
 * passes up through each layer unchanged.
 */
#include "platform/core/IByteChunk.h"

#include <limits>

namespace iplug
{

// A null pointer, a size of 0 or below, or a total past INT32_MAX appends nothing, and the call
// still returns the current size.
int IByteChunk::PutBytes(const void* data, int size)
{
  // Sizes stay within the 32-bit positions every reader uses.
  if (size > 0 && data && static_cast<int64_t>(Size()) + size <= std::numeric_limits<int32_t>::max())
  {
    const auto* bytes = static_cast<const uint8_t*>(data);
    mBytes.insert(mBytes.end(), bytes, bytes + size);
  }
  return Size();
}

int IByteChunk::GetBytes(void* data, int size, int startPos) const
{
  if (!HasBytes(startPos, size)) return -1;
  // A size of 0 at a valid position copies nothing and returns startPos, so data may then be null.
  if (size > 0) std::memcpy(data, mBytes.data() + startPos, static_cast<size_t>(size));
  return startPos + size;
}

int IByteChunk::PutBigEndian32(uint32_t value)
{
  // Most significant byte first: 0x01020304 is stored as 01 02 03 04.
  const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                            static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  return PutBytes(bytes, 4);
}

int IByteChunk::GetBigEndian32(uint32_t* value, int startPos) const
{
  uint8_t bytes[4];
  const int pos = GetBytes(bytes, 4, startPos);
  if (pos < 0) return -1;
  *value = (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
           (static_cast<uint32_t>(bytes[2]) << 8) | static_cast<uint32_t>(bytes[3]);
  return pos;
}

int IByteChunk::PutBigEndianFloat(float value)
{
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return PutBigEndian32(bits);
}

int IByteChunk::GetBigEndianFloat(float* value, int startPos) const
{
  uint32_t bits = 0;
  const int pos = GetBigEndian32(&bits, startPos);
  if (pos < 0) return -1;
  std::memcpy(value, &bits, 4);
  return pos;
}

int IByteChunk::PutStr(const char* text)
{
  const size_t length = text ? std::strlen(text) : 0;
  // A string longer than INT32_MAX / 2 is cut to that many bytes.
  const int32_t n = static_cast<int32_t>(std::min<size_t>(length, std::numeric_limits<int32_t>::max() / 2));
  Put(&n);
  return PutBytes(text, n);
}

int IByteChunk::GetStr(std::string& text, int startPos) const
{
  int32_t n = 0;
  const int pos = Get(&n, startPos);
  if (pos < 0 || !HasBytes(pos, n)) return -1;
  text.assign(reinterpret_cast<const char*>(mBytes.data() + pos), static_cast<size_t>(n));
  return pos + n;
}

void IByteChunk::PutVersionHeader(IByteChunk& chunk)
{
  const uint32_t magic = kVersionMagic;
  const uint32_t version = kChunkVersion;
  chunk.Put(&magic);
  chunk.Put(&version);
}

int IByteChunk::GetVersionHeader(const IByteChunk& chunk, int startPos, int32_t& version)
{
  version = 0;
  uint32_t magic = 0;
  // A successful magic read proves startPos + 4 lies within the chunk, so the addition below
  // cannot overflow.
  if (chunk.Get(&magic, startPos) < 0 || magic != kVersionMagic) return startPos;
  return chunk.Get(&version, startPos + 4);
}

} // namespace iplug
