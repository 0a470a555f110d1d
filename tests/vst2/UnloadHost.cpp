// A VST2 host that unloads the plug-in as hosts do, run by the contract suite in a process of its own:
//   varo_vst2_unload_host editor LIBRARY         uses the editor in a window (DISPLAY), closes the
//                                                instance, unloads the library and draws text with cairo;
//   varo_vst2_unload_host close-in-edit-idle LIBRARY
//                                                closes the last instance from inside the latency notice of
//                                                its edit idle, then unloads the library once that request
//                                                has returned.
// Exits 0 when nothing of the plug-in's was left behind, 2 when the plug-in could not be used, 3 when a
// thread of the plug-in's outlived the last close or the library, 4 when no notice came from edit idle, 5
// when the plug-in called the host from a thread of its own, and dies of a signal when the host or the
// plug-in's thread ran into the unloaded library.
#include "platform/vst2/Vst2Abi.h"
#include "tests/harness/HostContract.h"
#include "tests/harness/UnloadCheck.h"
#include "tests/harness/X11Host.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace vst2 = iplug::vst2;

namespace
{

constexpr int kAutoPeakReduction = 5;

bool gCloseInNotice = false;
std::atomic<bool> gClosed{false}, gOwnThread{false};

intptr_t Answer(vst2::EffectRecord* effect, int32_t request, int32_t, intptr_t, void*, float)
{
  if (request == vst2::kHostVersionQuery) return vst2::kInterfaceVersion;
  if (varo::test::ThreadName() == "varo-idle") gOwnThread = true;
  if (request == vst2::kHostResizeEditor) return 1;
  if (!gCloseInNotice || !effect || request != vst2::kHostLayoutChanged || gClosed.exchange(true)) return 0;
  // The last instance closed from inside the notice.
  effect->handleRequest(effect, vst2::kClose, 0, 0, nullptr, 0.f);
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc != 3) return 2;
  const std::string mode = argv[1];
  gCloseInNotice = mode == "close-in-edit-idle";
  void* module = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
  if (!module) return 2;
  using Entry = vst2::EffectRecord* (*)(vst2::HostCallback);
  auto entry = reinterpret_cast<Entry>(dlsym(module, "VSTPluginMain"));
  vst2::EffectRecord* effect = entry ? entry(&Answer) : nullptr;
  if (!effect) return 2;
  const auto request = [effect](int32_t opcode, intptr_t value = 0, void* ptr = nullptr, float opt = 0.f)
  { return effect->handleRequest(effect, opcode, 0, value, ptr, opt); };
  request(vst2::kOpen);

  if (mode == "editor")
  {
    varo::test::X11Host window(900, 400);
    if (request(vst2::kEditorOpen, 0, reinterpret_cast<void*>(window.Window())) != 1) return 2;
    // A few idle requests: the editor draws its texts.
    for (int i = 0; i < 5; ++i)
    {
      request(vst2::kEditorTick);
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    request(vst2::kEditorClose);
    // VST2 has no module exit: the last close ends the idle thread, for a host may unload the library next
    // or keep it loaded.
    request(vst2::kClose);
    if (!varo::test::NoThreadOfThePlugin()) return 3;
    dlclose(module);
    varo::test::DrawTextAsAHostDoes();
    return 0;
  }
  if (mode != "close-in-edit-idle") return 2;
  // The latency of a new rate, with the automatic peak reduction moving its parameter on the idle thread
  // meanwhile.
  effect->writeParameter(effect, kAutoPeakReduction, 1.f);
  request(vst2::kSampleRate, 0, nullptr, 44100.f);
  request(vst2::kMaxBlockFrames, 256);
  request(vst2::kActivation, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  request(vst2::kEditorTick);
  if (!gClosed) return 4;
  if (!varo::test::NoThreadOfThePlugin()) return 3;
  dlclose(module);
  return gOwnThread ? 5 : 0;
}
