/*
 * A modal file prompt covering the canvas: a centred panel with a text field prefilled with folder
 * plus name, a hint line and two buttons. Return or the answer button checks the text through
 * CheckFileDialogAnswer. Escape, Cancel or a press outside the panel gives an empty result. Every
 * outcome that closes the prompt goes through the context's SetFileDialogResult. A save over an
 * existing file asks first and closes only on yes.
 */
#include "platform/graphics/IFilePromptControl.h"

#include "platform/graphics/IFileDialogAnswer.h"
#include "platform/graphics/IOverlayLook.h"

namespace iplug::igraphics
{

using namespace overlay;

namespace
{
constexpr float kPanelW = 520.f, kPanelH = 140.f, kPad = 16.f, kFieldH = 28.f;
} // namespace

IFilePromptControl::IFilePromptControl(IGraphics& g, EFileAction action, const std::string& ext,
                                       const std::string& title, const std::string& folder,
                                       const std::string& fileName)
    : IControl(g.GetBounds()), mAction(action), mExt(ext), mTitle(title), mFolder(folder),
      mTitleStyle(16.f, kPanelText, kDefaultFontID, EAlign::Near, EVAlign::Middle),
      mFieldStyle(14.f, COLOR_BLACK, kDefaultFontID, EAlign::Near, EVAlign::Middle),
      mHintStyle(13.f, kWarningText, kDefaultFontID, EAlign::Near, EVAlign::Middle)
{
  mGraphics = &g;
  if (mTitle.empty()) mTitle = action == EFileAction::Save ? "Save file as" : "Open file";
  std::string name = fileName;
  if (action == EFileAction::Save && name.empty()) name = "Untitled";
  const std::string dotExt = ext.empty() ? std::string() : "." + ext;
  // Save names gain the extension unless they end in it exactly (case-sensitive here): "mix" with
  // "wav" becomes "mix.wav".
  if (action == EFileAction::Save && !dotExt.empty() &&
      (name.size() < dotExt.size() || name.compare(name.size() - dotExt.size(), dotExt.size(), dotExt) != 0))
    name += dotExt;
  // folder is joined as given, so it needs a trailing separator to keep the name apart.
  mField.SetText(folder + name);
  // The name without its extension is selected, so that typing replaces just that. The offsets are taken
  // from the text as the field holds it, byte for byte.
  const std::string& text = mField.GetText();
  const size_t nameBegin = text.find_last_of('/') + 1;
  size_t nameEnd = text.size();
  // For "/home/a/mix.wav", nameBegin is 8 and nameEnd drops ".wav" to 11, selecting "mix".
  if (!dotExt.empty() && nameEnd - nameBegin >= dotExt.size() &&
      text.compare(nameEnd - dotExt.size(), dotExt.size(), dotExt) == 0)
    nameEnd -= dotExt.size();
  mField.Select(nameBegin, nameEnd);

  const IRECT canvas = g.GetBounds();
  // The panel shrinks to fit small canvases: a 400-wide canvas gives a 384-wide panel.
  const IRECT panel = canvas.GetCentredInside(std::min(kPanelW, canvas.W() - 16.f), std::min(kPanelH, canvas.H() - 8.f));
  mTargetRECT = panel;
  mFieldRect = IRECT(panel.L + kPad, panel.T + 42.f, panel.R - kPad, panel.T + 42.f + kFieldH);
  mHintRect = IRECT(mFieldRect.L, mFieldRect.B + 2.f, mFieldRect.R, mFieldRect.B + 22.f);
  const float buttonsT = panel.B - 12.f - kButtonH;
  mCancelRect = IRECT(panel.R - 12.f - kButtonW, buttonsT, panel.R - 12.f, panel.B - 12.f);
  // The answer button sits left of Cancel, one button width plus the gap over.
  mAnswerRect = mCancelRect.GetTranslated(-(kButtonW + kButtonGap), 0.f);
}

void IFilePromptControl::Draw(IGraphics& g)
{
  const IRECT& p = mTargetRECT;
  DrawDialogPanel(g, mRECT, p);
  g.DrawText(mTitleStyle, mTitle.c_str(), IRECT(p.L + kPad, p.T + 10.f, p.R - kPad, p.T + 36.f));
  g.FillRect(COLOR_WHITE, mFieldRect);
  g.DrawRect(kHighlight, mFieldRect);
  mField.Draw(g, mFieldStyle, mFieldRect.GetPadded(-6.f, 0.f, -6.f, 0.f), kSelection, true);
  if (!mHint.empty()) g.DrawText(mHintStyle, mHint.c_str(), mHintRect);
  DrawDialogButton(g, mAnswerRect, mAction == EFileAction::Save ? "Save" : "Load", true);
  DrawDialogButton(g, mCancelRect, "Cancel", false);
}

void IFilePromptControl::OnMouseDown(float x, float y, const IMouseMod&)
{
  // A press outside the panel counts as Cancel.
  if (!mTargetRECT.Contains(x, y) || mCancelRect.Contains(x, y))
    Cancel();
  else if (mAnswerRect.Contains(x, y))
    Answer();
  else if (mFieldRect.Contains(x, y))
  {
    mField.SetCaretAt(*mGraphics, mFieldStyle, x);
    SetDirty(false);
  }
}

bool IFilePromptControl::OnKeyDown(float, float, const IKeyPress& key)
{
  if (key.VK == kVK_RETURN)
    Answer();
  else if (key.VK == kVK_ESCAPE)
    Cancel();
  else if (ITextField::IsPaste(key))
    mGraphics->RequestPaste();
  else if (mField.OnKey(key))
  {
    // Any edit clears a stale hint.
    mHint.clear();
    SetDirty(false);
  }
  return true; // a modal dialog takes every key while it is open
}

void IFilePromptControl::Answer()
{
  const IFileDialogAnswer a = CheckFileDialogAnswer(mAction, mExt, mField.GetText(), mFolder);
  switch (a.kind)
  {
  case IFileDialogAnswer::EKind::NoName:
    mHint = "Type a file name.";
    break;
  case IFileDialogAnswer::EKind::Folder:
    // On into the folder, as a file chooser goes: the name follows its separator.
    mField.SetText(a.path + "/");
    mHint = "This is a folder: type a file name after it.";
    break;
  case IFileDialogAnswer::EKind::File:
    if (mAction == EFileAction::Save && a.exists)
    {
      // The context and the path are captured by value, so the callback does not use this control.
      IGraphics* g = mGraphics;
      const std::string path = a.path;
      // A no leaves the dialog open for another name.
      AskToReplaceFile(*g, path,
                       [g, path](bool yes)
                       {
                         if (yes) g->SetFileDialogResult(path);
                       });
    }
    else
      mGraphics->SetFileDialogResult(a.path);
    // Every file outcome returns without a redraw request, because the result or the question box
    // takes over.
    return;
  }
  SetDirty(false);
}

void IFilePromptControl::Cancel()
{
  // An empty result is what the context receives for a cancel.
  mGraphics->SetFileDialogResult(std::string());
}

} // namespace iplug::igraphics
