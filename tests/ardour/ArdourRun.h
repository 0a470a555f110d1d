#pragma once
// Helpers for the tests that load the plug-ins into Ardour: its plug-in scanners and a headless Ardour
// session (session.lua beside this file) that puts Varo on a track and reads the track's meter.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/RunProgram.h"

namespace varo::test::ardour
{

namespace fs = std::filesystem;

inline const char* kLua = "/usr/bin/ardour7-lua";
inline const char* kVst3Scanner = "/usr/lib/ardour7/ardour-vst3-scanner";
inline const char* kVst2Scanner = "/usr/lib/ardour7/ardour-vst-scanner";

// What Ardour's programs run with, given to them alone: Ardour keeps its scan cache and settings in the home
// folder, and a fresh one keeps the machine's own out of the test; its libraries are found beside its
// programs.
inline std::vector<std::string> ArdourEnvironment(const fs::path& home)
{
  fs::create_directories(home);
  return {"HOME=" + home.string(), "LD_LIBRARY_PATH=/usr/lib/ardour7"};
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

// Runs the session script with "Peak Reduction" at the given value (in the range Ardour shows for the
// plug-in type) and returns the louder channel of the track's peak meter after a second of the sine, in
// dBFS; the log must show the insert and both meter readings.
inline double SessionPeakDb(const std::vector<std::string>& environment, const fs::path& work,
                            const std::string& pluginType, const std::string& name,
                            const std::string& peakReduction, const std::string& insertedLine)
{
  std::vector<std::string> session = environment;
  session.push_back("SESSION_DIR=" + (work / ("session-" + name)).string());
  session.push_back("PLUGIN_TYPE=" + pluginType);
  session.push_back("PEAK_REDUCTION=" + peakReduction);
  auto run = varo::test::runProgram(kLua, {VARO_ARDOUR_SESSION_SCRIPT}, work.string(), 60, session);
  const std::string log = run.out + run.err;
  EXPECT_NE(log.find(insertedLine), std::string::npos) << log;
  EXPECT_NE(log.find("rolling: true"), std::string::npos) << log;
  double loudest = -HUGE_VAL;
  for (const char* channel : {"track peak 0: ", "track peak 1: "})
  {
    const size_t at = log.find(channel);
    if (at == std::string::npos)
    {
      ADD_FAILURE() << "no meter reading\n" << log;
      return 0;
    }
    loudest = std::max(loudest, std::strtod(log.c_str() + at + std::strlen(channel), nullptr));
  }
  return loudest;
}

} // namespace varo::test::ardour
