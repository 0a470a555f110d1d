// A real host that no one here wrote: Ardour's VST3 scanner and a headless Ardour session load the bundle.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "host/AudioFiles.h"
#include "tests/host/RunProgram.h"

namespace fs = std::filesystem;

namespace
{

const char* kScanner = "/usr/lib/ardour7/ardour-vst3-scanner";
const char* kLua = "/usr/bin/ardour7-lua";

// RMS in dBFS of the second half of a file (the first half holds the start-up of backend and plug-in).
double laterRmsDb(const std::string& path)
{
  auto src = varo::host::openWav(path);
  std::vector<double> all(static_cast<std::size_t>(src->frames() * src->channels()));
  src->read(all.data(), src->frames());
  double sum = 0;
  for (std::size_t i = all.size() / 2; i < all.size(); ++i) sum += all[i] * all[i];
  return 10 * std::log10(sum / static_cast<double>(all.size() - all.size() / 2) + 1e-300);
}

} // namespace

TEST(Ardour, ScansOneEffectAndCompressesInAHeadlessSession)
{
#if defined(VARO_SANITIZED_BUILD)
  GTEST_SKIP() << "a sanitized bundle cannot be loaded into Ardour, which is not built with the sanitizer";
#endif
  if (!fs::exists(kScanner) || !fs::exists(kLua))
    GTEST_SKIP() << "Ardour is not installed (Debian package ardour)";

  // Ardour finds VST3 bundles in ~/.vst3 and keeps its scan cache and settings in the home folder: a fresh
  // one keeps the machine's own out of the test.
  const fs::path work = fs::path(VARO_TEST_OUTPUT_DIR) / "ardour";
  fs::remove_all(work);
  const fs::path home = work / "home";
  const fs::path bundle = home / ".vst3" / "BriselVaro.vst3";
  fs::create_directories(bundle.parent_path());
  fs::copy(VARO_VST3_BUNDLE, bundle, fs::copy_options::recursive);
  // Ardour trusts its scan cache only when it is newer than the module; a copy made in the same second as
  // the scan would look changed and be skipped.
  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& entry : fs::recursive_directory_iterator(bundle)) fs::last_write_time(entry.path(), past);
  fs::last_write_time(bundle, past);
  setenv("HOME", home.c_str(), 1);
  setenv("LD_LIBRARY_PATH", "/usr/lib/ardour7", 1);

  auto scan = varo::test::runProgram(kScanner, {"-f", "-v", bundle.string()}, work.string(), 60);
  const std::string said = scan.out + scan.err;
  EXPECT_NE(said.find("FactoryInfo: 'Brisel'"), std::string::npos) << said;
  EXPECT_NE(said.find("Class: 0 'Varo' 'Audio Module Class'"), std::string::npos) << said;
  EXPECT_EQ(said.find("Found Plugin: Varo"), said.rfind("Found Plugin")) << said;
  EXPECT_NE(said.find("Found Plugin: Varo"), std::string::npos) << said;
  EXPECT_EQ(said.find("[ERROR]"), std::string::npos) << said;

  // The same sine through Varo with "Peak Reduction" at 0 and at 100 %.
  double rms[2] = {0, 0};
  const int settings[2] = {0, 100};
  for (int k = 0; k < 2; ++k)
  {
    const std::string name = "pr" + std::to_string(settings[k]);
    setenv("SESSION_DIR", (work / ("session-" + name)).c_str(), 1);
    setenv("EXPORT_DIR", (work / "export").c_str(), 1);
    setenv("EXPORT_NAME", name.c_str(), 1);
    setenv("PEAK_REDUCTION", std::to_string(settings[k]).c_str(), 1);
    auto run = varo::test::runProgram(kLua, {VARO_ARDOUR_SESSION_SCRIPT}, work.string(), 60);
    const std::string log = run.out + run.err;
    EXPECT_NE(log.find("inserted: Varo by Brisel, 19 parameters"), std::string::npos) << log;
    EXPECT_NE(log.find("export ok: true"), std::string::npos) << log;
    const fs::path exported = work / "export" / (name + ".wav");
    ASSERT_TRUE(fs::exists(exported)) << log;
    rms[k] = laterRmsDb(exported.string());
  }
  EXPECT_GT(rms[0], -40.0) << "the plug-in passes the sine at 0 %";
  EXPECT_LT(rms[1], rms[0] - 3.0) << "compression at 100 %: " << rms[1] << " dBFS against " << rms[0];
}
