/*
 * Builds, changes and copies menu trees in which each item is itself a menu. A menu owns its items
 * through counted pointers and an item may point back at its menu the same way; SetParent reports
 * these back links to the menu with AdjustContainedRefCount, and RemoveItem, RemoveAllItems and
 * the destructor cut them. CreateFromStringPairs first sorts table entries into lists, and Build
 * then expands these into the tree. UpdateItems passes a plain item's state to the updater's owner
 * between GetItemState and SetItemState.
 */
#include "QFFramework/Controls/MenuDescriptor.h"

#include "QFFramework/ControlBase/Control.h"
#include "QFFramework/ObjectBase/Assert.h"

#include <cctype>
#include <cstdlib>
#include <map>
#include <string>

namespace QF {

namespace {
constexpr const char* kFile = "Controls/MenuDescriptor.cpp";
constexpr const char* kHeader = "Controls/MenuDescriptor.h";
const RCPtr<LMenuItemDescriptor> kNoItem;

struct Entry
{
    std::string id;
    String text;
    String status;
};
using Lists = std::map<std::string, std::vector<Entry>>;

// Empty parts are kept: "0.File." gives "0", "File" and "", and an empty string gives one empty
// part.
std::vector<std::string> Split(const std::string& s, char c)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(c, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// The digit test comes first because strtol would also take a sign or leading blanks. "12x" gives
// 12, "x" gives -1.
long Position(const std::string& s)
{
    if (s.empty() || !std::isdigit(static_cast<unsigned char>(s[0])))
        return -1;
    return std::strtol(s.c_str(), nullptr, 10);
}

// Sub-menu references are cut off where a list would contain itself again.
bool Build(LMenuDescriptor& into, const std::string& listName, const Lists& lists,
           std::vector<std::string>& path)
{
    into.RemoveAllItems();
    const auto found = lists.find(listName);
    if (found == lists.end())
        return true;
    // The path holds the lists open above this one, and the name is popped at the end, so two
    // items may still refer to the same list. Only a list inside itself is cut: if A names B and B
    // names A, the inner A stays as an item without a sub-menu.
    path.push_back(listName);
    for (const Entry& e : found->second) {
        if (!e.id.empty() && e.id.back() == '.') {
            std::string name = e.id;
            while (!name.empty() && name.back() == '.')
                name.pop_back();
            if (lists.find(name) == lists.end()) {
                AssertionFailure(kFile, 311);
                continue;
            }
            RCPtr<LMenuItemDescriptor> item(new LMenuItemDescriptor(e.text, String(), true, false));
            if (!e.status.IsEmpty())
                item->mStatusText = e.status;
            into.InsertItem(into.GetItemCount(), item);
            bool cycle = false;
            for (const std::string& p : path)
                cycle = cycle || p == name;
            if (cycle)
                AssertionFailure(kFile, 322);
            else if (!Build(*item, name, lists, path))
                AssertionFailure(kFile, 322);
            continue;
        }
        if (e.id == "-") {
            into.AppendSeparator();
            continue;
        }
        RCPtr<LMenuItemDescriptor> item(new LMenuItemDescriptor(e.text, String(e.id.c_str()), true, false));
        item->mStatusText = e.status;
        into.InsertItem(into.GetItemCount(), item);
    }
    path.pop_back();
    return true;
}
} // namespace

LMenuDescriptor::~LMenuDescriptor()
{
    for (auto it = mItems.rbegin(); it != mItems.rend(); ++it)
        if (*it && (*it)->mParent.Get() == this) {
            // Dropping the link without counting: this menu is already going.
            (*it)->mParent.Detach();
            // Takes back the +1 that SetParent made for this link.
            AdjustContainedRefCount(-1);
        }
    mItems.clear();
    SetParent(nullptr);
}

const RCPtr<LMenuItemDescriptor>& LMenuDescriptor::GetItem(int32_t index) const
{
    if (index < 0 || index >= GetItemCount()) {
        AssertionFailure(kHeader, 139);
        return kNoItem;
    }
    return mItems[static_cast<size_t>(index)];
}

int32_t LMenuDescriptor::InsertItem(int32_t index, const RCPtr<LMenuItemDescriptor>& item)
{
    if (index < 0 || index > GetItemCount() || !item) {
        AssertionFailure(kFile, 75);
        return QF_E_INVALIDARG;
    }
    mItems.insert(mItems.begin() + index, item);
    // SetParent moves the link and the counts, not the list entry: a menu that held the item
    // before still lists it.
    item->SetParent(RCPtr<LMenuDescriptor>(this));
    return index;
}

int32_t LMenuDescriptor::InsertItem(int32_t index, const String& text, const String& id, bool enabled,
                                    bool checked)
{
    return InsertItem(index, RCPtr<LMenuItemDescriptor>(new LMenuItemDescriptor(text, id, enabled, checked)));
}

int32_t LMenuDescriptor::AppendItem(const String& text, const String& id, bool enabled, bool checked)
{
    return InsertItem(GetItemCount(), text, id, enabled, checked);
}

int32_t LMenuDescriptor::InsertSeparator(int32_t index)
{
    const int32_t r =
        InsertItem(index, RCPtr<LMenuItemDescriptor>(new LMenuItemDescriptor(String(), String(), true, false, true)));
    if (r < 0)
        AssertionFailure(kFile, 87);
    return r;
}

int32_t LMenuDescriptor::RemoveItem(int32_t index)
{
    if (index < 0 || index >= GetItemCount()) {
        AssertionFailure(kFile, 98);
        return QF_E_INVALIDARG;
    }
    // Keeps the item alive past the erase, so its parent link can still be cut. The link is cut
    // only if it points here, as the item may have been given another parent since.
    RCPtr<LMenuItemDescriptor> item = mItems[static_cast<size_t>(index)];
    mItems.erase(mItems.begin() + index);
    if (item && item->mParent.Get() == this)
        item->SetParent(nullptr);
    return GetItemCount();
}

QFRESULT LMenuDescriptor::RemoveAllItems()
{
    // Kept alive while its own links to it are cut.
    RCPtr<LMenuDescriptor> self(this);
    while (!mItems.empty())
        RemoveItem(GetItemCount() - 1);
    SetParent(nullptr);
    return 0;
}

void LMenuDescriptor::SetParent(const RCPtr<LMenuDescriptor>& parent)
{
    if (parent.Get() == mParent.Get())
        return;
    // The old parent is held here while mParent changes, since the link may have been its last
    // reference and its count is still to be lowered.
    RCPtr<LMenuDescriptor> old = mParent;
    if (parent)
        parent->AdjustContainedRefCount(+1);
    mParent = parent;
    if (old) {
        old->AdjustContainedRefCount(-1);
        old = nullptr;
    }
}

QFRESULT LMenuDescriptor::GetItemState(int32_t index, MenuItemState& state) const
{
    // Reset first, so a bad index leaves defaults: disabled, unchecked, no text.
    state = MenuItemState();
    if (index < 0 || index >= GetItemCount())
        return QF_E_INVALIDARG;
    const LMenuItemDescriptor& item = *mItems[static_cast<size_t>(index)];
    state.mEnabled = item.mEnabled;
    state.mChecked = item.mChecked;
    state.mText = item.mText;
    return 0;
}

QFRESULT LMenuDescriptor::SetItemState(int32_t index, const MenuItemState& state)
{
    if (index < 0 || index >= GetItemCount())
        return QF_E_INVALIDARG;
    LMenuItemDescriptor& item = *mItems[static_cast<size_t>(index)];
    if (item.mEnabled == state.mEnabled && item.mChecked == state.mChecked && item.mText == state.mText)
        return 1;
    // Each field is judged alone. A separator given a new text and a changed check mark reports
    // the mark, keeps its old one and still takes the text; the result is 0.
    if (item.mSeparator && item.mEnabled != state.mEnabled)
        AssertionFailure(kHeader, 351);
    else
        item.mEnabled = state.mEnabled;
    if ((item.mSeparator || item.HasSubmenu()) && item.mChecked != state.mChecked)
        AssertionFailure(kHeader, 364);
    else if (!item.mSeparator && !item.HasSubmenu())
        item.mChecked = state.mChecked;
    item.mText = state.mText;
    return 0;
}

QFRESULT LMenuDescriptor::UpdateItems(const RCPtr<LMenuItemUpdater>& updater)
{
    if (!updater)
        return QF_E_INVALIDARG;
    for (int32_t i = GetItemCount() - 1; i >= 0; --i) {
        const RCPtr<LMenuItemDescriptor> item = mItems[static_cast<size_t>(i)];
        if (!item || item->HasSubmenu() || item->mSeparator)
            continue;
        // Filled with the item's present values first, so whatever the owner leaves alone is
        // written back unchanged. Sub-menus are not entered here.
        MenuItemState state;
        GetItemState(i, state);
        if (RCPtr<LControl> target = updater->owner)
            target->UpdateMenuItem(RCPtr<LMenuDescriptor>(this), i, item->mId, state);
        SetItemState(i, state);
    }
    return 0;
}

QFRESULT LMenuDescriptor::SetItemEnabledById(const String& id, bool enabled)
{
    bool matched = false;
    for (int32_t i = GetItemCount() - 1; i >= 0; --i) {
        LMenuItemDescriptor& item = *mItems[static_cast<size_t>(i)];
        if (item.HasSubmenu()) {
            // The recursive call stands left of the "or", so it runs even after a match and equal
            // ids in other sub-menus are dealt with too.
            matched = item.SetItemEnabledById(id, enabled) == 0 || matched;
            continue;
        }
        if (item.mId != id)
            continue;
        matched = true;
        if (item.mSeparator && item.mEnabled != enabled)
            AssertionFailure(kHeader, 351);
        else
            item.mEnabled = enabled;
    }
    return matched ? 0 : 1;
}

int32_t LMenuDescriptor::FindItemByText(const String& text) const
{
    for (int32_t i = GetItemCount() - 1; i >= 0; --i)
        if (mItems[static_cast<size_t>(i)]->mText == text)
            return i;
    return -1;
}

int32_t LMenuDescriptor::FindItemById(const String& id) const
{
    for (int32_t i = GetItemCount() - 1; i >= 0; --i)
        if (mItems[static_cast<size_t>(i)]->mId == id)
            return i;
    return -1;
}

void LMenuDescriptor::CopyItemsInto(LMenuDescriptor& copy) const
{
    for (const auto& item : mItems) {
        // CloneItem calls back into this method for the item's own items, which makes the copy
        // deep. InsertItem makes the copy their parent.
        RCPtr<LMenuItemDescriptor> c = item ? item->CloneItem() : nullptr;
        if (!c) {
            AssertionFailure(kHeader, 292);
            continue;
        }
        copy.InsertItem(copy.GetItemCount(), c);
    }
}

RCPtr<LMenuDescriptor> LMenuDescriptor::Clone() const
{
    RCPtr<LMenuDescriptor> copy = Create();
    CopyItemsInto(*copy);
    return copy;
}

RCPtr<LMenuItemDescriptor> LMenuItemDescriptor::CloneItem() const
{
    // The constructor takes five of the fields; the other two texts are copied by hand, and so
    // would a further field have to be.
    RCPtr<LMenuItemDescriptor> copy(new LMenuItemDescriptor(mText, mId, mEnabled, mChecked, mSeparator));
    copy->mStatusText = mStatusText;
    copy->mHotKeyText = mHotKeyText;
    CopyItemsInto(*copy);
    return copy;
}

// Two passes, because an entry may refer to a list whose own entries come later. The key "0.File."
// puts id "File." at place 0 of the top list, and "File.0.open" puts "open" at place 0 of the list
// "File".
RCPtr<LMenuDescriptor> LMenuDescriptor::CreateFromStringPairs(const std::vector<std::pair<String, String>>& pairs)
{
    const std::string kTop; // the top-level list has no name
    Lists lists;
    lists[kTop];
    for (const auto& pair : pairs) {
        const std::string key = pair.first.GetCString();
        const std::vector<std::string> parts = Split(key, '.');
        if (parts.size() < 2) {
            AssertionFailure(kFile, 178);
            continue;
        }
        long position = -1;
        std::string list;
        Entry e;
        if (parts[0].empty()) {
            AssertionFailure(kFile, 185);
        } else if (std::isdigit(static_cast<unsigned char>(parts[0][0]))) {
            position = Position(parts[0]);
            e.id = parts[1];
        } else {
            list = parts[0];
            position = Position(parts[1]);
            if (parts.size() > 2)
                e.id = parts[2];
            else
                AssertionFailure(kFile, 202);
        }
        // Split has taken the last dot off; Build needs it to tell a reference from a plain id.
        if (key.back() == '.')
            e.id += '.';
        const std::string value = pair.second.GetCString();
        const size_t bar = value.find('|');
        // "Open|Opens a file" gives the text "Open" and the status "Opens a file". Without a bar
        // the whole value is the text.
        e.text = String(value.substr(0, bar).c_str());
        if (bar != std::string::npos)
            e.status = String(value.substr(bar + 1).c_str());
        std::vector<Entry>& entries = lists[list]; // a named list exists from its first entry on
        // Entries must arrive in order. After places 0 and 1 only 2 is taken; a 3 is dropped, and
        // so are keys without a position, which stands at -1.
        if (position < 0 || static_cast<size_t>(position) != entries.size()) {
            AssertionFailure(kFile, list.empty() ? 216 : 234);
            continue;
        }
        entries.push_back(e);
    }
    RCPtr<LMenuDescriptor> menu = Create();
    std::vector<std::string> path;
    if (!Build(*menu, kTop, lists, path)) {
        AssertionFailure(kFile, 269);
        return nullptr;
    }
    return menu;
}

} // namespace QF
