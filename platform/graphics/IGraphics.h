#pragma once

// The graphics context: what the controls and the editor call. It is a drawing (IGraphicsDrawing.h) in
// layout units on a surface in device pixels, at the user's scale times the screen's; it hands the controls,
// their drawing order and the mouse and keys to its control part (IControlTree.h), and menus, text entry,
// message boxes, file dialogs and the value bubble to its modal part (IModalUI.h). A back end shows the
// frames and feeds the events.

#include "platform/graphics/IControlTree.h"
#include "platform/graphics/IGraphicsBackend.h"
#include "platform/graphics/IGraphicsDrawing.h"
#include "platform/graphics/IGraphicsHeadless.h"
#include "platform/graphics/IGraphicsStructs.h"
#include "platform/graphics/IModalUI.h"
#include "platform/graphics/IPopupMenu.h"

#include <memory>
#include <string>
#include <utility>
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

class IGraphics : public IGraphicsDrawing
{
public:
  IGraphics(IEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.f,
            std::unique_ptr<IGraphicsBackend> backend = nullptr);
  ~IGraphics() override;

  IEditorDelegate* GetDelegate() const { return mDelegate; }
  IGraphicsBackend& GetBackend() { return *mBackend; }
  // Hands the drawing to another back end (a window, or headless again with nullptr); the new one is
  // given the whole current frame at once.
  void SetBackend(std::unique_ptr<IGraphicsBackend> backend);
  IControlTree& GetControlTree() { return mControlTree; }
  IModalUI& GetModalUI() { return mModalUI; }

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
  EUIResizerMode GetResizerMode() const { return mControlTree.GetResizerMode(); }

  // ---- controls
  IControl* AttachControl(IControl* control, int tag = kNoTag, const char* group = "")
  {
    return mControlTree.AttachControl(control, tag, group);
  }
  void AttachCornerResizer(ICornerResizerControl* control, EUIResizerMode mode = EUIResizerMode::Scale,
                           bool layoutOnResize = false)
  {
    mControlTree.AttachCornerResizer(control, mode, layoutOnResize);
  }
  void AttachBubbleControl(const IText& text) { mModalUI.AttachBubbleControl(text); }
  // The picture as the panel's artwork: a cached-layer picture control over the whole context, put at the
  // front of the list so that it is drawn first. A missing picture gives a control that draws nothing.
  IControl* AttachSVGBackground(const char* fileName) { return mControlTree.AttachSVGBackground(fileName); }
  int NControls() const { return mControlTree.NControls(); }
  IControl* GetControl(int i) const { return mControlTree.GetControl(i); }
  IControl* GetControlWithTag(int tag) const { return mControlTree.GetControlWithTag(tag); }
  int GetControlIdx(const IControl* control) const { return mControlTree.GetControlIdx(control); }
  ICornerResizerControl* GetCornerResizer() const { return mControlTree.GetCornerResizer(); }
  IBubbleControl* GetBubbleControl() const { return mModalUI.GetBubbleControl(); }
  void RemoveControl(IControl* control) { mControlTree.RemoveControl(control); }
  void RemoveAllControls() { mControlTree.RemoveAllControls(); }
  template <typename F> void ForAllControls(F&& f) { mControlTree.ForAllControls(std::forward<F>(f)); }
  // Every control with a value bound to the parameter, in list order.
  void ForControlWithParam(int paramIdx, const std::function<void(IControl&)>& f)
  {
    mControlTree.ForControlWithParam(paramIdx, f);
  }
  // A value pushed by the plug-in: every control bound to the parameter takes it and is redrawn.
  void SetControlValueFromDelegate(int paramIdx, double normalizedValue)
  {
    mControlTree.SetControlValueFromDelegate(paramIdx, normalizedValue);
  }
  // After a control changed a parameter: its peers bound to the same parameter follow.
  void UpdatePeers(IControl* caller, int valIdx) { mControlTree.UpdatePeers(caller, valIdx); }

  // ---- drawing of dirty controls
  bool IsDirty(IRECT& area) { return mControlTree.IsDirty(area); }
  void Draw(const IRECT& area);
  void SetAllControlsDirty() { mControlTree.SetAllControlsDirty(); }
  // Everything, at once: used for screenshots and resizing.
  void DrawAll();
  // Called by the back end's timer at the frame rate: polls dialogs, redraws what is dirty.
  void OnFrame();
  int NFramesDrawn() const { return mFramesDrawn; }

  // ---- mouse and keys, in layout coordinates
  void OnMouseDown(float x, float y, const IMouseMod& mod) { mControlTree.OnMouseDown(x, y, mod); }
  void OnMouseUp(float x, float y, const IMouseMod& mod) { mControlTree.OnMouseUp(x, y, mod); }
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
  {
    mControlTree.OnMouseDrag(x, y, dX, dY, mod);
  }
  void OnMouseDblClick(float x, float y, const IMouseMod& mod) { mControlTree.OnMouseDblClick(x, y, mod); }
  void OnMouseOver(float x, float y, const IMouseMod& mod) { mControlTree.OnMouseOver(x, y, mod); }
  void OnMouseOut() { mControlTree.OnMouseOut(); }
  // d > 0 away from the user (wheel up), in notches.
  void OnMouseWheel(float x, float y, const IMouseMod& mod, float d)
  {
    mControlTree.OnMouseWheel(x, y, mod, d);
  }
  bool OnKeyDown(float x, float y, const IKeyPress& key) { return mControlTree.OnKeyDown(x, y, key); }
  void EnableMouseOver(bool enable) { mControlTree.EnableMouseOver(enable); }
  bool MouseOverIsEnabled() const { return mControlTree.MouseOverIsEnabled(); }
  void EnableTooltips(bool enable) { mControlTree.EnableTooltips(enable); }
  bool TooltipsEnabled() const { return mControlTree.TooltipsEnabled(); }
  IControl* GetMouseOverControl() const { return mControlTree.GetMouseOverControl(); }
  IControl* GetCapturedControl() const { return mControlTree.GetCapturedControl(); }
  bool ControlIsCaptured() const { return mControlTree.ControlIsCaptured(); }
  IControl* GetControlAt(float x, float y) const { return mControlTree.GetControlAt(x, y); }
  ECursor SetMouseCursor(ECursor cursor);
  ECursor GetMouseCursor() const { return mCursor; }
  bool IsResizing() const { return mControlTree.IsResizing(); }
  void StartResizeGesture(float x, float y) { mControlTree.StartResizeGesture(x, y); }

  // ---- menus, text entry, bubble, message box, file dialogs
  void SetUIProvider(std::unique_ptr<IUIProvider> provider);
  IUIProvider& GetUIProvider() { return mModalUI.GetUIProvider(); }
  // The answer reaches control.OnPopupMenuSelection: the menu after a choice, nullptr after dismissal.
  void CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds, int valIdx = kNoValIdx)
  {
    mModalUI.CreatePopupMenu(control, menu, bounds, valIdx);
  }
  void SetPopupMenuResult(int chosenIdx) { mModalUI.SetPopupMenuResult(chosenIdx); }
  IPopupMenu* GetActiveMenu() const { return mModalUI.GetActiveMenu(); }
  void CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds, const char* str = "",
                       int valIdx = kNoValIdx)
  {
    mModalUI.CreateTextEntry(control, text, bounds, str, valIdx);
  }
  // The parameter prompt: the typed text is converted and set by the context; the control's
  // text-entry completion is not called. Enumerations get a menu of their values instead.
  void PromptUserInput(IControl& control, int valIdx = 0) { mModalUI.PromptUserInput(control, valIdx); }
  void SetTextEntryResult(const char* str) { mModalUI.SetTextEntryResult(str); } // nullptr cancels
  bool IsControlBeingEdited(const IControl* control) const { return mModalUI.IsControlBeingEdited(control); }
  void ShowBubbleControl(IControl* caller, float x, float y, const char* str,
                         EDirection dir = EDirection::Horizontal, IRECT minimumContentBounds = IRECT())
  {
    mModalUI.ShowBubbleControl(caller, x, y, str, dir, minimumContentBounds);
  }
  EMsgBoxResult ShowMessageBox(const char* str, const char* caption, EMsgBoxType type,
                               IMsgBoxCompletionHandlerFunc completion = nullptr)
  {
    return mModalUI.ShowMessageBox(str, caption, type, std::move(completion));
  }
  void SetMessageBoxResult(EMsgBoxResult result) { mModalUI.SetMessageBoxResult(result); }
  // A file dialog titled title (a default one when empty). The completion receives the chosen file's full
  // path and its folder, or two empty texts when nothing was chosen. A dialog still open is cancelled first.
  void PromptForFile(EFileAction action, const char* ext, IFileDialogCompletionHandlerFunc completion,
                     const char* fileName = "", const char* dir = "", const char* title = "")
  {
    mModalUI.PromptForFile(action, ext, std::move(completion), fileName, dir, title);
  }
  // The dialog's answer (empty: cancelled); closes the editor's own file prompt when it is open.
  void SetFileDialogResult(const std::string& fileName) { mModalUI.SetFileDialogResult(fileName); }
  bool FilePromptIsOpen() const { return mModalUI.FilePromptIsOpen(); }
  IControl* GetFilePromptControl() const { return mModalUI.GetFilePromptControl(); }
  // Menus, text entry, message boxes and the file prompt take the mouse and the keyboard while open.
  bool ModalIsOpen() const { return mModalUI.ModalIsOpen(); }
  // Asks the back end for the text on the clipboard; it arrives as a key press that types it.
  void RequestPaste() { mBackend->RequestPaste(); }

private:
  void ScaleChanged();
  void DrawRegion(const std::vector<IRECT>& areas);
  void DrawControl(IControl& control, const std::vector<IRECT>& areas);

  IEditorDelegate* mDelegate;
  std::unique_ptr<IGraphicsBackend> mBackend;
  int mWidth, mHeight, mFPS;
  float mDrawScale, mInitialScale;
  float mScreenScale = 1.f;
  int mMinW = 0, mMaxW = 1 << 15, mMinH = 0, mMaxH = 1 << 15;
  ECursor mCursor = ECursor::ARROW;
  int mFramesDrawn = 0;
  IControlTree mControlTree{*this, mModalUI};
  IModalUI mModalUI{*this, mControlTree};
};

} // namespace iplug::igraphics
