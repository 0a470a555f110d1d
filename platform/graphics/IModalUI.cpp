/*
 * Holds the state of the editor's modal requests and routes each one through the current provider.
 * The provider shows the request and later reports its answer through the matching Set...Result
 * call. Each answer copies and clears the request's state before calling anyone. That way, an
 * answer that opens a new request, or destroys the overlay that delivered it, still finds
 * consistent state. The in-editor overlays are owned here and reach the control tree through
 * Overlays and TopModal; closing one marks all controls dirty so the area it covered is redrawn.
 */
#include "platform/graphics/IModalUI.h"

#include "platform/core/IEditorDelegate.h"
#include "platform/core/IParam.h"
#include "platform/graphics/IControl.h"
#include "platform/graphics/IControlTree.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IUIProvider.h"

namespace iplug::igraphics
{

// Starts with the in-editor provider, so requests are shown even when no other provider is ever
// set.
IModalUI::IModalUI(IGraphics& graphics, IControlTree& tree)
    : mGraphics(graphics), mTree(tree), mProvider(std::make_unique<InEditorUIProvider>())
{
}

IModalUI::~IModalUI() = default;

void IModalUI::SetUIProvider(std::unique_ptr<IUIProvider> provider)
{
  // A null provider is ignored, so mProvider is never null; the old provider is detached from the
  // context before it is destroyed.
  if (!provider) return;
  mProvider->Detach(mGraphics);
  mProvider = std::move(provider);
}

void IModalUI::Close()
{
  mProvider->Detach(mGraphics);
  // Overlays may refer to their callers while they go; the references go first.
  mMenuCaller = mTextEntryCaller = nullptr;
  mMenu = nullptr;
  mPopupControl.reset();
  mTextEntryControl.reset();
  mMsgBoxControl.reset();
  mFilePromptControl.reset();
  mBubble.reset();
}

void IModalUI::OnFrame()
{
  mProvider->OnFrame(mGraphics);
}

// ---------------------------------------------------------------------------------------------
// Overlays

std::array<IControl*, 5> IModalUI::Overlays() const
{
  return {mBubble.get(), mPopupControl.get(), mTextEntryControl.get(), mFilePromptControl.get(),
          mMsgBoxControl.get()};
}

IControl* IModalUI::TopModal() const
{
  // Priority among the overlays: a message box wins over a menu, a menu over the file prompt, and
  // the prompt over the text field; the bubble is never returned.
  if (mMsgBoxControl) return mMsgBoxControl.get();
  if (mPopupControl) return mPopupControl.get();
  if (mFilePromptControl) return mFilePromptControl.get();
  return mTextEntryControl.get();
}

IControl* IModalUI::MenuCallerOutsideMenu(float x, float y) const
{
  // With a text field, message box or file prompt also open, this gives null even when (x, y) lies
  // outside the menu.
  if (!mPopupControl || mMsgBoxControl || mTextEntryControl || mFilePromptControl || !mMenuCaller)
    return nullptr;
  return mPopupControl->GetTargetRECT().Contains(x, y) ? nullptr : mMenuCaller;
}

void IModalUI::ShowPopupMenuControl(std::unique_ptr<IControl> menu)
{
  mPopupControl = std::move(menu);
}

void IModalUI::ShowTextEntryControl(std::unique_ptr<IControl> entry)
{
  mTextEntryControl = std::move(entry);
}

void IModalUI::ShowMessageBoxControl(std::unique_ptr<IControl> box)
{
  mMsgBoxControl = std::move(box);
}

void IModalUI::ForgetCaller(const IControl* control)
{
  if (mMenuCaller == control)
  {
    // The menu may belong to the control: it goes unanswered, and nothing refers to it any longer.
    mMenuCaller = nullptr;
    mMenu = nullptr;
    mMenuValIdx = kNoValIdx;
    if (mPopupControl) mTree.SetAllControlsDirty();
    mPopupControl.reset();
    mTree.EndGestureWaitingForMenu();
  }
  if (mTextEntryCaller == control) mTextEntryCaller = nullptr;
  HideBubbleFor(control);
}

// ---------------------------------------------------------------------------------------------
// Requests and their answers

void IModalUI::ShowParamContextMenu(int paramIdx, float x, float y)
{
  mProvider->ShowParamContextMenu(mGraphics, paramIdx, x, y);
}

void IModalUI::CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int valIdx)
{
  if (mMenu) SetPopupMenuResult(-1); // one menu at a time: the old one is dismissed
  mMenu = &menu;
  mMenuCaller = &control;
  mMenuValIdx = valIdx;
  // A menu reused across showings starts with no choice.
  menu.SetChosenItemIdx(-1);
  mProvider->ShowPopupMenu(mGraphics, menu, bounds);
}

void IModalUI::SetPopupMenuResult(int chosenIdx)
{
  if (!mMenu) return;
  // The request is copied and cleared before anything is called, so a caller that opens a new menu
  // from OnPopupMenuSelection keeps that menu.
  IPopupMenu* menu = mMenu;
  IControl* caller = mMenuCaller;
  const int valIdx = mMenuValIdx;
  mMenu = nullptr;
  mMenuCaller = nullptr;
  mMenuValIdx = kNoValIdx;
  // The in-editor menu may be the one calling us: keep it alive until this call returns.
  std::unique_ptr<IControl> closing = std::move(mPopupControl);
  if (closing) mTree.SetAllControlsDirty();
  const IPopupMenu::Item* item = menu->GetItem(chosenIdx);
  // A null item, or one that can't be chosen, counts as no choice: the chosen index becomes -1 and
  // the caller gets a null menu.
  const bool chosen = item && item->GetChoosable();
  menu->SetChosenItemIdx(chosen ? chosenIdx : -1);
  if (chosen) menu->ExecFunction();
  if (caller) caller->OnPopupMenuSelection(chosen ? menu : nullptr, valIdx);
  mTree.EndGestureWaitingForMenu();
}

void IModalUI::CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds, const char* str,
                               int valIdx)
{
  // One text entry at a time: the open one closes unanswered, since a null string reaches no
  // caller.
  if (mTextEntryOpen) SetTextEntryResult(nullptr);
  mTextEntryCaller = &control;
  mTextEntryValIdx = valIdx;
  mTextEntryOpen = true;
  // The flag set by PromptUserInput is consumed here, so only the entry it opens is treated as a
  // parameter prompt.
  mTextEntryIsParamPrompt = mNextTextEntryIsPrompt;
  mNextTextEntryIsPrompt = false;
  control.SetDirty(false);
  mProvider->ShowTextEntry(mGraphics, text, bounds, str ? str : "");
}

void IModalUI::PromptUserInput(IControl& control, int valIdx)
{
  const IParam* param = control.GetParam(valIdx);
  if (!param) return;
  const IRECT bounds = control.GetRECT();
  // Enumerations and booleans get a popup of their display texts instead of a text field, with the
  // current text checked; the answer goes to the control with valIdx.
  if (param->GetType() == IParam::Type::Enum || param->GetType() == IParam::Type::Bool)
  {
    mPromptMenu.Clear();
    const std::string current = param->GetDisplay();
    for (int i = 0; i < param->NDisplayTexts(); ++i)
    {
      const char* t = param->GetDisplayText(i);
      mPromptMenu.AddItem(t, current == t ? IPopupMenu::Item::kChecked : 0);
    }
    CreatePopupMenu(control, mPromptMenu, bounds, valIdx);
    return;
  }
  IText text;
  if (auto* tc = dynamic_cast<ITextControl*>(&control)) text = tc->GetText();
  // The field starts with the display text of the control's current value, converted from
  // normalised and constrained to the parameter.
  const std::string seed =
      param->GetDisplay(param->Constrain(param->FromNormalized(control.GetValue(valIdx))));
  // The answer may arrive during the call, so the prompt is marked before it is shown.
  mNextTextEntryIsPrompt = true;
  CreateTextEntry(control, text, bounds, seed.c_str(), valIdx);
}

void IModalUI::ApplyTextEntryToParam(const char* str)
{
  IControl* c = mTextEntryCaller;
  // A negative index reads as 0, the control's first value.
  const int valIdx = mTextEntryValIdx < 0 ? 0 : mTextEntryValIdx;
  const IParam* param = c ? c->GetParam(valIdx) : nullptr;
  double value = 0.;
  // Text that names no value leaves the parameter as it was.
  if (!param || !param->StringToValue(str, value)) return;
  const int paramIdx = c->GetParamIdx(valIdx);
  IEditorDelegate* delegate = mGraphics.GetDelegate();
  // The value change is bracketed by the delegate's begin and end notifications for the same
  // paramIdx.
  delegate->BeginInformHostOfParamChangeFromUI(paramIdx);
  c->SetValue(param->ToNormalized(value), valIdx);
  c->SetDirty(true, valIdx);
  delegate->EndInformHostOfParamChangeFromUI(paramIdx);
}

void IModalUI::SetTextEntryResult(const char* str)
{
  if (!mTextEntryOpen) return;
  IControl* caller = mTextEntryCaller;
  const int valIdx = mTextEntryValIdx;
  const bool prompt = mTextEntryIsParamPrompt;
  std::unique_ptr<IControl> closing = std::move(mTextEntryControl); // may be the caller of this
  // Copy before the overlay that may own the characters goes away.
  const std::string text = str ? str : "";
  mTextEntryOpen = false;
  // A null string is a cancel: the entry closes without reaching the caller or the parameter.
  if (caller && str)
  {
    if (prompt)
      ApplyTextEntryToParam(text.c_str());
    else
      caller->OnTextEntryCompletion(text.c_str(), valIdx);
  }
  mTextEntryCaller = nullptr;
  mTextEntryValIdx = kNoValIdx;
  mTextEntryIsParamPrompt = false;
  // The field covered other controls; everything is drawn afresh.
  mTree.SetAllControlsDirty();
}

EMsgBoxResult IModalUI::ShowMessageBox(const char* str, const char* caption, EMsgBoxType type,
                                       IMsgBoxCompletionHandlerFunc completion)
{
  // An open box is answered with Cancel first, so its completion still runs.
  if (mMsgBoxOpen) SetMessageBoxResult(EMsgBoxResult::Cancel);
  mMsgBoxOpen = true;
  mMsgBoxCompletion = std::move(completion);
  mProvider->ShowMessageBox(mGraphics, str ? str : "", caption ? caption : "", type);
  // The real answer always arrives later, through SetMessageBoxResult and the completion.
  return EMsgBoxResult::NoResult;
}

void IModalUI::SetMessageBoxResult(EMsgBoxResult result)
{
  if (!mMsgBoxOpen) return;
  mMsgBoxOpen = false;
  std::unique_ptr<IControl> closing = std::move(mMsgBoxControl);
  // The completion is taken out and the box marked closed before it runs, so a completion that
  // opens another box keeps that box's state.
  auto completion = std::move(mMsgBoxCompletion);
  mMsgBoxCompletion = nullptr;
  mTree.SetAllControlsDirty();
  if (completion) completion(result);
}

void IModalUI::PromptForFile(EFileAction action, const char* ext, IFileDialogCompletionHandlerFunc completion,
                             const char* fileName, const char* dir, const char* title)
{
  // One file dialog at a time: the one still open goes unanswered.
  if (mFileCompletion || mFilePromptControl) SetFileDialogResult(std::string());
  mFileCompletion = std::move(completion);
  mProvider->PromptForFile(mGraphics, action, ext ? ext : "", fileName ? fileName : "", dir ? dir : "",
                           title ? title : "");
}

void IModalUI::ShowFilePrompt(std::unique_ptr<IControl> prompt)
{
  mFilePromptControl = std::move(prompt);
  if (mFilePromptControl) mFilePromptControl->SetDirty(false);
}

void IModalUI::SetFileDialogResult(const std::string& fileName)
{
  // The prompt may be the caller: it lives until this call returns.
  std::unique_ptr<IControl> closing = std::move(mFilePromptControl);
  if (closing) mTree.SetAllControlsDirty();
  auto completion = std::move(mFileCompletion);
  mFileCompletion = nullptr;
  if (!completion) return;
  std::string path;
  // The path is the name up to and including its last slash: "/a/b/c.wav" gives "/a/b/". A name
  // without a slash gives an empty path, and an empty name gives both empty.
  if (!fileName.empty())
  {
    const auto slash = fileName.find_last_of('/');
    path = slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
  }
  completion(fileName, path);
}

// ---------------------------------------------------------------------------------------------
// The value bubble

void IModalUI::AttachBubbleControl(const IText& text)
{
  mBubble = std::make_unique<IBubbleControl>(text);
  mBubble->SetGraphics(&mGraphics);
  // The bubble starts hidden until ShowBubbleControl shows it.
  mBubble->Hide(true);
}

void IModalUI::ShowBubbleControl(IControl* caller, float x, float y, const char* str, EDirection dir,
                                 IRECT minimumContentBounds)
{
  // Created on first use with default text when AttachBubbleControl was not called.
  if (!mBubble) AttachBubbleControl(IText());
  mBubble->Show(caller, x, y, str, dir, minimumContentBounds);
}

void IModalUI::HideBubbleFor(const IControl* caller)
{
  if (mBubble) mBubble->HideFor(caller);
}

} // namespace iplug::igraphics
