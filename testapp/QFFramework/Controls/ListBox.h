#pragma once

// A list of items, one per row, with single or multiple selection by mouse
// and keys. The rows are a few LListBoxItem controls that stay in place
// while the list scrolls and are re-bound to the visible items; the items
// are only records, so thousands of items need only the visible rows.
// Template mode clones "templateItem" as the height needs rows; static mode
// uses the children "item1", "item2", ... Menu mode makes the list the body
// of a drop-down or pop-up.

#include "QFFramework/Controls/ListBoxItem.h"
#include "QFFramework/Controls/ScrollView.h"
#include "QFFramework/Notification/NotificationHandler.h"

#include <vector>

namespace QF {

// A row's conditions with the item it shows.
class LItemConditionsParam : public LConditionsParam
{
public:
    LItemConditionsParam(int32_t itemIndex, int32_t activeLook, bool mouseOver, uint32_t previous,
                         uint32_t current, const PointT<double>& position)
        : LConditionsParam(previous, current, position), mItemIndex(itemIndex), mActiveLook(activeLook),
          mMouseOver(mouseOver)
    {
    }
    // A receiver that makes the payload its own gets the same class.
    RCPtr<LRefCountedObject> CreateCopy() const override
    {
        return RCPtr<LRefCountedObject>(static_cast<LRefCountedObject*>(new LItemConditionsParam(
            mItemIndex, mActiveLook, mMouseOver, previousConditions, conditions, pointerPosition)));
    }
    int32_t mItemIndex;
    int32_t mActiveLook;
    bool mMouseOver;
};

class LListBox : public LScrollView
{
public:
    using ListItemState = LListBoxItem::ListItemState;

    LListBox(const RCPtr<LControl>& parent, const String& name);
    ~LListBox() override;

    // ---- Control base ----
    QFRESULT Initialize() override;
    void OnRectangleChanged() override;
    void OnChildRectangleChanged(const RCPtr<LControl>& child) override;
    QFRESULT ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor) override;
    // A re-applied skin: the template's descriptor is measured through a
    // sample and the rows made from the old template leave with their entries.
    QFRESULT ApplyChildDescriptor(const RCPtr<LControl>& child,
                                  const RCPtr<LControlDescriptor>& descriptor) override;
    void OnScrollbarVisibilityChanged(int axis) override;
    void OnScrollOffsetChanged(const PointT<double>& oldOffset, const PointT<double>& newOffset) override;
    void OnConditionsChanged(const RCPtr<LConditionsParam>& p) override;
    void OnLeftButtonUp(const RCPtr<LMouseButtonParam>& p) override;
    void OnMouseMoveHook(const RCPtr<LPointWithModifiersParam>& p) override;
    QFRESULT ProcessKey(const RCPtr<LKeyParam>& key) override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

    // ---- The item store (derived lists may keep their own) ----
    virtual int32_t GetItemCount() const { return static_cast<int32_t>(mItemStates.size()); }
    virtual ListItemState& GetItemState(int32_t index) { return mItemStates[static_cast<size_t>(index)]; }
    virtual QFRESULT InsertItemState(int32_t index);
    virtual QFRESULT RemoveItemState(int32_t index);
    virtual QFRESULT SwapItemStates(int32_t a, int32_t b);

    // ---- Items ----
    virtual int32_t SetItemCount(uint32_t count);
    virtual QFRESULT RemoveItem(uint32_t index);
    virtual QFRESULT RemoveAllItems();
    virtual bool SortAllItems();
    virtual QFRESULT SortItems(uint32_t first, uint32_t count);
    virtual QFRESULT MeasureItemControl(const RCPtr<LControl>& sample);
    virtual void OnSelectionChanged() {}
    virtual void OnItemActivated() {}
    virtual bool IsItemSelectable(int32_t) { return true; }
    virtual QFRESULT SetItemHidden(uint32_t index, bool hidden);
    virtual QFRESULT CreateItemControl();
    virtual QFRESULT BindItemControl(int32_t index, int32_t& row);
    virtual int32_t GetItemRowIndex(int32_t index);
    virtual int32_t MeasureItemWidth(uint32_t index);
    virtual double GetContentHeight();

    int32_t InsertItem(uint32_t index, const RCPtr<LTaggableObject>& data);
    QFRESULT SetItemText(uint32_t index, const String& text);
    QFRESULT SetItemData(uint32_t index, const RCPtr<LTaggableObject>& data);
    QFRESULT SetItemState(uint32_t index, const RCPtr<LTaggableObject>& data, double selection, bool marked,
                          bool separator);
    const RCPtr<LTaggableObject>& GetItemData(uint32_t index);
    String GetItemText(uint32_t index);
    int32_t IndexOfItemData(const RCPtr<LTaggableObject>& data);
    // The selected items' data, from the last selected to the first, appended.
    QFRESULT GetSelectedItemData(std::vector<RCPtr<LTaggableObject>>& out);
    int32_t FindItemByText(const String& text, bool caseSensitive);
    int32_t SelectItemByText(const String& text, int32_t start, bool caseSensitive);
    QFRESULT SetStringTable(const RCPtr<LStringTable>& table);
    bool SetItemMarked(uint32_t index, bool marked);
    QFRESULT SetAllItemsMarked(bool marked);
    bool IsItemMarked(uint32_t index);
    bool SetItemSeparator(uint32_t index, bool separator);
    bool IsItemSeparator(uint32_t index);
    bool IsItemHidden(uint32_t index);
    int32_t GetShownItemCount();
    QFRESULT RefreshItem(uint32_t index);
    int32_t GetItemIndexOfControl(const LControl* control);

    // ---- Selection ----
    double GetSelectionValue(uint32_t index);
    QFRESULT SetSelectionValue(uint32_t index, double value);
    QFRESULT SelectRange(uint32_t anchor, int32_t end, bool exclusive);
    QFRESULT DeselectItem(uint32_t index);
    void DeselectAll();
    void NotifySelectionChanged();
    const std::vector<uint32_t>& GetSelectedIndices();
    int32_t GetSelectedIndex();
    int32_t GetSelectedCount() const { return mSelectedCount; }
    void SetMultiSelect(bool on)
    {
        mMultiSelect = on;
        mPressedIndex = -1;
    }
    bool IsMultiSelect() const { return mMultiSelect; }
    void SetSelectionStyle(int32_t style) { mSelectionStyle = style; }
    int32_t GetSelectionStyle() const { return mSelectionStyle; }
    void ActivateItem(int32_t index);
    int32_t GetAnchorIndex() const { return mAnchorIndex; }
    int32_t GetCaretIndex() const { return mCaretIndex; }
    void SetSorted(bool sorted) { mSorted = sorted; }

    // ---- Rows and layout ----
    QFRESULT SetMenuMode(bool on);
    bool IsMenuMode() const { return mMenuMode; }
    QFRESULT SetRowDragThreshold(int32_t pixels);
    int32_t GetRowCount() const { return static_cast<int32_t>(mRows.size()); }
    RCPtr<LListBoxItem> GetItemControlAt(int32_t row);
    RectT<double> GetItemRect(uint32_t index);
    double GetRowTop(int32_t row);
    double GetRowBottom(int32_t row);
    int32_t GetFullyVisibleRowCount();
    int32_t HitTestItem(const PointT<int>& point);
    // On the row showing the item: a look (1 when it has no row or no such look), forced hover.
    QFRESULT ShowItemLook(uint32_t index, int32_t look);
    QFRESULT SetItemForcedHover(uint32_t index, bool hover);
    QFRESULT ScrollItemIntoView(uint32_t index);
    QFRESULT EnsureItemControls();
    QFRESULT RebindFrom(int32_t index);
    QFRESULT UpdateItemControlWidths();
    QFRESULT SetContentWidth(int32_t width);
    QFRESULT RecalcContentWidth();
    int32_t GetContentWidth() const { return mContentWidth; }
    int32_t GetRowHeight() const { return mRowHeight; }
    int32_t GetTopIndex() const { return mTopIndex; }
    int32_t GetTextMargin() const { return mTextMargin; }
    // The list's size around a client area of the given width or height.
    QFRESULT SetClientWidth(int32_t width);
    QFRESULT SetClientHeight(int32_t height);
    // The vertical size and its limits rounded to whole rows (a drop-down list).
    QFRESULT SnapHeightToItems();

    // Row handlers (the list box's table, one set per row).
    NotificationHandlerResultCode OnItemMouseDown(const RCPtr<LNotificationDistributor>& source,
                                                  const ConstRCPtr<LNotification>& n);
    NotificationHandlerResultCode OnItemMouseUp(const RCPtr<LNotificationDistributor>& source,
                                                const ConstRCPtr<LNotification>& n);
    NotificationHandlerResultCode OnItemLeftDragConditionChange(const RCPtr<LNotificationDistributor>& source,
                                                                const ConstRCPtr<LNotification>& n);
    NotificationHandlerResultCode OnItemHoverConditionChange(const RCPtr<LNotificationDistributor>& source,
                                                             const ConstRCPtr<LNotification>& n);

protected:
    void ClickItem(const RCPtr<LListBoxItem>& row, const RCPtr<LMouseButtonParam>& p);
    void RightClickItem(const RCPtr<LListBoxItem>& row, const RCPtr<LMouseButtonParam>& p);
    // The index-th item from the top that is not hidden (beyond the items every index counts).
    int32_t ItemAtRow(int32_t row);
    int32_t HiddenBefore(int32_t index);
    QFRESULT AddRow(const RCPtr<LListBoxItem>& row);
    QFRESULT ConditionNotification(const RCPtr<LNotificationDistributor>& source,
                                   const ConstRCPtr<LNotification>& n, bool hover);
    bool TemplateExpands() const;
    // Disabled 1, focused 2, else 0 (0 when the list lacks that look).
    void UpdateListLook();
    int32_t VerticalBarWidth() const;
    void DropTemplateRows();
    RCPtr<LMouseButtonParam> InListCoordinates(const RCPtr<LListBoxItem>& row, const LMouseButtonParam& p);

    RCPtr<LNotificationHandler<LListBox>> mListHandlerRCPtr;
    int32_t mTextMargin = 0;
    int32_t mContentWidth = 0;
    std::vector<ListItemState> mItemStates;
    std::vector<RCPtr<LListBoxItem>> mRows;
    RCPtr<LControlDescriptor> mItemDescriptorRCPtr;
    int32_t mAnchorIndex = -1;
    int32_t mCaretIndex = -1;
    bool mMultiSelect = false;
    int32_t mSelectionStyle = 1;
    int32_t mPressedIndex = -1;
    bool mMenuMode = false;
    bool mSorted = false;
    int32_t mRowHeight = 14;
    std::vector<uint32_t> mSelectedIndicesScratch;
    int32_t mSelectedCount = 0;
    int32_t mRowDragThreshold = 1;
    int32_t mTopIndex = 0;
    bool mEnsuringRows = false;
    bool mApplyingDescriptor = false;
    bool mMetricsKnown = false;
    bool mBulkUpdate = false;
};

} // namespace QF
