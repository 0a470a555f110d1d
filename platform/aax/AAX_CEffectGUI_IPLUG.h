#pragma once
// The GUI object of an instance, made by the description's GUI procedure. The host connects it to the
// instance's effect-parameters object, gives it a view container to open the plug-in's editor in, and tells
// it of parameter changes, which reach the editor's controls.

#include "platform/aax/AAXInterfaces.h"

namespace iplug
{

class IPlugAAX;

class AAX_CEffectGUI_IPLUG final : public AAX_CUnknown<AAX_IEffectGUI>
{
public:
  AAX_CEffectGUI_IPLUG() = default;
  ~AAX_CEffectGUI_IPLUG() override;
  AAX_CEffectGUI_IPLUG(const AAX_CEffectGUI_IPLUG&) = delete;
  AAX_CEffectGUI_IPLUG& operator=(const AAX_CEffectGUI_IPLUG&) = delete;

  // Refuses an object that is not an instance of this library.
  AAX_Result Initialize(AAX_IEffectParameters* effect) override;
  AAX_Result Uninitialize() override;
  AAX_Result SetViewContainer(AAX_IViewContainer* container) override;
  AAX_Result GetViewSize(float* width, float* height) const override;
  AAX_Result ParameterUpdated(AAX_CParamID id) override;

  IPlugAAX* GetPlug() const { return mPlug; }

private:
  void CloseView();

  IPlugAAX* mPlug = nullptr;
  AAX_IViewContainer* mContainer = nullptr;
};

} // namespace iplug
