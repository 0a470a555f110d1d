#pragma once
// The stand-in AAX host of the suites: no AAX host runs on Linux, so the tests play it through the
// declared interfaces only. It records the description a plug-in gives (the collection, the effect and
// component descriptors, property maps, procedures), can make any of its calls fail, records assertions and
// traces, and runs instances: controller, automation delegate, transport, view container, the algorithm's
// context built from the registered fields, and the chunk calls with a record prepared as hosts do.

#include "platform/aax/AAXInterfaces.h"
#include "tests/harness/HostContract.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace aaxhost
{

// Results the host gives to the plug-in's description calls; all succeed unless set.
struct Failures
{
  bool noDescriptor = false;
  AAX_Result addName = AAX_SUCCESS;
  AAX_Result addCategory = AAX_SUCCESS;
  AAX_Result addAudioIn = AAX_SUCCESS;
  AAX_Result addProperty = AAX_SUCCESS;
  AAX_Result addComponent = AAX_SUCCESS;
  AAX_Result addProcedure = AAX_SUCCESS;
  AAX_Result addEffect = AAX_SUCCESS;
  AAX_Result setManufacturer = AAX_SUCCESS;
};

class PropertyMap final : public AAX_IPropertyMap
{
public:
  explicit PropertyMap(const Failures& f) : mFailures(f) {}
  AAX_Result AddProperty(AAX_EProperty property, int64_t value) override;
  std::map<AAX_EProperty, int64_t> values;

private:
  const Failures& mFailures;
};

struct MidiNode
{
  AAX_CFieldIndex field;
  AAX_EMidiNodeType type;
  std::string name;
  uint32_t channelMask;
};

class ComponentDescriptor final : public AAX_IComponentDescriptor
{
public:
  explicit ComponentDescriptor(const Failures& f) : mFailures(f) {}
  AAX_Result AddAudioIn(AAX_CFieldIndex field) override;
  AAX_Result AddAudioOut(AAX_CFieldIndex field) override;
  AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) override;
  AAX_Result AddDataInPort(AAX_CFieldIndex field, uint32_t packetSize) override;
  AAX_Result AddPrivateData(AAX_CFieldIndex field, uint32_t size) override;
  AAX_Result AddMidiNode(AAX_CFieldIndex field, AAX_EMidiNodeType type, const char* name,
                         uint32_t channelMask) override;
  AAX_IPropertyMap* NewPropertyMap() override;
  AAX_Result AddProcessProc(AAX_AlgorithmProc proc, AAX_IPropertyMap* properties) override;

  std::optional<AAX_CFieldIndex> audioIn, audioOut, bufferLength;
  std::map<AAX_CFieldIndex, uint32_t> dataInPorts, privateData;
  std::vector<MidiNode> midiNodes;
  AAX_AlgorithmProc proc = nullptr;
  const PropertyMap* procProperties = nullptr;
  int64_t Property(AAX_EProperty p) const;

private:
  const Failures& mFailures;
  std::vector<std::unique_ptr<PropertyMap>> mMaps;
};

class EffectDescriptor final : public AAX_IEffectDescriptor
{
public:
  explicit EffectDescriptor(const Failures& f) : mFailures(f) {}
  AAX_IComponentDescriptor* NewComponentDescriptor() override;
  AAX_Result AddComponent(AAX_IComponentDescriptor* component) override;
  AAX_Result AddName(const char* name) override;
  AAX_Result AddCategory(uint32_t category) override;
  AAX_Result AddProcedure(AAX_EProcedure id, void* procedure) override;

  std::vector<std::string> names;
  std::vector<uint32_t> categories;
  std::map<AAX_EProcedure, void*> procedures;
  // The components in the order they were added (the channel configurations).
  std::vector<const ComponentDescriptor*> components;

private:
  const Failures& mFailures;
  std::vector<std::unique_ptr<ComponentDescriptor>> mMade;
};

class Collection final : public AAX_CUnknown<AAX_ICollection>
{
public:
  explicit Collection(const Failures& f) : mFailures(f) {}
  AAX_IEffectDescriptor* NewDescriptor() override;
  AAX_Result AddEffect(const char* effectId, AAX_IEffectDescriptor* descriptor) override;
  AAX_Result SetManufacturerName(const char* name) override;
  AAX_Result AddPackageName(const char* name) override;
  AAX_Result SetPackageVersion(uint32_t version) override;

  std::map<std::string, const EffectDescriptor*> effects;
  std::string manufacturer;
  std::vector<std::string> packageNames;
  uint32_t packageVersion = 0;
  // The one effect; null when none was added.
  const EffectDescriptor* Effect() const { return effects.size() == 1 ? effects.begin()->second : nullptr; }

private:
  const Failures& mFailures;
  std::vector<std::unique_ptr<EffectDescriptor>> mMade;
};

struct Assertion
{
  std::string file;
  int line;
  std::string note;
};

// The host object handed to the library's entry points: host services and description host.
class Host final : public IACFUnknown, public AAX_IHostServices, public AAX_IDescriptionHost
{
public:
  ACFRESULT QueryInterface(const AcfUID& iid, void** out) override;
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  AAX_Result HandleAssertFailure(const char* file, int32_t line, const char* note) override;
  AAX_Result Trace(int32_t priority, const char* message) override;
  AAX_ICollection* NewCollection() override;

  Failures failures;
  std::vector<Assertion> assertions;
  std::vector<std::string> traces;
  // Collections made for registrations; the plug-in releases one when its registration fails.
  int collectionsMade = 0;
};

// A parameter edit the plug-in asked the host for.
struct Request
{
  std::string id;
  double value;
  bool operator==(const Request&) const = default;
};

// One instance of a described effect in configuration 0 (mono) or 1 (stereo).
class Instance final : private AAX_IController,
                       private AAX_IAutomationDelegate,
                       private AAX_IMidiNode,
                       private AAX_ITransport,
                       private AAX_IViewContainer
{
public:
  struct Options
  {
    double sampleRate = 44100.;
    // Without automation the plug-in's requests apply at once inside the plug-in.
    bool automation = true;
    // The host answers each request at once with an update (and tells an open GUI).
    bool answerRequests = true;
    // With a contract checker, every call the plug-in makes into the instance's host objects notes what it
    // found.
    varo::test::HostContract* contract = nullptr;
  };
  // A call the plug-in made into the host objects, in order: what (the interface method's name), for which
  // parameter id, what the contract checker found, and the calling thread's name.
  struct HostCall
  {
    std::string what, id;
    varo::test::ContractVerdict verdict;
    std::string thread;
  };
  Instance(const EffectDescriptor& effect, int configuration, Options options);
  Instance(const EffectDescriptor& effect, int configuration) : Instance(effect, configuration, Options{}) {}
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  AAX_IEffectParameters& Effect() { return *mEffect; }
  int Channels() const { return mChannels; }

  // ---- Parameters: the host's own changes (automation, its controls) ----
  std::vector<std::string> ParameterIds();
  void Automate(const std::string& id, double normalized);
  double Value(const std::string& id);
  std::string Text(const std::string& id, int32_t maxLength = 0);
  std::string TextFor(const std::string& id, double normalized);
  int32_t Changes();
  std::vector<std::string> Touches() const;
  std::vector<std::string> ReleasesOfTouch() const;
  std::vector<Request> Requests() const;
  std::vector<HostCall> HostCalls() const;
  void ClearRecords();

  // ---- Audio: one block of the algorithm, each channel a vector of frames ----
  void SetTransportPlaying(bool playing) { mPlaying = playing; }
  void Process(const std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out);
  // The same on the host's own buffers: Channels() pointers each.
  void Process(float* const* in, float* const* out, int frames);
  int32_t Latency() const { return mLatency.load(); }

  // ---- Chunks as a host stores them ----
  // Size query, then a record with that much room; the result of the get, the record's data in data.
  AAX_Result GetChunk(std::vector<uint8_t>& data, AAX_CTypeID id);
  // A record prepared with room for the given size only, filled by a get without a size query first.
  AAX_Result GetChunkInto(std::vector<uint8_t>& record, AAX_CTypeID id);
  // A record with the header's other fields as a host fills them.
  static std::vector<uint8_t> MakeRecord(const std::vector<uint8_t>& data, AAX_CTypeID id);
  AAX_Result SetChunk(const std::vector<uint8_t>& data, AAX_CTypeID id);
  AAX_Result Compare(const std::vector<uint8_t>& data, AAX_CTypeID id, bool& equal);

  // ---- Editor ----
  void OpenGUI();
  void CloseGUI();
  AAX_IEffectGUI* GUI() { return mGUI; }
  // What the host answers to a press the plug-in offers (AAX_SUCCESS takes it), and the offers it saw.
  AAX_Result mouseDownAnswer = 1;
  std::vector<std::pair<std::string, uint32_t>> mouseDownOffers;

  void Notify(AAX_CTypeID type, const void* data, uint32_t size);

private:
  // AAX_IController
  AAX_Result GetSampleRate(double* rate) const override;
  AAX_Result GetInputStemFormat(uint32_t* stemFormat) const override;
  AAX_Result GetOutputStemFormat(uint32_t* stemFormat) const override;
  AAX_Result SetSignalLatency(int32_t samples) override;
  AAX_Result PostPacket(AAX_CFieldIndex field, const void* payload, uint32_t size) override;
  // AAX_IAutomationDelegate
  AAX_Result TouchParameter(AAX_CParamID id) override;
  AAX_Result ReleaseParameter(AAX_CParamID id) override;
  AAX_Result PostSetValueRequest(AAX_CParamID id, double normalizedValue) override;
  // AAX_IMidiNode, AAX_ITransport
  AAX_ITransport* GetTransport() override { return this; }
  AAX_Result IsTransportPlaying(bool* playing) const override;
  // AAX_IViewContainer
  uintptr_t GetNativeWindow() const override { return 0; }
  AAX_Result HandleParameterMouseDown(AAX_CParamID id, uint32_t modifiers) override;

  const ComponentDescriptor& mComponent;
  const EffectDescriptor& mEffectDescriptor;
  Options mOptions;
  int mChannels = 2;
  AAX_IEffectParameters* mEffect = nullptr;
  AAX_IEffectGUI* mGUI = nullptr;
  bool mPlaying = false;
  std::atomic<int32_t> mLatency{-1};

  // The context's blocks, by field.
  std::map<AAX_CFieldIndex, std::vector<uint8_t>> mBlocks;
  std::mutex mPacketsMutex;
  std::map<AAX_CFieldIndex, std::vector<uint8_t>> mPackets;

  void Note(const char* what, const char* id = "") const;

  mutable std::mutex mRecordsMutex;
  std::vector<std::string> mTouches, mReleases;
  std::vector<Request> mRequests;
  mutable std::vector<HostCall> mHostCalls;
};

// Runs a registration through the library's entry point and keeps the collection it filled.
struct Registration
{
  Host host;
  Collection* collection = nullptr;
  ACFRESULT result = ACF_OK;
  void Run(ACFRegisterPluginProc registerPlugin);
  ~Registration();
};

} // namespace aaxhost
