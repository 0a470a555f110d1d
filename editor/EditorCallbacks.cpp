/*
 * Editor actions for the about box, the preset menu, the preset file dialogs and the value bubble,
 * each acting through the control that triggered it and returning early when that control or its
 * UI is missing. Menu and file choices reach the plugin only as arbitrary messages through the
 * control's delegate: a preset slot as an int32, a file name as its text. A shared PresetMenuState
 * holds the menu and the record shown when the menu opened. ShowPresetMenu must run before
 * OnPresetMenuChoice, whose custom-load branch prompts for a file answered in OnPresetFileChosen.
 */
#include "editor/EditorCallbacks.h"

#include "common/VaroIds.h"
#include "platform/core/IParam.h"
#include "platform/graphics/IControl.h"

#include <cstdint>

using namespace iplug::igraphics;

namespace
{
// The menu items before the preset names.
constexpr int kLoadCustomItem = 0;
// Item 1 is the separator, so menu item k names preset k - 2.
constexpr int kFirstPresetItem = 2;

// The bubble's smallest content box, whatever its text.
constexpr IRECT kBubbleMinimumContent(0.f, 0.f, 50.f, 30.f);

void SendPathMessage(IControl* caller, int msgTag, const std::string& fileName)
{
  // An empty name sends no message.
  if (fileName.empty() || !caller) return;
  // The receiver reads the text, its terminator included, during the call.
  if (auto* dlg = caller->GetDelegate())
    dlg->SendArbitraryMsgFromUI(msgTag, 0, static_cast<int>(fileName.size() + 1), fileName.c_str());
}
} // namespace

std::string AboutBoxText(const iplug::IPluginBase& plugin)
{
  return std::string(plugin.GetProductName()) + " " + plugin.GetVersionText();
}

std::string AboutBoxCaption()
{
  return "\xC2\xA9 2022 Brisel. All rights reserved.\nBuilt " __DATE__;
}

bool PresetMenuState::StillShowsPressedRecord() const
{
  // Without a shown callback every choice counts; with one, the record seen at the press must
  // still be alive and be the very one shown now, so a menu answered after the view changed does
  // nothing.
  if (!shown) return true;
  const auto pressed = shownAtPress.lock();
  return pressed && pressed == shown().lock();
}

IGraphics* MakeEditorGraphics(iplug::IPluginBase& plugin)
{
  return new IGraphics(plugin, kEditorWidth, kEditorHeight, kEditorFPS, 1.f);
}

void ShowAboutBox(const iplug::IPluginBase& plugin, IControl* caller)
{
  if (!caller || !caller->GetUI()) return;
  caller->GetUI()->ShowMessageBox(AboutBoxText(plugin).c_str(), AboutBoxCaption().c_str(), EMsgBoxType::OK);
}

void ShowPresetMenu(const std::shared_ptr<PresetMenuState>& state, IControl* caller)
{
  // The button has played its click splash with the press that brought us here.
  if (!state || !caller || !caller->GetUI()) return;
  IPopupMenu& menu = state->menu;
  menu.Clear();
  menu.AddItem("Load custom preset");
  menu.AddSeparator();
  // The menu belongs to the state, which outlives every answer: a plain pointer keeps them from owning
  // each other.
  PresetMenuState* owner = state.get();
  // shared_from_this needs the state to be owned by a shared_ptr when the menu answers.
  menu.SetFunction([owner, caller](IPopupMenu* chosen)
                   { OnPresetMenuChoice(owner->shared_from_this(), chosen, caller); });
  const iplug::IPluginBase& plugin = state->plugin;
  for (int i = 0; i < plugin.NPresets(); ++i) menu.AddItem(plugin.GetPresetName(i));
  // Later choices, from the menu or the file dialog, are checked against the record remembered
  // here.
  state->shownAtPress = state->shown ? state->shown() : std::weak_ptr<const void>();
  caller->GetUI()->CreatePopupMenu(*caller, menu, caller->GetRECT());
}

void OnPresetMenuChoice(const std::shared_ptr<PresetMenuState>& state, IPopupMenu* menu, IControl* loadButton)
{
  if (!state || !menu || !loadButton) return;
  const int k = menu->GetChosenItemIdx();
  // A negative index means no item was chosen.
  if (k < 0) return;
  if (k == kLoadCustomItem)
  {
    if (IGraphics* ui = loadButton->GetUI())
      ui->PromptForFile(
          EFileAction::Open, "fxp", [state, loadButton](const std::string& fileName, const std::string& path)
          { OnPresetFileChosen(state, fileName, path, loadButton); }, "", "", kLoadPresetTitle);
    return;
  }
  if (!state->StillShowsPressedRecord()) return;
  // Item 2 gives slot 0, item 3 gives slot 1.
  const int32_t slot = k - kFirstPresetItem;
  if (auto* dlg = loadButton->GetDelegate())
    dlg->SendArbitraryMsgFromUI(MsgRestorePreset, 0, static_cast<int>(sizeof(slot)), &slot);
}

void OnPresetFileChosen(const std::shared_ptr<PresetMenuState>& state, const std::string& fileName,
                        const std::string& path, IControl* loadButton)
{
  (void)path;
  // For a custom preset the record is checked when the file is chosen, not when the menu item was
  // picked.
  if (!state || !state->StillShowsPressedRecord()) return;
  SendPathMessage(loadButton, MsgLoadPresetFile, fileName);
}

void PromptSavePreset(IControl* caller)
{
  if (!caller || !caller->GetUI()) return;
  caller->GetUI()->PromptForFile(
      EFileAction::Save, "fxp", [caller](const std::string& fileName, const std::string& path)
      { OnSaveFileChosen(fileName, path, caller); }, "", "", kSavePresetTitle);
}

void OnSaveFileChosen(const std::string& fileName, const std::string& path, IControl* saveButton)
{
  (void)path;
  SendPathMessage(saveButton, MsgSavePresetFile, fileName);
}

void ShowPresetFileFailure(IGraphics& ui, bool save, const std::string& path, const std::string& reason)
{
  const std::string text =
      std::string(save ? "The preset could not be saved as\n" : "The preset could not be loaded from\n") + path +
      "\n" + reason;
  ui.ShowMessageBox(text.c_str(), save ? "Preset not saved" : "Preset not loaded", EMsgBoxType::OK);
}

void ShowValueBubble(IControl* caller)
{
  if (!caller || !caller->GetUI()) return;
  const iplug::IParam* param = caller->GetParam();
  if (!param) return;
  // The control holds a normalized value; FromNormalized turns it into the parameter's own value
  // before it is formatted and given its label.
  const std::string text = param->GetDisplay(param->FromNormalized(caller->GetValue())) + param->GetLabel();
  const IRECT& r = caller->GetRECT();
  // The bubble is placed at the control's right edge, level with its vertical middle, and is never
  // smaller than the minimum content box.
  caller->GetUI()->ShowBubbleControl(caller, r.R, r.MH(), text.c_str(), EDirection::Horizontal,
                                     kBubbleMinimumContent);
}
