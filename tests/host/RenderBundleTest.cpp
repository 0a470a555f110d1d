// varo-render with the bundle built beside it: parameters, state files and the rendered audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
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

// A folder of its own for a test that looks at every file in it, emptied first.
std::string freshFolder(const std::string& name)
{
  const std::string folder = outPath(name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

std::set<std::string> namesIn(const std::string& folder)
{
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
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
  const std::string nowhere = outPath("no/such/folder/out.wav");
  auto r = runProgram(VARO_RENDER_EXE, {in, nowhere});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("cannot write the output " + nowhere + ": No such file or directory"),
            std::string::npos)
      << r.err;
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
  fs::remove(outPath("with_editor.wav")); // the demo goes only into a file that does not exist yet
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
  const std::string nowhere = outPath("no/such/folder/editor.png");
  auto r = runProgram(VARO_RENDER_EXE, {"--editor-png", nowhere});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("cannot write the editor picture " + nowhere + ": No such file or directory"),
            std::string::npos)
      << r.err;
}

// With one file named, varo-render renders its demo into it: a user who meant "process this file" must not
// lose the file. Nothing is written then, not even the editor picture.
TEST(RenderBundle, TheOneFileFormLeavesAFileThatExistsAsItIs)
{
  const std::string folder = freshFolder("one-file");
  const std::string song = writeSine("one-file/song.wav", 2, 44100, 0.2, 330, 0.5);
  const std::string link = folder + "/link.wav";
  fs::create_symlink("song.wav", link);
  const std::string before = varo::test::slurp(song);
  const std::string picture = folder + "/editor.png";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {song}, {"--quiet", "--set", "Gain=60", song}, {"--editor-png", picture, song}, {link}})
  {
    const std::string named = args.back();
    auto r = runProgram(VARO_RENDER_EXE, args);
    const std::string what = testing::PrintToString(args);
    EXPECT_EQ(r.exitCode, 2) << what << "\n" << r.err;
    EXPECT_EQ(r.err.rfind("varo-render: " + named + " already exists", 0), 0u) << what << "\n" << r.err;
    EXPECT_NE(r.err.find("varo-render " + named + " OUT.wav"), std::string::npos) << what << "\n" << r.err;
    EXPECT_NE(r.err.find("to render the demo, name a file that does not exist yet"), std::string::npos)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << "\n" << r.err;
    EXPECT_TRUE(varo::test::slurp(song) == before) << what << ": the file was changed";
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(namesIn(folder), (std::set<std::string>{"song.wav", "link.wav"}));
  // A name that is still free gets the demo.
  auto r = runProgram(VARO_RENDER_EXE, {"--quiet", folder + "/demo.wav"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_GT(varo::host::openWav(folder + "/demo.wav")->frames(), 0);
}

// A render that breaks off after it began (here the system refuses to let a file grow past 128 KiB, as a
// full disk refuses) leaves the output, the state file and the editor picture that were there as they were,
// and no temporary file.
TEST(RenderBundle, ARenderThatFailsPartWayLeavesEveryOutputAsItWas)
{
  const std::string in = writeSine("part-way-in.wav", 2, 48000, 2.0, 220, 0.5); // 750 KiB of output
  const std::string folder = freshFolder("part-way");
  const std::string out = folder + "/out.wav", state = folder + "/out.state", picture = folder + "/out.png";
  std::ofstream(out, std::ios::binary) << "the user's earlier render";
  std::ofstream(state, std::ios::binary) << "the user's earlier state";
  std::ofstream(picture, std::ios::binary) << "the user's earlier picture";
  // The limit holds for varo-render alone; a write past it fails with EFBIG instead of ending the program.
  auto r = runProgram("/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 256 && exec \"$0\" \"$@\"", VARO_RENDER_EXE,
                                  "--quiet", "--state-out", state, "--editor-png", picture, in, out});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("varo-render: cannot write the output " + out + ": File too large"), std::string::npos)
      << r.err;
  EXPECT_EQ(varo::test::slurp(out), "the user's earlier render");
  EXPECT_EQ(varo::test::slurp(state), "the user's earlier state");
  EXPECT_EQ(varo::test::slurp(picture), "the user's earlier picture");
  EXPECT_EQ(namesIn(folder), (std::set<std::string>{"out.wav", "out.state", "out.png"}));
}

// An output named through a link is written where a plain write goes: the file the link leads to is
// replaced (the link stays a link), keeps its permissions, and a link that leads to no file yet makes it. A
// file with a second name (a hard link) is rewritten where it is, so that both names see the new render.
TEST(RenderBundle, AnOutputNamedThroughALinkReplacesTheFileItLeadsTo)
{
  const std::string in = writeSine("link-in.wav", 1, 48000, 0.1, 440, 0.5);
  const std::string folder = freshFolder("links");
  std::ofstream(folder + "/song.wav") << "old";
  fs::permissions(folder + "/song.wav", fs::perms(0640));
  fs::create_symlink("song.wav", folder + "/link.wav");
  fs::create_symlink("made.state", folder + "/state.link");
  std::ofstream(folder + "/plain").close(); // the permissions a plain write gives a new file

  auto r = runProgram(VARO_RENDER_EXE,
                      {"--quiet", "--state-out", folder + "/state.link", in, folder + "/link.wav"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(fs::read_symlink(folder + "/link.wav"), "song.wav");
  EXPECT_EQ(fs::read_symlink(folder + "/state.link"), "made.state");
  EXPECT_EQ(varo::host::openWav(folder + "/song.wav")->frames(), 4800);
  EXPECT_EQ(fs::status(folder + "/song.wav").permissions(), fs::perms(0640));
  EXPECT_GT(fs::file_size(folder + "/made.state"), 0u);
  EXPECT_EQ(fs::status(folder + "/made.state").permissions(), fs::status(folder + "/plain").permissions());
  EXPECT_EQ(namesIn(folder),
            (std::set<std::string>{"song.wav", "link.wav", "state.link", "made.state", "plain"}));

  // The old content is longer than the render, so what a rewrite leaves beyond it shows too.
  std::ofstream(folder + "/take.wav") << std::string(100000, 'x');
  fs::create_hard_link(folder + "/take.wav", folder + "/second.wav");
  r = runProgram(VARO_RENDER_EXE, {"--quiet", in, folder + "/take.wav"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(fs::hard_link_count(folder + "/second.wav"), 2u);
  EXPECT_EQ(varo::host::openWav(folder + "/second.wav")->frames(), 4800);
  EXPECT_LT(fs::file_size(folder + "/second.wav"), 100000u);
  EXPECT_EQ(namesIn(folder).size(), 7u);
}

// A WAV file cut short (a copy that stopped) is rendered as far as it goes, and said so with both counts.
TEST(RenderBundle, AWavThatEndsBeforeItsHeaderSaysIsRenderedWithAWarning)
{
  const std::string whole = writeSine("whole.wav", 2, 48000, 1.0, 440, 0.5);
  const std::string cut = outPath("cut.wav");
  fs::copy_file(whole, cut, fs::copy_options::overwrite_existing);
  // 0.38 s of the second's frames are left, and half a frame.
  fs::resize_file(cut, fs::file_size(whole) - (48000 - 18240) * 2 * 4 - 4);
  const std::int64_t readable = varo::host::openWav(cut)->frames();
  ASSERT_EQ(readable, 18239);

  auto r = runProgram(VARO_RENDER_EXE, {"--quiet", cut, outPath("cut-out.wav")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err,
            "varo-render: warning: " + cut +
                " ends before its header says: the header gives 48000 frames, 18239 could be read; the "
                "readable part was rendered\n");
  EXPECT_EQ(varo::host::openWav(outPath("cut-out.wav"))->frames(), readable);

  auto w = runProgram(VARO_RENDER_EXE, {"--quiet", whole, outPath("whole-out.wav")});
  EXPECT_EQ(w.exitCode, 0) << w.err;
  EXPECT_EQ(w.err, "");
}
