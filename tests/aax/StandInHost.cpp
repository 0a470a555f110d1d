#include "tests/aax/StandInHost.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace aaxhost
{

// ---- Description ----

AAX_Result PropertyMap::AddProperty(AAX_EProperty property, int64_t value)
{
  // The value is stored even when a failure result is returned, so a later lookup still finds it.
  values[property] = value;
  return mFailures.addProperty;
}

AAX_Result ComponentDescriptor::AddAudioIn(AAX_CFieldIndex field)
{
  audioIn = field;
  return mFailures.addAudioIn;
}

AAX_Result ComponentDescriptor::AddAudioOut(AAX_CFieldIndex field)
{
  audioOut = field;
  return AAX_SUCCESS;
}

AAX_Result ComponentDescriptor::AddAudioBufferLength(AAX_CFieldIndex field)
{
  bufferLength = field;
  return AAX_SUCCESS;
}

AAX_Result ComponentDescriptor::AddDataInPort(AAX_CFieldIndex field, uint32_t packetSize)
{
  dataInPorts[field] = packetSize;
  return AAX_SUCCESS;
}

AAX_Result ComponentDescriptor::AddPrivateData(AAX_CFieldIndex field, uint32_t size)
{
  privateData[field] = size;
  return AAX_SUCCESS;
}

AAX_Result ComponentDescriptor::AddMidiNode(AAX_CFieldIndex field, AAX_EMidiNodeType type, const char* name,
                                            uint32_t channelMask)
{
  // A null name is kept as an empty string, so MidiNode::name always holds a valid string.
  midiNodes.push_back({field, type, name ? name : "", channelMask});
  return AAX_SUCCESS;
}

AAX_IPropertyMap* ComponentDescriptor::NewPropertyMap()
{
  // The component owns the map, so the pointer handed to the plug-in stays valid for the
  // component's lifetime.
  mMaps.push_back(std::make_unique<PropertyMap>(mFailures));
  return mMaps.back().get();
}

AAX_Result ComponentDescriptor::AddProcessProc(AAX_AlgorithmProc p, AAX_IPropertyMap* properties)
{
  proc = p;
  // Only the map passed here is consulted by Property(); other maps made through NewPropertyMap
  // are kept but never read.
  procProperties = static_cast<const PropertyMap*>(properties);
  return AAX_SUCCESS;
}

int64_t ComponentDescriptor::Property(AAX_EProperty p) const
{
  // Returns -1 when no process proc has registered a map, or when the map lacks the property.
  if (!procProperties) return -1;
  const auto it = procProperties->values.find(p);
  return it == procProperties->values.end() ? -1 : it->second;
}

AAX_IComponentDescriptor* EffectDescriptor::NewComponentDescriptor()
{
  mMade.push_back(std::make_unique<ComponentDescriptor>(mFailures));
  return mMade.back().get();
}

AAX_Result EffectDescriptor::AddComponent(AAX_IComponentDescriptor* component)
{
  // The list index is the configuration number that Instance's constructor looks up with at().
  components.push_back(static_cast<const ComponentDescriptor*>(component));
  return mFailures.addComponent;
}

AAX_Result EffectDescriptor::AddName(const char* name)
{
  names.emplace_back(name ? name : "");
  return mFailures.addName;
}

AAX_Result EffectDescriptor::AddCategory(uint32_t category)
{
  categories.push_back(category);
  return mFailures.addCategory;
}

AAX_Result EffectDescriptor::AddProcedure(AAX_EProcedure id, void* procedure)
{
  procedures[id] = procedure;
  return mFailures.addProcedure;
}

AAX_IEffectDescriptor* Collection::NewDescriptor()
{
  if (mFailures.noDescriptor) return nullptr;
  mMade.push_back(std::make_unique<EffectDescriptor>(mFailures));
  return mMade.back().get();
}

AAX_Result Collection::AddEffect(const char* effectId, AAX_IEffectDescriptor* descriptor)
{
  // The effect is registered only when AddEffect is set to succeed, so a failed registration
  // leaves effects unchanged and Collection::Effect() returns null.
  if (mFailures.addEffect == AAX_SUCCESS)
    effects[effectId ? effectId : ""] = static_cast<const EffectDescriptor*>(descriptor);
  return mFailures.addEffect;
}

AAX_Result Collection::SetManufacturerName(const char* name)
{
  manufacturer = name ? name : "";
  return mFailures.setManufacturer;
}

AAX_Result Collection::AddPackageName(const char* name)
{
  packageNames.emplace_back(name ? name : "");
  return AAX_SUCCESS;
}

AAX_Result Collection::SetPackageVersion(uint32_t version)
{
  packageVersion = version;
  return AAX_SUCCESS;
}

ACFRESULT Host::QueryInterface(const AcfUID& iid, void** out)
{
  // A null out pointer is rejected before anything is written.
  if (!out) return ACF_E_POINTER;
  // Each known interface id returns this same object, cast to the matching base so that the
  // pointer has the right offset. Any other id stores null, which the return line below turns into
  // ACF_E_NOINTERFACE.
  if (iid == IID_AAX_HostServices)
    *out = static_cast<AAX_IHostServices*>(this);
  else if (iid == IID_AAX_DescriptionHost)
    *out = static_cast<AAX_IDescriptionHost*>(this);
  else if (iid == IID_ACFUnknown)
    *out = static_cast<IACFUnknown*>(this);
  else
    *out = nullptr;
  return *out ? ACF_OK : ACF_E_NOINTERFACE;
}

AAX_Result Host::HandleAssertFailure(const char* file, int32_t line, const char* note)
{
  assertions.push_back({file ? file : "", line, note ? note : ""});
  return AAX_SUCCESS;
}

AAX_Result Host::Trace(int32_t, const char* message)
{
  traces.emplace_back(message ? message : "");
  return AAX_SUCCESS;
}

AAX_ICollection* Host::NewCollection()
{
  ++collectionsMade;
  // The collection is created with new and shares the Host's Failures. Ownership passes to the
  // plug-in, and Registration releases the one it keeps.
  return new Collection(failures);
}

void Registration::Run(ACFRegisterPluginProc registerPlugin)
{
  IACFUnknown* definition = nullptr;
  result = registerPlugin(&host, &definition);
  // The cast goes through AAX_ICollection because the IACFUnknown pointer can only reach
  // Collection by way of the base it came from, which is the collection made by NewCollection.
  collection = definition ? static_cast<Collection*>(static_cast<AAX_ICollection*>(definition)) : nullptr;
}

Registration::~Registration()
{
  // Releases the reference kept from Run. A failed run leaves collection null, so nothing is
  // released.
  if (collection) collection->Release();
}

// ---- Instance ----

namespace
{
constexpr AAX_CTypeID kHostManufacturer = 0x4272536c; // "BrSl"
constexpr AAX_CTypeID kHostProduct = 0x39785367;      // "9xSg"
constexpr AAX_CTypeID kHostPlugIn = 0x49454632;       // "IEF2"
// Bytes after a chunk record that the plug-in must not touch.
constexpr size_t kGuardBytes = 64;
constexpr uint8_t kGuardByte = 0xA5;
} // namespace

Instance::Instance(const EffectDescriptor& effect, int configuration, Options options)
    : mComponent(*effect.components.at(static_cast<size_t>(configuration))), mEffectDescriptor(effect),
      mOptions(options)
{
  // The channel count comes from the input stem format of the process proc's property map.
  mChannels =
      AAX_StemChannelCount(static_cast<uint32_t>(mComponent.Property(AAX_PROPERTY_INPUT_STEM_FORMAT)));
  // at() throws if the effect registered no create procedure, just as the at() on components
  // throws for an unknown configuration.
  const auto create = reinterpret_cast<AAX_CreateEffectParametersProc>(
      effect.procedures.at(AAX_PROC_CREATE_EFFECT_PARAMETERS));
  mEffect = create();
  if (!mEffect) throw std::runtime_error("the plug-in made no instance");
  // The instance serves as the controller. It serves as the automation delegate only when
  // Options::automation is set; otherwise null is passed.
  if (mEffect->Initialize(this, options.automation ? this : nullptr) != AAX_SUCCESS)
  {
    // A throwing constructor never runs the destructor, so the effect must be released here.
    mEffect->Release();
    throw std::runtime_error("the instance refused its initialisation");
  }
  // Private blocks start as garbage: the plug-in's reset must set them.
  for (const auto& [field, size] : mComponent.privateData)
  {
    // Each private block is filled with a non-zero byte before the reset, so a reset that leaves
    // bytes unset shows up in processing.
    mBlocks[field].assign(size, 0xCD);
    mEffect->ResetFieldData(field, mBlocks[field].data(), size);
  }
  // Data-in port blocks start zeroed and are filled only by posted packets.
  for (const auto& [field, size] : mComponent.dataInPorts) mBlocks[field].assign(size, 0);
}

Instance::~Instance()
{
  // The GUI is closed first because it was initialised with mEffect and must be released before
  // the effect.
  CloseGUI();
  mEffect->Uninitialize();
  mEffect->Release();
}

std::vector<std::string> Instance::ParameterIds()
{
  int32_t count = 0;
  mEffect->GetNumberOfParameters(&count);
  std::vector<std::string> ids;
  for (int32_t i = 0; i < count; ++i)
  {
    AAX_CString id;
    mEffect->GetParameterIDFromIndex(i, &id);
    ids.push_back(id.Str());
  }
  return ids;
}

void Instance::Automate(const std::string& id, double normalized)
{
  mEffect->UpdateParameterNormalizedValue(id.c_str(), normalized);
  if (mGUI) mGUI->ParameterUpdated(id.c_str());
}

double Instance::Value(const std::string& id)
{
  // The -1 sentinel stays in place if the plug-in does not write a value.
  double value = -1.;
  mEffect->GetParameterNormalizedValue(id.c_str(), &value);
  return value;
}

std::string Instance::Text(const std::string& id, int32_t maxLength)
{
  AAX_CString text;
  mEffect->GetParameterValueString(id.c_str(), &text, maxLength);
  return text.Str();
}

std::string Instance::TextFor(const std::string& id, double normalized)
{
  AAX_CString text;
  mEffect->GetParameterStringFromValue(id.c_str(), normalized, &text, 0);
  return text.Str();
}

int32_t Instance::Changes()
{
  // The -1 sentinel stays in place if the plug-in does not write a count.
  int32_t changes = -1;
  mEffect->GetNumberOfChanges(&changes);
  return changes;
}

std::vector<std::string> Instance::Touches() const
{
  std::lock_guard<std::mutex> guard(mRecordsMutex);
  return mTouches;
}

std::vector<std::string> Instance::ReleasesOfTouch() const
{
  std::lock_guard<std::mutex> guard(mRecordsMutex);
  return mReleases;
}

std::vector<Request> Instance::Requests() const
{
  std::lock_guard<std::mutex> guard(mRecordsMutex);
  return mRequests;
}

void Instance::ClearRecords()
{
  std::lock_guard<std::mutex> guard(mRecordsMutex);
  mTouches.clear();
  mReleases.clear();
  mRequests.clear();
  // mHostCalls is cleared too, so HostCalls() afterwards shows only the calls made after this
  // point.
  mHostCalls.clear();
}

void Instance::Process(const std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out)
{
  // An empty input gives zero frames. Every channel up to mChannels must exist in `in`, or at()
  // throws.
  const size_t frames = in.empty() ? 0 : in[0].size();
  out.assign(static_cast<size_t>(mChannels), std::vector<float>(frames, 0.f));
  std::vector<float*> inputs, outputs;
  for (int c = 0; c < mChannels; ++c)
  {
    inputs.push_back(const_cast<float*>(in.at(static_cast<size_t>(c)).data()));
    outputs.push_back(out[static_cast<size_t>(c)].data());
  }
  Process(inputs.data(), outputs.data(), static_cast<int>(frames));
}

void Instance::Process(float* const* in, float* const* out, int frames)
{
  {
    // Packets posted since the last call reach their blocks first.
    std::lock_guard<std::mutex> guard(mPacketsMutex);
    // Only the latest packet for each field is copied, because PostPacket overwrites earlier ones.
    // The copy is cut to the shorter size, so a 16-byte packet into an 8-byte block writes 8
    // bytes, and a 4-byte packet leaves the block's last bytes unchanged.
    for (const auto& [field, bytes] : mPackets)
    {
      auto& block = mBlocks[field];
      std::memcpy(block.data(), bytes.data(), std::min(block.size(), bytes.size()));
    }
    mPackets.clear();
  }
  int32_t numSamples = frames;

  // The context record: one pointer-sized slot per field, filled as the component registered them.
  AAX_CFieldIndex last = 0;
  // The context gets one slot for every index up to the largest registered field. For example,
  // audio in 0, out 1, length 2 and a private block at 4 give five slots, and slot 3 stays null.
  for (auto field : {mComponent.audioIn, mComponent.audioOut, mComponent.bufferLength})
    if (field) last = std::max(last, *field);
  for (const auto& [field, block] : mBlocks) last = std::max(last, field);
  for (const MidiNode& node : mComponent.midiNodes) last = std::max(last, node.field);
  std::vector<const void*> context(static_cast<size_t>(last) + 1, nullptr);
  if (mComponent.audioIn) context[static_cast<size_t>(*mComponent.audioIn)] = in;
  if (mComponent.audioOut) context[static_cast<size_t>(*mComponent.audioOut)] = out;
  if (mComponent.bufferLength) context[static_cast<size_t>(*mComponent.bufferLength)] = &numSamples;
  for (auto& [field, block] : mBlocks) context[static_cast<size_t>(field)] = block.data();
  for (const MidiNode& node : mComponent.midiNodes)
    if (node.type == AAX_MIDI_NODE_TRANSPORT)
      context[static_cast<size_t>(node.field)] = static_cast<AAX_IMidiNode*>(this);

  // The algorithm receives a range of one context pointer, which runs one instance per call.
  void* instances[1] = {context.data()};
  mComponent.proc(instances, instances + 1);
}

AAX_Result Instance::GetChunk(std::vector<uint8_t>& data, AAX_CTypeID id)
{
  uint32_t size = 0;
  // A failed size query is returned before any record is built.
  const AAX_Result sized = mEffect->GetChunkSize(id, &size);
  if (sized != AAX_SUCCESS) return sized;
  std::vector<uint8_t> record = MakeRecord(std::vector<uint8_t>(size, 0), id);
  const AAX_Result got = GetChunkInto(record, id);
  const auto* header = reinterpret_cast<const AAX_ChunkHeader*>(record.data());
  // The plug-in may rewrite DataSize, so the data is read from the header after the get and
  // clamped to the prepared room. With size 100, a DataSize of 80 copies 80 bytes, 200 copies 100,
  // and a negative value copies none.
  data.assign(record.begin() + sizeof(AAX_ChunkHeader),
              record.begin() + sizeof(AAX_ChunkHeader) +
                  std::clamp<int32_t>(header->DataSize, 0, static_cast<int32_t>(size)));
  return got;
}

AAX_Result Instance::GetChunkInto(std::vector<uint8_t>& record, AAX_CTypeID id)
{
  const size_t prepared = record.size();
  // Guard bytes are appended after the prepared record. Any of them changing during the get means
  // a write past the end, which throws.
  record.resize(prepared + kGuardBytes, kGuardByte);
  const AAX_Result result = mEffect->GetChunk(id, reinterpret_cast<AAX_ChunkHeader*>(record.data()));
  if (std::any_of(record.begin() + static_cast<long>(prepared), record.end(),
                  [](uint8_t b) { return b != kGuardByte; }))
    throw std::runtime_error("the plug-in wrote past the chunk record the host prepared");
  // The guard is trimmed off, so the caller gets back a record of the size it prepared.
  record.resize(prepared);
  return result;
}

std::vector<uint8_t> Instance::MakeRecord(const std::vector<uint8_t>& data, AAX_CTypeID id)
{
  AAX_ChunkHeader header{};
  header.DataSize = static_cast<int32_t>(data.size());
  header.Version = 1;
  header.ManufacturerId = kHostManufacturer;
  header.ProductId = kHostProduct;
  header.PlugInId = kHostPlugIn;
  header.ChunkId = id;
  // The header is zero-initialised and at most size-1 bytes are copied, so the name always ends in
  // a null byte.
  std::strncpy(header.Name, "Varo settings", sizeof header.Name - 1);
  std::vector<uint8_t> record(sizeof header + data.size());
  std::memcpy(record.data(), &header, sizeof header);
  std::copy(data.begin(), data.end(), record.begin() + sizeof header);
  return record;
}

AAX_Result Instance::SetChunk(const std::vector<uint8_t>& data, AAX_CTypeID id)
{
  const std::vector<uint8_t> record = MakeRecord(data, id);
  return mEffect->SetChunk(id, reinterpret_cast<const AAX_ChunkHeader*>(record.data()));
}

AAX_Result Instance::Compare(const std::vector<uint8_t>& data, AAX_CTypeID id, bool& equal)
{
  const std::vector<uint8_t> record = MakeRecord(data, id);
  return mEffect->CompareActiveChunk(reinterpret_cast<const AAX_ChunkHeader*>(record.data()), &equal);
}

void Instance::OpenGUI()
{
  if (mGUI) return;
  const auto create =
      reinterpret_cast<AAX_CreateEffectGUIProc>(mEffectDescriptor.procedures.at(AAX_PROC_CREATE_EFFECT_GUI));
  mGUI = create();
  if (!mGUI) throw std::runtime_error("the plug-in made no GUI");
  mGUI->Initialize(mEffect);
  mGUI->SetViewContainer(this);
}

void Instance::CloseGUI()
{
  if (!mGUI) return;
  mGUI->SetViewContainer(nullptr);
  mGUI->Uninitialize();
  mGUI->Release();
  mGUI = nullptr;
}

void Instance::Notify(AAX_CTypeID type, const void* data, uint32_t size)
{
  mEffect->NotificationReceived(type, data, size);
}

// ---- The host's objects of the instance ----

void Instance::Note(const char* what, const char* id) const
{
  // The verdict is taken before mRecordsMutex is locked, so the check runs without the records
  // lock held.
  const varo::test::ContractVerdict verdict =
      mOptions.contract ? mOptions.contract->Check() : varo::test::ContractVerdict{};
  std::lock_guard<std::mutex> guard(mRecordsMutex);
  mHostCalls.push_back({what, id ? id : "", verdict, varo::test::ThreadName()});
}

std::vector<Instance::HostCall> Instance::HostCalls() const
{
  std::lock_guard<std::mutex> guard(mRecordsMutex);
  return mHostCalls;
}

AAX_Result Instance::GetSampleRate(double* rate) const
{
  Note("GetSampleRate");
  *rate = mOptions.sampleRate;
  return AAX_SUCCESS;
}

AAX_Result Instance::GetInputStemFormat(uint32_t* stemFormat) const
{
  Note("GetInputStemFormat");
  *stemFormat = static_cast<uint32_t>(mComponent.Property(AAX_PROPERTY_INPUT_STEM_FORMAT));
  return AAX_SUCCESS;
}

AAX_Result Instance::GetOutputStemFormat(uint32_t* stemFormat) const
{
  Note("GetOutputStemFormat");
  *stemFormat = static_cast<uint32_t>(mComponent.Property(AAX_PROPERTY_OUTPUT_STEM_FORMAT));
  return AAX_SUCCESS;
}

AAX_Result Instance::SetSignalLatency(int32_t samples)
{
  Note("SetSignalLatency");
  // Stored atomically so that Latency() can read it from another thread without a lock.
  mLatency.store(samples);
  return AAX_SUCCESS;
}

AAX_Result Instance::PostPacket(AAX_CFieldIndex field, const void* payload, uint32_t size)
{
  Note("PostPacket");
  // A field that was never registered as a data-in port is refused, and nothing is stored for it.
  if (!mComponent.dataInPorts.count(field)) return AAX_ERROR_NULL_OBJECT;
  const auto* bytes = static_cast<const uint8_t*>(payload);
  std::lock_guard<std::mutex> guard(mPacketsMutex);
  mPackets[field].assign(bytes, bytes + size);
  return AAX_SUCCESS;
}

AAX_Result Instance::TouchParameter(AAX_CParamID id)
{
  // Note locks mRecordsMutex itself, so it runs before the guard below. Taking the non-recursive
  // mutex twice would deadlock.
  Note("TouchParameter", id);
  std::lock_guard<std::mutex> guard(mRecordsMutex);
  mTouches.emplace_back(id);
  return AAX_SUCCESS;
}

AAX_Result Instance::ReleaseParameter(AAX_CParamID id)
{
  Note("ReleaseParameter", id);
  std::lock_guard<std::mutex> guard(mRecordsMutex);
  mReleases.emplace_back(id);
  return AAX_SUCCESS;
}

AAX_Result Instance::PostSetValueRequest(AAX_CParamID id, double normalizedValue)
{
  Note("PostSetValueRequest", id);
  {
    // The records lock is released before Automate. The update calls into the plug-in, and a call
    // back into a host object there would otherwise lock the same mutex again.
    std::lock_guard<std::mutex> guard(mRecordsMutex);
    mRequests.push_back({id, normalizedValue});
  }
  // With answerRequests set, the host applies the request at once, as a host's own automation
  // change.
  if (mOptions.answerRequests) Automate(id, normalizedValue);
  return AAX_SUCCESS;
}

AAX_Result Instance::IsTransportPlaying(bool* playing) const
{
  *playing = mPlaying;
  return AAX_SUCCESS;
}

AAX_Result Instance::HandleParameterMouseDown(AAX_CParamID id, uint32_t modifiers)
{
  Note("HandleParameterMouseDown", id);
  mouseDownOffers.emplace_back(id ? id : "", modifiers);
  // The press is recorded and the configured answer is returned. Only AAX_SUCCESS tells the
  // plug-in that the host took the press.
  return mouseDownAnswer;
}

} // namespace aaxhost
