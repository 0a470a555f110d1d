#pragma once
// The interfaces between an AAX host and the plug-in, as far as the plug-in's AAX glue calls them. They are
// abstract classes with virtual operations only, so a host built apart from the plug-in library (our tests,
// loading it with dlopen) reaches the same objects through the same tables.
//
// Host side: the host services, the collection and descriptors the description fills, the controller and
// automation delegate of an instance, the view container of its editor, the transport.
// Plug-in side: the effect-parameters object, the GUI object and the algorithm callback.

#include "platform/aax/AAXTypes.h"

#include <atomic>
#include <string>

// ---- Reference-counted objects of the component framework ----

// Every object of the framework answers QueryInterface for this id with itself.
constexpr AcfUID IID_ACFUnknown{0x00000000, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// QueryInterface adds a reference for interfaces derived from IACFUnknown; the host's service interfaces
// (AAX_IHostServices, AAX_IDescriptionHost) are borrowed and stay valid as long as the host's object.
class IACFUnknown
{
public:
  virtual ACFRESULT QueryInterface(const AcfUID& iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

protected:
  ~IACFUnknown() = default;
};

// The reference counting of an object of the framework, for either side: one reference at creation, and
// the last release hands the object to LastReleased (which destroys it). Answers QueryInterface for
// IID_ACFUnknown only.
template <class Interface> class AAX_CUnknown : public Interface
{
public:
  ACFRESULT QueryInterface(const AcfUID& iid, void** out) override
  {
    if (!out) return ACF_E_POINTER;
    *out = nullptr;
    if (!(iid == IID_ACFUnknown)) return ACF_E_NOINTERFACE;
    AddRef();
    *out = static_cast<IACFUnknown*>(this);
    return ACF_OK;
  }
  uint32_t AddRef() override { return ++mRefCount; }
  uint32_t Release() override
  {
    const uint32_t left = --mRefCount;
    if (left == 0) LastReleased();
    return left;
  }

protected:
  virtual ~AAX_CUnknown() = default;
  virtual void LastReleased() { delete this; }

private:
  std::atomic<uint32_t> mRefCount{1};
};

// A text handed across the interface; the receiver copies it.
class AAX_IString
{
public:
  virtual void Set(const char* text) = 0;
  virtual const char* Get() const = 0;

protected:
  ~AAX_IString() = default;
};

// A plain AAX_IString for either side.
class AAX_CString final : public AAX_IString
{
public:
  AAX_CString() = default;
  explicit AAX_CString(const char* text) : mText(text ? text : "") {}
  void Set(const char* text) override { mText = text ? text : ""; }
  const char* Get() const override { return mText.c_str(); }
  const std::string& Str() const { return mText; }

private:
  std::string mText;
};

// ---- Host services (asserts and traces) ----

// Interface id under which the host's unknown gives its AAX_IHostServices.
constexpr AcfUID IID_AAX_HostServices{
    0x6e1b7a02, 0x4c3d, 0x4f18, {0x9a, 0x61, 0x2b, 0x0e, 0x53, 0xc4, 0x7d, 0x11}};

class AAX_IHostServices
{
public:
  // An assertion of the plug-in failed: file, line and the condition's text.
  virtual AAX_Result HandleAssertFailure(const char* file, int32_t line, const char* note) = 0;
  virtual AAX_Result Trace(int32_t priority, const char* message) = 0;

protected:
  ~AAX_IHostServices() = default;
};

// ---- Description (built by the plug-in, owned by the host's collection) ----

class AAX_IPropertyMap
{
public:
  virtual AAX_Result AddProperty(AAX_EProperty property, int64_t value) = 0;

protected:
  ~AAX_IPropertyMap() = default;
};

// The algorithm callback: one call runs one block of every instance in [begin, end). Each element points to
// an instance's context record, whose fields the host fills as the component descriptor registered them.
using AAX_AlgorithmProc = void (*)(void* const instancesBegin[], const void* instancesEnd);

class AAX_IComponentDescriptor
{
public:
  // Context fields: a float* const* of the input and output channels, a const int32_t* buffer length.
  virtual AAX_Result AddAudioIn(AAX_CFieldIndex field) = 0;
  virtual AAX_Result AddAudioOut(AAX_CFieldIndex field) = 0;
  virtual AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) = 0;
  // A field the effect-parameters object feeds with packets of packetSize bytes
  // (AAX_IController::PostPacket); the host copies the last packet into the field's block before each
  // algorithm call.
  virtual AAX_Result AddDataInPort(AAX_CFieldIndex field, uint32_t packetSize) = 0;
  // A block of size bytes per instance that the effect-parameters object fills (ResetFieldData).
  virtual AAX_Result AddPrivateData(AAX_CFieldIndex field, uint32_t size) = 0;
  // A MIDI node; the transport node's field holds the host's AAX_IMidiNode*.
  virtual AAX_Result AddMidiNode(AAX_CFieldIndex field, AAX_EMidiNodeType type, const char* name,
                                 uint32_t channelMask) = 0;
  // Owned by the descriptor.
  virtual AAX_IPropertyMap* NewPropertyMap() = 0;
  virtual AAX_Result AddProcessProc(AAX_AlgorithmProc proc, AAX_IPropertyMap* properties) = 0;

protected:
  ~AAX_IComponentDescriptor() = default;
};

class AAX_IEffectDescriptor
{
public:
  // Owned by the effect descriptor.
  virtual AAX_IComponentDescriptor* NewComponentDescriptor() = 0;
  virtual AAX_Result AddComponent(AAX_IComponentDescriptor* component) = 0;
  virtual AAX_Result AddName(const char* name) = 0;
  virtual AAX_Result AddCategory(uint32_t category) = 0;
  // procedure: an AAX_IEffectParameters* (*)() for AAX_PROC_CREATE_EFFECT_PARAMETERS, an AAX_IEffectGUI*
  // (*)() for AAX_PROC_CREATE_EFFECT_GUI.
  virtual AAX_Result AddProcedure(AAX_EProcedure id, void* procedure) = 0;

protected:
  ~AAX_IEffectDescriptor() = default;
};

// Interface id under which the host's unknown gives its AAX_IDescriptionHost.
constexpr AcfUID IID_AAX_DescriptionHost{
    0x2f9c40d5, 0x81a7, 0x4b62, {0xbe, 0x0c, 0x71, 0x9d, 0x35, 0xe2, 0x08, 0x4a}};

class AAX_ICollection : public IACFUnknown
{
public:
  // Owned by the collection; null when the host cannot give one.
  virtual AAX_IEffectDescriptor* NewDescriptor() = 0;
  virtual AAX_Result AddEffect(const char* effectId, AAX_IEffectDescriptor* descriptor) = 0;
  virtual AAX_Result SetManufacturerName(const char* name) = 0;
  virtual AAX_Result AddPackageName(const char* name) = 0;
  virtual AAX_Result SetPackageVersion(uint32_t version) = 0;

protected:
  ~AAX_ICollection() = default;
};

class AAX_IDescriptionHost
{
public:
  // A new, empty collection with one reference for the caller; null when none can be made.
  virtual AAX_ICollection* NewCollection() = 0;

protected:
  ~AAX_IDescriptionHost() = default;
};

// ---- An instance's host objects ----

class AAX_ITransport
{
public:
  virtual AAX_Result IsTransportPlaying(bool* playing) const = 0;

protected:
  ~AAX_ITransport() = default;
};

class AAX_IMidiNode
{
public:
  // The transport, for a node of type AAX_MIDI_NODE_TRANSPORT; null otherwise.
  virtual AAX_ITransport* GetTransport() = 0;

protected:
  ~AAX_IMidiNode() = default;
};

class AAX_IController
{
public:
  virtual AAX_Result GetSampleRate(double* rate) const = 0;
  virtual AAX_Result GetInputStemFormat(uint32_t* stemFormat) const = 0;
  virtual AAX_Result GetOutputStemFormat(uint32_t* stemFormat) const = 0;
  // The delay the algorithm adds, in samples.
  virtual AAX_Result SetSignalLatency(int32_t samples) = 0;
  // Data for a data-in port, delivered to the algorithm's context before its next call.
  virtual AAX_Result PostPacket(AAX_CFieldIndex field, const void* payload, uint32_t size) = 0;

protected:
  ~AAX_IController() = default;
};

// The host's side of parameter automation: the plug-in asks for value changes, and the host answers with
// AAX_IEffectParameters::UpdateParameterNormalizedValue (at once or later).
class AAX_IAutomationDelegate
{
public:
  virtual AAX_Result TouchParameter(AAX_CParamID id) = 0;
  virtual AAX_Result ReleaseParameter(AAX_CParamID id) = 0;
  virtual AAX_Result PostSetValueRequest(AAX_CParamID id, double normalizedValue) = 0;

protected:
  ~AAX_IAutomationDelegate() = default;
};

// The host's window around the plug-in's editor.
class AAX_IViewContainer
{
public:
  // The native parent window (an X11 window id here), or 0 for none.
  virtual uintptr_t GetNativeWindow() const = 0;
  // Offered first for every press on a control bound to a parameter; AAX_SUCCESS means the host has taken it.
  virtual AAX_Result HandleParameterMouseDown(AAX_CParamID id, uint32_t modifiers) = 0;

protected:
  ~AAX_IViewContainer() = default;
};

// ---- Plug-in side ----

class AAX_IEffectParameters : public IACFUnknown
{
public:
  // ---- Lifecycle: the host objects stay valid until Uninitialize ----
  virtual AAX_Result Initialize(AAX_IController* controller, AAX_IAutomationDelegate* automation) = 0;
  virtual AAX_Result Uninitialize() = 0;
  virtual AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size) = 0;
  // Fills a private-data block of the algorithm's context.
  virtual AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) const = 0;

  // ---- Parameters (ids, or indices 0 .. count - 1) ----
  virtual AAX_Result GetNumberOfParameters(int32_t* count) const = 0;
  virtual AAX_Result GetMasterBypassParameter(AAX_IString* id) const = 0;
  virtual AAX_Result GetParameterIDFromIndex(int32_t index, AAX_IString* id) const = 0;
  virtual AAX_Result GetParameterIndex(AAX_CParamID id, int32_t* index) const = 0;
  virtual AAX_Result GetParameterName(AAX_CParamID id, AAX_IString* name) const = 0;
  virtual AAX_Result GetParameterIsAutomatable(AAX_CParamID id, bool* automatable) const = 0;
  virtual AAX_Result GetParameterNumberOfSteps(AAX_CParamID id, int32_t* steps) const = 0;
  virtual AAX_Result GetParameterType(AAX_CParamID id, AAX_EParameterType* type) const = 0;
  virtual AAX_Result GetParameterNormalizedValue(AAX_CParamID id, double* value) const = 0;
  virtual AAX_Result GetParameterDefaultNormalizedValue(AAX_CParamID id, double* value) const = 0;
  // Asks for a change: through the automation delegate when the host gave one, else applied at once.
  virtual AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double value) = 0;
  // The host applies a value (automation, its own controls, the answer to a set-value request).
  virtual AAX_Result UpdateParameterNormalizedValue(AAX_CParamID id, double value) = 0;
  // Display texts, cut to maxLength bytes.
  virtual AAX_Result GetParameterValueString(AAX_CParamID id, AAX_IString* text, int32_t maxLength) const = 0;
  virtual AAX_Result GetParameterStringFromValue(AAX_CParamID id, double value, AAX_IString* text,
                                                 int32_t maxLength) const = 0;
  virtual AAX_Result GetParameterValueFromString(AAX_CParamID id, double* value,
                                                 const AAX_IString& text) const = 0;
  // Grows whenever a parameter's value changes and whenever a chunk is set.
  virtual AAX_Result GetNumberOfChanges(int32_t* changes) const = 0;

  // ---- Chunks ----
  virtual AAX_Result GetNumberOfChunks(int32_t* count) const = 0;
  virtual AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const = 0;
  // The size of the chunk as it stands now. A later GetChunk hands out exactly the data measured here.
  virtual AAX_Result GetChunkSize(AAX_CTypeID id, uint32_t* size) = 0;
  // Writes DataSize and the data measured by the last GetChunkSize; the host has prepared room for them.
  virtual AAX_Result GetChunk(AAX_CTypeID id, AAX_ChunkHeader* chunk) = 0;
  virtual AAX_Result SetChunk(AAX_CTypeID id, const AAX_ChunkHeader* chunk) = 0;
  virtual AAX_Result CompareActiveChunk(const AAX_ChunkHeader* chunk, bool* isEqual) const = 0;

  // ---- Idle ----
  // The host's periodic wake-up, on its main thread, for the work the plug-in keeps for the host.
  virtual AAX_Result TimerWakeup() = 0;

protected:
  ~AAX_IEffectParameters() = default;
};

class AAX_IEffectGUI : public IACFUnknown
{
public:
  // The effect-parameters object of the same instance.
  virtual AAX_Result Initialize(AAX_IEffectParameters* effect) = 0;
  virtual AAX_Result Uninitialize() = 0;
  // Opens the editor in the container's window; null closes it.
  virtual AAX_Result SetViewContainer(AAX_IViewContainer* container) = 0;
  virtual AAX_Result GetViewSize(float* width, float* height) const = 0;
  // The host changed a parameter's value.
  virtual AAX_Result ParameterUpdated(AAX_CParamID id) = 0;

protected:
  ~AAX_IEffectGUI() = default;
};

using AAX_CreateEffectParametersProc = AAX_IEffectParameters* (*)();
using AAX_CreateEffectGUIProc = AAX_IEffectGUI* (*)();

// ---- The library's entry points (extern "C") ----

using ACFRegisterPluginProc = ACFRESULT (*)(IACFUnknown* host, IACFUnknown** pluginDefinition);
using ACFRegisterComponentProc = ACFRESULT (*)(IACFUnknown* host, uint32_t index,
                                               IACFUnknown** componentDefinition);
using ACFGetClassFactoryProc = ACFRESULT (*)(IACFUnknown* host, const AcfUID& classId, const AcfUID& iid,
                                             void** out);
using ACFCanUnloadNowProc = ACFRESULT (*)(IACFUnknown* host);
using ACFStartupProc = ACFRESULT (*)(IACFUnknown* host);
using ACFShutdownProc = ACFRESULT (*)(IACFUnknown* host);
using ACFGetSDKVersionProc = ACFRESULT (*)(uint64_t* version);
