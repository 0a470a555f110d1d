// The editor-snapshot extension of the bundle's edit controller, as varo-render uses it: the arguments it
// refuses, and a picture that leaves the plug-in's state as it was.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "platform/vst3/IEditorSnapshot.h"
#include "tests/vst3/BundleFixture.h"

using namespace Steinberg;
using varo::host::Vst3Plugin;
using varo::test::bundle;

TEST(Vst3EditorSnapshot, DrawsAtTheAskedScaleRefusesWhatItCannotAndChangesNoState)
{
  Vst3Plugin plugin(bundle());
  iplug::IEditorSnapshot* snapshot = nullptr;
  ASSERT_EQ(
      plugin.controller()->queryInterface(iplug::kEditorSnapshotIID, reinterpret_cast<void**>(&snapshot)),
      kResultOk);
  const std::string path = std::string(VARO_TEST_OUTPUT_DIR) + "/snapshot.png";
  const auto before = plugin.getState();

  for (float scale : {0.f, 0.49f, 2.01f, std::numeric_limits<float>::quiet_NaN()})
    EXPECT_EQ(snapshot->writeEditorPNG(path.c_str(), scale), kInvalidArgument) << scale;
  EXPECT_EQ(snapshot->writeEditorPNG(nullptr, 1.f), kInvalidArgument);
  EXPECT_EQ(snapshot->writeEditorPNG("", 1.f), kInvalidArgument);
  EXPECT_EQ(snapshot->writeEditorPNG((path + ".missing/x.png").c_str(), 1.f), kResultFalse);

  std::filesystem::remove(path);
  ASSERT_EQ(snapshot->writeEditorPNG(path.c_str(), 0.5f), kResultOk);
  cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(png), 400);
  EXPECT_EQ(cairo_image_surface_get_height(png), 150);
  cairo_surface_destroy(png);
  // The editor it opened for the picture is closed again, and the size it remembers is the one before.
  EXPECT_EQ(plugin.getState(), before);
  snapshot->release();
}
