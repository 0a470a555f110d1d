#pragma once

// The editor's own modal overlays: a popup menu, a one-line text field and a message box. They are
// drawn above every control and take all input while shown.

#include "platform/graphics/IControl.h"
#include "platform/graphics/ITextField.h"

#include <functional>
#include <string>
#include <vector>

namespace iplug::igraphics
{

class IPopupMenuControl : public IControl
{
public:
  IPopupMenuControl(IGraphics& g, IPopupMenu& menu, const IRECT& anchor);
  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  void OnMouseOver(float x, float y, const IMouseMod& mod) override;
  bool OnKeyDown(float x, float y, const IKeyPress& key) override;
  int ItemAt(float x, float y) const;
  const IRECT& ItemRect(int i) const { return mItemRects.at(static_cast<size_t>(i)); }
  int GetHighlighted() const { return mHighlighted; }

private:
  void Step(int dir);
  IPopupMenu& mMenu;
  std::vector<IRECT> mItemRects;
  int mHighlighted = -1;
  IText mText;
};

class ITextEntryControl : public IControl
{
public:
  using Completion = std::function<void(const char* textOrNull)>;
  // The seed text starts selected, so that typing replaces it.
  ITextEntryControl(const IText& text, const IRECT& bounds, const std::string& str, Completion done);
  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  bool OnKeyDown(float x, float y, const IKeyPress& key) override;
  const std::string& GetEditText() const { return mField.GetText(); }

private:
  IText mText;
  ITextField mField;
  Completion mDone;
};

// A modal message over the dimmed editor: title, text and buttons below them. The text is broken into lines
// at blanks and slashes; what would still not fit above the buttons inside the editor (a long path) is
// shortened in its middle with an ellipsis.
class IMessageBoxControl : public IControl
{
public:
  IMessageBoxControl(IGraphics& g, const std::string& str, const std::string& caption, EMsgBoxType type);
  void Draw(IGraphics& g) override;
  void OnMouseDown(float x, float y, const IMouseMod& mod) override;
  bool OnKeyDown(float x, float y, const IKeyPress& key) override;

  // The caption is the box's title, the message its body below; both as broken into lines (and shortened)
  // to fit.
  const std::string& TitleLines() const { return mCaption; }
  const std::string& BodyLines() const { return mStr; }
  const IRECT& TitleRect() const { return mTitleRect; }
  const IRECT& BodyRect() const { return mBodyRect; }
  int NButtons() const { return static_cast<int>(mButtons.size()); }
  const IRECT& ButtonRect(int i) const { return mButtons.at(static_cast<size_t>(i)).rect; }

private:
  struct Button
  {
    const char* label;
    EMsgBoxResult result;
    IRECT rect;
  };
  IText mTitleStyle, mBodyStyle;
  std::string mStr, mCaption;
  IRECT mTitleRect, mBodyRect;
  std::vector<Button> mButtons;
  EMsgBoxResult mCancelResult;
};

} // namespace iplug::igraphics
