#pragma once

// A table: list boxes side by side ("listboxNoScroll1", "listboxNoScroll2",
// ...) that act as one list of rows. Column 0 leads (row count, selection
// queries, row height, keyboard); the table's own vertical bar drives every
// column, it scrolls sideways across them, and a header button
// ("buttonColumnHeader<n>") sorts all rows by its column's texts, ascending
// and descending in turn. In row mode selection and hover are mirrored.

#include "QFFramework/Controls/ListBox.h"
#include "QFFramework/Controls/Panel.h"

#include <set>
#include <vector>

namespace QF {

class LButton;

class LMultiColumnListBox : public LPanel
{
public:
    LMultiColumnListBox(const RCPtr<LControl>& parent, const String& name);
    ~LMultiColumnListBox() override;

    QFRESULT Initialize() override;
    QFRESULT OnCreated() override;
    void OnScrollOffsetChanged(const PointT<double>& oldOffset, const PointT<double>& newOffset) override;
    void OnChildRectangleChanged(const RCPtr<LControl>& child) override;
    // The area the client extent is compared with: column 0's place and
    // height, the table's width without its vertical bar.
    RectT<double> GetClientRect() override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

    // ---- Rows and cells ----
    int32_t GetRowCount();
    int32_t SetRowCount(uint32_t count);
    int32_t InsertRow(uint32_t row, const std::vector<RCPtr<LTaggableObject>>& cells);
    int32_t InsertRow(uint32_t row, const std::vector<String>& texts);
    int32_t RemoveRow(uint32_t row);
    QFRESULT RemoveAllRows();
    QFRESULT SetRowData(uint32_t row, const std::vector<RCPtr<LTaggableObject>>& cells);
    QFRESULT SetRowTexts(uint32_t row, const std::vector<String>& texts);
    const RCPtr<LTaggableObject>& GetCellData(uint32_t column, uint32_t row);
    QFRESULT SetCellData(uint32_t column, uint32_t row, const RCPtr<LTaggableObject>& data);
    String GetCellText(uint32_t column, uint32_t row);
    QFRESULT SetCellText(uint32_t column, uint32_t row, const String& text);
    const RCPtr<LRefCountedObject>& GetCellTag(uint32_t column, uint32_t row);
    void SetCellTag(uint32_t column, uint32_t row, const RCPtr<LRefCountedObject>& tag);

    // ---- Selection and marks ----
    QFRESULT SelectRows(uint32_t anchor, int32_t end, bool exclusive);
    QFRESULT DeselectRow(uint32_t row);
    void DeselectAll();
    void SetRowMarked(uint32_t row, bool marked);
    QFRESULT SetAllRowsMarked(bool marked);
    bool IsRowMarked(uint32_t row);
    void SetMultiSelect(bool on);
    void SetSelectionStyle(int32_t style);
    int32_t GetSelectionStyle();
    int32_t GetSelectedIndex();
    std::vector<uint32_t> GetSelectedIndices();
    // 1 row mode (the default), 0 cell mode.
    void SetRowMode(int32_t mode) { mRowMode = mode; }
    int32_t GetRowMode() const { return mRowMode; }

    // ---- Layout and sorting ----
    QFRESULT UpdateClientExtent();
    QFRESULT ApplyColumnSizeDefaults();
    QFRESULT SortByColumn(uint32_t column);
    size_t GetColumnCount() const { return mColumns.size(); }
    const RCPtr<LListBox>& GetColumn(size_t i) const { return mColumns[i]; }

    NotificationHandlerResultCode OnColumnHoverChange(const RCPtr<LNotificationDistributor>& source,
                                                      const ConstRCPtr<LNotification>& n);
    NotificationHandlerResultCode OnColumnSelectionChange(const RCPtr<LNotificationDistributor>& source,
                                                          const ConstRCPtr<LNotification>& n);
    NotificationHandlerResultCode ForwardItemActivated(const RCPtr<LNotificationDistributor>& source,
                                                       const ConstRCPtr<LNotification>& n);
    NotificationHandlerResultCode ForwardItemDoubleClicked(const RCPtr<LNotificationDistributor>& source,
                                                           const ConstRCPtr<LNotification>& n);
    NotificationHandlerResultCode ForwardItemRightClick(const RCPtr<LNotificationDistributor>& source,
                                                        const ConstRCPtr<LNotification>& n);
    NotificationHandlerResultCode OnFirstColumnScroll(const RCPtr<LNotificationDistributor>& source,
                                                      const ConstRCPtr<LNotification>& n);
    NotificationHandlerResultCode OnFirstColumnExtentChange(const RCPtr<LNotificationDistributor>& source,
                                                            const ConstRCPtr<LNotification>& n);
    NotificationHandlerResultCode OnHeaderClick(const RCPtr<LNotificationDistributor>& source,
                                                const ConstRCPtr<LNotification>& n);

private:
    bool InRange(uint32_t column, uint32_t row);
    int32_t IndexOfColumn(const LNotificationDistributor* source) const;
    void DockVertically(LControl& control);

    RCPtr<LNotificationHandler<LMultiColumnListBox>> mNotificationHandlerRCPtr;
    std::vector<RCPtr<LListBox>> mColumns;
    std::vector<RCPtr<LButton>> mHeaderButtons;
    std::vector<bool> mSortAscending;
    int32_t mRowMode = 1;
    // Entries held back while the table changes the columns itself.
    std::set<const LListBox*> mSelectionSuspended;
    bool mFirstColumnScrollSuspended = false;
};

} // namespace QF
