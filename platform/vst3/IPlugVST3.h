#pragma once

#include "platform/core/DeferredEdits.h"
#include "platform/core/Locks.h"
#include "platform/core/IPlugAPIBase.h"
#include "platform/core/IPlugProcessor.h"
#include "platform/vst3/IEditorSnapshot.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace iplug
{

class IPlugVST3View;

namespace vst3detail
{
class RunLoopHandler;

// A host object as the plug-in holds it: the host's reference the plug-in took, given back (with the
// module-wide lock let go) when the last holder lets go. Whoever calls into the object holds a copy for the
// whole call, so a host that takes it away meanwhile (terminate, a new handler) never frees it under the call.
template <class Object> using HostRef = std::shared_ptr<Object>;

// Takes over a reference the host gave (an object it handed in and the plug-in addRef'd, or one a query
// answered). Null stays null.
template <class Object> HostRef<Object> HoldHostObject(Object* object)
{
  if (!object) return nullptr;
  try
  {
    return HostRef<Object>(object, [](Object* held) { CallHost([held] { held->release(); }); });
  }
  catch (...)
  {
    CallHost([object] { object->release(); });
    throw;
  }
}

// IComponent and IEditController both declare setState and getState with one signature; a single override
// would serve both. These two adapters give each interface its own.
class ComponentStateCalls : public Steinberg::Vst::IComponent
{
public:
  Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) final
  {
    return SetComponentState(state);
  }
  Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) final
  {
    return GetComponentState(state);
  }
  virtual Steinberg::tresult SetComponentState(Steinberg::IBStream* state) = 0;
  virtual Steinberg::tresult GetComponentState(Steinberg::IBStream* state) = 0;
};

class ControllerStateCalls : public Steinberg::Vst::IEditController
{
public:
  // The controller keeps no state of its own: the component state holds everything.
  Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream*) final { return Steinberg::kResultOk; }
  Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream*) final { return Steinberg::kResultOk; }
};
} // namespace vst3detail

// The VST3 format class. One object is component, audio processor and edit controller (a single-component
// effect): the host reaches all three through the component's queryInterface. The controller shows the
// platform's parameter objects themselves, so it always shows what the processor has. Besides the plug-in's
// parameters (ids 0 .. n-1) it has the platform's own host bypass, "Bypass" with the id 0x10000.
class IPlugVST3 : public IPlugAPIBase,
                  public IPlugProcessor,
                  public vst3detail::ComponentStateCalls,
                  public Steinberg::Vst::IAudioProcessor,
                  public Steinberg::Vst::IProcessContextRequirements,
                  public vst3detail::ControllerStateCalls,
                  public Steinberg::Vst::ChannelContext::IInfoListener,
                  public IEditorSnapshot
{
public:
  static constexpr Steinberg::Vst::ParamID kBypassParamId = 0x10000;
  // The largest state stream read; a stream that goes on delivering past it is refused.
  static constexpr int kMaxStateBytes = 16 * 1024 * 1024;
  // Pieces in which a state stream is read.
  static constexpr int kStateReadPiece = 128;

  IPlugVST3(const InstanceInfo& info, const Config& config);
  ~IPlugVST3() override;

  const InstanceInfo& GetInstanceInfo() const { return mInfo; }

  // ---- FUnknown: one reference count for all interfaces; the last release deletes the object ----
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override;
  Steinberg::uint32 PLUGIN_API release() override;

  // ---- IPluginBase (component and controller alike) ----
  Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
  Steinberg::tresult PLUGIN_API terminate() override;

  // ---- IComponent ----
  Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID classId) override;
  Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode mode) override;
  Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type,
                                          Steinberg::Vst::BusDirection dir) override;
  Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                           Steinberg::int32 index, Steinberg::Vst::BusInfo& bus) override;
  Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                               Steinberg::Vst::RoutingInfo& outInfo) override;
  Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                            Steinberg::int32 index, Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override;
  // The component state: the plug-in's state block, then the host-bypass flag (32-bit little-endian).
  // Get state fails when the plug-in writes nothing or the stream refuses the bytes; set state fails, and
  // changes nothing, for an empty stream, a damaged state block or a missing flag.
  Steinberg::tresult SetComponentState(Steinberg::IBStream* state) override;
  Steinberg::tresult GetComponentState(Steinberg::IBStream* state) override;

  // ---- IAudioProcessor ----
  Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                   Steinberg::int32 numIns,
                                                   Steinberg::Vst::SpeakerArrangement* outputs,
                                                   Steinberg::int32 numOuts) override;
  Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                  Steinberg::Vst::SpeakerArrangement& arr) override;
  Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) override;
  Steinberg::uint32 PLUGIN_API getLatencySamples() override;
  Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override;
  Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) override;
  Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;
  Steinberg::uint32 PLUGIN_API getTailSamples() override;

  // ---- IProcessContextRequirements ----
  Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override;

  // ---- IEditController ----
  // Nothing to do: the controller shows the processor's own parameter objects.
  Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
  Steinberg::int32 PLUGIN_API getParameterCount() override;
  Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex,
                                                 Steinberg::Vst::ParameterInfo& info) override;
  Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id,
                                                      Steinberg::Vst::ParamValue valueNormalized,
                                                      Steinberg::Vst::String128 string) override;
  Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID id,
                                                      Steinberg::Vst::TChar* string,
                                                      Steinberg::Vst::ParamValue& valueNormalized) override;
  Steinberg::Vst::ParamValue PLUGIN_API
  normalizedParamToPlain(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue valueNormalized) override;
  Steinberg::Vst::ParamValue PLUGIN_API
  plainParamToNormalized(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue plainValue) override;
  Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id,
                                                   Steinberg::Vst::ParamValue value) override;
  Steinberg::tresult PLUGIN_API setComponentHandler(Steinberg::Vst::IComponentHandler* handler) override;
  // The editor view ("editor"): an X11 window in the host's, driven by the host's run loop.
  Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

  // ---- ChannelContext::IInfoListener: the host's name for the track ----
  Steinberg::tresult PLUGIN_API setChannelContextInfos(Steinberg::Vst::IAttributeList* list) override;

  // ---- IEditorSnapshot: our own host's off-screen picture of the editor ----
  Steinberg::tresult PLUGIN_API writeEditorPNG(const char* path, float scale) override;

  // ---- Reports to the host ----
  // Their threads, always the host's own: the edits of an open editor (begin, perform, end), the restart
  // after a preset file loaded from it, its resize requests and its context menus come from the host's run
  // loop, and so do the idle tick's edits (remote edits, automatic gain and peak reduction, the Link IO
  // partner) while a view is open. With no view open those go to the host as the processor's output
  // parameter changes of the next process call. A latency change is told after the host's call that made it,
  // unless the host has asked for the latency since: from a timer on the host context's run loop when the
  // context offers one, else from the view's loop while a view is open; with neither the host is not told
  // (it reads the latency when its set-up returns). The module's timer thread never calls the host. No call
  // into the host is made holding the module-wide lock.
  void InformHostOfParamChange(int paramIdx, double normalizedValue) override;
  void BeginInformHostOfParamChange(int paramIdx) override;
  void EndInformHostOfParamChange(int paramIdx) override;
  bool DeferEditToProcessing(int paramIdx, double normalizedValue) override;
  void OnPresetsModified() override;

  // The user-interface side's tick: a latency change waiting to be told is told here.
  void OnFormatIdle() override;

  // ---- For the editor view ----
  bool PopupHostContextMenuForParam(int paramIdx, int x, int y) override;
  vst3detail::HostRef<Steinberg::FUnknown> GetHostContext() const { return mHostContext; }
  vst3detail::HostRef<Steinberg::Vst::IComponentHandler> GetComponentHandler() const { return mComponentHandler; }
  void ViewDestroyed(IPlugVST3View* view);

protected:
  void OnLatencyChanged(int samples) override;

private:
  Steinberg::tresult ReadState(Steinberg::IBStream* stream);
  Steinberg::tresult SetUpUnderLock(const Steinberg::Vst::ProcessSetup& setup);
  Steinberg::tresult WriteState(Steinberg::IBStream* stream);
  void TellLatency();
  void ArrangeLatencyNotice();
  void ReleaseHostObjects();
  void HandDeferredEditsToHost(Steinberg::Vst::IParameterChanges* changes);
  template <class Sample>
  void ProcessSamples(Steinberg::Vst::ProcessData& data, Sample** in, Sample** out, int inChannels,
                      int outChannels);
  void ApplyParameterChanges(Steinberg::Vst::IParameterChanges* changes);

  InstanceInfo mInfo;
  // The views made for the host, each until it goes (they do not hold the instance).
  std::vector<IPlugVST3View*> mViews;
  std::atomic<Steinberg::uint32> mRefCount{1};
  vst3detail::HostRef<Steinberg::FUnknown> mHostContext;
  vst3detail::HostRef<Steinberg::Vst::IComponentHandler> mComponentHandler;

  // Bus arrangement: 1 (mono) or 2 (stereo) channels on both sides, as the channel layouts "1-1 2-2" allow.
  std::atomic<int> mBusChannels{2};
  bool mActive = false;

  // Latency: the value the host last knew (told or asked for), and a change not yet told.
  std::atomic<int> mLatencyTold{0};
  std::atomic<bool> mRestartPending{false};
  // The host context's run loop and the timer registered there to tell latency changes, once one needed it.
  vst3detail::HostRef<Steinberg::Linux::IRunLoop> mContextLoop;
  vst3detail::RunLoopHandler* mLatencyTimer = nullptr;

  // Edits made on the timer thread, for the next process call that can take them.
  DeferredEdits mDeferredEdits;

  // Work buffers for 32-bit hosts, for a missing second channel and for a disconnected input; made at the
  // processing set-up, never on the audio thread.
  int mScratchFrames = 0;
  std::vector<std::vector<double>> mIn64, mOut64;
  std::vector<double> mSpareIn, mSpareOut;
};

} // namespace iplug
