#pragma once
// The GUI object of an instance, made by the description's GUI procedure. The host connects it to the
// instance's effect-parameters object, gives it a view container to open the plug-in's editor in, and tells
// it of parameter changes, which reach the editor's controls.

#include "platform/aax/AAXInterfaces.h"

#include <atomic>

namespace iplug
{

class IPlugAAX;

class AAX_CEffectGUI_IPLUG final : public AAX_IEffectGUI
{
public:
  AAX_CEffectGUI_IPLUG() = default;
  ~AAX_CEffectGUI_IPLUG();
  AAX_CEffectGUI_IPLUG(const AAX_CEffectGUI_IPLUG&) = delete;
  AAX_CEffectGUI_IPLUG& operator=(const AAX_CEffectGUI_IPLUG&) = delete;

  ACFRESULT QueryInterface(const AcfUID& iid, void** out) override;
  uint32_t AddRef() override;
  uint32_t Release() override;

  // Refuses an object that is not an instance of this library.
  AAX_Result Initialize(AAX_IEffectParameters* effect) override;
  AAX_Result Uninitialize() override;
  AAX_Result SetViewContainer(AAX_IViewContainer* container) override;
  AAX_Result GetViewSize(float* width, float* height) const override;
  AAX_Result ParameterUpdated(AAX_CParamID id) override;

  IPlugAAX* GetPlug() const { return mPlug; }

private:
  void CloseView();

  std::atomic<uint32_t> mRefCount{1};
  IPlugAAX* mPlug = nullptr;
  AAX_IViewContainer* mContainer = nullptr;
};

} // namespace iplug
