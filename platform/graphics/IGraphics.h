#pragma once

// The graphics context: owns the controls, draws them with cairo into a surface in device pixels,
// dispatches mouse and key events in layout coordinates, and runs menus, text entry, bubbles,
// message boxes and file dialogs through a replaceable provider.

#include "platform/graphics/IGraphicsBackend.h"
#include "platform/graphics/IGraphicsHeadless.h"
#include "platform/graphics/IGraphicsStructs.h"
#include "platform/graphics/IPopupMenu.h"

#include <cairo.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace iplug
{
class IEditorDelegate;
class IParam;
} // namespace iplug

namespace iplug::igraphics
{

class ICornerResizerControl;
class IBubbleControl;
class IUIProvider;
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
  ~ILayer();
  ILayer(const ILayer&) = delete;
  ILayer& operator=(const ILayer&) = delete;

  void Invalidate() { mInvalid = true; }
  const IRECT& Bounds() const { return mRECT; }

private:
  friend class IGraphics;
  ILayer() = default;
  cairo_surface_t* mSurface = nullptr;
  IRECT mRECT;
  float mScale = 1.f;
  bool mInvalid = false;
};
using ILayerPtr = std::unique_ptr<ILayer>;

class IGraphics
{
public:
  IGraphics(IEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.f,
            std::unique_ptr<IGraphicsBackend> backend = nullptr);
  virtual ~IGraphics();
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  IEditorDelegate* GetDelegate() const { return mDelegate; }
  IGraphicsBackend& GetBackend() { return *mBackend; }
  // Hands the drawing to another back end (a window, or headless again with nullptr); the new one is
  // given the whole current frame at once.
  void SetBackend(std::unique_ptr<IGraphicsBackend> backend);

  // ---- size and scale (layout units unless said otherwise)
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  // The window in device pixels: the layout size times the draw scale and the screen scale.
  int WindowWidth() const { return static_cast<int>(std::lround(mWidth * GetTotalScale())); }
  int WindowHeight() const { return static_cast<int>(std::lround(mHeight * GetTotalScale())); }
  // The user's scale (corner resizer, stored with the state).
  float GetDrawScale() const { return mDrawScale; }
  // The screen's own factor (a host's content scale on a high-density display); never stored.
  float GetScreenScale() const { return mScreenScale; }
  void SetScreenScale(float scale);
  // Layout units to device pixels.
  float GetTotalScale() const { return mDrawScale * mScreenScale; }
  IRECT GetBounds() const { return {0.f, 0.f, static_cast<float>(mWidth), static_cast<float>(mHeight)}; }
  int FPS() const { return mFPS; }
  void SetSizeLimits(int minW, int maxW, int minH, int maxH);
  // Clamps to the size limits and to 0.5..2 times the initial scale; does nothing when unchanged.
  void Resize(int w, int h, float scale);
  EUIResizerMode GetResizerMode() const { return mResizerMode; }

  // ---- controls
  IControl* AttachControl(IControl* control, int tag = kNoTag, const char* group = "");
  void AttachCornerResizer(ICornerResizerControl* control, EUIResizerMode mode = EUIResizerMode::Scale,
                           bool layoutOnResize = false);
  void AttachBubbleControl(const IText& text);
  // The picture as the panel's artwork: a cached-layer picture control over the whole context, put at the
  // front of the list so that it is drawn first. A missing picture gives a control that draws nothing.
  IControl* AttachSVGBackground(const char* fileName);
  int NControls() const { return static_cast<int>(mControls.size()); }
  IControl* GetControl(int i) const;
  IControl* GetControlWithTag(int tag) const;
  int GetControlIdx(const IControl* control) const;
  ICornerResizerControl* GetCornerResizer() const { return mCornerResizer.get(); }
  IBubbleControl* GetBubbleControl() const { return mBubble.get(); }
  void RemoveControl(IControl* control);
  void RemoveAllControls();
  template <typename F> void ForAllControls(F&& f)
  {
    for (auto& c : mControls) f(*c);
  }
  // Every control with a value bound to the parameter, in list order.
  void ForControlWithParam(int paramIdx, const std::function<void(IControl&)>& f);
  // A value pushed by the plug-in: every control bound to the parameter takes it and is redrawn.
  void SetControlValueFromDelegate(int paramIdx, double normalizedValue);
  // After a control changed a parameter: its peers bound to the same parameter follow.
  void UpdatePeers(IControl* caller, int valIdx);

  // ---- drawing of dirty controls
  bool IsDirty(IRECT& area);
  void Draw(const IRECT& area);
  void SetAllControlsDirty();
  // Everything, now: used for screenshots and resizing.
  void DrawAll();
  // Called by the back end's timer at the frame rate: polls dialogs, redraws what is dirty.
  void OnFrame();
  int NFramesDrawn() const { return mFramesDrawn; }

  // ---- mouse and keys, in layout coordinates
  void OnMouseDown(float x, float y, const IMouseMod& mod);
  void OnMouseUp(float x, float y, const IMouseMod& mod);
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
  void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  void OnMouseOver(float x, float y, const IMouseMod& mod);
  void OnMouseOut();
  // d > 0 away from the user (wheel up), in notches.
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d);
  bool OnKeyDown(float x, float y, const IKeyPress& key);
  void EnableMouseOver(bool enable) { mEnableMouseOver = enable; }
  bool MouseOverIsEnabled() const { return mEnableMouseOver; }
  void EnableTooltips(bool enable);
  bool TooltipsEnabled() const { return mEnableTooltips; }
  IControl* GetMouseOverControl() const { return mMouseOver; }
  IControl* GetCapturedControl() const { return mCapture; }
  bool ControlIsCaptured() const { return mCapture != nullptr || mResizingInProcess; }
  IControl* GetControlAt(float x, float y) const;
  ECursor SetMouseCursor(ECursor cursor);
  ECursor GetMouseCursor() const { return mCursor; }
  bool IsResizing() const { return mResizingInProcess; }
  void StartResizeGesture(float x, float y);

  // ---- menus, text entry, bubble, message box, file dialogs
  void SetUIProvider(std::unique_ptr<IUIProvider> provider);
  IUIProvider& GetUIProvider() { return *mProvider; }
  // The answer reaches control.OnPopupMenuSelection: the menu after a choice, nullptr after dismissal.
  void CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int valIdx = kNoValIdx);
  void SetPopupMenuResult(int chosenIdx);
  IPopupMenu* GetActiveMenu() const { return mMenu; }
  void CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds, const char* str = "",
                       int valIdx = kNoValIdx);
  // The parameter prompt: the typed text is converted and set by the context; the control's
  // text-entry completion is not called. Enumerations get a menu of their values instead.
  void PromptUserInput(IControl& control, int valIdx = 0);
  void SetTextEntryResult(const char* str); // nullptr cancels
  bool IsControlBeingEdited(const IControl* control) const
  {
    return control && control == mTextEntryCaller && mTextEntryOpen;
  }
  void ShowBubbleControl(IControl* caller, float x, float y, const char* str,
                         EDirection dir = EDirection::Horizontal, IRECT minimumContentBounds = IRECT());
  EMsgBoxResult ShowMessageBox(const char* str, const char* caption, EMsgBoxType type,
                               IMsgBoxCompletionHandlerFunc completion = nullptr);
  void SetMessageBoxResult(EMsgBoxResult result);
  // A file dialog titled title (a default one when empty). The completion receives the chosen file's full
  // path and its folder, or two empty texts when nothing was chosen. A dialog still open is cancelled first.
  void PromptForFile(EFileAction action, const char* ext, IFileDialogCompletionHandlerFunc completion,
                     const char* fileName = "", const char* dir = "", const char* title = "");
  // The dialog's answer (empty: cancelled); closes the editor's own file prompt when it is open.
  void SetFileDialogResult(const std::string& fileName);
  // The editor's own file dialog, shown until the answer: the provider hands it over when no dialog program
  // can be had.
  void ShowFilePrompt(std::unique_ptr<IControl> prompt);
  bool FilePromptIsOpen() const { return mFilePromptControl != nullptr; }
  IControl* GetFilePromptControl() const { return mFilePromptControl.get(); }
  // Menus, text entry, message boxes and the file prompt take the mouse and the keyboard while open.
  bool ModalIsOpen() const { return mMenu || mTextEntryOpen || mMsgBoxOpen || mFilePromptControl; }
  // Asks the back end for the text on the clipboard; it arrives as a key press that types it.
  void RequestPaste() { mBackend->RequestPaste(); }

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

private:
  friend class IControl;
  void BeginCapture(IControl* c);
  void ReleaseCapture();
  void EndGesture();
  void LeaveMouseOver();
  void ClearPendingFor(const IControl* control);
  void ResetSurface();
  void ScaleChanged();
  cairo_t* Ctx() const { return mLayerStack.empty() ? mCairo : mLayerStack.back().cr; }
  void SetSource(cairo_t* cr, const IPattern& pattern, const IBlend* blend);
  void ApplyBlend(cairo_t* cr, const IBlend* blend);
  void Fill(const IPattern& p, const IBlend* blend);
  void Stroke(const IPattern& p, const IBlend* blend, float thickness,
              const IStrokeOptions& options = IStrokeOptions());
  void InitAttached(IControl* control, int tag, const char* group);
  // What is drawn over the controls, bottom to top (entries are null while not shown).
  std::array<IControl*, 6> Overlays() const;
  // The topmost modal overlay, which takes every press and key while it is open; null when none is.
  IControl* TopModal() const;
  void BeginGesture(IControl* c);
  FontFace* FindFont(const std::string& fontID);
  void DrawControl(IControl& control, const std::vector<IRECT>& areas);
  void DrawRegion(const std::vector<IRECT>& areas);
  void ApplyTextEntryToParam(const char* str);

  IEditorDelegate* mDelegate;
  std::unique_ptr<IGraphicsBackend> mBackend;
  std::unique_ptr<IUIProvider> mProvider;
  int mWidth, mHeight, mFPS;
  float mDrawScale, mInitialScale;
  float mScreenScale = 1.f;
  int mMinW = 0, mMaxW = 1 << 15, mMinH = 0, mMaxH = 1 << 15;
  EUIResizerMode mResizerMode = EUIResizerMode::Scale;
  bool mLayoutOnResize = false;

  cairo_surface_t* mSurface = nullptr;
  cairo_t* mCairo = nullptr;
  struct LayerFrame
  {
    ILayer* layer;
    cairo_t* cr;
  };
  std::vector<LayerFrame> mLayerStack;

  std::vector<std::unique_ptr<IControl>> mControls;
  std::unique_ptr<ICornerResizerControl> mCornerResizer;
  std::unique_ptr<IBubbleControl> mBubble;
  std::unique_ptr<IControl> mPopupControl;     // the in-editor menu while one is shown
  std::unique_ptr<IControl> mTextEntryControl; // the in-editor text field while one is shown
  std::unique_ptr<IControl> mMsgBoxControl;    // the in-editor message box while one is shown
  std::unique_ptr<IControl> mFilePromptControl; // the in-editor file dialog while one is shown
  friend class IPopupMenuControl;
  friend class ITextEntryControl;
  friend class IMessageBoxControl;
  friend class InEditorUIProvider;

  IControl* mCapture = nullptr;
  IControl* mMouseOver = nullptr;
  std::vector<int> mGestureParams; // parameters whose edit gesture the host was told about
  bool mGestureWaitsForMenu = false;
  bool mEnableMouseOver = false;
  bool mEnableTooltips = false;
  bool mResizingInProcess = false;
  float mResizeX0 = 0.f, mResizeY0 = 0.f;
  ECursor mCursor = ECursor::ARROW;
  int mFramesDrawn = 0;

  IControl* mMenuCaller = nullptr;
  IPopupMenu* mMenu = nullptr;
  int mMenuValIdx = kNoValIdx;
  IControl* mTextEntryCaller = nullptr;
  int mTextEntryValIdx = kNoValIdx;
  bool mTextEntryOpen = false;
  bool mTextEntryIsParamPrompt = false;
  bool mNextTextEntryIsPrompt = false;
  IPopupMenu mPromptMenu; // the value menu of a parameter prompt on an enumeration
  bool mMsgBoxOpen = false;
  IMsgBoxCompletionHandlerFunc mMsgBoxCompletion;
  IFileDialogCompletionHandlerFunc mFileCompletion;

  std::map<std::string, std::shared_ptr<FontFace>> mFonts; // by font id
  std::map<std::string, std::shared_ptr<SVGHolder>> mSVGs; // by file name
};

} // namespace iplug::igraphics
