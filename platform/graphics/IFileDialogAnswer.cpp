/*
 * Turns text typed into a file dialog into an absolute path and classifies it as no name, folder
 * or file, adding the save extension when it is missing. It also builds the replace question.
 * CheckFileDialogAnswer expands "~" and puts relative names in the dialog folder, then stats the
 * file system. Its result therefore depends on what exists at the moment of the call.
 */
#include "platform/graphics/IFileDialogAnswer.h"

#include "platform/graphics/IGraphics.h"

#include <cctype>
#include <cstdlib>
#include <sys/stat.h>

namespace iplug::igraphics
{

namespace
{
std::string HomeFolder()
{
  const char* home = std::getenv("HOME");
  // An unset or empty HOME falls back to "/". The result always ends in "/".
  std::string folder = home && *home ? home : "/";
  if (folder.back() != '/') folder += '/';
  return folder;
}

bool EndsWithNoCase(const std::string& s, const std::string& tail)
{
  if (s.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i)
  {
    const char a = s[s.size() - tail.size() + i], b = tail[i];
    // The cast to unsigned char keeps tolower defined for bytes above 127. The comparison ignores
    // ASCII case only.
    if (std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(b))) return false;
  }
  return true;
}
} // namespace

std::string FileDialogFolder(const std::string& dir)
{
  if (dir.empty()) return HomeFolder();
  return dir.back() == '/' ? dir : dir + "/";
}

IFileDialogAnswer CheckFileDialogAnswer(EFileAction action, const std::string& ext, const std::string& answer,
                                        const std::string& folder)
{
  IFileDialogAnswer a;
  if (answer.empty()) return a;
  std::string path = answer;
  if (path == "~" || path.rfind("~/", 0) == 0)
    path = HomeFolder() + path.substr(std::min<size_t>(path.size(), 2));
  else if (path[0] != '/')
    path = FileDialogFolder(folder) + path;
  a.path = path;

  struct stat st{};
  const auto isFolder = [&st](const std::string& p) { return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode); };
  // The path is absolute here, so a slash always exists. A path ending in "/" gives an empty name.
  const std::string name = path.substr(path.find_last_of('/') + 1);
  if (isFolder(path) || name == "." || name == "..")
  {
    // An existing folder typed with a trailing "/" counts as no name, so the caller asks for one.
    a.kind = name.empty() ? IFileDialogAnswer::EKind::NoName : IFileDialogAnswer::EKind::Folder;
    return a;
  }
  if (name.empty()) return a;
  if (action == EFileAction::Save && !ext.empty())
  {
    const std::string dotExt = "." + ext;
    // Only the extension is no name: saving it would make a hidden file that no dialog lists.
    if (name.size() <= dotExt.size() && EndsWithNoCase(name, dotExt)) return a;
    // "song" with ext "wav" becomes "song.wav"; "Song.WAV" is kept as typed.
    if (!EndsWithNoCase(name, dotExt)) path += dotExt;
    a.path = path;
    if (isFolder(path))
    {
      a.kind = IFileDialogAnswer::EKind::Folder;
      return a;
    }
  }
  a.kind = IFileDialogAnswer::EKind::File;
  // lstat counts a symlink as existing, even a broken one.
  a.exists = lstat(path.c_str(), &st) == 0;
  return a;
}

void AskToReplaceFile(IGraphics& g, const std::string& path, std::function<void(bool yes)> replace)
{
  const size_t slash = path.find_last_of('/');
  const std::string name = path.substr(slash + 1), where = path.substr(0, slash + 1);
  const std::string text = "\"" + name + "\" already exists in\n" + where + "\nDo you want to replace it?";
  g.ShowMessageBox(text.c_str(), "Replace file", EMsgBoxType::YesNo,
                   [replace = std::move(replace)](EMsgBoxResult r) { replace(r == EMsgBoxResult::Yes); });
}

} // namespace iplug::igraphics
