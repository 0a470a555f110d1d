// The editor's life: opening builds a fresh context through the plug-in's factory and layout, closing
// deletes it; the size and scale carry over; the idle tick feeds the tagged controls from the record the
// editor shows; a control held by the mouse keeps the instance from taking edits made elsewhere.

#include "EditorFixture.h"

#include "controls/ZCaptionControl.h"
#include "controls/ZColours.h"
#include "controls/ZVEditBoxControl.h"
#include "controls/ZVUMeter.h"
#include "plugin/StateText.h"

using namespace editortest;

namespace
{
double LevelFactor(double dB)
{
  return std::exp(dB * 0.1151292546497);
}
} // namespace

TEST_F(EditorTest, OpeningLaysOutAFreshContextAndClosingDeletesIt)
{
  ASSERT_NE(ui, nullptr);
  EXPECT_TRUE(Plug().IsEditorOpen());
  EXPECT_EQ(ui->Width(), 800);
  EXPECT_EQ(ui->Height(), 300);
  EXPECT_EQ(ui->FPS(), 60);
  EXPECT_EQ(ui->GetDrawScale(), 1.f);
  EXPECT_TRUE(ui->TooltipsEnabled());
  EXPECT_NE(ui->GetCornerResizer(), nullptr);
  EXPECT_NE(ui->GetBubbleControl(), nullptr);
  const int controls = ui->NControls();
  for (int tag : {TagInputMeter, TagOutputMeter, TagInstanceList, TagReductionMeter})
    EXPECT_NE(Tagged(tag), nullptr) << tag;

  Close();
  EXPECT_FALSE(Plug().IsEditorOpen());
  EXPECT_EQ(Plug().GetUI(), nullptr);
  Close(); // closing a closed editor does nothing

  Open();
  EXPECT_EQ(ui->NControls(), controls);
  auto* input = dynamic_cast<ZVUMeter*>(Tagged(TagInputMeter));
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->NormalColour, AccentColour); // the meters get their colours again
  EXPECT_EQ(input->OverColour, MeterOverColour);
  host->OpenEditor(); // opening an open editor keeps its context
  EXPECT_EQ(Plug().GetUI(), ui);
}

TEST_F(EditorTest, SizeAndScaleCarryOverToTheNextOpeningAndIntoTheState)
{
  // Dragging the corner handle from its middle to one and a half times as far scales the whole editor.
  const IRECT handle = ui->GetCornerResizer()->GetRECT();
  ui->OnMouseDown(handle.MW(), handle.MH(), IMouseMod(true));
  ui->OnMouseDrag(handle.MW() * 1.5f, handle.MH() * 1.5f, 0.f, 0.f, IMouseMod(true));
  ui->OnMouseUp(handle.MW() * 1.5f, handle.MH() * 1.5f, IMouseMod(true));
  EXPECT_FLOAT_EQ(ui->GetDrawScale(), 1.5f);
  EXPECT_EQ(ui->WindowWidth(), 1200);

  Close();
  Open();
  EXPECT_FLOAT_EQ(ui->GetDrawScale(), 1.5f);
  EXPECT_EQ(ui->Width(), 800); // the layout stays in its own units
  EXPECT_EQ(ui->GetControlWithTag(TagInputMeter)->GetRECT(), IRECT(14, 253, 264, 289));

  iplug::IByteChunk state;
  ASSERT_TRUE(host->GetState(state));
  const std::string text = varotest::TextOf(state);
  EXPECT_NE(text.find("\"scale\":1.5"), std::string::npos) << text;
  EXPECT_NE(text.find("\"width\":800"), std::string::npos) << text;

  // A state restored into a closed editor opens at its size; one that says nothing keeps the last.
  Close();
  ASSERT_GT(host->SetState(varotest::BlockOf(R"({"height":300,"params":[],"scale":2,"width":800})")), 0);
  Open();
  EXPECT_EQ(ui->WindowWidth(), 1600);
  EXPECT_EQ(ui->WindowHeight(), 600);
}

TEST_F(EditorTest, IdleTickFeedsTheMetersNeedleAndListFromTheRecord)
{
  host->SetUp(48000, 512);
  auto l = varotest::Sine(1000, 0.5, 48000, 512), r = varotest::Sine(1000, 0.1, 48000, 512);
  for (int i = 0; i < 20; ++i)
  {
    auto bl = l, br = r;
    host->ProcessInPlace(bl, br);
  }
  Plug().OwnRecord()->GainReduction = 0.5;
  auto* list = dynamic_cast<ZVDisplayControl*>(Tagged(TagInstanceList));
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->GetStr(), "self");
  Tick();

  const InstanceRecord& rec = *Plug().OwnRecord();
  auto* input = dynamic_cast<ZVUMeter*>(Tagged(TagInputMeter));
  auto* output = dynamic_cast<ZVUMeter*>(Tagged(TagOutputMeter));
  auto* needle = dynamic_cast<ZVUMeterVintage*>(Tagged(TagReductionMeter));
  ASSERT_TRUE(input && output && needle);
  EXPECT_DOUBLE_EQ(input->Levels[0], LevelFactor(rec.InputLevelL));
  EXPECT_DOUBLE_EQ(input->Levels[1], LevelFactor(rec.InputLevelR));
  EXPECT_GT(input->Levels[0], input->Levels[1]); // the louder left channel
  EXPECT_DOUBLE_EQ(output->Levels[0], LevelFactor(rec.OutputLevelL));
  EXPECT_DOUBLE_EQ(output->Levels[1], LevelFactor(rec.OutputLevelR));
  EXPECT_EQ(needle->NeedleTarget, 0.5);
  EXPECT_STREQ(list->GetStr(), "0. ");
  EXPECT_EQ(list->ItemCount(), 1);
}

TEST_F(EditorTest, TheListShowsEveryInstanceAndPickingOneShowsAndEditsIt)
{
  auto other = varotest::MakeVaro();
  other->SetChannelName("Bass");
  other->EditFromUI(kDryOut, 0.4);
  other->EditFromUI(kBypass, 1.0);
  Tick(2); // the list learns the other's new name on the tick after the other's own

  auto* list = dynamic_cast<ZVDisplayControl*>(Tagged(TagInstanceList));
  ASSERT_EQ(list->ItemCount(), 2);
  script->ChooseMenuItem(1);
  Click(*list);
  ASSERT_EQ(script->Last().items.size(), 2u);
  EXPECT_EQ(script->Last().items[0].text, "0. ");
  EXPECT_EQ(script->Last().items[1].text, "1. Bass");
  EXPECT_STREQ(list->GetStr(), "1. Bass");
  V(*other).OwnRecord()->GainReduction = 0.25;
  V(*other).InputMeter(0).SetLevelDb(-3.0);
  Tick();
  EXPECT_EQ(Plug().SelectedIndex(), 1);
  Tick(); // the other publishes its levels on its own tick, after this editor's; the lamp follows a tick
          // later
  // The other instance's values, bypass, meters and gain reduction.
  EXPECT_DOUBLE_EQ(Bound(kDryOut)->GetValue(), 0.4);
  EXPECT_EQ(Bound(kBypass)->GetValue(), 1.0);
  EXPECT_TRUE(Tagged(TagBypassLed)->IsHidden());
  // The follower keeps the level as measured: -3 dB comes back from it within the conversions' rounding.
  EXPECT_NEAR(dynamic_cast<ZVUMeter*>(Tagged(TagInputMeter))->Levels[0], LevelFactor(-3.0), 1e-12);
  EXPECT_EQ(dynamic_cast<ZVUMeterVintage*>(Tagged(TagReductionMeter))->NeedleTarget, 0.25);

  // An edit on this editor reaches the other instance on its next tick; this one keeps its own value.
  PressAndDragUp(*Bound(kDryOut), 12.f);
  ui->OnMouseUp(0, 0, IMouseMod(true));
  const double edited = Bound(kDryOut)->GetValue();
  EXPECT_GT(edited, 0.4);
  Tick();
  EXPECT_DOUBLE_EQ(other->Plug().GetParam(kDryOut)->GetNormalized(), edited);
  EXPECT_EQ(host->Plug().GetParam(kDryOut)->Value(), 0.0);

  // Reopening returns to the own record.
  Close();
  Open();
  Tick();
  EXPECT_EQ(Plug().SelectedIndex(), 0);
  EXPECT_EQ(Bound(kDryOut)->GetValue(), 0.0);
}

TEST_F(EditorTest, AHeldControlDefersRemoteEditsAndTheAutomaticInputGain)
{
  auto other = varotest::MakeVaro();
  IGraphics* otherUi = Open(other.get());
  Tick();
  varotest::PickInstance(*host, 1);
  Tick();

  // The other instance's user holds its Gain knob while this editor edits its Gain.
  IControl* held = nullptr;
  otherUi->ForControlWithParam(kGain, [&](IControl& c) { held = &c; });
  ASSERT_NE(held, nullptr);
  otherUi->OnMouseDown(held->GetRECT().MW(), held->GetRECT().MH(), IMouseMod(true));
  EXPECT_EQ(V(*other).NControlsCaptured(), 1);
  host->EditFromUI(kGain, 0.5);
  other->EditFromUI(kAutoGainEnable, 1.0);
  V(*other).InputMeter(0).SuggestedGain = 2.0;
  V(*other).InputMeter(1).SuggestedGain = 2.0;
  Tick(3);
  EXPECT_EQ(other->Plug().GetParam(kGain)->Value(), 21.0);
  EXPECT_EQ(other->Plug().GetParam(kInput)->Value(), 0.0);
  EXPECT_EQ(held->GetValue(), 0.21); // nor does the push of its own record move the held knob

  otherUi->OnMouseUp(held->GetRECT().MW(), held->GetRECT().MH(), IMouseMod(true));
  EXPECT_EQ(V(*other).NControlsCaptured(), 0);
  Tick();
  EXPECT_EQ(other->Plug().GetParam(kGain)->Value(), 50.0);
  EXPECT_NEAR(other->Plug().GetParam(kInput)->Value(), 6.0, 1e-9);
}
