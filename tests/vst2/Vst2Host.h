#pragma once
// A small VST2 host for the tests: it loads a plug-in library with dlopen, makes instances through its
// entry and drives them through the effect record alone, as a host does. Its callback answers the time,
// host names and version, and notes every call the plug-in makes (with the calling thread, and the host's
// request it came from inside, if any), so a test can see, or wait for, what the plug-in told it. With a
// contract checker set, the host holds its own lock around its requests and each callback notes what the
// checker found (tests/harness/HostContract.h).

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/DenormalGuard.h"
#include "platform/vst2/Vst2Abi.h"
#include "tests/harness/BlockRender.h"
#include "tests/harness/HostContract.h"

namespace varo::test
{

namespace vst2 = iplug::vst2;

using EntryFunction = vst2::EffectRecord* (*)(vst2::HostCallback);

class Vst2Module
{
public:
  explicit Vst2Module(const std::string& path, int flags = RTLD_NOW | RTLD_LOCAL)
  {
    mHandle = dlopen(path.c_str(), flags);
    if (!mHandle) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    mMain = reinterpret_cast<EntryFunction>(dlsym(mHandle, "VSTPluginMain"));
    mOldMain = reinterpret_cast<EntryFunction>(dlsym(mHandle, "main"));
  }
  ~Vst2Module() { unload(); }
  Vst2Module(const Vst2Module&) = delete;
  Vst2Module& operator=(const Vst2Module&) = delete;

  EntryFunction entry() const { return mMain; }
  EntryFunction oldEntry() const { return mOldMain; }
  void* handle() const { return mHandle; }
  void unload()
  {
    if (mHandle) dlclose(mHandle);
    mHandle = nullptr;
  }

private:
  void* mHandle = nullptr;
  EntryFunction mMain = nullptr;
  EntryFunction mOldMain = nullptr;
};

struct HostCall
{
  int opcode = 0;
  int index = 0;
  intptr_t value = 0;
  float opt = 0.f;
  std::thread::id thread;
  bool denormalsFlushed = false; // the calling thread's floating-point mode during the call
  std::string threadName;
  int inside = -1; // the host's request the call came from inside, on the same thread; -1 for none
  ContractVerdict verdict;
};

class Vst2Plugin
{
public:
  // Makes an instance through VSTPluginMain (or "main"); throws when the entry gives none.
  explicit Vst2Plugin(const Vst2Module& module, bool throughOldEntry = false)
      : Vst2Plugin(throughOldEntry ? module.oldEntry() : module.entry())
  {
  }
  explicit Vst2Plugin(EntryFunction entry)
  {
    if (!entry) throw std::runtime_error("no entry");
    // Several threads may make instances at once, as hosts do: the entry runs without the host's lock.
    mEffect = entry(&Vst2Plugin::Callback);
    if (!mEffect) throw std::runtime_error("the entry made no instance");
    std::lock_guard<std::mutex> guard(RegistryMutex());
    Registry()[mEffect] = this;
  }
  ~Vst2Plugin() { close(); }
  Vst2Plugin(const Vst2Plugin&) = delete;
  Vst2Plugin& operator=(const Vst2Plugin&) = delete;

  vst2::EffectRecord* effect() const { return mEffect; }

  intptr_t dispatch(int opcode, int index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.f)
  {
    const int outer = Inside();
    Inside() = opcode;
    const auto request = [&] { return mEffect->handleRequest(mEffect, opcode, index, value, ptr, opt); };
    const intptr_t answer = contract ? contract->IntoPlugin(request) : request();
    Inside() = outer;
    return answer;
  }
  void open() { dispatch(vst2::kOpen); }
  void close()
  {
    if (!mEffect) return;
    dispatch(vst2::kClose);
    std::lock_guard<std::mutex> guard(RegistryMutex());
    Registry().erase(mEffect);
    mEffect = nullptr;
  }
  // Sample rate, block size, then resume, as hosts start processing.
  void start(float rate, int block)
  {
    dispatch(vst2::kSampleRate, 0, 0, nullptr, rate);
    dispatch(vst2::kMaxBlockFrames, 0, block);
    dispatch(vst2::kActivation, 0, 1);
  }

  // A text request into a buffer of size bytes; the buffer's bytes past what the plug-in may write are
  // checked untouched.
  std::string text(int opcode, int index = 0, int capacity = 256)
  {
    std::vector<char> buffer(static_cast<size_t>(capacity) + 16, '\x7f');
    dispatch(opcode, index, 0, buffer.data());
    for (size_t i = static_cast<size_t>(capacity); i < buffer.size(); ++i)
      EXPECT_EQ(buffer[i], '\x7f') << "opcode " << opcode << " wrote past " << capacity << " bytes";
    const auto end = std::find(buffer.begin(), buffer.begin() + capacity, '\0');
    EXPECT_NE(end, buffer.begin() + capacity) << "opcode " << opcode << " left no terminator";
    return std::string(buffer.begin(), end);
  }
  intptr_t canDo(const char* what) { return dispatch(vst2::kSupports, 0, 0, const_cast<char*>(what)); }

  float param(int index) const { return mEffect->readParameter(mEffect, index); }
  void setParam(int index, float value) { mEffect->writeParameter(mEffect, index, value); }

  std::vector<uint8_t> chunk(int index)
  {
    void* data = nullptr;
    const intptr_t size = dispatch(vst2::kSaveChunk, index, 0, &data);
    if (size <= 0 || !data) return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    return {bytes, bytes + size};
  }
  intptr_t setChunk(int index, const std::vector<uint8_t>& bytes)
  {
    return dispatch(vst2::kLoadChunk, index, static_cast<intptr_t>(bytes.size()),
                    const_cast<uint8_t*>(bytes.data()));
  }

  // ---- The host's side ----
  std::string hostProduct = "Varo tests";
  // What the time request answers; with giveTime false the host has no time to give.
  vst2::TransportInfo time{};
  bool giveTime = true;
  // Whether the host sizes its window when the plug-in asks.
  bool acceptSizeWindow = true;
  HostContract* contract = nullptr;
  // What the host does in a callback besides answering it (after noting it): a host may close the instance
  // from inside one.
  std::function<void(const HostCall&)> onCall;

  std::vector<HostCall> calls(int opcode) const
  {
    std::lock_guard<std::mutex> guard(mCallsMutex);
    std::vector<HostCall> found;
    for (const HostCall& c : mCalls)
      if (c.opcode == opcode) found.push_back(c);
    return found;
  }
  // Every call, in the order they came.
  std::vector<HostCall> callsInOrder() const
  {
    std::lock_guard<std::mutex> guard(mCallsMutex);
    return mCalls;
  }
  void clearCalls()
  {
    std::lock_guard<std::mutex> guard(mCallsMutex);
    mCalls.clear();
  }
  // Waits until this many calls of the opcode have come (from whatever thread), or the time is up.
  bool waitForCalls(int opcode, size_t count, std::chrono::seconds limit)
  {
    std::unique_lock<std::mutex> lock(mCallsMutex);
    return mCallCame.wait_for(lock, limit,
                              [&]
                              {
                                return static_cast<size_t>(std::count_if(
                                           mCalls.begin(), mCalls.end(),
                                           [opcode](const HostCall& c) { return c.opcode == opcode; })) >= count;
                              });
  }
  // Waits until a call matching the test has come (from whatever thread), or the time is up.
  bool waitForCall(const std::function<bool(const HostCall&)>& matches, std::chrono::seconds limit)
  {
    std::unique_lock<std::mutex> lock(mCallsMutex);
    return mCallCame.wait_for(lock, limit,
                              [&] { return std::any_of(mCalls.begin(), mCalls.end(), matches); });
  }

private:
  static std::mutex& RegistryMutex()
  {
    static std::mutex m;
    return m;
  }
  static std::map<vst2::EffectRecord*, Vst2Plugin*>& Registry()
  {
    static std::map<vst2::EffectRecord*, Vst2Plugin*> r;
    return r;
  }
  // Calls for a record the host does not know yet (made before the entry returned) get the answers any
  // host gives. The registry is looked up under its mutex and answered without it: a call that waits (for
  // the host's lock, under a contract checker) keeps no other thread's call waiting. An instance is closed
  // by the thread that drives it, never during one of its own calls from another thread.
  static intptr_t Callback(vst2::EffectRecord* effect, int opcode, int index, intptr_t value, void* ptr,
                           float opt)
  {
    if (opcode == vst2::kHostVersionQuery) return vst2::kInterfaceVersion;
    Vst2Plugin* plugin = nullptr;
    {
      std::lock_guard<std::mutex> guard(RegistryMutex());
      auto it = Registry().find(effect);
      if (it != Registry().end()) plugin = it->second;
    }
    return plugin ? plugin->answer(opcode, index, value, ptr, opt) : 0;
  }

  // The host's request the calling thread is inside, -1 for none.
  static int& Inside()
  {
    static thread_local int inside = -1;
    return inside;
  }

  intptr_t answer(int opcode, int index, intptr_t value, void* ptr, float opt)
  {
    const bool flushed = iplug::DenormalsAreFlushed();
    const ContractVerdict verdict = contract ? contract->Check() : ContractVerdict{};
    const HostCall call{opcode, index, value, opt, std::this_thread::get_id(), flushed, ThreadName(), Inside(),
                        verdict};
    {
      std::lock_guard<std::mutex> guard(mCallsMutex);
      mCalls.push_back(call);
    }
    mCallCame.notify_all();
    if (onCall) onCall(call);
    switch (opcode)
    {
    case vst2::kHostTransport:
      return giveTime ? reinterpret_cast<intptr_t>(&time) : 0;
    case vst2::kHostProductName:
      std::strncpy(static_cast<char*>(ptr), hostProduct.c_str(), vst2::kHostStringBytes - 1);
      return 1;
    case vst2::kHostMakerName:
      std::strncpy(static_cast<char*>(ptr), "Varo", vst2::kHostStringBytes - 1);
      return 1;
    case vst2::kHostMakerVersion:
      return 1;
    case vst2::kHostLayoutChanged:
      return 1;
    case vst2::kHostResizeEditor:
      return acceptSizeWindow ? 1 : 0;
    default:
      return 0;
    }
  }

  vst2::EffectRecord* mEffect = nullptr;
  mutable std::mutex mCallsMutex;
  std::condition_variable mCallCame;
  std::vector<HostCall> mCalls;
};

// Processes a whole signal in blocks, in single or double precision.
inline Channels renderVst2(Vst2Plugin& plug, const Channels& in, int block, bool use64)
{
  vst2::EffectRecord* e = plug.effect();
  return RenderInBlocks(
      in, block, use64, [e](float** i, float** o, int n) { e->processFloat(e, i, o, n); },
      [e](double** i, double** o, int n) { e->processDouble(e, i, o, n); });
}

} // namespace varo::test
