#include "platform/graphics/IGraphics.h"

#include "platform/core/IEditorDelegate.h"
#include "platform/core/IParam.h"
#include "platform/graphics/IControl.h"
#include "platform/graphics/IOverlayControls.h"
#include "platform/graphics/IUIProvider.h"
#include "platform/graphics/Text.h"
#include "resources/EmbeddedResources.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <librsvg/rsvg.h>

#include <cstring>
#include <mutex>

namespace iplug::igraphics
{

// ---------------------------------------------------------------------------------------------
// Fonts: one FreeType face per embedded file, shared by every context of the process.

struct FontFace
{
  cairo_font_face_t* face = nullptr;
  ~FontFace()
  {
    if (face) cairo_font_face_destroy(face);
  }
};

namespace
{
std::mutex gFontMutex;
FT_Library gFreeType = nullptr;
const cairo_user_data_key_t kFTFaceKey{};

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

cairo_operator_t ToCairoOperator(const IBlend* blend)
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

// Platform angles: degrees, 0 straight up, clockwise. cairo: radians from the x axis, clockwise on screen.
double ToCairoAngle(float deg)
{
  return DegToRad(static_cast<double>(deg) - 90.0);
}

void SetColor(cairo_t* cr, const IColor& c, float weight)
{
  cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0 * weight);
}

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
} // namespace

// ---------------------------------------------------------------------------------------------
// Pictures

struct SVGHolder
{
  RsvgHandle* handle = nullptr;
  double w = 0., h = 0.;
  ~SVGHolder()
  {
    if (handle) g_object_unref(handle);
  }
};

float ISVG::W() const
{
  return mHolder ? static_cast<float>(mHolder->w) : 0.f;
}
float ISVG::H() const
{
  return mHolder ? static_cast<float>(mHolder->h) : 0.f;
}

ILayer::~ILayer()
{
  if (mSurface) cairo_surface_destroy(mSurface);
}

// ---------------------------------------------------------------------------------------------

IGraphics::IGraphics(IEditorDelegate& dlg, int w, int h, int fps, float scale,
                     std::unique_ptr<IGraphicsBackend> backend)
    : mDelegate(&dlg), mBackend(backend ? std::move(backend) : std::make_unique<IGraphicsHeadless>()),
      mProvider(std::make_unique<InEditorUIProvider>()), mWidth(std::max(1, w)), mHeight(std::max(1, h)),
      mFPS(fps > 0 ? fps : 60), mDrawScale(scale > 0.f ? scale : 1.f), mInitialScale(mDrawScale)
{
  ResetSurface();
}

IGraphics::~IGraphics()
{
  mProvider->Detach(*this);
  // Controls may refer to each other while they go; clear the references first.
  mCapture = mMouseOver = mMenuCaller = mTextEntryCaller = nullptr;
  mMenu = nullptr;
  mPopupControl.reset();
  mTextEntryControl.reset();
  mMsgBoxControl.reset();
  mBubble.reset();
  mCornerResizer.reset();
  mControls.clear();
  for (auto& frame : mLayerStack) cairo_destroy(frame.cr);
  if (mCairo) cairo_destroy(mCairo);
  if (mSurface) cairo_surface_destroy(mSurface);
}

void IGraphics::ResetSurface()
{
  if (mCairo) cairo_destroy(mCairo);
  if (mSurface) cairo_surface_destroy(mSurface);
  mSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, WindowWidth()),
                                        std::max(1, WindowHeight()));
  mCairo = cairo_create(mSurface);
  cairo_font_options_t* options = cairo_font_options_create();
  // Unhinted metrics keep text at the same layout place at every scale.
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(mCairo, options);
  cairo_font_options_destroy(options);
  cairo_scale(mCairo, mDrawScale, mDrawScale);
}

void IGraphics::SetSizeLimits(int minW, int maxW, int minH, int maxH)
{
  mMinW = minW, mMaxW = std::max(minW, maxW), mMinH = minH, mMaxH = std::max(minH, maxH);
}

void IGraphics::Resize(int w, int h, float scale)
{
  w = std::clamp(w, mMinW, mMaxW);
  h = std::clamp(h, mMinH, mMaxH);
  if (!std::isfinite(scale)) scale = mDrawScale;
  scale = std::clamp(scale, 0.5f * mInitialScale, 2.f * mInitialScale);
  if (w == mWidth && h == mHeight && scale == mDrawScale) return;
  mWidth = w, mHeight = h, mDrawScale = scale;
  ResetSurface();
  if (mCornerResizer) mCornerResizer->OnRescale();
  mBackend->WindowResized(WindowWidth(), WindowHeight());
  if (mDelegate) mDelegate->SetEditorSize(w, h, scale);
  SetAllControlsDirty();
}

// ---------------------------------------------------------------------------------------------
// Controls

IControl* IGraphics::AttachControl(IControl* control, int tag, const char* group)
{
  if (!control) return nullptr;
  control->mGraphics = this;
  control->mTag = tag;
  control->mGroup = group ? group : "";
  mControls.emplace_back(control);
  control->OnAttached();
  control->OnInit();
  control->OnResize(); // controls lay out their areas from their bounds
  // Bound values start from the parameters' current values.
  for (int i = 0; i < control->NVals(); ++i)
    if (const IParam* p = control->GetParam(i)) control->SetValue(p->GetNormalized(), i);
  control->SetDirty(false);
  return control;
}

void IGraphics::AttachCornerResizer(ICornerResizerControl* control, EUIResizerMode mode, bool layoutOnResize)
{
  if (!control) return;
  if (mCornerResizer)
  {
    delete control; // at most one; the context owns what it is given
    return;
  }
  mCornerResizer.reset(control);
  mResizerMode = mode;
  mLayoutOnResize = layoutOnResize;
  control->mGraphics = this;
  control->OnInit();
  control->OnResize();
  control->OnRescale();
}

void IGraphics::AttachBubbleControl(const IText& text)
{
  mBubble = std::make_unique<IBubbleControl>(text);
  mBubble->mGraphics = this;
  mBubble->Hide(true);
}

IControl* IGraphics::GetControl(int i) const
{
  return i >= 0 && i < NControls() ? mControls[static_cast<size_t>(i)].get() : nullptr;
}

IControl* IGraphics::GetControlWithTag(int tag) const
{
  if (tag == kNoTag) return nullptr;
  for (auto& c : mControls)
    if (c->GetTag() == tag) return c.get();
  return nullptr;
}

int IGraphics::GetControlIdx(const IControl* control) const
{
  for (size_t i = 0; i < mControls.size(); ++i)
    if (mControls[i].get() == control) return static_cast<int>(i);
  return -1;
}

void IGraphics::ClearPendingFor(const IControl* control)
{
  if (mCapture == control) ReleaseCapture();
  if (mMouseOver == control) mMouseOver = nullptr;
  if (mMenuCaller == control)
  {
    // The menu may belong to the control: it goes unanswered, and nothing refers to it any longer.
    mMenuCaller = nullptr;
    mMenu = nullptr;
    mMenuValIdx = kNoValIdx;
    if (mPopupControl) SetAllControlsDirty();
    mPopupControl.reset();
    if (mGestureWaitsForMenu && !mCapture) EndGesture();
  }
  if (mTextEntryCaller == control) mTextEntryCaller = nullptr;
  if (mBubble) mBubble->HideFor(control);
}

void IGraphics::RemoveControl(IControl* control)
{
  const int idx = GetControlIdx(control);
  if (idx < 0) return;
  ClearPendingFor(control);
  mControls.erase(mControls.begin() + idx);
}

void IGraphics::RemoveAllControls()
{
  for (auto& c : mControls) ClearPendingFor(c.get());
  mControls.clear();
}

void IGraphics::SetControlValueFromDelegate(int paramIdx, double normalizedValue)
{
  for (auto& c : mControls)
  {
    if (c.get() == mCapture) continue; // the user's hand wins over the plug-in's push
    for (int v = 0; v < c->NVals(); ++v)
      if (c->GetParamIdx(v) == paramIdx) c->SetValueFromDelegate(normalizedValue, v);
  }
}

void IGraphics::UpdatePeers(IControl* caller, int valIdx)
{
  const int paramIdx = caller->GetParamIdx(valIdx);
  if (paramIdx < 0) return;
  const double value = caller->GetValue(valIdx);
  for (auto& c : mControls)
  {
    if (c.get() == caller) continue;
    for (int v = 0; v < c->NVals(); ++v)
      if (c->GetParamIdx(v) == paramIdx) c->SetValueFromDelegate(value, v);
  }
}

// ---------------------------------------------------------------------------------------------
// Drawing of dirty controls

void IGraphics::SetAllControlsDirty()
{
  for (auto& c : mControls) c->SetDirty(false);
  if (mCornerResizer) mCornerResizer->SetDirty(false);
  if (mBubble) mBubble->SetDirty(false);
}

bool IGraphics::IsDirty(IRECT& area)
{
  IRECT dirty;
  auto add = [&](IControl* c)
  {
    if (c && c->IsDirty()) dirty = dirty.Union(c->GetRECT());
  };
  for (auto& c : mControls) add(c.get());
  add(mCornerResizer.get());
  add(mBubble.get());
  add(mPopupControl.get());
  add(mTextEntryControl.get());
  add(mMsgBoxControl.get());
  area = dirty.Intersect(GetBounds());
  return !area.Empty();
}

void IGraphics::DrawControl(IControl& control, const std::vector<IRECT>& areas)
{
  if (!control.IsHidden())
  {
    bool touched = false;
    for (const IRECT& a : areas) touched = touched || control.GetRECT().Intersects(a);
    if (touched)
    {
      cairo_t* cr = mCairo;
      cairo_save(cr);
      // A control draws inside its own bounds; what reaches past them is cut off.
      const IRECT& r = control.GetRECT();
      cairo_rectangle(cr, r.L, r.T, r.W(), r.H());
      cairo_clip(cr);
      cairo_new_path(cr);
      control.Draw(*this);
      cairo_restore(cr);
    }
  }
  control.SetClean();
}

void IGraphics::Draw(const IRECT& requested)
{
  DrawRegion({requested});
}

void IGraphics::DrawRegion(const std::vector<IRECT>& requested)
{
  // Work on whole device pixels so that neighbouring redraws leave no seams.
  std::vector<IRECT> areas;
  IRECT deviceUnion;
  for (const IRECT& r : requested)
  {
    const IRECT area = r.Intersect(GetBounds());
    if (area.Empty()) continue;
    const IRECT device = area.GetScaled(mDrawScale).GetPixelAligned();
    deviceUnion = deviceUnion.Union(device);
    areas.push_back(device.GetScaled(1.f / mDrawScale));
  }
  if (areas.empty()) return;
  cairo_t* cr = mCairo;
  cairo_save(cr);
  cairo_new_path(cr);
  for (const IRECT& a : areas) cairo_rectangle(cr, a.L, a.T, a.W(), a.H());
  cairo_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  for (auto& c : mControls) DrawControl(*c, areas);
  for (IControl* c : {static_cast<IControl*>(mCornerResizer.get()), static_cast<IControl*>(mBubble.get()),
                      mPopupControl.get(), mTextEntryControl.get(), mMsgBoxControl.get()})
    if (c) DrawControl(*c, areas);
  cairo_restore(cr);
  cairo_surface_flush(mSurface);
  ++mFramesDrawn;
  mBackend->Present(mSurface, deviceUnion);
}

void IGraphics::DrawAll()
{
  SetAllControlsDirty();
  Draw(GetBounds());
}

void IGraphics::OnFrame()
{
  mProvider->OnFrame(*this);
  // Each dirty control's area on its own, so that distant meters do not redraw everything between them.
  std::vector<IRECT> areas;
  for (IControl* c : {static_cast<IControl*>(mCornerResizer.get()), static_cast<IControl*>(mBubble.get()),
                      mPopupControl.get(), mTextEntryControl.get(), mMsgBoxControl.get()})
    if (c && c->IsDirty()) areas.push_back(c->GetRECT());
  for (auto& c : mControls)
    if (c->IsDirty()) areas.push_back(c->GetRECT());
  if (!areas.empty()) DrawRegion(areas);
}

// ---------------------------------------------------------------------------------------------
// Mouse and keys

IControl* IGraphics::GetControlAt(float x, float y) const
{
  auto takes = [&](IControl* c)
  {
    return c && !c->IsHidden() && !c->IsDisabled() && !c->GetIgnoreMouse() &&
           c->GetTargetRECT().Contains(x, y);
  };
  if (takes(mCornerResizer.get())) return mCornerResizer.get();
  for (auto it = mControls.rbegin(); it != mControls.rend(); ++it)
    if (takes(it->get())) return it->get();
  return nullptr;
}

// The topmost modal overlay takes every press while it is open.
static IControl* Modal(const std::unique_ptr<IControl>& msgBox, const std::unique_ptr<IControl>& menu,
                       const std::unique_ptr<IControl>& entry)
{
  if (msgBox) return msgBox.get();
  if (menu) return menu.get();
  return entry.get();
}

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod)
{
  if (IControl* modal = Modal(mMsgBoxControl, mPopupControl, mTextEntryControl))
  {
    modal->OnMouseDown(x, y, mod);
    return;
  }
  if (ModalIsOpen()) return; // answered elsewhere; the editor waits
  IControl* c = GetControlAt(x, y);
  if (!c) return;
  const int paramIdx = c->GetParamIdx();
  if (mod.R && paramIdx >= 0)
  {
    // The parameter's context menu; the control never sees this press.
    mProvider->ShowParamContextMenu(*this, paramIdx, x, y);
    return;
  }
  BeginCapture(c);
  c->OnMouseDown(x, y, mod);
}

void IGraphics::BeginCapture(IControl* c)
{
  mCapture = c;
  mGestureParams.clear();
  mGestureWaitsForMenu = false;
  for (int v = 0; v < c->NVals(); ++v)
  {
    const int p = c->GetParamIdx(v);
    if (p >= 0 && std::find(mGestureParams.begin(), mGestureParams.end(), p) == mGestureParams.end())
    {
      mGestureParams.push_back(p);
      mDelegate->BeginInformHostOfParamChangeFromUI(p);
    }
  }
}

void IGraphics::EndGesture()
{
  for (int p : mGestureParams) mDelegate->EndInformHostOfParamChangeFromUI(p);
  mGestureParams.clear();
  mGestureWaitsForMenu = false;
}

void IGraphics::ReleaseCapture()
{
  if (mBubble && mCapture) mBubble->HideFor(mCapture);
  // An edit that opened a menu ends when the menu's result arrives.
  if (mMenu && mMenuCaller && mMenuCaller == mCapture)
    mGestureWaitsForMenu = true;
  else
    EndGesture();
  mCapture = nullptr;
}

void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod)
{
  if (mResizingInProcess)
  {
    mResizingInProcess = false;
    if (mResizerMode == EUIResizerMode::Scale)
      for (auto& c : mControls) c->OnRescale();
    if (mCornerResizer) mCornerResizer->OnRescale();
  }
  if (IControl* modal = Modal(mMsgBoxControl, mPopupControl, mTextEntryControl))
  {
    modal->OnMouseUp(x, y, mod);
    if (!mCapture) return;
  }
  if (IControl* c = mCapture)
  {
    c->OnMouseUp(x, y, mod);
    if (mCapture == c) ReleaseCapture();
  }
}

void IGraphics::StartResizeGesture(float x, float y)
{
  mResizingInProcess = true;
  mResizeX0 = x;
  mResizeY0 = y;
}

void IGraphics::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
  if (mResizingInProcess)
  {
    if (mResizerMode == EUIResizerMode::Scale)
    {
      if (mResizeX0 > 0.f && mResizeY0 > 0.f)
      {
        const float scale = std::min(x * mDrawScale / mResizeX0, y * mDrawScale / mResizeY0);
        Resize(mWidth, mHeight, scale);
      }
    }
    else
      Resize(static_cast<int>(x), static_cast<int>(y), mDrawScale);
    return;
  }
  if (IControl* modal = Modal(mMsgBoxControl, mPopupControl, mTextEntryControl))
  {
    modal->OnMouseDrag(x, y, dX, dY, mod);
    return;
  }
  if (mCapture && !mCapture->IsDisabled()) mCapture->OnMouseDrag(x, y, dX, dY, mod);
}

void IGraphics::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
  // The first press of a double click may have opened the control's menu; the second one over
  // the control (not over the menu) closes that menu and is the control's double click.
  if (mPopupControl && !mMsgBoxControl && !mTextEntryControl && mMenuCaller &&
      !mPopupControl->GetTargetRECT().Contains(x, y) && GetControlAt(x, y) == mMenuCaller)
    SetPopupMenuResult(-1);
  if (Modal(mMsgBoxControl, mPopupControl, mTextEntryControl) || ModalIsOpen())
  {
    OnMouseDown(x, y, mod);
    return;
  }
  IControl* c = GetControlAt(x, y);
  if (!c) return;
  if (c->GetMouseDblAsSingleClick() || (mod.R && c->GetParamIdx() >= 0))
  {
    OnMouseDown(x, y, mod);
    return;
  }
  BeginCapture(c);
  c->OnMouseDblClick(x, y, mod);
}

void IGraphics::OnMouseOver(float x, float y, const IMouseMod& mod)
{
  if (IControl* modal = Modal(mMsgBoxControl, mPopupControl, mTextEntryControl))
  {
    modal->OnMouseOver(x, y, mod);
    return;
  }
  if (mCapture || mResizingInProcess) return;
  IControl* c = GetControlAt(x, y);
  // Without mouse-over tracking only the corner resizer follows the pointer.
  if (!mEnableMouseOver && c != mCornerResizer.get()) c = nullptr;
  if (c != mMouseOver)
  {
    if (mMouseOver) mMouseOver->OnMouseOut();
    mMouseOver = c;
  }
  if (c) c->OnMouseOver(x, y, mod);
}

void IGraphics::OnMouseOut()
{
  if (mMouseOver) mMouseOver->OnMouseOut();
  mMouseOver = nullptr;
}

bool IGraphics::OnKeyDown(float x, float y, const IKeyPress& key)
{
  if (IControl* modal = Modal(mMsgBoxControl, mPopupControl, mTextEntryControl))
    return modal->OnKeyDown(x, y, key);
  if (IControl* c = mMouseOver ? mMouseOver : GetControlAt(x, y)) return c->OnKeyDown(x, y, key);
  return false;
}

void IGraphics::EnableTooltips(bool enable)
{
  mEnableTooltips = enable;
  if (enable) mEnableMouseOver = true;
}

ECursor IGraphics::SetMouseCursor(ECursor cursor)
{
  const ECursor previous = mCursor;
  mCursor = cursor;
  mBackend->SetCursor(cursor);
  return previous;
}

// ---------------------------------------------------------------------------------------------
// Menus, text entry, bubble, message box, file dialogs

void IGraphics::SetUIProvider(std::unique_ptr<IUIProvider> provider)
{
  if (!provider) return;
  mProvider->Detach(*this);
  mProvider = std::move(provider);
}

void IGraphics::CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int valIdx)
{
  if (mMenu) SetPopupMenuResult(-1); // one menu at a time: the old one is dismissed
  mMenu = &menu;
  mMenuCaller = &control;
  mMenuValIdx = valIdx;
  menu.SetChosenItemIdx(-1);
  mProvider->ShowPopupMenu(*this, menu, bounds);
}

void IGraphics::SetPopupMenuResult(int chosenIdx)
{
  if (!mMenu) return;
  IPopupMenu* menu = mMenu;
  IControl* caller = mMenuCaller;
  const int valIdx = mMenuValIdx;
  mMenu = nullptr;
  mMenuCaller = nullptr;
  mMenuValIdx = kNoValIdx;
  // The in-editor menu may be the one calling us: keep it alive until this call returns.
  std::unique_ptr<IControl> closing = std::move(mPopupControl);
  if (closing) SetAllControlsDirty();
  const IPopupMenu::Item* item = menu->GetItem(chosenIdx);
  const bool chosen = item && item->GetChoosable();
  menu->SetChosenItemIdx(chosen ? chosenIdx : -1);
  if (chosen) menu->ExecFunction();
  if (caller) caller->OnPopupMenuSelection(chosen ? menu : nullptr, valIdx);
  if (mGestureWaitsForMenu && !mCapture) EndGesture();
}

void IGraphics::CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds, const char* str,
                                int valIdx)
{
  if (mTextEntryOpen) SetTextEntryResult(nullptr);
  mTextEntryCaller = &control;
  mTextEntryValIdx = valIdx;
  mTextEntryOpen = true;
  mTextEntryIsParamPrompt = mNextTextEntryIsPrompt;
  mNextTextEntryIsPrompt = false;
  control.SetDirty(false);
  mProvider->ShowTextEntry(*this, text, bounds, str ? str : "");
}

void IGraphics::PromptUserInput(IControl& control, int valIdx)
{
  const IParam* param = control.GetParam(valIdx);
  if (!param) return;
  const IRECT bounds = control.GetRECT();
  if (param->GetType() == IParam::Type::Enum || param->GetType() == IParam::Type::Bool)
  {
    mPromptMenu.Clear();
    const std::string current = param->GetDisplay();
    for (int i = 0; i < param->NDisplayTexts(); ++i)
    {
      const char* t = param->GetDisplayText(i);
      mPromptMenu.AddItem(t, current == t ? IPopupMenu::Item::kChecked : 0);
    }
    CreatePopupMenu(control, mPromptMenu, bounds, valIdx);
    return;
  }
  IText text;
  if (auto* tc = dynamic_cast<ITextControl*>(&control)) text = tc->GetText();
  const std::string seed =
      param->GetDisplay(param->Constrain(param->FromNormalized(control.GetValue(valIdx))));
  // The answer may arrive during the call, so the prompt is marked before it is shown.
  mNextTextEntryIsPrompt = true;
  CreateTextEntry(control, text, bounds, seed.c_str(), valIdx);
}

void IGraphics::ApplyTextEntryToParam(const char* str)
{
  IControl* c = mTextEntryCaller;
  const int valIdx = mTextEntryValIdx < 0 ? 0 : mTextEntryValIdx;
  const IParam* param = c ? c->GetParam(valIdx) : nullptr;
  double value = 0.;
  // Text that names no value leaves the parameter as it was.
  if (!param || !param->StringToValue(str, value)) return;
  const int paramIdx = c->GetParamIdx(valIdx);
  mDelegate->BeginInformHostOfParamChangeFromUI(paramIdx);
  c->SetValue(param->ToNormalized(value), valIdx);
  c->SetDirty(true, valIdx);
  mDelegate->EndInformHostOfParamChangeFromUI(paramIdx);
}

void IGraphics::SetTextEntryResult(const char* str)
{
  if (!mTextEntryOpen) return;
  IControl* caller = mTextEntryCaller;
  const int valIdx = mTextEntryValIdx;
  const bool prompt = mTextEntryIsParamPrompt;
  std::unique_ptr<IControl> closing = std::move(mTextEntryControl); // may be the caller of this
  // Copy before the overlay that may own the characters goes away.
  const std::string text = str ? str : "";
  mTextEntryOpen = false;
  if (caller && str)
  {
    if (prompt)
      ApplyTextEntryToParam(text.c_str());
    else
      caller->OnTextEntryCompletion(text.c_str(), valIdx);
  }
  mTextEntryCaller = nullptr;
  mTextEntryValIdx = kNoValIdx;
  mTextEntryIsParamPrompt = false;
  // The field covered other controls; everything is drawn afresh.
  SetAllControlsDirty();
}

void IGraphics::ShowBubbleControl(IControl* caller, float x, float y, const char* str, EDirection dir,
                                  IRECT minimumContentBounds)
{
  if (!mBubble) AttachBubbleControl(IText());
  mBubble->Show(caller, x, y, str, dir, minimumContentBounds);
}

EMsgBoxResult IGraphics::ShowMessageBox(const char* str, const char* caption, EMsgBoxType type,
                                        IMsgBoxCompletionHandlerFunc completion)
{
  if (mMsgBoxOpen) SetMessageBoxResult(EMsgBoxResult::Cancel);
  mMsgBoxOpen = true;
  mMsgBoxCompletion = std::move(completion);
  mProvider->ShowMessageBox(*this, str ? str : "", caption ? caption : "", type);
  return EMsgBoxResult::NoResult;
}

void IGraphics::SetMessageBoxResult(EMsgBoxResult result)
{
  if (!mMsgBoxOpen) return;
  mMsgBoxOpen = false;
  std::unique_ptr<IControl> closing = std::move(mMsgBoxControl);
  auto completion = std::move(mMsgBoxCompletion);
  mMsgBoxCompletion = nullptr;
  SetAllControlsDirty();
  if (completion) completion(result);
}

void IGraphics::PromptForFile(EFileAction action, const char* ext,
                              IFileDialogCompletionHandlerFunc completion, const char* fileName,
                              const char* dir)
{
  mFileCompletion = std::move(completion);
  mProvider->PromptForFile(*this, action, ext ? ext : "", fileName ? fileName : "", dir ? dir : "");
}

void IGraphics::SetFileDialogResult(const std::string& fileName)
{
  auto completion = std::move(mFileCompletion);
  mFileCompletion = nullptr;
  if (!completion) return;
  std::string path;
  if (!fileName.empty())
  {
    const auto slash = fileName.find_last_of('/');
    path = slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
  }
  completion(fileName, path);
}

// ---------------------------------------------------------------------------------------------
// Resources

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

ISVG IGraphics::LoadSVGFromData(const char* name, const char* data, size_t size)
{
  const std::string key = name ? name : "";
  if (auto it = mSVGs.find(key); it != mSVGs.end()) return {it->second};
  if (!data || size == 0) return {};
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

ISVG IGraphics::LoadSVG(const char* fileName, const char* units, float dpi)
{
  (void)units; // pictures are drawn in pixels at 72 dots per inch
  (void)dpi;
  if (!fileName) return {};
  if (auto it = mSVGs.find(fileName); it != mSVGs.end()) return {it->second};
  const auto* file = varo::resources::Find(fileName);
  if (!file) return {};
  return LoadSVGFromData(fileName, reinterpret_cast<const char*>(file->data), file->size);
}

// ---------------------------------------------------------------------------------------------
// Primitives

void IGraphics::SetSource(cairo_t* cr, const IPattern& pattern, const IBlend* blend)
{
  const float weight = BlendWeight(blend);
  cairo_set_operator(cr, ToCairoOperator(blend));
  if (pattern.mType == EPatternType::Solid || pattern.mStops.size() < 2)
  {
    SetColor(cr, pattern.mStops.empty() ? COLOR_BLACK : pattern.mStops.front().mColor, weight);
    return;
  }
  cairo_pattern_t* p =
      pattern.mType == EPatternType::Linear
          ? cairo_pattern_create_linear(pattern.mX1, pattern.mY1, pattern.mX2, pattern.mY2)
          : cairo_pattern_create_radial(pattern.mX1, pattern.mY1, 0., pattern.mX1, pattern.mY1, pattern.mX2);
  for (const auto& s : pattern.mStops)
    cairo_pattern_add_color_stop_rgba(p, s.mOffset, s.mColor.R / 255.0, s.mColor.G / 255.0,
                                      s.mColor.B / 255.0, s.mColor.A / 255.0 * weight);
  cairo_set_source(cr, p);
  cairo_pattern_destroy(p);
}

void IGraphics::Fill(const IPattern& p, const IBlend* blend)
{
  cairo_t* cr = Ctx();
  SetSource(cr, p, blend);
  cairo_fill(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

void IGraphics::Stroke(const IPattern& p, const IBlend* blend, float thickness)
{
  cairo_t* cr = Ctx();
  SetSource(cr, p, blend);
  cairo_set_line_width(cr, thickness);
  cairo_stroke(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

void IGraphics::FillRect(const IColor& c, const IRECT& r, const IBlend* blend)
{
  cairo_new_path(Ctx());
  cairo_rectangle(Ctx(), r.L, r.T, r.W(), r.H());
  Fill(c, blend);
}

void IGraphics::DrawRect(const IColor& c, const IRECT& r, const IBlend* blend, float thickness)
{
  cairo_new_path(Ctx());
  // Strokes centred on the edge, inset so that the whole line stays inside the rectangle.
  const float h = 0.5f * thickness;
  cairo_rectangle(Ctx(), r.L + h, r.T + h, r.W() - thickness, r.H() - thickness);
  Stroke(c, blend, thickness);
}

void IGraphics::PathRoundRect(const IRECT& r, float cornerRadius)
{
  cairo_t* cr = Ctx();
  const float rad = std::clamp(cornerRadius, 0.f, 0.5f * std::min(r.W(), r.H()));
  if (rad <= 0.f)
  {
    cairo_rectangle(cr, r.L, r.T, r.W(), r.H());
    return;
  }
  cairo_new_sub_path(cr);
  cairo_arc(cr, r.R - rad, r.T + rad, rad, -M_PI / 2, 0);
  cairo_arc(cr, r.R - rad, r.B - rad, rad, 0, M_PI / 2);
  cairo_arc(cr, r.L + rad, r.B - rad, rad, M_PI / 2, M_PI);
  cairo_arc(cr, r.L + rad, r.T + rad, rad, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void IGraphics::FillRoundRect(const IColor& c, const IRECT& r, float cornerRadius, const IBlend* blend)
{
  cairo_new_path(Ctx());
  PathRoundRect(r, cornerRadius);
  Fill(c, blend);
}

void IGraphics::DrawRoundRect(const IColor& c, const IRECT& r, float cornerRadius, const IBlend* blend,
                              float thickness)
{
  cairo_new_path(Ctx());
  const float h = 0.5f * thickness;
  PathRoundRect(r.GetPadded(-h), cornerRadius - h);
  Stroke(c, blend, thickness);
}

void IGraphics::FillCircle(const IColor& c, float cx, float cy, float r, const IBlend* blend)
{
  cairo_new_path(Ctx());
  cairo_arc(Ctx(), cx, cy, r, 0, 2 * M_PI);
  Fill(c, blend);
}

void IGraphics::DrawCircle(const IColor& c, float cx, float cy, float r, const IBlend* blend, float thickness)
{
  cairo_new_path(Ctx());
  cairo_arc(Ctx(), cx, cy, r, 0, 2 * M_PI);
  Stroke(c, blend, thickness);
}

static void EllipsePath(cairo_t* cr, const IRECT& r)
{
  cairo_save(cr);
  cairo_translate(cr, r.MW(), r.MH());
  cairo_scale(cr, std::max(1e-6f, 0.5f * r.W()), std::max(1e-6f, 0.5f * r.H()));
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
}

void IGraphics::FillEllipse(const IColor& c, const IRECT& r, const IBlend* blend)
{
  cairo_new_path(Ctx());
  EllipsePath(Ctx(), r);
  Fill(c, blend);
}

void IGraphics::DrawEllipse(const IColor& c, const IRECT& r, const IBlend* blend, float thickness)
{
  cairo_new_path(Ctx());
  EllipsePath(Ctx(), r.GetPadded(-0.5f * thickness));
  Stroke(c, blend, thickness);
}

void IGraphics::FillTriangle(const IColor& c, float x1, float y1, float x2, float y2, float x3, float y3,
                             const IBlend* blend)
{
  cairo_t* cr = Ctx();
  cairo_new_path(cr);
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  cairo_line_to(cr, x3, y3);
  cairo_close_path(cr);
  Fill(c, blend);
}

void IGraphics::DrawTriangle(const IColor& c, float x1, float y1, float x2, float y2, float x3, float y3,
                             const IBlend* blend, float thickness)
{
  cairo_t* cr = Ctx();
  cairo_new_path(cr);
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  cairo_line_to(cr, x3, y3);
  cairo_close_path(cr);
  Stroke(c, blend, thickness);
}

void IGraphics::DrawLine(const IColor& c, float x1, float y1, float x2, float y2, const IBlend* blend,
                         float thickness)
{
  cairo_t* cr = Ctx();
  cairo_new_path(cr);
  cairo_move_to(cr, x1, y1);
  cairo_line_to(cr, x2, y2);
  Stroke(c, blend, thickness);
}

void IGraphics::DrawArc(const IColor& c, float cx, float cy, float r, float a1, float a2, const IBlend* blend,
                        float thickness)
{
  cairo_new_path(Ctx());
  cairo_arc(Ctx(), cx, cy, r, ToCairoAngle(a1), ToCairoAngle(a2));
  Stroke(c, blend, thickness);
}

void IGraphics::FillArc(const IColor& c, float cx, float cy, float r, float a1, float a2, const IBlend* blend)
{
  cairo_t* cr = Ctx();
  cairo_new_path(cr);
  cairo_move_to(cr, cx, cy);
  cairo_arc(cr, cx, cy, r, ToCairoAngle(a1), ToCairoAngle(a2));
  cairo_close_path(cr);
  Fill(c, blend);
}

void IGraphics::DrawRadialLine(const IColor& c, float cx, float cy, float angle, float rMin, float rMax,
                               const IBlend* blend, float thickness)
{
  const double a = DegToRad(angle);
  const float s = static_cast<float>(std::sin(a)), k = static_cast<float>(-std::cos(a));
  DrawLine(c, cx + rMin * s, cy + rMin * k, cx + rMax * s, cy + rMax * k, blend, thickness);
}

void IGraphics::PathClear()
{
  cairo_new_path(Ctx());
}
void IGraphics::PathMoveTo(float x, float y)
{
  cairo_move_to(Ctx(), x, y);
}
void IGraphics::PathLineTo(float x, float y)
{
  cairo_line_to(Ctx(), x, y);
}
void IGraphics::PathCurveTo(float x1, float y1, float x2, float y2, float x3, float y3)
{
  cairo_curve_to(Ctx(), x1, y1, x2, y2, x3, y3);
}
void IGraphics::PathArc(float cx, float cy, float r, float a1, float a2)
{
  cairo_arc(Ctx(), cx, cy, r, ToCairoAngle(a1), ToCairoAngle(a2));
}
void IGraphics::PathRect(const IRECT& r)
{
  cairo_rectangle(Ctx(), r.L, r.T, r.W(), r.H());
}
void IGraphics::PathCircle(float cx, float cy, float r)
{
  cairo_new_sub_path(Ctx());
  cairo_arc(Ctx(), cx, cy, r, 0, 2 * M_PI);
}
void IGraphics::PathClose()
{
  cairo_close_path(Ctx());
}

void IGraphics::PathFill(const IPattern& pattern, const IBlend* blend, bool evenOdd)
{
  cairo_set_fill_rule(Ctx(), evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  Fill(pattern, blend);
  cairo_set_fill_rule(Ctx(), CAIRO_FILL_RULE_WINDING);
}

void IGraphics::PathStroke(const IPattern& pattern, float thickness, const IBlend* blend)
{
  Stroke(pattern, blend, thickness);
}

// ---------------------------------------------------------------------------------------------
// Text

float IGraphics::MeasureText(const IText& text, const char* str, IRECT& bounds)
{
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
  if (!str || !*str) return;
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

// ---------------------------------------------------------------------------------------------
// Pictures and layers

void IGraphics::DrawSVG(const ISVG& svg, const IRECT& bounds, const IBlend* blend)
{
  if (!svg.IsValid() || svg.W() <= 0.f || svg.H() <= 0.f) return;
  cairo_t* cr = Ctx();
  cairo_save(cr);
  cairo_push_group(cr);
  RsvgRectangle viewport{bounds.L, bounds.T, bounds.W(), bounds.H()};
  rsvg_handle_render_document(svg.mHolder->handle, cr, &viewport, nullptr);
  cairo_pop_group_to_source(cr);
  cairo_set_operator(cr, ToCairoOperator(blend));
  cairo_paint_with_alpha(cr, BlendWeight(blend));
  cairo_restore(cr);
}

void IGraphics::DrawRotatedSVG(const ISVG& svg, float cx, float cy, float w, float h, float angle,
                               const IBlend* blend)
{
  cairo_t* cr = Ctx();
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, DegToRad(angle));
  cairo_translate(cr, -cx, -cy);
  DrawSVG(svg, IRECT(cx - 0.5f * w, cy - 0.5f * h, cx + 0.5f * w, cy + 0.5f * h), blend);
  cairo_restore(cr);
}

void IGraphics::StartLayer(IControl* owner, const IRECT& r, bool cacheable)
{
  (void)owner;
  (void)cacheable;
  auto* layer = new ILayer();
  layer->mRECT = r;
  layer->mScale = mDrawScale;
  const int w = std::max(1, static_cast<int>(std::ceil(r.W() * mDrawScale)));
  const int h = std::max(1, static_cast<int>(std::ceil(r.H() * mDrawScale)));
  layer->mSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(layer->mSurface);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_get_font_options(mCairo, options);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_scale(cr, mDrawScale, mDrawScale);
  cairo_translate(cr, -r.L, -r.T);
  mLayerStack.push_back({layer, cr});
}

ILayerPtr IGraphics::EndLayer()
{
  if (mLayerStack.empty()) return nullptr;
  LayerFrame frame = mLayerStack.back();
  mLayerStack.pop_back();
  cairo_destroy(frame.cr);
  cairo_surface_flush(frame.layer->mSurface);
  return ILayerPtr(frame.layer);
}

bool IGraphics::CheckLayer(const ILayerPtr& layer) const
{
  return layer && !layer->mInvalid && layer->mScale == mDrawScale;
}

void IGraphics::ApplyLayerDropShadow(ILayerPtr& layer, const IShadow& shadow)
{
  if (!layer) return;
  cairo_surface_t* src = layer->mSurface;
  const int w = cairo_image_surface_get_width(src), h = cairo_image_surface_get_height(src);
  // The shadow is the layer's coverage filled with the shadow pattern, blurred and offset.
  cairo_surface_t* shade = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(shade);
  cairo_scale(cr, layer->mScale, layer->mScale);
  cairo_translate(cr, -layer->mRECT.L, -layer->mRECT.T);
  SetSource(cr, shadow.mPattern, nullptr);
  cairo_identity_matrix(cr);
  cairo_mask_surface(cr, src, 0, 0);
  cairo_destroy(cr);
  BoxBlur(shade, static_cast<int>(std::lround(0.5f * shadow.mBlurSize * layer->mScale)));

  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cr = cairo_create(out);
  cairo_set_source_surface(cr, shade, shadow.mXOffset * layer->mScale, shadow.mYOffset * layer->mScale);
  cairo_paint_with_alpha(cr, std::clamp(shadow.mOpacity, 0.f, 1.f));
  if (shadow.mDrawForeground)
  {
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(shade);
  cairo_surface_destroy(src);
  cairo_surface_flush(out);
  layer->mSurface = out;
}

void IGraphics::DrawLayer(const ILayerPtr& layer, const IBlend* blend)
{
  if (!layer) return;
  cairo_t* cr = Ctx();
  cairo_save(cr);
  cairo_translate(cr, layer->mRECT.L, layer->mRECT.T);
  cairo_scale(cr, 1.0 / layer->mScale, 1.0 / layer->mScale);
  cairo_set_source_surface(cr, layer->mSurface, 0, 0);
  cairo_set_operator(cr, ToCairoOperator(blend));
  cairo_paint_with_alpha(cr, BlendWeight(blend));
  cairo_restore(cr);
}

// ---------------------------------------------------------------------------------------------
// Output

bool IGraphics::WritePNG(const char* path) const
{
  return path && cairo_surface_write_to_png(mSurface, path) == CAIRO_STATUS_SUCCESS;
}

IColor IGraphics::GetPixel(int x, int y) const
{
  const int w = cairo_image_surface_get_width(mSurface), h = cairo_image_surface_get_height(mSurface);
  if (x < 0 || y < 0 || x >= w || y >= h) return COLOR_TRANSPARENT;
  cairo_surface_flush(mSurface);
  const unsigned char* row =
      cairo_image_surface_get_data(mSurface) + y * cairo_image_surface_get_stride(mSurface);
  uint32_t px;
  std::memcpy(&px, row + x * 4, 4);
  const int a = static_cast<int>(px >> 24);
  auto unpremultiply = [a](uint32_t v) { return a == 0 ? 0 : static_cast<int>((v * 255 + a / 2) / a); };
  return {a, unpremultiply((px >> 16) & 0xff), unpremultiply((px >> 8) & 0xff), unpremultiply(px & 0xff)};
}

} // namespace iplug::igraphics
