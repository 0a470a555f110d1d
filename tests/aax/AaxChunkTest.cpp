// The AAX chunk: one state block under the id "9xSg", as hosts store it in their sessions and presets.
#include "tests/aax/AaxFixture.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace aaxtest;

namespace
{
class AaxChunk : public AaxTest
{
};

std::string DataPath(const std::string& name)
{
  return std::string(VARO_TEST_DATA_DIR) + "/" + name;
}

std::vector<uint8_t> ReadBytes(const std::string& name)
{
  std::ifstream f(DataPath(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> Bytes(const std::string& text)
{
  return {text.begin(), text.end()};
}

// A state block: the 32-bit length, then the text.
std::vector<uint8_t> Block(const std::string& text)
{
  const auto n = static_cast<int32_t>(text.size());
  std::vector<uint8_t> bytes(4 + text.size());
  std::memcpy(bytes.data(), &n, 4);
  std::memcpy(bytes.data() + 4, text.data(), text.size());
  return bytes;
}

std::vector<double> PlainValues(Varo& plug)
{
  std::vector<double> values;
  for (int i = 0; i < kNumParams; ++i) values.push_back(plug.GetParam(i)->Value());
  return values;
}

std::vector<double> HostValues(aaxhost::Instance& host)
{
  std::vector<double> values;
  for (const std::string& id : host.ParameterIds()) values.push_back(host.Value(id));
  return values;
}

// Moves every kind of parameter away from its default.
void MoveEverything(aaxhost::Instance& host)
{
  const std::pair<int, double> changes[] = {
      {kGain, 0.5},  {kPeakReduction, 0.6}, {kGainReductionTarget, 0.25}, {kMode, 1.},     {kAnalog, 0.},
      {kInput, 0.5}, {kDryOut, 0.3},        {kAutoGainTarget, 0.5},       {kCompLimit, 1.}};
  for (auto [idx, v] : changes) host.Automate(Id(idx), v);
}
} // namespace

TEST_F(AaxChunk, OneChunkUnderTheUniqueId)
{
  aaxhost::Instance& host = Make();
  AAX_IEffectParameters& effect = host.Effect();
  int32_t count = 0;
  EXPECT_EQ(effect.GetNumberOfChunks(&count), AAX_SUCCESS);
  EXPECT_EQ(count, 1);
  AAX_CTypeID id = 1;
  EXPECT_EQ(effect.GetChunkIDFromIndex(0, &id), AAX_SUCCESS);
  EXPECT_EQ(id, kChunkId);
  for (int32_t index : {1, -1})
  {
    id = 1;
    EXPECT_EQ(effect.GetChunkIDFromIndex(index, &id), AAX_ERROR_INVALID_CHUNK_INDEX);
    EXPECT_EQ(id, 0u);
  }
}

TEST_F(AaxChunk, ANewInstanceWritesTheDefaultStateOfVersion111)
{
  aaxhost::Instance& host = Make();
  uint32_t size = 0;
  ASSERT_EQ(host.Effect().GetChunkSize(kChunkId, &size), AAX_SUCCESS);
  std::vector<uint8_t> record = aaxhost::Instance::MakeRecord(std::vector<uint8_t>(size, 0), kChunkId);
  // Only the size and the data are the plug-in's: the rest of the header stays as the host prepared it.
  reinterpret_cast<AAX_ChunkHeader*>(record.data())->DataSize = -1;
  ASSERT_EQ(host.GetChunkInto(record, kChunkId), AAX_SUCCESS);

  if (std::getenv("VARO_UPDATE_GOLDEN"))
    std::ofstream(DataPath("aax/default-chunk.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
  EXPECT_EQ(record, ReadBytes("aax/default-chunk.bin"));

  // The data is the plug-in's state block, nothing before or after it.
  iplug::IByteChunk state;
  PlugOf(host).SerializeState(state);
  EXPECT_EQ(std::vector<uint8_t>(record.begin() + 56, record.end()),
            std::vector<uint8_t>(state.GetData(), state.GetData() + state.Size()));
  const std::string text(record.begin() + 60, record.end());
  EXPECT_NE(text.find("\"version\":\"1.1.1\""), std::string::npos) << text;
}

TEST_F(AaxChunk, GetHandsOutExactlyWhatTheSizeQueryMeasured)
{
  aaxhost::Instance& host = Make();
  std::vector<uint8_t> none = aaxhost::Instance::MakeRecord({}, kChunkId);
  EXPECT_EQ(host.GetChunkInto(none, kChunkId), AAX_ERROR_INVALID_CHUNK_ID) << "no size query yet";

  uint32_t size = 0;
  ASSERT_EQ(host.Effect().GetChunkSize(kChunkId, &size), AAX_SUCCESS);
  std::vector<uint8_t> measured;
  {
    iplug::IByteChunk state;
    PlugOf(host).SerializeState(state);
    measured.assign(state.GetData(), state.GetData() + state.Size());
  }
  ASSERT_EQ(size, measured.size());
  // A change between the two calls makes the state longer ("Gain" gets many digits); the host still gets
  // the block it made room for, and nothing is written past the record.
  host.Automate(Id(kGain), 0.123456789);
  std::vector<uint8_t> record = aaxhost::Instance::MakeRecord(std::vector<uint8_t>(size, 0), kChunkId);
  ASSERT_EQ(host.GetChunkInto(record, kChunkId), AAX_SUCCESS);
  EXPECT_EQ(std::vector<uint8_t>(record.begin() + 56, record.end()), measured);
  // A second get hands out the same; the next size query measures the change.
  ASSERT_EQ(host.GetChunkInto(record, kChunkId), AAX_SUCCESS);
  EXPECT_EQ(std::vector<uint8_t>(record.begin() + 56, record.end()), measured);
  std::vector<uint8_t> now;
  ASSERT_EQ(host.GetChunk(now, kChunkId), AAX_SUCCESS);
  EXPECT_GT(now.size(), measured.size());
}

TEST_F(AaxChunk, ARoundTripRestoresEveryParameterAndTellsTheHost)
{
  aaxhost::Instance& source = Make();
  MoveEverything(source);
  std::vector<uint8_t> saved;
  ASSERT_EQ(source.GetChunk(saved, kChunkId), AAX_SUCCESS);

  aaxhost::Instance& target = Make();
  const int32_t changes = target.Changes();
  ASSERT_EQ(target.SetChunk(saved, kChunkId), AAX_SUCCESS);
  EXPECT_EQ(PlainValues(PlugOf(target)), PlainValues(PlugOf(source)));
  for (int i = 0; i < kNumParams; ++i) EXPECT_EQ(PlugOf(target).Mirror(i), PlugOf(source).Mirror(i)) << i;
  // All 18 are pushed to the host, which now shows the same values; nine of them changed, plus the chunk.
  std::vector<std::string> pushed;
  for (const auto& r : target.Requests()) pushed.push_back(r.id);
  std::vector<std::string> ids = target.ParameterIds();
  ids.erase(ids.begin());
  EXPECT_EQ(pushed, ids);
  EXPECT_EQ(HostValues(target), HostValues(source));
  EXPECT_EQ(target.Changes(), changes + 9 + 1);

  // Setting the same chunk again changes no value but still counts.
  ASSERT_EQ(target.SetChunk(saved, kChunkId), AAX_SUCCESS);
  EXPECT_EQ(target.Changes(), changes + 9 + 2);
}

TEST_F(AaxChunk, BlocksOfTheOtherDeliverablesReadAlike)
{
  // The VST3 bundle's default state (version "1.1.2") without its bypass flag.
  std::vector<uint8_t> vst3 = ReadBytes("vst3/default-state.bin");
  vst3.resize(vst3.size() - 4);
  aaxhost::Instance& host = Make();
  MoveEverything(host);
  ASSERT_EQ(host.SetChunk(vst3, kChunkId), AAX_SUCCESS);
  Varo& plug = PlugOf(host);
  for (int i = 0; i < kNumParams; ++i)
    EXPECT_EQ(plug.GetParam(i)->Value(), plug.GetParam(i)->GetDefault()) << i;
}

TEST_F(AaxChunk, ForeignIdsAreRefusedAndChangeNothing)
{
  aaxhost::Instance& host = Make();
  constexpr AAX_CTypeID kOther = 0x656c636b; // "elck", the SDK's own default chunk, which is never offered
  uint32_t size = 7;
  EXPECT_EQ(host.Effect().GetChunkSize(kOther, &size), AAX_ERROR_INVALID_CHUNK_ID);
  EXPECT_EQ(size, 0u);
  std::vector<uint8_t> record = aaxhost::Instance::MakeRecord({}, kOther);
  EXPECT_EQ(host.GetChunkInto(record, kOther), AAX_ERROR_INVALID_CHUNK_ID);

  std::vector<uint8_t> saved;
  ASSERT_EQ(host.GetChunk(saved, kChunkId), AAX_SUCCESS);
  host.Automate(Id(kGain), 0.9);
  const int32_t changes = host.Changes();
  EXPECT_EQ(host.SetChunk(saved, kOther), AAX_ERROR_INVALID_CHUNK_ID);
  EXPECT_EQ(PlugOf(host).GetParam(kGain)->Value(), 90.);
  EXPECT_EQ(host.Changes(), changes);
}

TEST_F(AaxChunk, DamagedChunksAreRefusedAndChangeNeitherParametersNorTheCount)
{
  aaxhost::Instance& host = Make();
  MoveEverything(host);
  Varo& plug = PlugOf(host);
  const std::vector<double> values = PlainValues(plug);
  const std::vector<double> hostValues = HostValues(host);
  const int32_t changes = host.Changes();
  host.ClearRecords();

  std::vector<uint8_t> cutShort = ReadBytes("vst3/default-state.bin");
  cutShort.resize(cutShort.size() / 2);
  const std::vector<uint8_t> damaged[] = {
      {},
      {1, 0, 0},
      Block("{\"height\":0,\"params\":["),
      Block("[1,2,3]"),
      Block("{}"),
      Block("{\"height\":0,\"params\":[{\"name\":\"Bypass\",\"value\":true}],\"scale\":0,\"width\":0}"),
      Block("{\"height\":0,\"params\":[],\"scale\":0,\"width\":0} trailing"),
      cutShort,
      std::vector<uint8_t>(100, 0xFF),
  };
  for (const auto& data : damaged)
  {
    SCOPED_TRACE(std::string(data.begin(), data.end()));
    EXPECT_EQ(host.SetChunk(data, kChunkId), AAX_ERROR_INVALID_CHUNK_DATA);
  }
  // A record whose size field is negative.
  std::vector<uint8_t> record = aaxhost::Instance::MakeRecord(Block("{}"), kChunkId);
  reinterpret_cast<AAX_ChunkHeader*>(record.data())->DataSize = -4;
  EXPECT_EQ(host.Effect().SetChunk(kChunkId, reinterpret_cast<const AAX_ChunkHeader*>(record.data())),
            AAX_ERROR_INVALID_CHUNK_DATA);
  EXPECT_EQ(host.Effect().SetChunk(kChunkId, nullptr), AAX_ERROR_NULL_OBJECT);

  EXPECT_EQ(PlainValues(plug), values);
  EXPECT_EQ(HostValues(host), hostValues);
  EXPECT_EQ(host.Changes(), changes);
  EXPECT_TRUE(host.Requests().empty());
}

TEST_F(AaxChunk, CompareActiveChunkWithinTheTolerance)
{
  aaxhost::Instance& host = Make();
  MoveEverything(host);
  std::vector<uint8_t> saved;
  ASSERT_EQ(host.GetChunk(saved, kChunkId), AAX_SUCCESS);
  const auto compare = [&host](const std::vector<uint8_t>& data, AAX_CTypeID id = kChunkId)
  {
    bool equal = false;
    EXPECT_EQ(host.Compare(data, id, equal), AAX_SUCCESS);
    return equal;
  };
  EXPECT_TRUE(compare(saved));

  // "Auto gain target" runs 0..6: a move of 6e-7 is within the tolerance, one of 6e-4 is not.
  const double target = host.Value(Id(kAutoGainTarget));
  host.Automate(Id(kAutoGainTarget), target + 1e-7);
  EXPECT_TRUE(compare(saved));
  host.Automate(Id(kAutoGainTarget), target + 1e-4);
  EXPECT_FALSE(compare(saved));
  host.Automate(Id(kAutoGainTarget), target);
  EXPECT_TRUE(compare(saved));

  // A chunk of another id is always equal; one that cannot be read never is.
  EXPECT_TRUE(compare(Bytes("anything"), 0x656c636b));
  EXPECT_FALSE(compare(Block("{\"params\":")));
  EXPECT_FALSE(compare({}));
  // A chunk that names only some parameters compares those: the rest it would leave as they are.
  const double mode = PlugOf(host).GetParam(kMode)->GetNormalized();
  EXPECT_TRUE(compare(Block("{\"height\":0,\"params\":[{\"name\":\"Mode\",\"value\":" + std::to_string(mode) +
                            "}],\"scale\":0,\"width\":0}")));
  EXPECT_FALSE(
      compare(Block("{\"height\":0,\"params\":[{\"name\":\"Mode\",\"value\":0}],\"scale\":0,\"width\":0}")));
}
