// The component state as a host hands it back: a stream onto the host's own project data, positioned where
// the plug-in's state begins, with the host's data before it and after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "host/HostObjects.h"
#include "tests/vst3/BundleFixture.h"

using namespace Steinberg;
using namespace varo::test;
using varo::host::ByteStream;
using varo::host::Vst3Plugin;

namespace
{
// A stream over a whole project file. Like some hosts' file streams, a read that comes up short reports
// an error along with the bytes it delivers; a plug-in that needs bytes it has not yet read seeks to them.
class ProjectStream : public IBStream
{
public:
  ProjectStream(std::vector<uint8_t> bytes, int64 position) : mBytes(std::move(bytes)), mPos(position) {}

  tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
  {
    const int64 n = std::clamp<int64>(static_cast<int64>(mBytes.size()) - mPos, 0, std::max(numBytes, 0));
    if (n > 0) std::memcpy(buffer, mBytes.data() + mPos, static_cast<size_t>(n));
    mPos += n;
    if (numBytesRead) *numBytesRead = static_cast<int32>(n);
    return n == numBytes ? kResultOk : kResultFalse;
  }
  tresult PLUGIN_API write(void*, int32, int32*) override { return kResultFalse; }
  tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) override
  {
    const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? mPos : static_cast<int64>(mBytes.size());
    if (base + pos < 0) return kResultFalse;
    mPos = base + pos;
    if (result) *result = mPos;
    return kResultOk;
  }
  tresult PLUGIN_API tell(int64* pos) override
  {
    if (!pos) return kInvalidArgument;
    *pos = mPos;
    return kResultOk;
  }
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override
  {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

private:
  std::vector<uint8_t> mBytes;
  int64 mPos;
};
} // namespace

TEST(Vst3StateContract, AStateInsideTheHostsProjectStreamIsReadFromWhereItBegins)
{
  constexpr Vst::ParamID kGainId = 0;
  Vst3Plugin source(bundle());
  source.setParameter(kGainId, 0.75);
  source.prepare(48000, 2, 64, true);
  Channels in = sine(2, 64, 48000, 440, 0.1);
  render(source, in, 64, true); // the queued change reaches the processor
  const std::vector<uint8_t> state = source.getState();
  ASSERT_GT(state.size(), 8u);

  // The state block padded with blanks (the JSON reads the same) so that it ends where a read of the
  // plug-in's pieces ends: the host-bypass flag after it then comes alone, in a short last read that
  // reports an error, and the plug-in has to seek back to it.
  uint32_t length = 0;
  std::memcpy(&length, state.data(), 4);
  std::vector<uint8_t> padded(state.begin(), state.end() - 4);
  while ((padded.size()) % 128 != 0) padded.push_back(' ');
  length = static_cast<uint32_t>(padded.size() - 4);
  std::memcpy(padded.data(), &length, 4);
  padded.insert(padded.end(), state.end() - 4, state.end());

  for (size_t before : {size_t{0}, size_t{100}, size_t{1000}})
  {
    SCOPED_TRACE(testing::Message() << before << " bytes of the host's before the state");
    std::vector<uint8_t> project(before, 0xEE);
    project.insert(project.end(), padded.begin(), padded.end());
    Vst3Plugin target(bundle());
    ProjectStream stream(project, static_cast<int64>(before));
    ASSERT_EQ(target.component()->setState(&stream), kResultOk);
    // Read back through the plug-in's own state: the gain, and the host-bypass flag (off) after it.
    ByteStream written;
    ASSERT_EQ(target.component()->getState(&written), kResultOk);
    EXPECT_EQ(written.bytes(), state);
  }
}
