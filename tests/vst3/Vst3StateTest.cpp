// The component state stream: what a host stores in its project and gives back.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "host/HostObjects.h"
#include "tests/vst3/BundleFixture.h"

using namespace Steinberg;
using namespace varo::test;
using varo::host::ByteStream;
using varo::host::Vst3Plugin;

namespace
{

// Tests how the component writes its state and reads it back through an in-memory byte stream. The
// cases cover a fresh instance's exact bytes, round trips read in pieces of several sizes,
// controller edits against processed ones, the older plain-value layout, streams that report
// errors while delivering data, damaged input, and a stream that refuses writes. The four helpers
// do the shared work: golden loads reference bytes, stateOf captures getState, allValues reads the
// controller's normalized values, and moveEverything changes parameters through a processed block.
// As the tests use it, a state ends with a 4-byte bypass flag after the parameter block.
std::vector<std::uint8_t> golden(const std::string& name)
{
  // The file is opened in binary mode; if it is missing, the vector comes back empty, so the
  // comparison that uses it fails instead of crashing.
  std::ifstream f(std::string(VARO_TEST_DATA_DIR) + "/vst3/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::vector<double> allValues(Vst3Plugin& p)
{
  std::vector<double> v;
  // The values follow the order of parameters(), so two instances compare element by element.
  for (const auto& param : p.parameters()) v.push_back(p.controller()->getParamNormalized(param.id));
  return v;
}

std::vector<std::uint8_t> stateOf(Vst3Plugin& p)
{
  ByteStream s;
  // EXPECT rather than ASSERT lets the helper still return a value; a failure is recorded and
  // whatever bytes were written are returned.
  EXPECT_EQ(p.component()->getState(&s), kResultOk);
  return s.bytes();
}

// An instance with every kind of parameter moved away from its default, and the host bypass on.
void moveEverything(Vst3Plugin& p)
{
  // The instance is prepared first so that the queued changes below take effect in the render.
  p.prepare(48000, 2, 64, true);
  const std::pair<Vst::ParamID, double> changes[] = {{0, 0.5}, {3, 0.6},  {4, 0.25}, {8, 2.0 / 3.0},
                                                     {9, 0.0}, {11, 0.5}, {16, 0.5}, {kHostBypassId, 1.0}};
  // Queued changes reach the processor only in the render that follows, which is why the state
  // they produce depends on that block.
  for (auto [id, v] : changes) p.queueChange(id, 0, v);
  render(p, sine(2, 64, 48000, 100, 0.1), 64, true);
  p.stop();
}

} // namespace

TEST(Vst3State, ANewInstanceWritesTheDefaultStateThenTheBypassFlag)
{
  Vst3Plugin p(bundle());
  EXPECT_EQ(stateOf(p), golden("default-state.bin"));
  p.queueChange(kHostBypassId, 0, 1.0);
  p.prepare(48000, 2, 64, true);
  render(p, sine(2, 64, 48000, 100, 0.1), 64, true);
  std::vector<std::uint8_t> withBypass = golden("default-state.bin");
  // The flag is the last four bytes in little-endian order, so setting the lowest of them to 1
  // gives the bypass-on form.
  withBypass[withBypass.size() - 4] = 1;
  EXPECT_EQ(stateOf(p), withBypass);
}

TEST(Vst3State, RoundTripRestoresEveryParameterAndTheFlagWhateverThePieces)
{
  Vst3Plugin source(bundle());
  moveEverything(source);
  const std::vector<std::uint8_t> saved = stateOf(source);
  // The bypass turned on by moveEverything shows as the flag bytes 1, 0, 0, 0.
  ASSERT_EQ(std::vector<std::uint8_t>(saved.end() - 4, saved.end()), (std::vector<std::uint8_t>{1, 0, 0, 0}));

  // Whole, in the reader's own 128-byte pieces, and in pieces smaller than that.
  for (int piece : {0, 128, 100, 1})
  {
    SCOPED_TRACE(piece);
    Vst3Plugin p(bundle());
    ByteStream stream(saved);
    // maxRead limits how many bytes each read delivers; 0 hands over the whole stream at once.
    stream.maxRead = piece;
    ASSERT_EQ(p.component()->setState(&stream), kResultOk);
    EXPECT_EQ(allValues(p), allValues(source));
    EXPECT_EQ(p.controller()->getParamNormalized(kHostBypassId), 1.0);
    // Writing the loaded state back must give the same bytes, so nothing was lost or rounded.
    EXPECT_EQ(stateOf(p), saved);
  }
}

TEST(Vst3State, EditsOnTheControllerSideAreWhatTheStateStores)
{
  Vst3Plugin edited(bundle()), automated(bundle());
  edited.controller()->setParamNormalized(3, 0.5);
  edited.controller()->setParamNormalized(kHostBypassId, 1.0);
  automated.prepare(48000, 2, 64, true);
  automated.queueChange(3, 0, 0.5);
  automated.queueChange(kHostBypassId, 0, 1.0);
  render(automated, sine(2, 64, 48000, 100, 0.1), 64, true);
  EXPECT_EQ(edited.controller()->getParamNormalized(3), 0.5);
  // The same edits produce the same state whether they came through the controller or through
  // processing.
  EXPECT_EQ(stateOf(edited), stateOf(automated));
  EXPECT_NE(edited.controller()->setParamNormalized(4242, 0.5), kResultOk);
}

TEST(Vst3State, OlderPlainValueStatesStillLoad)
{
  // 18 little-endian doubles in the parameters' own units, then the flag.
  const double plain[18] = {50, 1, 1, 60, -10, 0, 1, 0, 3, 1, 0, -6, 0, 1, 100, 0, 2, 0};
  // 18 doubles take 144 bytes; the 4 zero bytes after them are the flag, left off.
  std::vector<std::uint8_t> bytes(sizeof plain + 4, 0);
  std::memcpy(bytes.data(), plain, sizeof plain);
  Vst3Plugin p(bundle());
  ByteStream stream(bytes);
  ASSERT_EQ(p.component()->setState(&stream), kResultOk);
  EXPECT_DOUBLE_EQ(p.controller()->getParamNormalized(3), 0.6);
  EXPECT_DOUBLE_EQ(p.controller()->getParamNormalized(8), 1.0);
  EXPECT_DOUBLE_EQ(p.controller()->getParamNormalized(11), 0.6);
  EXPECT_EQ(p.controller()->getParamNormalized(kHostBypassId), 0.0);
}

TEST(Vst3State, WaveLabStreamsMayReportErrorsWithTheirData)
{
  Vst3Plugin source(bundle());
  moveEverything(source);
  const std::vector<std::uint8_t> saved = stateOf(source);
  // Every read brings its bytes but reports an error: only WaveLab (not WaveLab Elements) is trusted.
  const std::pair<const char*, bool> hosts[] = {
      {"WaveLab Pro 11", true}, {"WaveLab Elements 11", false}, {"Cubase 13", false}, {"varo-render", false}};
  // Whether a load is accepted depends only on the host name given at construction.
  for (auto [host, accepted] : hosts)
  {
    SCOPED_TRACE(host);
    Vst3Plugin p(bundle(), host);
    const std::vector<std::uint8_t> before = stateOf(p);
    ByteStream stream(saved);
    // Every read delivers its bytes but also returns an error, in 128-byte pieces.
    stream.readsReportError = true;
    stream.maxRead = 128;
    EXPECT_EQ(p.component()->setState(&stream) == kResultOk, accepted);
    // A refused load must leave the earlier state untouched.
    EXPECT_EQ(stateOf(p), accepted ? saved : before);
  }
}

TEST(Vst3State, DamagedOrEmptyStreamsAreRefusedAndChangeNothing)
{
  Vst3Plugin source(bundle());
  moveEverything(source);
  const std::vector<std::uint8_t> good = stateOf(source);
  // The parameter block is everything except the 4-byte flag at the end.
  const std::size_t blockSize = good.size() - 4;
  auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(good.begin(), good.begin() + n); };
  // Builds a native int32 length, then the text, then an optional zero flag.
  auto withText = [](const std::string& text, bool flag)
  {
    std::vector<std::uint8_t> b(4);
    const auto n = static_cast<std::int32_t>(text.size());
    std::memcpy(b.data(), &n, 4);
    b.insert(b.end(), text.begin(), text.end());
    if (flag) b.insert(b.end(), {0, 0, 0, 0});
    return b;
  };
  std::vector<std::uint8_t> hugeLength = good;
  // A length far larger than the stream holds, so the text can never be fully read.
  const std::int32_t tooLong = 0x7FFFFFF0;
  std::memcpy(hugeLength.data(), &tooLong, 4);

  // "plain values cut short" is 136 bytes, 17 doubles, one short of the 18 the old layout needs,
  // with no flag.
  const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
      {"empty stream", {}},
      {"length only", cut(4)},
      {"block cut in its text", cut(blockSize / 2)},
      {"block without the bypass flag", cut(blockSize)},
      {"flag cut short", cut(blockSize + 2)},
      {"length past the end", hugeLength},
      {"text that is no JSON", withText("{\"height\":0,\"params\":[", true)},
      {"JSON of another shape", withText("[1,2,3]", true)},
      {"plain values cut short", std::vector<std::uint8_t>(8 * 17, 0)},
  };
  for (const auto& [what, bytes] : cases)
  {
    SCOPED_TRACE(what);
    Vst3Plugin p(bundle());
    moveEverything(p); // not the defaults, so that a partial restore would show
    const std::vector<std::uint8_t> before = stateOf(p);
    const std::vector<double> valuesBefore = allValues(p);
    ByteStream stream(bytes);
    // Each damaged case must return exactly kResultFalse, not just some failure.
    EXPECT_EQ(p.component()->setState(&stream), kResultFalse);
    EXPECT_EQ(stateOf(p), before);
    EXPECT_EQ(allValues(p), valuesBefore);
  }
}

TEST(Vst3State, GetStateReportsAStreamThatRefusesTheBytes)
{
  Vst3Plugin p(bundle());
  ByteStream refusing;
  refusing.writesFail = true;
  // A stream whose writes fail must make getState fail too.
  EXPECT_EQ(p.component()->getState(&refusing), kResultFalse);
  EXPECT_NE(p.component()->getState(nullptr), kResultOk);
  EXPECT_NE(p.component()->setState(nullptr), kResultOk);
  // The controller's own state calls have nothing to keep.
  ByteStream s;
  // The controller keeps no state of its own: it writes nothing and accepts any bytes.
  EXPECT_EQ(p.controller()->getState(&s), kResultOk);
  EXPECT_TRUE(s.bytes().empty());
  ByteStream junk(std::vector<std::uint8_t>{1, 2, 3});
  EXPECT_EQ(p.controller()->setState(&junk), kResultOk);
}
