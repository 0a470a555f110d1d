// The parameters an AAX host sees, their texts and tapers, and values travelling both ways between host and
// plug-in.
#include "tests/aax/AaxFixture.h"

#include "platform/core/Locks.h"

#include <cstring>

using namespace aaxtest;

namespace
{
// Adds nothing to the fixture; it exists only to group these tests under their own name.
class AaxParams : public AaxTest
{
};
} // namespace

// The bypass id comes first, then "1" to "18", since Id adds one to each parameter index.
TEST_F(AaxParams, MasterBypassFirstThenTheEighteenWithNamesStepsAndKinds)
{
  aaxhost::Instance& host = Make();
  AAX_IEffectParameters& effect = host.Effect();
  std::vector<std::string> ids{"MasterBypassID"};
  for (int i = 0; i < kNumParams; ++i) ids.push_back(Id(i));
  EXPECT_EQ(host.ParameterIds(), ids);
  AAX_CString bypassId;
  EXPECT_EQ(effect.GetMasterBypassParameter(&bypassId), AAX_SUCCESS);
  EXPECT_EQ(bypassId.Str(), "MasterBypassID");

  struct Expected
  {
    const char* id;
    const char* name;
    int steps;
    AAX_EParameterType type;
  };
  // A sample of the parameters: continuous ones report 128 steps, toggles 2, and Mode 4.
  const Expected expected[] = {
      {"MasterBypassID", "Master Bypass", 2, AAX_PARAMETER_DISCRETE},
      {"1", "Gain", 128, AAX_PARAMETER_CONTINUOUS},
      {"2", "Auto makeup gain", 2, AAX_PARAMETER_DISCRETE},
      {"5", "Gain Reduction target", 128, AAX_PARAMETER_CONTINUOUS},
      {"7", "Comp. Limit.", 2, AAX_PARAMETER_DISCRETE},
      {"9", "Mode", 4, AAX_PARAMETER_DISCRETE},
      {"12", "Input", 128, AAX_PARAMETER_CONTINUOUS},
      {"17", "Auto gain target", 128, AAX_PARAMETER_CONTINUOUS},
      {"18", "Auto gain enable", 2, AAX_PARAMETER_DISCRETE},
  };
  for (const Expected& e : expected)
  {
    SCOPED_TRACE(e.id);
    AAX_CString name;
    int32_t steps = 0;
    AAX_EParameterType type{};
    bool automatable = false;
    ASSERT_EQ(effect.GetParameterName(e.id, &name), AAX_SUCCESS);
    // Only the out values are checked; the result codes of these three calls are not.
    effect.GetParameterNumberOfSteps(e.id, &steps);
    effect.GetParameterType(e.id, &type);
    effect.GetParameterIsAutomatable(e.id, &automatable);
    EXPECT_EQ(name.Str(), e.name);
    EXPECT_EQ(steps, e.steps);
    EXPECT_EQ(type, e.type);
    EXPECT_TRUE(automatable);
  }
  // Every plug-in parameter under its id, with its name.
  for (int i = 0; i < kNumParams; ++i)
  {
    AAX_CString name;
    effect.GetParameterName(Id(i).c_str(), &name);
    EXPECT_EQ(name.Str(), kParamTable[i].name);
  }
  AAX_CString none;
  // "19" is one past the last id; a null id is refused the same way.
  EXPECT_EQ(effect.GetParameterName("19", &none), AAX_ERROR_INVALID_PARAMETER_ID);
  EXPECT_EQ(effect.GetParameterName(nullptr, &none), AAX_ERROR_INVALID_PARAMETER_ID);
}

TEST_F(AaxParams, DisplayTextsFollowTheTapers)
{
  aaxhost::Instance& host = Make();
  struct Case
  {
    const char* id;
    double normalized;
    const char* text;
  };
  // For id "9", 2/3 on the four-value taper is 2 x (1/3), which gives "Mid". For id "12" the dB
  // value is 90 x n - 60, so 0.5 gives -15 and 2/3 gives 0. For id "17", 1.5 would be 9 VU and is
  // held at the top value of 6.
  const Case cases[] = {
      {"MasterBypassID", 0., "bypass"},
      {"MasterBypassID", 1., "on"},
      {"2", 0., "off"},
      {"2", 1., "on"},
      {"7", 1., "Limit"},
      {"9", 2. / 3., "Mid"},
      {"9", 0.4, "Dual mono"}, // 1.2 -> 1 on the integer taper
      // The integer taper rounds to whole values: -20 + 0.52 x 20 = -9.6.
      {"5", 0.5, "-10"},
      {"5", 0.52, "-10"},
      {"5", 0.53, "-9"},
      // Doubles on the parameter's own (linear) shape, two decimals, the unit after a space.
      {"1", 0.21, "21.00 %"},
      {"12", 0.5, "-15.00 dB"},
      {"12", 2. / 3., "0.00 dB"},
      {"17", 0.5, "3.00 VU"},
      {"17", 1.5, "6.00 VU"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host.TextFor(c.id, c.normalized), c.text) << c.id << " " << c.normalized;

  // The current value's text, cut to the host's length.
  host.Automate("12", 0.5);
  EXPECT_EQ(host.Text("12"), "-15.00 dB");
  // With a length of 5 the text "-15.00 dB" is cut to its first five characters.
  EXPECT_EQ(host.Text("12", 5), "-15.0");

  // And back from texts.
  double value = -1.;
  // The lower-case "limit" is accepted for the shown "Limit".
  EXPECT_EQ(host.Effect().GetParameterValueFromString("7", &value, AAX_CString("limit")), AAX_SUCCESS);
  EXPECT_EQ(value, 1.);
  // -15 dB goes back through 90 x n - 60, which gives n = 0.5; a text with no number is refused.
  EXPECT_EQ(host.Effect().GetParameterValueFromString("12", &value, AAX_CString("-15 dB")), AAX_SUCCESS);
  EXPECT_DOUBLE_EQ(value, 0.5);
  EXPECT_EQ(host.Effect().GetParameterValueFromString("12", &value, AAX_CString("loud")),
            AAX_ERROR_INVALID_STRING);
}

TEST_F(AaxParams, StartFromTheInitialisersDefaultsOnBothSides)
{
  aaxhost::Instance& host = Make();
  Varo& plug = PlugOf(host);
  EXPECT_EQ(host.Value("MasterBypassID"), 0.);
  for (int i = 0; i < kNumParams; ++i)
  {
    SCOPED_TRACE(kParamTable[i].name);
    // The host's default, its current value, the plug-in's mirror and the registry record must all
    // equal the default normalized value.
    const double normalized = plug.GetParam(i)->GetDefaultNormalized();
    EXPECT_EQ(plug.GetParam(i)->Value(), plug.GetParam(i)->GetDefault());
    double hostDefault = -1.;
    host.Effect().GetParameterDefaultNormalizedValue(Id(i).c_str(), &hostDefault);
    EXPECT_EQ(hostDefault, normalized);
    EXPECT_EQ(host.Value(Id(i)), normalized);
    // Without a preset restore the processing chain and the registry record still hold them.
    EXPECT_EQ(plug.Mirror(i), normalized);
    EXPECT_EQ(plug.OwnRecord()->Values[i].load(), normalized);
  }
  // The input-gain mirror is a separate slot outside the parameter indices.
  EXPECT_EQ(plug.Mirror(Varo::kMirrorInputGain), 1.);
  EXPECT_EQ(plug.GetHostName(), "ProTools");
  EXPECT_EQ(plug.GetHost(), iplug::kHostProTools);
}

TEST_F(AaxParams, HostValuesReachThePluginAndCountAsChanges)
{
  aaxhost::Instance& host = Make();
  Varo& plug = PlugOf(host);
  // Changes is a counter, so the test compares against the count taken before the first
  // automation.
  const int32_t before = host.Changes();
  host.Automate(Id(kPeakReduction), 0.6);
  // 0.6 normalized arrives as 60 in the plug-in's own units.
  EXPECT_EQ(plug.GetParam(kPeakReduction)->Value(), 60.);
  EXPECT_EQ(plug.Mirror(kPeakReduction), 0.6);
  EXPECT_EQ(host.Value(Id(kPeakReduction)), 0.6);
  EXPECT_EQ(host.Changes(), before + 1);
  // The same value again is no change.
  host.Automate(Id(kPeakReduction), 0.6);
  EXPECT_EQ(host.Changes(), before + 1);

  // Host automation of "Input" leaves "Output" where it is: Link IO follows editor edits only.
  host.Automate(Id(kInput), 0.7);
  // 0.7 gives 90 x 0.7 - 60 = 3 dB; Output stays at 0 and the host receives no request.
  EXPECT_NEAR(plug.GetParam(kInput)->Value(), 3., 1e-9);
  EXPECT_EQ(plug.GetParam(kOutput)->Value(), 0.);
  EXPECT_TRUE(host.Requests().empty());
}

TEST_F(AaxParams, EditsFromThePluginAskTheHostInsideATouch)
{
  aaxhost::Instance& host = Make();
  Varo& plug = PlugOf(host);
  // Holds the UI lock and wraps the send in a begin and end gesture, as an editor drag does; the
  // host records the touch, the release and the request.
  const auto edit = [&plug](int paramIdx, double normalized)
  {
    iplug::UILockGuard lock(iplug::UILock());
    plug.BeginInformHostOfParamChangeFromUI(paramIdx);
    plug.SendParameterValueFromUI(paramIdx, normalized);
    plug.EndInformHostOfParamChangeFromUI(paramIdx);
  };
  edit(kPeakReduction, 0.25);
  EXPECT_EQ(host.Touches(), std::vector<std::string>{"4"});
  EXPECT_EQ(host.ReleasesOfTouch(), std::vector<std::string>{"4"});
  EXPECT_EQ(host.Requests(), (std::vector<aaxhost::Request>{{"4", 0.25}}));
  EXPECT_EQ(host.Value("4"), 0.25);
  EXPECT_EQ(plug.GetParam(kPeakReduction)->Value(), 25.);

  // An editor edit of "Input" moves "Output" the other way, and the host hears of both.
  host.ClearRecords();
  // Input at 0.7 is +3 dB, so Output moves to -3 dB; the requests come in order, first Input and
  // then Output with its new normalized value.
  edit(kInput, 0.7);
  const double output = plug.GetParam(kOutput)->GetNormalized();
  EXPECT_NEAR(plug.GetParam(kOutput)->Value(), -3., 1e-9);
  EXPECT_EQ(host.Requests(), (std::vector<aaxhost::Request>{{"12", 0.7}, {"13", output}}));
  EXPECT_EQ(host.Value("13"), output);
}

TEST_F(AaxParams, WithoutAutomationAnEditAppliesAtOnce)
{
  // With automation off there is no touch: a plain send sets the host value directly and counts
  // one change.
  aaxhost::Instance& host = Make(1, {.automation = false});
  Varo& plug = PlugOf(host);
  const int32_t before = host.Changes();
  {
    iplug::UILockGuard lock(iplug::UILock());
    plug.SendParameterValueFromUI(kWetOut, 0.5);
  }
  EXPECT_EQ(host.Value(Id(kWetOut)), 0.5);
  EXPECT_EQ(host.Changes(), before + 1);
}

TEST_F(AaxParams, TheHostsTrackNameNamesTheInstance)
{
  aaxhost::Instance& host = Make();
  // Names are picked up on a timer tick and not when the notification arrives, so each check ticks
  // first; before any name is set the index prefix stands alone.
  iplug::Timer::TickAll();
  EXPECT_EQ(InstanceRegistry::Get().NameAt(0), "0. ");

  const char name[] = "Lead vocal";
  host.Notify(AAX_NOTIFICATION_TRACK_NAME_CHANGED, name, static_cast<uint32_t>(std::strlen(name)));
  iplug::Timer::TickAll();
  EXPECT_EQ(InstanceRegistry::Get().NameAt(0), "0. Lead vocal");

  // The name ends at its size, or at a NUL inside it.
  const char withNul[] = "Bass\0junk";
  host.Notify(AAX_NOTIFICATION_TRACK_NAME_CHANGED, withNul, sizeof withNul);
  iplug::Timer::TickAll();
  EXPECT_EQ(InstanceRegistry::Get().NameAt(0), "0. Bass");
  // A size of 5 cuts "Drums and more" to "Drums".
  host.Notify(AAX_NOTIFICATION_TRACK_NAME_CHANGED, "Drums and more", 5);
  iplug::Timer::TickAll();
  EXPECT_EQ(InstanceRegistry::Get().NameAt(0), "0. Drums");
  // Null data with a non-zero size is refused with a null-object error.
  EXPECT_EQ(host.Effect().NotificationReceived(AAX_NOTIFICATION_TRACK_NAME_CHANGED, nullptr, 4),
            AAX_ERROR_NULL_OBJECT);
}
