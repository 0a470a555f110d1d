// The edit controller half of the VST3 format class: the parameters as the host sees them, its component
// handler, the editor's view, the host's channel context, and the edits and gestures reported to the host.

#include "platform/vst3/IPlugVST3.h"

#include "platform/core/Locks.h"
#include "platform/vst3/IPlugVST3View.h"
#include "platform/vst3/Vst3Strings.h"
#include "platform/vst3/Vst3Values.h"

#include "pluginterfaces/vst/ivstattributes.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

using namespace Steinberg;

namespace iplug
{

using vst3detail::Clamp01;

// ---- IEditController ----

tresult PLUGIN_API IPlugVST3::setComponentState(IBStream*)
{
  return kResultOk;
}

int32 PLUGIN_API IPlugVST3::getParameterCount()
{
  // The host sees one parameter more than the plug-in has: the host bypass sits at the last index
  // but carries the id kBypassParamId, so with 3 parameters the count is 4, indices 0..2 have ids
  // 0..2 and index 3 has id 0x10000.
  return NParams() + 1;
}

tresult PLUGIN_API IPlugVST3::getParameterInfo(int32 paramIndex, Vst::ParameterInfo& info)
{
  UILockGuard lock(UILock());
  // The upper bound is inclusive because index NParams() is the bypass entry; anything outside
  // 0..NParams() is refused before the info is touched.
  if (paramIndex < 0 || paramIndex > NParams()) return kInvalidArgument;
  info = {};
  info.unitId = Vst::kRootUnitId;
  if (paramIndex == NParams())
  {
    info.id = kBypassParamId;
    CopyToString128("Bypass", info.title);
    CopyToString128("Bypass", info.shortTitle);
    // One step with kIsList makes bypass a two-entry list, off and on.
    info.stepCount = 1;
    info.defaultNormalizedValue = 0.;
    info.flags =
        Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass | Vst::ParameterInfo::kIsList;
    return kResultOk;
  }
  const IParam* p = GetParam(paramIndex);
  info.id = static_cast<Vst::ParamID>(paramIndex);
  CopyToString128(p->GetName(), info.title);
  CopyToString128(p->GetName(), info.shortTitle);
  CopyToString128(p->GetLabel(), info.units);
  // Steps are range over step, rounded: a range of 10 with a step of 0.5 gives 20. An unstepped
  // parameter or a step of 0 gives 0, which the host takes as continuous.
  info.stepCount = p->GetStepped() && p->GetStep() > 0.
                       ? static_cast<int32>(std::lround(p->GetRange() / p->GetStep()))
                       : 0;
  info.defaultNormalizedValue = p->GetDefaultNormalized();
  info.flags = p->GetCanAutomate() ? Vst::ParameterInfo::kCanAutomate : 0;
  // Enum and Bool parameters are offered as lists so the host can show their entries.
  if (p->GetType() == IParam::Type::Enum || p->GetType() == IParam::Type::Bool)
    info.flags |= Vst::ParameterInfo::kIsList;
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::getParamStringByValue(Vst::ParamID id, Vst::ParamValue valueNormalized,
                                                    Vst::String128 string)
{
  if (!string) return kInvalidArgument;
  if (id == kBypassParamId)
  {
    // The value is clamped first, so out-of-range host values still land on one side of the 0.5
    // threshold.
    CopyToString128(Clamp01(valueNormalized) >= 0.5 ? "on" : "off", string);
    return kResultOk;
  }
  // ParamID is unsigned, so this one comparison also rules out negative indices; any id at or
  // above NParams() other than bypass gets kInvalidArgument.
  const IParam* p = id < static_cast<Vst::ParamID>(NParams()) ? GetParam(static_cast<int>(id)) : nullptr;
  if (!p) return kInvalidArgument;
  // The text is that of the plain value the normalized one maps to, after the parameter constrains
  // it.
  CopyToString128(p->GetDisplay(p->Constrain(p->FromNormalized(Clamp01(valueNormalized)))), string);
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::getParamValueByString(Vst::ParamID id, Vst::TChar* string,
                                                    Vst::ParamValue& valueNormalized)
{
  if (!string) return kInvalidArgument;
  // The host's UTF-16 text is read to at most 128 characters.
  std::string text = FromString16(string, 128);
  if (id == kBypassParamId)
  {
    // Whitespace is dropped and letters lower-cased, so " On " reads as "on" and gives 1; any
    // other text returns kResultFalse and leaves valueNormalized as it was.
    std::string t;
    for (char c : text)
      if (!std::isspace(static_cast<unsigned char>(c)))
        t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (t == "off" || t == "0")
      valueNormalized = 0.;
    else if (t == "on" || t == "1")
      valueNormalized = 1.;
    else
      return kResultFalse;
    return kResultOk;
  }
  const IParam* p = id < static_cast<Vst::ParamID>(NParams()) ? GetParam(static_cast<int>(id)) : nullptr;
  if (!p) return kInvalidArgument;
  double value = 0.;
  // Text the parameter cannot parse returns kResultFalse with valueNormalized unchanged.
  if (!p->StringToValue(text.c_str(), value)) return kResultFalse;
  valueNormalized = p->ToNormalized(value);
  return kResultOk;
}

Vst::ParamValue PLUGIN_API IPlugVST3::normalizedParamToPlain(Vst::ParamID id, Vst::ParamValue valueNormalized)
{
  // The bypass plain value is only ever 0 or 1.
  if (id == kBypassParamId) return Clamp01(valueNormalized) >= 0.5 ? 1. : 0.;
  const IParam* p = id < static_cast<Vst::ParamID>(NParams()) ? GetParam(static_cast<int>(id)) : nullptr;
  // For an unknown id the value comes back unchanged rather than failing.
  return p ? p->Constrain(p->FromNormalized(Clamp01(valueNormalized))) : valueNormalized;
}

Vst::ParamValue PLUGIN_API IPlugVST3::plainParamToNormalized(Vst::ParamID id, Vst::ParamValue plainValue)
{
  if (id == kBypassParamId) return plainValue >= 0.5 ? 1. : 0.;
  const IParam* p = id < static_cast<Vst::ParamID>(NParams()) ? GetParam(static_cast<int>(id)) : nullptr;
  return p ? p->ToNormalized(plainValue) : plainValue;
}

Vst::ParamValue PLUGIN_API IPlugVST3::getParamNormalized(Vst::ParamID id)
{
  if (id == kBypassParamId) return GetHostBypass() ? 1. : 0.;
  const IParam* p = id < static_cast<Vst::ParamID>(NParams()) ? GetParam(static_cast<int>(id)) : nullptr;
  // An unknown id reads as 0.
  return p ? p->GetNormalized() : 0.;
}

tresult PLUGIN_API IPlugVST3::setParamNormalized(Vst::ParamID id, Vst::ParamValue value)
{
  // The lock covers the whole edit, bypass included, so the editor side never sees the parameter
  // half-changed.
  UILockGuard lock(UILock());
  if (id == kBypassParamId)
  {
    SetHostBypass(Clamp01(value) >= 0.5);
    return kResultOk;
  }
  IParam* p = id < static_cast<Vst::ParamID>(NParams()) ? GetParam(static_cast<int>(id)) : nullptr;
  if (!p) return kInvalidArgument;
  // An edit on the host's controller side: the parameter and the editor follow, the plug-in's change
  // handler does not run (the processor hears of it through the host's queue). An edit of the plug-in's
  // still kept for the process call is older, and would overwrite the host's.
  mDeferredEdits.Forget(static_cast<int>(id));
  p->SetNormalized(Clamp01(value));
  // The value sent on is read back from the parameter after setting, so the editor shows what the
  // parameter actually holds.
  SendParameterValueFromDelegate(static_cast<int>(id), p->GetNormalized());
  return kResultOk;
}

tresult PLUGIN_API IPlugVST3::setComponentHandler(Vst::IComponentHandler* handler)
{
  // HoldHostObject takes over this reference; it releases it itself if it throws, so the
  // kOutOfMemory path leaves no reference behind. A null handler clears the one held.
  if (handler) handler->addRef();
  vst3detail::HostRef<Vst::IComponentHandler> held;
  try
  {
    held = vst3detail::HoldHostObject(handler);
  }
  catch (...)
  {
    return kOutOfMemory;
  }
  // held is declared before the guard, so the old handler's release runs only after the lock has
  // been let go.
  UILockGuard lock(UILock());
  // The handler that goes is let go when this call leaves, or when a call into it under way returns.
  std::swap(mComponentHandler, held);
  return kResultOk;
}

IPlugView* PLUGIN_API IPlugVST3::createView(FIDString name)
{
  // Only the "editor" view type is offered; any other name, or none, gets no view.
  if (!name || std::strcmp(name, Vst::ViewType::kEditor) != 0) return nullptr;
  UILockGuard lock(UILock());
  if (!GetConfig().HasEditor) return nullptr;
  // The view is recorded so context menus can find it; ViewDestroyed takes it out again when it
  // goes.
  auto* view = new IPlugVST3View(*this);
  mViews.push_back(view);
  return view;
}

void IPlugVST3::ViewDestroyed(IPlugVST3View* view)
{
  // A pointer that is not in the list changes nothing.
  mViews.erase(std::remove(mViews.begin(), mViews.end(), view), mViews.end());
}

bool IPlugVST3::PopupHostContextMenuForParam(int paramIdx, int x, int y)
{
  if (!GetParam(paramIdx)) return false;
  // The first attached view shows the menu; with no attached view nothing is shown and the call
  // returns false.
  for (IPlugVST3View* view : mViews)
    if (view->IsAttached()) return view->PopupHostContextMenu(paramIdx, x, y);
  return false;
}

tresult PLUGIN_API IPlugVST3::setChannelContextInfos(Vst::IAttributeList* list)
{
  if (!list) return kInvalidArgument;
  Vst::String128 name{};
  if (list->getString(Vst::ChannelContext::kChannelNameKey, name, sizeof(name)) == kResultTrue)
  {
    // The host may fill all 128 characters without a terminator; this ends the string within the
    // buffer. A name the list does not give leaves the channel name as it was.
    name[127] = 0;
    UILockGuard lock(UILock());
    SetChannelName(FromString16(name, 128));
  }
  return kResultOk;
}

// ---- IEditorSnapshot ----

tresult PLUGIN_API IPlugVST3::writeEditorPNG(const char* path, float scale)
{
  // The range test is negated rather than written as two comparisons against the bounds, so a NaN
  // scale is refused too.
  if (!path || !*path || !(scale >= IEditorSnapshot::kMinScale && scale <= IEditorSnapshot::kMaxScale))
    return kInvalidArgument;
  UILockGuard lock(UILock());
  return WriteEditorSnapshot(path, scale) ? kResultOk : kResultFalse;
}

// ---- Reports to the host ----

// Each call holds the handler (a copy of the instance's reference) until it returns.

void IPlugVST3::OnPresetsModified()
{
  // A preset file loaded from the editor changed the parameters: the host reads them again.
  if (const vst3detail::HostRef<Vst::IComponentHandler> handler = mComponentHandler)
    CallHost([&handler] { handler->restartComponent(Vst::kParamValuesChanged); });
}

void IPlugVST3::InformHostOfParamChange(int paramIdx, double normalizedValue)
{
  // An index with no parameter is not reported.
  if (!GetParam(paramIdx)) return;
  // This direct report supersedes any edit still waiting for the process call, even when no
  // handler is set to receive it.
  mDeferredEdits.Forget(paramIdx);
  if (const vst3detail::HostRef<Vst::IComponentHandler> handler = mComponentHandler)
    CallHost([&] { handler->performEdit(static_cast<Vst::ParamID>(paramIdx), normalizedValue); });
}

void IPlugVST3::BeginInformHostOfParamChange(int paramIdx)
{
  // The handler is copied before the parameter check so the same object stays alive through the
  // call.
  if (const vst3detail::HostRef<Vst::IComponentHandler> handler = mComponentHandler; handler && GetParam(paramIdx))
    CallHost([&] { handler->beginEdit(static_cast<Vst::ParamID>(paramIdx)); });
}

void IPlugVST3::EndInformHostOfParamChange(int paramIdx)
{
  if (const vst3detail::HostRef<Vst::IComponentHandler> handler = mComponentHandler; handler && GetParam(paramIdx))
    CallHost([&] { handler->endEdit(static_cast<Vst::ParamID>(paramIdx)); });
}

} // namespace iplug
