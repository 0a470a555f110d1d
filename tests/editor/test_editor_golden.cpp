// The whole editor as a user first sees it, at scale 1 and 2, compared with reference images
// (tests/data/golden/editor_x1.png and editor_x2.png; tests/data/golden/README.md says how to
// regenerate them).

#include "EditorFixture.h"

#include "controls/ZCaptionControl.h"
#include "controls/ZVUMeter.h"
#include "editor/EditorCallbacks.h"
#include "platform/graphics/IOverlayControls.h"
#include "tests/harness/ScopedEnv.h"
#include "tests/platform/graphics/GoldenImage.h"

#include <cmath>

using namespace editortest;

namespace
{
// The device pixels of a drawing, as they are now.
struct Image
{
  int width = 0, height = 0;
  std::vector<uint32_t> px;
  static Image Of(cairo_surface_t* s)
  {
    cairo_surface_flush(s);
    Image img{cairo_image_surface_get_width(s), cairo_image_surface_get_height(s), {}};
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x)
        img.px.push_back(reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(s))[x]);
    return img;
  }
  uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};
} // namespace

class EditorGoldenTest : public EditorTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(EditorGoldenTest, TheWholeEditorMatchesTheReferenceImage)
{
  const int scale = GetParam();
  host->SetChannelName("Vocal bus");
  Close();
  Plug().SetEditorSize(800, 300, static_cast<float>(scale));
  Open();
  Tick();
  // Fixed readings, as an idle tick hands them over while audio plays.
  auto* input = dynamic_cast<ZVUMeter*>(Tagged(TagInputMeter));
  auto* output = dynamic_cast<ZVUMeter*>(Tagged(TagOutputMeter));
  auto* needle = dynamic_cast<ZVUMeterVintage*>(Tagged(TagReductionMeter));
  input->SetLevel(0, 0.5);
  input->SetLevel(1, 0.71);
  output->SetLevel(0, 1.12);
  output->SetLevel(1, 0.9);
  needle->Needle = needle->NeedleTarget = 0.6;
  ui->DrawAll();
  golden::ExpectMatches(ui->GetSurface(), "editor_x" + std::to_string(scale) + ".png");
}

// SAVE where no dialog program is installed: the editor's own file prompt, over the dimmed editor.
TEST_P(EditorGoldenTest, TheOpenFilePromptMatchesTheReferenceImage)
{
  const int scale = GetParam();
  const varo::test::ScopedEnv noDialogPrograms("PATH", "/nonexistent");
  const varo::test::ScopedEnv home("HOME", "/home/user");
  Close();
  Plug().SetEditorSize(800, 300, static_cast<float>(scale));
  Open();
  ui->SetUIProvider(std::make_unique<InEditorUIProvider>());
  const IRECT save = ui->GetControl(3)->GetRECT();
  ui->OnMouseDown(save.MW(), save.MH(), IMouseMod(true));
  ui->OnMouseUp(save.MW(), save.MH(), IMouseMod(true));
  ASSERT_TRUE(ui->FilePromptIsOpen());
  // A moment later, when the button's click splash has gone.
  for (int frame = 0; frame < 10; ++frame) ui->OnFrame();
  ui->DrawAll();
  golden::ExpectMatches(ui->GetSurface(), "file_prompt_x" + std::to_string(scale) + ".png");
}

// The captions at their longest values: each text drawn smaller where it must be, inside its caption's
// rectangle and clear of its left and right edges; nothing outside the rectangle touched.
TEST_P(EditorGoldenTest, CaptionsAtTheirLongestValuesFitTheirRectangles)
{
  const int scale = GetParam();
  Close();
  Plug().SetEditorSize(800, 300, static_cast<float>(scale));
  Open();
  const struct
  {
    int param;
    double value;
    const char* text;
  } longest[][6] = {
      {{kInput, -60., "-60.0 dB"}, {kOutput, -12.3, "-12.3 dB"}, {kWetOut, 100., "100 %"},
       {kDryOut, 100., "100 %"}, {kAutoGainTarget, 6., "6.0 VU"}, {kGainReductionTarget, -20., "-20 "}},
      {{kInput, -12.3, "-12.3 dB"}, {kOutput, -60., "-60.0 dB"}, {kWetOut, 0., "0 %"},
       {kDryOut, 50., "50 %"}, {kAutoGainTarget, 5.9, "5.9 VU"}, {kGainReductionTarget, -10., "-10 "}},
  };
  for (int set = 0; set < 2; ++set)
  {
    SCOPED_TRACE(set);
    for (const auto& c : longest[set])
    {
      const iplug::IParam* p = Plug().GetParam(c.param);
      ui->SetControlValueFromDelegate(c.param, p->ToNormalized(c.value));
      ASSERT_EQ(dynamic_cast<ZCaptionControl*>(Bound(c.param))->ValueText(), c.text);
    }
    ui->DrawAll();
    const Image shown = Image::Of(ui->GetSurface());
    if (set == 0)
      ui->WritePNG((varotest::OutputPath("captions_longest_x") + std::to_string(scale) + ".png").c_str());
    for (const auto& c : longest[set]) Bound(c.param)->Hide(true);
    ui->DrawAll();
    const Image bare = Image::Of(ui->GetSurface());
    for (const auto& c : longest[set]) Bound(c.param)->Hide(false);

    std::vector<IRECT> rects;
    for (const auto& c : longest[set]) rects.push_back(Bound(c.param)->GetRECT().GetScaled(scale));
    for (int y = 0; y < shown.height; ++y)
      for (int x = 0; x < shown.width; ++x)
      {
        const IRECT* in = nullptr;
        for (const IRECT& r : rects)
          if (x >= r.L && x < r.R && y >= r.T && y < r.B) in = &r;
        // Outside every caption, and in the outermost pixel columns of each, the panel shows unchanged.
        const bool edge = in && (x < in->L + scale || x >= in->R - scale);
        if (!in || edge)
        {
          ASSERT_EQ(shown.At(x, y), bare.At(x, y)) << x << ", " << y;
        }
      }
    for (size_t i = 0; i < rects.size(); ++i)
    {
      int changed = 0;
      for (int y = static_cast<int>(rects[i].T); y < rects[i].B; ++y)
        for (int x = static_cast<int>(rects[i].L); x < rects[i].R; ++x) changed += shown.At(x, y) != bare.At(x, y);
      EXPECT_GT(changed, 20 * scale * scale) << longest[set][i].text; // the text is there
    }
  }
}

// A failure message naming a 2,000-byte path (folders, then a name with no place to break): the text is
// broken and shortened in its middle so that every glyph stays inside the box, above the OK button, and
// the box inside the editor.
TEST_P(EditorGoldenTest, AMessageWithALongPathKeepsAllItsTextInsideTheBox)
{
  const int scale = GetParam();
  Close();
  Plug().SetEditorSize(800, 300, static_cast<float>(scale));
  Open();
  ui->SetUIProvider(std::make_unique<InEditorUIProvider>());
  std::string path = "/home/user/";
  while (path.size() < 1600) path += "Sound design library/";
  path += std::string(2000 - 4 - path.size(), 'x') + ".fxp";
  ASSERT_EQ(path.size(), 2000u);
  ShowPresetFileFailure(*ui, true, path, "Permission denied");
  const auto* box = dynamic_cast<const IMessageBoxControl*>(ui->GetModalUI().Overlays()[4]);
  ASSERT_NE(box, nullptr);
  ui->DrawAll();
  golden::ExpectMatches(ui->GetSurface(), "message_box_long_path_x" + std::to_string(scale) + ".png");

  // The start of the path and its end, the name's extension and the reason, are there; its middle is not.
  const std::string& body = box->BodyLines();
  EXPECT_EQ(body.rfind("The preset could not be saved as\n/home/user/", 0), 0u) << body;
  EXPECT_NE(body.find("\xE2\x80\xA6"), std::string::npos);
  EXPECT_NE(body.find("x.fxp\nPermission denied"), std::string::npos) << body;

  const IRECT panel = box->GetTargetRECT();
  EXPECT_TRUE(ui->GetBounds().Contains(panel));
  std::vector<IRECT> inked = {box->TitleRect(), box->BodyRect()};
  for (int i = 0; i < box->NButtons(); ++i)
  {
    EXPECT_TRUE(panel.Contains(box->ButtonRect(i)));
    EXPECT_LE(box->BodyRect().B, box->ButtonRect(i).T);
    inked.push_back(box->ButtonRect(i));
  }
  EXPECT_TRUE(panel.Contains(box->TitleRect()));
  EXPECT_TRUE(panel.Contains(box->BodyRect()));
  // Light ink is text (the editor behind the box is dimmed far below it): none of it outside the text's
  // and the buttons' places, and plenty in the body.
  const Image shown = Image::Of(ui->GetSurface());
  int bodyInk = 0;
  for (int y = 0; y < shown.height; ++y)
    for (int x = 0; x < shown.width; ++x)
    {
      const uint32_t px = shown.At(x, y);
      if (((px >> 16) & 0xff) < 170 || ((px >> 8) & 0xff) < 170 || (px & 0xff) < 170) continue;
      const float ux = static_cast<float>(x) / scale, uy = static_cast<float>(y) / scale;
      bool inside = false;
      for (const IRECT& r : inked) inside = inside || r.GetPadded(1.f).Contains(ux, uy);
      ASSERT_TRUE(inside) << "ink at " << x << ", " << y;
      bodyInk += box->BodyRect().Contains(ux, uy);
    }
  EXPECT_GT(bodyInk, 1500 * scale * scale);
}

INSTANTIATE_TEST_SUITE_P(Scales, EditorGoldenTest, ::testing::Values(1, 2));
