#include "platform/graphics/IUIProvider.h"

#include "platform/graphics/IGraphics.h"
#include "platform/graphics/IOverlayControls.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace iplug::igraphics
{

// ---------------------------------------------------------------------------------------------
// In-editor provider

InEditorUIProvider::~InEditorUIProvider()
{
  KillDialog();
}

void InEditorUIProvider::ShowPopupMenu(IGraphics& g, IPopupMenu& menu, const IRECT& bounds)
{
  g.mPopupControl = std::make_unique<IPopupMenuControl>(g, menu, bounds);
}

void InEditorUIProvider::ShowTextEntry(IGraphics& g, const IText& text, const IRECT& bounds,
                                       const std::string& str)
{
  auto entry = std::make_unique<ITextEntryControl>(
      text, bounds, str, [&g](const char* result) { g.SetTextEntryResult(result); });
  entry->mGraphics = &g;
  g.mTextEntryControl = std::move(entry);
}

void InEditorUIProvider::ShowMessageBox(IGraphics& g, const std::string& str, const std::string& caption,
                                        EMsgBoxType type)
{
  g.mMsgBoxControl = std::make_unique<IMessageBoxControl>(g, str, caption, type);
}

namespace
{
std::string FindProgram(const char* name)
{
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size())
  {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty())
    {
      const std::string full = dir + "/" + name;
      if (access(full.c_str(), X_OK) == 0) return full;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

// A saved preset always carries its extension, however the name was typed.
std::string WithExtension(std::string path, const std::string& ext)
{
  if (!path.empty() && !ext.empty() &&
      (path.size() <= ext.size() + 1 || path.substr(path.size() - ext.size() - 1) != "." + ext))
    path += "." + ext;
  return path;
}
} // namespace

void InEditorUIProvider::PromptForFile(IGraphics& g, EFileAction action, const std::string& ext,
                                       const std::string& fileName, const std::string& dir)
{
  KillDialog();
  const std::string pattern = ext.empty() ? "*" : "*." + ext;
  const std::string start =
      dir.empty() ? std::string(std::getenv("HOME") ? std::getenv("HOME") : "/") + "/" : dir;
  std::vector<std::string> args;
  if (std::string zenity = FindProgram("zenity"); !zenity.empty())
  {
    args = {zenity, "--file-selection", "--filename=" + start + fileName, "--file-filter=" + pattern};
    if (action == EFileAction::Save) args.insert(args.end(), {"--save", "--confirm-overwrite"});
  }
  else if (std::string kdialog = FindProgram("kdialog"); !kdialog.empty())
  {
    args = {kdialog, action == EFileAction::Save ? "--getsavefilename" : "--getopenfilename",
            start + fileName, pattern};
  }
  if (!args.empty())
  {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) == 0)
    {
      posix_spawn_file_actions_t fa;
      posix_spawn_file_actions_init(&fa);
      posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      pid_t pid = -1;
      const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
      posix_spawn_file_actions_destroy(&fa);
      close(fds[1]);
      if (rc == 0)
      {
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        mDialogPid = pid;
        mDialogFd = fds[0];
        mDialogOutput.clear();
        mSaveExt = action == EFileAction::Save ? ext : std::string();
        return;
      }
      close(fds[0]);
    }
  }
  // No dialog program: the path is typed into a field over the editor.
  const IRECT canvas = g.GetBounds();
  const IRECT field = canvas.GetCentredInside(std::min(480.f, canvas.W() - 16.f), 26.f);
  const std::string saveExt = action == EFileAction::Save ? ext : std::string();
  auto entry = std::make_unique<ITextEntryControl>(
      IText(14.f), field, start + fileName,
      [&g, saveExt](const char* result)
      {
        std::unique_ptr<IControl> closing = std::move(g.mTextEntryControl);
        g.SetAllControlsDirty();
        g.SetFileDialogResult(WithExtension(result ? result : "", saveExt));
      });
  entry->mGraphics = &g;
  g.mTextEntryControl = std::move(entry);
}

void InEditorUIProvider::OnFrame(IGraphics& g)
{
  if (mDialogFd < 0) return;
  char buf[512];
  for (;;)
  {
    const ssize_t n = read(mDialogFd, buf, sizeof(buf));
    if (n > 0)
    {
      mDialogOutput.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return; // still open
    break;                                                    // end of output
  }
  close(mDialogFd);
  mDialogFd = -1;
  int status = 0;
  waitpid(mDialogPid, &status, 0);
  mDialogPid = -1;
  std::string path = mDialogOutput;
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) path.clear();
  g.SetFileDialogResult(WithExtension(path, mSaveExt));
}

void InEditorUIProvider::KillDialog()
{
  if (mDialogPid > 0)
  {
    kill(mDialogPid, SIGTERM);
    waitpid(mDialogPid, nullptr, 0);
  }
  if (mDialogFd >= 0) close(mDialogFd);
  mDialogPid = mDialogFd = -1;
}

void InEditorUIProvider::Detach(IGraphics&)
{
  KillDialog();
}

// ---------------------------------------------------------------------------------------------
// Scripted provider

size_t ScriptedUIProvider::Count(EKind kind) const
{
  size_t n = 0;
  for (const auto& r : mRequests) n += r.kind == kind;
  return n;
}

void ScriptedUIProvider::ShowPopupMenu(IGraphics& g, IPopupMenu& menu, const IRECT& bounds)
{
  Request r;
  r.kind = EKind::Menu;
  r.bounds = bounds;
  for (int i = 0; i < menu.NItems(); ++i)
  {
    const auto* item = menu.GetItem(i);
    r.items.push_back({item->GetText(), item->GetChecked(), item->GetEnabled(), item->GetIsSeparator()});
  }
  mRequests.push_back(std::move(r));
  Answer(g, EKind::Menu);
}

void ScriptedUIProvider::ShowTextEntry(IGraphics& g, const IText& text, const IRECT& bounds,
                                       const std::string& str)
{
  Request r;
  r.kind = EKind::TextEntry;
  r.bounds = bounds;
  r.text = str;
  r.textStyle = text;
  mRequests.push_back(std::move(r));
  Answer(g, EKind::TextEntry);
}

void ScriptedUIProvider::ShowMessageBox(IGraphics& g, const std::string& str, const std::string& caption,
                                        EMsgBoxType type)
{
  Request r;
  r.kind = EKind::MessageBox;
  r.text = str;
  r.caption = caption;
  r.msgBoxType = type;
  mRequests.push_back(std::move(r));
  Answer(g, EKind::MessageBox);
}

void ScriptedUIProvider::PromptForFile(IGraphics& g, EFileAction action, const std::string& ext,
                                       const std::string& fileName, const std::string& dir)
{
  Request r;
  r.kind = EKind::FileDialog;
  r.text = ext;
  r.caption = dir + fileName;
  r.fileAction = action;
  mRequests.push_back(std::move(r));
  Answer(g, EKind::FileDialog);
}

void ScriptedUIProvider::ShowParamContextMenu(IGraphics&, int paramIdx, float x, float y)
{
  Request r;
  r.kind = EKind::ParamContextMenu;
  r.bounds = IRECT(x, y, x, y);
  r.paramIdx = paramIdx;
  mRequests.push_back(std::move(r));
}

void ScriptedUIProvider::Answer(IGraphics& g, EKind kind)
{
  if (mDeferred)
  {
    mPending.push_back(kind);
    return;
  }
  switch (kind)
  {
  case EKind::Menu:
  {
    int idx = -1;
    if (!mMenuAnswers.empty()) idx = mMenuAnswers.front(), mMenuAnswers.pop_front();
    g.SetPopupMenuResult(idx);
    break;
  }
  case EKind::TextEntry:
  {
    std::optional<std::string> text;
    if (!mTextAnswers.empty()) text = mTextAnswers.front(), mTextAnswers.pop_front();
    g.SetTextEntryResult(text ? text->c_str() : nullptr);
    break;
  }
  case EKind::MessageBox:
  {
    EMsgBoxResult result = EMsgBoxResult::OK;
    if (!mMsgBoxAnswers.empty()) result = mMsgBoxAnswers.front(), mMsgBoxAnswers.pop_front();
    g.SetMessageBoxResult(result);
    break;
  }
  case EKind::FileDialog:
  {
    std::string path;
    if (!mFileAnswers.empty()) path = mFileAnswers.front(), mFileAnswers.pop_front();
    g.SetFileDialogResult(path);
    break;
  }
  case EKind::ParamContextMenu:
    break;
  }
}

void ScriptedUIProvider::Deliver(IGraphics& g)
{
  const bool deferred = mDeferred;
  mDeferred = false;
  auto pending = std::move(mPending);
  mPending.clear();
  for (EKind k : pending) Answer(g, k);
  mDeferred = deferred;
}

} // namespace iplug::igraphics
