#include "platform/core/IPlugAPIBase.h"

#include "platform/core/Timer.h"

namespace iplug
{

IPlugAPIBase::IPlugAPIBase(const Config& config) : IPluginBase(config) {}

IPlugAPIBase::~IPlugAPIBase()
{
  // The owner leaves the timer before destruction; this only guards against a forgotten Leave, after which
  // the timer would call into a destroyed object.
  Timer::Leave(this);
}

void IPlugAPIBase::SetParameterValue(int paramIdx, double normalizedValue)
{
  IParam* param = GetParam(paramIdx);
  if (!param) return;
  param->SetNormalized(normalizedValue);
  InformHostOfParamChange(paramIdx, param->GetNormalized());
  OnParamChange(paramIdx, ChangeSource::UI, -1);
}

void IPlugAPIBase::ValueFromEditor(int paramIdx, double normalizedValue)
{
  if (!GetParam(paramIdx)) return;
  SetParameterValue(paramIdx, normalizedValue);
  OnParamChangeUI(paramIdx, ChangeSource::UI);
}

} // namespace iplug
