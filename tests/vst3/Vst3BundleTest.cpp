// What the bundle carries beside its module: the module info that hosts read instead of loading the module,
// and the notices of the third-party parts; and that the notices name every library the deliverables link.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/vst3/BundleFixture.h"

using namespace Steinberg;
using namespace varo::test;
using nlohmann::json;
namespace fs = std::filesystem;

namespace
{

const fs::path kResources = fs::path(VARO_VST3_BUNDLE) / "Contents" / "Resources";

std::string fileText(const fs::path& path)
{
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::set<std::string> keysOf(const json& object)
{
  std::set<std::string> keys;
  for (const auto& item : object.items()) keys.insert(item.key());
  return keys;
}

std::string hexOf(const TUID cid)
{
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < 16; ++i)
  {
    const auto byte = static_cast<unsigned char>(cid[i]);
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

} // namespace

TEST(Vst3Bundle, ItsModuleInfoSaysWhatTheFactorySaysInTheSdksLayout)
{
  // Plain JSON, which every reader of the file (the SDK's reads JSON5) takes.
  const json info = json::parse(fileText(kResources / "moduleinfo.json"));
  EXPECT_EQ(keysOf(info),
            (std::set<std::string>{"Name", "Version", "Factory Info", "Compatibility", "Classes"}));
  EXPECT_EQ(info["Name"], "BriselVaro");
  EXPECT_EQ(info["Compatibility"], json::array());

  IPluginFactory* factory = bundle().factory();
  PFactoryInfo fi{};
  ASSERT_EQ(factory->getFactoryInfo(&fi), kResultOk);
  const json& fj = info["Factory Info"];
  EXPECT_EQ(fj["Vendor"], fi.vendor);
  EXPECT_EQ(fj["URL"], fi.url);
  EXPECT_EQ(fj["E-Mail"], fi.email);
  EXPECT_EQ(fj["Flags"],
            (json{{"Unicode", (fi.flags & PFactoryInfo::kUnicode) != 0},
                  {"Classes Discardable", (fi.flags & PFactoryInfo::kClassesDiscardable) != 0},
                  {"Component Non Discardable", (fi.flags & PFactoryInfo::kComponentNonDiscardable) != 0}}));

  FUnknownPtr<IPluginFactory2> factory2(factory);
  ASSERT_TRUE(factory2);
  ASSERT_EQ(info["Classes"].size(), static_cast<size_t>(factory->countClasses()));
  for (int32 i = 0; i < factory->countClasses(); ++i)
  {
    PClassInfo2 c{};
    ASSERT_EQ(factory2->getClassInfo2(i, &c), kResultOk);
    const json& cj = info["Classes"][static_cast<size_t>(i)];
    EXPECT_EQ(keysOf(cj),
              (std::set<std::string>{"CID", "Category", "Name", "Vendor", "Version", "SDKVersion",
                                     "Sub Categories", "Class Flags", "Cardinality", "Snapshots"}));
    EXPECT_EQ(cj["CID"], hexOf(c.cid));
    EXPECT_EQ(cj["Category"], c.category);
    EXPECT_EQ(cj["Name"], c.name);
    // The class names no vendor of its own: a host takes the factory's.
    EXPECT_EQ(cj["Vendor"], c.vendor[0] ? c.vendor : fi.vendor);
    EXPECT_EQ(cj["Version"], c.version);
    EXPECT_EQ(cj["SDKVersion"], c.sdkVersion);
    std::string joined;
    for (const auto& sub : cj["Sub Categories"])
      joined += (joined.empty() ? "" : "|") + sub.get<std::string>();
    EXPECT_EQ(joined, c.subCategories);
    EXPECT_EQ(cj["Class Flags"], c.classFlags);
    EXPECT_EQ(cj["Cardinality"], c.cardinality);
    EXPECT_EQ(cj["Snapshots"], json::array());
    if (i == 0)
    {
      EXPECT_EQ(info["Version"], c.version);
    }
  }
}

TEST(Vst3Bundle, CarriesTheNoticesAndTheLicenceOfEveryFont)
{
  const fs::path source(VARO_SOURCE_DIR);
  const std::string notices = fileText(source / "THIRD-PARTY.md");
  // Compared whole, reported by name: the files are long.
  EXPECT_TRUE(fileText(kResources / "THIRD-PARTY.md") == notices)
      << "the bundle's THIRD-PARTY.md is not the source's";
  int fonts = 0, licences = 0;
  for (const auto& entry : fs::directory_iterator(source / "resources" / "fonts"))
  {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".ttf")
    {
      ++fonts;
      EXPECT_NE(notices.find("`" + name + "`"), std::string::npos) << name << " is not in THIRD-PARTY.md";
    }
    else if (entry.path().extension() == ".txt")
    {
      ++licences;
      EXPECT_TRUE(fileText(kResources / name) == fileText(entry.path()))
          << "the bundle's " << name << " is not the source's";
      EXPECT_NE(notices.find(name), std::string::npos) << name << " is not named in THIRD-PARTY.md";
    }
  }
  EXPECT_EQ(fonts, 3);
  EXPECT_EQ(licences, fonts);
}

TEST(Vst3Bundle, TheNoticesNameEveryLibraryTheDeliverablesAndVaroRenderLink)
{
#ifdef VARO_SANITIZED_BUILD
  GTEST_SKIP() << "a sanitizer build links libraries of its own into every program and module";
#endif
  const std::string notices = fileText(fs::path(VARO_SOURCE_DIR) / "THIRD-PARTY.md");
  for (const char* file : {VARO_VST3_LIBRARY, VARO_VST2_LIBRARY, VARO_AAX_LIBRARY, VARO_RENDER_PROGRAM})
  {
    FILE* pipe = popen(("readelf -d '" + std::string(file) + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) listing.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0) << "readelf -d " << file;
    int needed = 0;
    for (size_t at = listing.find("Shared library: ["); at != std::string::npos;
         at = listing.find("Shared library: [", at + 1))
    {
      const size_t start = at + 17;
      const std::string library = listing.substr(start, listing.find(']', start) - start);
      ++needed;
      EXPECT_NE(notices.find("`" + library + "`"), std::string::npos)
          << fs::path(file).filename().string() << " links " << library
          << ", which THIRD-PARTY.md does not name";
    }
    EXPECT_GT(needed, 0) << file;
  }
}
