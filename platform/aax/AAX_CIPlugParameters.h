#pragma once
// The effect-parameters object as the host sees it: reference counting, the host objects of the instance,
// the parameter list with its values as the host knows them, and the change counter. The plug-in's format
// class (IPlugAAX) derives from it, fills the parameter list in EffectInit and reacts to the host's values
// in ParameterValueUpdated.

#include "platform/aax/AAXInterfaces.h"
#include "platform/aax/AAXParameters.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace iplug
{

class AAX_CIPlugParameters : public AAX_CUnknown<AAX_IEffectParameters>
{
public:
  AAX_CIPlugParameters() = default;
  ~AAX_CIPlugParameters() override = default;
  AAX_CIPlugParameters(const AAX_CIPlugParameters&) = delete;
  AAX_CIPlugParameters& operator=(const AAX_CIPlugParameters&) = delete;

  // ---- Lifecycle ----
  AAX_Result Initialize(AAX_IController* controller, AAX_IAutomationDelegate* automation) override;
  AAX_Result Uninitialize() override;
  AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t size) override;
  // Zeroes the block.
  AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) const override;

  // ---- Parameters ----
  AAX_Result GetNumberOfParameters(int32_t* count) const override;
  AAX_Result GetMasterBypassParameter(AAX_IString* id) const override;
  AAX_Result GetParameterIDFromIndex(int32_t index, AAX_IString* id) const override;
  AAX_Result GetParameterIndex(AAX_CParamID id, int32_t* index) const override;
  AAX_Result GetParameterName(AAX_CParamID id, AAX_IString* name) const override;
  AAX_Result GetParameterIsAutomatable(AAX_CParamID id, bool* automatable) const override;
  AAX_Result GetParameterNumberOfSteps(AAX_CParamID id, int32_t* steps) const override;
  AAX_Result GetParameterType(AAX_CParamID id, AAX_EParameterType* type) const override;
  AAX_Result GetParameterNormalizedValue(AAX_CParamID id, double* value) const override;
  AAX_Result GetParameterDefaultNormalizedValue(AAX_CParamID id, double* value) const override;
  AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double value) override;
  AAX_Result UpdateParameterNormalizedValue(AAX_CParamID id, double value) override;
  AAX_Result GetParameterValueString(AAX_CParamID id, AAX_IString* text, int32_t maxLength) const override;
  AAX_Result GetParameterStringFromValue(AAX_CParamID id, double value, AAX_IString* text,
                                         int32_t maxLength) const override;
  AAX_Result GetParameterValueFromString(AAX_CParamID id, double* value,
                                         const AAX_IString& text) const override;
  AAX_Result GetNumberOfChanges(int32_t* changes) const override;

  // ---- Chunks: none unless the plug-in's class offers them ----
  AAX_Result GetNumberOfChunks(int32_t* count) const override;
  AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const override;
  AAX_Result GetChunkSize(AAX_CTypeID id, uint32_t* size) override;
  AAX_Result GetChunk(AAX_CTypeID id, AAX_ChunkHeader* chunk) override;
  AAX_Result SetChunk(AAX_CTypeID id, const AAX_ChunkHeader* chunk) override;
  AAX_Result CompareActiveChunk(const AAX_ChunkHeader* chunk, bool* isEqual) const override;

  AAX_Result TimerWakeup() override { return AAX_SUCCESS; }

  // The parameter list, fixed once EffectInit has run.
  int NAAXParameters() const { return static_cast<int>(mParams.size()); }
  const AAXParameter* AAXParameterAt(int index) const;
  // -1 when there is none.
  int AAXParameterIndex(AAX_CParamID id) const;

protected:
  // Called by Initialize once the host objects are known.
  virtual AAX_Result EffectInit() { return AAX_SUCCESS; }
  // After the host applied a value to parameter index (also when the host's value did not change: the
  // plug-in's own value may differ from it).
  virtual void ParameterValueUpdated(int index, double normalized)
  {
    (void)index;
    (void)normalized;
  }

  void AddParameter(std::unique_ptr<AAXParameter> param) { mParams.push_back(std::move(param)); }
  // For setting the host's value without a change (the plug-in's starting values).
  AAXParameter* MutableAAXParameterAt(int index) { return const_cast<AAXParameter*>(AAXParameterAt(index)); }
  void SetMasterBypassId(const char* id) { mMasterBypassId = id; }
  void AddChange() { mChanges.fetch_add(1); }

  AAX_IController* Controller() const { return mController; }
  AAX_IAutomationDelegate* AutomationDelegate() const { return mAutomation; }

private:
  const AAXParameter* Find(AAX_CParamID id) const;
  // Writes what read takes from the parameter into out: null-object and unknown-id results first.
  template <class Out, class Read> AAX_Result ReadParameter(AAX_CParamID id, Out* out, Read read) const
  {
    if (!out) return AAX_ERROR_NULL_OBJECT;
    const AAXParameter* p = Find(id);
    if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
    read(*p, *out);
    return AAX_SUCCESS;
  }

  std::vector<std::unique_ptr<AAXParameter>> mParams;
  std::string mMasterBypassId;
  std::atomic<int32_t> mChanges{0};
  AAX_IController* mController = nullptr;
  AAX_IAutomationDelegate* mAutomation = nullptr;
};

} // namespace iplug
