#pragma once

#include "platform/core/IEditorDelegate.h"

#include <functional>
#include <memory>

namespace iplug::igraphics
{

class IControl;
class IGraphics;

// The editor delegate that owns the editor's graphics context. Opening makes a context through the factory
// the plug-in installed, gives it the size limits and the remembered size and scale, lays it out and tells
// the plug-in; closing deletes it with every control, so nothing that answers later (a menu, a file dialog,
// a text entry) can reach them. Without a factory the editor is a bare open state with no context.
// Everything here runs on the user-interface thread.
class IGEditorDelegate : public IEditorDelegate
{
public:
  // The graphics factory (a new context the delegate then owns; nullptr when none can be made) and the
  // layout that fills a new context.
  using MakeGraphicsFunc = std::function<IGraphics*()>;
  using LayoutFunc = std::function<void(IGraphics*)>;

  explicit IGEditorDelegate(int nParams);
  ~IGEditorDelegate() override;

  void SetEditorCallbacks(MakeGraphicsFunc makeGraphics, LayoutFunc layout);
  // The size limits an open context keeps to when it is resized.
  void SetEditorSizeLimits(int minW, int maxW, int minH, int maxH);

  // Opens the editor: factory, size limits, the remembered size and scale (when all three are set), layout,
  // then the size is remembered and EditorOpened runs. Returns the context, which the delegate owns
  // (nullptr without a factory). Opening an open editor returns its context and does nothing else.
  virtual IGraphics* OpenEditor();
  // Closes the editor: EditorClosing, the current size is remembered, then the context is deleted.
  // Does nothing when closed.
  virtual void CloseEditor();
  bool IsEditorOpen() const override { return mEditorOpen; }
  // The open context, or nullptr.
  IGraphics* GetUI() const { return mGraphics.get(); }

  // Number of controls currently held by the mouse; 0 without a context.
  int NControlsCaptured() const;
  // Calls func for every control with a value bound to the parameter; nothing without a context.
  void ForControlWithParam(int paramIdx, const std::function<void(IControl&)>& func);

  void SendParameterValueFromDelegate(int paramIdx, double normalizedValue) override;

protected:
  // Every control bound to the parameter that the mouse does not hold takes the value (when it differs)
  // and is redrawn without its action.
  virtual void UpdateControlsForParam(int paramIdx, double normalizedValue);
  void ResizeOpenEditor(int width, int height, float scale) override;

private:
  MakeGraphicsFunc mMakeGraphicsFunc;
  LayoutFunc mLayoutFunc;
  std::unique_ptr<IGraphics> mGraphics;
  bool mEditorOpen = false;
  int mMinW = 0, mMaxW = 1 << 15, mMinH = 0, mMaxH = 1 << 15;
};

} // namespace iplug::igraphics
