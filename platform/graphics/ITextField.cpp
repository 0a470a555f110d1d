/*
 * Edits a single line of text held as bytes, with a caret and an anchor whose span is the
 * selection. Edits go through Insert and DeleteSelection, which leave the caret and the anchor
 * together. Moves go through MoveCaret, which keeps the anchor only while a selection is being
 * extended. Draw both renders the text and records the scroll state (the first byte in view and
 * the left edge of the text) that SetCaretAt later reads, so a click is mapped onto the layout as
 * it was last drawn.
 */
#include "platform/graphics/ITextField.h"

#include "platform/graphics/IGraphics.h"
#include "platform/graphics/Text.h"

#include <cmath>

namespace iplug::igraphics
{

namespace
{
float Width(IGraphics& g, const IText& style, std::string_view s)
{
  IRECT box;
  // The text is copied into a std::string because MeasureText takes a C string, and a string_view
  // slice has no terminator.
  return g.MeasureText(style, std::string(s).c_str(), box);
}
} // namespace

ITextField::ITextField(const std::string& text)
{
  SetText(text);
}

void ITextField::SetText(const std::string& text)
{
  mText.clear();
  // Everything is reset first so the whole text goes in at offset 0, which leaves the caret at its
  // end with nothing selected.
  mCaret = mAnchor = mFirstVisible = 0;
  Insert(text);
}

void ITextField::Select(size_t begin, size_t end)
{
  // CharacterStart moves each offset onto the start of a whole character, so a selection never
  // splits a multibyte character.
  mAnchor = CharacterStart(mText, begin);
  mCaret = CharacterStart(mText, end);
}

void ITextField::Insert(std::string_view text)
{
  std::string clean;
  // The bytes stay as they are, also those that are not UTF-8: a path must name the file it named.
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) clean += c;
  // For example, "a\nb" inserts "ab", while a lone "\n" changes nothing.
  if (clean.empty()) return; // nothing to type keeps the selection
  DeleteSelection();
  mText.insert(mCaret, clean);
  mCaret += clean.size();
  mAnchor = mCaret;
}

void ITextField::DeleteSelection()
{
  const size_t begin = SelectionBegin(), end = SelectionEnd();
  // When nothing is selected, begin equals end and nothing is erased.
  mText.erase(begin, end - begin);
  mCaret = mAnchor = begin;
}

void ITextField::MoveCaret(size_t pos, bool extend)
{
  mCaret = pos;
  if (!extend) mAnchor = pos;
}

bool ITextField::IsPaste(const IKeyPress& key)
{
  return (key.C && !key.A && (key.utf8 == "v" || key.utf8 == "V")) || (key.S && key.VK == kVK_INSERT);
}

bool ITextField::OnKey(const IKeyPress& key)
{
  switch (key.VK)
  {
  case kVK_BACK:
    // With nothing selected, the anchor is set to the previous character's start, so that
    // DeleteSelection removes just that one character.
    if (!HasSelection()) mAnchor = PrevCodePoint(mText, mCaret);
    DeleteSelection();
    return true;
  case kVK_DELETE:
    if (!HasSelection()) mAnchor = NextCodePoint(mText, mCaret);
    DeleteSelection();
    return true;
  case kVK_LEFT:
    // Without Shift an arrow first collapses a selection to its side.
    MoveCaret(HasSelection() && !key.S ? SelectionBegin() : PrevCodePoint(mText, mCaret), key.S);
    return true;
  case kVK_RIGHT:
    MoveCaret(HasSelection() && !key.S ? SelectionEnd() : NextCodePoint(mText, mCaret), key.S);
    return true;
  case kVK_HOME:
    MoveCaret(0, key.S);
    return true;
  case kVK_END:
    MoveCaret(mText.size(), key.S);
    return true;
  // Only keys without a virtual key code reach the text handling below; any other key not listed
  // here is left to the owner.
  case kVK_NONE:
    break;
  default:
    return false;
  }
  if (key.C)
  {
    // Ctrl with any letter other than A is left to the owner, which is how Ctrl+V reaches it as a
    // paste.
    if (key.utf8 != "a" && key.utf8 != "A") return false;
    SelectAll();
    return true;
  }
  if (key.utf8.empty()) return false;
  Insert(key.utf8);
  return true;
}

void ITextField::Draw(IGraphics& g, const IText& style, const IRECT& area, const IColor& selectionColour,
                      bool showCaret)
{
  IText text = style;
  IRECT box = area;
  size_t end = mText.size();
  // When the whole text fits, it starts at its first byte and is aligned as the style says.
  if (g.MeasureText(text, mText.c_str(), box) <= area.W())
    mFirstVisible = 0;
  else
  {
    // The caret stays in view; the text ends at the field's right edge rather than short of it.
    text.mAlign = EAlign::Near;
    // If the caret has moved left of the view, the view now starts at the caret.
    mFirstVisible = std::min(mFirstVisible, mCaret);
    auto span = [&](size_t from, size_t to) { return Width(g, text, std::string_view(mText).substr(from, to - from)); };
    // Scrolls right just far enough that the text from the first visible byte up to the caret fits
    // the width.
    while (mFirstVisible < mCaret && span(mFirstVisible, mCaret) > area.W())
      mFirstVisible = NextCodePoint(mText, mFirstVisible);
    // Then scrolls back left for as long as the text from there to the end still fits, so that
    // deleting near the end does not leave blank space on the right.
    while (mFirstVisible > 0 && span(PrevCodePoint(mText, mFirstVisible), mText.size()) <= area.W())
      mFirstVisible = PrevCodePoint(mText, mFirstVisible);
    end = mFirstVisible;
    // end becomes the last character boundary whose text, counted from mFirstVisible, still fits
    // the width.
    while (end < mText.size() && span(mFirstVisible, NextCodePoint(mText, end)) <= area.W())
      end = NextCodePoint(mText, end);
    box = area;
    // Only the shown slice is measured again, so that box holds its left edge for the caret and
    // the selection.
    g.MeasureText(text, mText.substr(mFirstVisible, end - mFirstVisible).c_str(), box);
  }
  mTextLeft = box.L;
  const std::string shown = mText.substr(mFirstVisible, end - mFirstVisible);
  auto xAt = [&](size_t pos)
  {
    // Selection edges outside the view are drawn at the view's edges.
    pos = std::clamp(pos, mFirstVisible, end);
    return box.L + Width(g, text, std::string_view(mText).substr(mFirstVisible, pos - mFirstVisible));
  };
  if (HasSelection())
    g.FillRect(selectionColour, IRECT(xAt(SelectionBegin()), box.T, xAt(SelectionEnd()), box.B));
  g.DrawText(text, shown.c_str(), area);
  if (showCaret && mCaret >= mFirstVisible && mCaret <= end)
  {
    // On a whole pixel of the layout, so that it looks the same wherever it stands.
    const float x = std::round(xAt(mCaret)) + 0.5f;
    g.DrawLine(text.mFGColor, x, box.T, x, box.B);
  }
}

void ITextField::SetCaretAt(IGraphics& g, const IText& style, float x)
{
  IText text = style;
  text.mAlign = EAlign::Near;
  size_t best = mFirstVisible;
  float bestDistance = std::fabs(x - mTextLeft);
  // Checks every character boundary after the first visible byte; the pos > mFirstVisible test
  // ends the loop if NextCodePoint stops advancing.
  for (size_t pos = NextCodePoint(mText, mFirstVisible); pos > mFirstVisible && pos <= mText.size();
       pos = NextCodePoint(mText, pos))
  {
    const float d = std::fabs(x - mTextLeft - Width(g, text, std::string_view(mText).substr(mFirstVisible, pos - mFirstVisible)));
    if (d < bestDistance) best = pos, bestDistance = d;
    if (pos == mText.size()) break;
  }
  // The x offsets come from mTextLeft of the last Draw, so positions match what the user clicked
  // on.
  MoveCaret(best, false);
}

} // namespace iplug::igraphics
