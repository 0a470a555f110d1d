#pragma once

// The drawing part of the graphics context: a surface in device pixels with its cairo context, and the
// primitives, paths, text, pictures and layers that draw on it in layout units, with the fonts and pictures
// they use. The graphics context derives from it: the context decides which areas a frame redraws and which
// controls draw there, this part clears and clips the frame.

#include "platform/graphics/IGraphicsStructs.h"

#include <cairo.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace iplug::igraphics
{

struct FontFace;
struct SVGHolder;

// A parsed SVG picture, shared by every user of the same name.
struct ISVG
{
  std::shared_ptr<SVGHolder> mHolder;
  bool IsValid() const { return static_cast<bool>(mHolder); }
  float W() const;
  float H() const;
};

// An off-screen drawing in device pixels; cacheable layers are kept by their control and redrawn
// only when invalidated or when the draw scale changes.
struct ILayer
{
  // Takes the surface that holds the drawing of bounds (layout units) at scale (device pixels per unit).
  ILayer(cairo_surface_t* surface, const IRECT& bounds, float scale);
  ~ILayer();
  ILayer(const ILayer&) = delete;
  ILayer& operator=(const ILayer&) = delete;

  void Invalidate() { mInvalid = true; }
  bool IsInvalid() const { return mInvalid; }
  const IRECT& Bounds() const { return mRECT; }
  float Scale() const { return mScale; }
  cairo_surface_t* Surface() const { return mSurface; }
  // Puts another drawing of the same size in place of this one, which goes.
  void ReplaceSurface(cairo_surface_t* surface);

private:
  cairo_surface_t* mSurface;
  IRECT mRECT;
  float mScale;
  bool mInvalid = false;
};
using ILayerPtr = std::unique_ptr<ILayer>;

class IGraphicsDrawing
{
public:
  IGraphicsDrawing() = default;
  virtual ~IGraphicsDrawing();
  IGraphicsDrawing(const IGraphicsDrawing&) = delete;
  IGraphicsDrawing& operator=(const IGraphicsDrawing&) = delete;

  // ---- resources
  bool LoadFont(const char* fontID, const char* fileName);
  bool LoadFont(const char* fontID, const void* data, size_t size);
  ISVG LoadSVG(const char* fileName, const char* units = "px", float dpi = 72.f);
  ISVG LoadSVGFromData(const char* name, const char* data, size_t size);

  // ---- drawing primitives (layout units; angles in degrees, 0 up, clockwise)
  void FillRect(const IColor& c, const IRECT& r, const IBlend* blend = nullptr);
  void DrawRect(const IColor& c, const IRECT& r, const IBlend* blend = nullptr, float thickness = 1.f);
  void FillRoundRect(const IColor& c, const IRECT& r, float cornerRadius, const IBlend* blend = nullptr);
  void DrawRoundRect(const IColor& c, const IRECT& r, float cornerRadius, const IBlend* blend = nullptr,
                     float thickness = 1.f);
  void FillCircle(const IColor& c, float cx, float cy, float r, const IBlend* blend = nullptr);
  void DrawCircle(const IColor& c, float cx, float cy, float r, const IBlend* blend = nullptr,
                  float thickness = 1.f);
  void FillEllipse(const IColor& c, const IRECT& r, const IBlend* blend = nullptr);
  void DrawEllipse(const IColor& c, const IRECT& r, const IBlend* blend = nullptr, float thickness = 1.f);
  void FillTriangle(const IColor& c, float x1, float y1, float x2, float y2, float x3, float y3,
                    const IBlend* blend = nullptr);
  void DrawTriangle(const IColor& c, float x1, float y1, float x2, float y2, float x3, float y3,
                    const IBlend* blend = nullptr, float thickness = 1.f);
  void DrawLine(const IColor& c, float x1, float y1, float x2, float y2, const IBlend* blend = nullptr,
                float thickness = 1.f, const IStrokeOptions& options = IStrokeOptions());
  // Arcs and sectors run clockwise from a1 to a2 (the long way round when a2 < a1), at most one turn;
  // a non-finite centre, radius or angle draws nothing.
  void DrawArc(const IColor& c, float cx, float cy, float r, float a1, float a2,
               const IBlend* blend = nullptr, float thickness = 1.f,
               const IStrokeOptions& options = IStrokeOptions());
  void FillArc(const IColor& c, float cx, float cy, float r, float a1, float a2,
               const IBlend* blend = nullptr);
  void DrawRadialLine(const IColor& c, float cx, float cy, float angle, float rMin, float rMax,
                      const IBlend* blend = nullptr, float thickness = 1.f);
  // A curve through n points in bounds: the first at the left edge, point i >= 1 at
  // x = L + W * normX[i] (evenly spaced without normX) and y = B - H * normY[i]. With fill the outline is
  // closed along the bottom edge and filled in the same colour. Points that are not numbers are left out.
  void DrawData(const IColor& c, const IRECT& bounds, const float* normY, int n, const float* normX = nullptr,
                const IBlend* blend = nullptr, float thickness = 1.f, bool fill = false);
  // A text size that is not a positive number draws (and measures) nothing. A line feed breaks the line:
  // the lines are aligned one by one, and the vertical alignment places them as one block.
  void DrawText(const IText& text, const char* str, const IRECT& bounds, const IBlend* blend = nullptr);
  // Width of the text (its widest line) in layout units; bounds receives the box of its lines as DrawText
  // would place them.
  float MeasureText(const IText& text, const char* str, IRECT& bounds);
  // The text at its own size when it is no wider than width, else at the largest size at which it is.
  IText FitTextToWidth(const IText& text, const char* str, float width);
  void DrawSVG(const ISVG& svg, const IRECT& bounds, const IBlend* blend = nullptr);
  // A centre or angle that is not a finite number draws nothing.
  void DrawRotatedSVG(const ISVG& svg, float cx, float cy, float w, float h, float angle,
                      const IBlend* blend = nullptr);

  // Paths: build, then fill or stroke with a pattern.
  void PathClear();
  void PathMoveTo(float x, float y);
  void PathLineTo(float x, float y);
  void PathCurveTo(float x1, float y1, float x2, float y2, float x3, float y3);
  void PathArc(float cx, float cy, float r, float a1, float a2);
  void PathRect(const IRECT& r);
  void PathRoundRect(const IRECT& r, float cornerRadius);
  void PathCircle(float cx, float cy, float r);
  void PathEllipse(const IRECT& r);
  void PathClose();
  void PathFill(const IPattern& pattern, const IBlend* blend = nullptr, bool evenOdd = false);
  void PathStroke(const IPattern& pattern, float thickness, const IBlend* blend = nullptr,
                  const IStrokeOptions& options = IStrokeOptions());

  // Layers: what is drawn between StartLayer and EndLayer goes into the layer.
  void StartLayer(IControl* owner, const IRECT& r, bool cacheable = false);
  ILayerPtr EndLayer();
  // False when the layer must be drawn again (missing, invalidated, or made at another scale).
  bool CheckLayer(const ILayerPtr& layer) const;
  void ApplyLayerDropShadow(ILayerPtr& layer, const IShadow& shadow);
  void DrawLayer(const ILayerPtr& layer, const IBlend* blend = nullptr);

  // ---- output
  cairo_surface_t* GetSurface() const { return mSurface; }
  bool WritePNG(const char* path) const;
  // Unpremultiplied colour of a device pixel.
  IColor GetPixel(int x, int y) const;

protected:
  // A blank surface of the given size in device pixels, drawn on at scale device pixels per layout unit.
  void ResetSurface(int deviceWidth, int deviceHeight, float scale);
  // A frame over the areas (layout units, on whole device pixels): they are cleared to opaque black, and
  // everything drawn until EndFrame is clipped to them.
  void BeginFrame(const std::vector<IRECT>& areas);
  void EndFrame();
  // Runs draw on the surface itself, clipped to r, with an empty path.
  void DrawClipped(const IRECT& r, const std::function<void()>& draw);

private:
  cairo_t* Ctx() const { return mLayerStack.empty() ? mCairo : mLayerStack.back().cr; }
  void SetSource(cairo_t* cr, const IPattern& pattern, const IBlend* blend);
  void Fill(const IPattern& p, const IBlend* blend);
  void Stroke(const IPattern& p, const IBlend* blend, float thickness,
              const IStrokeOptions& options = IStrokeOptions());
  FontFace* FindFont(const std::string& fontID);

  cairo_surface_t* mSurface = nullptr;
  cairo_t* mCairo = nullptr;
  float mScale = 1.f; // device pixels per layout unit
  struct LayerFrame
  {
    ILayer* layer;
    cairo_t* cr;
  };
  std::vector<LayerFrame> mLayerStack;

  std::map<std::string, std::shared_ptr<FontFace>> mFonts; // by font id
  std::map<std::string, std::shared_ptr<SVGHolder>> mSVGs; // by file name
};

} // namespace iplug::igraphics
