#pragma once

// One line of text being edited, as a text field shows it: the characters, the caret, the selection and
// the part in view, with the usual editing keys. The editor's text entry and its file prompt each hold one.

#include "platform/graphics/IGraphicsStructs.h"

#include <string>
#include <string_view>

namespace iplug::igraphics
{

class IGraphics;

class ITextField
{
public:
  explicit ITextField(const std::string& text = "");

  const std::string& GetText() const { return mText; }
  // Replaces the text; the caret goes to its end, nothing selected.
  void SetText(const std::string& text);
  size_t GetCaret() const { return mCaret; }
  // The selected bytes are [begin, end); begin == end when nothing is selected.
  size_t SelectionBegin() const { return std::min(mAnchor, mCaret); }
  size_t SelectionEnd() const { return std::max(mAnchor, mCaret); }
  bool HasSelection() const { return mAnchor != mCaret; }
  // Selects [begin, end) with the caret at end (offsets clamped to the text, moved to whole characters).
  void Select(size_t begin, size_t end);
  void SelectAll() { Select(0, mText.size()); }

  // Typed or pasted text goes in at the caret in place of the selection; line breaks and other control
  // characters are left out. Bytes that are not UTF-8 are kept (each is one character, drawn as U+FFFD),
  // so that a path edited here still names its file.
  void Insert(std::string_view text);
  // The editing keys: BackSpace and Delete, Left and Right, Home and End (with Shift they extend the
  // selection), Ctrl+A. Text keys without Ctrl insert their characters. False for every other key (Return,
  // Escape, Ctrl with another letter), which the field leaves to its owner.
  bool OnKey(const IKeyPress& key);
  // Ctrl+V or Shift+Insert: the owner asks for the clipboard's text, which arrives as a key with that text.
  static bool IsPaste(const IKeyPress& key);

  // Draws the part of the text in view within area (aligned as style says while the whole text fits;
  // from the left, scrolled to keep the caret in view, when it does not), the selection behind it and,
  // when asked, the caret.
  void Draw(IGraphics& g, const IText& style, const IRECT& area, const IColor& selectionColour, bool showCaret);
  // Puts the caret at the character boundary nearest to x, as the field was last drawn.
  void SetCaretAt(IGraphics& g, const IText& style, float x);

private:
  void MoveCaret(size_t pos, bool extend);
  void DeleteSelection();

  std::string mText;
  size_t mCaret = 0, mAnchor = 0;
  // What the last drawing showed: the first byte in view and where the text it drew began.
  size_t mFirstVisible = 0;
  float mTextLeft = 0.f;
};

} // namespace iplug::igraphics
