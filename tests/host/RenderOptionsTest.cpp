/*
 * Tests parseOptions, which turns a list of argument strings into a RenderOptions or throws
 * UsageError. The first three tests check where files, options and their values land and which
 * defaults apply. The fourth checks that numbers written in different ways give the same value.
 * The last checks that bad command lines give a UsageError whose message contains the expected
 * words.
 */
#include <gtest/gtest.h>

#include "host/RenderOptions.h"

using varo::host::parseOptions;
using varo::host::RenderOptions;
using varo::host::UsageError;

TEST(RenderOptions, ParsesFilesAndOptions)
{
  // A value can follow its option as the next argument or be joined to it with '=', and both forms
  // are mixed here.
  RenderOptions o =
      parseOptions({"--set", "Peak Reduction=60", "--set=Mode=Mid", "--block", "64", "--32", "--state-in",
                    "a.state", "--state-out=b.state", "--quiet", "in.wav", "out.wav"});
  EXPECT_EQ(o.input, "in.wav");
  EXPECT_EQ(o.output, "out.wav");
  ASSERT_EQ(o.sets.size(), 2u);
  EXPECT_EQ(o.sets[0], (std::pair<std::string, std::string>{"Peak Reduction", "60"}));
  // Only the first '=' separates the name: the value may hold one.
  EXPECT_EQ(o.sets[1], (std::pair<std::string, std::string>{"Mode", "Mid"}));
  EXPECT_EQ(o.block, 64);
  // "--32" clears use64, which defaults to true in the next test.
  EXPECT_FALSE(o.use64);
  EXPECT_EQ(o.stateIn, "a.state");
  EXPECT_EQ(o.stateOut, "b.state");
  EXPECT_TRUE(o.quiet);
}

TEST(RenderOptions, OneFileIsTheOutputOfTheDemo)
{
  // With a single file name, that file is the output and no input is read.
  RenderOptions o = parseOptions({"out.wav"});
  EXPECT_TRUE(o.input.empty());
  EXPECT_EQ(o.output, "out.wav");
  EXPECT_TRUE(o.use64);
  EXPECT_EQ(o.block, 512);
  EXPECT_TRUE(parseOptions({"--list"}).list); // listing needs no file
  // "--" ends the options, so a later name that starts with '-' is still taken as a file.
  EXPECT_EQ(parseOptions({"--", "-odd.wav"}).output, "-odd.wav");
  // 65536 is the largest block accepted; 65537 is refused among the bad cases below.
  EXPECT_EQ(parseOptions({"--block", "65536", "o.wav"}).block, 65536);
  EXPECT_EQ(parseOptions({"--set", "Gain=a=b", "o.wav"}).sets[0].second, "a=b");
}

TEST(RenderOptions, AnEditorPictureNeedsNoAudioFile)
{
  // Asking only for an editor picture needs no output file, and the scale then defaults to 1.
  RenderOptions o = parseOptions({"--editor-png", "out/editor.png"});
  EXPECT_EQ(o.editorPng, "out/editor.png");
  EXPECT_TRUE(o.output.empty());
  EXPECT_EQ(o.editorScale, 1.f);
  o = parseOptions({"--editor-png=e.png", "--scale", "2", "in.wav", "out.wav"});
  EXPECT_EQ(o.editorScale, 2.f);
  EXPECT_EQ(o.output, "out.wav");
  // --scale may come before --editor-png, so the check that --scale has a picture to apply to must
  // happen only after every argument has been read.
  EXPECT_EQ(parseOptions({"--scale=0.5", "--editor-png", "e.png"}).editorScale, 0.5f);
}

// Every number on the command line is read alike: blanks around it and a leading plus sign change nothing.
TEST(RenderOptions, NumbersAreReadAlike)
{
  // "64.0" and "6.4e1" count as the whole number 64; a fraction such as "64.5" is refused below.
  for (const char* text : {"64", " 64", "64 ", "+64", "\t+64\n", "64.0", "6.4e1"})
  {
    EXPECT_EQ(parseOptions({"--block", text, "o.wav"}).block, 64) << '"' << text << '"';
    EXPECT_EQ(parseOptions({std::string("--block=") + text, "o.wav"}).block, 64) << '"' << text << '"';
  }
  for (const char* text : {"1.5", " 1.5", "+1.5 ", "15e-1"})
    EXPECT_EQ(parseOptions({"--editor-png", "e.png", "--scale", text}).editorScale, 1.5f)
        << '"' << text << '"';
}

TEST(RenderOptions, RefusesBadCommandLines)
{
  // Each case pairs an argument list with words its message must contain. The match uses find, so
  // the real message may be longer.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "no output file"},
      {{"--quiet"}, "no output file"},
      {{"a.wav", "b.wav", "c.wav"}, "too many files"},
      {{"--frobnicate", "o.wav"}, "unknown option --frobnicate"},
      {{"o.wav", "--block"}, "--block needs a value"},
      {{"--block", "0", "o.wav"}, "--block needs a whole number"},
      {{"--block", "-5", "o.wav"}, "--block needs a whole number"},
      {{"--block", "12x", "o.wav"}, "--block needs a whole number"},
      {{"--block", "65537", "o.wav"}, "--block needs a whole number"},
      {{"--block", "99999999999999999999", "o.wav"}, "--block needs a whole number"},
      {{"--block", "64.5", "o.wav"}, "--block needs a whole number"},
      {{"--block", "+ 64", "o.wav"}, "--block needs a whole number"},
      {{"--block", "6 4", "o.wav"}, "--block needs a whole number"},
      {{"--block", " ", "o.wav"}, "--block needs a whole number"},
      {{"--block=nan", "o.wav"}, "--block needs a whole number"},
      {{"--block", "1e999", "o.wav"}, "--block needs a whole number"},
      {{"--set", "Gain", "o.wav"}, "--set needs NAME=VALUE"},
      {{"--set", "=5", "o.wav"}, "--set needs NAME=VALUE"},
      {{"--state-in", "", "o.wav"}, "--state-in needs a value"},
      {{"--state-out=", "o.wav"}, "--state-out needs a value"},
      {{"--quiet=yes", "o.wav"}, "--quiet takes no value"},
      {{"--editor-png"}, "--editor-png needs a value"},
      {{"--scale", "2", "o.wav"}, "--scale is the scale of --editor-png"},
      {{"--editor-png", "e.png", "--scale", "0.4"}, "--scale needs a number from 0.5 to 2"},
      {{"--editor-png", "e.png", "--scale", "2.5"}, "--scale needs a number from 0.5 to 2"},
      {{"--editor-png", "e.png", "--scale", "nan"}, "--scale needs a number from 0.5 to 2"},
      {{"--editor-png", "e.png", "--scale", "1x"}, "--scale needs a number from 0.5 to 2"},
  };
  for (const auto& [args, message] : cases)
  {
    try
    {
      parseOptions(args);
      // Only UsageError is caught, so any other exception escapes and fails the test.
      ADD_FAILURE() << "accepted: " << testing::PrintToString(args);
    }
    catch (const UsageError& e)
    {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos)
          << testing::PrintToString(args) << " gave: " << e.what();
    }
  }
}
