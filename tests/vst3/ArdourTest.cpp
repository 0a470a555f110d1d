// Ardour's VST3 scanner and a headless Ardour session load the bundle.
#include <gtest/gtest.h>

#include "tests/ardour/ArdourRun.h"

using namespace varo::test::ardour;

TEST(Ardour, ScansOneEffectAndCompressesInAHeadlessSession)
{
#if defined(VARO_SANITIZED_BUILD)
  GTEST_SKIP() << "a sanitized bundle cannot be loaded into Ardour, which is not built with the sanitizer";
#endif
  if (!fs::exists(kVst3Scanner) || !fs::exists(kLua))
    GTEST_SKIP() << "Ardour is not installed (Debian package ardour)";

  // Ardour finds VST3 bundles in ~/.vst3.
  const fs::path work = fs::path(VARO_TEST_OUTPUT_DIR) / "ardour";
  // Clears the previous run's tree so that the bundle, home and session files are all made fresh.
  fs::remove_all(work);
  const fs::path home = work / "home";
  const fs::path bundle = home / ".vst3" / "BriselVaro.vst3";
  fs::create_directories(bundle.parent_path());
  fs::copy(VARO_VST3_BUNDLE, bundle, fs::copy_options::recursive);
  BackdateTree(bundle);
  const std::vector<std::string> environment = ArdourEnvironment(home);

  auto scan =
      varo::test::runProgram(kVst3Scanner, {"-f", "-v", bundle.string()}, work.string(), 60, environment);
  // Joins both output streams so that each check below sees everything the scanner printed, and so
  // does each failure message.
  const std::string said = scan.out + scan.err;
  EXPECT_NE(said.find("FactoryInfo: 'Brisel'"), std::string::npos) << said;
  EXPECT_NE(said.find("Class: 0 'Varo' 'Audio Module Class'"), std::string::npos) << said;
  // Only equal when "Found Plugin" appears once and that one is Varo. Two entries give different
  // positions. No entry gives npos on both sides, which the next check rules out.
  EXPECT_EQ(said.find("Found Plugin: Varo"), said.rfind("Found Plugin")) << said;
  EXPECT_NE(said.find("Found Plugin: Varo"), std::string::npos) << said;
  EXPECT_EQ(said.find("[ERROR]"), std::string::npos) << said;

  // The track's meter after a second of the same sine through Varo with "Peak Reduction" at 0 and at 100 %.
  const char* inserted = "inserted: Varo by Brisel, 19 parameters";
  const double open = SessionPeakDb(environment, work, "VST3", "pr0", "0", inserted);
  const double compressed = SessionPeakDb(environment, work, "VST3", "pr100", "100", inserted);
  EXPECT_GT(open, -40.0) << "the plug-in passes the sine at 0 %";
  // The peak must drop by more than 6 dB: an open peak of -10 dBFS needs the compressed peak below
  // -16 dBFS.
  EXPECT_LT(compressed, open - 6.0) << "compression at 100 %: " << compressed << " dBFS peak against "
                                    << open;
}
