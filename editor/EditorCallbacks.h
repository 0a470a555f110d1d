#pragma once

// How the editor comes to life and how its buttons and knobs act. The preset functions do no preset work
// themselves: they send the plug-in its editor messages, which restore factory presets and read and write
// preset files.

#include "platform/core/IPluginBase.h"
#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IPopupMenu.h"

#include <functional>
#include <memory>
#include <string>

// The editor's design size and frame rate; it starts at scale 1.
inline constexpr int kEditorWidth = 800;
inline constexpr int kEditorHeight = 300;
inline constexpr int kEditorFPS = 60;

// The about box: "<product> <version>" and, as its caption, the legal notice and the build date.
std::string AboutBoxText(const iplug::IPluginBase& plugin);
std::string AboutBoxCaption();

// Which instance's record the editor shows, as a handle that expires with the record. A preset chosen, or a
// file to load picked, after the shown record changed (or went away) is dropped rather than sent to
// whatever the editor shows by then: a factory preset of plain values goes into the shown record. A save
// always writes the editing instance's own state, so SAVE needs no such check.
using ShownRecordFunc = std::function<std::weak_ptr<const void>()>;

// What the LOAD button keeps between a press and its answer: the menu, and the record shown at the press.
// One per editor, owned by the button's action function, so it lives exactly as long as the editor's
// controls.
struct PresetMenuState : std::enable_shared_from_this<PresetMenuState>
{
  PresetMenuState(iplug::IPluginBase& plugin, ShownRecordFunc shown) : plugin(plugin), shown(std::move(shown))
  {
  }

  iplug::IPluginBase& plugin;
  ShownRecordFunc shown;
  iplug::igraphics::IPopupMenu menu{"", 0, false};
  std::weak_ptr<const void> shownAtPress;

  // True when the record shown now is the one shown at the press, and still exists.
  bool StillShowsPressedRecord() const;
};

// The graphics factory: a new context for the plug-in, 800 x 300 at 60 frames per second and scale 1.
iplug::igraphics::IGraphics* MakeEditorGraphics(iplug::IPluginBase& plugin);

// The about button: a modal box with a single OK.
void ShowAboutBox(const iplug::IPluginBase& plugin, iplug::igraphics::IControl* caller);
// The LOAD button: "Load custom preset", a separator, then the names of the preset slots, read now.
void ShowPresetMenu(const std::shared_ptr<PresetMenuState>& state, iplug::igraphics::IControl* caller);
// The LOAD menu's answer: item 0 opens a file dialog for an "fxp" file; any other item k restores slot k - 2.
void OnPresetMenuChoice(const std::shared_ptr<PresetMenuState>& state, iplug::igraphics::IPopupMenu* menu,
                        iplug::igraphics::IControl* loadButton);
// The open dialog's answer: nothing for an empty file name, else the load message with its path.
void OnPresetFileChosen(const std::shared_ptr<PresetMenuState>& state, const std::string& fileName,
                        const std::string& path, iplug::igraphics::IControl* loadButton);
// The titles of the file dialogs.
inline constexpr char kSavePresetTitle[] = "Save preset as";
inline constexpr char kLoadPresetTitle[] = "Load preset file";
// The SAVE button: a save dialog for an "fxp" file.
void PromptSavePreset(iplug::igraphics::IControl* caller);
// The save dialog's answer: nothing for an empty file name, else the save message with its path.
void OnSaveFileChosen(const std::string& fileName, const std::string& path,
                      iplug::igraphics::IControl* saveButton);
// A preset file that could not be saved or loaded: a message box with the file and the reason.
void ShowPresetFileFailure(iplug::igraphics::IGraphics& ui, bool save, const std::string& path,
                           const std::string& reason);
// The knobs: the value bubble right of the knob with its parameter's display text and unit.
void ShowValueBubble(iplug::igraphics::IControl* caller);
