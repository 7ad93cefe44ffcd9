#pragma once

// A hierarchy shown as an indented list. The items are the list box's, kept
// in one flat sequence in display order (a subtree is contiguous), and each
// stores its parent's index. An item's expanded state is its checked flag and
// its row's check box is its expander; an item shows only while all its
// ancestors are expanded.

#include "QFFramework/Controls/CheckedListBox.h"

#include <vector>

namespace QF {

// A row of a tree view: the list row moved right by one expander width per level.
class LTreeViewItem : public LCheckedListBoxItem
{
public:
    using LCheckedListBoxItem::LCheckedListBoxItem;
    QFRESULT SetIndentLevel(int32_t depth);
};

class LTreeView : public LCheckedListBox
{
public:
    struct TreeViewItemState : CheckedListItemState
    {
        int32_t mParentIndex = -1;
    };

    using LCheckedListBox::LCheckedListBox;
    ~LTreeView() override;

    QFRESULT Initialize() override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

    // ---- The item store ----
    int32_t GetItemCount() const override { return static_cast<int32_t>(mTreeItemStates.size()); }
    ListItemState& GetItemState(int32_t index) override { return GetTreeItemState(index); }
    CheckedListItemState& GetCheckedItemState(int32_t index) override { return GetTreeItemState(index); }
    QFRESULT InsertItemState(int32_t index) override;
    QFRESULT RemoveItemState(int32_t index) override;
    QFRESULT SwapItemStates(int32_t a, int32_t b) override;
    QFRESULT SortItems(uint32_t first, uint32_t count) override;
    void ProcessIdle() override { UnsubscribeIdle(); }
    // A row shows its item indented by its depth, its "checkBox" expander on
    // when expanded and enabled only for an item with children.
    QFRESULT BindItemControl(int32_t index, int32_t& row) override;
    QFRESULT CreateItemControl() override;

    // ---- Hierarchy ----
    virtual int32_t SetItemParent(int32_t item, int32_t parent);
    virtual int32_t GetParentIndex(int32_t item) const;
    virtual int32_t GetItemDepth(int32_t item) const;
    virtual int32_t GetDescendantCount(int32_t item) const;
    virtual TreeViewItemState& GetTreeItemState(int32_t index)
    {
        return mTreeItemStates.at(static_cast<size_t>(index));
    }
    virtual void UpdateSubtreeVisibility(int32_t item);
    bool IsAncestorOf(int32_t ancestor, int32_t item) const;
    String GetItemPath(int32_t item, const String& separator);
    // Sub-directories of path as items under parent (recursively), then its
    // files matching filter, checked. Raises what the file listing raises.
    QFRESULT AddDirectoryItems(const String& path, int32_t parent, const String& filter);

    // Expanding or collapsing an item shows or hides its subtree.
    QFRESULT SetItemExpanded(int32_t item, bool expanded);
    bool IsItemExpanded(int32_t item) const;
    QFRESULT ExpandItem(int32_t item) { return SetItemExpanded(item, true); }
    int32_t GetExpandedCount() const { return GetCheckedCount(); }

    // A user's click on an expander: in toggle mode it expands or collapses
    // the item and posts "NID_ITEM_CHECK_CHANGE", otherwise it only posts
    // "NID_ITEM_CHECKBOX_CLICKED"; both select the item.
    NotificationHandlerResultCode OnExpanderValueChange(const RCPtr<LNotificationDistributor>& source,
                                                        const ConstRCPtr<LNotification>& n);
    NotificationHandlerResultCode OnExpanderClicked(const RCPtr<LNotificationDistributor>& source,
                                                    const ConstRCPtr<LNotification>& n);

protected:
    bool TakesLookIcons() const override { return false; }

private:
    NotificationHandlerResultCode OnExpander(const RCPtr<LNotificationDistributor>& source, bool toggle);

    RCPtr<LNotificationHandler<LTreeView>> mTreeHandlerRCPtr;
    std::vector<TreeViewItemState> mTreeItemStates;
    bool mUpdatingItemControl = false;
};

} // namespace QF
