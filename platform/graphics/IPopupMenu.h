/*
 * Holds a flat popup menu's items and, once one is picked, the index of that pick. Each Item is
 * owned through a unique_ptr, so the pointers that AddItem and GetItem return stay valid while
 * more items are added, until Clear or the menu's end. Lookups by index give null, false or an
 * empty string for any index outside the list, including the -1 that means nothing chosen. The
 * result function reads the pick through GetChosenItem, so SetChosenItemIdx has to come before
 * ExecFunction.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace iplug::igraphics
{

// A flat popup menu. Item texts are shown exactly as given: no mnemonics, no format directives.
class IPopupMenu
{
public:
  class Item
  {
  public:
    // The flags are bits and combine with |; kDisabled | kChecked is 3, a checked item that cannot
    // be chosen.
    enum Flags
    {
      kNoFlags = 0,
      kDisabled = 1 << 0,
      kChecked = 1 << 1,
      kSeparator = 1 << 2
    };

    // A null text becomes empty; the tag -1 stands for an item given none.
    Item(const char* text, int flags = kNoFlags, int tag = -1)
        : mText(text ? text : ""), mFlags(flags), mTag(tag)
    {
    }

    const std::string& GetText() const { return mText; }
    void SetText(const char* text) { mText = text ? text : ""; }
    bool GetEnabled() const { return !(mFlags & kDisabled); }
    bool GetChecked() const { return mFlags & kChecked; }
    bool GetIsSeparator() const { return mFlags & kSeparator; }
    // Separators and disabled items can never be the menu's answer.
    bool GetChoosable() const { return GetEnabled() && !GetIsSeparator(); }
    int GetTag() const { return mTag; }
    int GetFlags() const { return mFlags; }
    void SetEnabled(bool on) { SetFlag(kDisabled, !on); }
    void SetChecked(bool on) { SetFlag(kChecked, on); }

  private:
    // Only the one bit changes: flags 3 with SetFlag(kDisabled, false) gives 2, still checked.
    void SetFlag(int flag, bool on) { mFlags = on ? (mFlags | flag) : (mFlags & ~flag); }
    std::string mText;
    int mFlags;
    int mTag;
  };

  using IPopupFunction = std::function<void(IPopupMenu* menu)>;

  explicit IPopupMenu(const char* rootTitle = "", int prefix = 0, bool multicheck = false)
      : mRootTitle(rootTitle ? rootTitle : ""), mPrefix(prefix), mCanMultiCheck(multicheck)
  {
  }

  Item* AddItem(const char* text, int flags = Item::kNoFlags, int tag = -1)
  {
    // The Item lives on the heap, so the pointer returned here survives a later push_back that
    // reallocates the vector.
    mItems.push_back(std::make_unique<Item>(text, flags, tag));
    return mItems.back().get();
  }
  // Empty text plus the separator flag, so GetChoosable is false for it.
  Item* AddSeparator() { return AddItem("", Item::kSeparator); }

  // Empties the menu: items deleted, no numbering prefix, single check; the result function stays.
  void Clear()
  {
    mItems.clear();
    mPrefix = 0;
    mCanMultiCheck = false;
    mChosenItemIdx = -1;
  }

  int NItems() const { return static_cast<int>(mItems.size()); }
  // An index outside [0, NItems) gives null instead of throwing.
  Item* GetItem(int i) { return i >= 0 && i < NItems() ? mItems[static_cast<size_t>(i)].get() : nullptr; }
  const Item* GetItem(int i) const
  {
    return i >= 0 && i < NItems() ? mItems[static_cast<size_t>(i)].get() : nullptr;
  }
  const char* GetItemText(int i) const { return GetItem(i) ? GetItem(i)->GetText().c_str() : ""; }
  bool IsItemChecked(int i) const { return GetItem(i) && GetItem(i)->GetChecked(); }
  void CheckItem(int i, bool on)
  {
    if (!GetItem(i)) return;
    // Single-check menus act like radio buttons: checking one unchecks every other item first,
    // while unchecking leaves the rest alone.
    if (on && !mCanMultiCheck)
      for (auto& item : mItems) item->SetChecked(false);
    GetItem(i)->SetChecked(on);
  }

  int GetChosenItemIdx() const { return mChosenItemIdx; }
  void SetChosenItemIdx(int i) { mChosenItemIdx = i; }
  Item* GetChosenItem() { return GetItem(mChosenItemIdx); }

  const std::string& GetRootTitle() const { return mRootTitle; }
  void SetRootTitle(const char* title) { mRootTitle = title ? title : ""; }
  int GetPrefix() const { return mPrefix; }
  void SetPrefix(int prefix) { mPrefix = prefix; }
  bool GetCanMultiCheck() const { return mCanMultiCheck; }
  void SetMultiCheck(bool on) { mCanMultiCheck = on; }

  // Called only when the user picks an item, never on dismissal.
  void SetFunction(IPopupFunction fn) { mFunction = std::move(fn); }
  const IPopupFunction& GetFunction() const { return mFunction; }
  void ExecFunction()
  {
    if (mFunction) mFunction(this);
  }

private:
  std::string mRootTitle;
  int mPrefix;
  bool mCanMultiCheck;
  // -1 until an item is chosen, and again after Clear.
  int mChosenItemIdx = -1;
  std::vector<std::unique_ptr<Item>> mItems;
  IPopupFunction mFunction;
};

} // namespace iplug::igraphics
