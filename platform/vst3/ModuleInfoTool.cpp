// varo-vst3-moduleinfo BUNDLE OUT.json: loads a VST3 bundle's module as a host does and writes what its
// factory says into OUT.json, in the layout of the VST3 SDK's module info
// ("Contents/Resources/moduleinfo.json"), so that hosts and tools that read the file need not load the module
// to scan it. Run by the build after the module is linked.
#include "platform/vst3/Vst3Strings.h"

#include "pluginterfaces/base/ipluginbase.h"

#include <nlohmann/json.hpp>

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Steinberg;
using nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace
{

// A fixed-size text field of the factory's records, read no further than its size.
template <size_t capacity> std::string Text(const char8 (&text)[capacity])
{
  size_t n = 0;
  while (n < capacity && text[n]) ++n;
  return std::string(text, n);
}

// A UTF-16 field of the factory's records as UTF-8.
template <size_t capacity> std::string Text(const char16 (&text)[capacity])
{
  return iplug::FromString16(text, capacity);
}

// The class id as the module info writes it: the 16 bytes in their order, as upper-case hexadecimal.
std::string ClassId(const TUID cid)
{
  std::string out;
  char byte[3];
  for (int i = 0; i < 16; ++i)
  {
    std::snprintf(byte, sizeof byte, "%02X", static_cast<unsigned char>(cid[i]));
    out += byte;
  }
  return out;
}

// "Fx|Dynamics" as ["Fx", "Dynamics"].
std::vector<std::string> SubCategories(const std::string& text)
{
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size())
  {
    const size_t bar = text.find('|', start);
    const std::string part = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (!part.empty()) out.push_back(part);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

struct ClassFacts
{
  std::string cid, category, name, vendor, version, sdkVersion, subCategories;
  int32 classFlags = 0;
  int32 cardinality = PClassInfo::kManyInstances;
};

// What the factory says of class index: through its third interface when it has one (Unicode names), else
// the second, else the first.
ClassFacts DescribeClass(IPluginFactory* factory, int32 index)
{
  ClassFacts facts;
  FUnknownPtr<IPluginFactory3> factory3(factory);
  FUnknownPtr<IPluginFactory2> factory2(factory);
  PClassInfoW w{};
  PClassInfo2 two{};
  PClassInfo one{};
  if (factory3 && factory3->getClassInfoUnicode(index, &w) == kResultOk)
  {
    facts = {ClassId(w.cid),  Text(w.category),   Text(w.name),          Text(w.vendor),
             Text(w.version), Text(w.sdkVersion), Text(w.subCategories), static_cast<int32>(w.classFlags),
             w.cardinality};
  }
  else if (factory2 && factory2->getClassInfo2(index, &two) == kResultOk)
  {
    facts = {
        ClassId(two.cid),  Text(two.category),   Text(two.name),          Text(two.vendor),
        Text(two.version), Text(two.sdkVersion), Text(two.subCategories), static_cast<int32>(two.classFlags),
        two.cardinality};
  }
  else if (factory->getClassInfo(index, &one) == kResultOk)
  {
    facts.cid = ClassId(one.cid);
    facts.category = Text(one.category);
    facts.name = Text(one.name);
    facts.cardinality = one.cardinality;
  }
  else
  {
    throw std::runtime_error("the factory describes no class " + std::to_string(index));
  }
  return facts;
}

ordered_json DescribeModule(IPluginFactory* factory, const std::string& moduleName)
{
  PFactoryInfo info{};
  if (factory->getFactoryInfo(&info) != kResultOk)
    throw std::runtime_error("the factory gave no information");
  const std::string vendor = Text(info.vendor);

  ordered_json classes = ordered_json::array();
  std::string moduleVersion;
  for (int32 i = 0; i < factory->countClasses(); ++i)
  {
    const ClassFacts c = DescribeClass(factory, i);
    if (moduleVersion.empty()) moduleVersion = c.version;
    ordered_json entry;
    entry["CID"] = c.cid;
    entry["Category"] = c.category;
    entry["Name"] = c.name;
    // A class that names no vendor of its own is the factory's, as hosts read it.
    entry["Vendor"] = c.vendor.empty() ? vendor : c.vendor;
    entry["Version"] = c.version;
    entry["SDKVersion"] = c.sdkVersion;
    entry["Sub Categories"] = SubCategories(c.subCategories);
    entry["Class Flags"] = c.classFlags;
    entry["Cardinality"] = c.cardinality;
    entry["Snapshots"] = ordered_json::array();
    classes.push_back(std::move(entry));
  }

  ordered_json out;
  out["Name"] = moduleName;
  // The module's version is its classes' (the factory has none of its own).
  out["Version"] = moduleVersion;
  out["Factory Info"] = {
      {"Vendor", vendor},
      {"URL", Text(info.url)},
      {"E-Mail", Text(info.email)},
      {"Flags",
       {{"Unicode", (info.flags & PFactoryInfo::kUnicode) != 0},
        {"Classes Discardable", (info.flags & PFactoryInfo::kClassesDiscardable) != 0},
        {"Component Non Discardable", (info.flags & PFactoryInfo::kComponentNonDiscardable) != 0}}}};
  // No class of this module replaces a class of an older one.
  out["Compatibility"] = ordered_json::array();
  out["Classes"] = std::move(classes);
  return out;
}

// The module for the host's time: entered, its factory taken, and left again in reverse order.
class LoadedModule
{
public:
  explicit LoadedModule(const fs::path& library)
  {
    mHandle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mHandle) throw std::runtime_error(std::string("cannot load ") + library.string() + ": " + dlerror());
    using EntryFn = bool (*)(void*);
    if (auto entry = reinterpret_cast<EntryFn>(dlsym(mHandle, "ModuleEntry")); entry && !entry(mHandle))
    {
      dlclose(mHandle);
      throw std::runtime_error("the module refused to start (ModuleEntry)");
    }
    using FactoryFn = IPluginFactory* (*)();
    auto getFactory = reinterpret_cast<FactoryFn>(dlsym(mHandle, "GetPluginFactory"));
    mFactory = getFactory ? getFactory() : nullptr;
    if (!mFactory)
    {
      Exit();
      throw std::runtime_error("the module has no factory");
    }
  }
  ~LoadedModule()
  {
    mFactory->release();
    Exit();
  }
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  IPluginFactory* Factory() const { return mFactory; }

private:
  void Exit()
  {
    using ExitFn = bool (*)();
    if (auto exitFn = reinterpret_cast<ExitFn>(dlsym(mHandle, "ModuleExit"))) exitFn();
    dlclose(mHandle);
  }

  void* mHandle = nullptr;
  IPluginFactory* mFactory = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
  if (argc != 3)
  {
    std::fprintf(stderr, "usage: %s BUNDLE.vst3 OUT.json\n", argv[0]);
    return 2;
  }
  try
  {
    fs::path bundle(argv[1]);
    if (!bundle.has_filename()) bundle = bundle.parent_path();
    const std::string name = bundle.stem().string();
    ordered_json info;
    {
      LoadedModule module(bundle / "Contents" / "x86_64-linux" / (name + ".so"));
      info = DescribeModule(module.Factory(), name);
    }
    // Written whole beside, then moved into place: a reader never sees half a file.
    const fs::path out(argv[2]);
    const fs::path part = out.string() + ".part";
    {
      std::ofstream file(part, std::ios::binary | std::ios::trunc);
      file << info.dump(2) << '\n';
      if (!file.flush()) throw std::runtime_error("cannot write " + part.string());
    }
    fs::rename(part, out);
    return 0;
  }
  catch (const std::exception& e)
  {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
}
