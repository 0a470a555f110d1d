/*
 * Checks how Varo's presets move: restoring a slot by editor message, writing and reading a
 * single-preset file, and serialising a whole bank, plus what damaged or unusual input does.
 * Results are compared with stored fixture files or with a second instance from MakeVaro. Every
 * damaged case must be rejected with no change to parameter values or preset names.
 */
#include "VaroTestUtil.h"

#include <cstdio>
#include <cstring>

using namespace varotest;
using iplug::IByteChunk;

namespace
{
uint32_t BigEndianAt(const std::string& bytes, size_t pos)
{
  // Reads four bytes, most significant first. Each char goes through uint8_t so that a byte above
  // 0x7f is not sign-extended into the upper bits.
  return (uint32_t(uint8_t(bytes[pos])) << 24) | (uint32_t(uint8_t(bytes[pos + 1])) << 16) |
         (uint32_t(uint8_t(bytes[pos + 2])) << 8) | uint32_t(uint8_t(bytes[pos + 3]));
}

void SendPath(iplug::TestHost& host, int msg, const std::string& path)
{
  // The size counts the terminating zero, so the path arrives as a C string.
  host.SendMessageFromUI(msg, -1, static_cast<int>(path.size() + 1), path.c_str());
}

void RestoreViaMessage(iplug::TestHost& host, int32_t index)
{
  // The message data is the four bytes of the index in native order.
  host.SendMessageFromUI(MsgRestorePreset, -1, 4, &index);
}

IByteChunk ChunkOf(const std::string& bytes)
{
  IByteChunk c;
  c.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
  return c;
}

} // namespace

TEST_F(VaroTest, RestorePresetMessage)
{
  auto host = MakeVaro();
  RestoreViaMessage(*host, 4);
  EXPECT_EQ(host->Plug().GetCurrentPresetIdx(), 4);
  // Factory slot 4 sets the target to -10, which shows that the restore took effect.
  EXPECT_EQ(host->Plug().GetParam(kGainReductionTarget)->Value(), -10.0);
  const std::vector<double> before = ParamValues(*host);
  // -1 and 11 lie outside slots 0..10, so both must be ignored, leaving the slot index and every
  // value unchanged.
  for (int32_t bad : {-1, 11})
  {
    RestoreViaMessage(*host, bad);
    EXPECT_EQ(host->Plug().GetCurrentPresetIdx(), 4);
    EXPECT_EQ(ParamValues(*host), before);
  }
  RestoreViaMessage(*host, 0); // the constructor's defaults, through JSON
  EXPECT_EQ(host->Plug().GetCurrentPresetIdx(), 0);
  for (int i = 0; i < kNumParams; ++i)
    EXPECT_EQ(host->Plug().GetParam(i)->Value(), kParamTable[i].defaultValue) << i;
  // Both a text-entered message and an unknown id report true.
  EXPECT_TRUE(host->Plug().HandleEditorMessage(MsgTextEntered, 0, 5, "text"));
  EXPECT_TRUE(host->Plug().HandleEditorMessage(12345, 0, 0, nullptr));
}

TEST_F(VaroTest, PresetFileSaveMatchesGoldenAndLoadsBack)
{
  const std::string path = OutputPath("preset3.fxp");
  // Removes any earlier file, so ReadFile sees only what this save writes.
  std::remove(path.c_str());
  auto a = MakeVaro();
  ASSERT_TRUE(a->RestorePreset(3));
  SendPath(*a, MsgSavePresetFile, path);
  const std::string bytes = ReadFile(path);
  ExpectGolden("preset3.fxp", bytes);

  // Header: the byte size is that of the whole file; the 28-byte name has no terminator.
  ASSERT_GT(bytes.size(), 72u);
  // The four bytes at offset 68 are the state text's length in native order, and the file must end
  // right after that text, at 72 + n.
  int32_t n = 0;
  std::memcpy(&n, bytes.data() + 68, 4);
  EXPECT_EQ(bytes.size(), 72u + static_cast<size_t>(n));
  EXPECT_EQ(bytes.substr(0, 4), "CcnK");
  EXPECT_EQ(BigEndianAt(bytes, 4), bytes.size());
  EXPECT_EQ(bytes.substr(8, 4), "FPCh");
  EXPECT_EQ(BigEndianAt(bytes, 12), 1u);
  EXPECT_EQ(bytes.substr(16, 4), "9xSg");
  EXPECT_EQ(BigEndianAt(bytes, 20), 10102u);
  // 18 is the parameter count.
  EXPECT_EQ(BigEndianAt(bytes, 24), 18u);
  // The slot name "all auto normal compression more grit" is cut to its first 28 characters, which
  // end in a space.
  EXPECT_EQ(bytes.substr(28, 28), "all auto normal compression ");
  // Bytes 56..59 give the size of everything that follows them.
  EXPECT_EQ(BigEndianAt(bytes, 56), bytes.size() - 60);
  EXPECT_EQ(bytes.substr(60, 4), "tffp");

  // Loading into another instance restores the state and renames its current slot.
  auto b = MakeVaro();
  SendPath(*b, MsgLoadPresetFile, path);
  EXPECT_EQ(ParamValues(*b), ParamValues(*a));
  // The loaded name replaces that of the current slot, 0, and the slot index stays 0.
  EXPECT_STREQ(b->Plug().GetPresetName(0), "all auto normal compression ");
  EXPECT_EQ(b->Plug().GetCurrentPresetIdx(), 0);
  std::remove(path.c_str());
}

TEST_F(VaroTest, PresetFileVariantsAndDamage)
{
  auto host = MakeVaro();
  const std::string good = ReadFile(DataPath("preset3.fxp"));
  ASSERT_GT(good.size(), 72u);
  // The inner chunk may start directly with the state block.
  std::string direct = good.substr(0, 60) + good.substr(68);
  EXPECT_TRUE(host->Plug().LoadPresetFileBytes(ChunkOf(direct)));
  // Preset 3 sets the automatic gain target to 3.0, which shows that the state was applied.
  EXPECT_EQ(host->Plug().GetParam(kAutoGainTarget)->Value(), 3.0);

  auto fresh = MakeVaro();
  const std::vector<double> before = ParamValues(*fresh);
  std::string otherId = good;
  // Byte 19 is the last byte of the four-byte identifier at offset 16.
  otherId[19] = 'x';
  std::string badJson = good;
  // Replaces the last byte of the file, which is the last character of the JSON text.
  badJson[good.size() - 1] = ']';
  // The "FxCk" case keeps only bytes 12..59, a 60-byte file with no parameter values at all.
  const struct
  {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"header only", good.substr(0, 60)},
      {"cut inside the state", good.substr(0, good.size() - 10)},
      {"other unique id", otherId},
      {"wrong magic", "CcnX" + good.substr(4)},
      {"neither chunk nor parameter mode", good.substr(0, 8) + "FBCh" + good.substr(12)},
      {"damaged json", badJson},
      {"parameter mode with too few floats", good.substr(0, 8) + "FxCk" + good.substr(12, 48)},
  };
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    // The same instance takes every case in turn, so a rejected load that left a partial change
    // would also show in the cases after it.
    EXPECT_FALSE(fresh->Plug().LoadPresetFileBytes(ChunkOf(c.bytes)));
    EXPECT_EQ(ParamValues(*fresh), before);
    EXPECT_STREQ(fresh->Plug().GetPresetName(0), "Empty");
  }
}

TEST_F(VaroTest, SavingToAnUnopenablePathFails)
{
  auto host = MakeVaro();
  const std::string path = OutputPath("no-such-dir/x.fxp");
  EXPECT_FALSE(host->Plug().SavePresetFile(path.c_str()));
  EXPECT_FALSE(host->Plug().SavePresetFile(""));
  SendPath(*host, MsgSavePresetFile, path);
  EXPECT_TRUE(ReadFile(path).empty());
  EXPECT_FALSE(host->Plug().LoadPresetFile(path.c_str()));
}

TEST_F(VaroTest, BankMatchesGoldenAndReadsBack)
{
  auto a = MakeVaro();
  IByteChunk bank;
  ASSERT_TRUE(a->Plug().SerializePresets(bank));
  const std::string bytes(reinterpret_cast<const char*>(bank.GetData()), static_cast<size_t>(bank.Size()));
  ExpectGolden("factory_bank.bin", bytes);

  // Walk the layout: slot 0 a state block, slots 1 to 10 plain doubles, each ending where the next name
  // begins.
  int pos = 0;
  // Each slot is a name string, a made byte and a state. Slot 0's state is a four-byte length
  // followed by its text, the others are 144 bytes, and MeasureSerializedState must give the same
  // size.
  for (int slot = 0; slot < kNumPresets; ++slot)
  {
    std::string name;
    pos = bank.GetStr(name, pos);
    ASSERT_GE(pos, 0);
    EXPECT_EQ(name, a->Plug().GetPresetName(slot));
    uint8_t made = 0;
    pos = bank.Get(&made, pos);
    EXPECT_EQ(made, 1);
    const int size = slot == 0 ? 4 + static_cast<int>(TextOf(bank, pos).size()) : 144;
    EXPECT_EQ(a->Plug().MeasureSerializedState(bank, pos), size) << slot;
    pos += size;
  }
  // The eleven slots must account for every byte of the bank.
  EXPECT_EQ(pos, bank.Size());

  auto b = MakeVaro();
  // The return value is the position after the last slot, here the bank's full size.
  EXPECT_EQ(b->Plug().UnserializePresets(bank, 0), bank.Size());
  for (int slot = 0; slot < kNumPresets; ++slot)
    EXPECT_STREQ(b->Plug().GetPresetName(slot), a->Plug().GetPresetName(slot));
  EXPECT_EQ(ParamValues(*b), ParamValues(*a));
}

TEST_F(VaroTest, DamagedBanksChangeNothing)
{
  auto a = MakeVaro();
  IByteChunk good;
  ASSERT_TRUE(a->Plug().SerializePresets(good));
  const std::string bytes(reinterpret_cast<const char*>(good.GetData()), static_cast<size_t>(good.Size()));
  // Overwrites the first four bytes, the length of slot 0's name, in native order.
  auto withLength = [&](int32_t length)
  {
    std::string b = bytes;
    std::memcpy(b.data(), &length, 4);
    return b;
  };
  std::string badState = bytes;
  // The offset is 4 (name length) + 5 ("Empty") + 1 (made byte) + 4 (text length) = 14.
  badState[4 + 5 + 1 + 4] = '['; // the first character of slot 0's JSON text
  const struct
  {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"negative name length", withLength(-1)},
      {"name longer than the rest", withLength(static_cast<int32_t>(bytes.size()))},
      {"cut short", bytes.substr(0, bytes.size() - 1)},
      {"damaged state", badState},
  };
  auto b = MakeVaro();
  // 77 marks the current state; a load that went through would restore slot 0's Gain of 21.
  b->Plug().GetParam(kGain)->Set(77);
  for (const auto& c : cases)
  {
    SCOPED_TRACE(c.what);
    // A negative return means the bank was rejected. Names and values must be unchanged even when
    // the damage sits in the last byte, so nothing may be applied before the whole bank has been
    // read.
    EXPECT_LT(b->Plug().UnserializePresets(ChunkOf(c.bytes), 0), 0);
    EXPECT_EQ(b->Plug().GetParam(kGain)->Value(), 77.0);
    for (int slot = 0; slot < kNumPresets; ++slot)
      EXPECT_STREQ(b->Plug().GetPresetName(slot), a->Plug().GetPresetName(slot)) << slot;
  }
}

TEST_F(VaroTest, BankWithoutMadeSlotsRenamesAndRemakesTheCurrentOne)
{
  IByteChunk bank;
  for (int slot = 0; slot < kNumPresets; ++slot)
  {
    // Slot 1's 300-character name is over the limit and must come back cut to kMaxPresetNameBytes.
    const std::string name = slot == 1 ? std::string(300, 'n') : "p" + std::to_string(slot);
    bank.PutStr(name.c_str());
    const uint8_t made = 0;
    bank.Put(&made);
  }
  auto host = MakeVaro();
  EXPECT_EQ(host->Plug().UnserializePresets(bank, 0), bank.Size());
  // The current slot, 0, arrives unmade, so it is made again from the instance and renamed "user
  // preset 1"; other unmade slots such as 5 keep their names and stay unmade.
  EXPECT_STREQ(host->Plug().GetPresetName(0), "user preset 1");
  EXPECT_TRUE(host->Plug().IsPresetMade(0));
  EXPECT_STREQ(host->Plug().GetPresetName(5), "p5");
  EXPECT_EQ(std::string(host->Plug().GetPresetName(1)),
            std::string(iplug::IPluginBase::kMaxPresetNameBytes, 'n'));
  EXPECT_FALSE(host->Plug().IsPresetMade(5));
}

TEST_F(VaroTest, BankLoadedWhileShowingAnotherInstanceKeepsPlainSlotsAndLeavesThatInstanceAlone)
{
  auto source = MakeVaro();
  IByteChunk bank;
  ASSERT_TRUE(source->Plug().SerializePresets(bank));
  source.reset();

  auto a = MakeVaro();
  auto b = MakeVaro();
  a->OpenEditor();
  // Points A's editor at index 1 before the bank is loaded through A.
  V(*a).SelectIndex(1);
  b->Plug().GetParam(kGain)->Set(64);
  a->Plug().GetParam(kGain)->Set(77);
  EXPECT_EQ(a->Plug().UnserializePresets(bank, 0), bank.Size());
  // Slot 0 (a state block) and the closing restore of the current slot reach A itself.
  EXPECT_EQ(a->Plug().GetParam(kGain)->Value(), 21.0);
  // The factory slots keep their plain values instead of A's state, and B's record was not written.
  for (int slot = 1; slot < kNumPresets; ++slot)
    EXPECT_EQ(a->Plug().GetPreset(slot)->Chunk.Size(), 144) << slot;
  // After an idle tick B's Gain must still read 64, so the load wrote nothing that reaches B.
  iplug::TestHost::TickIdle();
  EXPECT_EQ(b->Plug().GetParam(kGain)->Value(), 64.0);

  a->CloseEditor();
  // Slot 9 of the loaded bank restores from its plain values, which set Mode to Dual mono.
  ASSERT_TRUE(a->RestorePreset(9));
  EXPECT_EQ(a->Plug().GetParam(kMode)->Value(), kModeDualMono);
}
