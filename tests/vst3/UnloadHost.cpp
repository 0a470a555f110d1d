// A VST3 host that lets the instance go, leaves and unloads the module as hosts do, run by the contract suite
// in a process of its own:
//   varo_vst3_unload_host editor LIBRARY PICTURE  uses the editor (it draws its texts), lets the instance go,
//                                                 leaves and unloads the module, then draws text with cairo
//                                                 as toolkit hosts do;
//   varo_vst3_unload_host release-in-tick LIBRARY lets the instance go from inside the first call the
//                                                 plug-in makes on its own idle thread, then leaves and
//                                                 unloads the module while that call is still returning.
// Exits 0 when nothing of the plug-in's was left behind, 2 when the plug-in could not be used, 3 when a
// thread of the plug-in's outlived the module exit, 4 when the plug-in never called from its idle thread, and
// dies of a signal when the host or the plug-in's thread ran into the unloaded module.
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

#include <cstdio>
#include <string>

using namespace Steinberg;

namespace
{

varo::test::UnloadWhileACallReturns gUnload;

// Lets the instance go from the first call on the plug-in's own thread.
class ReleasingHandler : public Vst::IComponentHandler
{
public:
  Vst::IComponent* component = nullptr;

  tresult PLUGIN_API beginEdit(Vst::ParamID) override { return Answer(); }
  tresult PLUGIN_API performEdit(Vst::ParamID, Vst::ParamValue) override { return Answer(); }
  tresult PLUGIN_API endEdit(Vst::ParamID) override { return Answer(); }
  tresult PLUGIN_API restartComponent(int32) override { return Answer(); }
  tresult PLUGIN_API queryInterface(const TUID, void** obj) override
  {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 PLUGIN_API addRef() override { return 1; }
  uint32 PLUGIN_API release() override { return 1; }

private:
  tresult Answer()
  {
    if (!gUnload.FirstCallOnThePluginsThread()) return kResultOk;
    component->terminate();
    component->release();
    gUnload.Return();
    return kResultOk;
  }
};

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
  if (!entry || !exit || !getFactory || !entry(module)) return 2;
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
  if (mode != "release-in-tick") return 2;
  // Whatever the plug-in's own thread calls the host for first: the latency of a new rate (this host's
  // context has no run loop), or an edit of the automatic peak reduction.
  ReleasingHandler handler;
  handler.component = component;
  Vst::IEditController* controller = nullptr;
  Vst::IAudioProcessor* processor = nullptr;
  component->queryInterface(Vst::IEditController::iid, reinterpret_cast<void**>(&controller));
  component->queryInterface(Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&processor));
  if (!controller || !processor) return 2;
  controller->setComponentHandler(&handler);
  Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 256, 44100.};
  processor->setupProcessing(setup);
  component->setActive(true);
  // One empty block switches "Auto Peak Reduction" on.
  varo::host::ParameterChanges changes;
  changes.add(5, 0, 1.);
  Vst::ProcessData data{};
  data.symbolicSampleSize = Vst::kSample32;
  data.inputParameterChanges = &changes;
  processor->process(data);
  controller->release();
  processor->release();
  if (!gUnload.WaitForTheCall()) return 4;
  factory->release();
  gUnload.Unload(
      [&]
      {
        exit();
        dlclose(module);
      });
  return varo::test::NoThreadOfThePlugin() ? 0 : 3;
}
