/*
 * Tests IByteChunk's typed, string and big-endian readers and writers, its version header, and the
 * 12-byte editor-size record of IEditorDelegate. Each reader returns the position after what it
 * read, or -1 when the bytes are missing or the position is negative, and on -1 leaves its target
 * as it was. The editor record is checked both empty and after a restore, and a short or
 * negatively placed record must leave the stored size unchanged.
 */
#include "platform/core/IByteChunk.h"
#include "platform/core/IEditorDelegate.h"

#include <gtest/gtest.h>

#include <climits>

using iplug::IByteChunk;

TEST(ByteChunk, ReadersReturnNextPositionOrMinusOneWithoutOverflow)
{
  IByteChunk chunk;
  const int32_t a = 7;
  const double b = -0.5;
  chunk.Put(&a);
  chunk.Put(&b);
  // Values are packed with no padding: 4 bytes for the int32_t and 8 for the double.
  ASSERT_EQ(chunk.Size(), 12);

  int32_t ra = 0;
  double rb = 0.;
  EXPECT_EQ(chunk.Get(&ra, 0), 4);
  EXPECT_EQ(chunk.Get(&rb, 4), 12);
  EXPECT_EQ(ra, 7);
  EXPECT_EQ(rb, -0.5);

  // Short, negative and near-INT_MAX positions give -1 and leave the target untouched.
  for (int pos : {5, 9, 12, 13, -1, -4, INT_MIN, INT_MAX - 2, INT_MAX})
  {
    SCOPED_TRACE(pos);
    // Reading a double at 5 needs bytes 5 to 12, one past the end. At INT_MAX - 2, position plus 8
    // would overflow int, and the read must still give -1.
    double untouched = 42.;
    EXPECT_EQ(chunk.Get(&untouched, pos), -1);
    EXPECT_EQ(untouched, 42.);
  }
  EXPECT_FALSE(chunk.HasBytes(8, INT_MAX));
  EXPECT_FALSE(chunk.HasBytes(0, -1));
  // Zero bytes at the very end count as present.
  EXPECT_TRUE(chunk.HasBytes(12, 0));
}

TEST(ByteChunk, StringsRejectNegativeAndOverlongLengths)
{
  IByteChunk chunk;
  chunk.PutStr("preset");
  std::string text;
  // The string is stored as a 4-byte length and its 6 characters, so the next position is 10.
  EXPECT_EQ(chunk.GetStr(text, 0), 10);
  EXPECT_EQ(text, "preset");

  for (int32_t length : {-1, INT_MIN, 7, INT_MAX})
  {
    SCOPED_TRACE(length);
    IByteChunk bad;
    // Negative lengths, a length of 7 over only 6 bytes, and INT_MAX (where position plus length
    // would overflow) must all give -1.
    bad.Put(&length);
    bad.PutBytes("abcdef", 6);
    std::string untouched = "keep";
    EXPECT_EQ(bad.GetStr(untouched, 0), -1);
    EXPECT_EQ(untouched, "keep");
  }
}

TEST(ByteChunk, BigEndianFieldsAndVersionHeader)
{
  IByteChunk chunk;
  chunk.PutBigEndian32(0x39785367);
  chunk.PutBigEndianFloat(0.5f);
  IByteChunk::PutVersionHeader(chunk);
  // The two big-endian fields come first, then the version header: four tag bytes followed by the
  // version, big-endian. That makes 16 bytes in all.
  const uint8_t expected[] = {'9', 'x', 'S', 'g', 0x3f, 0, 0, 0, 't', 'f', 'f', 'p', 0, 0, 1, 0};
  ASSERT_EQ(chunk.Size(), 16);
  EXPECT_EQ(0, std::memcmp(chunk.GetData(), expected, 16));

  uint32_t id = 0;
  float f = 0.f;
  EXPECT_EQ(chunk.GetBigEndian32(&id, 0), 4);
  EXPECT_EQ(chunk.GetBigEndianFloat(&f, 4), 8);
  EXPECT_EQ(id, 0x39785367u);
  EXPECT_EQ(f, 0.5f);

  // Header found, no header (a bare state starts where the header would), and a header cut short.
  int32_t version = -5;
  EXPECT_EQ(IByteChunk::GetVersionHeader(chunk, 8, version), 16);
  EXPECT_EQ(version, 0x00010000);
  // With no tag at position 0, the reader returns the same position and a version of 0, so a state
  // without a header is read from where the header would start.
  EXPECT_EQ(IByteChunk::GetVersionHeader(chunk, 0, version), 0);
  EXPECT_EQ(version, 0);
  EXPECT_EQ(IByteChunk::GetVersionHeader(chunk, -1, version), -1);
  for (int size : {4, 7})
  {
    IByteChunk cut;
    cut.PutBytes(chunk.GetData() + 8, size);
    version = -5;
    // A tag followed by fewer than four version bytes fails, but the version is still reset to 0.
    EXPECT_EQ(IByteChunk::GetVersionHeader(cut, 0, version), -1) << size;
    EXPECT_EQ(version, 0);
  }
}

TEST(EditorSizeRecord, TwelveBytesRememberedWhileClosedAndShortRecordsRefused)
{
  iplug::IEditorDelegate delegate(0);
  IByteChunk empty;
  delegate.SerializeEditorSize(empty);
  // The record holds width and height as int32_t and the scale as a float. All are zero before any
  // editor is opened or restored.
  ASSERT_EQ(empty.Size(), 12);
  const uint8_t zeros[12] = {};
  EXPECT_EQ(0, std::memcmp(empty.GetData(), zeros, 12)); // nothing opened or restored yet

  IByteChunk record;
  const int32_t w = 1000, h = 375;
  const float s = 1.25f;
  record.Put(&w);
  record.Put(&h);
  record.Put(&s);
  EXPECT_EQ(delegate.UnserializeEditorSize(record, 0), 12);
  EXPECT_EQ(delegate.GetEditorWidth(), 1000);
  EXPECT_EQ(delegate.GetEditorHeight(), 375);
  EXPECT_EQ(delegate.GetEditorScale(), 1.25f);

  IByteChunk shortRecord;
  shortRecord.PutBytes(record.GetData(), 11);
  // A known size is set first so that the refused reads can be seen to change nothing.
  delegate.SetEditorSize(800, 300, 1.f);
  EXPECT_EQ(delegate.UnserializeEditorSize(shortRecord, 0), -1);
  EXPECT_EQ(delegate.UnserializeEditorSize(record, -3), -1);
  EXPECT_EQ(delegate.GetEditorWidth(), 800);
}
