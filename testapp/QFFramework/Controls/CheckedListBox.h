#pragma once

// A list box whose items carry a check flag shown in the check box of the
// row that displays them. Only a click on a row's check box changes or
// reports the flag; the application sets it with SetItemChecked. With a look
// 3 in its skin, that look's images become per-item icons in display-only
// check boxes.

#include "QFFramework/Controls/CheckedListBoxItem.h"
#include "QFFramework/Controls/ListBox.h"

#include <vector>

namespace QF {

// A notification payload: an item index with the data and a value.
class LIndexedDataParam : public virtual LRefCountedObject
{
public:
    LIndexedDataParam(const RCPtr<LRefCountedObject>& data, int32_t index) : mDataRCPtr(data), mIndex(index) {}
    String ToString() const override;
    RCPtr<LRefCountedObject> mDataRCPtr;
    int32_t mIndex;
};

class LIndexedDataWithValueParam : public LIndexedDataParam
{
public:
    LIndexedDataWithValueParam(const RCPtr<LRefCountedObject>& data, int32_t index, double value)
        : LIndexedDataParam(data, index), mValue(value)
    {
    }
    String ToString() const override;
    double mValue;
};

class LCheckedListBox : public LListBox
{
public:
    using CheckedListItemState = LCheckedListBoxItem::CheckedListItemState;

    LCheckedListBox(const RCPtr<LControl>& parent, const String& name);
    ~LCheckedListBox() override;

    QFRESULT Initialize() override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

    // ---- The item store ----
    int32_t GetItemCount() const override { return static_cast<int32_t>(mCheckedItemStates.size()); }
    ListItemState& GetItemState(int32_t index) override { return GetCheckedItemState(index); }
    QFRESULT InsertItemState(int32_t index) override;
    QFRESULT RemoveItemState(int32_t index) override;
    QFRESULT SwapItemStates(int32_t a, int32_t b) override;
    int32_t SetItemCount(uint32_t count) override;
    QFRESULT CreateItemControl() override;
    QFRESULT BindItemControl(int32_t index, int32_t& row) override;

    virtual void SetCheckBoxesToggle(bool on);
    virtual void RecountChecked();
    virtual CheckedListItemState& GetCheckedItemState(int32_t index)
    {
        return mCheckedItemStates[static_cast<size_t>(index)];
    }

    bool IsItemChecked(uint32_t index);
    void SetItemChecked(uint32_t index, bool checked);
    RCPtr<LBitmap> GetItemCheckImage(uint32_t index);
    QFRESULT SetItemCheckImage(uint32_t index, const RCPtr<LBitmap>& bitmap);
    RCPtr<LCheckedListBoxItem> GetItemControl(uint32_t row);
    void SetCheckBoxesFollowLook(bool follow);
    void SetCheckBoxesPassive(bool passive);
    int32_t GetCheckedCount() const { return mCheckedCount; }
    bool IsCheckBoxesToggle() const { return mCheckBoxesToggle; }
    bool IsIconMode() const { return !mLookCheckImages.empty(); }

    NotificationHandlerResultCode OnCheckBoxValueChange(const RCPtr<LNotificationDistributor>& source,
                                                        const ConstRCPtr<LNotification>& n);
    NotificationHandlerResultCode OnCheckBoxLeftClick(const RCPtr<LNotificationDistributor>& source,
                                                      const ConstRCPtr<LNotification>& n);

protected:
    // The class test of icon mode: true for this class, false for the menus
    // and trees built on it.
    virtual bool TakesLookIcons() const { return true; }
    NotificationHandlerResultCode OnCheckBox(const RCPtr<LNotificationDistributor>& source, bool toggle);

    RCPtr<LNotificationHandler<LCheckedListBox>> mCheckedHandlerRCPtr;
    std::vector<CheckedListItemState> mCheckedItemStates;
    bool mCheckBoxesFollowLook = false;
    bool mCheckBoxesPassive = false;
    bool mCheckBoxesToggle = true;
    int32_t mCheckedCount = 0;
    std::vector<RCPtr<LBitmap>> mLookCheckImages;
    bool mBinding = false;
};

} // namespace QF
