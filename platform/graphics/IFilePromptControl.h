#pragma once

// The editor's own file dialog, for a Linux host without zenity or kdialog: a small modal dialog over the
// editor with a title, the path in a text field (the caret in it, the file name selected), the answering
// button and Cancel. Return answers and Escape cancels; a press outside the dialog cancels too. An answer
// that names no file keeps the dialog open with a hint, and an existing file is replaced only after a yes.
// The answer goes to the context's SetFileDialogResult, which closes the dialog.

#include "platform/graphics/IControl.h"
#include "platform/graphics/ITextField.h"

#include <string>

namespace iplug::igraphics
{

class IFilePromptControl : public IControl
{
public:
  // folder: where the path starts (a "/" at its end); fileName: the suggested name, with a saved file's
  // extension added when it lacks it (a save without one suggests "Untitled").
  IFilePromptControl(IGraphics& g, EFileAction action, const std::string& ext, const std::string& title,
                     const std::string& folder, const std::string& fileName);
  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  bool OnKeyDown(float x, float y, const IKeyPress& key) override;

  const std::string& GetTitle() const { return mTitle; }
  const ITextField& GetField() const { return mField; }
  // Why the last answer was not taken; empty until then.
  const std::string& GetHint() const { return mHint; }
  const IRECT& GetPanelRect() const { return mTargetRECT; }
  const IRECT& GetFieldRect() const { return mFieldRect; }
  const IRECT& GetAnswerButtonRect() const { return mAnswerRect; }
  const IRECT& GetCancelButtonRect() const { return mCancelRect; }

private:
  void Answer();
  void Cancel();

  EFileAction mAction;
  std::string mExt, mTitle, mFolder, mHint;
  ITextField mField;
  IText mTitleStyle, mFieldStyle, mHintStyle;
  IRECT mFieldRect, mHintRect, mAnswerRect, mCancelRect;
};

} // namespace iplug::igraphics
