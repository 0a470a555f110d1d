#pragma once

// Reference-image comparison for drawings. To regenerate the references after an intended change of
// the drawing, run the test with VARO_UPDATE_GOLDEN=1 in the environment and look at the new files
// before committing them.

#include "platform/graphics/IGraphicsStructs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cairo.h>
#include <cstdlib>
#include <string>

namespace golden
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
constexpr int kMinDifferingAllowed = 10; // for the small images of a single control
constexpr double kMaxMeanAbs = 0.5;

inline Diff Compare(cairo_surface_t* a, cairo_surface_t* b)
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

// A rectangle in layout units cut out of the canvas, padded by pad, as a surface of its own.
inline cairo_surface_t* Crop(cairo_surface_t* canvas, const iplug::igraphics::IRECT& r, float scale,
                             float pad = 4.f)
{
  const auto dev = r.GetPadded(pad).GetScaled(scale).GetPixelAligned();
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(dev.W()), int(dev.H()));
  cairo_t* cr = cairo_create(out);
  cairo_set_source_surface(cr, canvas, -dev.L, -dev.T);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(out);
  return out;
}

inline bool Updating()
{
  const char* update = std::getenv("VARO_UPDATE_GOLDEN");
  return update && std::string(update) == "1";
}

// Writes the image next to the test executable and compares it with tests/data/golden/<name>; with
// VARO_UPDATE_GOLDEN=1 it writes the reference instead.
inline void ExpectMatches(cairo_surface_t* image, const std::string& name)
{
  const std::string rendered = std::string(VARO_TEST_OUTPUT_DIR) + "/" + name;
  const std::string reference = std::string(VARO_TEST_DATA_DIR) + "/golden/" + name;
  ASSERT_EQ(cairo_surface_write_to_png(image, rendered.c_str()), CAIRO_STATUS_SUCCESS);
  if (Updating())
  {
    ASSERT_EQ(cairo_surface_write_to_png(image, reference.c_str()), CAIRO_STATUS_SUCCESS);
    return;
  }
  cairo_surface_t* expected = cairo_image_surface_create_from_png(reference.c_str());
  ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS) << "missing " << reference;
  const Diff d = Compare(image, expected);
  cairo_surface_destroy(expected);
  ASSERT_TRUE(d.sizeMatches) << "see " << rendered;
  const int pixels = cairo_image_surface_get_width(image) * cairo_image_surface_get_height(image);
  EXPECT_LE(d.differing, std::max(kMinDifferingAllowed, int(kMaxDifferingShare * pixels)))
      << "see " << rendered;
  EXPECT_LE(d.meanAbs, kMaxMeanAbs) << "see " << rendered;
}

} // namespace golden
