#pragma once

// What an answer to a file dialog names, whoever gave it (the editor's own file prompt, zenity or kdialog),
// and the rules every answer keeps to: nothing is written or read for an answer that names no file, a saved
// file carries the dialog's extension, and an existing file is replaced only after the user said yes.

#include "platform/graphics/IGraphicsStructs.h"

#include <functional>
#include <string>

namespace iplug::igraphics
{

class IGraphics;

struct IFileDialogAnswer
{
  enum class EKind
  {
    File,   // a file: path names it
    NoName, // nothing, a folder with a separator at the end, or an extension without a name
    Folder  // an existing folder
  };
  EKind kind = EKind::NoName;
  // The full path: "~" stands for the home folder, a relative path lies in the dialog's folder, and a save
  // ends in the extension.
  std::string path;
  // Something of that name is there already (a save would replace it).
  bool exists = false;
};

// The folder a file dialog starts in: dir when one is given, else the home folder; with a "/" at the end.
std::string FileDialogFolder(const std::string& dir);

IFileDialogAnswer CheckFileDialogAnswer(EFileAction action, const std::string& ext, const std::string& answer,
                                        const std::string& folder);

// Asks in a message box whether the file at path may be replaced; replace is called with the answer.
void AskToReplaceFile(IGraphics& g, const std::string& path, std::function<void(bool yes)> replace);

} // namespace iplug::igraphics
