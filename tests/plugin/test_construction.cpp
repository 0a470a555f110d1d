/*
 * Checks what a newly built Varo reports before any audio runs: the identity record from
 * PluginIdentity, each parameter's name, range, step, unit and display text, the normalised mirror
 * and instance record that a new instance fills from the defaults, and the size and layout of the
 * eleven factory preset slots.
 */
#include "VaroTestUtil.h"

using namespace varotest;

TEST_F(VaroTest, IdentityRecord)
{
  const iplug::Config& c = PluginIdentity();
  EXPECT_EQ(c.ParamCount, 18);
  EXPECT_EQ(c.PresetCount, 11);
  EXPECT_EQ(c.ChannelIO, "1-1 2-2");
  EXPECT_EQ(c.PluginName, "Varo");
  EXPECT_EQ(c.ProductName, "Varo");
  EXPECT_EQ(c.MakerName, "Brisel");
  // The packed word 0x00010102 must read back through VersionText as "1.1.2".
  EXPECT_EQ(c.VersionWord, 0x00010102);
  EXPECT_EQ(c.VersionText(), "1.1.2");
  EXPECT_EQ(c.UniqueId, 0x39785367);
  EXPECT_EQ(c.MakerId, 0x4272536c);
  EXPECT_TRUE(c.StateChunks);
  EXPECT_TRUE(c.HasEditor);
  EXPECT_FALSE(c.HostResize);
  EXPECT_EQ(c.EditorWidth, 800);
  EXPECT_EQ(c.EditorHeight, 300);
  EXPECT_EQ(c.MinWidth, 400);
  EXPECT_EQ(c.MaxWidth, 1600);
  EXPECT_EQ(c.MinHeight, 150);
  EXPECT_EQ(c.MaxHeight, 600);
  EXPECT_TRUE(c.BundleId.empty());
}

TEST_F(VaroTest, ParameterTable)
{
  auto host = MakeVaro();
  struct Row
  {
    const char* name;
    double def, min, max, step;
    const char* label;
    bool stepped;
    const char* displayAtMax;
  };
  // Rows are in parameter-index order, so row i is checked against GetParam(i), and a new
  // parameter needs its row at the same place. displayAtMax is the text shown at the maximum:
  // switches read "on", the 0.1-step ranges show one decimal ("30.0"), and the enumerated ones
  // show their last label.
  const Row rows[kNumParams] = {
      {"Gain", 21, 0, 100, 1, "%", false, "100"},
      {"Auto makeup gain", 1, 0, 1, 1, "", true, "on"},
      {"Gain compensation", 1, 0, 1, 1, "", true, "on"},
      {"Peak Reduction", 0, 0, 100, 1, "%", false, "100"},
      {"Gain Reduction target", -6, -20, 0, 1, "", true, "0"},
      {"Auto Peak Reduction", 0, 0, 1, 1, "", true, "on"},
      {"Comp. Limit.", 0, 0, 1, 1, "", true, "Limit"},
      {"Bypass", 0, 0, 1, 1, "", true, "on"},
      {"Mode", 0, 0, 3, 1, "", true, "Side"},
      {"Analog", 1, 0, 1, 1, "", true, "on"},
      {"Hiss", 0, 0, 1, 1, "", true, "on"},
      {"Input", 0, -60, 30, 0.1, "dB", false, "30.0"},
      {"Output", 0, -60, 30, 0.1, "dB", false, "30.0"},
      {"Link IO", 1, 0, 1, 1, "", true, "on"},
      {"Wet Out.", 100, 0, 100, 1, "%", false, "100"},
      {"Dry Out.", 0, 0, 100, 1, "%", false, "100"},
      {"Auto gain target", 0, 0, 6, 0.1, "VU", false, "6.0"},
      {"Auto gain enable", 0, 0, 1, 1, "", true, "on"},
  };
  for (int i = 0; i < kNumParams; ++i)
  {
    SCOPED_TRACE(rows[i].name);
    const iplug::IParam* p = host->Plug().GetParam(i);
    EXPECT_STREQ(p->GetName(), rows[i].name);
    EXPECT_EQ(p->GetDefault(), rows[i].def);
    // A new instance holds each default as its current value.
    EXPECT_EQ(p->Value(), rows[i].def);
    EXPECT_EQ(p->GetMin(), rows[i].min);
    EXPECT_EQ(p->GetMax(), rows[i].max);
    EXPECT_EQ(p->GetStep(), rows[i].step);
    EXPECT_STREQ(p->GetLabel(), rows[i].label);
    EXPECT_EQ(p->GetStepped(), rows[i].stepped);
    EXPECT_EQ(p->GetDisplay(rows[i].max), rows[i].displayAtMax);
  }
  // These check labels other than the one at the maximum.
  EXPECT_EQ(host->Plug().GetParam(kMode)->GetDisplay(1), "Dual mono");
  EXPECT_EQ(host->Plug().GetParam(kCompLimit)->GetDisplay(0), "Compress");
}

TEST_F(VaroTest, NewInstanceMirrorsDefaultsInMirrorAndRecord)
{
  auto host = MakeVaro();
  Varo& v = V(*host);
  EXPECT_EQ(host->Plug().GetCurrentPresetIdx(), 0);
  // Mirror holds normalised values: Gain 21 on 0..100 gives 0.21, Input 0 dB on -60..30 gives
  // 60/90 = 2/3, and the target -6 on -20..0 gives 14/20 = 0.7.
  EXPECT_DOUBLE_EQ(v.Mirror(kGain), 0.21);
  EXPECT_DOUBLE_EQ(v.Mirror(kInput), 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(v.Mirror(kGainReductionTarget), 0.7);
  // These two extra mirror slots hold linear gains, and 0 dB on Input and Output gives 1.0.
  EXPECT_EQ(v.Mirror(Varo::kMirrorInputGain), 1.0);
  EXPECT_EQ(v.Mirror(Varo::kMirrorOutputGain), 1.0);
  const InstanceRecord* record = v.OwnRecord();
  ASSERT_NE(record, nullptr);
  for (int i = 0; i < kNumParams; ++i)
  {
    EXPECT_EQ(v.Mirror(i), host->Plug().GetParam(i)->GetNormalized()) << i;
    EXPECT_EQ(record->Values[i].load(), v.Mirror(i)) << i;
  }
  EXPECT_EQ(record->Id, 0);
  EXPECT_EQ(record->Name, "Instance 0");
  // A gain reduction of 1.0 is unity, so nothing has been reduced yet; 0.5 would read as about 6
  // dB.
  EXPECT_EQ(record->GainReduction.load(), 1.0);
  EXPECT_EQ(v.SelectedIndex(), 0);
  // The target is kept as a positive decibel amount, so the default of -6 reads 6.0.
  EXPECT_EQ(v.GetGrTargetDb(), 6.0);
}

TEST_F(VaroTest, FactoryPresetSlots)
{
  auto host = MakeVaro();
  auto& plug = host->Plug();
  EXPECT_STREQ(plug.GetPresetName(0), "Empty");
  EXPECT_STREQ(plug.GetPresetName(3), "all auto normal compression more grit");
  EXPECT_STREQ(plug.GetPresetName(10), "all auto vocal slam");
  for (int i = 0; i < kNumPresets; ++i) EXPECT_TRUE(plug.IsPresetMade(i)) << i;
  // Slot 0 is a state block; slots 1 to 10 are 18 plain doubles whose first word reads as length 0.
  EXPECT_EQ(plug.GetPreset(0)->Chunk.Size(), 4 + static_cast<int>(TextOf(plug.GetPreset(0)->Chunk).size()));
  // 144 bytes is 18 parameters at 8 bytes per double.
  for (int i = 1; i < kNumPresets; ++i) EXPECT_EQ(plug.GetPreset(i)->Chunk.Size(), 144) << i;
  double output = 1.0;
  // Reads the double at kOutput's place in preset 7's plain chunk, and signbit shows that this
  // preset stores a negative Output.
  plug.GetPreset(7)->Chunk.Get(&output, 8 * kOutput);
  EXPECT_TRUE(std::signbit(output));
}
