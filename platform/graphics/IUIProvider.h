#pragma once

// Who answers menus, text entry, message boxes and file dialogs. The answer may come during the
// call or later; either way it goes back through the graphics context's Set...Result operations.

#include "platform/graphics/IGraphicsStructs.h"
#include "platform/graphics/IPopupMenu.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace iplug::igraphics
{

class IGraphics;

class IUIProvider
{
public:
  virtual ~IUIProvider() = default;
  virtual void ShowPopupMenu(IGraphics& g, IPopupMenu& menu, const IRECT& bounds) = 0;
  virtual void ShowTextEntry(IGraphics& g, const IText& text, const IRECT& bounds,
                             const std::string& str) = 0;
  virtual void ShowMessageBox(IGraphics& g, const std::string& str, const std::string& caption,
                              EMsgBoxType type) = 0;
  // Answers with SetFileDialogResult, or not at all when no dialog can be shown.
  virtual void PromptForFile(IGraphics& g, EFileAction action, const std::string& ext,
                             const std::string& fileName, const std::string& dir, const std::string& title) = 0;
  // A right press over a parameter-bound control: the host's or the platform's menu for it.
  virtual void ShowParamContextMenu(IGraphics& g, int paramIdx, float x, float y) = 0;
  // Called once per frame, for answers that arrive from outside the editor.
  virtual void OnFrame(IGraphics&) {}
  // The graphics context is going away; drop anything that refers to it.
  virtual void Detach(IGraphics&) {}
};

// The default on Linux: menus, text fields and message boxes drawn inside the editor; file dialogs
// through zenity or kdialog when installed (run with an argument vector, no shell), else the editor's own
// file prompt. Every answer keeps to the rules of IFileDialogAnswer.h.
class InEditorUIProvider : public IUIProvider
{
public:
  ~InEditorUIProvider() override;
  void ShowPopupMenu(IGraphics& g, IPopupMenu& menu, const IRECT& bounds) override;
  void ShowTextEntry(IGraphics& g, const IText& text, const IRECT& bounds, const std::string& str) override;
  void ShowMessageBox(IGraphics& g, const std::string& str, const std::string& caption,
                      EMsgBoxType type) override;
  void PromptForFile(IGraphics& g, EFileAction action, const std::string& ext, const std::string& fileName,
                     const std::string& dir, const std::string& title) override;
  void ShowParamContextMenu(IGraphics&, int, float, float) override {}
  void OnFrame(IGraphics& g) override;
  void Detach(IGraphics& g) override;

private:
  void KillDialog();
  int mDialogPid = -1;
  int mDialogFd = -1;
  std::string mDialogOutput;
  EFileAction mDialogAction = EFileAction::Open;
  std::string mDialogExt, mDialogFolder;
};

// Answers from a script, in the order given, and remembers everything it was asked. An empty
// script dismisses menus, cancels text entry and file dialogs and answers message boxes with OK.
class ScriptedUIProvider : public IUIProvider
{
public:
  enum class EKind
  {
    Menu,
    TextEntry,
    MessageBox,
    FileDialog,
    ParamContextMenu
  };

  struct MenuItemRecord
  {
    std::string text;
    bool checked, enabled, separator;
  };

  struct Request
  {
    EKind kind = EKind::Menu;
    IRECT bounds;
    std::string text;    // seed text, message text or file extension
    std::string caption; // message box caption, or a file dialog's folder and file name
    std::string title;   // file dialog title
    std::vector<MenuItemRecord> items;
    EMsgBoxType msgBoxType = EMsgBoxType::OK;
    EFileAction fileAction = EFileAction::Open;
    int paramIdx = -1;
    IText textStyle;
  };

  // Answers, each used once, in order.
  void ChooseMenuItem(int idx) { mMenuAnswers.push_back(idx); }
  void DismissMenu() { mMenuAnswers.push_back(-1); }
  void EnterText(const std::string& str) { mTextAnswers.push_back(str); }
  void CancelTextEntry() { mTextAnswers.push_back(std::nullopt); }
  void AnswerMessageBox(EMsgBoxResult r) { mMsgBoxAnswers.push_back(r); }
  void ChooseFile(const std::string& path) { mFileAnswers.push_back(path); }
  void CancelFileDialog() { mFileAnswers.push_back(std::string()); }
  // With deferral on, answers wait until Deliver() instead of arriving during the call.
  void SetDeferred(bool deferred) { mDeferred = deferred; }
  void Deliver(IGraphics& g);

  const std::vector<Request>& Requests() const { return mRequests; }
  const Request& Last() const { return mRequests.back(); }
  size_t Count(EKind kind) const;
  void ClearRequests() { mRequests.clear(); }

  void ShowPopupMenu(IGraphics& g, IPopupMenu& menu, const IRECT& bounds) override;
  void ShowTextEntry(IGraphics& g, const IText& text, const IRECT& bounds, const std::string& str) override;
  void ShowMessageBox(IGraphics& g, const std::string& str, const std::string& caption,
                      EMsgBoxType type) override;
  void PromptForFile(IGraphics& g, EFileAction action, const std::string& ext, const std::string& fileName,
                     const std::string& dir, const std::string& title) override;
  void ShowParamContextMenu(IGraphics& g, int paramIdx, float x, float y) override;

private:
  void Answer(IGraphics& g, EKind kind);
  std::deque<int> mMenuAnswers;
  std::deque<std::optional<std::string>> mTextAnswers;
  std::deque<EMsgBoxResult> mMsgBoxAnswers;
  std::deque<std::string> mFileAnswers;
  std::vector<Request> mRequests;
  std::vector<EKind> mPending;
  bool mDeferred = false;
};

} // namespace iplug::igraphics
