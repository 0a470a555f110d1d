// The layout: the panel picture first, then the 27 controls in attach order with their classes,
// rectangles, parameters, tags and styles; the pictures at their sizes; what the panel names.

#include "EditorFixture.h"

#include "controls/ZCaptionControl.h"
#include "controls/ZColours.h"
#include "controls/ZVEditBoxControl.h"
#include "controls/ZVUMeter.h"
#include "editor/EditorStyles.h"
#include "platform/graphics/ISVGControls.h"
#include "platform/graphics/IVControls.h"
#include "resources/EmbeddedResources.h"

#include <librsvg/rsvg.h>

#include <regex>
#include <typeindex>

using namespace editortest;

namespace
{
// One row per control after the panel picture: the dynamic type the control must have, its
// rectangle, the parameter index it binds (kNoParameter when unbound) and its tag (kNoTag when
// untagged).
struct Expected
{
  std::type_index type;
  IRECT rect;
  int param;
  int tag;
};

// Rows are in attach order, so row i describes ui->GetControl(i + 1). The two ISVGControl rows
// share one rectangle, with only the second tagged TagBypassLed. The toggles' fractional
// rectangles are 19.2 wide, for example 330.4 to 349.6, centred on x = 340.
const Expected kLayout[] = {
    {typeid(IVButtonControl), {37, 27, 253, 71}, kNoParameter, kNoTag},
    {typeid(IVButtonControl), {37, 79, 93, 107}, kNoParameter, kNoTag},
    {typeid(IVButtonControl), {97, 79, 153, 107}, kNoParameter, kNoTag},
    {typeid(ISVGSwitchControl), {37, 145, 65, 186}, kCompLimit, kNoTag},
    {typeid(ISVGControl), {743, 193, 764, 214}, kNoParameter, kNoTag},
    {typeid(ISVGControl), {743, 193, 764, 214}, kNoParameter, TagBypassLed},
    {typeid(ISVGSwitchControl), {740, 145, 768, 186}, kBypass, kNoTag},
    {typeid(ISVGKnobControl), {182, 108, 246, 172}, kGain, kNoTag},
    {typeid(ISVGKnobControl), {557, 108, 621, 172}, kPeakReduction, kNoTag},
    {typeid(ISVGSwitchControl), {180, 80, 195, 95}, kGainCompensation, kNoTag},
    {typeid(ISVGSwitchControl), {180, 210, 195, 225}, kAutoMakeupGain, kNoTag},
    {typeid(ISVGSwitchControl), {344, 20, 359, 35}, kAnalog, kNoTag},
    {typeid(ISVGSwitchControl), {415, 20, 430, 35}, kHiss, kNoTag},
    {typeid(ISVGSwitchControl), {526, 211, 541, 226}, kAutoPeakReduction, kNoTag},
    {typeid(IVTabSwitchControl), {309, 189, 495, 213}, kMode, kNoTag},
    {typeid(ZCaptionControl), {533, 48, 575, 72}, kDryOut, kNoTag},
    {typeid(ZCaptionControl), {588, 48, 630, 72}, kWetOut, kNoTag},
    {typeid(ZVDisplayControl), {648, 52, 780, 68}, kNoParameter, TagInstanceList},
    {typeid(ZCaptionControl), {633, 209, 657, 225}, kGainReductionTarget, kNoTag},
    {typeid(ZCaptionControl), {277, 268, 325, 292}, kAutoGainTarget, kNoTag},
    {typeid(ZCaptionControl), {364, 268, 412, 292}, kInput, kNoTag},
    {typeid(ZCaptionControl), {478, 268, 526, 292}, kOutput, kNoTag},
    {typeid(IVToggleControl), {330.4f, 270.4f, 349.6f, 289.6f}, kAutoGainEnable, kNoTag},
    {typeid(IVToggleControl), {435.4f, 270.4f, 454.6f, 289.6f}, kLinkIO, kNoTag},
    {typeid(ZVUMeter), {14, 253, 264, 289}, kNoParameter, TagInputMeter},
    {typeid(ZVUMeter), {540, 253, 790, 289}, kNoParameter, TagOutputMeter},
    {typeid(ZVUMeterVintage), {328, 68, 476, 138}, kNoParameter, TagReductionMeter},
};

// Reads style, label and shape through the one IVectorBase interface. A control of the wrong kind
// throws here instead of returning null, so the test fails rather than dereferencing a null
// pointer.
const IVectorBase& Vector(IControl* c)
{
  auto* v = dynamic_cast<IVectorBase*>(c);
  if (!v) throw std::runtime_error("not a vector control");
  return *v;
}

// Equal only when size, both alignments, angle, font and the three colours all match. IText fields
// not named here are not compared.
bool SameText(const IText& a, const IText& b)
{
  return a.mSize == b.mSize && a.mFGColor == b.mFGColor && a.mFont == b.mFont && a.mAlign == b.mAlign &&
         a.mVAlign == b.mVAlign && a.mAngle == b.mAngle && a.mTextEntryBGColor == b.mTextEntryBGColor &&
         a.mTextEntryFGColor == b.mTextEntryFGColor;
}

// Compares the whole colour array of the colour spec, and both texts through SameText.
bool SameStyle(const IVStyle& a, const IVStyle& b)
{
  return a.showLabel == b.showLabel && a.showValue == b.showValue && a.drawFrame == b.drawFrame &&
         a.drawShadows == b.drawShadows && a.emboss == b.emboss &&
         a.colorSpec.mColors == b.colorSpec.mColors && SameText(a.labelText, b.labelText) &&
         SameText(a.valueText, b.valueText) && a.roundness == b.roundness &&
         a.frameThickness == b.frameThickness && a.shadowOffset == b.shadowOffset;
}
} // namespace

// Control 0 must be the panel picture filling the editor bounds, followed by the 27 kLayout rows,
// so 28 controls in all. Each row i is matched against GetControl(i + 1), and SCOPED_TRACE labels
// any failure with that one-based number.
TEST_F(EditorTest, ThePanelPictureComesFirstThenTheControlsInAttachOrder)
{
  ASSERT_EQ(ui->NControls(), 28);
  IControl* panel = ui->GetControl(0);
  EXPECT_EQ(typeid(*panel), typeid(ISVGControl));
  EXPECT_EQ(panel->GetRECT(), ui->GetBounds());

  // Tallies how many controls bind each parameter index. Only non-negative indices are counted, so
  // unbound rows leave the tally unchanged.
  std::vector<int> controlsPerParam(kNumParams, 0);
  for (int i = 0; i < 27; ++i)
  {
    SCOPED_TRACE("control " + std::to_string(i + 1));
    IControl* c = ui->GetControl(i + 1);
    const Expected& e = kLayout[i];
    EXPECT_EQ(std::type_index(typeid(*c)), e.type);
    EXPECT_EQ(c->GetRECT(), e.rect);
    EXPECT_EQ(c->GetParamIdx(), e.param);
    EXPECT_EQ(c->GetTag(), e.tag);
    // Every control must be ungrouped.
    EXPECT_EQ(c->GetGroup(), "");
    if (e.param >= 0) ++controlsPerParam[e.param];
  }
  EXPECT_EQ(controlsPerParam, std::vector<int>(kNumParams, 1)); // each parameter has exactly one control
}

// The numbers here are GetControl indices, one more than the kLayout row. Control 1 is the wide
// first button; 2 and 3 are the LOAD and SAVE pair.
TEST_F(EditorTest, ControlsCarryTheirStylesTextsAndShapes)
{
  auto control = [&](int number) { return ui->GetControl(number); };
  EXPECT_TRUE(SameStyle(Vector(control(1)).GetStyle(), PlainStyle()));
  EXPECT_EQ(Vector(control(1)).GetLabelStr(), "");
  for (int button : {2, 3})
  {
    EXPECT_TRUE(SameStyle(Vector(control(button)).GetStyle(), PresetButtonStyle()));
    EXPECT_EQ(Vector(control(button)).GetShape(), EVShape::Rectangle);
  }
  EXPECT_EQ(Vector(control(2)).GetLabelStr(), "LOAD");
  EXPECT_EQ(Vector(control(3)).GetLabelStr(), "SAVE");

  auto* tabs = dynamic_cast<IVTabSwitchControl*>(control(15));
  ASSERT_NE(tabs, nullptr);
  EXPECT_TRUE(SameStyle(tabs->GetStyle(), ModeTabStyle()));
  ASSERT_EQ(tabs->NTabs(), 4);
  // Each tab is 186 / 4 = 46.5 wide. Tab 2 therefore starts at 309 + 93 = 402.
  for (int i = 0; i < 4; ++i) // side by side in equal widths, in value order
    EXPECT_FLOAT_EQ(tabs->GetTabRect(i).L, 309.f + i * 186.f / 4) << i;

  for (int caption : {16, 17, 19, 20, 21, 22})
  {
    auto* c = dynamic_cast<ZCaptionControl*>(control(caption));
    ASSERT_NE(c, nullptr);
    // Control 19, the gain reduction target caption, is 24 wide against 42 or 48 for the others,
    // and takes the smaller caption text.
    const IText text = caption == 19 ? SmallCaptionText() : CaptionText();
    EXPECT_TRUE(SameText(c->GetText(), text)) << caption;
    // A caption's style must be the plain style with only its value text replaced by the caption
    // text.
    EXPECT_TRUE(SameStyle(c->GetStyle(), PlainStyle().WithValueText(text))) << caption;
  }
  auto* list = dynamic_cast<ZVDisplayControl*>(control(18));
  EXPECT_TRUE(SameText(list->GetText(), ListText()));
  // The instance list starts out showing "self".
  EXPECT_STREQ(list->GetStr(), "self");

  for (int toggle : {23, 24})
  {
    EXPECT_TRUE(SameStyle(Vector(control(toggle)).GetStyle(), ToggleStyle()));
    EXPECT_EQ(Vector(control(toggle)).GetShape(), EVShape::Ellipse);
  }
  for (int bars : {25, 26})
  {
    auto* m = dynamic_cast<ZVUMeter*>(control(bars));
    // Controls 25 and 26 are the input and output bar meters. Their style and colours are read
    // from public members.
    EXPECT_TRUE(SameStyle(m->Style, MeterStyle()));
    EXPECT_EQ(m->NormalColour, AccentColour);
    EXPECT_EQ(m->OverColour, MeterOverColour);
  }
  // Control 27, the vintage reduction meter, is read through ZVUMeter. It differs from the bar
  // meters only in using the small caption text as its label.
  EXPECT_TRUE(
      SameStyle(dynamic_cast<ZVUMeter*>(control(27))->Style, MeterStyle().WithLabelText(SmallCaptionText())));
  // Pins the over colour's exact value, so changing it shows up here as well as in the meter
  // checks above.
  EXPECT_EQ(MeterOverColour, IColor(255, 208, 106, 215));
}

// Loads each picture by file name through the editor's own loader. The switch pictures have
// fractional sizes, which EXPECT_FLOAT_EQ matches within a few units in the last place.
TEST_F(EditorTest, EveryPictureIsFoundAtItsSize)
{
  const struct
  {
    const char* file;
    float w, h;
  } pictures[] = {{"background.svg", 800, 300},
                  {"knob.svg", 64, 64},
                  {"switch-dwn.svg", 28.295258f, 41.000015f},
                  {"switch-up.svg", 28.295258f, 41.000015f},
                  {"round-switch-off.svg", 15, 15},
                  {"round-switch-on.svg", 15, 15},
                  {"bypass-led-on.svg", 21, 21},
                  {"bypass-led-off.svg", 21, 21}};
  for (const auto& p : pictures)
  {
    const ISVG svg = ui->LoadSVG(p.file);
    // An invalid handle means the file was not found or not parsed. The ASSERT ends the test at
    // the first such file, before W() and H() are read.
    ASSERT_TRUE(svg.IsValid()) << p.file;
    EXPECT_FLOAT_EQ(svg.W(), p.w) << p.file;
    EXPECT_FLOAT_EQ(svg.H(), p.h) << p.file;
  }
}

// The panel's words are paths with ids "label-<name>": none may reach into a control's rectangle (the
// about button's area holds the product name and maker, which it is there to show).
TEST_F(EditorTest, ThePanelNamesEveryControlWithoutCoveringAny)
{
  // Takes the raw embedded bytes rather than going through LoadSVG, because the regex scan needs
  // the text and librsvg needs the data.
  const auto* file = varo::resources::Find("background.svg");
  ASSERT_NE(file, nullptr);
  const std::string text(reinterpret_cast<const char*>(file->data), file->size);
  RsvgHandle* svg = rsvg_handle_new_from_data(file->data, file->size, nullptr);
  ASSERT_NE(svg, nullptr);
  // A viewport the size of the panel puts the label geometry in the same pixel coordinates as the
  // control rectangles, since the panel's rectangle equals the editor bounds.
  const RsvgRectangle viewport{0, 0, 800, 300};

  std::vector<std::string> labels;
  // After "label-", only lowercase letters and hyphens are matched. An id containing digits or
  // capitals is not collected and so is not checked below.
  const std::regex id("id=\"(label-[a-z-]+)\"");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), id); it != std::sregex_iterator(); ++it)
    labels.push_back((*it)[1]);
  // At least 25 labels must exist, while only 18 are named below; the rest are checked only for
  // overlap.
  EXPECT_GE(labels.size(), 25u);
  for (const char* name : {"gain", "peak-reduction", "comp-limit", "analog", "hiss", "mode", "input",
                           "output", "dry", "wet", "auto-gain", "gain-reduction-target", "bypass", "link-io",
                           "input-meter", "output-meter", "instance", "gain-reduction-meter"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), std::string("label-") + name), labels.end()) << name;

  for (const std::string& label : labels)
  {
    RsvgRectangle ink{}, logical{};
    // Asks librsvg for the geometry of the element with that id. The ink rectangle, the painted
    // extent, is the one compared.
    ASSERT_TRUE(
        rsvg_handle_get_geometry_for_layer(svg, ("#" + label).c_str(), &viewport, &ink, &logical, nullptr))
        << label;
    const IRECT box(static_cast<float>(ink.x), static_cast<float>(ink.y),
                    static_cast<float>(ink.x + ink.width), static_cast<float>(ink.y + ink.height));
    EXPECT_TRUE(ui->GetBounds().Contains(box)) << label;
    // Controls 1 to 27 only: control 0 is the panel itself, which covers everything.
    for (int i = 1; i <= 27; ++i)
      EXPECT_FALSE(box.Intersects(ui->GetControl(i)->GetRECT())) << label << " covers control " << i;
  }
  g_object_unref(svg);
}
