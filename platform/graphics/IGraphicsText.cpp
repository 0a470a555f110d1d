#include "platform/graphics/IGraphics.h"

#include "platform/graphics/IGraphicsPrivate.h"
#include "platform/graphics/Text.h"
#include "resources/EmbeddedResources.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <map>
#include <mutex>

namespace iplug::igraphics
{

// ---------------------------------------------------------------------------------------------
// Fonts: one FreeType face per embedded file, shared by every context of the process.

namespace
{
std::mutex gFontMutex;
FT_Library gFreeType = nullptr;
const cairo_user_data_key_t kFTFaceKey{};
} // namespace

std::shared_ptr<FontFace> MakeFontFace(const void* data, size_t size, bool copy)
{
  std::lock_guard lock(gFontMutex);
  if (!gFreeType && FT_Init_FreeType(&gFreeType) != 0) return nullptr;
  // Copied bytes live as long as the face; embedded bytes live as long as the program.
  unsigned char* bytes = static_cast<unsigned char*>(const_cast<void*>(data));
  if (copy)
  {
    bytes = new unsigned char[size];
    std::memcpy(bytes, data, size);
  }
  FT_Face ft = nullptr;
  if (FT_New_Memory_Face(gFreeType, bytes, static_cast<FT_Long>(size), 0, &ft) != 0)
  {
    if (copy) delete[] bytes;
    return nullptr;
  }
  auto font = std::make_shared<FontFace>();
  font->face = cairo_ft_font_face_create_for_ft_face(ft, 0);
  struct Owned
  {
    FT_Face ft;
    unsigned char* bytes;
  };
  auto* owned = new Owned{ft, copy ? bytes : nullptr};
  // cairo may keep the face in its caches after we let go; the FreeType face goes with the last reference.
  cairo_font_face_set_user_data(font->face, &kFTFaceKey, owned,
                                [](void* p)
                                {
                                  auto* o = static_cast<Owned*>(p);
                                  std::lock_guard lock(gFontMutex);
                                  FT_Done_Face(o->ft);
                                  delete[] o->bytes;
                                  delete o;
                                });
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
  auto font = MakeFontFace(file->data, file->size, false);
  cache[fileName] = font;
  return font;
}

// ---------------------------------------------------------------------------------------------
// Loading

bool IGraphics::LoadFont(const char* fontID, const char* fileName)
{
  if (!fontID || !fileName) return false;
  auto font = SharedEmbeddedFont(fileName);
  if (!font) return false;
  mFonts[fontID] = font;
  return true;
}

bool IGraphics::LoadFont(const char* fontID, const void* data, size_t size)
{
  if (!fontID || !data || size == 0) return false;
  auto font = MakeFontFace(data, size, true);
  if (!font) return false;
  mFonts[fontID] = font;
  return true;
}

FontFace* IGraphics::FindFont(const std::string& fontID)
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

float IGraphics::MeasureText(const IText& text, const char* str, IRECT& bounds)
{
  if (!DrawableSize(text.mSize))
  {
    bounds = IRECT(bounds.L, bounds.T, bounds.L, bounds.T);
    return 0.f;
  }
  FontFace* font = FindFont(text.mFont);
  const std::string safe = SanitizeUTF8(str ? str : "");
  cairo_t* cr = Ctx();
  cairo_save(cr);
  if (font) cairo_set_font_face(cr, font->face);
  cairo_set_font_size(cr, text.mSize);
  cairo_font_extents_t fe;
  cairo_text_extents_t te;
  cairo_font_extents(cr, &fe);
  cairo_text_extents(cr, safe.c_str(), &te);
  cairo_restore(cr);
  const float w = static_cast<float>(te.x_advance);
  float x = bounds.L, y = 0.f;
  switch (text.mAlign)
  {
  case EAlign::Near:
    x = bounds.L;
    break;
  case EAlign::Center:
    x = bounds.MW() - 0.5f * w;
    break;
  case EAlign::Far:
    x = bounds.R - w;
    break;
  }
  switch (text.mVAlign)
  {
  case EVAlign::Top:
    y = bounds.T + static_cast<float>(fe.ascent);
    break;
  case EVAlign::Middle:
    y = bounds.MH() + 0.5f * static_cast<float>(fe.ascent - fe.descent);
    break;
  case EVAlign::Bottom:
    y = bounds.B - static_cast<float>(fe.descent);
    break;
  }
  bounds = IRECT(x, y - static_cast<float>(fe.ascent), x + w, y + static_cast<float>(fe.descent));
  return w;
}

void IGraphics::DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* blend)
{
  if (!str || !*str || !DrawableSize(text.mSize)) return;
  FontFace* font = FindFont(text.mFont);
  if (!font) return; // an unknown font draws nothing rather than a substitute
  const std::string safe = SanitizeUTF8(str);
  IRECT box = bounds;
  MeasureText(text, safe.c_str(), box);
  cairo_t* cr = Ctx();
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
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  cairo_move_to(cr, box.L, box.T + fe.ascent);
  cairo_show_text(cr, safe.c_str());
  cairo_new_path(cr);
  cairo_restore(cr);
}

} // namespace iplug::igraphics
