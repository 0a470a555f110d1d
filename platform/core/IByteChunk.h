#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace iplug
{

// A growable byte buffer for every state container. Positions are 32-bit signed integers; every reader takes
// a start position and returns the position after what it read, or -1 when the data ran short (or the start
// position was negative). No reader moves past the end, and no position arithmetic can overflow.
class IByteChunk
{
public:
  IByteChunk() = default;

  int Size() const { return static_cast<int>(mBytes.size()); }
  bool Empty() const { return mBytes.empty(); }
  const uint8_t* GetData() const { return mBytes.data(); }
  uint8_t* GetData() { return mBytes.data(); }
  void Clear() { mBytes.clear(); }
  void Resize(int size) { mBytes.resize(size > 0 ? static_cast<size_t>(size) : 0u); }

  // True when size bytes lie at startPos (both non-negative).
  bool HasBytes(int startPos, int size) const
  {
    return startPos >= 0 && size >= 0 &&
           static_cast<int64_t>(startPos) + size <= static_cast<int64_t>(Size());
  }

  // Appends size bytes; returns the new size.
  int PutBytes(const void* data, int size);
  // Copies size bytes at startPos into data; returns startPos + size, or -1 (data untouched).
  int GetBytes(void* data, int size, int startPos) const;

  // Plain values in the machine's order (little-endian on every target we build for).
  template <class T> int Put(const T* value)
  {
    static_assert(std::is_trivially_copyable_v<T>);
    return PutBytes(value, static_cast<int>(sizeof(T)));
  }
  template <class T> int Get(T* value, int startPos) const
  {
    static_assert(std::is_trivially_copyable_v<T>);
    return GetBytes(value, static_cast<int>(sizeof(T)), startPos);
  }

  // Big-endian 32-bit integers and floats (preset-file headers).
  int PutBigEndian32(uint32_t value);
  int GetBigEndian32(uint32_t* value, int startPos) const;
  int PutBigEndianFloat(float value);
  int GetBigEndianFloat(float* value, int startPos) const;

  // A string as a 32-bit length followed by its bytes, no terminator.
  int PutStr(const char* text);
  // Reads a string written by PutStr; a length below 0 or past the end gives -1 and leaves text untouched.
  int GetStr(std::string& text, int startPos) const;

  // Appends all bytes of another chunk.
  int PutChunk(const IByteChunk& other) { return PutBytes(other.GetData(), other.Size()); }

  // The 8-byte version header ("tffp", then the chunk version 0x00010000) in front of the state inside
  // preset files and VST2 chunks.
  static constexpr uint32_t kVersionMagic = 0x70666674; // "tffp" read little-endian
  static constexpr uint32_t kChunkVersion = 0x00010000;
  static void PutVersionHeader(IByteChunk& chunk);
  // Reads a version header at startPos as chunk readers need it. "tffp" with all 8 bytes: version := the
  // second word, returns startPos + 8. "tffp" with fewer than 8 bytes: a damaged header, version := 0,
  // returns -1. No "tffp" (a bare state): version := 0, returns startPos (-1 stays -1).
  static int GetVersionHeader(const IByteChunk& chunk, int startPos, int32_t& version);

  bool operator==(const IByteChunk& other) const { return mBytes == other.mBytes; }

private:
  std::vector<uint8_t> mBytes;
};

} // namespace iplug
