#pragma once

// The modal part of the graphics context: popup menus, text entry, message boxes and file dialogs, each
// shown by the provider and answered through the Set...Result operations, and the value bubble. While a
// menu, a text entry, a message box or the editor's own file prompt is open, it takes the mouse and the
// keyboard; what the provider shows inside the editor is drawn over every control.

#include "platform/graphics/IGraphicsStructs.h"
#include "platform/graphics/IPopupMenu.h"

#include <array>
#include <memory>
#include <string>

namespace iplug::igraphics
{

class IBubbleControl;
class IControlTree;
class IGraphics;
class IUIProvider;

class IModalUI
{
public:
  // graphics is the context that owns this part and is handed to the provider; tree is its control part.
  IModalUI(IGraphics& graphics, IControlTree& tree);
  ~IModalUI();
  IModalUI(const IModalUI&) = delete;
  IModalUI& operator=(const IModalUI&) = delete;

  void SetUIProvider(std::unique_ptr<IUIProvider> provider);
  IUIProvider& GetUIProvider() { return *mProvider; }

  // ---- requests and their answers
  void CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int valIdx);
  void SetPopupMenuResult(int chosenIdx);
  IPopupMenu* GetActiveMenu() const { return mMenu; }
  void CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds, const char* str,
                       int valIdx);
  void PromptUserInput(IControl& control, int valIdx);
  void SetTextEntryResult(const char* str);
  bool IsControlBeingEdited(const IControl* control) const
  {
    return control && control == mTextEntryCaller && mTextEntryOpen;
  }
  EMsgBoxResult ShowMessageBox(const char* str, const char* caption, EMsgBoxType type,
                               IMsgBoxCompletionHandlerFunc completion);
  void SetMessageBoxResult(EMsgBoxResult result);
  void PromptForFile(EFileAction action, const char* ext, IFileDialogCompletionHandlerFunc completion,
                     const char* fileName, const char* dir, const char* title);
  void SetFileDialogResult(const std::string& fileName);
  bool FilePromptIsOpen() const { return mFilePromptControl != nullptr; }
  IControl* GetFilePromptControl() const { return mFilePromptControl.get(); }
  bool ModalIsOpen() const { return mMenu || mTextEntryOpen || mMsgBoxOpen || mFilePromptControl; }
  // A right press over a control bound to the parameter, at x, y in layout units.
  void ShowParamContextMenu(int paramIdx, float x, float y);
  // Gives the provider its turn for answers that arrive from outside the editor.
  void OnFrame();

  // ---- what the provider shows inside the editor for the open request, until its answer
  void ShowPopupMenuControl(std::unique_ptr<IControl> menu);
  void ShowTextEntryControl(std::unique_ptr<IControl> entry);
  void ShowMessageBoxControl(std::unique_ptr<IControl> box);
  void ShowFilePrompt(std::unique_ptr<IControl> prompt);

  // ---- the value bubble
  void AttachBubbleControl(const IText& text);
  IBubbleControl* GetBubbleControl() const { return mBubble.get(); }
  void ShowBubbleControl(IControl* caller, float x, float y, const char* str, EDirection dir,
                         IRECT minimumContentBounds);
  // Hides the bubble when it shows caller's value.
  void HideBubbleFor(const IControl* caller);

  // ---- for the control part
  // The overlays, bottom to top: the bubble, the menu, the text field, the file prompt, the message box
  // (entries are null while not shown).
  std::array<IControl*, 5> Overlays() const;
  // The topmost overlay that takes every press and key while it is open; null when none is.
  IControl* TopModal() const;
  bool MenuIsOpenFor(const IControl* control) const { return mMenu && mMenuCaller && mMenuCaller == control; }
  // The control that opened the in-editor menu when that menu is the only overlay that takes input and
  // (x, y) lies outside it; else null.
  IControl* MenuCallerOutsideMenu(float x, float y) const;
  // The control is going: the menu it opened goes unanswered, and no answer reaches it.
  void ForgetCaller(const IControl* control);
  // The context is going: the provider lets go of it, the overlays and the bubble go unanswered.
  void Close();

private:
  void ApplyTextEntryToParam(const char* str);

  IGraphics& mGraphics;
  IControlTree& mTree;
  std::unique_ptr<IUIProvider> mProvider;
  std::unique_ptr<IBubbleControl> mBubble;
  std::unique_ptr<IControl> mPopupControl;      // the in-editor menu while one is shown
  std::unique_ptr<IControl> mTextEntryControl;  // the in-editor text field while one is shown
  std::unique_ptr<IControl> mMsgBoxControl;     // the in-editor message box while one is shown
  std::unique_ptr<IControl> mFilePromptControl; // the in-editor file dialog while one is shown

  IControl* mMenuCaller = nullptr;
  IPopupMenu* mMenu = nullptr;
  int mMenuValIdx = kNoValIdx;
  IControl* mTextEntryCaller = nullptr;
  int mTextEntryValIdx = kNoValIdx;
  bool mTextEntryOpen = false;
  bool mTextEntryIsParamPrompt = false;
  bool mNextTextEntryIsPrompt = false;
  IPopupMenu mPromptMenu; // the value menu of a parameter prompt on an enumeration
  bool mMsgBoxOpen = false;
  IMsgBoxCompletionHandlerFunc mMsgBoxCompletion;
  IFileDialogCompletionHandlerFunc mFileCompletion;
};

} // namespace iplug::igraphics
