#include "platform/core/IGEditorDelegate.h"

namespace iplug::igraphics
{

void IGEditorDelegate::OpenEditor()
{
  if (mEditorOpen) return;
  mEditorOpen = true;
  EditorOpened();
}

void IGEditorDelegate::CloseEditor()
{
  if (!mEditorOpen) return;
  EditorClosing();
  // The size record keeps the editor's current size, which it remembers for the next opening.
  mEditorOpen = false;
}

void IGEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double normalizedValue)
{
  if (!GetParam(paramIdx)) return;
  UpdateControlsForParam(paramIdx, normalizedValue);
  OnParamChangeUI(paramIdx, ChangeSource::EditorDelegate);
}

} // namespace iplug::igraphics
