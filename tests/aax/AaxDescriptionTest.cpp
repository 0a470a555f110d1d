// The description the plug-in gives an AAX host: names, category, the two channel configurations with their
// setup records, procedures and ids, and how failing host calls are reported.
#include "tests/aax/AaxFixture.h"

#include "platform/aax/IPlugAAX.h"

using namespace aaxtest;

namespace
{
constexpr AAX_CTypeID kMaker = 0x4272536c; // "BrSl"

// A description into a fresh collection of a host that fails as told.
struct Describe
{
  explicit Describe(aaxhost::Failures failures = {})
  {
    // The switches must be set before the collection is built from them, or the chosen failures
    // would not reach it.
    host.failures = failures;
    iplug::AAXSetHostServices(&host);
    collection = new aaxhost::Collection(host.failures);
    result = DescribeAaxEffect(collection);
    iplug::AAXSetHostServices(nullptr);
  }
  // The collection came from new and is given back through Release, even when the description
  // failed and registered nothing.
  ~Describe() { collection->Release(); }
  // Counts the host assertions whose note is the success check, but returns -1 if any assertion
  // carries another note, so a stray assertion fails the count. Example: notes {success, success}
  // give 2, {success, other} give -1, no assertions give 0.
  int Assertions() const
  {
    int n = 0;
    for (const auto& a : host.assertions) n += a.note == "err == AAX_SUCCESS";
    return n == static_cast<int>(host.assertions.size()) ? n : -1;
  }
  aaxhost::Host host;
  aaxhost::Collection* collection = nullptr;
  AAX_Result result = 0;
};
} // namespace

TEST(AaxDescription, NamesTheEffectItsMakerCategoryVersionAndProcedures)
{
  Describe d;
  ASSERT_EQ(d.result, AAX_SUCCESS);
  EXPECT_TRUE(d.host.assertions.empty());
  ASSERT_EQ(d.collection->effects.size(), 1u);
  ASSERT_EQ(d.collection->effects.count("com.Brisel.aax.BriselVaro"), 1u);
  const aaxhost::EffectDescriptor& effect = *d.collection->Effect();
  EXPECT_EQ(effect.names, std::vector<std::string>{"Varo"});
  EXPECT_EQ(d.collection->packageNames, std::vector<std::string>{"Varo"});
  EXPECT_EQ(effect.categories, std::vector<uint32_t>{2});
  EXPECT_EQ(d.collection->manufacturer, "Brisel");
  // The same word that the version test at the end pairs with the text "1.1.1".
  EXPECT_EQ(d.collection->packageVersion, 0x00010101u);
  ASSERT_EQ(effect.procedures.size(), 2u);
  // Procedures are compared as raw function addresses, so the description must register exactly
  // these two functions under these two procedure kinds.
  EXPECT_EQ(effect.procedures.at(AAX_PROC_CREATE_EFFECT_PARAMETERS),
            reinterpret_cast<void*>(&CreateAaxEffectParameters));
  EXPECT_EQ(effect.procedures.at(AAX_PROC_CREATE_EFFECT_GUI),
            reinterpret_cast<void*>(&iplug::AAXCreateEffectGUI));
}

TEST(AaxDescription, MonoAndStereoConfigurationsWithTheirIdsFieldsAndTransport)
{
  Describe d;
  ASSERT_EQ(d.result, AAX_SUCCESS);
  const auto& components = d.collection->Effect()->components;
  ASSERT_EQ(components.size(), 2u);
  struct Expected
  {
    uint32_t stem;
    AAX_CTypeID native, audioSuite;
  };
  // Index 0 is the mono configuration and index 1 the stereo one; each has its own native and
  // AudioSuite id, which are compared as they stand.
  const Expected expected[] = {{AAX_STEM_MONO, 0x49454631, 0x49454131},
                               {AAX_STEM_STEREO, 0x49454632, 0x49454132}};
  for (size_t i = 0; i < 2; ++i)
  {
    SCOPED_TRACE(i);
    const aaxhost::ComponentDescriptor& c = *components[i];
    EXPECT_EQ(c.Property(AAX_PROPERTY_MANUFACTURER_ID), kMaker);
    EXPECT_EQ(c.Property(AAX_PROPERTY_PRODUCT_ID), kChunkId);
    EXPECT_EQ(c.Property(AAX_PROPERTY_PLUGIN_ID_NATIVE), expected[i].native);
    EXPECT_EQ(c.Property(AAX_PROPERTY_PLUGIN_ID_AUDIOSUITE), expected[i].audioSuite);
    EXPECT_EQ(c.Property(AAX_PROPERTY_INPUT_STEM_FORMAT), expected[i].stem);
    EXPECT_EQ(c.Property(AAX_PROPERTY_OUTPUT_STEM_FORMAT), expected[i].stem);
    EXPECT_EQ(c.Property(AAX_PROPERTY_CAN_BYPASS), 1);
    EXPECT_EQ(c.proc, &iplug::IPlugAAX::AlgorithmProcess);
    EXPECT_EQ(c.audioIn, iplug::kAAXFieldInputs);
    EXPECT_EQ(c.audioOut, iplug::kAAXFieldOutputs);
    EXPECT_EQ(c.bufferLength, iplug::kAAXFieldNumSamples);
    // The bypass arrives through a 4-byte data input port, and the private data holds one
    // pointer-sized block under the plug-in field.
    EXPECT_EQ(c.dataInPorts, (std::map<AAX_CFieldIndex, uint32_t>{{iplug::kAAXFieldBypass, 4}}));
    EXPECT_EQ(c.privateData, (std::map<AAX_CFieldIndex, uint32_t>{{iplug::kAAXFieldPlug, sizeof(void*)}}));
    // No MIDI, only the transport node.
    ASSERT_EQ(c.midiNodes.size(), 1u);
    EXPECT_EQ(c.midiNodes[0].type, AAX_MIDI_NODE_TRANSPORT);
    EXPECT_EQ(c.midiNodes[0].name, "Transport");
    EXPECT_EQ(c.midiNodes[0].field, iplug::kAAXFieldTransport);
  }
}

TEST(AaxDescription, SetupRecordsOfBothConfigurations)
{
  // Builds the setup records directly rather than through a host: the two parsed layouts go in
  // with the id tables indexed by configuration.
  const auto layouts = iplug::AAXParseChannelLayouts("1-1 2-2");
  ASSERT_EQ(layouts.size(), 2u);
  for (int i = 0; i < 2; ++i)
  {
    SCOPED_TRACE(i);
    iplug::AAX_SIPlugSetupInfo setup;
    FillAaxSetupInfo(i, layouts[static_cast<size_t>(i)], kAaxNativeTypeIds[i], kAaxAudioSuiteTypeIds[i],
                     setup);
    // Starts from a default record and sets only the fields the plug-in is expected to change, so
    // the equality check below also proves every other field kept its default.
    iplug::AAX_SIPlugSetupInfo expected;
    expected.mInputStemFormat = expected.mOutputStemFormat = i == 0 ? AAX_STEM_MONO : AAX_STEM_STEREO;
    expected.mNumAuxOutputStems = 0;
    expected.mManufacturerID = kMaker;
    expected.mProductID = kChunkId;
    expected.mPluginID = i == 0 ? 0x49454631u : 0x49454632u;
    expected.mAudiosuiteID = i == 0 ? 0x49454131u : 0x49454132u;
    expected.mCanBypass = true;
    expected.mNeedsTransport = true;
    // Everything else keeps the defaults: no MIDI, meters, side chain or hybrid stems.
    EXPECT_FALSE(expected.mNeedsInputMIDI || expected.mNeedsOutputMIDI || expected.mNeedsGlobalMIDI);
    EXPECT_EQ(expected.mNumMeters, 0);
    EXPECT_EQ(expected.mSideChainStemFormat, AAX_STEM_NONE);
    EXPECT_EQ(expected.mHybridInputStemFormat, AAX_STEM_NONE);
    EXPECT_EQ(expected.mHybridOutputStemFormat, AAX_STEM_NONE);
    EXPECT_TRUE(setup == expected);
  }
}

TEST(AaxDescription, ChannelLayoutsAndStemFormats)
{
  // "bad" and the incomplete "3-" are dropped, which leaves 1-1 and 2.2-2.2; the dotted form gives
  // two buses on each side.
  const auto layouts = iplug::AAXParseChannelLayouts("1-1 2.2-2.2 bad 3-");
  ASSERT_EQ(layouts.size(), 2u);
  EXPECT_EQ(layouts[1].InputBuses, (std::vector<int>{2, 2}));
  EXPECT_EQ(layouts[1].OutputBuses, (std::vector<int>{2, 2}));

  // A second output bus is an auxiliary output stem.
  iplug::AAX_SIPlugSetupInfo setup;
  // Only the aux stem count is checked here, so the two ids passed have no bearing on the result.
  FillAaxSetupInfo(1, layouts[1], 1, 2, setup);
  EXPECT_EQ(setup.mNumAuxOutputStems, 1);

  // Sweeps 0 to 17: the counts 1 to 10 and 16 map to a stem whose channel count matches; 0, 11 to
  // 15 and 17 map to AAX_STEM_NONE, whose count is 0. For example, 12 channels give AAX_STEM_NONE.
  for (int channels = 0; channels <= 17; ++channels)
  {
    const bool known = (channels >= 1 && channels <= 10) || channels == 16;
    const uint32_t stem = iplug::AAXStemFormatForChannels(channels);
    EXPECT_EQ(AAX_StemChannelCount(stem), known ? channels : 0) << channels;
    EXPECT_EQ(stem == AAX_STEM_NONE, !known) << channels;
  }
}

TEST(AaxDescription, WithoutADescriptorTheResultIsNullObject)
{
  aaxhost::Failures failures;
  failures.noDescriptor = true;
  // Without a descriptor the description stops before registering anything: no effect, no
  // manufacturer, and not even an assertion.
  Describe d(failures);
  EXPECT_EQ(d.result, AAX_ERROR_NULL_OBJECT);
  EXPECT_TRUE(d.collection->effects.empty());
  EXPECT_TRUE(d.collection->manufacturer.empty());
  EXPECT_TRUE(d.host.assertions.empty());
}

TEST(AaxDescription, FailingHostCallsAreOredAssertedAndKeepTheEffectOut)
{
  // Two distinct negative results, so the OR of both can be told apart from either one alone.
  constexpr AAX_Result kA = -0x1001, kB = -0x2002;
  struct Case
  {
    const char* what;
    aaxhost::Failures failures;
    AAX_Result result;
    int assertions;
    bool added;
  };
  // Builds a default Failures and applies one setter lambda, so each case names just the switch it
  // changes.
  const auto with = [](auto set)
  {
    aaxhost::Failures f;
    set(f);
    return f;
  };
  // Failing name and category together give the OR of both results but still one assertion, so
  // those two steps share one check.
  const Case cases[] = {
      {"name", with([&](auto& f) { f.addName = kA; }), kA, 1, false},
      {"name and category", with([&](auto& f) { f.addName = kA, f.addCategory = kB; }), kA | kB, 1, false},
      // Each configuration's registration asserts, then the procedures' step.
      {"audio input", with([&](auto& f) { f.addAudioIn = kA; }), kA, 3, false},
      {"property", with([&](auto& f) { f.addProperty = kB; }), kB, 3, false},
      {"component", with([&](auto& f) { f.addComponent = kA; }), kA, 3, false},
      {"procedure", with([&](auto& f) { f.addProcedure = kB; }), kB, 1, false},
      {"effect", with([&](auto& f) { f.addEffect = kA; }), kA, 1, false},
      // The manufacturer's result is not looked at.
      {"manufacturer", with([&](auto& f) { f.setManufacturer = kB; }), AAX_SUCCESS, 0, true},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.what);
    Describe d(c.failures);
    EXPECT_EQ(d.result, c.result);
    EXPECT_EQ(d.Assertions(), c.assertions);
    EXPECT_EQ(d.collection->effects.size(), c.added ? 1u : 0u);
    // Checked for every case: the manufacturer and the package version reach the collection even
    // when the effect is kept out.
    EXPECT_EQ(d.collection->manufacturer, "Brisel");
    EXPECT_EQ(d.collection->packageVersion, 0x00010101u);
  }
}

TEST(AaxDescription, TheAaxBuildIsVersion111)
{
  // The numeric word and the text must name the same version.
  EXPECT_EQ(PluginIdentity().VersionWord, 0x00010101);
  EXPECT_EQ(PluginIdentity().VersionText(), "1.1.1");
}
