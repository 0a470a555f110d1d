// Ardour's VST2 scanner and a headless Ardour session load the plug-in as a Linux VST.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/ardour/ArdourRun.h"

using namespace varo::test::ardour;

TEST(Vst2Ardour, ScansOneEffectAndCompressesInAHeadlessSession)
{
#if defined(VARO_SANITIZED_BUILD)
  GTEST_SKIP() << "a sanitized plug-in cannot be loaded into Ardour, which is not built with the sanitizer";
#endif
  if (!fs::exists(kVst2Scanner) || !fs::exists(kLua))
    GTEST_SKIP() << "Ardour is not installed (Debian package ardour)";

  // The plug-in where Linux hosts look for it, ~/.vst, and Ardour told to look there.
  const fs::path work = fs::path(VARO_TEST_OUTPUT_DIR) / "ardour";
  fs::remove_all(work);
  const fs::path home = work / "home";
  const fs::path plugin = home / ".vst" / "BriselVaro-vst2_x64.so";
  fs::create_directories(plugin.parent_path());
  fs::copy_file(VARO_VST2_LIBRARY, plugin);
  BackdateTree(plugin);
  fs::create_directories(home / ".config" / "ardour7");
  std::ofstream(home / ".config" / "ardour7" / "config")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>\n"
      << "    <Option name=\"plugin-path-lxvst\" value=\"" << plugin.parent_path().string() << "\"/>\n"
      << "  </Config>\n</Ardour>\n";
  const std::vector<std::string> environment = ArdourEnvironment(home);

  auto scan =
      varo::test::runProgram(kVst2Scanner, {"-f", "-v", plugin.string()}, work.string(), 60, environment);
  const std::string said = scan.out + scan.err;
  EXPECT_NE(said.find("Found Plugin: 'gSx9' Varo"), std::string::npos) << said; // the id read back to front
  EXPECT_EQ(said.find("Found Plugin"), said.rfind("Found Plugin")) << said;
  EXPECT_NE(said.find("name=\"Varo\" creator=\"Brisel\" category=\"Effect\""), std::string::npos) << said;
  EXPECT_NE(said.find("n_inputs=\"2\" n_outputs=\"2\""), std::string::npos) << said;
  EXPECT_EQ(said.find("[ERROR]"), std::string::npos) << said;

  // The track's meter after a second of the same sine through Varo with "Peak Reduction" at 0 and at 100 %
  // (Ardour shows VST2 values as 0..1).
  const char* inserted = "inserted: Varo by Brisel, 18 parameters";
  const double open = SessionPeakDb(environment, work, "LXVST", "pr0", "0", inserted);
  const double compressed = SessionPeakDb(environment, work, "LXVST", "pr100", "1", inserted);
  EXPECT_GT(open, -40.0) << "the plug-in passes the sine at 0 %";
  EXPECT_LT(compressed, open - 6.0) << "compression at 100 %: " << compressed << " dBFS peak against "
                                    << open;
}
