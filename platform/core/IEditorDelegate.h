#pragma once

#include "platform/core/ChangeSource.h"
#include "platform/core/IByteChunk.h"
#include "platform/core/IParam.h"

#include <memory>
#include <vector>

namespace iplug
{

namespace igraphics
{
struct IMouseMod;
}

// The editor's view of the plug-in: its parameters, the ways controls send values and messages, and the
// editor-size record. The plug-in side (IPlugAPIBase) implements the sending; the controls only call it.
// Everything here runs on the user-interface thread except where noted.
class IEditorDelegate
{
public:
  explicit IEditorDelegate(int nParams);
  virtual ~IEditorDelegate();
  IEditorDelegate(const IEditorDelegate&) = delete;
  IEditorDelegate& operator=(const IEditorDelegate&) = delete;

  // Parameters. A bad index gives nullptr.
  IParam* GetParam(int paramIdx);
  const IParam* GetParam(int paramIdx) const;
  int NParams() const { return static_cast<int>(mParams.size()); }

  // ---- From the controls to the plug-in ----

  // A control bound to a parameter reports a normalised value the user set. Runs ValueFromEditor.
  virtual void SendParameterValueFromUI(int paramIdx, double normalizedValue);
  // The begin and end of an edit gesture on a parameter; the plug-in side tells the host.
  virtual void BeginInformHostOfParamChangeFromUI(int paramIdx) { (void)paramIdx; }
  virtual void EndInformHostOfParamChangeFromUI(int paramIdx) { (void)paramIdx; }
  // A message from a control, delivered to HandleEditorMessage before this returns. The data is valid only
  // during the call.
  virtual void SendArbitraryMsgFromUI(int msgTag, int ctrlTag = -1, int dataSize = 0,
                                      const void* data = nullptr);

  // A right press over a control bound to the parameter, at (x, y) in the editor window's pixels: true when
  // the host showed its own context menu for the parameter, and the press goes no further.
  virtual bool PopupHostContextMenuForParam(int paramIdx, int x, int y)
  {
    (void)paramIdx, (void)x, (void)y;
    return false;
  }

  // Any press over a control bound to the parameter, offered to the host before anything else sees it (an
  // AAX host takes presses with its own modifier keys for automation): true when the host took it, and the
  // press goes no further.
  virtual bool HostTakesParamMouseDown(int paramIdx, const igraphics::IMouseMod& mod)
  {
    (void)paramIdx, (void)mod;
    return false;
  }

  // ---- From the plug-in to the editor ----

  // The editor push: every control bound to the parameter that the mouse does not hold takes the normalised
  // value and is redrawn without its action; then OnParamChangeUI with "Editor Delegate".
  virtual void SendParameterValueFromDelegate(int paramIdx, double normalizedValue);

  // ---- Notifications the plug-in overrides ----

  // Every parameter change, whoever made it; may run on the audio thread (sources "Host", "Unknown").
  virtual void OnParamChange(int paramIdx, ChangeSource source, int sampleOffset = -1);
  // The user-interface change notice after editor edits, plain-value restores and the editor push.
  virtual void OnParamChangeUI(int paramIdx, ChangeSource source)
  {
    (void)paramIdx;
    (void)source;
  }
  // A value the user set on a control bound to a parameter. The platform's own handling (set the parameter,
  // tell the host, OnParamChange with "UI", then OnParamChangeUI) is the base implementation in IPlugAPIBase.
  virtual void ValueFromEditor(int paramIdx, double normalizedValue);
  // Messages from the controls; the result is the plug-in's.
  virtual bool HandleEditorMessage(int msgTag, int ctrlTag, int dataSize, const void* data);
  // The editor has been opened and laid out / is about to close.
  virtual void EditorOpened() {}
  virtual void EditorClosing() {}

  // ---- Editor-size record: 32-bit width, 32-bit height, 32-bit float scale (12 bytes) ----

  static constexpr int kEditorSizeRecordBytes = 12;
  void SerializeEditorSize(IByteChunk& chunk) const;
  // Reads a record at startPos: with no editor open the three values are remembered for the next opening;
  // with an editor open it is resized to them only when all three are non-zero. Returns the position after
  // the record, or -1 (nothing changed) when it does not fit.
  int UnserializeEditorSize(const IByteChunk& chunk, int startPos);
  int GetEditorWidth() const { return mEditorWidth; }
  int GetEditorHeight() const { return mEditorHeight; }
  float GetEditorScale() const { return mEditorScale; }
  // The editor reports its current size (while open) and the size to remember (when it closes).
  void SetEditorSize(int width, int height, float scale);

  // True while an editor exists.
  virtual bool IsEditorOpen() const { return false; }

protected:
  // Resizes an open editor; the graphics layer overrides it.
  virtual void ResizeOpenEditor(int width, int height, float scale) { SetEditorSize(width, height, scale); }

private:
  std::vector<std::unique_ptr<IParam>> mParams;
  int mEditorWidth = 0;
  int mEditorHeight = 0;
  float mEditorScale = 0.f;
};

} // namespace iplug
