// Runs varo-render as a user does and checks what it answers to each kind of fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "host/AudioFiles.h"
#include "tests/host/RunProgram.h"

namespace fs = std::filesystem;
using varo::test::runProgram;

namespace
{

std::string outPath(const std::string& name)
{
  return std::string(VARO_TEST_OUTPUT_DIR) + "/" + name;
}

struct ErrorCase
{
  std::vector<std::string> args;
  int exitCode;
  std::string message;
};

} // namespace

TEST(RenderProgram, EveryErrorGivesOneMessageAndNoOutput)
{
  // A valid stereo input of 100 silent frames. The test checks at its end that this file is
  // unchanged.
  std::string wav = outPath("input.wav");
  {
    std::vector<double> silence(2 * 100, 0.0);
    varo::host::WavWriter w(wav, 2, 48000);
    w.write(silence.data(), 100);
    w.close();
  }
  std::string text = outPath("notes.wav");
  std::ofstream(text) << "not audio";
  // The bundle has the expected directory but no shared library inside it, which leads to the
  // "holds no" message.
  std::string fakeBundle = outPath("Empty.vst3");
  fs::create_directories(fakeBundle + "/Contents/x86_64-linux");
  std::string out = outPath("must-not-exist.wav");

  // Exit code 2 marks a bad command line; 1 marks a fault found while opening a plug-in, an input
  // file or a state file.
  const std::vector<ErrorCase> cases = {
      {{}, 2, "no output file given"},
      {{"--block", "0", out}, 2, "--block needs a whole number"},
      {{"--bogus", out}, 2, "unknown option --bogus"},
      {{"--plugin", "/no/such/Thing.vst3", out}, 1, "no plug-in at /no/such/Thing.vst3"},
      {{"--plugin", text, out}, 1, "cannot load the plug-in"},
      {{"--plugin", fakeBundle, out}, 1, "holds no Contents/x86_64-linux/Empty.so"},
      {{"--plugin", "/lib/x86_64-linux-gnu/libm.so.6", out}, 1, "is no VST3 plug-in"},
      {{"--plugin", "/lib/x86_64-linux-gnu/libm.so.6", "--list"}, 1, "is no VST3 plug-in"},
      {{outPath("missing.wav"), out}, 1, "no such input file"},
      {{text, out}, 1, "is not a readable WAV file"},
      {{"--state-in", outPath("missing.state"), wav, out}, 1, "no such state file"},
      {{wav, wav}, 1, "the input and the output are the same file"},
  };
  for (const auto& c : cases)
  {
    auto r = runProgram(VARO_RENDER_EXE, c.args);
    std::string what = testing::PrintToString(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << what << "\n" << r.err;
    // rfind with a start position of 0 only matches at the beginning, so this checks that standard
    // error starts with the program name.
    EXPECT_EQ(r.err.rfind("varo-render: ", 0), 0u) << what << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << what << "\n" << r.err;
    // Exactly one newline means one message on one line.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << "\n" << r.err;
    // No case may leave even an empty output file behind.
    EXPECT_FALSE(fs::exists(out)) << what;
  }
  // The refused input is left as it was.
  EXPECT_EQ(varo::host::openWav(wav)->frames(), 100);
}

TEST(RenderProgram, HelpGoesToStandardOutput)
{
  // Help is no error: it exits with 0, prints to standard output and leaves standard error empty.
  auto r = runProgram(VARO_RENDER_EXE, {"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("usage: varo-render"), std::string::npos);
  EXPECT_TRUE(r.err.empty());
}
