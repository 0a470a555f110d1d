// A host that uses the bundle's editor, lets the instance go, leaves and unloads the module, and then goes
// on drawing text with cairo as toolkit hosts do. Run by the contract suite in a process of its own:
//   varo_vst3_unload_host LIBRARY PICTURE
// exits 0 when nothing of the plug-in's was left behind, 2 when the plug-in could not be used, 3 when a
// thread of the plug-in's outlived the module, and dies of a signal when the host's text drawing called into
// the unloaded module.
#include "platform/vst3/IEditorSnapshot.h"
#include "tests/harness/HostContract.h"
#include "tests/harness/UnloadCheck.h"

#include "host/HostObjects.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <dlfcn.h>

#include <cstdio>

using namespace Steinberg;

int main(int argc, char** argv)
{
  if (argc != 3) return 2;
  void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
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
  iplug::IEditorSnapshot* snapshot = nullptr;
  component->queryInterface(iplug::kEditorSnapshotIID, reinterpret_cast<void**>(&snapshot));
  // The editor draws its texts.
  const bool drawn = snapshot && snapshot->writeEditorPNG(argv[2], 1.f) == kResultOk;
  if (snapshot) snapshot->release();
  std::remove(argv[2]);
  component->terminate();
  component->release();
  factory->release();
  exit();
  dlclose(module);
  if (!drawn) return 2;

  for (const std::string& name : varo::test::ProcessThreadNames())
    if (name == "varo-idle") return 3;
  varo::test::DrawTextAsAHostDoes();
  return 0;
}
