/*
 * Routes modal UI (popup menus, text entry, message boxes, file dialogs and the value bubble)
 * through a replaceable provider. Each Create/Show call records who asked, then asks the provider.
 * The matching Set...Result call clears that record, closes any in-editor overlay and delivers the
 * answer. Only one of each kind is open at a time: opening another first answers the old one as
 * cancelled (-1, null, Cancel or an empty name). State is recorded before the provider is called,
 * since an answer may arrive during that call.
 */
#include "platform/graphics/IGraphics.h"

#include "platform/core/IEditorDelegate.h"
#include "platform/core/IParam.h"
#include "platform/graphics/IControl.h"
#include "platform/graphics/IOverlayControls.h"
#include "platform/graphics/IUIProvider.h"

namespace iplug::igraphics
{

// ---------------------------------------------------------------------------------------------
// Menus, text entry, bubble, message box, file dialogs

void IGraphics::SetUIProvider(std::unique_ptr<IUIProvider> provider)
{
  // A null provider is ignored, so mProvider is never null. The old provider is detached before it
  // is replaced.
  if (!provider) return;
  mProvider->Detach(*this);
  mProvider = std::move(provider);
}

void IGraphics::CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int valIdx)
{
  if (mMenu) SetPopupMenuResult(-1); // one menu at a time: the old one is dismissed
  mMenu = &menu;
  mMenuCaller = &control;
  mMenuValIdx = valIdx;
  // Clears any index left from the menu's last use, so a dismissal reads as no choice.
  menu.SetChosenItemIdx(-1);
  mProvider->ShowPopupMenu(*this, menu, bounds);
}

void IGraphics::SetPopupMenuResult(int chosenIdx)
{
  if (!mMenu) return;
  IPopupMenu* menu = mMenu;
  IControl* caller = mMenuCaller;
  const int valIdx = mMenuValIdx;
  // State is cleared before any callback runs, so a caller that opens a new menu from
  // OnPopupMenuSelection is not undone afterwards.
  mMenu = nullptr;
  mMenuCaller = nullptr;
  mMenuValIdx = kNoValIdx;
  // The in-editor menu may be the one calling us: keep it alive until this call returns.
  std::unique_ptr<IControl> closing = std::move(mPopupControl);
  // Removing the overlay exposes the controls it covered, so all are redrawn.
  if (closing) SetAllControlsDirty();
  const IPopupMenu::Item* item = menu->GetItem(chosenIdx);
  // A missing item or one that is not choosable counts as a dismissal: the caller then gets a null
  // menu.
  const bool chosen = item && item->GetChoosable();
  menu->SetChosenItemIdx(chosen ? chosenIdx : -1);
  if (chosen) menu->ExecFunction();
  if (caller) caller->OnPopupMenuSelection(chosen ? menu : nullptr, valIdx);
  // A gesture kept open for the menu ends here, unless a mouse capture still holds it.
  if (mGestureWaitsForMenu && !mCapture) EndGesture();
}

void IGraphics::CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds, const char* str,
                                int valIdx)
{
  // A null result is the cancel answer, given to the field still open.
  if (mTextEntryOpen) SetTextEntryResult(nullptr);
  mTextEntryCaller = &control;
  mTextEntryValIdx = valIdx;
  mTextEntryOpen = true;
  // The prompt flag applies to this one entry only and is consumed here.
  mTextEntryIsParamPrompt = mNextTextEntryIsPrompt;
  mNextTextEntryIsPrompt = false;
  control.SetDirty(false);
  mProvider->ShowTextEntry(*this, text, bounds, str ? str : "");
}

void IGraphics::PromptUserInput(IControl& control, int valIdx)
{
  const IParam* param = control.GetParam(valIdx);
  if (!param) return;
  const IRECT bounds = control.GetRECT();
  // Enum and bool parameters get a menu of their display texts with the current one checked; other
  // types get a text field.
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
  // The seed is the control's normalized value mapped back to a real value, constrained, then
  // formatted as display text.
  const std::string seed =
      param->GetDisplay(param->Constrain(param->FromNormalized(control.GetValue(valIdx))));
  // The answer may arrive during the call, so the prompt is marked before it is shown.
  mNextTextEntryIsPrompt = true;
  CreateTextEntry(control, text, bounds, seed.c_str(), valIdx);
}

void IGraphics::ApplyTextEntryToParam(const char* str)
{
  IControl* c = mTextEntryCaller;
  // A negative index, such as kNoValIdx, is treated as index 0.
  const int valIdx = mTextEntryValIdx < 0 ? 0 : mTextEntryValIdx;
  const IParam* param = c ? c->GetParam(valIdx) : nullptr;
  double value = 0.;
  // Text that names no value leaves the parameter as it was.
  if (!param || !param->StringToValue(str, value)) return;
  const int paramIdx = c->GetParamIdx(valIdx);
  // Begin and End bracket the change so the host sees it as one edit coming from the UI.
  mDelegate->BeginInformHostOfParamChangeFromUI(paramIdx);
  c->SetValue(param->ToNormalized(value), valIdx);
  c->SetDirty(true, valIdx);
  mDelegate->EndInformHostOfParamChangeFromUI(paramIdx);
}

void IGraphics::SetTextEntryResult(const char* str)
{
  if (!mTextEntryOpen) return;
  IControl* caller = mTextEntryCaller;
  const int valIdx = mTextEntryValIdx;
  const bool prompt = mTextEntryIsParamPrompt;
  std::unique_ptr<IControl> closing = std::move(mTextEntryControl); // may be the caller of this
  // Copy before the overlay that may own the characters goes away.
  const std::string text = str ? str : "";
  mTextEntryOpen = false;
  // On cancel (null str) the caller hears nothing, but the state below is still reset.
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
  SetAllControlsDirty();
}

void IGraphics::ShowBubbleControl(IControl* caller, float x, float y, const char* str, EDirection dir,
                                  IRECT minimumContentBounds)
{
  // The bubble is created on first use with default text settings.
  if (!mBubble) AttachBubbleControl(IText());
  mBubble->Show(caller, x, y, str, dir, minimumContentBounds);
}

EMsgBoxResult IGraphics::ShowMessageBox(const char* str, const char* caption, EMsgBoxType type,
                                        IMsgBoxCompletionHandlerFunc completion)
{
  if (mMsgBoxOpen) SetMessageBoxResult(EMsgBoxResult::Cancel);
  mMsgBoxOpen = true;
  mMsgBoxCompletion = std::move(completion);
  mProvider->ShowMessageBox(*this, str ? str : "", caption ? caption : "", type);
  // The answer only ever arrives through the completion handler.
  return EMsgBoxResult::NoResult;
}

void IGraphics::SetMessageBoxResult(EMsgBoxResult result)
{
  if (!mMsgBoxOpen) return;
  mMsgBoxOpen = false;
  std::unique_ptr<IControl> closing = std::move(mMsgBoxControl);
  // Moved out and cleared before the call, so the completion may open another box.
  auto completion = std::move(mMsgBoxCompletion);
  mMsgBoxCompletion = nullptr;
  SetAllControlsDirty();
  if (completion) completion(result);
}

void IGraphics::PromptForFile(EFileAction action, const char* ext,
                              IFileDialogCompletionHandlerFunc completion, const char* fileName,
                              const char* dir, const char* title)
{
  // One file dialog at a time: the one still open goes unanswered.
  if (mFileCompletion || mFilePromptControl) SetFileDialogResult(std::string());
  mFileCompletion = std::move(completion);
  mProvider->PromptForFile(*this, action, ext ? ext : "", fileName ? fileName : "", dir ? dir : "",
                           title ? title : "");
}

void IGraphics::ShowFilePrompt(std::unique_ptr<IControl> prompt)
{
  mFilePromptControl = std::move(prompt);
  if (mFilePromptControl) mFilePromptControl->SetDirty(false);
}

void IGraphics::SetFileDialogResult(const std::string& fileName)
{
  // The prompt may be the caller: it lives until this call returns.
  std::unique_ptr<IControl> closing = std::move(mFilePromptControl);
  if (closing) SetAllControlsDirty();
  auto completion = std::move(mFileCompletion);
  mFileCompletion = nullptr;
  // Without a handler the prompt is still closed, but nobody is told.
  if (!completion) return;
  std::string path;
  if (!fileName.empty())
  {
    const auto slash = fileName.find_last_of('/');
    // The folder keeps its trailing '/': "/a/b/c.wav" has its last slash at 4, giving "/a/b/". A
    // name with no '/' gives an empty folder, and a cancel gives two empty strings.
    path = slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
  }
  completion(fileName, path);
}

} // namespace iplug::igraphics
