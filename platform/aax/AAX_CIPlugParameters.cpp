/*
 * Implements the host-facing effect-parameters interface over a list of AAXParameter objects
 * addressed by position. Each id lookup is a linear search by id, and most getters go through
 * ReadParameter, which reports a null output before an unknown id. Initialize stores the
 * controller and the automation delegate, then runs EffectInit, where the derived class fills the
 * list. A value set from the plug-in side goes to the host as a request when automation exists.
 * The host's answer comes back through UpdateParameterNormalizedValue, which stores the value,
 * counts a change and calls ParameterValueUpdated. The chunk calls report that no chunk exists.
 */
#include "platform/aax/AAX_CIPlugParameters.h"

#include "platform/core/Locks.h"

#include <cstring>

namespace iplug
{

namespace
{
// Cuts a text to at most maxLength bytes without splitting a UTF-8 sequence; 0 or less keeps it whole.
void SetCut(AAX_IString& out, std::string text, int32_t maxLength)
{
  if (maxLength > 0 && text.size() > static_cast<size_t>(maxLength))
  {
    // The cut steps back over UTF-8 continuation bytes so it lands at the start of a sequence. For
    // "aé" (a, 0xC3, 0xA9) with maxLength 2, cut 2 is at 0xA9, so it steps back to 1 and keeps
    // "a".
    size_t cut = static_cast<size_t>(maxLength);
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
  }
  out.Set(text.c_str());
}
} // namespace

// ---- Lifecycle ----

AAX_Result AAX_CIPlugParameters::Initialize(AAX_IController* controller, AAX_IAutomationDelegate* automation)
{
  if (!controller) return AAX_ERROR_NULL_OBJECT;
  // A null controller is refused. A null automation delegate is accepted, and then
  // SetParameterNormalizedValue applies values directly.
  mController = controller;
  mAutomation = automation;
  return EffectInit();
}

AAX_Result AAX_CIPlugParameters::Uninitialize()
{
  // Only the host pointers are cleared. The parameter list, the master bypass id and the change
  // count stay for a later Initialize.
  mController = nullptr;
  mAutomation = nullptr;
  return AAX_SUCCESS;
}

AAX_Result AAX_CIPlugParameters::NotificationReceived(AAX_CTypeID, const void*, uint32_t)
{
  return AAX_SUCCESS;
}

AAX_Result AAX_CIPlugParameters::ResetFieldData(AAX_CFieldIndex, void* data, uint32_t size) const
{
  if (!data) return AAX_ERROR_NULL_OBJECT;
  std::memset(data, 0, size);
  return AAX_SUCCESS;
}

// ---- Parameters ----

const AAXParameter* AAX_CIPlugParameters::AAXParameterAt(int index) const
{
  // Any out-of-range index, including the -1 of a failed lookup, gives null. Find relies on this
  // to turn an unknown id into null.
  return index >= 0 && index < NAAXParameters() ? mParams[static_cast<size_t>(index)].get() : nullptr;
}

int AAX_CIPlugParameters::AAXParameterIndex(AAX_CParamID id) const
{
  if (!id) return -1;
  // Ids are compared by text with each parameter's Id, and the first match wins, so a duplicate id
  // resolves to the lowest index.
  for (size_t i = 0; i < mParams.size(); ++i)
    if (mParams[i]->Id() == id) return static_cast<int>(i);
  return -1;
}

const AAXParameter* AAX_CIPlugParameters::Find(AAX_CParamID id) const
{
  return AAXParameterAt(AAXParameterIndex(id));
}

AAX_Result AAX_CIPlugParameters::GetNumberOfParameters(int32_t* count) const
{
  if (!count) return AAX_ERROR_NULL_OBJECT;
  *count = NAAXParameters();
  return AAX_SUCCESS;
}

AAX_Result AAX_CIPlugParameters::GetMasterBypassParameter(AAX_IString* id) const
{
  if (!id) return AAX_ERROR_NULL_OBJECT;
  id->Set(mMasterBypassId.c_str());
  return AAX_SUCCESS;
}

AAX_Result AAX_CIPlugParameters::GetParameterIDFromIndex(int32_t index, AAX_IString* id) const
{
  if (!id) return AAX_ERROR_NULL_OBJECT;
  const AAXParameter* p = AAXParameterAt(index);
  if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
  id->Set(p->Id().c_str());
  return AAX_SUCCESS;
}

AAX_Result AAX_CIPlugParameters::GetParameterIndex(AAX_CParamID id, int32_t* index) const
{
  if (!index) return AAX_ERROR_NULL_OBJECT;
  *index = AAXParameterIndex(id);
  // The index is written even on failure, so the caller sees -1 along with the error.
  return *index >= 0 ? AAX_SUCCESS : AAX_ERROR_INVALID_PARAMETER_ID;
}

AAX_Result AAX_CIPlugParameters::GetParameterName(AAX_CParamID id, AAX_IString* name) const
{
  return ReadParameter(id, name, [](const AAXParameter& p, AAX_IString& out) { out.Set(p.Name().c_str()); });
}

AAX_Result AAX_CIPlugParameters::GetParameterIsAutomatable(AAX_CParamID id, bool* automatable) const
{
  return ReadParameter(id, automatable, [](const AAXParameter& p, bool& out) { out = p.Automatable(); });
}

AAX_Result AAX_CIPlugParameters::GetParameterNumberOfSteps(AAX_CParamID id, int32_t* steps) const
{
  return ReadParameter(id, steps, [](const AAXParameter& p, int32_t& out) { out = p.NumberOfSteps(); });
}

AAX_Result AAX_CIPlugParameters::GetParameterType(AAX_CParamID id, AAX_EParameterType* type) const
{
  return ReadParameter(id, type, [](const AAXParameter& p, AAX_EParameterType& out) { out = p.Type(); });
}

AAX_Result AAX_CIPlugParameters::GetParameterNormalizedValue(AAX_CParamID id, double* value) const
{
  return ReadParameter(id, value, [](const AAXParameter& p, double& out) { out = p.Normalized(); });
}

AAX_Result AAX_CIPlugParameters::GetParameterDefaultNormalizedValue(AAX_CParamID id, double* value) const
{
  return ReadParameter(id, value, [](const AAXParameter& p, double& out) { out = p.DefaultNormalized(); });
}

AAX_Result AAX_CIPlugParameters::SetParameterNormalizedValue(AAX_CParamID id, double value)
{
  // An unknown id is refused here, before the host is asked.
  if (!Find(id)) return AAX_ERROR_INVALID_PARAMETER_ID;
  // With automation the host owns the value: it answers the request with an update (and records it).
  if (AAX_IAutomationDelegate* automation = mAutomation)
  {
    // Only the request path clamps the value. Without automation the raw value goes straight to
    // UpdateParameterNormalizedValue.
    const double clamped = AAXParameter::Clamp(value);
    return CallHost([=] { return automation->PostSetValueRequest(id, clamped); });
  }
  return UpdateParameterNormalizedValue(id, value);
}

AAX_Result AAX_CIPlugParameters::UpdateParameterNormalizedValue(AAX_CParamID id, double value)
{
  const int index = AAXParameterIndex(id);
  if (index < 0) return AAX_ERROR_INVALID_PARAMETER_ID;
  AAXParameter& p = *mParams[static_cast<size_t>(index)];
  // The change counter moves only when SetNormalized reports that the stored value changed, so a
  // repeated value leaves GetNumberOfChanges as it was. The callback always gets the stored value,
  // not the raw argument.
  if (p.SetNormalized(value)) AddChange();
  ParameterValueUpdated(index, p.Normalized());
  return AAX_SUCCESS;
}

AAX_Result AAX_CIPlugParameters::GetParameterValueString(AAX_CParamID id, AAX_IString* text,
                                                         int32_t maxLength) const
{
  return ReadParameter(id, text,
                       [maxLength](const AAXParameter& p, AAX_IString& out)
                       { SetCut(out, p.TextFor(p.Normalized()), maxLength); });
}

AAX_Result AAX_CIPlugParameters::GetParameterStringFromValue(AAX_CParamID id, double value, AAX_IString* text,
                                                             int32_t maxLength) const
{
  return ReadParameter(id, text,
                       [value, maxLength](const AAXParameter& p, AAX_IString& out)
                       { SetCut(out, p.TextFor(value), maxLength); });
}

AAX_Result AAX_CIPlugParameters::GetParameterValueFromString(AAX_CParamID id, double* value,
                                                             const AAX_IString& text) const
{
  if (!value) return AAX_ERROR_NULL_OBJECT;
  const AAXParameter* p = Find(id);
  if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
  const char* chars = text.Get();
  double normalized = 0.;
  // A null string, or text the parameter cannot read, gives an invalid-string result and leaves
  // value untouched.
  if (!chars || !p->NormalizedFromText(chars, normalized)) return AAX_ERROR_INVALID_STRING;
  *value = normalized;
  return AAX_SUCCESS;
}

AAX_Result AAX_CIPlugParameters::GetNumberOfChanges(int32_t* changes) const
{
  if (!changes) return AAX_ERROR_NULL_OBJECT;
  *changes = mChanges.load();
  return AAX_SUCCESS;
}

// ---- Chunks ----

AAX_Result AAX_CIPlugParameters::GetNumberOfChunks(int32_t* count) const
{
  if (!count) return AAX_ERROR_NULL_OBJECT;
  *count = 0;
  return AAX_SUCCESS;
}

// With no chunks, every index is invalid. The id is zeroed whenever the caller passed one.
AAX_Result AAX_CIPlugParameters::GetChunkIDFromIndex(int32_t, AAX_CTypeID* id) const
{
  if (id) *id = 0;
  return AAX_ERROR_INVALID_CHUNK_INDEX;
}

AAX_Result AAX_CIPlugParameters::GetChunkSize(AAX_CTypeID, uint32_t* size)
{
  if (size) *size = 0;
  return AAX_ERROR_INVALID_CHUNK_ID;
}

AAX_Result AAX_CIPlugParameters::GetChunk(AAX_CTypeID, AAX_ChunkHeader*)
{
  return AAX_ERROR_INVALID_CHUNK_ID;
}

AAX_Result AAX_CIPlugParameters::SetChunk(AAX_CTypeID, const AAX_ChunkHeader*)
{
  return AAX_ERROR_INVALID_CHUNK_ID;
}

AAX_Result AAX_CIPlugParameters::CompareActiveChunk(const AAX_ChunkHeader*, bool* isEqual) const
{
  // With no chunk of its own, any chunk the host offers compares equal.
  if (isEqual) *isEqual = true;
  return AAX_SUCCESS;
}

} // namespace iplug
