/*
 * Ties one host GUI object to one plug-in instance. Initialize accepts only an IPlugAAX, takes a
 * reference on it and holds it until Uninitialize or destruction releases it. SetViewContainer
 * gives the host's container to the instance and opens its editor. A null container, or a switch
 * to a different one, closes the current view first. SetViewContainer, GetViewSize and
 * ParameterUpdated return a null-object result while no instance is held.
 */
#include "platform/aax/AAX_CEffectGUI_IPLUG.h"

#include "platform/aax/IPlugAAX.h"
#include "platform/core/Locks.h"

namespace iplug
{

AAX_CEffectGUI_IPLUG::~AAX_CEffectGUI_IPLUG()
{
  Uninitialize();
}

AAX_Result AAX_CEffectGUI_IPLUG::Initialize(AAX_IEffectParameters* effect)
{
  if (!effect) return AAX_ERROR_NULL_OBJECT;
  auto* plug = dynamic_cast<IPlugAAX*>(effect);
  if (!plug) return AAX_ERROR_NULL_OBJECT;
  // A repeated Initialize first closes the view and releases the instance held before, so no
  // reference is left behind.
  Uninitialize();
  // The instance stays while its GUI does.
  plug->AddRef();
  mPlug = plug;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI_IPLUG::Uninitialize()
{
  if (!mPlug) return AAX_SUCCESS;
  CloseView();
  IPlugAAX* plug = mPlug;
  // The pointer is cleared before Release, so this object never keeps pointing at an instance that
  // the release may end.
  mPlug = nullptr;
  plug->Release();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI_IPLUG::SetViewContainer(AAX_IViewContainer* container)
{
  if (!mPlug) return AAX_ERROR_NULL_OBJECT;
  if (!container)
  {
    CloseView();
    return AAX_SUCCESS;
  }
  UILockGuard lock(UILock());
  // Moving to another container closes the editor in the old one before it opens in the new one.
  if (mContainer && mContainer != container) CloseView();
  mContainer = container;
  mPlug->SetViewContainer(container);
  mPlug->OpenEditor();
  return AAX_SUCCESS;
}

void AAX_CEffectGUI_IPLUG::CloseView()
{
  if (!mPlug || !mContainer) return;
  UILockGuard lock(UILock());
  mPlug->CloseEditor();
  mPlug->SetViewContainer(nullptr);
  mContainer = nullptr;
}

AAX_Result AAX_CEffectGUI_IPLUG::GetViewSize(float* width, float* height) const
{
  if (!width || !height) return AAX_ERROR_NULL_OBJECT;
  if (!mPlug) return AAX_ERROR_NULL_OBJECT;
  UILockGuard lock(UILock());
  // The size the editor has or will open with; its designed size before either is known.
  const bool known = mPlug->GetEditorWidth() > 0 && mPlug->GetEditorHeight() > 0;
  *width = static_cast<float>(known ? mPlug->GetEditorWidth() : mPlug->GetConfig().EditorWidth);
  *height = static_cast<float>(known ? mPlug->GetEditorHeight() : mPlug->GetConfig().EditorHeight);
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectGUI_IPLUG::ParameterUpdated(AAX_CParamID id)
{
  if (!mPlug) return AAX_ERROR_NULL_OBJECT;
  const int index = mPlug->AAXParameterIndex(id);
  if (index < 0) return AAX_ERROR_INVALID_PARAMETER_ID;
  // The master bypass has no control in the editor.
  const int paramIdx = index - 1;
  if (const IParam* param = mPlug->GetParam(paramIdx))
  {
    UILockGuard lock(UILock());
    mPlug->SendParameterValueFromDelegate(paramIdx, param->GetNormalized());
  }
  return AAX_SUCCESS;
}

} // namespace iplug
