#include "platform/graphics/IGraphicsDrawing.h"

#include "platform/graphics/IGraphicsPrivate.h"
#include "resources/EmbeddedResources.h"

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace iplug::igraphics
{

// ---------------------------------------------------------------------------------------------
// Pictures

float ISVG::W() const
{
  return mHolder ? static_cast<float>(mHolder->w) : 0.f;
}
float ISVG::H() const
{
  return mHolder ? static_cast<float>(mHolder->h) : 0.f;
}

ILayer::ILayer(cairo_surface_t* surface, const IRECT& bounds, float scale)
    : mSurface(surface), mRECT(bounds), mScale(scale)
{
}

ILayer::~ILayer()
{
  if (mSurface) cairo_surface_destroy(mSurface);
}

void ILayer::ReplaceSurface(cairo_surface_t* surface)
{
  if (mSurface) cairo_surface_destroy(mSurface);
  mSurface = surface;
}

namespace
{
// Separable box blur on premultiplied ARGB, run three times to approach a Gaussian.
void BoxBlur(cairo_surface_t* surface, int radius)
{
  if (radius < 1) return;
  cairo_surface_flush(surface);
  const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  std::vector<unsigned char> line(static_cast<size_t>(std::max(w, h)) * 4);
  auto pass = [&](int n, int count, auto at)
  {
    for (int j = 0; j < count; ++j)
    {
      for (int i = 0; i < n; ++i) std::memcpy(&line[static_cast<size_t>(i) * 4], at(i, j), 4);
      for (int ch = 0; ch < 4; ++ch)
      {
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
          sum += (i >= 0 && i < n) ? line[static_cast<size_t>(i) * 4 + ch] : 0;
        for (int i = 0; i < n; ++i)
        {
          at(i, j)[ch] = static_cast<unsigned char>(sum / (2 * radius + 1));
          const int out = i - radius, in = i + radius + 1;
          if (out >= 0) sum -= line[static_cast<size_t>(out) * 4 + ch];
          if (in < n) sum += line[static_cast<size_t>(in) * 4 + ch];
        }
      }
    }
  };
  for (int k = 0; k < 3; ++k)
  {
    pass(w, h, [&](int i, int j) { return data + j * stride + i * 4; });
    pass(h, w, [&](int i, int j) { return data + i * stride + j * 4; });
  }
  cairo_surface_mark_dirty(surface);
}

// The picture library registers its types with GLib, which keeps them for the life of the process and
// never forgets one. Were the library unloaded with this module (a host that unloads the plug-in and loads
// it again) it would register them again on the next load and abort the host: once used, it stays loaded.
void KeepPictureLibraryLoaded()
{
  static const bool kept = []
  {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&rsvg_handle_new_from_data), &info) && info.dli_fname)
      return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    return false;
  }();
  (void)kept;
}
} // namespace

ISVG IGraphicsDrawing::LoadSVGFromData(const char* name, const char* data, size_t size)
{
  const std::string key = name ? name : "";
  if (auto it = mSVGs.find(key); it != mSVGs.end()) return {it->second};
  if (!data || size == 0) return {};
  KeepPictureLibraryLoaded();
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(data), size, &error);
  if (!handle)
  {
    if (error) g_error_free(error);
    return {};
  }
  rsvg_handle_set_dpi(handle, 72.0);
  auto holder = std::make_shared<SVGHolder>();
  holder->handle = handle;
  gdouble w = 0., h = 0.;
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h))
  {
    // No intrinsic size in pixels (percentages, no view box): measure the drawing itself.
    const RsvgRectangle viewport{0., 0., 100., 100.};
    RsvgRectangle ink{}, logical{};
    if (rsvg_handle_get_geometry_for_layer(handle, nullptr, &viewport, &ink, &logical, nullptr))
      w = logical.width, h = logical.height;
  }
  holder->w = w, holder->h = h;
  mSVGs[key] = holder;
  return {holder};
}

ISVG IGraphicsDrawing::LoadSVG(const char* fileName, const char* units, float dpi)
{
  (void)units; // pictures are drawn in pixels at 72 dots per inch
  (void)dpi;
  if (!fileName) return {};
  if (auto it = mSVGs.find(fileName); it != mSVGs.end()) return {it->second};
  const auto* file = varo::resources::Find(fileName);
  if (!file) return {};
  return LoadSVGFromData(fileName, reinterpret_cast<const char*>(file->data), file->size);
}

namespace
{
// Pictures the size of a control are kept; larger ones (a panel) are drawn through their control's
// layer, which is their cache already.
constexpr int kMaxRasterPixels = 256 * 256;
// Different sizes or offsets a picture keeps rendered before it starts afresh.
constexpr size_t kMaxRastersPerPicture = 8;
constexpr int kSubPixelSteps = 8;

// Draws the picture from a raster made at the current device size, rendering it first when there is none.
// An axis-aligned drawing copies the raster's pixels 1:1 (the sub-pixel offset is part of the raster);
// a turned one (a knob) paints it under the turn, filtered. False when the picture is not drawn this way.
bool DrawRaster(cairo_t* cr, SVGHolder& svg, const IRECT& bounds, const IBlend* blend)
{
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const double sx = std::hypot(m.xx, m.yx), sy = std::hypot(m.xy, m.yy);
  const bool upright = m.xx > 0. && m.yy > 0. && m.xy == 0. && m.yx == 0.;
  double x = bounds.L, y = bounds.T;
  cairo_user_to_device(cr, &x, &y);
  int fx = 0, fy = 0;
  if (upright)
  {
    fx = static_cast<int>(std::lround((x - std::floor(x)) * kSubPixelSteps));
    fy = static_cast<int>(std::lround((y - std::floor(y)) * kSubPixelSteps));
  }
  const double offsetX = static_cast<double>(fx) / kSubPixelSteps,
               offsetY = static_cast<double>(fy) / kSubPixelSteps;
  const double w = bounds.W() * sx, h = bounds.H() * sy;
  const int rw = static_cast<int>(std::ceil(offsetX + w - 1e-6)),
            rh = static_cast<int>(std::ceil(offsetY + h - 1e-6));
  if (!std::isfinite(w) || !std::isfinite(h) || rw <= 0 || rh <= 0 || rw > kMaxRasterPixels / rh)
    return false;

  const SVGHolder::RasterKey key{rw, rh, fx, fy};
  auto it = svg.rasters.find(key);
  if (it == svg.rasters.end())
  {
    if (svg.rasters.size() >= kMaxRastersPerPicture) svg.ClearRasters();
    cairo_surface_t* raster = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, rw, rh);
    cairo_t* rc = cairo_create(raster);
    const RsvgRectangle viewport{offsetX, offsetY, w, h};
    rsvg_handle_render_document(svg.handle, rc, &viewport, nullptr);
    cairo_destroy(rc);
    cairo_surface_flush(raster);
    it = svg.rasters.emplace(key, raster).first;
  }

  cairo_save(cr);
  if (upright)
  {
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, it->second, std::floor(x), std::floor(y));
  }
  else
  {
    cairo_translate(cr, bounds.L, bounds.T);
    cairo_scale(cr, 1. / sx, 1. / sy);
    cairo_set_source_surface(cr, it->second, 0., 0.);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  }
  cairo_set_operator(cr, ToCairoOperator(blend));
  cairo_paint_with_alpha(cr, BlendWeight(blend));
  cairo_restore(cr);
  return true;
}
} // namespace

void IGraphicsDrawing::DrawSVG(const ISVG& svg, const IRECT& bounds, const IBlend* blend)
{
  if (!svg.IsValid() || svg.W() <= 0.f || svg.H() <= 0.f) return;
  cairo_t* cr = Ctx();
  // Inside a layer the layer is the cache.
  if (mLayerStack.empty() && DrawRaster(cr, *svg.mHolder, bounds, blend)) return;
  cairo_save(cr);
  cairo_push_group(cr);
  RsvgRectangle viewport{bounds.L, bounds.T, bounds.W(), bounds.H()};
  rsvg_handle_render_document(svg.mHolder->handle, cr, &viewport, nullptr);
  cairo_pop_group_to_source(cr);
  cairo_set_operator(cr, ToCairoOperator(blend));
  cairo_paint_with_alpha(cr, BlendWeight(blend));
  cairo_restore(cr);
}

void IGraphicsDrawing::DrawRotatedSVG(const ISVG& svg, float cx, float cy, float w, float h, float angle,
                                      const IBlend* blend)
{
  // cairo turns a rotation that is not a number into an error that stops all later drawing.
  if (!std::isfinite(angle) || !std::isfinite(cx) || !std::isfinite(cy)) return;
  cairo_t* cr = Ctx();
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, DegToRad(angle));
  cairo_translate(cr, -cx, -cy);
  DrawSVG(svg, IRECT(cx - 0.5f * w, cy - 0.5f * h, cx + 0.5f * w, cy + 0.5f * h), blend);
  cairo_restore(cr);
}

void IGraphicsDrawing::StartLayer(IControl* owner, const IRECT& r, bool cacheable)
{
  (void)owner;
  (void)cacheable;
  const int w = std::max(1, static_cast<int>(std::ceil(r.W() * mScale)));
  const int h = std::max(1, static_cast<int>(std::ceil(r.H() * mScale)));
  auto* layer = new ILayer(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h), r, mScale);
  cairo_t* cr = cairo_create(layer->Surface());
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_get_font_options(mCairo, options);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_scale(cr, mScale, mScale);
  cairo_translate(cr, -r.L, -r.T);
  mLayerStack.push_back({layer, cr});
}

ILayerPtr IGraphicsDrawing::EndLayer()
{
  if (mLayerStack.empty()) return nullptr;
  LayerFrame frame = mLayerStack.back();
  mLayerStack.pop_back();
  cairo_destroy(frame.cr);
  cairo_surface_flush(frame.layer->Surface());
  return ILayerPtr(frame.layer);
}

bool IGraphicsDrawing::CheckLayer(const ILayerPtr& layer) const
{
  return layer && !layer->IsInvalid() && layer->Scale() == mScale;
}

void IGraphicsDrawing::ApplyLayerDropShadow(ILayerPtr& layer, const IShadow& shadow)
{
  if (!layer) return;
  cairo_surface_t* src = layer->Surface();
  const float scale = layer->Scale();
  const IRECT& bounds = layer->Bounds();
  const int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
  // The shadow is the layer's coverage filled with the shadow pattern, blurred and offset.
  cairo_surface_t* shade = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(shade);
  cairo_scale(cr, scale, scale);
  cairo_translate(cr, -bounds.L, -bounds.T);
  SetSource(cr, shadow.mPattern, nullptr);
  cairo_identity_matrix(cr);
  cairo_mask_surface(cr, src, 0, 0);
  cairo_destroy(cr);
  BoxBlur(shade, static_cast<int>(std::lround(0.5f * shadow.mBlurSize * scale)));

  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cr = cairo_create(out);
  cairo_set_source_surface(cr, shade, shadow.mXOffset * scale, shadow.mYOffset * scale);
  cairo_paint_with_alpha(cr, std::clamp(shadow.mOpacity, 0.f, 1.f));
  if (shadow.mDrawForeground)
  {
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(shade);
  cairo_surface_flush(out);
  layer->ReplaceSurface(out);
}

void IGraphicsDrawing::DrawLayer(const ILayerPtr& layer, const IBlend* blend)
{
  if (!layer) return;
  cairo_t* cr = Ctx();
  cairo_save(cr);
  cairo_translate(cr, layer->Bounds().L, layer->Bounds().T);
  cairo_scale(cr, 1.0 / layer->Scale(), 1.0 / layer->Scale());
  cairo_set_source_surface(cr, layer->Surface(), 0, 0);
  cairo_set_operator(cr, ToCairoOperator(blend));
  cairo_paint_with_alpha(cr, BlendWeight(blend));
  cairo_restore(cr);
}

} // namespace iplug::igraphics
