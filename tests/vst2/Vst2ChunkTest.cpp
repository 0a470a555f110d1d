// The program and bank chunks through get and set chunk, byte for byte: golden files, round trips,
// headers, damaged and cut-short chunks, and the life of the buffers handed to the host.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "tests/vst2/Vst2Fixture.h"

using namespace varo::test;

namespace
{

using Bytes = std::vector<uint8_t>;

Bytes Golden(const std::string& name)
{
  std::ifstream f(std::string(VARO_TEST_DATA_DIR) + "/vst2/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

constexpr int kBank = 0, kProgram = 1;

Bytes Header(uint32_t version = 0x00010000)
{
  Bytes b = {'t', 'f', 'f', 'p'};
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(version >> (8 * i)));
  return b;
}

Bytes Concat(Bytes a, const Bytes& b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string Text(const Bytes& b)
{
  return std::string(b.begin(), b.end());
}

// Settings the idle handler leaves alone (the automatic functions stay off).
void SetSomeParameters(Vst2Plugin& p)
{
  p.setParam(3, 0.6f);  // "Peak Reduction"
  p.setParam(8, 1.f);   // "Mode" Side
  p.setParam(14, 0.5f); // "Wet Out."
  p.setParam(11, 0.2f); // "Input"
}

} // namespace

TEST(Vst2Chunks, AFreshInstanceGivesTheGoldenProgramAndBank)
{
  Vst2Plugin p(vst2Module());
  const Bytes program = p.chunk(kProgram);
  EXPECT_EQ(program, Golden("program-default.bin"));
  // "tffp", the version 0x00010000, then one state block of 4 + N bytes.
  ASSERT_GT(program.size(), 12u);
  uint32_t n = 0;
  std::memcpy(&n, program.data() + 8, 4);
  EXPECT_EQ(program.size(), 12u + n);
  // Any index but 0 is the program.
  EXPECT_EQ(p.chunk(7), program);
  EXPECT_EQ(p.chunk(kBank), Golden("bank-factory.bin"));
}

TEST(Vst2Chunks, AProgramChunkRoundTripsByteForByte)
{
  Vst2Plugin a(vst2Module()), b(vst2Module());
  SetSomeParameters(a);
  const Bytes program = a.chunk(kProgram);
  ASSERT_FALSE(program.empty());
  ASSERT_NE(program, b.chunk(kProgram));
  EXPECT_EQ(b.setChunk(kProgram, program), 1);
  EXPECT_EQ(b.chunk(kProgram), program);
  for (int i = 0; i < kVst2Params; ++i) EXPECT_EQ(b.param(i), a.param(i)) << i;
  // The restored state also went into the current slot.
  b.dispatch(vst2::kSelectProgram, 0, 3);
  b.dispatch(vst2::kSelectProgram, 0, 0);
  EXPECT_FLOAT_EQ(b.param(14), 0.5f);
}

TEST(Vst2Chunks, ABankCarriesTheCurrentStateAndTheNames)
{
  Vst2Plugin a(vst2Module());
  SetSomeParameters(a);
  std::string name = "kick";
  a.dispatch(vst2::kRenameProgram, 0, 0, name.data()); // slot 0: renamed, and takes the state now
  a.setParam(15, 0.25f);                               // "Dry Out.": only the bank request stores it
  const Bytes bank = a.chunk(kBank);
  EXPECT_NE(Text(bank).find("{\"name\":\"Dry Out.\",\"value\":0.25}"), std::string::npos);

  Vst2Plugin b(vst2Module());
  b.dispatch(vst2::kSelectProgram, 0, 2);
  EXPECT_EQ(b.setChunk(kBank, bank), 1);
  EXPECT_EQ(b.dispatch(vst2::kCurrentProgram), 2) << "the current program stays";
  EXPECT_EQ(b.text(vst2::kProgramNameAt, 0, 25), "kick");
  b.dispatch(vst2::kSelectProgram, 0, 0);
  for (int i = 0; i < kVst2Params; ++i) EXPECT_EQ(b.param(i), a.param(i)) << i;

  // Loaded once, every slot holds a state block; such a bank comes back byte for byte.
  const Bytes loaded = b.chunk(kBank);
  Vst2Plugin c(vst2Module());
  EXPECT_EQ(c.setChunk(kBank, loaded), 1);
  EXPECT_EQ(c.chunk(kBank), loaded);
}

TEST(Vst2Chunks, HeadersDecideHowAChunkIsRead)
{
  Vst2Plugin a(vst2Module());
  SetSomeParameters(a);
  const Bytes program = a.chunk(kProgram);
  const Bytes block(program.begin() + 8, program.end());

  // A bare state block, without header, for either index; a header with a version below 0x00010000
  // reads as a program even for the bank index.
  const std::pair<int, Bytes> accepted[] = {
      {kProgram, block},
      {kBank, block},
      {kBank, Concat(Header(0x0000ffff), block)},
  };
  for (const auto& [index, bytes] : accepted)
  {
    Vst2Plugin b(vst2Module());
    EXPECT_EQ(b.setChunk(index, bytes), 1) << index << ", " << bytes.size() << " bytes";
    EXPECT_EQ(b.chunk(kProgram), program);
  }
}

TEST(Vst2Chunks, DamagedOrCutShortChunksAnswerZeroAndChangeNothing)
{
  Vst2Plugin source(vst2Module());
  SetSomeParameters(source);
  const Bytes program = source.chunk(kProgram);
  const Bytes bank = source.chunk(kBank);
  const Bytes block(program.begin() + 8, program.end());

  auto cut = [](Bytes b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); };
  auto edit = [](Bytes b, size_t at, uint8_t value)
  {
    b[at] = value;
    return b;
  };
  struct Case
  {
    const char* what;
    int index;
    Bytes bytes;
  };
  const Case cases[] = {
      {"program cut by one byte", kProgram, cut(program, program.size() - 1)},
      {"program with a byte too many", kProgram, Concat(program, {0})},
      {"program of the header alone", kProgram, Header()},
      {"header cut to 4 bytes", kProgram, cut(program, 4)},
      {"header cut to 7 bytes", kBank, cut(program, 7)},
      {"JSON that does not parse", kProgram, edit(program, 12, '[')},
      {"length longer than the data", kProgram, edit(program, 9, 0x7f)},
      {"bare block cut short", kProgram, cut(block, block.size() - 10)},
      {"bank cut short", kBank, cut(bank, bank.size() - 1)},
      {"bank with a byte too many", kBank, Concat(bank, {0})},
      {"bank name length past the end", kBank, edit(bank, 11, 0x7f)},
      {"bank header alone", kBank, Header()},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    Vst2Plugin p(vst2Module());
    const Bytes programBefore = p.chunk(kProgram), bankBefore = p.chunk(kBank);
    EXPECT_EQ(p.setChunk(c.index, c.bytes), 0);
    EXPECT_EQ(p.chunk(kProgram), programBefore);
    EXPECT_EQ(p.chunk(kBank), bankBefore);
  }

  // A byte count that is not that of the data handed over.
  Vst2Plugin p(vst2Module());
  const Bytes before = p.chunk(kProgram);
  Bytes bytes = program;
  EXPECT_EQ(p.dispatch(vst2::kLoadChunk, kProgram, static_cast<intptr_t>(bytes.size() - 2), bytes.data()), 0);
  bytes.resize(bytes.size() + 64, 0);
  EXPECT_EQ(p.dispatch(vst2::kLoadChunk, kProgram, static_cast<intptr_t>(bytes.size()), bytes.data()), 0);
  EXPECT_EQ(p.dispatch(vst2::kLoadChunk, kProgram, 0, bytes.data()), 0);
  EXPECT_EQ(p.dispatch(vst2::kLoadChunk, kProgram, -5, bytes.data()), 0);
  EXPECT_EQ(p.dispatch(vst2::kLoadChunk, kProgram, static_cast<intptr_t>(program.size()), nullptr), 0);
  EXPECT_EQ(p.chunk(kProgram), before);
  // Get chunk without a place to put the address makes nothing.
  EXPECT_EQ(p.dispatch(vst2::kSaveChunk, kProgram, 0, nullptr), 0);
}

TEST(Vst2Chunks, AChunkHandedOutStaysValidUntilTheNextGetOfItsKind)
{
  Vst2Plugin p(vst2Module());
  void* programData = nullptr;
  const intptr_t programSize = p.dispatch(vst2::kSaveChunk, kProgram, 0, &programData);
  ASSERT_GT(programSize, 0);
  const Bytes programCopy(static_cast<uint8_t*>(programData),
                          static_cast<uint8_t*>(programData) + programSize);

  // A bank get, and a set of either kind, leave the program buffer as it was handed out.
  void* bankData = nullptr;
  const intptr_t bankSize = p.dispatch(vst2::kSaveChunk, kBank, 0, &bankData);
  ASSERT_GT(bankSize, 0);
  EXPECT_NE(bankData, programData);
  Vst2Plugin other(vst2Module());
  SetSomeParameters(other);
  EXPECT_EQ(p.setChunk(kProgram, other.chunk(kProgram)), 1);
  EXPECT_EQ(p.setChunk(kBank, other.chunk(kBank)), 1);
  EXPECT_EQ(Bytes(static_cast<uint8_t*>(programData), static_cast<uint8_t*>(programData) + programSize),
            programCopy);

  // The next program get hands out the new state.
  EXPECT_NE(p.chunk(kProgram), programCopy);
}
