// The byte chunk's readers, at positions and sizes the input chooses, checked against what they promise:
// a read succeeds exactly when its bytes lie inside the chunk, returns the position after them, and leaves
// its destination untouched when it fails; what a writer appends reads back the same.
//
// Header: byte 0 is the number of reads (x % 32); each read takes nine more header-like bytes from the
// front (operation, 32-bit position, 32-bit size, little-endian); the rest is the chunk.

#include "FuzzSupport.h"

#include <cstring>
#include <limits>

using namespace varo::fuzz;
using iplug::IByteChunk;

namespace
{

// Each read takes nine header bytes: the operation byte, then the position word at offset 1 and
// the size word at offset 5, as RunOperation reads them.
constexpr size_t kOperationBytes = 9;
// Destinations are filled with this pattern before a read, so bytes a read should not touch can be
// told from bytes it wrote.
constexpr uint8_t kFiller = 0x5A;

// The operation byte picks one of these as x % kNumOperations (9); e.g. byte 12 gives 12 % 9 = 3,
// kGetBigEndian32.
enum Operation
{
  kGetBytes,
  kGetInt32,
  kGetDouble,
  kGetBigEndian32,
  kGetBigEndianFloat,
  kGetStr,
  kGetVersionHeader,
  kHasBytes,
  kPutAndRead,
  kNumOperations
};

// The four bytes sit at any offset of the input, so they are copied out rather than read through a
// cast pointer.
int32_t Word(const uint8_t* bytes)
{
  int32_t v = 0;
  std::memcpy(&v, bytes, 4);
  return v;
}

// Whether size bytes lie at pos of a chunk of the given size, in wide arithmetic.
bool Inside(int64_t chunkSize, int64_t pos, int64_t size)
{
  // Wide arithmetic keeps pos + size from wrapping: pos 2147483647 with size 4 gives 2147483651,
  // past any chunk, where 32-bit ints would wrap negative and pass.
  return pos >= 0 && size >= 0 && pos + size <= chunkSize;
}

void CheckRead(const IByteChunk& chunk, int pos, int size, int result, const char* what)
{
  const bool inside = Inside(chunk.Size(), pos, size);
  // A read must give the position after its bytes, or -1; e.g. a 10-byte chunk read 4 bytes at 8
  // ends at 12 > 10, so -1.
  FUZZ_REQUIRE(result == (inside ? pos + size : -1),
               std::string(what) + " at " + std::to_string(pos) + " gave " + std::to_string(result));
}

// Both the destination and the expected value start as filler; expected takes the chunk's bytes
// only on success, so one memcmp checks the read value and that a failed read left the destination
// alone.
template <class T> void CheckPlainRead(const IByteChunk& chunk, int pos, const char* what)
{
  T value;
  std::memset(&value, kFiller, sizeof value);
  const int result = chunk.Get(&value, pos);
  CheckRead(chunk, pos, sizeof(T), result, what);
  T expected;
  std::memset(&expected, kFiller, sizeof expected);
  if (result >= 0) std::memcpy(&expected, chunk.GetData() + pos, sizeof expected);
  FUZZ_REQUIRE(std::memcmp(&value, &expected, sizeof value) == 0, std::string(what) + " read other bytes");
}

void RunOperation(const IByteChunk& chunk, const uint8_t* op)
{
  const int pos = Word(op + 1);
  const int size = Word(op + 5);
  switch (op[0] % kNumOperations)
  {
  case kGetBytes:
  {
    // A read that cannot succeed gets a small destination: a write into it would not go unnoticed.
    const bool canFit = size >= 0 && size <= chunk.Size();
    // The 16 filler bytes past the requested size catch a write beyond it; a size that cannot fit
    // gets only those 16.
    std::vector<uint8_t> out(static_cast<size_t>(canFit ? size : 0) + 16, kFiller);
    const int result = chunk.GetBytes(out.data(), size, pos);
    CheckRead(chunk, pos, size, result, "GetBytes");
    for (size_t i = 0; i < out.size(); ++i)
    {
      // Only the first size bytes of a successful read may differ from the filler; all others must
      // stay filler.
      const bool read = result >= 0 && i < static_cast<size_t>(size);
      FUZZ_REQUIRE(out[i] == (read ? chunk.GetData()[static_cast<size_t>(pos) + i] : kFiller),
                   "GetBytes wrote outside what it read");
    }
    break;
  }
  case kGetInt32:
    CheckPlainRead<int32_t>(chunk, pos, "Get<int32>");
    break;
  case kGetDouble:
    CheckPlainRead<double>(chunk, pos, "Get<double>");
    break;
  case kGetBigEndian32:
  {
    uint32_t value = 0x5A5A5A5A;
    const int result = chunk.GetBigEndian32(&value, pos);
    CheckRead(chunk, pos, 4, result, "GetBigEndian32");
    if (result >= 0)
    {
      const uint8_t* b = chunk.GetData() + pos;
      // The expected value is built most significant byte first, independent of the machine's byte
      // order.
      FUZZ_REQUIRE(value == (uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3]),
                   "GetBigEndian32 read another value");
    }
    else
    {
      FUZZ_REQUIRE(value == 0x5A5A5A5A, "a failed GetBigEndian32 changed its destination");
    }
    break;
  }
  case kGetBigEndianFloat:
  {
    float value = 1.5f;
    const int result = chunk.GetBigEndianFloat(&value, pos);
    CheckRead(chunk, pos, 4, result, "GetBigEndianFloat");
    // A successful float read is only checked for its position here.
    if (result < 0) FUZZ_REQUIRE(value == 1.5f, "a failed GetBigEndianFloat changed its destination");
    break;
  }
  case kGetStr:
  {
    std::string text = "untouched";
    const int result = chunk.GetStr(text, pos);
    int32_t length = -1;
    const bool hasLength = Inside(chunk.Size(), pos, 4);
    if (hasLength) std::memcpy(&length, chunk.GetData() + pos, 4);
    // The text needs its 4-byte length and then that many bytes; a negative length fails through
    // Inside's size >= 0.
    const bool fits = hasLength && Inside(chunk.Size(), int64_t{pos} + 4, length);
    FUZZ_REQUIRE(result == (fits ? pos + 4 + length : -1), "GetStr gave the wrong position");
    if (fits)
      FUZZ_REQUIRE(text == std::string(reinterpret_cast<const char*>(chunk.GetData()) + pos + 4,
                                       static_cast<size_t>(length)),
                   "GetStr read another text");
    else
      FUZZ_REQUIRE(text == "untouched", "a failed GetStr changed its text");
    break;
  }
  case kGetVersionHeader:
  {
    int32_t version = 77;
    const int result = IByteChunk::GetVersionHeader(chunk, pos, version);
    // Without the "tffp" magic the chunk is a bare state: the position stays and the version reads
    // as 0.
    const bool magic = Inside(chunk.Size(), pos, 4) && std::memcmp(chunk.GetData() + pos, "tffp", 4) == 0;
    if (!magic)
    {
      FUZZ_REQUIRE(result == pos && version == 0, "a bare state's version header was misread");
    }
    else
    {
      // With the magic, the header is 8 bytes (magic, then a 32-bit version); a cut header must
      // give -1 and leave the version at 0.
      const bool whole = Inside(chunk.Size(), pos, 8);
      FUZZ_REQUIRE(result == (whole ? pos + 8 : -1), "a version header gave the wrong position");
      int32_t expected = 0;
      if (whole) std::memcpy(&expected, chunk.GetData() + pos + 4, 4);
      FUZZ_REQUIRE(version == expected, "a version header gave the wrong version");
    }
    break;
  }
  case kHasBytes:
    FUZZ_REQUIRE(chunk.HasBytes(pos, size) == Inside(chunk.Size(), pos, size), "HasBytes misjudged a range");
    break;
  case kPutAndRead:
  {
    // What the writers append reads back the same, after whatever the chunk held.
    IByteChunk copy = chunk;
    const int start = copy.Size();
    // At most 255 bytes of the chunk's front; PutStr takes the C string, so the text ends at its
    // first NUL, hence the comparison with text.c_str() below.
    const std::string text(
        reinterpret_cast<const char*>(chunk.GetData()),
        std::min<size_t>(static_cast<size_t>(chunk.Size()), static_cast<size_t>(size & 0xff)));
    copy.PutStr(text.c_str());
    copy.PutBigEndian32(static_cast<uint32_t>(pos));
    const double d = static_cast<double>(size) / 3.0;
    copy.Put(&d);
    std::string readText;
    uint32_t readWord = 0;
    double readDouble = 0.0;
    // Each read starts where the one before ended; a -1 carries through the chain and fails the
    // end check.
    int at = copy.GetStr(readText, start);
    at = copy.GetBigEndian32(&readWord, at);
    at = copy.Get(&readDouble, at);
    FUZZ_REQUIRE(at == copy.Size(), "appended values did not read back to the end");
    FUZZ_REQUIRE(readText == std::string(text.c_str()) && readWord == static_cast<uint32_t>(pos) &&
                     readDouble == d,
                 "appended values read back differently");
    break;
  }
  default:
    break;
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
  // Each seed header is a read count followed by nine-byte groups; the fxp seed reads a big-endian
  // word at 16, then a version header at 60.
  WriteSeedsIfAsked({
      {"state", {1, kGetStr, 0, 0, 0, 0, 0, 0, 0, 0}, GoldenFile("vst3/default-state.bin")},
      {"fxp",
       {2, kGetBigEndian32, 16, 0, 0, 0, 0, 0, 0, 0, kGetVersionHeader, 60, 0, 0, 0, 0, 0, 0, 0},
       GoldenFile("plugin/preset3.fxp")},
      {"bank", {1, kPutAndRead, 0, 0, 0, 0, 255, 0, 0, 0}, GoldenFile("plugin/factory_bank.bin")},
  });
  RunFixedInputsIfAsked(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  // An empty input has no count byte.
  if (size == 0) return 0;
  // The count is cut to the whole groups present: 20 bytes with a first byte of 40 give min(40 %
  // 32, 19 / 9) = 2 reads, a 19-byte header and a 1-byte chunk.
  const size_t operations = std::min<size_t>(data[0] % 32, (size - 1) / kOperationBytes);
  const size_t headerBytes = 1 + operations * kOperationBytes;
  const Input in(data, size, headerBytes);
  const IByteChunk chunk = in.PayloadChunk();
  FUZZ_REQUIRE(chunk.Size() == static_cast<int>(in.PayloadSize()), "the chunk did not take every byte");
  // Operation i starts at byte 1 + 9i of the raw input, inside the header that Input set aside.
  for (size_t i = 0; i < operations; ++i) RunOperation(chunk, data + 1 + i * kOperationBytes);
  return 0;
}
