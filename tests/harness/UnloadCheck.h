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
