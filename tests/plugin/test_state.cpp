/*
 * Checks how a plugin state is saved and restored. A state block is a 4-byte length followed by
 * JSON text with the keys in alphabetical order, holding normalized parameter values by name plus
 * the editor's width, height and scale. SetState returns the end position it read to, or a
 * negative value when it fails. A failed restore leaves the parameters and the editor size
 * untouched. A block whose length field does not fit is read instead as the older format of plain
 * doubles, one per parameter. After each restore, MirrorMatchesParams confirms that every change
 * reached the mirror.
 */
#include "VaroTestUtil.h"

#include <cstring>

using namespace varotest;
using iplug::ChangeSource;
using iplug::IByteChunk;

namespace
{
// Counts OnParamChange reports by source. Varo is final, so reports are observed through their effect:
// every report writes the mirror, so a mirror slot that differs from its parameter means "not reported".
bool MirrorMatchesParams(Varo& v)
{
  // The comparison is exact, so even a rounding difference between mirror and parameter counts as
  // an unreported change.
  for (int i = 0; i < kNumParams; ++i)
    if (v.Mirror(i) != v.GetParam(i)->GetNormalized()) return false;
  return true;
}

// The default tail supplies scale, width and height. Without width the block is rejected, as the
// damaged cases show.
std::string ParamsJson(const std::string& elements,
                       const std::string& rest = R"(,"scale":1.0,"width":800,"height":300)")
{
  return R"({"params":[)" + elements + "]" + rest + "}";
}
} // namespace

TEST_F(VaroTest, DefaultStateTextMatchesGoldenFile)
{
  auto host = MakeVaro();
  IByteChunk chunk;
  ASSERT_TRUE(host->GetState(chunk));
  const std::string text = TextOf(chunk);
  // The block is a 4-byte length field plus the text, with no terminator.
  EXPECT_EQ(chunk.Size(), 4 + static_cast<int>(text.size()));
  ExpectGolden("default_state.json", text);
  // The constructor's slot 0 holds the same block.
  EXPECT_EQ(host->Plug().GetPreset(0)->Chunk, chunk);
}

TEST_F(VaroTest, StateRoundTripRestoresEveryParameterAndEditorSize)
{
  auto a = MakeVaro();
  // Eighteen plain values, one per parameter in index order.
  const double values[kNumParams] = {55, 0, 1, 37, -13, 1, 1, 0, 3, 0, 1, -12.3, 4.5, 0, 80, 20, 2.7, 1};
  for (int i = 0; i < kNumParams; ++i) a->Plug().GetParam(i)->Set(values[i]);
  a->Plug().SetEditorSize(1000, 375, 1.25f);
  IByteChunk chunk;
  ASSERT_TRUE(a->GetState(chunk));
  const std::string text = TextOf(chunk);
  // Gain 55 is stored normalized as 0.55, and "height" sorts before "params".
  EXPECT_EQ(text.rfind(R"({"height":375,"params":[{"name":"Gain","value":0.55},)", 0), 0u);
  EXPECT_NE(text.find(R"(],"scale":1.25,"version":"1.1.2","width":1000})"), std::string::npos);
  a.reset();

  auto b = MakeVaro();
  // A full read returns the chunk's size.
  EXPECT_EQ(b->SetState(chunk), chunk.Size());
  for (int i = 0; i < kNumParams; ++i) EXPECT_NEAR(b->Plug().GetParam(i)->Value(), values[i], 1e-9) << i;
  EXPECT_EQ(b->Plug().GetEditorWidth(), 1000);
  EXPECT_EQ(b->Plug().GetEditorHeight(), 375);
  EXPECT_EQ(b->Plug().GetEditorScale(), 1.25f);
  EXPECT_TRUE(MirrorMatchesParams(V(*b)));
  // The input-gain mirror slot holds a linear factor: -12.3 dB gives 10^(-12.3/20) ≈ 0.243.
  EXPECT_NEAR(V(*b).Mirror(Varo::kMirrorInputGain), std::pow(10.0, -12.3 / 20.0), 1e-12);
}

TEST_F(VaroTest, PartialUnknownAndRepeatedNamesSetOnlyWhatTheyName)
{
  auto host = MakeVaro();
  const std::vector<double> before = ParamValues(*host);
  // Unknown names (even with a value of the wrong type) are skipped; a repeated name: the later wins.
  const std::string text = ParamsJson(R"({"name":"Mode","value":1.0},{"name":"Nope","value":true},)"
                                      R"({"name":"Gain","value":0.1},{"name":"Mode","value":0.6667})");
  const IByteChunk chunk = BlockOf(text);
  // The second argument is the start position. Mode's last entry, 0.6667, maps to step 2, and Gain
  // 0.1 maps to 10.
  EXPECT_EQ(host->SetState(chunk, 0), chunk.Size());
  std::vector<double> expected = before;
  expected[kGain] = 10;
  expected[kMode] = 2;
  EXPECT_EQ(ParamValues(*host), expected);
  EXPECT_TRUE(MirrorMatchesParams(V(*host)));
}

TEST_F(VaroTest, ByteOrderMarkAndStartPositionAreHonoured)
{
  auto host = MakeVaro();
  IByteChunk chunk;
  // The six header bytes sit before the block, and a start position of 6 skips them.
  chunk.PutBytes("HEADER", 6);
  // The byte-order mark is part of the text and is counted in the length n.
  const std::string text = "\xEF\xBB\xBF" + ParamsJson(R"({"name":"Bypass","value":1})");
  const int32_t n = static_cast<int32_t>(text.size());
  chunk.Put(&n);
  chunk.PutBytes(text.data(), n);
  chunk.PutBytes("tail", 4);
  // The result is the end of the block, 6 + 4 + n. The trailing "tail" bytes are not read.
  EXPECT_EQ(host->SetState(chunk, 6), 6 + 4 + n);
  EXPECT_EQ(host->Plug().GetParam(kBypass)->Value(), 1.0);
}

TEST_F(VaroTest, TextCutByNulInsideTheLengthIsParsedUpToTheNul)
{
  auto host = MakeVaro();
  std::string text = ParamsJson(R"({"name":"Hiss","value":1})");
  const size_t parsed = text.size();
  // The length covers the NUL and the 8 bytes after it. Parsing stops at the NUL, but the whole
  // length is still consumed.
  text += std::string("\0garbage", 8);
  const IByteChunk chunk = BlockOf(text);
  EXPECT_EQ(host->SetState(chunk), static_cast<int>(4 + parsed + 8));
  EXPECT_EQ(host->Plug().GetParam(kHiss)->Value(), 1.0);
}

TEST_F(VaroTest, DamagedStateChangesNothingAndFails)
{
  const std::string good = ParamsJson(R"({"name":"Gain","value":0.9})");
  // Long enough to be mistaken for 18 plain values when its length field overshoots.
  std::string elements;
  for (const ParamInfo& p : kParamTable)
    elements += (elements.empty() ? "" : ",") + std::string(R"({"name":")") + p.name + R"(","value":0.5})";
  const std::string full = ParamsJson(elements);
  const std::string fullWithMark = "\xEF\xBB\xBF" + full;
  const struct
  {
    const char* what;
    IByteChunk chunk;
  } cases[] = {
      {"empty chunk", IByteChunk{}},
      {"three bytes",
       []
       {
         IByteChunk c;
         c.PutBytes("\x01\x02\x03", 3);
         return c;
       }()},
      {"length past the end", BlockOf(good, static_cast<int32_t>(good.size()) + 1)},
      {"long block, length past the end", BlockOf(full, static_cast<int32_t>(full.size()) + 1)},
      {"long block with byte-order mark, length past the end",
       BlockOf(fullWithMark, static_cast<int32_t>(fullWithMark.size()) + 1)},
      {"not json", BlockOf("this is no json")},
      {"trailing garbage", BlockOf(good + "x")},
      {"{}", BlockOf("{}")},
      {"array at top", BlockOf("[1,2]")},
      {"params is an object", BlockOf(R"({"params":{"a":1},"scale":1.0,"width":800,"height":300})")},
      {"params is a scalar", BlockOf(R"({"params":3,"scale":1.0,"width":800,"height":300})")},
      {"element not an object", BlockOf(ParamsJson(R"({"name":"Gain","value":0.9},7)"))},
      {"name missing", BlockOf(ParamsJson(R"({"name":"Gain","value":0.9},{"value":0.2})"))},
      {"name not a string", BlockOf(ParamsJson(R"({"name":"Gain","value":0.9},{"name":5,"value":0.2})"))},
      {"value is a boolean",
       BlockOf(ParamsJson(R"({"name":"Gain","value":0.9},{"name":"Bypass","value":true})"))},
      {"value is a string", BlockOf(ParamsJson(R"({"name":"Gain","value":"0.9"})"))},
      {"value missing", BlockOf(ParamsJson(R"({"name":"Gain"})"))},
      {"width missing",
       BlockOf(ParamsJson(R"({"name":"Gain","value":0.9})", R"(,"scale":1.0,"height":300)"))},
      {"width a string",
       BlockOf(ParamsJson(R"({"name":"Gain","value":0.9})", R"(,"scale":1.0,"width":"800","height":300)"))},
      {"height too large",
       BlockOf(ParamsJson(R"({"name":"Gain","value":0.9})", R"(,"scale":1.0,"width":800,"height":3e12)"))},
      {"scale null",
       BlockOf(ParamsJson(R"({"name":"Gain","value":0.9})", R"(,"scale":null,"width":800,"height":300)"))},
      {"short plain values",
       []
       {
         IByteChunk c;
         // Only ten doubles (80 bytes), short of the 144 bytes that plain values need. Only the
         // first value is 50; the rest are zero.
         const double v[10] = {50};
         c.PutBytes(v, sizeof(v));
         return c;
       }()},
  };
  auto host = MakeVaro();
  // A non-default size, so any partial write to the editor size would show.
  host->Plug().SetEditorSize(640, 240, 0.8f);
  const std::vector<double> before = ParamValues(*host);
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    // Every case must fail, and the parameters and editor size must stay as they were.
    EXPECT_LT(host->SetState(c.chunk), 0);
    EXPECT_EQ(ParamValues(*host), before);
    EXPECT_EQ(host->Plug().GetEditorWidth(), 640);
    EXPECT_EQ(host->Plug().GetEditorHeight(), 240);
    EXPECT_EQ(host->Plug().GetEditorScale(), 0.8f);
  }
  EXPECT_TRUE(MirrorMatchesParams(V(*host)));
  // A negative start position is rejected outright.
  EXPECT_LT(host->Plug().RestoreSerializedState(BlockOf(good), -1), 0);
  EXPECT_EQ(ParamValues(*host), before);
}

TEST_F(VaroTest, WidthHeightAndScaleAcceptNumbersAndBooleans)
{
  auto host = MakeVaro();
  // A block without "params" is accepted here. true reads as 1 and 812.9 truncates to 812.
  const IByteChunk chunk = BlockOf(R"({"height":true,"scale":2,"width":812.9})");
  EXPECT_EQ(host->SetState(chunk), chunk.Size());
  EXPECT_EQ(host->Plug().GetEditorWidth(), 812);
  EXPECT_EQ(host->Plug().GetEditorHeight(), 1);
  EXPECT_EQ(host->Plug().GetEditorScale(), 2.f);
}

TEST_F(VaroTest, PlainValuesReadAsTheOlderFormat)
{
  auto host = MakeVaro();
  // A factory preset's bytes, handed over at an offset inside a larger chunk.
  IByteChunk chunk;
  chunk.PutBytes("xx", 2);
  chunk.PutChunk(host->Plug().GetPreset(9)->Chunk);
  chunk.PutBytes("more", 4);
  // Factory preset slot 9 holds 144 bytes, eighteen doubles of 8 bytes each, so reading from
  // position 2 ends at 146. Slot 0 is the default state, so slot 9 is kFactoryPresets[8].
  EXPECT_EQ(host->SetState(chunk, 2), 2 + 144);
  const FactoryPreset& p = kFactoryPresets[8];
  for (int i = 0; i < kNumParams; ++i) EXPECT_EQ(host->Plug().GetParam(i)->Value(), p.values[i]) << i;
  EXPECT_EQ(host->Plug().GetParam(kMode)->Value(), kModeDualMono);
  EXPECT_TRUE(MirrorMatchesParams(V(*host)));

  // A length that overshoots the chunk, without JSON behind it, is the first word of plain values.
  IByteChunk plain;
  // The odd first value must come back unrounded, which shows the bytes were read as doubles.
  const double values[kNumParams] = {33.0000001, 0, 0, 50, -8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0};
  plain.PutBytes(values, sizeof(values));
  int32_t first = 0;
  plain.Get(&first, 0);
  // The first four bytes, read as a length, exceed the 144 available. That is what sends the chunk
  // down the plain-values path.
  ASSERT_GT(first, 144);
  EXPECT_EQ(host->SetState(plain), 144);
  EXPECT_EQ(host->Plug().GetParam(kGain)->Value(), values[kGain]);
  EXPECT_EQ(host->Plug().GetParam(kPeakReduction)->Value(), 50.0);
}
