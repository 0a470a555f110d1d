/*
 * Provides menus, text entry, message boxes and file prompts in two ways. InEditorUIProvider shows
 * the editor's own overlay controls. For file prompts it first tries an external dialog program
 * found on PATH and reads that program's answer through a non-blocking pipe polled on each
 * OnFrame; KillDialog ends such a child when a new prompt starts, on Detach and on destruction.
 * ScriptedUIProvider records each request and answers it from queued answers, with fallback
 * results when a queue is empty. In deferred mode its answers wait until Deliver.
 */
#include "platform/graphics/IUIProvider.h"

#include "platform/graphics/IFileDialogAnswer.h"
#include "platform/graphics/IFilePromptControl.h"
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
  g.GetModalUI().ShowPopupMenuControl(std::make_unique<IPopupMenuControl>(g, menu, bounds));
}

void InEditorUIProvider::ShowTextEntry(IGraphics& g, const IText& text, const IRECT& bounds,
                                       const std::string& str)
{
  auto entry = std::make_unique<ITextEntryControl>(
      text, bounds, str, [&g](const char* result) { g.SetTextEntryResult(result); });
  entry->SetGraphics(&g);
  g.GetModalUI().ShowTextEntryControl(std::move(entry));
}

void InEditorUIProvider::ShowMessageBox(IGraphics& g, const std::string& str, const std::string& caption,
                                        EMsgBoxType type)
{
  g.GetModalUI().ShowMessageBoxControl(std::make_unique<IMessageBoxControl>(g, str, caption, type));
}

namespace
{
std::string FindProgram(const char* name)
{
  const char* path = std::getenv("PATH");
  // Without PATH, the search falls back to /usr/bin and then /bin.
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // For example, "/a::/b" yields "/a", "" and "/b"; the empty entry is skipped rather than read as
  // the current directory.
  while (start <= dirs.size())
  {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty())
    {
      const std::string full = dir + "/" + name;
      // The first executable match wins.
      if (access(full.c_str(), X_OK) == 0) return full;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

} // namespace

void InEditorUIProvider::PromptForFile(IGraphics& g, EFileAction action, const std::string& ext,
                                       const std::string& fileName, const std::string& dir,
                                       const std::string& title)
{
  // Only one external dialog runs at a time, so any previous one is ended first.
  KillDialog();
  // For example, ext "wav" gives the filter "*.wav", and an empty ext gives "*".
  const std::string pattern = ext.empty() ? "*" : "*." + ext;
  const std::string folder = FileDialogFolder(dir);
  const std::string shownTitle = title.empty() ? (action == EFileAction::Save ? "Save file as" : "Open file") : title;
  // The dialog programs do not ask before replacing a file: the answer's own check does, once the
  // extension is on the name.
  std::vector<std::string> args;
  // zenity is preferred over kdialog; when neither is found, args stays empty and the editor's own
  // prompt is shown.
  if (std::string zenity = FindProgram("zenity"); !zenity.empty())
  {
    args = {zenity, "--file-selection", "--title=" + shownTitle, "--filename=" + folder + fileName,
            "--file-filter=" + pattern};
    if (action == EFileAction::Save) args.push_back("--save");
  }
  else if (std::string kdialog = FindProgram("kdialog"); !kdialog.empty())
  {
    args = {kdialog, "--title", shownTitle,
            action == EFileAction::Save ? "--getsavefilename" : "--getopenfilename", folder + fileName, pattern};
  }
  if (!args.empty())
  {
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child; the dup2 below gives the child only the
    // write end, as its stdout.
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
      // The parent closes its write end so that read reports end of file once the child closes its
      // stdout.
      close(fds[1]);
      if (rc == 0)
      {
        // Non-blocking, so reading in OnFrame never stalls a frame.
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        mDialogPid = pid;
        mDialogFd = fds[0];
        mDialogOutput.clear();
        mDialogAction = action;
        mDialogExt = ext;
        mDialogFolder = folder;
        return;
      }
      // The spawn failed: the read end is closed and the editor's own prompt is used instead.
      close(fds[0]);
    }
  }
  // No dialog program: the editor's own.
  g.GetModalUI().ShowFilePrompt(
      std::make_unique<IFilePromptControl>(g, action, ext, shownTitle, folder, fileName));
}

void InEditorUIProvider::OnFrame(IGraphics& g)
{
  if (mDialogFd < 0) return;
  char buf[512];
  // Drains all output available now, since the child may write its answer in several pieces.
  for (;;)
  {
    const ssize_t n = read(mDialogFd, buf, sizeof(buf));
    if (n > 0)
    {
      mDialogOutput.append(buf, static_cast<size_t>(n));
      continue;
    }
    // EAGAIN means the child has not finished yet, so the loop tries again on a later frame.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return; // still open
    // Reached on end of file (n == 0) or any other read error.
    break;                                                    // end of output
  }
  close(mDialogFd);
  mDialogFd = -1;
  int status = 0;
  waitpid(mDialogPid, &status, 0);
  mDialogPid = -1;
  std::string answer = mDialogOutput;
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  // A non-zero exit, for example a cancelled dialog, or a child killed by a signal, counts as no
  // file.
  if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) answer.clear();
  const IFileDialogAnswer a = CheckFileDialogAnswer(mDialogAction, mDialogExt, answer, mDialogFolder);
  if (a.kind != IFileDialogAnswer::EKind::File)
    g.SetFileDialogResult(std::string());
  else if (mDialogAction == EFileAction::Save && a.exists)
    AskToReplaceFile(g, a.path, [&g, path = a.path](bool yes) { g.SetFileDialogResult(yes ? path : std::string()); });
  else
    g.SetFileDialogResult(a.path);
}

void InEditorUIProvider::KillDialog()
{
  if (mDialogPid > 0)
  {
    kill(mDialogPid, SIGTERM);
    waitpid(mDialogPid, nullptr, 0);
  }
  if (mDialogFd >= 0) close(mDialogFd);
  // Both are reset, so a second call does nothing.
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
  // Each match adds 1, since the bool converts to 0 or 1.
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
    // The item states are copied as they were when the menu was asked for, so later changes to the
    // menu do not alter the record.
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
                                       const std::string& fileName, const std::string& dir,
                                       const std::string& title)
{
  Request r;
  r.kind = EKind::FileDialog;
  r.text = ext;
  r.caption = dir + fileName;
  r.title = title;
  r.fileAction = action;
  mRequests.push_back(std::move(r));
  Answer(g, EKind::FileDialog);
}

void ScriptedUIProvider::ShowParamContextMenu(IGraphics&, int paramIdx, float x, float y)
{
  Request r;
  r.kind = EKind::ParamContextMenu;
  // A zero-size rect at the click point; this request only records and never sets a result.
  r.bounds = IRECT(x, y, x, y);
  r.paramIdx = paramIdx;
  mRequests.push_back(std::move(r));
}

void ScriptedUIProvider::Answer(IGraphics& g, EKind kind)
{
  if (mDeferred)
  {
    // Only the kind is queued; the answer is taken from its queue when Deliver runs.
    mPending.push_back(kind);
    return;
  }
  switch (kind)
  {
  case EKind::Menu:
  {
    int idx = -1;
    // With no scripted answer left, -1 is delivered, as if the menu were dismissed.
    if (!mMenuAnswers.empty()) idx = mMenuAnswers.front(), mMenuAnswers.pop_front();
    g.SetPopupMenuResult(idx);
    break;
  }
  case EKind::TextEntry:
  {
    std::optional<std::string> text;
    if (!mTextAnswers.empty()) text = mTextAnswers.front(), mTextAnswers.pop_front();
    // With no scripted answer left, null is delivered.
    g.SetTextEntryResult(text ? text->c_str() : nullptr);
    break;
  }
  case EKind::MessageBox:
  {
    // With no scripted answer left, OK is delivered.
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
  // Deferral is turned off so that Answer responds immediately here, and restored afterwards.
  mDeferred = false;
  // The list is moved out first, so that requests made while these answers are delivered are
  // answered at once instead of being added to the list being walked.
  auto pending = std::move(mPending);
  // A moved-from vector is only valid, not guaranteed empty, so it is cleared.
  mPending.clear();
  for (EKind k : pending) Answer(g, k);
  mDeferred = deferred;
}

} // namespace iplug::igraphics
