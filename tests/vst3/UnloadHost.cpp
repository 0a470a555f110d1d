// A VST3 host that lets the instance go, leaves and unloads the module as hosts do, run by the contract suite
// in a process of its own:
//   varo_vst3_unload_host editor LIBRARY PICTURE  uses the editor (it draws its texts), lets the instance go,
//                                                 leaves and unloads the module, then draws text with cairo
//                                                 as toolkit hosts do;
//   varo_vst3_unload_host host-lock LIBRARY      holds a lock of its own around every call into the plug-in,
//                                                 the module exit among them, and takes it in every callback:
//                                                 over a few trials, a set-up that changes the latency, some
//                                                 work under the lock, then terminate, the last release and
//                                                 the module exit; then unloads the module.
// Exits 0 when nothing of the plug-in's was left behind, 2 when the plug-in could not be used, 3 when a
// thread of the plug-in's outlived the module exit, 5 when a callback waited for the host's lock, 6 when
// closing or the module exit took long (waited for the host), 7 when the plug-in called the host from a
// thread of its own, and dies of a signal when the host or the plug-in's thread ran into the unloaded module.
#include "platform/vst3/IEditorSnapshot.h"
#include "tests/harness/HostContract.h"
#include "tests/harness/UnloadCheck.h"

#include "host/HostObjects.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

using namespace Steinberg;

namespace
{

// The host's own lock: held around every call into the plug-in, taken in every callback. A callback that
// cannot have it within the deadline notes that it waited (a host would wait for good).
varo::test::HostLock gHostLock;
std::atomic<bool> gWaited{false}, gOwnThread{false};

void TakeTheHostLock()
{
  if (varo::test::ThreadName() == "varo-idle") gOwnThread = true;
  if (!gHostLock.try_lock_for(std::chrono::milliseconds(2000)))
  {
    gWaited = true;
    return;
  }
  gHostLock.unlock();
}

class LockingHandler : public Vst::IComponentHandler
{
public:
  tresult PLUGIN_API beginEdit(Vst::ParamID) override { return Answer(); }
  tresult PLUGIN_API performEdit(Vst::ParamID, Vst::ParamValue) override { return Answer(); }
  tresult PLUGIN_API endEdit(Vst::ParamID) override { return Answer(); }
  tresult PLUGIN_API restartComponent(int32) override { return Answer(); }
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override
  {
    TakeTheHostLock();
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

private:
  static tresult Answer()
  {
    TakeTheHostLock();
    return kResultOk;
  }
};

class LockingContext : public varo::host::HostApplication
{
public:
  LockingContext() : HostApplication("Locking test host") {}
  tresult PLUGIN_API getName(Vst::String128 name) override
  {
    TakeTheHostLock();
    return HostApplication::getName(name);
  }
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    TakeTheHostLock();
    return HostApplication::queryInterface(iid, obj);
  }
};

// The trials: each a module life of its own, from the entry to the exit.
int HostLockTrials(bool (*entry)(void*), bool (*exit)(), IPluginFactory* (*getFactory)(), void* module)
{
  using Clock = std::chrono::steady_clock;
  for (const int workMs : {0, 20, 45, 70, 100})
  {
    std::lock_guard<varo::test::HostLock> host(gHostLock);
    if (!entry(module)) return 2;
    IPluginFactory* factory = getFactory();
    PClassInfo info{};
    void* obj = nullptr;
    if (!factory || factory->getClassInfo(0, &info) != kResultOk ||
        factory->createInstance(info.cid, Vst::IComponent::iid, &obj) != kResultOk || !obj)
      return 2;
    auto* component = static_cast<Vst::IComponent*>(obj);
    Vst::IEditController* controller = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    component->queryInterface(Vst::IEditController::iid, reinterpret_cast<void**>(&controller));
    component->queryInterface(Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&processor));
    if (!controller || !processor) return 2;
    LockingContext context;
    LockingHandler handler;
    component->initialize(&context);
    controller->setComponentHandler(&handler);
    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    processor->setBusArrangements(&stereo, 1, &stereo, 1);
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 256, 48000.};
    processor->setupProcessing(setup);
    component->setActive(true);
    // The host's own work under its lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(workMs));
    const auto start = Clock::now();
    component->setActive(false);
    controller->setComponentHandler(nullptr);
    component->terminate();
    controller->release();
    processor->release();
    component->release();
    factory->release();
    exit();
    if (Clock::now() - start > std::chrono::seconds(1)) return 6;
  }
  if (gWaited) return 5;
  if (gOwnThread) return 7;
  return varo::test::NoThreadOfThePlugin() ? 0 : 3;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  void* module = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
  if (!module) return 2;
  auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(module, "ModuleEntry"));
  auto exit = reinterpret_cast<bool (*)()>(dlsym(module, "ModuleExit"));
  auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(module, "GetPluginFactory"));
  if (!entry || !exit || !getFactory) return 2;
  if (mode == "host-lock")
  {
    const int result = HostLockTrials(entry, exit, getFactory, module);
    dlclose(module);
    return result;
  }
  if (!entry(module)) return 2;
  IPluginFactory* factory = getFactory();
  PClassInfo info{};
  void* obj = nullptr;
  if (!factory || factory->getClassInfo(0, &info) != kResultOk ||
      factory->createInstance(info.cid, Vst::IComponent::iid, &obj) != kResultOk || !obj)
    return 2;
  auto* component = static_cast<Vst::IComponent*>(obj);
  varo::host::HostApplication context("Unload test host");
  component->initialize(&context);

  if (mode == "editor" && argc == 4)
  {
    iplug::IEditorSnapshot* snapshot = nullptr;
    component->queryInterface(iplug::kEditorSnapshotIID, reinterpret_cast<void**>(&snapshot));
    // The editor draws its texts.
    const bool drawn = snapshot && snapshot->writeEditorPNG(argv[3], 1.f) == kResultOk;
    if (snapshot) snapshot->release();
    std::remove(argv[3]);
    component->terminate();
    component->release();
    factory->release();
    // The module exit ends the idle thread; the library's unloading is not needed for that.
    exit();
    if (!varo::test::NoThreadOfThePlugin()) return 3;
    dlclose(module);
    if (!drawn) return 2;
    varo::test::DrawTextAsAHostDoes();
    return 0;
  }
  return 2;
}
