#include "VaroTestUtil.h"

using namespace varotest;
using iplug::HostEvent;

namespace
{
std::vector<int> Ids()
{
  std::vector<int> ids;
  for (int i = 0; i < InstanceRegistry::Get().Size(); ++i) ids.push_back(InstanceRegistry::Get().At(i)->Id);
  return ids;
}

double GainOf(iplug::TestHost& host)
{
  return host.Plug().GetParam(kGain)->Value();
}
} // namespace

TEST_F(VaroTest, IdsPositionsAndNamesFollowRegistrationAndRemoval)
{
  auto a = MakeVaro();
  auto b = MakeVaro();
  auto c = MakeVaro();
  EXPECT_EQ(Ids(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(V(*c).SelectedIndex(), 2);
  b.reset();
  auto d = MakeVaro();
  EXPECT_EQ(Ids(), (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(V(*d).SelectedIndex(), 2);
  EXPECT_EQ(InstanceRegistry::Get().NameAt(2), "Instance 3");

  c->SetChannelName("Bass");
  iplug::TestHost::TickIdle();
  EXPECT_EQ(InstanceRegistry::Get().Names(), (std::vector<std::string>{"0. ", "1. Bass", "2. "}));
  a.reset();
  iplug::TestHost::TickIdle();
  EXPECT_EQ(Ids(), (std::vector<int>{2, 3}));
  EXPECT_EQ(InstanceRegistry::Get().Names(), (std::vector<std::string>{"0. Bass", "1. "}));
  EXPECT_EQ(V(*d).SelectedIndex(), 1); // the selection follows its record
  c.reset();
  d.reset();
  auto e = MakeVaro();
  EXPECT_EQ(V(*e).GetOwnId(), 0);
}

TEST_F(VaroTest, RemoteEditGoesToTheSelectedRecordAndItsOwnerAppliesIt)
{
  auto a = MakeVaro();
  auto b = MakeVaro();
  a->OpenEditor();
  iplug::TestHost::TickIdle();
  PickInstance(*a, 1);
  iplug::TestHost::TickIdle();
  ASSERT_EQ(V(*a).SelectedIndex(), 1);
  a->ClearHostEvents();
  b->ClearHostEvents();

  a->EditFromUI(kGain, 0.503);
  EXPECT_EQ(V(*b).OwnRecord()->Values[kGain].load(), 0.503); // at once, unrounded
  EXPECT_EQ(GainOf(*b), 21.0);                               // until b's next tick
  EXPECT_EQ(GainOf(*a), 21.0);
  for (const HostEvent& e : a->HostEvents()) EXPECT_NE(e.What, HostEvent::Kind::Edit);

  iplug::TestHost::TickIdle();
  EXPECT_NEAR(GainOf(*b), 50.3, 1e-9);
  EXPECT_EQ(b->HostEdits(kGain).size(), 1u);
  EXPECT_EQ(V(*b).Mirror(kGain), b->Plug().GetParam(kGain)->GetNormalized());
  EXPECT_EQ(GainOf(*a), 21.0);

  // Link IO applies on the owner's side.
  a->EditFromUI(kInput, b->Plug().GetParam(kInput)->ToNormalized(10));
  iplug::TestHost::TickIdle();
  EXPECT_NEAR(b->Plug().GetParam(kOutput)->Value(), -10.0, 1e-9);

  // Reopening returns to the own record.
  a->CloseEditor();
  a->OpenEditor();
  EXPECT_EQ(V(*a).SelectedIndex(), 0);
}

TEST_F(VaroTest, IdleTickNeverRevertsHostAutomation)
{
  auto host = MakeVaro();
  // The audio thread has stored the parameter but not yet run the change handler (so the record still
  // holds the old value) when the idle tick comes.
  host->Plug().GetParam(kGain)->Set(70.0);
  iplug::TestHost::TickIdle();
  EXPECT_EQ(GainOf(*host), 70.0);
  EXPECT_TRUE(host->HostEdits(kGain).empty());
}

TEST_F(VaroTest, StatesAndPresetsWhileShowingAnotherInstance)
{
  auto a = MakeVaro();
  auto b = MakeVaro();
  a->OpenEditor();
  V(*a).SelectIndex(1);

  // A JSON state restores A itself and the editor keeps showing B.
  iplug::IByteChunk state =
      BlockOf(R"({"height":0,"params":[{"name":"Gain","value":0.4}],"scale":0,"width":0})");
  EXPECT_GT(a->SetState(state), 0);
  EXPECT_EQ(GainOf(*a), 40.0);
  EXPECT_EQ(V(*a).SelectedIndex(), 1);

  // A factory preset (plain values) goes into B's record; B takes it up on its tick.
  ASSERT_TRUE(a->RestorePreset(9));
  EXPECT_EQ(a->Plug().GetCurrentPresetIdx(), 9);
  EXPECT_EQ(GainOf(*a), 40.0);
  EXPECT_EQ(a->Plug().GetParam(kMode)->Value(), kModeStereo);
  EXPECT_EQ(V(*b).OwnRecord()->Values[kMode].load(), 1.0 / 3.0);
  iplug::TestHost::TickIdle();
  EXPECT_EQ(b->Plug().GetParam(kMode)->Value(), kModeDualMono);
  EXPECT_NEAR(b->Plug().GetParam(kAutoGainTarget)->Value(), 2.0, 1e-9);

  // With A's editor closed the plain values reach A itself, whatever was selected last.
  a->CloseEditor();
  ASSERT_TRUE(a->RestorePreset(7));
  EXPECT_EQ(a->Plug().GetParam(kCompLimit)->Value(), 1.0);
  EXPECT_EQ(V(*b).OwnRecord()->Values[kCompLimit].load(), 0.0);
}

TEST_F(VaroTest, SelectionReturnsToTheOwnRecordWhenItsRecordIsRemoved)
{
  auto a = MakeVaro();
  auto b = MakeVaro();
  auto c = MakeVaro();
  b->OpenEditor();
  V(*b).SelectIndex(2);
  c.reset();
  EXPECT_EQ(V(*b).SelectedIndex(), 1);
  // An edit now lands on b itself, never on whatever record moved into the old position.
  b->EditFromUI(kGain, 0.9);
  EXPECT_EQ(GainOf(*b), 90.0);
  EXPECT_EQ(V(*a).OwnRecord()->Values[kGain].load(), 0.21);
  V(*b).SelectIndex(7); // a position past the end selects nothing new
  EXPECT_EQ(V(*b).SelectedIndex(), 1);
}

TEST_F(VaroTest, SelectionDoesNotPassToANewInstanceThatReusesTheRemovedId)
{
  auto a = MakeVaro();
  auto b = MakeVaro();
  auto c = MakeVaro();
  a->OpenEditor();
  V(*a).SelectIndex(2);
  c.reset();
  auto d = MakeVaro(); // takes the largest id + 1: the id c had
  ASSERT_EQ(V(*d).GetOwnId(), 2);
  EXPECT_EQ(V(*a).SelectedIndex(), 0);
  a->EditFromUI(kGain, 0.9);
  EXPECT_EQ(GainOf(*a), 90.0);
  EXPECT_EQ(V(*d).OwnRecord()->Values[kGain].load(), 0.21);
  iplug::TestHost::TickIdle();
  EXPECT_EQ(GainOf(*d), 21.0);
}
