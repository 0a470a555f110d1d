// Parameter texts as an AAX host shows them and hands over what the user types, in a host that runs in a
// German locale (where the C library writes "3,5").
#include "tests/aax/AaxFixture.h"
#include "tests/harness/GermanLocale.h"

using namespace aaxtest;

using AaxParameterTextContract = AaxTest;

TEST_F(AaxParameterTextContract, NumbersUseAPointInAHostWithAGermanLocale)
{
  aaxhost::Instance& host = Make();
  const varo::test::GermanLocale german;
  ASSERT_EQ(german.Problem(), "");

  EXPECT_EQ(host.TextFor(Id(kInput), 0.55), "-10.50 dB");
  EXPECT_EQ(host.TextFor(Id(kAutoGainTarget), 3.5 / 6.0), "3.50 VU");
  double value = -1.;
  ASSERT_EQ(host.Effect().GetParameterValueFromString(Id(kAutoGainTarget).c_str(), &value, AAX_CString("3.5")),
            AAX_SUCCESS);
  EXPECT_DOUBLE_EQ(value, 3.5 / 6.0);
  ASSERT_EQ(host.Effect().GetParameterValueFromString(Id(kInput).c_str(), &value, AAX_CString("-12.3 dB")),
            AAX_SUCCESS);
  EXPECT_DOUBLE_EQ(value, (60.0 - 12.3) / 90.0);

  // Every number parameter's text, at either end and inside the range, reads back to itself.
  for (int index = 0; index < kNumParams; ++index)
    for (double normalized : {0.0, 0.37, 1.0})
    {
      const std::string shown = host.TextFor(Id(index), normalized);
      EXPECT_EQ(shown.find(','), std::string::npos) << shown;
      ASSERT_EQ(host.Effect().GetParameterValueFromString(Id(index).c_str(), &value, AAX_CString(shown.c_str())),
                AAX_SUCCESS)
          << shown;
      EXPECT_EQ(host.TextFor(Id(index), value), shown);
    }
}
