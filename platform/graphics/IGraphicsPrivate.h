#pragma once

// What the files of the graphics context share among themselves and nobody else: the font and picture
// holders behind the public handles, and the conversions to cairo's conventions.

#include "platform/graphics/IGraphicsStructs.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <map>
#include <memory>
#include <string>

namespace iplug::igraphics
{

struct FontFace
{
  cairo_font_face_t* face = nullptr;
  ~FontFace()
  {
    if (face) cairo_font_face_destroy(face);
  }
};

struct SVGHolder
{
  RsvgHandle* handle = nullptr;
  double w = 0., h = 0.;

  // The picture rendered at the device sizes (and sub-pixel offsets, in eighths) it has been drawn at:
  // rendering an SVG costs tens to hundreds of microseconds, copying its pixels a few.
  struct RasterKey
  {
    int w, h, fx, fy;
    auto operator<=>(const RasterKey&) const = default;
  };
  std::map<RasterKey, cairo_surface_t*> rasters;

  void ClearRasters()
  {
    for (auto& [key, surface] : rasters) cairo_surface_destroy(surface);
    rasters.clear();
  }
  ~SVGHolder()
  {
    ClearRasters();
    if (handle) g_object_unref(handle);
  }
};

// A face over a copy of the given font bytes; null when they hold no font.
std::shared_ptr<FontFace> MakeFontFace(const void* data, size_t size);
// The face of an embedded font file, shared by every context of the process.
std::shared_ptr<FontFace> SharedEmbeddedFont(const std::string& fileName);

inline cairo_operator_t ToCairoOperator(const IBlend* blend)
{
  if (!blend) return CAIRO_OPERATOR_OVER;
  switch (blend->mMethod)
  {
  case EBlend::Clobber:
    return CAIRO_OPERATOR_SOURCE;
  case EBlend::Add:
    return CAIRO_OPERATOR_ADD;
  case EBlend::Multiply:
    return CAIRO_OPERATOR_MULTIPLY;
  default:
    return CAIRO_OPERATOR_OVER;
  }
}

inline void SetColor(cairo_t* cr, const IColor& c, float weight)
{
  cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0 * weight);
}

} // namespace iplug::igraphics
