#pragma once
// Helpers for the tests that run a real host no one here wrote: Ardour's plug-in scanners and a headless
// Ardour session (session.lua beside this file) that puts Varo on a track and exports what it makes.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/AudioFiles.h"
#include "tests/host/RunProgram.h"

namespace varo::test::ardour
{

namespace fs = std::filesystem;

inline const char* kLua = "/usr/bin/ardour7-lua";
inline const char* kVst3Scanner = "/usr/lib/ardour7/ardour-vst3-scanner";
inline const char* kVst2Scanner = "/usr/lib/ardour7/ardour-vst-scanner";

// Ardour keeps its scan cache and settings in the home folder: a fresh one keeps the machine's own out of
// the test. Its libraries are found beside its programs.
inline void UseHome(const fs::path& home)
{
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("LD_LIBRARY_PATH", "/usr/lib/ardour7", 1);
}

// Ardour trusts its scan cache only when it is newer than the module; a copy made in the same second as
// the scan would look changed and be skipped.
inline void BackdateTree(const fs::path& path)
{
  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
  if (fs::is_directory(path))
    for (const auto& entry : fs::recursive_directory_iterator(path)) fs::last_write_time(entry.path(), past);
  fs::last_write_time(path, past);
}

// RMS in dBFS of the second half of a file (the first half holds the start-up of backend and plug-in).
inline double LaterRmsDb(const std::string& path)
{
  auto src = varo::host::openWav(path);
  std::vector<double> all(static_cast<std::size_t>(src->frames() * src->channels()));
  src->read(all.data(), src->frames());
  double sum = 0;
  for (std::size_t i = all.size() / 2; i < all.size(); ++i) sum += all[i] * all[i];
  return 10 * std::log10(sum / static_cast<double>(all.size() - all.size() / 2) + 1e-300);
}

// Runs the session script with "Peak Reduction" at the given value (in the range Ardour shows for the
// plug-in type) and returns the exported file's later RMS; the log must show the insert and the export.
inline double SessionRmsDb(const fs::path& work, const std::string& pluginType, const std::string& name,
                           const std::string& peakReduction, const std::string& insertedLine)
{
  setenv("SESSION_DIR", (work / ("session-" + name)).c_str(), 1);
  setenv("EXPORT_DIR", (work / "export").c_str(), 1);
  setenv("EXPORT_NAME", name.c_str(), 1);
  setenv("PLUGIN_TYPE", pluginType.c_str(), 1);
  setenv("PEAK_REDUCTION", peakReduction.c_str(), 1);
  auto run = varo::test::runProgram(kLua, {VARO_ARDOUR_SESSION_SCRIPT}, work.string(), 60);
  const std::string log = run.out + run.err;
  EXPECT_NE(log.find(insertedLine), std::string::npos) << log;
  EXPECT_NE(log.find("export ok: true"), std::string::npos) << log;
  const fs::path exported = work / "export" / (name + ".wav");
  if (!fs::exists(exported))
  {
    ADD_FAILURE() << "nothing exported\n" << log;
    return 0;
  }
  return LaterRmsDb(exported.string());
}

} // namespace varo::test::ardour
