#pragma once
// For the programs that play a host unloading the plug-in and then going on as hosts do (run in a process of
// their own by the suites, so that a crash is a failure and not the end of the test program): what the host
// does after the unload, and running such a program.

#include "tests/harness/HostContract.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace varo::test
{

// Draws text with cairo as a toolkit host does, in so many fonts and sizes that cairo's caches of released
// fonts turn over, then empties them, and fontconfig's, as a host that ends: any font the plug-in left with
// cairo is destroyed now.
inline void DrawTextAsAHostDoes()
{
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 50);
  cairo_t* cr = cairo_create(surface);
  for (const char* family : {"sans-serif", "serif", "monospace"})
    for (int size = 4; size < 200; ++size)
    {
      cairo_select_font_face(cr, family, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
      cairo_set_font_size(cr, size);
      cairo_move_to(cr, 1, 40);
      cairo_show_text(cr, "Host text");
    }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  cairo_debug_reset_static_data();
  FcFini();
}

// No thread of the plug-in's is left in the process.
inline bool NoThreadOfThePlugin()
{
  for (const std::string& name : ProcessThreadNames())
    if (name == "varo-idle") return false;
  return true;
}

// The host's side of letting the last instance go from inside a call the plug-in made on its own thread and
// unloading the plug-in while that call returns. The call (on the plug-in's thread) lets the instance go,
// then waits until the host's main thread has unloaded the library or is waiting inside the unload for the
// plug-in's thread; either way the thread goes on only as far as the library lets it.
class UnloadWhileACallReturns
{
public:
  UnloadWhileACallReturns() : mMainThread(gettid()) {}

  // In the callback: true for the first call on the plug-in's own thread, which then lets the instance go
  // and calls Return.
  bool FirstCallOnThePluginsThread() { return ThreadName() == "varo-idle" && !mTaken.exchange(true); }
  void Return()
  {
    mLetGo = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!mUnloaded && !(mUnloading && MainThreadWaits()) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // On the main thread: waits until that call has let the instance go; false when the plug-in made no call
  // on its thread in time.
  bool WaitForTheCall()
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!mLetGo && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return mLetGo;
  }
  // Around the host's unload (module exit and closing the library).
  template <class Call> void Unload(Call&& unload)
  {
    mUnloading = true;
    unload();
    mUnloaded = true;
  }

private:
  // The main thread waits (in the kernel) rather than runs.
  bool MainThreadWaits() const
  {
    std::ifstream stat("/proc/self/task/" + std::to_string(mMainThread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
  }

  pid_t mMainThread;
  std::atomic<bool> mTaken{false}, mLetGo{false}, mUnloading{false}, mUnloaded{false};
};

// What a program run by RunChild ended with: its exit code, or the signal that ended it.
struct ChildEnd
{
  int exitCode = -1;
  int signal = 0;
  bool Clean() const { return signal == 0 && exitCode == 0; }
};

inline ChildEnd RunChild(const std::vector<std::string>& args)
{
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ChildEnd end;
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return end;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return end;
  if (WIFEXITED(status)) end.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

} // namespace varo::test
