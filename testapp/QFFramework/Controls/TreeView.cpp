#include "QFFramework/Controls/TreeView.h"

#include "QFFramework/Controls/PlacementEdit.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/Utilities/Storage/File.h"

#include <string>
#include <utility>

namespace QF {

namespace {
constexpr const char* kFile = "Controls/TreeView";
}

QFRESULT LTreeViewItem::SetIndentLevel(int32_t depth)
{
    RCPtr<LControl> expander = FindChildByName(String("checkBox"));
    const double step = expander ? expander->GetRect().width : 0.0;
    const bool changed = EditAxisPlacement(*this, 0, [&](AxisPlacement& position, PlacementReference&) {
        position.mPosition.mAbs = depth * step;
    });
    return changed ? 0 : 1;
}

LTreeView::~LTreeView()
{
    mTreeItemStates.clear();
    mTreeHandlerRCPtr = nullptr;
}

QFRESULT LTreeView::Initialize()
{
    // The table first: the list's Initialize already makes rows.
    mTreeHandlerRCPtr = new LNotificationHandler<LTreeView>(this);
    return LCheckedListBox::Initialize();
}

void LTreeView::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                    const ConstRCPtr<LNotification>& notification)
{
    if (IsCreated() && mTreeHandlerRCPtr && notification && mTreeHandlerRCPtr->Handle(source, notification))
        return;
    LCheckedListBox::ReceiveNotification(source, notification);
}

QFRESULT LTreeView::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    if (mTreeHandlerRCPtr)
        mTreeHandlerRCPtr->Remove(distributor, InternNotificationName(name));
    return LCheckedListBox::Unsubscribe(distributor, name);
}

QFRESULT LTreeView::CreateItemControl()
{
    const QFRESULT result = LCheckedListBox::CreateItemControl();
    RCPtr<LListBoxItem> row = GetRowCount() > 0 ? GetItemControlAt(GetRowCount() - 1) : nullptr;
    if (!row) {
        AssertionFailure(kFile, 168);
        return result;
    }
    RCPtr<LControl> expander = row->FindChildByName(String("checkBox"));
    if (!expander) {
        AssertionFailure(kFile, 174);
        return result;
    }
    // The tree's entries come before the checked list's: an expander is no check box.
    const RCPtr<LNotificationDistributor> source(expander.Get());
    mTreeHandlerRCPtr->Subscribe(&LTreeView::OnExpanderValueChange, source, InternNotificationName("NID_VALUE_CHANGE"));
    mTreeHandlerRCPtr->Subscribe(&LTreeView::OnExpanderClicked, source, InternNotificationName("NID_LEFT_CLICK"));
    return result;
}

QFRESULT LTreeView::BindItemControl(int32_t index, int32_t& row)
{
    mUpdatingItemControl = true;
    const QFRESULT result = LCheckedListBox::BindItemControl(index, row);
    mUpdatingItemControl = false;
    if (result < 0 || row < 0)
        return result;
    auto* control = dynamic_cast<LTreeViewItem*>(GetItemControlAt(row).Get());
    if (!control) {
        AssertionFailure(kFile, 152);
        return result;
    }
    const bool exists = index < GetItemCount();
    if (RCPtr<LControl> expander = control->FindChildByName(String("checkBox"))) {
        mUpdatingItemControl = true;
        expander->SetValue(exists && IsItemExpanded(index) ? 1.0 : 0.0);
        mUpdatingItemControl = false;
        expander->SetEnabled(exists && GetDescendantCount(index) > 0);
    }
    control->SetIndentLevel(exists ? GetItemDepth(index) : 0);
    return result;
}

NotificationHandlerResultCode LTreeView::OnExpanderValueChange(const RCPtr<LNotificationDistributor>& source,
                                                               const ConstRCPtr<LNotification>&)
{
    if (!mCheckBoxesToggle || mUpdatingItemControl)
        return 1; // click mode reports clicks only; the tree's own updates are no user's
    return OnExpander(source, true);
}

NotificationHandlerResultCode LTreeView::OnExpanderClicked(const RCPtr<LNotificationDistributor>& source,
                                                           const ConstRCPtr<LNotification>&)
{
    if (mCheckBoxesToggle || mUpdatingItemControl)
        return 1;
    return OnExpander(source, false);
}

NotificationHandlerResultCode LTreeView::OnExpander(const RCPtr<LNotificationDistributor>& source, bool toggle)
{
    auto* expander = dynamic_cast<LControl*>(source.Get());
    if (!expander) {
        AssertionFailure(kFile, toggle ? 41 : 72);
        return 1;
    }
    const int32_t item = expander->GetParent() ? GetItemIndexOfControl(expander->GetParent().Get()) : -1;
    if (item < 0) {
        AssertionFailure(kFile, toggle ? 44 : 75);
        return 1;
    }
    if (item >= GetItemCount())
        return 1;
    const double value = expander->GetValue();
    RCPtr<LIndexedDataWithValueParam> param(new LIndexedDataWithValueParam(nullptr, item, value));
    if (toggle)
        SetItemExpanded(item, value >= 0.5);
    SelectRange(static_cast<uint32_t>(item), item, !mMultiSelect);
    PostNotification(toggle ? "NID_ITEM_CHECK_CHANGE" : "NID_ITEM_CHECKBOX_CLICKED",
                     RCPtr<LRefCountedObject>(param.Get()));
    return 1;
}

QFRESULT LTreeView::InsertItemState(int32_t index)
{
    mTreeItemStates.insert(mTreeItemStates.begin() + index, TreeViewItemState());
    return 0;
}

QFRESULT LTreeView::RemoveItemState(int32_t index)
{
    if (index < 0 || index >= GetItemCount()) {
        AssertionFailure(kFile, 357);
        return QF_E_INVALIDARG;
    }
    if (mTreeItemStates[static_cast<size_t>(index)].mChecked)
        --mCheckedCount;
    mTreeItemStates.erase(mTreeItemStates.begin() + index);
    // The children go too; the other links are renumbered.
    for (int32_t i = GetItemCount() - 1; i >= index; --i) {
        if (i >= GetItemCount())
            continue; // a recursive removal took it
        int32_t& parent = mTreeItemStates[static_cast<size_t>(i)].mParentIndex;
        if (parent == index) {
            RemoveItemState(i);
        } else if (parent > index) {
            --parent;
            if (parent == i)
                AssertionFailure(kFile, 371);
        }
    }
    return 0;
}

QFRESULT LTreeView::SwapItemStates(int32_t a, int32_t b)
{
    std::swap(mTreeItemStates.at(static_cast<size_t>(a)), mTreeItemStates.at(static_cast<size_t>(b)));
    return 0;
}

QFRESULT LTreeView::SortItems(uint32_t, uint32_t)
{
    return static_cast<QFRESULT>(0x80000001u); // a tree keeps its order
}

int32_t LTreeView::GetParentIndex(int32_t item) const
{
    if (item < 0 || item >= GetItemCount())
        return -1;
    return mTreeItemStates[static_cast<size_t>(item)].mParentIndex;
}

int32_t LTreeView::GetItemDepth(int32_t item) const
{
    int32_t depth = 0;
    for (int32_t p = GetParentIndex(item); p >= 0; p = GetParentIndex(p))
        ++depth;
    return depth;
}

int32_t LTreeView::GetDescendantCount(int32_t item) const
{
    if (item < 0 || item >= GetItemCount())
        return 0;
    const int32_t depth = GetItemDepth(item);
    int32_t count = 0;
    for (int32_t i = item + 1; i < GetItemCount() && GetItemDepth(i) > depth; ++i)
        ++count;
    return count;
}

bool LTreeView::IsAncestorOf(int32_t ancestor, int32_t item) const
{
    if (ancestor < 0 || ancestor >= GetItemCount() || item < 0 || item >= GetItemCount())
        return false;
    for (int32_t p = GetParentIndex(item); p >= 0; p = GetParentIndex(p))
        if (p == ancestor)
            return true;
    return false;
}

String LTreeView::GetItemPath(int32_t item, const String& separator)
{
    if (item < 0 || item >= GetItemCount())
        return String();
    std::string path = GetItemText(static_cast<uint32_t>(item)).GetCString();
    for (int32_t p = GetParentIndex(item); p >= 0; p = GetParentIndex(p))
        path =
            std::string(GetItemText(static_cast<uint32_t>(p)).GetCString()) + separator.GetCString() + path;
    return String(path.c_str());
}

bool LTreeView::IsItemExpanded(int32_t item) const
{
    return item >= 0 && item < GetItemCount() && mTreeItemStates[static_cast<size_t>(item)].mChecked;
}

QFRESULT LTreeView::SetItemExpanded(int32_t item, bool expanded)
{
    if (item < 0 || item >= GetItemCount())
        return QF_E_INVALIDARG;
    bool& checked = mTreeItemStates[static_cast<size_t>(item)].mChecked;
    if (checked != expanded) // counts only real changes
        mCheckedCount += expanded ? 1 : -1;
    checked = expanded;
    UpdateSubtreeVisibility(item);
    RebindFrom(item);
    return 0;
}

void LTreeView::UpdateSubtreeVisibility(int32_t item)
{
    for (int32_t i = item + 1; i < GetItemCount() && IsAncestorOf(item, i); ++i) {
        bool visible = true;
        for (int32_t p = GetParentIndex(i); p >= 0 && visible; p = GetParentIndex(p))
            visible = IsItemExpanded(p);
        SetItemHidden(static_cast<uint32_t>(i), !visible);
    }
}

int32_t LTreeView::SetItemParent(int32_t item, int32_t parent)
{
    if (parent < 0)
        parent = -1;
    if (item < 0 || item >= GetItemCount() || parent == item || item == 0)
        return item;
    if (GetParentIndex(item) == parent)
        return item;
    // Only an item moved under an earlier parent has a place: a later parent
    // or the top level would carry the record past an end of the sequence.
    if (parent < 0 || parent > item)
        return item;
    int32_t position = item;
    int32_t refreshFrom = position;
    if (!(position == parent + 1 || GetParentIndex(position - 1) == parent)) {
        if (position <= parent + 1)
            AssertionFailure(kFile, 246);
        while (position > parent + 1 && !IsAncestorOf(parent, position - 1) && position - 1 != parent) {
            SwapItemStates(position, position - 1);
            --position;
        }
        refreshFrom = position;
    } else {
        refreshFrom = position > 0 ? position - 1 : 0;
    }
    mTreeItemStates[static_cast<size_t>(position)].mParentIndex = parent;
    if (GetDescendantCount(parent) > 0)
        ExpandItem(parent);
    UpdateSubtreeVisibility(parent);
    RebindFrom(refreshFrom);
    return position;
}

namespace {
// The part after the last '/' or '\\' when that part is not empty, else the whole entry.
String LastPathComponent(const String& entry)
{
    const std::string s(entry.GetCString());
    const size_t cut = s.find_last_of("/\\");
    if (cut == std::string::npos || cut + 1 == s.size())
        return entry;
    return String(s.substr(cut + 1).c_str());
}
} // namespace

QFRESULT LTreeView::AddDirectoryItems(const String& path, int32_t parent, const String& filter)
{
    auto add = [this](const String& entry) {
        const int32_t item = InsertItem(static_cast<uint32_t>(GetItemCount()), nullptr);
        SetItemText(static_cast<uint32_t>(item), LastPathComponent(entry));
        return item;
    };
    std::vector<String> entries;
    File::ListDirectory(path, entries);
    for (const String& entry : entries) {
        const int32_t item = SetItemParent(add(entry), parent);
        AddDirectoryItems(entry, item, filter);
    }
    entries.clear();
    File::ListFiles(path, filter, entries);
    for (const String& entry : entries) {
        if (entry.GetCString()[0] == '.')
            continue;
        const int32_t item = add(entry);
        SetItemChecked(static_cast<uint32_t>(item), true);
        SetItemParent(item, parent);
    }
    return 0;
}

} // namespace QF
