#include "platform/core/IPlugAPIBase.h"

#include "platform/core/Timer.h"
#include "platform/graphics/IGraphics.h"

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

bool IPlugAPIBase::WriteEditorSnapshot(const char* path, float scale)
{
  if (!path || !*path || IsEditorOpen()) return false;
  const int width = GetEditorWidth(), height = GetEditorHeight();
  const float remembered = GetEditorScale();
  bool written = false;
  if (igraphics::IGraphics* g = OpenEditor())
  {
    g->Resize(g->Width(), g->Height(), scale);
    OnIdle();
    for (int frame = 0; frame < g->FPS(); ++frame) g->DrawAll();
    written = g->WritePNG(path);
  }
  CloseEditor();
  SetEditorSize(width, height, remembered);
  return written;
}

} // namespace iplug
