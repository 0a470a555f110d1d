// The built library as a host finds it: loaded with dlopen, reached through its seven ACF entry points only.
#include "tests/aax/StandInHost.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <string>

namespace
{
constexpr AAX_CTypeID kChunkId = 0x39785367;

// Loads the built library once and resolves the seven ACF entry points by name. If dlopen fails,
// the handle and every pointer stay null, which is why each test checks the handle first and
// prints dlerror.
struct Library
{
  Library()
  {
    // RTLD_NOW makes unresolved imports fail at load instead of on the first call; RTLD_LOCAL
    // keeps the library's symbols out of the global scope, so lookups must go through this handle.
    handle = dlopen(VARO_AAX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    registerPlugin = reinterpret_cast<ACFRegisterPluginProc>(dlsym(handle, "ACFRegisterPlugin"));
    registerComponent = reinterpret_cast<ACFRegisterComponentProc>(dlsym(handle, "ACFRegisterComponent"));
    getClassFactory = reinterpret_cast<ACFGetClassFactoryProc>(dlsym(handle, "ACFGetClassFactory"));
    canUnloadNow = reinterpret_cast<ACFCanUnloadNowProc>(dlsym(handle, "ACFCanUnloadNow"));
    startup = reinterpret_cast<ACFStartupProc>(dlsym(handle, "ACFStartup"));
    shutdown = reinterpret_cast<ACFShutdownProc>(dlsym(handle, "ACFShutdown"));
    getSDKVersion = reinterpret_cast<ACFGetSDKVersionProc>(dlsym(handle, "ACFGetSDKVersion"));
  }
  static Library& Get()
  {
    // A function-local static, so every test shares one loaded image; nothing in this struct
    // closes the handle again.
    static Library library;
    return library;
  }
  void* handle = nullptr;
  ACFRegisterPluginProc registerPlugin = nullptr;
  ACFRegisterComponentProc registerComponent = nullptr;
  ACFGetClassFactoryProc getClassFactory = nullptr;
  ACFCanUnloadNowProc canUnloadNow = nullptr;
  ACFStartupProc startup = nullptr;
  ACFShutdownProc shutdown = nullptr;
  ACFGetSDKVersionProc getSDKVersion = nullptr;
};
} // namespace

TEST(AaxLibrary, ExportsTheSevenEntryPointsAndNothingElse)
{
  Library& lib = Library::Get();
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  EXPECT_TRUE(lib.registerPlugin && lib.registerComponent && lib.getClassFactory && lib.canUnloadNow &&
              lib.startup && lib.shutdown && lib.getSDKVersion);
  // The plain and mangled names of internal functions and other formats' entry points must all
  // stay hidden from dlsym.
  for (const char* hidden :
       {"DescribeAaxEffect", "_Z17DescribeAaxEffectP15AAX_ICollection", "_Z25CreateAaxEffectParametersv",
        "_Z17NewPluginInstanceRKN5iplug12InstanceInfoE", "GetPluginFactory", "VSTPluginMain"})
    EXPECT_EQ(dlsym(lib.handle, hidden), nullptr) << hidden;

  uint64_t version = 0;
  EXPECT_EQ(lib.getSDKVersion(&version), ACF_OK);
  EXPECT_EQ(version, 0x0000020300D5E5B4ull);
  // A null out-pointer is refused rather than written through.
  EXPECT_EQ(lib.getSDKVersion(nullptr), ACF_E_POINTER);

  aaxhost::Host host;
  IACFUnknown* component = &host;
  // Out-pointers are pre-set to non-null values, so the checks show the library clears them when
  // it refuses.
  EXPECT_EQ(lib.registerComponent(&host, 0, &component), ACF_E_NOTIMPL);
  EXPECT_EQ(component, nullptr);
  void* factory = &host;
  EXPECT_EQ(lib.getClassFactory(&host, IID_ACFUnknown, IID_ACFUnknown, &factory), ACF_E_CLASSNOTREG);
  EXPECT_EQ(factory, nullptr);
}

TEST(AaxLibrary, RegistersAndRunsAnInstanceThroughItsEntryPoints)
{
  Library& lib = Library::Get();
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  aaxhost::Registration registration;
  // Startup comes before registration, and shutdown at the end pairs with it.
  ASSERT_EQ(lib.startup(&registration.host), ACF_OK);
  registration.Run(lib.registerPlugin);
  ASSERT_EQ(registration.result, ACF_OK);
  ASSERT_NE(registration.collection, nullptr);
  const aaxhost::EffectDescriptor* effect = registration.collection->Effect();
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(registration.collection->effects.begin()->first, "com.Brisel.aax.BriselVaro");
  EXPECT_EQ(effect->names, std::vector<std::string>{"Varo"});
  EXPECT_EQ(effect->components.size(), 2u);
  EXPECT_EQ(registration.collection->packageVersion, 0x00010101u);
  EXPECT_TRUE(registration.host.assertions.empty());
  EXPECT_EQ(lib.canUnloadNow(&registration.host), ACF_OK);
  {
    // Scoped so that the instance is destroyed before the next check: can-unload is false only
    // while an instance lives.
    aaxhost::Instance instance(*effect, 1);
    EXPECT_EQ(lib.canUnloadNow(&registration.host), ACF_FALSE);
    std::vector<std::vector<float>> in(2, std::vector<float>(512)), out;
    // A sine of amplitude 0.5 advancing 0.05 rad per sample, the same on both channels.
    for (size_t i = 0; i < 512; ++i) in[0][i] = in[1][i] = static_cast<float>(0.5 * std::sin(0.05 * i));
    // The tube stage is silent for its first few calls.
    for (int block = 0; block < 8; ++block) instance.Process(in, out);
    double energy = 0.;
    for (const auto& channel : out)
      for (float v : channel) energy += static_cast<double>(v) * v;
    // The sum of squares over both output channels must clearly exceed silence once the warm-up
    // blocks are past.
    EXPECT_GT(energy, 1.);
    std::vector<uint8_t> chunk;
    ASSERT_EQ(instance.GetChunk(chunk, kChunkId), AAX_SUCCESS);
    EXPECT_NE(std::string(chunk.begin(), chunk.end()).find("\"version\":\"1.1.1\""), std::string::npos);
  }
  EXPECT_EQ(lib.canUnloadNow(&registration.host), ACF_OK);
  EXPECT_EQ(lib.shutdown(&registration.host), ACF_OK);
}

TEST(AaxLibrary, AFailedRegistrationIsTracedAndReturned)
{
  Library& lib = Library::Get();
  ASSERT_NE(lib.handle, nullptr) << dlerror();
  aaxhost::Registration registration;
  // No startup for this one; the failure is traced once with the error's name and code and then
  // returned.
  registration.host.failures.noDescriptor = true;
  registration.Run(lib.registerPlugin);
  EXPECT_EQ(registration.result, AAX_ERROR_NULL_OBJECT);
  EXPECT_EQ(registration.collection, nullptr);
  EXPECT_EQ(registration.host.traces,
            std::vector<std::string>{"AAXRegisterPlugin exception caught: AAX_ERROR_NULL_OBJECT (-20004)"});

  aaxhost::Registration refused;
  // A refused effect returns the host's own code unchanged and raises exactly one success-check
  // assertion.
  refused.host.failures.addEffect = -1234;
  ASSERT_EQ(lib.startup(&refused.host), ACF_OK);
  refused.Run(lib.registerPlugin);
  EXPECT_EQ(refused.result, -1234);
  ASSERT_EQ(refused.host.assertions.size(), 1u);
  EXPECT_EQ(refused.host.assertions[0].note, "err == AAX_SUCCESS");
  EXPECT_EQ(lib.shutdown(&refused.host), ACF_OK);
  EXPECT_EQ(lib.shutdown(&registration.host), ACF_OK);
}
