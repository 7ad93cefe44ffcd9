#pragma once

// Menus as trees of plain records: a menu holds its items in order and every
// item is itself a menu whose items are its sub-menu. Pop-up menus show a
// copy; string tables build them; an item's id names the notification its
// activation sends and the hot key bound to it.

#include "QFFramework/ObjectBase/TaggableObject.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <utility>
#include <vector>

namespace QF {

class LMenuItemDescriptor;
class LMenuItemUpdater;

// What an owner may change of an item before its menu shows.
struct MenuItemState
{
    bool mEnabled = false;
    bool mChecked = false;
    String mText;
};

class LMenuDescriptor : public LTaggableObject
{
public:
    LMenuDescriptor() = default;
    ~LMenuDescriptor() override;

    static RCPtr<LMenuDescriptor> Create() { return RCPtr<LMenuDescriptor>(new LMenuDescriptor); }
    // A menu tree from string-table entries: keys "<pos>.<id>" for the top
    // list, "<list>.<pos>.<id>" for a named list, an id ending in "." refers
    // to the list of that name, the id "-" is a separator; values "text|help".
    // Malformed or out-of-order entries are dropped one by one.
    static RCPtr<LMenuDescriptor> CreateFromStringPairs(const std::vector<std::pair<String, String>>& pairs);

    // Breaks the items' links back to this menu, which would keep it alive.
    QFRESULT RemoveContainedReferences() override { return RemoveAllItems(); }

    // ---- Items ----
    int32_t GetItemCount() const { return static_cast<int32_t>(mItems.size()); }
    const RCPtr<LMenuItemDescriptor>& GetItem(int32_t index) const;
    int32_t InsertItem(int32_t index, const RCPtr<LMenuItemDescriptor>& item);
    int32_t InsertItem(int32_t index, const String& text, const String& id, bool enabled, bool checked);
    int32_t AppendItem(const String& text, const String& id, bool enabled = true, bool checked = false);
    int32_t InsertSeparator(int32_t index);
    int32_t AppendSeparator() { return InsertSeparator(GetItemCount()); }
    int32_t RemoveItem(int32_t index);
    QFRESULT RemoveAllItems();
    void SetParent(const RCPtr<LMenuDescriptor>& parent);
    const RCPtr<LMenuDescriptor>& GetParent() const { return mParent; }

    // ---- Item state ----
    QFRESULT GetItemState(int32_t index, MenuItemState& state) const;
    // 1 when nothing differs; a separator keeps its enabled and checked
    // flags, a sub-menu entry its checked flag.
    QFRESULT SetItemState(int32_t index, const MenuItemState& state);
    QFRESULT UpdateItems(const RCPtr<LMenuItemUpdater>& updater);
    // 0 when an item anywhere in the tree has the id, else 1.
    QFRESULT SetItemEnabledById(const String& id, bool enabled);

    // ---- Search (top level, the last match wins) ----
    int32_t FindItemByText(const String& text) const;
    int32_t FindItemById(const String& id) const;

    // A deep copy without a parent.
    RCPtr<LMenuDescriptor> Clone() const;

    std::vector<RCPtr<LMenuItemDescriptor>> mItems;

protected:
    void CopyItemsInto(LMenuDescriptor& copy) const;

    RCPtr<LMenuDescriptor> mParent;
};

class LMenuItemDescriptor : public LMenuDescriptor
{
public:
    LMenuItemDescriptor(const String& text, const String& id, bool enabled = true, bool checked = false,
                        bool separator = false)
        : mText(text), mId(id), mEnabled(enabled), mChecked(checked), mSeparator(separator)
    {
    }
    String ToString() const override { return mText; }
    bool HasSubmenu() const { return !mItems.empty(); }
    RCPtr<LMenuItemDescriptor> CloneItem() const;

    String mText;
    String mHotKeyText;
    String mStatusText;
    String mId;
    bool mEnabled;
    bool mChecked;
    bool mSeparator;
};

} // namespace QF
