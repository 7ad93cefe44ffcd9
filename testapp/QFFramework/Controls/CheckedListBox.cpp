/*
 * Stores a check flag and an image per item and keeps the check boxes of the visible rows in step
 * with them. Data flows two ways: BindItemControl copies an item's state into its row, and
 * OnCheckBox copies a user's click back into the state, selects the item and posts a notification.
 * The running total mCheckedCount has to move with each flag, so code that changes flags or
 * removes items adjusts it or recounts. A mode switch decides whether rows report value changes or
 * plain clicks.
 */
#include "QFFramework/Controls/CheckedListBox.h"

#include "QFFramework/ObjectBase/Assert.h"

#include <typeinfo>
#include <utility>

namespace QF {

namespace {
constexpr const char* kFile = "Controls/CheckedListBox.cpp";
} // namespace

String LIndexedDataParam::ToString() const
{
    String text = String::FormatString("LIndexedDataParam: Index = %d, Data = ", mIndex);
    // The data is optional; OnCheckBox, for one, passes null, and the text then ends after "Data =
    // ".
    if (mDataRCPtr)
        text = text + mDataRCPtr->ToString();
    return text;
}

String LIndexedDataWithValueParam::ToString() const
{
    return LIndexedDataParam::ToString() + String::FormatString(" Value = %lf", mValue);
}

LCheckedListBox::LCheckedListBox(const RCPtr<LControl>& parent, const String& name) : LListBox(parent, name) {}

LCheckedListBox::~LCheckedListBox()
{
    mLookCheckImages.clear();
    mCheckedItemStates.clear();
    mCheckedHandlerRCPtr = nullptr;
}

QFRESULT LCheckedListBox::Initialize()
{
    // The table first: the list's Initialize already makes rows.
    mCheckedHandlerRCPtr = new LNotificationHandler<LCheckedListBox>(this);
    const QFRESULT result = LListBox::Initialize();
    // Icon mode needs both the class's consent and a look 3 in the skin; otherwise the list is
    // finished here with ordinary check boxes.
    if (!TakesLookIcons() || !HasLook(3))
        return result;
    RCPtr<LLook> look = GetLook(3);
    if (RCPtr<LLookDescriptor> d = look ? look->GetDescriptor() : nullptr) {
        // Images are gathered in the order of the look's parts. A part without a bitmap is skipped
        // and takes no slot, so the next image moves up into its place.
        for (const RCPtr<LDockedPart>& part : d->mNonClientParts) {
            RCPtr<LVisualPart> visual = part ? part->GetVisualPart() : nullptr;
            if (!visual || !visual->GetBitmap()) {
                AssertionFailure(kFile, 42);
                continue;
            }
            mLookCheckImages.push_back(visual->GetBitmap());
        }
    }
    SetCheckBoxesPassive(true);
    // Rows made by the base's Initialize were bound while the image table was still empty; binding
    // again from item 0 gives them their icons.
    RebindFrom(0);
    return result;
}

void LCheckedListBox::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                          const ConstRCPtr<LNotification>& notification)
{
    if (IsCreated() && mCheckedHandlerRCPtr && notification &&
        mCheckedHandlerRCPtr->Handle(source, notification))
        return;
    LListBox::ReceiveNotification(source, notification);
}

QFRESULT LCheckedListBox::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    if (mCheckedHandlerRCPtr)
        mCheckedHandlerRCPtr->Remove(distributor, InternNotificationName(name));
    return LListBox::Unsubscribe(distributor, name);
}

// ---------------------------------------------------------------------------
// The item store

QFRESULT LCheckedListBox::InsertItemState(int32_t index)
{
    // The index may run from 0 to the item count, where the count itself appends. A new state
    // starts unchecked, so the total stays as it is.
    mCheckedItemStates.insert(mCheckedItemStates.begin() + index, CheckedListItemState());
    return 0;
}

QFRESULT LCheckedListBox::RemoveItemState(int32_t index)
{
    // The flag has to be read before the erase, since afterwards the index names the following
    // item or the end.
    if (mCheckedItemStates[static_cast<size_t>(index)].mChecked)
        --mCheckedCount;
    mCheckedItemStates.erase(mCheckedItemStates.begin() + index);
    return 0;
}

QFRESULT LCheckedListBox::SwapItemStates(int32_t a, int32_t b)
{
    // Flag and image travel with the item; the number of checked items does not change, so no
    // recount is needed.
    std::swap(mCheckedItemStates[static_cast<size_t>(a)], mCheckedItemStates[static_cast<size_t>(b)]);
    return 0;
}

int32_t LCheckedListBox::SetItemCount(uint32_t count)
{
    const int32_t result = LListBox::SetItemCount(count);
    // Shrinking can drop checked items, so the total is counted afresh from what remains after the
    // base has resized.
    RecountChecked();
    return result;
}

void LCheckedListBox::RecountChecked()
{
    mCheckedCount = 0;
    for (int32_t i = GetItemCount() - 1; i >= 0; --i)
        mCheckedCount += GetCheckedItemState(i).mChecked ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Rows

QFRESULT LCheckedListBox::CreateItemControl()
{
    const QFRESULT result = LListBox::CreateItemControl();
    // The row just made is expected to be the last one, hence count minus one. With no rows at all
    // the lookup is skipped and the assertion below reports it.
    RCPtr<LCheckedListBoxItem> row = GetRowCount() > 0 ? GetItemControl(static_cast<uint32_t>(GetRowCount() - 1))
                                                        : nullptr;
    if (!row) {
        AssertionFailure(kFile, 292);
        return result;
    }
    // The settings made so far on the list are handed to the new row here, because the setters
    // reach only rows that exist when they are called.
    row->SetCheckBoxFollowsLook(mCheckBoxesFollowLook);
    RCPtr<LControl> box = row->FindChildByName(String("checkBox"));
    if (!box) {
        AssertionFailure(kFile, 298);
        return result;
    }
    if (auto* button = dynamic_cast<LButton*>(box.Get())) {
        button->mIsPassive = mCheckBoxesPassive;
        button->SetAutoValueSet(mCheckBoxesToggle);
    }
    const RCPtr<LNotificationDistributor> source(box.Get());
    // A check box is wired to one notification, chosen by the mode: the value change when it
    // toggles, the left click when it does not. SetCheckBoxesToggle exchanges the two for rows
    // that already exist.
    if (mCheckBoxesToggle) {
        if (mCheckedHandlerRCPtr->Subscribe(&LCheckedListBox::OnCheckBoxValueChange, source,
                                            InternNotificationName("NID_VALUE_CHANGE")) < 0)
            AssertionFailure(kFile, 302);
    } else if (mCheckedHandlerRCPtr->Subscribe(&LCheckedListBox::OnCheckBoxLeftClick, source,
                                               InternNotificationName("NID_LEFT_CLICK")) < 0) {
        AssertionFailure(kFile, 306);
    }
    // The row was bound before its check box was wired.
    int32_t bound;
    BindItemControl(ItemAtRow(GetRowCount() - 1), bound);
    return result;
}

QFRESULT LCheckedListBox::BindItemControl(int32_t index, int32_t& row)
{
    const QFRESULT result = LListBox::BindItemControl(index, row);
    // A negative row means there is no row to fill for this item; the state alone is then enough,
    // and a later binding shows it.
    if (result < 0 || row < 0)
        return result;
    RCPtr<LCheckedListBoxItem> control = GetItemControl(static_cast<uint32_t>(row));
    if (!control) {
        AssertionFailure(kFile, 233);
        return result;
    }
    if (!control->FindChildByName(String("checkBox")))
        return result;
    // Rows can be bound to an index past the last item. Such a spare row gets an unchecked, hidden
    // check box without an image, and no state is read for it.
    const bool exists = index < GetItemCount();
    // A programmatic value is no user toggle: the check box's notice is ignored meanwhile.
    mBinding = true;
    control->SetCheckBoxValue(exists && GetCheckedItemState(index).mChecked);
    mBinding = false;
    control->SetCheckBoxImage(exists ? GetItemCheckImage(static_cast<uint32_t>(index)) : nullptr);
    control->SetCheckBoxVisible(exists);
    return result;
}

RCPtr<LCheckedListBoxItem> LCheckedListBox::GetItemControl(uint32_t row)
{
    // Callers pass the row as unsigned, so a negative number turns into a huge one and fails this
    // same test.
    if (row >= static_cast<uint32_t>(GetRowCount())) {
        AssertionFailure(kFile, 317);
        return nullptr;
    }
    RCPtr<LListBoxItem> item = GetItemControlAt(static_cast<int32_t>(row));
    return RCPtr<LCheckedListBoxItem>(dynamic_cast<LCheckedListBoxItem*>(item.Get()));
}

// ---------------------------------------------------------------------------
// Check flags

bool LCheckedListBox::IsItemChecked(uint32_t index)
{
    if (index >= static_cast<uint32_t>(GetItemCount())) {
        AssertionFailure(kFile, 59);
        return false;
    }
    return GetCheckedItemState(static_cast<int32_t>(index)).mChecked;
}

void LCheckedListBox::SetItemChecked(uint32_t index, bool checked)
{
    if (index >= static_cast<uint32_t>(GetItemCount())) {
        AssertionFailure(kFile, 67);
        return;
    }
    // Without this exit, checking an item twice would add 2 to the total for one flag.
    if (IsItemChecked(index) == checked)
        return;
    GetCheckedItemState(static_cast<int32_t>(index)).mChecked = checked;
    mCheckedCount += checked ? 1 : -1;
    int32_t row;
    // This rebinding shows the new flag in the item's row. It runs with mBinding set, so the check
    // box's value change is not taken for a user's toggle and no check change is posted from here.
    BindItemControl(static_cast<int32_t>(index), row);
}

RCPtr<LBitmap> LCheckedListBox::GetItemCheckImage(uint32_t index)
{
    if (index >= static_cast<uint32_t>(GetItemCount()))
        return nullptr;
    // The look's images repeat over the items and take precedence over an item's own image: with 3
    // images, item 7 gets image 1, since 7 % 3 is 1.
    if (!mLookCheckImages.empty())
        return mLookCheckImages[index % mLookCheckImages.size()];
    return GetCheckedItemState(static_cast<int32_t>(index)).mCheckImageRCPtr;
}

QFRESULT LCheckedListBox::SetItemCheckImage(uint32_t index, const RCPtr<LBitmap>& bitmap)
{
    if (index >= static_cast<uint32_t>(GetItemCount())) {
        AssertionFailure(kFile, 153);
        return QF_E_FAIL;
    }
    if (GetRowCount() == 0) {
        AssertionFailure(kFile, 160);
        return 0;
    }
    GetCheckedItemState(static_cast<int32_t>(index)).mCheckImageRCPtr = bitmap;
    int32_t row;
    BindItemControl(static_cast<int32_t>(index), row);
    return 0;
}

void LCheckedListBox::SetCheckBoxesFollowLook(bool follow)
{
    // The member is kept for rows made later; the loop brings the present ones up to date.
    mCheckBoxesFollowLook = follow;
    for (int32_t r = GetRowCount() - 1; r >= 0; --r)
        if (RCPtr<LCheckedListBoxItem> row = GetItemControl(static_cast<uint32_t>(r)))
            row->SetCheckBoxFollowsLook(follow);
}

void LCheckedListBox::SetCheckBoxesPassive(bool passive)
{
    mCheckBoxesPassive = passive;
    for (int32_t r = GetRowCount() - 1; r >= 0; --r)
        if (RCPtr<LCheckedListBoxItem> row = GetItemControl(static_cast<uint32_t>(r)))
            if (RCPtr<LButton> box = row->GetCheckBox())
                box->mIsPassive = passive;
}

void LCheckedListBox::SetCheckBoxesToggle(bool on)
{
    // Setting the same mode again must stop here, because the loop below would try to remove a
    // subscription that the rows do not have.
    if (on == mCheckBoxesToggle)
        return;
    mCheckBoxesToggle = on;
    const char* valueChange = InternNotificationName("NID_VALUE_CHANGE");
    const char* leftClick = InternNotificationName("NID_LEFT_CLICK");
    for (int32_t r = GetRowCount() - 1; r >= 0; --r) {
        RCPtr<LCheckedListBoxItem> row = GetItemControl(static_cast<uint32_t>(r));
        if (!row)
            continue;
        RCPtr<LControl> box = row->FindChildByName(String("checkBox"));
        if (!box) {
            AssertionFailure(kFile, 116);
            continue;
        }
        if (auto* button = dynamic_cast<LButton*>(box.Get()))
            button->SetAutoValueSet(on);
        const RCPtr<LNotificationDistributor> source(box.Get());
        if (on) {
            // The old subscription goes before the new one is added, so a row's check box is not
            // left reporting both its click and its value change.
            if (mCheckedHandlerRCPtr->Unsubscribe(source, leftClick) < 0)
                AssertionFailure(kFile, 120);
            if (mCheckedHandlerRCPtr->Subscribe(&LCheckedListBox::OnCheckBoxValueChange, source, valueChange) < 0)
                AssertionFailure(kFile, 121);
        } else {
            if (mCheckedHandlerRCPtr->Unsubscribe(source, valueChange) < 0)
                AssertionFailure(kFile, 125);
            if (mCheckedHandlerRCPtr->Subscribe(&LCheckedListBox::OnCheckBoxLeftClick, source, leftClick) < 0)
                AssertionFailure(kFile, 126);
        }
    }
}

NotificationHandlerResultCode LCheckedListBox::OnCheckBoxValueChange(const RCPtr<LNotificationDistributor>& source,
                                                                     const ConstRCPtr<LNotification>&)
{
    // BindItemControl is setting the value from the stored state, so there is nothing to copy
    // back, select or post.
    if (mBinding)
        return 1;
    if (!mCheckBoxesToggle)
        AssertionFailure(kFile, 173);
    return OnCheckBox(source, true);
}

NotificationHandlerResultCode LCheckedListBox::OnCheckBoxLeftClick(const RCPtr<LNotificationDistributor>& source,
                                                                   const ConstRCPtr<LNotification>&)
{
    if (mCheckBoxesToggle)
        AssertionFailure(kFile, 199);
    return OnCheckBox(source, false);
}

NotificationHandlerResultCode LCheckedListBox::OnCheckBox(const RCPtr<LNotificationDistributor>& source,
                                                          bool toggle)
{
    auto* box = dynamic_cast<LControl*>(source.Get());
    if (!box) {
        AssertionFailure(kFile, toggle ? 176 : 202);
        return 1;
    }
    // The check box is expected to be a direct child of its row, and the row gives the item index.
    // A box without a parent yields -1 and is refused below.
    const int32_t index = box->GetParent() ? GetItemIndexOfControl(box->GetParent().Get()) : -1;
    if (index < 0 || index >= GetItemCount()) {
        AssertionFailure(kFile, toggle ? 179 : 205);
        return 1;
    }
    const double value = box->GetValue();
    // The payload carries the item index and the check box's value; the data pointer is left null.
    RCPtr<LIndexedDataWithValueParam> param(new LIndexedDataWithValueParam(nullptr, index, value));
    CheckedListItemState& state = GetCheckedItemState(index);
    // The value is a double, and the flag is its upper half: 1.0 checks the item, 0.0 unchecks it.
    const bool checked = value >= 0.5;
    // In click mode the value may equal the stored flag, so the total moves only on a real change.
    if (state.mChecked != checked)
        mCheckedCount += checked ? 1 : -1;
    state.mChecked = checked;
    // Flag, total and selection are settled before the notification goes out, so a listener that
    // asks the list back gets the new state.
    SelectRange(static_cast<uint32_t>(index), index, !mMultiSelect);
    PostNotification(toggle ? "NID_ITEM_CHECK_CHANGE" : "NID_ITEM_CHECKBOX_CLICKED",
                     RCPtr<LRefCountedObject>(param.Get()));
    return 1;
}

} // namespace QF
