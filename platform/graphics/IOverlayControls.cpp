#include "platform/graphics/IOverlayControls.h"

#include "platform/graphics/IOverlayLook.h"
#include "platform/graphics/Text.h"

#include <algorithm>
#include <sstream>

namespace iplug::igraphics
{

namespace
{
using namespace overlay;
constexpr float kItemH = 22.f, kSeparatorH = 9.f, kPad = 10.f, kCheckW = 22.f;
} // namespace

// ---------------------------------------------------------------------------------------------

IPopupMenuControl::IPopupMenuControl(IGraphics& g, IPopupMenu& menu, const IRECT& anchor)
    : IControl(g.GetBounds()), mMenu(menu), mText(14.f, kPanelText, kDefaultFontID, EAlign::Near)
{
  mGraphics = &g;
  const IRECT canvas = g.GetBounds();
  // A menu taller than the editor (many instances or presets) continues in further columns, so that
  // every item stays on the canvas and within reach of the pointer.
  const float maxH = std::max(canvas.H(), kItemH + 4.f);
  struct Place
  {
    int column;
    float y, h;
  };
  std::vector<Place> places;
  float w = 120.f, h = 4.f, y = 2.f;
  int column = 0;
  for (int i = 0; i < menu.NItems(); ++i)
  {
    IRECT box;
    const auto* item = menu.GetItem(i);
    w = std::max(w, g.MeasureText(mText, item->GetText().c_str(), box) + kCheckW + 2.f * kPad);
    const float ih = item->GetIsSeparator() ? kSeparatorH : kItemH;
    if (y + ih + 2.f > maxH && y > 2.f) ++column, y = 2.f;
    places.push_back({column, y, ih});
    y += ih;
    h = std::max(h, y + 2.f);
  }
  const int columns = column + 1;
  w = std::min(w, canvas.W() / static_cast<float>(columns));
  const float totalW = w * static_cast<float>(columns);
  // Below the anchor when it fits, else above it, always on the canvas.
  float top = anchor.B;
  if (top + h > canvas.B) top = anchor.T - h;
  top = std::clamp(top, canvas.T, std::max(canvas.T, canvas.B - h));
  const float left = std::clamp(anchor.L, canvas.L, std::max(canvas.L, canvas.R - totalW));
  mTargetRECT = IRECT(left, top, left + totalW, top + h);
  mRECT = mTargetRECT.GetPadded(0.f, 0.f, 3.f, 4.f); // room for its shadow
  for (const Place& p : places)
  {
    const float x = left + w * static_cast<float>(p.column);
    mItemRects.emplace_back(x, top + p.y, x + w, top + p.y + p.h);
  }
}

int IPopupMenuControl::ItemAt(float x, float y) const
{
  for (size_t i = 0; i < mItemRects.size(); ++i)
    if (mItemRects[i].Contains(x, y)) return static_cast<int>(i);
  return -1;
}

void IPopupMenuControl::Draw(IGraphics& g)
{
  const IRECT& r = mTargetRECT;
  g.FillRoundRect(IColor(60, 0, 0, 0), r.GetTranslated(2.f, 3.f), 4.f);
  g.FillRoundRect(kPanel, r, 4.f);
  g.DrawRoundRect(kPanelFrame, r, 4.f);
  for (int i = 0; i < mMenu.NItems(); ++i)
  {
    const auto* item = mMenu.GetItem(i);
    const IRECT& ir = mItemRects[static_cast<size_t>(i)];
    if (item->GetIsSeparator())
    {
      g.DrawLine(kPanelFrame, ir.L + 6.f, ir.MH(), ir.R - 6.f, ir.MH());
      continue;
    }
    if (i == mHighlighted && item->GetChoosable()) g.FillRect(kHighlight, ir.GetPadded(-2.f, 0.f, -2.f, 0.f));
    const IColor textColor = item->GetEnabled() ? kPanelText : kDisabledText;
    if (item->GetChecked())
    {
      // A drawn tick: no font needs to carry the glyph.
      const float cx = ir.L + kPad + 5.f, cy = ir.MH();
      g.PathClear();
      g.PathMoveTo(cx - 4.f, cy);
      g.PathLineTo(cx - 1.f, cy + 3.5f);
      g.PathLineTo(cx + 5.f, cy - 4.f);
      g.PathStroke(textColor, 1.8f);
    }
    const IRECT textRect(ir.L + kPad + kCheckW, ir.T, ir.R - kPad, ir.B);
    g.DrawText(mText.WithFGColor(textColor), item->GetText().c_str(), textRect);
  }
}

void IPopupMenuControl::OnMouseDown(float x, float y, const IMouseMod&)
{
  if (!mTargetRECT.Contains(x, y))
  {
    mGraphics->SetPopupMenuResult(-1);
    return;
  }
  const int i = ItemAt(x, y);
  if (i >= 0 && mMenu.GetItem(i)->GetChoosable()) mGraphics->SetPopupMenuResult(i);
}

void IPopupMenuControl::OnMouseOver(float x, float y, const IMouseMod&)
{
  const int i = ItemAt(x, y);
  if (i != mHighlighted)
  {
    mHighlighted = i;
    SetDirty(false);
  }
}

void IPopupMenuControl::Step(int dir)
{
  const int n = mMenu.NItems();
  for (int k = 1; k <= n; ++k)
  {
    const int i = ((mHighlighted < 0 && dir < 0 ? n : mHighlighted) + dir * k + n * 2) % n;
    if (mMenu.GetItem(i)->GetChoosable())
    {
      mHighlighted = i;
      SetDirty(false);
      return;
    }
  }
}

bool IPopupMenuControl::OnKeyDown(float, float, const IKeyPress& key)
{
  switch (key.VK)
  {
  case kVK_ESCAPE:
    mGraphics->SetPopupMenuResult(-1);
    return true;
  case kVK_UP:
    Step(-1);
    return true;
  case kVK_DOWN:
    Step(1);
    return true;
  case kVK_RETURN:
    if (mHighlighted >= 0) mGraphics->SetPopupMenuResult(mHighlighted);
    return true;
  default:
    return true; // a modal menu swallows other keys
  }
}

// ---------------------------------------------------------------------------------------------

ITextEntryControl::ITextEntryControl(const IText& text, const IRECT& bounds, const std::string& str,
                                     Completion done)
    : IControl(bounds), mText(text), mField(str), mDone(std::move(done))
{
  mField.SelectAll();
}

void ITextEntryControl::Draw(IGraphics& g)
{
  g.FillRect(mText.mTextEntryBGColor, mRECT);
  g.DrawRect(kHighlight, mRECT);
  mField.Draw(g, mText.WithFGColor(mText.mTextEntryFGColor), mRECT.GetPadded(-3.f, 0.f, -3.f, 0.f),
              kSelection, true);
}

void ITextEntryControl::OnMouseDown(float x, float y, const IMouseMod&)
{
  // A press outside the field commits it, as leaving a text field does elsewhere.
  if (!mRECT.Contains(x, y))
    mDone(mField.GetText().c_str());
  else
  {
    mField.SetCaretAt(*mGraphics, mText, x);
    SetDirty(false);
  }
}

bool ITextEntryControl::OnKeyDown(float, float, const IKeyPress& key)
{
  if (key.VK == kVK_RETURN)
    mDone(mField.GetText().c_str());
  else if (key.VK == kVK_ESCAPE)
    mDone(nullptr);
  else if (ITextField::IsPaste(key))
    mGraphics->RequestPaste();
  else if (mField.OnKey(key))
    SetDirty(false);
  return true; // the field takes every key while it is open
}

// ---------------------------------------------------------------------------------------------

namespace
{
constexpr float kBoxPad = 14.f;
constexpr char kEllipsis[] = "\xE2\x80\xA6";

// The lines of a text, cut at its line feeds.
std::vector<std::string> Paragraphs(const std::string& str)
{
  std::vector<std::string> out;
  std::istringstream lines(str);
  std::string line;
  while (std::getline(lines, line)) out.push_back(line);
  return out;
}

// The text broken into lines no wider than width: at its own line feeds, then after the last blank or
// slash that keeps a line within the width (paths break at their folders), else between characters.
std::string WrapText(IGraphics& g, const IText& text, const std::string& str, float width)
{
  auto fits = [&](const std::string& s)
  {
    IRECT box;
    return g.MeasureText(text, s.c_str(), box) <= width;
  };
  std::string out;
  bool first = true;
  for (std::string line : Paragraphs(str))
  {
    if (!first) out += '\n';
    first = false;
    while (!fits(line))
    {
      // The longest start that fits: found in steps that grow, then by halving (a long path would take
      // thousands of measurements one character at a time).
      std::vector<size_t> ends; // of each character
      for (size_t i = NextCodePoint(line, 0); ends.empty() || ends.back() < line.size(); i = NextCodePoint(line, i))
        ends.push_back(i);
      size_t lo = 0, hi = ends.size(); // the first lo characters fit, the first hi do not
      for (size_t step = 16; lo + step < hi; step *= 2)
      {
        if (!fits(line.substr(0, ends[lo + step - 1])))
        {
          hi = lo + step;
          break;
        }
        lo += step;
      }
      while (hi - lo > 1)
      {
        const size_t mid = lo + (hi - lo) / 2;
        if (fits(line.substr(0, ends[mid - 1])))
          lo = mid;
        else
          hi = mid;
      }
      size_t cut = lo > 0 ? ends[lo - 1] : 0;
      for (size_t i = cut; i > 0; --i)
        if (line[i - 1] == ' ' || line[i - 1] == '/')
        {
          cut = i;
          break;
        }
      if (cut == 0) cut = NextCodePoint(line, 0); // not even one character fits: one per line
      std::string head = line.substr(0, cut);
      while (!head.empty() && head.back() == ' ') head.pop_back();
      out += head + '\n';
      line.erase(0, cut);
    }
    out += line;
  }
  return out;
}

size_t LineCount(const std::string& wrapped)
{
  return static_cast<size_t>(std::count(wrapped.begin(), wrapped.end(), '\n')) + 1;
}

// The first and last characters of a line, keep of them in all, around an ellipsis.
std::string ShortenInTheMiddle(const std::string& line, size_t keep)
{
  size_t n = 0;
  for (size_t i = 0; i < line.size(); i = NextCodePoint(line, i)) ++n;
  if (keep >= n) return line;
  size_t headEnd = 0;
  for (size_t k = 0; k < (keep + 1) / 2; ++k) headEnd = NextCodePoint(line, headEnd);
  size_t tailBegin = line.size();
  for (size_t k = 0; k < keep / 2; ++k) tailBegin = PrevCodePoint(line, tailBegin);
  return line.substr(0, headEnd) + kEllipsis + line.substr(tailBegin);
}

// The text wrapped to width in no more than maxLines lines: while it takes more, the line of the text that
// takes the most is shortened in its middle (a path keeps its start and its file name).
std::string FitText(IGraphics& g, const IText& text, const std::string& str, float width, size_t maxLines)
{
  maxLines = std::max<size_t>(maxLines, 1);
  std::vector<std::string> paragraphs = Paragraphs(str);
  if (paragraphs.empty()) return WrapText(g, text, str, width);
  // Lines beyond the room are dropped first when even one line each is too many.
  if (paragraphs.size() > maxLines)
  {
    paragraphs.resize(maxLines);
    paragraphs.back() += kEllipsis;
  }
  std::vector<size_t> lines;
  size_t total = 0;
  for (const std::string& p : paragraphs) total += lines.emplace_back(LineCount(WrapText(g, text, p, width)));
  while (total > maxLines)
  {
    const size_t i = static_cast<size_t>(std::max_element(lines.begin(), lines.end()) - lines.begin());
    const size_t target = std::max<size_t>(1, lines[i] - std::min(lines[i] - 1, total - maxLines));
    const std::string whole = paragraphs[i];
    // The most characters that still fit in target lines.
    size_t lo = 0, hi = 0;
    for (size_t k = 0; k < whole.size(); k = NextCodePoint(whole, k)) ++hi;
    while (lo < hi)
    {
      const size_t mid = lo + (hi - lo + 1) / 2;
      if (LineCount(WrapText(g, text, ShortenInTheMiddle(whole, mid), width)) <= target)
        lo = mid;
      else
        hi = mid - 1;
    }
    paragraphs[i] = ShortenInTheMiddle(whole, lo);
    total -= lines[i];
    lines[i] = LineCount(WrapText(g, text, paragraphs[i], width));
    total += lines[i];
    if (lines[i] > target) break; // not even the ellipsis fits: nothing shorter to give
  }
  std::string joined;
  for (size_t i = 0; i < paragraphs.size(); ++i) joined += (i ? "\n" : "") + paragraphs[i];
  return WrapText(g, text, joined, width);
}

// The height of a block of n lines in style.
float LinesHeight(IGraphics& g, const IText& style, size_t n)
{
  std::string probe = "Xg";
  for (size_t i = 1; i < n; ++i) probe += "\nXg";
  IRECT box;
  g.MeasureText(style, probe.c_str(), box);
  return box.H();
}
} // namespace

IMessageBoxControl::IMessageBoxControl(IGraphics& g, const std::string& str, const std::string& caption,
                                       EMsgBoxType type)
    : IControl(g.GetBounds()), mTitleStyle(16.f, kPanelText, kDefaultFontID, EAlign::Near, EVAlign::Top),
      mBodyStyle(14.f, kPanelText, kDefaultFontID, EAlign::Near, EVAlign::Top)
{
  mGraphics = &g;
  switch (type)
  {
  case EMsgBoxType::OK:
    mButtons = {{"OK", EMsgBoxResult::OK, {}}};
    break;
  case EMsgBoxType::OKCancel:
    mButtons = {{"OK", EMsgBoxResult::OK, {}}, {"Cancel", EMsgBoxResult::Cancel, {}}};
    break;
  case EMsgBoxType::YesNo:
    mButtons = {{"Yes", EMsgBoxResult::Yes, {}}, {"No", EMsgBoxResult::No, {}}};
    break;
  case EMsgBoxType::YesNoCancel:
    mButtons = {{"Yes", EMsgBoxResult::Yes, {}},
                {"No", EMsgBoxResult::No, {}},
                {"Cancel", EMsgBoxResult::Cancel, {}}};
    break;
  }
  mCancelResult = mButtons.back().result;

  // As wide as the longest line needs, within the canvas; longer lines are broken.
  const IRECT canvas = g.GetBounds();
  const float buttonsW = static_cast<float>(mButtons.size()) * (kButtonW + kButtonGap) - kButtonGap;
  const float maxInner = std::max(40.f, canvas.W() - 16.f - 2.f * kBoxPad);
  IRECT box;
  const float widest = std::max(g.MeasureText(mTitleStyle, caption.c_str(), box),
                                g.MeasureText(mBodyStyle, str.c_str(), box));
  const float inner = std::clamp(std::max(widest, buttonsW), std::min(272.f, maxInner), maxInner);
  // The text keeps to the room the editor leaves above the buttons: what would not fit is shortened in
  // its middle rather than drawn over the buttons or past the editor's edge.
  const float fixedH = kBoxPad + 18.f + kButtonH + 12.f;
  const float roomH = std::max(0.f, canvas.H() - 8.f - fixedH - 10.f);
  auto linesIn = [&](const IText& style, float height)
  {
    size_t n = 1;
    while (LinesHeight(g, style, n + 1) <= height) ++n;
    return n;
  };
  mCaption = FitText(g, mTitleStyle, caption, inner, linesIn(mTitleStyle, roomH / 2.f));
  auto blockHeight = [&](const IText& style, const std::string& text)
  { return text.empty() ? 0.f : (g.MeasureText(style, text.c_str(), box), box.H()); };
  const float titleBlock = blockHeight(mTitleStyle, mCaption);
  mStr = FitText(g, mBodyStyle, str, inner, linesIn(mBodyStyle, roomH - titleBlock));
  const float bodyBlock = blockHeight(mBodyStyle, mStr);
  const float gap = titleBlock > 0.f && bodyBlock > 0.f ? 10.f : 0.f;
  const float h = std::min(fixedH + titleBlock + gap + bodyBlock, canvas.H() - 8.f);
  const IRECT panel = canvas.GetCentredInside(inner + 2.f * kBoxPad, h);
  mTargetRECT = panel;
  mTitleRect = IRECT(panel.L + kBoxPad, panel.T + 12.f, panel.R - kBoxPad, panel.T + 12.f + titleBlock);
  mBodyRect = IRECT(mTitleRect.L, mTitleRect.B + gap, mTitleRect.R, mTitleRect.B + gap + bodyBlock);
  float x = panel.R - 12.f;
  for (auto it = mButtons.rbegin(); it != mButtons.rend(); ++it)
  {
    it->rect = IRECT(x - kButtonW, panel.B - 12.f - kButtonH, x, panel.B - 12.f);
    x -= kButtonW + kButtonGap;
  }
}

void IMessageBoxControl::Draw(IGraphics& g)
{
  DrawDialogPanel(g, mRECT, mTargetRECT);
  g.DrawText(mTitleStyle, mCaption.c_str(), mTitleRect);
  g.DrawText(mBodyStyle, mStr.c_str(), mBodyRect);
  for (const auto& b : mButtons) DrawDialogButton(g, b.rect, b.label, &b == &mButtons.front());
}

void IMessageBoxControl::OnMouseDown(float x, float y, const IMouseMod&)
{
  for (const auto& b : mButtons)
    if (b.rect.Contains(x, y))
    {
      mGraphics->SetMessageBoxResult(b.result);
      return;
    }
}

bool IMessageBoxControl::OnKeyDown(float, float, const IKeyPress& key)
{
  if (key.VK == kVK_RETURN)
    mGraphics->SetMessageBoxResult(mButtons.front().result);
  else if (key.VK == kVK_ESCAPE)
    mGraphics->SetMessageBoxResult(mCancelResult);
  return true;
}

} // namespace iplug::igraphics
