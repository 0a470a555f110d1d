// Texts across the VST3 interfaces: UTF-8 on our side, UTF-16 on the host's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vst3/Vst3Strings.h"

using Steinberg::char16;

TEST(Vst3Strings, TextsSurviveTheTripToUtf16AndBack)
{
  // ASCII, two- and three-byte characters, and one outside the 16-bit plane (a surrogate pair).
  for (const std::string text :
       {"Peak Reduction", "Voix \xc3\xa9", "\xe2\x80\x94 dB", "\xf0\x9f\x8e\xa4 Vox"})
  {
    Steinberg::Vst::String128 s{};
    iplug::CopyToString128(text, s);
    EXPECT_EQ(iplug::FromString16(s, 128), text);
  }
}

TEST(Vst3Strings, CutsAndBrokenPairsNeverGiveInvalidText)
{
  // 126 units leave room for one more: the pair that would need two is left out whole.
  Steinberg::Vst::String128 s{};
  iplug::CopyToString128(std::string(126, 'a') + "\xf0\x9f\x8e\xa4", s);
  EXPECT_EQ(iplug::FromString16(s, 128), std::string(126, 'a'));

  // A host's lone surrogate becomes the replacement character.
  const std::vector<char16> lone = {'x', 0xD83C, 'y', 0xDFA4, 0};
  EXPECT_EQ(iplug::FromString16(lone.data(), 128), "x\xef\xbf\xbdy\xef\xbf\xbd");
  // A pair cut by the limit is not read past it.
  const std::vector<char16> cut = {'x', 0xD83C, 0xDFA4, 0};
  EXPECT_EQ(iplug::FromString16(cut.data(), 2), "x\xef\xbf\xbd");
}
