// The four kinds of controls composed on the editor canvas, compared with reference images.
// To regenerate the references after an intended change of the drawing, run this test with
// VARO_UPDATE_GOLDEN=1 in the environment and look at the new files before committing them.

#include "tests/controls/DemoScene.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <cstdlib>
#include <string>

namespace
{

struct Diff
{
  int differing = 0;   // pixels where some channel is off by more than the tolerance
  double meanAbs = 0.; // mean absolute difference per channel
  bool sizeMatches = false;
};

// Font rasterisation may move single edge pixels between machines; shapes and colours may not.
constexpr int kChannelTolerance = 40;
constexpr double kMaxDifferingShare = 0.0005;
constexpr double kMaxMeanAbs = 0.5;

Diff Compare(cairo_surface_t* a, cairo_surface_t* b)
{
  Diff d;
  const int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
  if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b)) return d;
  d.sizeMatches = true;
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  const unsigned char* pa = cairo_image_surface_get_data(a);
  const unsigned char* pb = cairo_image_surface_get_data(b);
  const int sa = cairo_image_surface_get_stride(a), sb = cairo_image_surface_get_stride(b);
  double sum = 0.;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
    {
      int worst = 0;
      for (int c = 0; c < 4; ++c)
      {
        const int diff = std::abs(pa[y * sa + x * 4 + c] - pb[y * sb + x * 4 + c]);
        worst = std::max(worst, diff);
        sum += diff;
      }
      d.differing += worst > kChannelTolerance;
    }
  d.meanAbs = sum / (4.0 * w * h);
  return d;
}

// Cuts a rectangle in layout units out of the canvas into its own PNG.
void WriteCrop(cairo_surface_t* canvas, const iplug::igraphics::IRECT& r, float scale,
               const std::string& path)
{
  const auto dev = r.GetPadded(4.f).GetScaled(scale).GetPixelAligned();
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(dev.W()), int(dev.H()));
  cairo_t* cr = cairo_create(out);
  cairo_set_source_surface(cr, canvas, -dev.L, -dev.T);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(out, path.c_str());
  cairo_surface_destroy(out);
}

class GoldenTest : public ::testing::TestWithParam<int>
{
};

} // namespace

TEST_P(GoldenTest, FourKindsOfControlsMatchTheReferenceImage)
{
  const int scale = GetParam();
  demo::Scene scene(static_cast<float>(scale));
  scene.g->DrawAll();
  const std::string name = "controls_x" + std::to_string(scale) + ".png";
  const std::string rendered = std::string(VARO_TEST_OUTPUT_DIR) + "/" + name;
  const std::string golden = std::string(VARO_TEST_DATA_DIR) + "/golden/" + name;
  ASSERT_TRUE(scene.g->WritePNG(rendered.c_str()));

  // Each kind on its own, for a look at the details.
  struct Crop
  {
    const char* file;
    iplug::igraphics::IRECT r;
  } crops[] = {{"caption", {533, 48, 630, 72}},
               {"instance_list", {648, 52, 780, 68}},
               {"bar_meter", {540, 253, 790, 289}},
               {"needle_meter", {328, 68, 476, 138}},
               {"corner_resizer", {776, 276, 800, 300}}};
  for (const auto& c : crops)
    WriteCrop(scene.g->GetSurface(), c.r, float(scale),
              std::string(VARO_TEST_OUTPUT_DIR) + "/" + c.file + "_x" + std::to_string(scale) + ".png");

  if (const char* update = std::getenv("VARO_UPDATE_GOLDEN"); update && std::string(update) == "1")
  {
    ASSERT_TRUE(scene.g->WritePNG(golden.c_str()));
    GTEST_SKIP() << "reference image written: " << golden;
  }

  cairo_surface_t* reference = cairo_image_surface_create_from_png(golden.c_str());
  ASSERT_EQ(cairo_surface_status(reference), CAIRO_STATUS_SUCCESS) << "missing " << golden;
  const Diff d = Compare(scene.g->GetSurface(), reference);
  cairo_surface_destroy(reference);
  ASSERT_TRUE(d.sizeMatches);
  const int pixels = 800 * 300 * scale * scale;
  EXPECT_LE(d.differing, int(kMaxDifferingShare * pixels)) << "see " << rendered;
  EXPECT_LE(d.meanAbs, kMaxMeanAbs) << "see " << rendered;
}

INSTANTIATE_TEST_SUITE_P(Scales, GoldenTest, ::testing::Values(1, 2));
