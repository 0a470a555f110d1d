#pragma once

// The control part of the graphics context: the controls it owns and their order, what of them needs
// drawing, which control a point hits, and where mouse and key events go. A press gives the control under
// the pointer the mouse until its release (the capture), and the parameters it is bound to are one edit
// gesture for the host from the press until the release, or until the answer of a menu the press opened.

#include "platform/graphics/IGraphicsStructs.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace iplug::igraphics
{

class ICornerResizerControl;
class IGraphics;
class IModalUI;

class IControlTree
{
public:
  // graphics is the context that owns this part and draws the controls; modal is its modal part.
  IControlTree(IGraphics& graphics, IModalUI& modal);
  ~IControlTree();
  IControlTree(const IControlTree&) = delete;
  IControlTree& operator=(const IControlTree&) = delete;

  // ---- the controls
  IControl* AttachControl(IControl* control, int tag, const char* group);
  void AttachCornerResizer(ICornerResizerControl* control, EUIResizerMode mode, bool layoutOnResize);
  IControl* AttachSVGBackground(const char* fileName);
  int NControls() const { return static_cast<int>(mControls.size()); }
  IControl* GetControl(int i) const;
  IControl* GetControlWithTag(int tag) const;
  int GetControlIdx(const IControl* control) const;
  ICornerResizerControl* GetCornerResizer() const { return mCornerResizer.get(); }
  EUIResizerMode GetResizerMode() const { return mResizerMode; }
  void RemoveControl(IControl* control);
  void RemoveAllControls();
  // Lets go of every control at once, the corner resizer too: the context is going away.
  void Clear();
  template <typename F> void ForAllControls(F&& f)
  {
    for (auto& c : mControls) f(*c);
  }
  void ForControlWithParam(int paramIdx, const std::function<void(IControl&)>& f);
  void SetControlValueFromDelegate(int paramIdx, double normalizedValue);
  void UpdatePeers(IControl* caller, int valIdx);

  // ---- what needs drawing, in drawing order: the controls, then the overlays
  bool IsDirty(IRECT& area);
  void SetAllControlsDirty();
  // Each dirty control's area on its own, the overlays' first.
  std::vector<IRECT> DirtyAreas();
  template <typename F> void ForEachInDrawingOrder(F&& f)
  {
    for (auto& c : mControls) f(*c);
    for (IControl* c : Overlays())
      if (c) f(*c);
  }

  // ---- mouse and keys
  void OnMouseDown(float x, float y, const IMouseMod& mod);
  void OnMouseUp(float x, float y, const IMouseMod& mod);
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
  void OnMouseDblClick(float x, float y, const IMouseMod& mod);
  void OnMouseOver(float x, float y, const IMouseMod& mod);
  void OnMouseOut();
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
  bool IsResizing() const { return mResizingInProcess; }
  void StartResizeGesture(float x, float y);

  // ---- the host's edit gesture
  // Tells the host that the edit of the gesture's parameters has ended.
  void EndGesture();
  // A menu closed: the edit that waited for its answer ends, unless its control still has the mouse.
  void EndGestureWaitingForMenu();

private:
  // What is drawn over the controls, bottom to top (entries are null while not shown).
  std::array<IControl*, 6> Overlays() const;
  void InitAttached(IControl* control, int tag, const char* group);
  void ClearPendingFor(const IControl* control);
  void BeginCapture(IControl* c);
  void ReleaseCapture();
  void BeginGesture(IControl* c);
  void LeaveMouseOver();

  IGraphics& mGraphics;
  IModalUI& mModal;
  std::vector<std::unique_ptr<IControl>> mControls;
  std::unique_ptr<ICornerResizerControl> mCornerResizer;
  EUIResizerMode mResizerMode = EUIResizerMode::Scale;
  bool mLayoutOnResize = false;

  IControl* mCapture = nullptr;
  IControl* mMouseOver = nullptr;
  std::vector<int> mGestureParams; // parameters whose edit gesture the host was told about
  bool mGestureWaitsForMenu = false;
  bool mEnableMouseOver = false;
  bool mEnableTooltips = false;
  bool mResizingInProcess = false;
  float mResizeX0 = 0.f, mResizeY0 = 0.f;
};

} // namespace iplug::igraphics
