/*
 * Reports parameter edits to the host inside begin and end gestures, handles the editor's side of
 * parameter changes and can render the editor off screen to a PNG file. mGestureDepth counts the
 * open gestures of each parameter, and mEditorGestures counts the editor's gestures still in
 * progress. mFollowingGestures lists the gestures that TellHostOfEdit opened while an editor
 * gesture was running; the editor's last end closes them. SetParameterValue and ValueFromEditor
 * both reach the host through TellHostOfEdit.
 */
#include "platform/core/IPlugAPIBase.h"

#include "platform/core/Locks.h"
#include "platform/core/Timer.h"
#include "platform/graphics/IGraphics.h"

#include <algorithm>
#include <utility>

namespace iplug
{

// One zero counter per parameter; a negative ParamCount gives an empty vector, so every gesture
// method then returns at its range check.
IPlugAPIBase::IPlugAPIBase(const Config& config)
    : IPluginBase(config), mGestureDepth(static_cast<size_t>(std::max(0, config.ParamCount)), 0)
{
}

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
  TellHostOfEdit(paramIdx, param->GetNormalized());
  OnParamChange(paramIdx, ChangeSource::UI, -1);
}

void IPlugAPIBase::TellHostOfEdit(int paramIdx, double normalizedValue)
{
  if (!GetParam(paramIdx) || paramIdx >= static_cast<int>(mGestureDepth.size())) return;
  // A format that keeps an edit made on the plug-in's own thread takes it here, and no gesture is
  // opened or counted for it.
  if (OnOwnThread() && DeferEditToProcessing(paramIdx, normalizedValue)) return;
  int& depth = mGestureDepth[static_cast<size_t>(paramIdx)];
  if (depth > 0)
  {
    InformHostOfParamChange(paramIdx, normalizedValue);
    return;
  }
  // Example: while the editor drags parameter 3, an edit of parameter 5 raises 5's depth to 1 and
  // lists it, so 5's gesture stays open until the editor's last gesture ends.
  const bool follows = mEditorGestures > 0;
  if (follows)
  {
    ++depth;
    mFollowingGestures.push_back(paramIdx);
  }
  BeginInformHostOfParamChange(paramIdx);
  InformHostOfParamChange(paramIdx, normalizedValue);
  if (!follows) EndInformHostOfParamChange(paramIdx);
}

void IPlugAPIBase::BeginInformHostOfParamChangeFromUI(int paramIdx)
{
  if (!GetParam(paramIdx) || paramIdx >= static_cast<int>(mGestureDepth.size())) return;
  ++mEditorGestures;
  // Only a parameter's first open gesture reaches the host; nested begins just deepen the count.
  if (mGestureDepth[static_cast<size_t>(paramIdx)]++ == 0) BeginInformHostOfParamChange(paramIdx);
}

void IPlugAPIBase::EndInformHostOfParamChangeFromUI(int paramIdx)
{
  if (!GetParam(paramIdx) || paramIdx >= static_cast<int>(mGestureDepth.size())) return;
  int& depth = mGestureDepth[static_cast<size_t>(paramIdx)];
  // An end without its begin (the editor's gestures are always paired; a stray one changes nothing).
  if (depth == 0 || mEditorGestures == 0) return;
  --mEditorGestures;
  if (--depth == 0) EndInformHostOfParamChange(paramIdx);
  if (mEditorGestures > 0) return;
  // The list is emptied before the loop; each listed parameter loses the depth its following edit
  // added, and its gesture ends when that reaches zero.
  const std::vector<int> following = std::exchange(mFollowingGestures, {});
  for (int idx : following)
    if (--mGestureDepth[static_cast<size_t>(idx)] == 0) EndInformHostOfParamChange(idx);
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
    // Rescales at the current size; the size and scale read before opening are put back after
    // closing, whether or not the write succeeded.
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
