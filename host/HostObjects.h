#pragma once
// Small host-side implementations of the VST3 interfaces a host hands to a plug-in: the host
// application, a byte stream, parameter change lists and a component handler. They live on the
// host's stack or in its objects, so their reference counts never free them.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace varo::host
{

class HostApplication : public Steinberg::Vst::IHostApplication
{
public:
  explicit HostApplication(std::string name) : mName(std::move(name)) {}
  Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
  Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID, Steinberg::TUID, void** obj) override;
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
  std::string mName;
};

// A growable in-memory stream. Reads can be cut into pieces and can report an error status
// together with the bytes they deliver, which is how some hosts' streams behave.
class ByteStream : public Steinberg::IBStream
{
public:
  ByteStream() = default;
  explicit ByteStream(std::vector<std::uint8_t> bytes) : mBytes(std::move(bytes)) {}

  Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes,
                                     Steinberg::int32* numBytesRead) override;
  Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                      Steinberg::int32* numBytesWritten) override;
  Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode,
                                     Steinberg::int64* result) override;
  Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override;
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

  const std::vector<std::uint8_t>& bytes() const { return mBytes; }
  void rewind() { mPos = 0; }

  // Test behaviours: the largest piece one read delivers (0 = no limit); reads report
  // kResultFalse with their bytes; every write fails.
  int maxRead = 0;
  bool readsReportError = false;
  bool writesFail = false;

private:
  std::vector<std::uint8_t> mBytes;
  std::int64_t mPos = 0;
};

class ParamValueQueue final : public Steinberg::Vst::IParamValueQueue
{
public:
  Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return mId; }
  Steinberg::int32 PLUGIN_API getPointCount() override
  {
    return static_cast<Steinberg::int32>(mPoints.size());
  }
  Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                         Steinberg::Vst::ParamValue& value) override;
  Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                         Steinberg::int32& index) override;
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

  Steinberg::Vst::ParamID mId = 0;
  std::vector<std::pair<Steinberg::int32, double>> mPoints;
};

class ParameterChanges : public Steinberg::Vst::IParameterChanges
{
public:
  Steinberg::int32 PLUGIN_API getParameterCount() override { return mUsed; }
  Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
  Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                Steinberg::int32& index) override;
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

  // Adds one point; a second point for the same parameter joins its queue.
  void add(Steinberg::Vst::ParamID id, Steinberg::int32 offset, double value);
  void clear();

private:
  std::vector<ParamValueQueue> mQueues; // reused between blocks
  Steinberg::int32 mUsed = 0;
};

// Collects what the plug-in tells its host: edits (forwarded to the processor as a real host
// does) and restart requests.
class ComponentHandler : public Steinberg::Vst::IComponentHandler
{
public:
  Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
  Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                            Steinberg::Vst::ParamValue value) override;
  Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
  Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

  std::vector<std::pair<Steinberg::Vst::ParamID, double>> takeEdits();
  Steinberg::int32 takeRestartFlags() { return mRestartFlags.exchange(0); }
  int restartCount() const { return mRestartCount.load(); }

private:
  std::mutex mMutex;
  std::vector<std::pair<Steinberg::Vst::ParamID, double>> mEdits;
  std::atomic<Steinberg::int32> mRestartFlags{0};
  std::atomic<int> mRestartCount{0};
};

} // namespace varo::host
