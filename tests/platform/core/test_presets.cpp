// Preset slots, the bank body and preset files, on the small test plug-in. Golden files in tests/data/core
// hold the exact bytes; VARO_UPDATE_GOLDEN=1 rewrites them.

#include "TestPlug.h"

#include "platform/testformat/TestHost.h"
#include "tests/harness/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <sys/resource.h>
#include <sys/stat.h>

using iplug::ChangeSource;
using iplug::IByteChunk;
using iplug::TestHost;
using varo_test::TestPlug;

namespace
{
IByteChunk ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  IByteChunk chunk;
  chunk.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
  return chunk;
}

void WriteFile(const std::string& path, const IByteChunk& chunk)
{
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(chunk.GetData()), chunk.Size());
}

// Compares with a golden file, or rewrites it when VARO_UPDATE_GOLDEN is set.
void ExpectGolden(const IByteChunk& actual, const std::string& name)
{
  const std::string path = std::string(VARO_TEST_DATA_DIR) + "/core/" + name;
  if (std::getenv("VARO_UPDATE_GOLDEN")) WriteFile(path, actual);
  const IByteChunk golden = ReadFile(path);
  ASSERT_GT(golden.Size(), 0) << path;
  EXPECT_TRUE(golden == actual) << name << " differs from its golden file";
}

std::string OutPath(const std::string& name)
{
  return std::string(VARO_TEST_OUTPUT_DIR) + "/" + name;
}

uint32_t BigEndianAt(const IByteChunk& c, int pos)
{
  uint32_t v = 0;
  c.GetBigEndian32(&v, pos);
  return v;
}

// Everything the user stores: slots (names, flags, bytes), current index and parameter values.
struct Snapshot
{
  IByteChunk Bank;
  int Current;
  std::vector<double> Values;
  bool operator==(const Snapshot&) const = default;
};
Snapshot Take(TestPlug& p)
{
  Snapshot s{{}, p.GetCurrentPresetIdx(), p.Values()};
  p.SerializePresets(s.Bank);
  return s;
}

class Presets : public ::testing::Test
{
protected:
  std::unique_ptr<TestHost> host = TestHost::Create<TestPlug>();
  TestPlug& plug = host->As<TestPlug>();
};
} // namespace

TEST_F(Presets, SlotsAreMadeInOrderWithPlainValuesKeptExactly)
{
  EXPECT_STREQ(plug.GetPresetName(0), "Empty");
  EXPECT_STREQ(plug.GetPresetName(1), "low");
  EXPECT_TRUE(plug.IsPresetMade(2));
  EXPECT_FALSE(plug.IsPresetMade(3));
  EXPECT_EQ(plug.GetPreset(4), nullptr);

  const IByteChunk& slot2 = plug.GetPreset(2)->Chunk;
  ASSERT_EQ(slot2.Size(), 24);
  double level = 0.;
  slot2.Get(&level, 16);
  EXPECT_TRUE(level == 0. && std::signbit(level)); // -0.0 stored with its sign bit
}

TEST_F(Presets, RestoreAppliesSlotReportsEveryParameterAndMovesCurrentIndex)
{
  plug.Changes.clear();
  ASSERT_TRUE(plug.RestorePreset(1));
  EXPECT_EQ(plug.Values(), (std::vector<double>{0., 10., -12.5}));
  EXPECT_EQ(plug.GetCurrentPresetIdx(), 1);
  EXPECT_EQ(plug.StateRestoredCalls, 1);
  ASSERT_EQ(plug.Changes.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(plug.Changes[i], std::make_pair(i, ChangeSource::Preset));

  // Bad indices change nothing.
  for (int idx : {-1, 4, 1000})
  {
    EXPECT_FALSE(plug.RestorePreset(idx));
    EXPECT_EQ(plug.GetCurrentPresetIdx(), 1);
  }

  // A slot not made is made from the current state under a numbered user-preset name.
  ASSERT_TRUE(plug.RestorePreset(3));
  EXPECT_STREQ(plug.GetPresetName(3), "user preset 1");
  EXPECT_TRUE(plug.IsPresetMade(3));
  EXPECT_EQ(plug.GetCurrentPresetIdx(), 3);
}

TEST_F(Presets, PlainValuesThatRunShortChangeNothing)
{
  IByteChunk shortValues;
  const double one = 1.;
  shortValues.Put(&one);
  shortValues.Put(&one);
  plug.Changes.clear();
  const auto before = plug.Values();
  EXPECT_EQ(plug.UnserializeParams(shortValues, 0), -1);
  IByteChunk empty;
  EXPECT_EQ(plug.UnserializeParams(empty, 0), -1);
  EXPECT_EQ(plug.UnserializeParams(shortValues, -5), -5);
  EXPECT_EQ(plug.Values(), before);
  EXPECT_TRUE(plug.Changes.empty());
}

TEST_F(Presets, ModifyCurrentPresetRefreshesBytesAndNameCutToCapacity)
{
  plug.GetParam(TestPlug::kMix)->Set(77.);
  plug.ModifyCurrentPreset(std::string(300, 'n').c_str());
  EXPECT_EQ(std::string(plug.GetPresetName(0)), std::string(iplug::IPluginBase::kMaxPresetNameBytes, 'n'));
  plug.GetParam(TestPlug::kMix)->Set(0.);
  ASSERT_TRUE(plug.RestorePreset(0));
  EXPECT_EQ(plug.GetParam(TestPlug::kMix)->Value(), 77.);
  plug.ModifyCurrentPreset("");
  EXPECT_EQ(std::string(plug.GetPresetName(0)).size(), 255u); // an empty name keeps the old one

  // A two-byte character across the limit is dropped whole.
  plug.ModifyCurrentPreset((std::string(254, 'a') + "\xc3\xa9").c_str());
  EXPECT_EQ(std::string(plug.GetPresetName(0)), std::string(254, 'a'));
}

TEST_F(Presets, BankMatchesGoldenAndReadsBackSlotBySlot)
{
  IByteChunk bank;
  ASSERT_TRUE(plug.SerializePresets(bank));
  ExpectGolden(bank, "bank.bin");

  // Layout: name length, name, flag, stored bytes; slot 1 holds 24 bytes of plain doubles.
  int32_t length = 0;
  bank.Get(&length, 0);
  EXPECT_EQ(length, 5); // "Empty"
  EXPECT_EQ(bank.GetData()[9], 1);

  // Read into a fresh instance whose slots were changed: every slot comes back, each refreshed as a state.
  auto other = TestHost::Create<TestPlug>();
  TestPlug& o = other->As<TestPlug>();
  o.ModifyCurrentPreset("renamed");
  EXPECT_EQ(o.UnserializePresets(bank, 0), bank.Size());
  for (int i = 0; i < 3; ++i) EXPECT_STREQ(o.GetPresetName(i), plug.GetPresetName(i));
  EXPECT_FALSE(o.IsPresetMade(3));
  ASSERT_TRUE(o.RestorePreset(2));
  EXPECT_EQ(o.Values(), (std::vector<double>{1., 100., 0.}));
  EXPECT_EQ(o.GetPreset(2)->Chunk.Size(), 4 + o.GetPreset(2)->Chunk.GetData()[0]); // now a state block
}

TEST_F(Presets, BankWithAllFlagsClearChangesNamesAndFlagsAndRemakesCurrentSlot)
{
  IByteChunk bank;
  for (const char* name : {"a", "b", "c", "d"})
  {
    bank.PutStr(name);
    const uint8_t flag = 0;
    bank.Put(&flag);
  }
  const auto before = plug.Values();
  EXPECT_EQ(plug.UnserializePresets(bank, 0), bank.Size());
  EXPECT_STREQ(plug.GetPresetName(0), "user preset 1");
  EXPECT_STREQ(plug.GetPresetName(1), "b");
  EXPECT_FALSE(plug.IsPresetMade(1));
  EXPECT_TRUE(plug.IsPresetMade(0));
  EXPECT_EQ(plug.Values(), before);
}

TEST_F(Presets, DamagedOrShortBankChangesNothing)
{
  // Read the instance's own bank once so that every made slot holds a state block, which can be damaged.
  IByteChunk original;
  plug.SerializePresets(original);
  ASSERT_EQ(plug.UnserializePresets(original, 0), original.Size());
  plug.RestorePreset(1);
  IByteChunk good;
  plug.SerializePresets(good);
  const int firstFlag = 4 + 5;

  struct Case
  {
    const char* what;
    IByteChunk bank;
  };
  std::vector<Case> cases;
  const auto withLength = [&](int32_t length)
  {
    IByteChunk b;
    b.Put(&length);
    b.PutBytes(good.GetData() + 4, good.Size() - 4);
    return b;
  };
  cases.push_back({"negative name length", withLength(-1)});
  cases.push_back({"name length past the end", withLength(good.Size())});
  cases.push_back({"huge name length", withLength(INT32_MAX)});
  for (int cut : {0, 3, firstFlag, firstFlag + 1, good.Size() / 2, good.Size() - 1})
  {
    IByteChunk b;
    b.PutBytes(good.GetData(), cut);
    cases.push_back({"cut short", b});
  }
  {
    // Slot 0's state text damaged: the check passes, the reader refuses it, the whole load is undone.
    IByteChunk b = good;
    b.GetData()[firstFlag + 1 + 4] = 'x';
    cases.push_back({"damaged state", b});
  }
  {
    // The last made slot's state (slot 2, followed only by slot 3's empty name and clear flag) damaged after
    // the earlier slots were applied: still nothing changes.
    IByteChunk b = good;
    b.GetData()[b.Size() - 6] = 'z';
    b.GetData()[b.Size() - 7] = 'z';
    cases.push_back({"damaged last state", b});
  }

  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what + std::string(" ") + std::to_string(c.bank.Size()));
    plug.ModifyCurrentPreset("before");
    plug.GetParam(TestPlug::kMix)->Set(33.);
    const Snapshot before = Take(plug);
    EXPECT_EQ(plug.UnserializePresets(c.bank, 0), -1);
    EXPECT_TRUE(Take(plug) == before);
  }
  EXPECT_EQ(plug.UnserializePresets(good, -1), -1);
}

TEST_F(Presets, PresetFileMatchesGoldenWithBigEndianHeaderAndWholeFileSize)
{
  plug.RestorePreset(1);
  const std::string path = OutPath("low.fxp");
  ASSERT_TRUE(plug.SavePresetFile(path.c_str()));
  const IByteChunk file = ReadFile(path);
  ExpectGolden(file, "low.fxp");

  IByteChunk state;
  plug.SerializeState(state);
  const int n = state.Size() - 4;
  ASSERT_EQ(file.Size(), 72 + n);
  EXPECT_EQ(0, std::memcmp(file.GetData(), "CcnK", 4));
  EXPECT_EQ(BigEndianAt(file, 4), static_cast<uint32_t>(72 + n)); // the whole file's size
  EXPECT_EQ(0, std::memcmp(file.GetData() + 8, "FPCh", 4));
  EXPECT_EQ(BigEndianAt(file, 12), 1u);
  EXPECT_EQ(0, std::memcmp(file.GetData() + 16, "TsPl", 4));
  EXPECT_EQ(BigEndianAt(file, 20), 10102u);
  EXPECT_EQ(BigEndianAt(file, 24), 3u);
  EXPECT_EQ(0, std::memcmp(file.GetData() + 28, "low\0\0", 5));
  EXPECT_EQ(BigEndianAt(file, 56), static_cast<uint32_t>(12 + n));
  EXPECT_EQ(0, std::memcmp(file.GetData() + 60, "tffp\0\0\1\0", 8));
  EXPECT_EQ(0, std::memcmp(file.GetData() + 68, state.GetData(), state.Size()));
}

TEST_F(Presets, PresetFileNameFillsItsFieldWithoutTerminatorAndLoadsBack)
{
  plug.ModifyCurrentPreset("all auto normal compression more grit");
  plug.GetParam(TestPlug::kLevel)->Set(-3.);
  const std::string path = OutPath("long-name.fxp");
  ASSERT_TRUE(plug.SavePresetFile(path.c_str()));
  const IByteChunk file = ReadFile(path);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.GetData()) + 28, 28),
            "all auto normal compression ");
  EXPECT_EQ(file.GetData()[56], 0); // the size field follows directly

  auto other = TestHost::Create<TestPlug>();
  TestPlug& o = other->As<TestPlug>();
  o.RestorePreset(2);
  o.Changes.clear();
  ASSERT_TRUE(o.LoadPresetFile(path.c_str()));
  EXPECT_EQ(o.Values(), plug.Values());
  EXPECT_STREQ(o.GetPresetName(2), "all auto normal compression ");
  EXPECT_EQ(o.GetCurrentPresetIdx(), 2);
  EXPECT_EQ(o.PresetsModifiedCalls, 1);
  EXPECT_GE(o.StateRestoredCalls, 1);
  // The slot now holds the loaded state: restoring it again gives the same values.
  o.GetParam(0)->Set(0.);
  ASSERT_TRUE(o.RestorePreset(2));
  EXPECT_EQ(o.Values(), plug.Values());
}

TEST_F(Presets, PresetFileVariantsStateAt60AndParameterMode)
{
  IByteChunk state;
  plug.GetParam(TestPlug::kMix)->Set(12.);
  plug.SerializeState(state);
  plug.GetParam(TestPlug::kMix)->Set(50.);

  // Chunk mode without the version header: the state starts at 60.
  IByteChunk file;
  file.PutBytes("CcnK", 4);
  file.PutBigEndian32(60 + state.Size());
  file.PutBytes("FPCh", 4);
  file.PutBigEndian32(1);
  file.PutBigEndian32(iplug::FourCharCode("TsPl"));
  file.PutBigEndian32(10102);
  file.PutBigEndian32(3);
  const char name[28] = "plain";
  file.PutBytes(name, 28);
  file.PutBigEndian32(state.Size());
  file.PutChunk(state);
  ASSERT_TRUE(plug.LoadPresetFileBytes(file));
  EXPECT_EQ(plug.GetParam(TestPlug::kMix)->Value(), 12.);
  EXPECT_STREQ(plug.GetPresetName(0), "plain");

  // Parameter mode: normalised big-endian floats from offset 56.
  IByteChunk params;
  params.PutBytes(file.GetData(), 56);
  std::memcpy(params.GetData() + 8, "FxCk", 4);
  for (float v : {0.f, 0.25f, 0.5f}) params.PutBigEndianFloat(v);
  ASSERT_TRUE(plug.LoadPresetFileBytes(params));
  EXPECT_EQ(plug.Values(), (std::vector<double>{0., 25., -15.}));
}

TEST_F(Presets, RefusedOrDamagedPresetFilesChangeNothing)
{
  plug.RestorePreset(1);
  IByteChunk good;
  ASSERT_TRUE(plug.MakePresetFileBytes(good));
  plug.RestorePreset(2);

  const auto patched = [&](int pos, const char* bytes, int n)
  {
    IByteChunk b = good;
    std::memcpy(b.GetData() + pos, bytes, n);
    return b;
  };
  const auto cut = [&](int n)
  {
    IByteChunk b;
    b.PutBytes(good.GetData(), n);
    return b;
  };
  struct Case
  {
    const char* what;
    IByteChunk file;
  } cases[] = {
      {"magic", patched(0, "CcnX", 4)},
      {"format version", patched(12, "\0\0\0\2", 4)},
      {"unique id", patched(16, "9xSg", 4)},
      {"mode", patched(8, "FBCh", 4)},
      {"damaged state", patched(72, "zz", 2)},
      {"empty", cut(0)},
      {"header only", cut(56)},
      {"59 bytes", cut(59)},
      {"version header only", cut(68)},
      {"state cut short", cut(good.Size() - 1)},
      {"parameter mode short",
       [&]
       {
         IByteChunk b = patched(8, "FxCk", 4);
         b.Resize(56 + 8);
         return b;
       }()},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    const Snapshot before = Take(plug);
    const int modified = plug.PresetsModifiedCalls;
    EXPECT_FALSE(plug.LoadPresetFileBytes(c.file));
    EXPECT_TRUE(Take(plug) == before);
    EXPECT_EQ(plug.PresetsModifiedCalls, modified);
  }
}

TEST_F(Presets, SavingNeverWritesThroughAFileThatFailedToOpen)
{
  const std::filesystem::path dir = OutPath("no-such-dir");
  std::filesystem::remove_all(dir);
  const std::string inMissingDir = (dir / "p.fxp").string();
  EXPECT_FALSE(plug.SavePresetFile(inMissingDir.c_str()));
  EXPECT_FALSE(std::filesystem::exists(inMissingDir));
  EXPECT_FALSE(plug.SavePresetFile(VARO_TEST_OUTPUT_DIR)); // a directory
  EXPECT_FALSE(plug.SavePresetFile(""));
  EXPECT_FALSE(plug.SavePresetFile(nullptr));

  const Snapshot before = Take(plug);
  EXPECT_FALSE(plug.LoadPresetFile(inMissingDir.c_str()));
  EXPECT_FALSE(plug.LoadPresetFile(VARO_TEST_OUTPUT_DIR));
  EXPECT_FALSE(plug.LoadPresetFile(nullptr));
  EXPECT_TRUE(Take(plug) == before);
}

// A save takes the place of what was there in one step: a write that fails halfway (here, past the process's
// file size limit, as on a full disk) leaves the old file whole; a link stays a link to the file it names,
// a replaced file keeps its permissions, and nothing is left beside it.
TEST_F(Presets, SavingReplacesAFileWholeOrNotAtAll)
{
  varo::test::TempFolder dir;
  const std::string kept = dir / "kept.fxp";
  std::ofstream(kept) << "the user's preset";
  chmod(kept.c_str(), 0640);
  std::filesystem::create_symlink(kept, dir / "link.fxp");

  {
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 16;
    struct sigaction ignore{}, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    setrlimit(RLIMIT_FSIZE, &small);
    std::string reason;
    const bool saved = plug.SavePresetFile(kept.c_str(), &reason);
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(reason.empty());
  }
  std::ifstream in(kept);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's preset");

  ASSERT_TRUE(plug.SavePresetFile((dir / "link.fxp").c_str()));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.fxp"));
  EXPECT_EQ(ReadFile(kept).Size(), ReadFile(dir / "link.fxp").Size());
  EXPECT_EQ(0, std::memcmp(ReadFile(kept).GetData(), "CcnK", 4));
  struct stat st{};
  stat(kept.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++entries;
  EXPECT_EQ(entries, 2u);

  // Where nothing can be written the reason says so, and nothing is made.
  std::string reason;
  EXPECT_FALSE(plug.SavePresetFile((dir / "missing/p.fxp").c_str(), &reason));
  EXPECT_EQ(reason, std::error_code(ENOENT, std::generic_category()).message());
  std::ofstream(dir / "text.fxp") << "not a preset";
  EXPECT_FALSE(plug.LoadPresetFile((dir / "text.fxp").c_str(), &reason));
  EXPECT_EQ(reason, "It is not a preset file of " + std::string(plug.GetProductName()) + ".");
}

// Every single-byte damage of the golden bank and preset file: a refused load leaves everything as it was
// (run under the sanitizers, it also shows that no damage reads outside the data).
TEST_F(Presets, EverySingleByteDamageIsRefusedWholeOrReadWhole)
{
  const IByteChunk bank = ReadFile(std::string(VARO_TEST_DATA_DIR) + "/core/bank.bin");
  const IByteChunk fxp = ReadFile(std::string(VARO_TEST_DATA_DIR) + "/core/low.fxp");
  ASSERT_GT(bank.Size(), 0);
  ASSERT_GT(fxp.Size(), 0);
  for (const IByteChunk* original : {&bank, &fxp})
  {
    for (int pos = 0; pos < original->Size(); ++pos)
    {
      for (uint8_t value : {uint8_t(0x00), uint8_t(0x80), uint8_t(0xff)})
      {
        IByteChunk damaged = *original;
        damaged.GetData()[pos] = value;
        TestPlug& p = plug;
        const Snapshot before = Take(p);
        const bool refused =
            original == &bank ? p.UnserializePresets(damaged, 0) < 0 : !p.LoadPresetFileBytes(damaged);
        if (refused)
        {
          ASSERT_TRUE(Take(p) == before) << "byte " << pos << " = " << int(value);
        }
      }
    }
  }
}
