#include "platform/graphics/IGraphicsDrawing.h"

#include "platform/graphics/IGraphicsPrivate.h"
#include "platform/graphics/Text.h"
#include "resources/EmbeddedResources.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>
#include <vector>

namespace iplug::igraphics
{

// ---------------------------------------------------------------------------------------------
// Fonts: one cairo face per embedded file, shared by every context of the process.

namespace
{
const cairo_user_data_key_t kBytesKey{};
const cairo_user_data_key_t kFreeTypeKey{};

void Destroy(FT_Library library, unsigned char* bytes)
{
  if (library) FT_Done_FreeType(library);
  std::free(bytes);
}
} // namespace

// cairo keeps faces in its caches after the last context has let go, and a host that draws text with cairo
// itself may have them destroyed long after this module has been unloaded. So each face owns its bytes (a
// copy from the C library's heap) and a FreeType library of its own that holds the FreeType face, and cairo
// lets go of them with FreeType's and the C library's own functions: nothing of this module's is called or
// read then. (cairo destroys user data last set first: the library, with its face, before the bytes.)
std::shared_ptr<FontFace> MakeFontFace(const void* data, size_t size)
{
  if (!data || size == 0) return nullptr;
  auto* bytes = static_cast<unsigned char*>(std::malloc(size));
  if (!bytes) return nullptr;
  std::memcpy(bytes, data, size);
  FT_Library library = nullptr;
  FT_Face ft = nullptr;
  if (FT_Init_FreeType(&library) != 0)
  {
    Destroy(nullptr, bytes);
    return nullptr;
  }
  if (FT_New_Memory_Face(library, bytes, static_cast<FT_Long>(size), 0, &ft) != 0)
  {
    Destroy(library, bytes);
    return nullptr;
  }
  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ft, 0);
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS)
  {
    cairo_font_face_destroy(face);
    Destroy(library, bytes);
    return nullptr;
  }
  if (cairo_font_face_set_user_data(face, &kBytesKey, bytes, &std::free) != CAIRO_STATUS_SUCCESS)
  {
    cairo_font_face_destroy(face);
    Destroy(library, bytes);
    return nullptr;
  }
  // FT_Done_FreeType takes the library and gives an error code cairo ignores: called as a destroy function,
  // as cairo's own documentation does with FT_Done_Face (through the generic function type, which says so).
  const auto doneFreeType =
      reinterpret_cast<cairo_destroy_func_t>(reinterpret_cast<void (*)()>(&FT_Done_FreeType));
  if (cairo_font_face_set_user_data(face, &kFreeTypeKey, library, doneFreeType) !=
      CAIRO_STATUS_SUCCESS)
  {
    cairo_font_face_destroy(face); // takes the bytes along
    FT_Done_FreeType(library);
    return nullptr;
  }
  auto font = std::make_shared<FontFace>();
  font->face = face;
  return font;
}

std::shared_ptr<FontFace> SharedEmbeddedFont(const std::string& fileName)
{
  static std::map<std::string, std::weak_ptr<FontFace>> cache;
  static std::mutex cacheMutex;
  std::lock_guard lock(cacheMutex);
  if (auto f = cache[fileName].lock()) return f;
  const auto* file = varo::resources::Find(fileName);
  if (!file) return nullptr;
  auto font = MakeFontFace(file->data, file->size);
  cache[fileName] = font;
  return font;
}

// ---------------------------------------------------------------------------------------------
// Loading

bool IGraphicsDrawing::LoadFont(const char* fontID, const char* fileName)
{
  if (!fontID || !fileName) return false;
  auto font = SharedEmbeddedFont(fileName);
  if (!font) return false;
  mFonts[fontID] = font;
  return true;
}

bool IGraphicsDrawing::LoadFont(const char* fontID, const void* data, size_t size)
{
  if (!fontID || !data || size == 0) return false;
  auto font = MakeFontFace(data, size);
  if (!font) return false;
  mFonts[fontID] = font;
  return true;
}

FontFace* IGraphicsDrawing::FindFont(const std::string& fontID)
{
  if (auto it = mFonts.find(fontID); it != mFonts.end()) return it->second.get();
  // The platform's own font needs no loading.
  if (fontID == kDefaultFontID && LoadFont(kDefaultFontID, "Roboto-Regular.ttf")) return mFonts[fontID].get();
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Text

// cairo turns a font size that is not a positive number into an error that stops all later drawing.
static bool DrawableSize(float size)
{
  return std::isfinite(size) && size > 0.f;
}

namespace
{
// The lines of a text: a line feed (or a carriage return before one) breaks it.
std::vector<std::string_view> SplitLines(std::string_view s)
{
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (;;)
  {
    const size_t nl = s.find('\n', start);
    std::string_view line = s.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return lines;
}

// Where the lines of a text go in a box: the first baseline, the distance between baselines, and each
// line's left edge and advance width.
struct TextPlacement
{
  std::vector<std::string> lines;
  std::vector<float> left, width;
  float firstBaseline = 0.f, lineStep = 0.f, ascent = 0.f, descent = 0.f;
  IRECT ink; // the block's box: the widest line's width, first ascent to last descent
};

TextPlacement PlaceText(cairo_t* cr, cairo_font_face_t* face, const IText& text, const std::string& safe,
                        const IRECT& bounds)
{
  TextPlacement p;
  cairo_save(cr);
  if (face) cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, text.mSize);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  for (std::string_view line : SplitLines(safe))
  {
    p.lines.emplace_back(line);
    cairo_text_extents_t te;
    cairo_text_extents(cr, p.lines.back().c_str(), &te);
    p.width.push_back(static_cast<float>(te.x_advance));
  }
  cairo_restore(cr);
  p.ascent = static_cast<float>(fe.ascent);
  p.descent = static_cast<float>(fe.descent);
  p.lineStep = static_cast<float>(fe.height);
  const float blockH = p.lineStep * static_cast<float>(p.lines.size() - 1) + p.ascent + p.descent;
  switch (text.mVAlign)
  {
  case EVAlign::Top:
    p.firstBaseline = bounds.T + p.ascent;
    break;
  case EVAlign::Middle:
    p.firstBaseline = bounds.MH() - 0.5f * blockH + p.ascent;
    break;
  case EVAlign::Bottom:
    p.firstBaseline = bounds.B - blockH + p.ascent;
    break;
  }
  float inkL = 0.f, inkR = 0.f;
  for (size_t i = 0; i < p.lines.size(); ++i)
  {
    const float w = p.width[i];
    float x = bounds.L;
    if (text.mAlign == EAlign::Center)
      x = bounds.MW() - 0.5f * w;
    else if (text.mAlign == EAlign::Far)
      x = bounds.R - w;
    p.left.push_back(x);
    inkL = i == 0 ? x : std::min(inkL, x);
    inkR = i == 0 ? x + w : std::max(inkR, x + w);
  }
  p.ink = IRECT(inkL, p.firstBaseline - p.ascent, inkR, p.firstBaseline - p.ascent + blockH);
  return p;
}
} // namespace

float IGraphicsDrawing::MeasureText(const IText& text, const char* str, IRECT& bounds)
{
  if (!DrawableSize(text.mSize))
  {
    bounds = IRECT(bounds.L, bounds.T, bounds.L, bounds.T);
    return 0.f;
  }
  FontFace* font = FindFont(text.mFont);
  const TextPlacement p = PlaceText(Ctx(), font ? font->face : nullptr, text, SanitizeUTF8(str ? str : ""), bounds);
  bounds = p.ink;
  return p.ink.W();
}

IText IGraphicsDrawing::FitTextToWidth(const IText& text, const char* str, float width)
{
  IRECT box;
  const float w = MeasureText(text, str, box);
  if (w <= width || !(width > 0.f)) return text;
  // Unhinted advances grow in proportion to the size; a few steps down absorb rounding.
  IText fitted = text.WithSize(text.mSize * width / w);
  while (fitted.mSize > 0.5f && MeasureText(fitted, str, box) > width) fitted.mSize *= 0.98f;
  return fitted;
}

void IGraphicsDrawing::DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* blend)
{
  if (!str || !*str || !DrawableSize(text.mSize)) return;
  FontFace* font = FindFont(text.mFont);
  if (!font) return; // an unknown font draws nothing rather than a substitute
  cairo_t* cr = Ctx();
  const TextPlacement p = PlaceText(cr, font->face, text, SanitizeUTF8(str), bounds);
  cairo_save(cr);
  if (text.mAngle != 0.f)
  {
    cairo_translate(cr, bounds.MW(), bounds.MH());
    cairo_rotate(cr, DegToRad(text.mAngle));
    cairo_translate(cr, -bounds.MW(), -bounds.MH());
  }
  cairo_set_font_face(cr, font->face);
  cairo_set_font_size(cr, text.mSize);
  SetSource(cr, text.mFGColor, blend);
  for (size_t i = 0; i < p.lines.size(); ++i)
  {
    if (p.lines[i].empty()) continue;
    cairo_move_to(cr, p.left[i], p.firstBaseline + p.lineStep * static_cast<float>(i));
    cairo_show_text(cr, p.lines[i].c_str());
  }
  cairo_new_path(cr);
  cairo_restore(cr);
}

} // namespace iplug::igraphics
