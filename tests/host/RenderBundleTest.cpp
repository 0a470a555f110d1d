// varo-render with the bundle built beside it: parameters, state files and the rendered audio.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <tuple>

#include <cairo.h>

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

std::vector<double> readAll(const std::string& path, int& channels)
{
  auto src = varo::host::openWav(path);
  channels = src->channels();
  std::vector<double> all(static_cast<std::size_t>(src->frames() * channels));
  src->read(all.data(), src->frames());
  return all;
}

std::string writeSine(const std::string& name, int channels, int rate, double seconds, double freq,
                      double amp)
{
  std::string path = outPath(name);
  const auto frames = static_cast<std::int64_t>(seconds * rate);
  std::vector<double> s(static_cast<std::size_t>(frames * channels));
  for (std::int64_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      s[static_cast<std::size_t>(i * channels + c)] =
          amp * std::sin(2 * M_PI * freq * static_cast<double>(i) / rate);
  varo::host::WavWriter w(path, channels, rate);
  w.write(s.data(), frames);
  w.close();
  return path;
}

} // namespace

TEST(RenderBundle, ParameterNamesAndValuesAreCheckedBeforeAnythingIsWritten)
{
  std::string in = writeSine("short.wav", 2, 48000, 0.1, 440, 0.5);
  std::string out = outPath("refused.wav");
  fs::remove(out); // a file left by an earlier run would hide a render that should not have happened
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Loudness=3", "unknown parameter \"Loudness\""},
      {"Mode=Loud", "bad value \"Loud\" for \"Mode\" (one of: \"Stereo\" \"Dual mono\" \"Mid\" \"Side\")"},
      {"Peak Reduction=150", "out of range for \"Peak Reduction\" (0 to 100 %)"},
      {"Input=-61 dB", "out of range for \"Input\""},
      {"Input=much", "bad value \"much\" for \"Input\""},
      {"Gain=", "no value given for \"Gain\""},
      // Numbers too large for a double are out of range, not clamped to the top of it.
      {"Gain=" + std::string(400, '9'), "out of range for \"Gain\" (0 to 100 %)"},
      {"Gain=1e999 %", "out of range for \"Gain\" (0 to 100 %)"},
      {"Gain=inf", "out of range for \"Gain\""},
      {"Gain=+ 5", "bad value \"+ 5\" for \"Gain\""},
      // A text is handed to the plug-in's parser whole or not at all: never cut, nor ended early by bytes
      // that are no UTF-8 (an overlong NUL).
      {"Mode=Mid" + std::string(200, ' ') + "x", "bad value \"Mid"},
      {"Gain=50 \xC0\x80%", "bad value \"50"},
  };
  for (const auto& [set, message] : cases)
  {
    auto r = runProgram(VARO_RENDER_EXE, {"--set", set, in, out});
    EXPECT_EQ(r.exitCode, 1) << set << "\n" << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos) << set << "\n" << r.err;
    EXPECT_FALSE(fs::exists(out)) << set;
  }
  auto r = runProgram(VARO_RENDER_EXE, {in, outPath("no/such/folder/out.wav")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
}

// Blanks around a value and a leading plus sign are read alike in every option and on every path.
TEST(RenderBundle, ValuesAreReadAlikeWithBlanksAndSigns)
{
  std::string in = writeSine("blanks.wav", 1, 48000, 0.05, 440, 0.5);
  const auto stateAfter = [&](std::vector<std::string> args)
  {
    const std::string state = outPath("blanks.state");
    fs::remove(state);
    args.insert(args.end(), {"--quiet", "--state-out", state, in, outPath("blanks-out.wav")});
    auto r = runProgram(VARO_RENDER_EXE, args);
    EXPECT_EQ(r.exitCode, 0) << testing::PrintToString(args) << "\n" << r.err;
    std::ifstream f(state, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  const std::string plain = stateAfter({"--block", "64", "--set", "Gain=55", "--set", "Input=-6 dB"});
  ASSERT_FALSE(plain.empty());
  for (const auto& [block, gain, input] :
       {std::tuple{" 64", " 55", "-6dB "}, {"+64", "+55", " -6 DB"}, {"\t64 ", "+55 %\n", "\t-6.0 dB"}})
    EXPECT_EQ(stateAfter({"--block", block, "--set", std::string("Gain=") + gain, "--set",
                          std::string("Input=") + input}),
              plain)
        << block << gain << input;
}

TEST(RenderBundle, ListShowsEveryParameterWithRangeDefaultAndUnit)
{
  auto r = runProgram(VARO_RENDER_EXE, {"--list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* line :
       {"\"Peak Reduction\"", "0 to 100 %", "default 21 %", "Stereo | Dual mono | Mid | Side", "-60 to 30 dB",
        "default 0.0 VU", "-20 to 0 in steps of 1", "(host bypass)"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 20); // a title and 19 parameters
}

TEST(RenderBundle, TheOutputIsAlignedWithTheInputAndReported)
{
  // "Bypass" on leaves only the oversampler's path: with the latency removed the output is the input.
  std::string in = writeSine("bypass-in.wav", 1, 44100, 0.5, 100, 0.5);
  std::string out = outPath("bypass-out.wav");
  for (const char* size : {"--32", "--64"})
  {
    auto r = runProgram(VARO_RENDER_EXE, {"--set", "Bypass=on", "--block", "333", size, in, out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("latency:   5 samples"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("input  level: peak -6.02 dBFS"), std::string::npos) << r.out;
    int chIn = 0, chOut = 0;
    std::vector<double> a = readAll(in, chIn), b = readAll(out, chOut);
    ASSERT_EQ(chOut, 1);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 200; i < a.size() - 200; ++i)
      ASSERT_NEAR(b[i], a[i], 2e-3) << size << " frame " << i;
  }
}

TEST(RenderBundle, StateFilesCarryTheSettingsFromOneRunToTheNext)
{
  std::string in = writeSine("loud.wav", 2, 48000, 1.0, 220, 0.9);
  std::string first = outPath("first.state"), second = outPath("second.state");
  auto a = runProgram(VARO_RENDER_EXE, {"--quiet", "--set", "Peak Reduction=80", "--set", "mode=side",
                                        "--state-out", first, in, outPath("a.wav")});
  ASSERT_EQ(a.exitCode, 0) << a.err;
  EXPECT_TRUE(a.out.empty());
  auto b = runProgram(VARO_RENDER_EXE, {"--state-in", first, "--state-out", second, in, outPath("b.wav")});
  ASSERT_EQ(b.exitCode, 0) << b.err;
  int ch = 0;
  EXPECT_EQ(readAll(outPath("a.wav"), ch), readAll(outPath("b.wav"), ch));
  std::ifstream f1(first, std::ios::binary), f2(second, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f1), {}),
            std::string(std::istreambuf_iterator<char>(f2), {}));

  // Compression shows in the report; a damaged state file is refused.
  EXPECT_NE(b.out.find("gain reduction (input minus output"), std::string::npos) << b.out;
  std::string broken = outPath("broken.state");
  std::ofstream(broken) << "{\"not\": \"a state\"}";
  auto c = runProgram(VARO_RENDER_EXE, {"--state-in", broken, in, outPath("c.wav")});
  EXPECT_EQ(c.exitCode, 1);
  EXPECT_NE(c.err.find("the plug-in refused the state in"), std::string::npos) << c.err;
  EXPECT_FALSE(fs::exists(outPath("c.wav")));
}

TEST(RenderBundle, DrawsTheEditorAfterTheRenderAtTheAskedScale)
{
  struct Case
  {
    std::vector<std::string> args;
    int width, height;
  } cases[] = {
      {{"--editor-png", outPath("editor_x1.png")}, 800, 300},
      {{"--quiet", "--editor-png", outPath("editor_x2.png"), "--scale", "2", outPath("with_editor.wav")},
       1600,
       600}};
  for (const Case& c : cases)
  {
    auto r = runProgram(VARO_RENDER_EXE, c.args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    cairo_surface_t* png = cairo_image_surface_create_from_png(c.args[c.args.size() == 2 ? 1 : 2].c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), c.width);
    EXPECT_EQ(cairo_image_surface_get_height(png), c.height);
    // The demo played through: the input meter's first bar is lit in the accent colour at its left end.
    cairo_surface_flush(png);
    const float s = c.width / 800.f;
    const auto* row =
        cairo_image_surface_get_data(png) + static_cast<int>(258 * s) * cairo_image_surface_get_stride(png);
    uint32_t px = 0;
    std::memcpy(&px, row + static_cast<int>(20 * s) * 4, 4);
    EXPECT_EQ(px, 0xFFFFCD43u) << std::hex << px;
    cairo_surface_destroy(png);
  }
  EXPECT_TRUE(fs::exists(outPath("with_editor.wav")));
  auto r = runProgram(VARO_RENDER_EXE, {"--editor-png", outPath("no/such/folder/editor.png")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("could not be written"), std::string::npos) << r.err;
}
