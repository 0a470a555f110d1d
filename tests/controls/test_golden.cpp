// The four kinds of controls composed on the editor canvas, compared with reference images
// (tests/data/golden/README.md says how to regenerate them).

#include "tests/controls/DemoScene.h"
#include "tests/platform/graphics/GoldenImage.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class GoldenTest : public ::testing::TestWithParam<int>
{
};
} // namespace

TEST_P(GoldenTest, FourKindsOfControlsMatchTheReferenceImage)
{
  const int scale = GetParam();
  demo::Scene scene(static_cast<float>(scale));
  scene.g->DrawAll();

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
  {
    cairo_surface_t* crop = golden::Crop(scene.g->GetSurface(), c.r, float(scale));
    const std::string path =
        std::string(VARO_TEST_OUTPUT_DIR) + "/" + c.file + "_x" + std::to_string(scale) + ".png";
    cairo_surface_write_to_png(crop, path.c_str());
    cairo_surface_destroy(crop);
  }
  golden::ExpectMatches(scene.g->GetSurface(), "controls_x" + std::to_string(scale) + ".png");
}

INSTANTIATE_TEST_SUITE_P(Scales, GoldenTest, ::testing::Values(1, 2));
