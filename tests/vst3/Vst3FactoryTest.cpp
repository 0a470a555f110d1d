// What a host reads before it makes an instance: the factory, the class and the parameters.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/vst3/BundleFixture.h"

using namespace Steinberg;
using namespace varo::test;

namespace
{

// Reads a reference file whole, as raw bytes; a file that cannot be opened gives an empty vector,
// so the comparison with it fails rather than the test crashing.
std::vector<std::uint8_t> golden(const std::string& name)
{
  std::ifstream f(std::string(VARO_TEST_DATA_DIR) + "/vst3/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The record's bytes as they lie in memory, padding included, so a byte the factory leaves
// unwritten shows up against the reference file.
template <class T> std::vector<std::uint8_t> bytesOf(const T& record)
{
  auto p = reinterpret_cast<const std::uint8_t*>(&record);
  return {p, p + sizeof(T)};
}

// Copies code units up to the terminating zero, each cast to one char; the strings compared here
// are plain ASCII.
std::string utf8(const char16* s)
{
  std::string out;
  for (; *s; ++s) out += static_cast<char>(*s);
  return out;
}

} // namespace

TEST(Vst3Factory, FactoryAndClassInformationAreExactlyTheStoredBytes)
{
  IPluginFactory* f = bundle().factory();
  // A host's buffers are not clean: nothing of them may show through.
  PFactoryInfo fi;
  // The 0xAB fill stands for the host's leftovers: any byte the factory does not overwrite keeps
  // it and breaks the byte-for-byte match.
  std::memset(static_cast<void*>(&fi), 0xAB, sizeof fi);
  ASSERT_EQ(f->getFactoryInfo(&fi), kResultOk);
  EXPECT_EQ(bytesOf(fi), golden("factory-info.bin"));

  ASSERT_EQ(f->countClasses(), 1);
  FUnknownPtr<IPluginFactory2> f2(f);
  ASSERT_TRUE(f2);
  PClassInfo2 ci2;
  std::memset(static_cast<void*>(&ci2), 0xAB, sizeof ci2);
  ASSERT_EQ(f2->getClassInfo2(0, &ci2), kResultOk);
  EXPECT_EQ(bytesOf(ci2), golden("class-info2.bin"));
  const std::uint8_t cid[16] = {0xF2, 0xAE, 0xE7, 0x0D, 0x00, 0xDE, 0x4F, 0x4E,
                                'B',  'r',  'S',  'l',  '9',  'x',  'S',  'g'};
  EXPECT_EQ(std::memcmp(ci2.cid, cid, 16), 0);

  PClassInfo ci;
  ASSERT_EQ(f->getClassInfo(0, &ci), kResultOk);
  EXPECT_EQ(std::memcmp(ci.cid, cid, 16), 0);
  // The count is compared as it stands; a host reads cardinality as how many instances it may
  // make.
  EXPECT_EQ(ci.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(ci.category, "Audio Module Class");
  EXPECT_STREQ(ci.name, "Varo");
  // The module holds one class, so index 1 is out of range and must be refused.
  EXPECT_NE(f->getClassInfo(1, &ci), kResultOk);

  FUnknownPtr<IPluginFactory3> f3(f);
  ASSERT_TRUE(f3);
  PClassInfoW cw;
  ASSERT_EQ(f3->getClassInfoUnicode(0, &cw), kResultOk);
  EXPECT_EQ(utf8(cw.name), "Varo");
  EXPECT_EQ(utf8(cw.version), "1.1.2");
  EXPECT_EQ(utf8(cw.sdkVersion), "VST 3.6.13");
  EXPECT_STREQ(cw.subCategories, "Fx|Dynamics");
  EXPECT_EQ(cw.classFlags, 2u);
}

TEST(Vst3Factory, OneFactoryPerModuleAndOnlyOurClassIsMade)
{
  using GetFactory = IPluginFactory* (*)();
  IPluginFactory* loaded = bundle().factory();
  // RTLD_NOLOAD only returns a handle if the module is already loaded; bundle() has loaded it, so
  // this reaches the same copy rather than loading a second one.
  void* handle = dlopen(VARO_VST3_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr);
  auto get = reinterpret_cast<GetFactory>(dlsym(handle, "GetPluginFactory"));
  IPluginFactory* a = get();
  IPluginFactory* b = get();
  // Two calls must give the same factory, the same one the fixture holds; each pointer obtained
  // here is released once.
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, loaded);
  a->release();
  b->release();
  dlclose(handle);

  // The remaining bytes are zero: a class ID the factory does not hold. obj starts non-null so a
  // failure that leaves it untouched is caught.
  TUID other = {1, 2, 3};
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_NE(bundle().factory()->createInstance(other, Vst::IComponent::iid, &obj), kResultOk);
  EXPECT_EQ(obj, nullptr);
  PClassInfo ci;
  bundle().factory()->getClassInfo(0, &ci);
  // An interface the object does not have: no object, nothing leaked.
  TUID noSuchInterface = {9, 9, 9};
  // A known class with an unknown interface must fail and still leave obj null.
  EXPECT_NE(bundle().factory()->createInstance(ci.cid, noSuchInterface, &obj), kResultOk);
  EXPECT_EQ(obj, nullptr);
}

TEST(Vst3Factory, InstancesMadeFromManyThreadsAtOnceAllWork)
{
  // 8 threads making 3 instances each: made must reach 24, and an instance counts only if it shows
  // all parameters and Gain at its 0.21 default.
  constexpr int kThreads = 8, kEach = 3;
  std::vector<std::thread> threads;
  std::atomic<int> made{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back(
        [&]
        {
          for (int i = 0; i < kEach; ++i)
          {
            varo::host::Vst3Plugin p(bundle());
            if (p.parameters().size() == kParamCount && p.controller()->getParamNormalized(0) == 0.21) ++made;
          }
        });
  for (auto& t : threads) t.join();
  EXPECT_EQ(made.load(), kThreads * kEach);
}

namespace
{
// One parameter as the host sees it; minPlain and maxPlain are the plain values at normalized 0
// and 1, and a stepCount of 0 marks a continuous parameter.
struct ParamRow
{
  Vst::ParamID id;
  const char* title;
  const char* units;
  int stepCount;
  double defaultNormalized;
  double minPlain, maxPlain;
};
} // namespace

TEST(Vst3Factory, TheNineteenParametersAsTheHostSeesThem)
{
  // Defaults are normalized: Gain Reduction target at 0.7 over -20..0 is -20 + 0.7 * 20 = -6, and
  // Input at 2/3 over -60..30 is -60 + 90 * 2/3 = 0 dB.
  const ParamRow rows[] = {
      {0, "Gain", "%", 0, 0.21, 0, 100},
      {1, "Auto makeup gain", "", 1, 1, 0, 1},
      {2, "Gain compensation", "", 1, 1, 0, 1},
      {3, "Peak Reduction", "%", 0, 0, 0, 100},
      {4, "Gain Reduction target", "", 20, 0.7, -20, 0},
      {5, "Auto Peak Reduction", "", 1, 0, 0, 1},
      {6, "Comp. Limit.", "", 1, 0, 0, 1},
      {7, "Bypass", "", 1, 0, 0, 1},
      {8, "Mode", "", 3, 0, 0, 3},
      {9, "Analog", "", 1, 1, 0, 1},
      {10, "Hiss", "", 1, 0, 0, 1},
      {11, "Input", "dB", 0, 2.0 / 3.0, -60, 30},
      {12, "Output", "dB", 0, 2.0 / 3.0, -60, 30},
      {13, "Link IO", "", 1, 1, 0, 1},
      {14, "Wet Out.", "%", 0, 1, 0, 100},
      {15, "Dry Out.", "%", 0, 0, 0, 100},
      {16, "Auto gain target", "VU", 0, 0, 0, 6},
      {17, "Auto gain enable", "", 1, 0, 0, 1},
      {kHostBypassId, "Bypass", "", 1, 0, 0, 1},
  };
  varo::host::Vst3Plugin p(bundle());
  auto* ctrl = p.controller();
  // Parameters are listed by index in ID order, so index i must carry rows[i], the host bypass
  // last.
  ASSERT_EQ(ctrl->getParameterCount(), kParamCount);
  for (int i = 0; i < kParamCount; ++i)
  {
    const ParamRow& r = rows[i];
    Vst::ParameterInfo info{};
    ASSERT_EQ(ctrl->getParameterInfo(i, info), kResultOk);
    SCOPED_TRACE(r.title);
    EXPECT_EQ(info.id, r.id);
    EXPECT_EQ(utf8(info.title), r.title);
    EXPECT_EQ(utf8(info.units), r.units);
    EXPECT_EQ(info.stepCount, r.stepCount);
    EXPECT_NEAR(info.defaultNormalizedValue, r.defaultNormalized, 1e-12);
    EXPECT_NEAR(ctrl->getParamNormalized(r.id), r.defaultNormalized, 1e-12);
    EXPECT_DOUBLE_EQ(ctrl->normalizedParamToPlain(r.id, 0), r.minPlain);
    EXPECT_DOUBLE_EQ(ctrl->normalizedParamToPlain(r.id, 1), r.maxPlain);
    EXPECT_TRUE(info.flags & Vst::ParameterInfo::kCanAutomate);
    // Only the host-bypass parameter carries the bypass flag; the plug-in's own Bypass (ID 7) must
    // not.
    EXPECT_EQ((info.flags & Vst::ParameterInfo::kIsBypass) != 0, r.id == kHostBypassId);
  }
  Vst::ParameterInfo info{};
  // Indexes past the end and below zero are both refused.
  EXPECT_NE(ctrl->getParameterInfo(kParamCount, info), kResultOk);
  EXPECT_NE(ctrl->getParameterInfo(-1, info), kResultOk);
}

TEST(Vst3Factory, ValueStringsBothWays)
{
  varo::host::Vst3Plugin p(bundle());
  auto* ctrl = p.controller();
  // Shown text follows the ranges above: Input at 0.5 is -60 + 90 * 0.5 = -15.0, and Mode's four
  // steps sit at multiples of 1/3, so 2/3 is Mid.
  const std::vector<std::tuple<Vst::ParamID, double, std::string>> shown = {
      {0, 0.5, "50"},
      {0, 0.21, "21"},
      {4, 0.7, "-6"},
      {8, 2.0 / 3.0, "Mid"},
      {8, 1.0, "Side"},
      {6, 1.0, "Limit"},
      {1, 0.0, "off"},
      {1, 1.0, "on"},
      {11, 0.5, "-15.0"},
      {12, 1.0, "30.0"},
      {16, 1.0, "6.0"},
      {kHostBypassId, 1.0, "on"},
      {kHostBypassId, 0.0, "off"},
  };
  for (const auto& [id, normalized, text] : shown)
  {
    Vst::String128 s{};
    ASSERT_EQ(ctrl->getParamStringByValue(id, normalized, s), kResultOk);
    EXPECT_EQ(utf8(s), text) << "id " << id << " at " << normalized;
  }
  auto toString16 = [](const std::string& t)
  {
    std::vector<char16> s(t.begin(), t.end());
    s.push_back(0);
    return s;
  };
  // Parsing goes the other way: "-6 dB" on Input is (-6 + 60) / 90 = 0.6, with the unit text
  // accepted after the number.
  const std::vector<std::tuple<Vst::ParamID, std::string, double>> parsed = {
      {8, "Side", 1.0}, {8, "dual mono", 1.0 / 3.0}, {11, "-6 dB", 0.6}, {3, "60", 0.6},
      {1, "on", 1.0},   {kHostBypassId, "on", 1.0},
  };
  for (const auto& [id, text, normalized] : parsed)
  {
    auto s = toString16(text);
    Vst::ParamValue v = -1;
    ASSERT_EQ(ctrl->getParamValueByString(id, s.data(), v), kResultOk) << text;
    EXPECT_NEAR(v, normalized, 1e-12) << text;
  }
  // Text that names no value of the parameter must be refused.
  for (const auto& [id, text] :
       std::vector<std::pair<Vst::ParamID, std::string>>{{8, "Loud"}, {11, "lots"}, {kHostBypassId, "maybe"}})
  {
    auto s = toString16(text);
    Vst::ParamValue v = 0;
    EXPECT_NE(ctrl->getParamValueByString(id, s.data(), v), kResultOk) << text;
  }
  Vst::String128 s{};
  // An ID that belongs to no parameter gives no string.
  EXPECT_NE(ctrl->getParamStringByValue(12345, 0.5, s), kResultOk);
}
