// What the bundle carries beside its module: the module info that hosts read instead of loading the module,
// and the notices of the third-party parts; and that the notices name every library the deliverables link.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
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

std::string commandOutput(const std::string& command)
{
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  return pclose(pipe) == 0 ? text : std::string();
}

// The symbols nm lists in a file (defined ones only), or those of one object in a static library.
std::set<std::string> symbolsOf(const std::string& file, const std::string& object = {})
{
  std::istringstream listing(commandOutput("nm --defined-only '" + file + "'"));
  std::set<std::string> symbols;
  bool inObject = object.empty();
  for (std::string line; std::getline(listing, line);)
  {
    if (!object.empty() && !line.empty() && line.back() == ':') inObject = line == object + ":";
    std::istringstream fields(line);
    std::string address, type, name;
    // Global symbols only in a library: local ones (a ".LC0") are no sign that its object was taken.
    if (inObject && fields >> address >> type >> name && (object.empty() || std::isupper(type[0])))
      symbols.insert(name);
  }
  return symbols;
}

// The licence notice in a source's header: its comment lines after the first section (which names the
// file), separators left out.
std::vector<std::string> headerNotice(const fs::path& source)
{
  std::ifstream f(source);
  std::vector<std::string> lines;
  int section = 0;
  for (std::string line; std::getline(f, line) && line.rfind("//", 0) == 0;)
  {
    if (line.rfind("//---", 0) == 0)
      ++section;
    else if (const size_t start = line.find_first_not_of("/ \t"); section > 1 && start != std::string::npos)
      lines.push_back(line.substr(start, line.find_last_not_of(" \t") + 1 - start));
  }
  return lines;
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

// Every VST3 SDK source compiled ends up in the VST3 module (and in no other deliverable), so the bundle
// carries its notice as the source's header gives it (copyright, the conditions for binary copies and the
// disclaimer) with the SDK's LICENSE.txt; THIRD-PARTY.md names exactly these sources.
TEST(Vst3Bundle, CarriesTheNoticeOfEverySdkSourceItsModuleHolds)
{
  const std::string notice = fileText(kResources / "LICENSE-VST3-SDK.txt");
  ASSERT_FALSE(notice.empty()) << "the bundle carries no LICENSE-VST3-SDK.txt";
  const fs::path sdk(VARO_VST3_SDK_DIR);
  std::string licence = fileText(sdk / "LICENSE.txt");
  std::erase(licence, '\r'); // the SDK's file has DOS line ends; the notice has the system's own
  EXPECT_NE(notice.find(licence), std::string::npos) << "the SDK's LICENSE.txt";
  EXPECT_NE(notice.find("Redistributions in binary form must reproduce the above copyright notice,\n"
                        "    this list of conditions and the following disclaimer in the documentation"),
            std::string::npos)
      << notice;

  const std::set<std::string> vst3 = symbolsOf(VARO_VST3_LIBRARY), vst2 = symbolsOf(VARO_VST2_LIBRARY),
                              aax = symbolsOf(VARO_AAX_LIBRARY);
  ASSERT_FALSE(vst3.empty());
  std::set<std::string> compiled;
  std::istringstream sources(VARO_VST3_SDK_SOURCES);
  for (std::string source; std::getline(sources, source, ',');)
  {
    const std::string name = fs::path(source).filename().string();
    compiled.insert(name);
    const std::set<std::string> defined = symbolsOf(VARO_VST3_SDK_ARCHIVE, name + ".o");
    ASSERT_FALSE(defined.empty()) << name;
    const auto count = [&](const std::set<std::string>& module)
    {
      return std::count_if(defined.begin(), defined.end(),
                           [&](const std::string& s) { return module.count(s); });
    };
    EXPECT_GT(count(vst3), 0) << name << " is compiled but not in the VST3 module";
    EXPECT_EQ(count(vst2), 0) << name << " is in the VST2 plug-in";
    EXPECT_EQ(count(aax), 0) << name << " is in the AAX library";

    const size_t at = notice.find("== " + source + " ==");
    ASSERT_NE(at, std::string::npos) << source << " has no notice in the bundle";
    const std::vector<std::string> lines = headerNotice(sdk / source);
    ASSERT_FALSE(lines.empty()) << source;
    for (const std::string& line : lines)
      EXPECT_NE(notice.find(line, at), std::string::npos) << source << ": " << line;
  }

  std::set<std::string> named;
  const std::string notices = fileText(fs::path(VARO_SOURCE_DIR) / "THIRD-PARTY.md");
  const std::regex cppName("`([^`/]+\\.cpp)`");
  for (std::sregex_iterator m(notices.begin(), notices.end(), cppName), end; m != end; ++m)
    named.insert((*m)[1]);
  EXPECT_EQ(named, compiled) << "the SDK sources THIRD-PARTY.md names";
}
