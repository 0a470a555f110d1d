#pragma once

#include "platform/core/IEditorDelegate.h"

namespace iplug::igraphics
{

// The editor delegate that owns the editor. Without a graphics context (until the graphics layer provides
// one) the editor is a bare open/closed state: queries about controls answer "no editor" or "none".
class IGEditorDelegate : public IEditorDelegate
{
public:
  explicit IGEditorDelegate(int nParams) : IEditorDelegate(nParams) {}
  ~IGEditorDelegate() override = default;

  // Opens the editor: applies the remembered size, then EditorOpened. Does nothing when already open.
  virtual void OpenEditor();
  // Closes the editor: EditorClosing, then the current size is remembered. Does nothing when closed.
  virtual void CloseEditor();
  bool IsEditorOpen() const override { return mEditorOpen; }

  // Number of controls currently held by the mouse; 0 without an editor.
  virtual int NControlsCaptured() const { return 0; }

  void SendParameterValueFromDelegate(int paramIdx, double normalizedValue) override;

protected:
  // The graphics layer updates the controls bound to a parameter here (skipping the ones the mouse holds).
  virtual void UpdateControlsForParam(int paramIdx, double normalizedValue)
  {
    (void)paramIdx;
    (void)normalizedValue;
  }

private:
  bool mEditorOpen = false;
};

} // namespace iplug::igraphics
