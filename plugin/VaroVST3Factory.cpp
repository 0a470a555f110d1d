// The VST3 entry of the bundle: the factory that describes the one effect class and makes its instances.
#include "plugin/NewPluginInstance.h"
#include "plugin/Varo.h"

#include "platform/core/Locks.h"
#include "platform/core/Timer.h"

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#define VARO_EXPORT extern "C" __attribute__((visibility("default")))

using namespace Steinberg;

namespace
{

// Left open for the maker to fill in; hosts show them in their plug-in information.
constexpr const char* kVendorUrl = "";
constexpr const char* kVendorEmail = "";
constexpr const char* kSubCategories = "Fx|Dynamics";
constexpr const char* kSdkVersion = "VST 3.6.13";
// Simple mode; not distributable (kDistributable clear).
constexpr int32 kClassFlags = Vst::kSimpleModeSupported;
constexpr int32 kFactoryFlags = PFactoryInfo::kUnicode;

// The class id: the words 0xF2AEE70D, 0x00DE4F4E, "BrSl" and "9xSg", each big-endian (the byte order of
// every system but Windows).
constexpr uint8_t kClassId[16] = {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E,
                                  'B',  'r',  'S',  'l',  '9',  'x',  'S',  'g'};

void CopyText(char8* dst, const char* src, size_t capacity)
{
  std::strncpy(dst, src, capacity - 1);
  dst[capacity - 1] = 0;
}

void CopyText16(char16* dst, const char* src, size_t capacity)
{
  size_t i = 0;
  for (; src[i] && i + 1 < capacity; ++i) dst[i] = static_cast<char16>(static_cast<unsigned char>(src[i]));
  dst[i] = 0;
}

// The information records are built once and copied whole, so a host sees the same bytes every time
// (no leftovers of its own buffers behind the strings).
const PFactoryInfo& FactoryInfo()
{
  static const PFactoryInfo info = []
  {
    PFactoryInfo i;
    std::memset(static_cast<void*>(&i), 0, sizeof i);
    CopyText(i.vendor, PluginIdentity().MakerName.c_str(), PFactoryInfo::kNameSize);
    CopyText(i.url, kVendorUrl, PFactoryInfo::kURLSize);
    CopyText(i.email, kVendorEmail, PFactoryInfo::kEmailSize);
    i.flags = kFactoryFlags;
    return i;
  }();
  return info;
}

const PClassInfo2& ClassInfo2()
{
  static const PClassInfo2 info = []
  {
    PClassInfo2 i;
    std::memset(static_cast<void*>(&i), 0, sizeof i);
    std::memcpy(i.cid, kClassId, sizeof kClassId);
    i.cardinality = PClassInfo::kManyInstances;
    CopyText(i.category, kVstAudioEffectClass, PClassInfo::kCategorySize);
    CopyText(i.name, PluginIdentity().PluginName.c_str(), PClassInfo::kNameSize);
    i.classFlags = kClassFlags;
    CopyText(i.subCategories, kSubCategories, PClassInfo2::kSubCategoriesSize);
    CopyText(i.version, PluginIdentity().VersionText().c_str(), PClassInfo2::kVersionSize);
    CopyText(i.sdkVersion, kSdkVersion, PClassInfo2::kVersionSize);
    return i;
  }();
  return info;
}

} // namespace

// Returns the new instance's component interface, or null when none was made: an error while it is built
// never reaches the host.
FUnknown* CreateFactoryInstance(void* /*context*/)
{
  Varo* plug = NewPluginInstanceOnTimer(iplug::InstanceInfo{},
                                        [](Varo* made) { static_cast<Vst::IComponent*>(made)->release(); });
  return plug ? static_cast<Vst::IComponent*>(plug) : nullptr;
}

namespace
{

class VaroFactory final : public IPluginFactory3
{
public:
  tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
  {
    if (!obj) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory2::iid) ||
        FUnknownPrivate::iidEqual(iid, IPluginFactory3::iid))
    {
      addRef();
      *obj = this;
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  // The factory lives as long as the module; references only count.
  uint32 PLUGIN_API addRef() override { return ++mRefs; }
  uint32 PLUGIN_API release() override { return --mRefs; }

  tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override
  {
    if (!info) return kInvalidArgument;
    std::memcpy(info, &FactoryInfo(), sizeof(PFactoryInfo));
    return kResultOk;
  }
  int32 PLUGIN_API countClasses() override { return 1; }
  tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override
  {
    if (!info || index != 0) return kInvalidArgument;
    const PClassInfo2& c = ClassInfo2();
    std::memset(static_cast<void*>(info), 0, sizeof(PClassInfo));
    std::memcpy(info->cid, c.cid, sizeof(TUID));
    info->cardinality = c.cardinality;
    std::memcpy(info->category, c.category, sizeof info->category);
    std::memcpy(info->name, c.name, sizeof info->name);
    return kResultOk;
  }
  tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override
  {
    if (!info || index != 0) return kInvalidArgument;
    std::memcpy(info, &ClassInfo2(), sizeof(PClassInfo2));
    return kResultOk;
  }
  tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override
  {
    if (!info || index != 0) return kInvalidArgument;
    const PClassInfo2& c = ClassInfo2();
    std::memset(static_cast<void*>(info), 0, sizeof(PClassInfoW));
    std::memcpy(info->cid, c.cid, sizeof(TUID));
    info->cardinality = c.cardinality;
    std::memcpy(info->category, c.category, sizeof info->category);
    CopyText16(info->name, c.name, PClassInfo::kNameSize);
    info->classFlags = c.classFlags;
    std::memcpy(info->subCategories, c.subCategories, sizeof info->subCategories);
    CopyText16(info->vendor, c.vendor, PClassInfoW::kVendorSize);
    CopyText16(info->version, c.version, PClassInfoW::kVersionSize);
    CopyText16(info->sdkVersion, c.sdkVersion, PClassInfoW::kVersionSize);
    return kResultOk;
  }
  tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override
  {
    if (!obj) return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid || std::memcmp(cid, kClassId, sizeof kClassId) != 0) return kNoInterface;
    FUnknown* instance = CreateFactoryInstance(nullptr);
    if (!instance) return kOutOfMemory;
    const tresult result = instance->queryInterface(iid, obj);
    instance->release(); // the creation's own reference; the host holds the one queryInterface added
    return result == kResultOk ? kResultOk : kNoInterface;
  }
  tresult PLUGIN_API setHostContext(FUnknown*) override { return kResultOk; }

private:
  std::atomic<uint32> mRefs{0};
};

} // namespace

VARO_EXPORT IPluginFactory* PLUGIN_API GetPluginFactory()
{
  // Made on the first call (thread-safe); every call adds a reference to the same factory.
  static VaroFactory factory;
  factory.addRef();
  return &factory;
}

namespace
{
// Hosts may enter the module more than once (a scanner and the host itself); it is left for good only by
// the last ModuleExit.
std::mutex gModuleMutex;
int gModuleEntries = 0;
} // namespace

VARO_EXPORT bool ModuleEntry(void*)
{
  std::lock_guard<std::mutex> guard(gModuleMutex);
  ++gModuleEntries;
  return true;
}

VARO_EXPORT bool ModuleExit()
{
  std::lock_guard<std::mutex> guard(gModuleMutex);
  const bool balanced = gModuleEntries > 0;
  gModuleEntries = std::max(0, gModuleEntries - 1);
  // No idle tick may run into a module the host is about to unload.
  if (gModuleEntries == 0) iplug::Timer::StopThread();
  return balanced;
}
