#include "platform/graphics/IGEditorDelegate.h"

#include "platform/graphics/IControl.h"
#include "platform/graphics/IGraphics.h"

namespace iplug::igraphics
{

IGEditorDelegate::IGEditorDelegate(int nParams) : IEditorDelegate(nParams) {}

IGEditorDelegate::~IGEditorDelegate()
{
  // The plug-in above is already gone: the controls go without telling it anything.
  mEditorOpen = false;
  std::unique_ptr<IGraphics> closing = std::move(mGraphics);
}

void IGEditorDelegate::SetEditorCallbacks(MakeGraphicsFunc makeGraphics, LayoutFunc layout)
{
  mMakeGraphicsFunc = std::move(makeGraphics);
  mLayoutFunc = std::move(layout);
}

void IGEditorDelegate::SetEditorSizeLimits(int minW, int maxW, int minH, int maxH)
{
  mMinW = minW, mMaxW = maxW, mMinH = minH, mMaxH = maxH;
  if (mGraphics) mGraphics->SetSizeLimits(mMinW, mMaxW, mMinH, mMaxH);
}

IGraphics* IGEditorDelegate::OpenEditor()
{
  if (mEditorOpen) return mGraphics.get();
  if (mMakeGraphicsFunc)
  {
    mGraphics.reset(mMakeGraphicsFunc());
    if (IGraphics* g = mGraphics.get())
    {
      g->SetSizeLimits(mMinW, mMaxW, mMinH, mMaxH);
      // A record that was never written (or was restored as zeros) keeps the factory's size.
      const int w = GetEditorWidth(), h = GetEditorHeight();
      const float scale = GetEditorScale();
      if (w != 0 && h != 0 && scale != 0.f) g->Resize(w, h, scale);
      if (mLayoutFunc) mLayoutFunc(g);
    }
  }
  mEditorOpen = true;
  if (IGraphics* g = mGraphics.get()) SetEditorSize(g->Width(), g->Height(), g->GetDrawScale());
  EditorOpened();
  return mGraphics.get();
}

void IGEditorDelegate::CloseEditor()
{
  if (!mEditorOpen) return;
  EditorClosing();
  if (IGraphics* g = mGraphics.get()) SetEditorSize(g->Width(), g->Height(), g->GetDrawScale());
  mEditorOpen = false;
  // Taken out first, so that whatever runs while the controls go finds no editor.
  std::unique_ptr<IGraphics> closing = std::move(mGraphics);
}

int IGEditorDelegate::NControlsCaptured() const
{
  return mGraphics && mGraphics->GetCapturedControl() ? 1 : 0;
}

void IGEditorDelegate::ForControlWithParam(int paramIdx, const std::function<void(IControl&)>& func)
{
  if (mGraphics) mGraphics->ForControlWithParam(paramIdx, func);
}

void IGEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double normalizedValue)
{
  if (!GetParam(paramIdx)) return;
  UpdateControlsForParam(paramIdx, normalizedValue);
  OnParamChangeUI(paramIdx, ChangeSource::EditorDelegate);
}

void IGEditorDelegate::UpdateControlsForParam(int paramIdx, double normalizedValue)
{
  if (mGraphics) mGraphics->SetControlValueFromDelegate(paramIdx, normalizedValue);
}

void IGEditorDelegate::ResizeOpenEditor(int width, int height, float scale)
{
  // The context tells the delegate the size it ends up with (within its limits).
  if (mGraphics)
    mGraphics->Resize(width, height, scale);
  else
    SetEditorSize(width, height, scale);
}

} // namespace iplug::igraphics
