// varo-render reads the numbers on its command line the same way in any locale: a program that embeds it,
// or a host that shares its process, may have set one in which the C library reads "1,5".
#include <gtest/gtest.h>

#include "host/RenderOptions.h"
#include "tests/harness/GermanLocale.h"

using varo::host::parseOptions;
using varo::host::readNumber;

TEST(RenderOptionsContract, NumbersUseAPointInAGermanLocale)
{
  const varo::test::GermanLocale german;
  ASSERT_EQ(german.Problem(), "");
  EXPECT_EQ(parseOptions({"--editor-png", "e.png", "--scale", "1.5"}).editorScale, 1.5f);
  EXPECT_EQ(parseOptions({"--block", "6.4e1", "o.wav"}).block, 64);
  double value = 0;
  std::string rest;
  ASSERT_TRUE(readNumber(" -12.3 dB", value, rest));
  EXPECT_EQ(value, -12.3);
  EXPECT_EQ(rest, "dB");
  // A comma is no decimal point, whatever the locale says.
  ASSERT_TRUE(readNumber("1,5", value, rest));
  EXPECT_EQ(value, 1.0);
  EXPECT_EQ(rest, ",5");
}
