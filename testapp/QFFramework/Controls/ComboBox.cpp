/*
 * Joins a label, an optional text box and a drop-down list into one selection. Initialize must
 * find the list first, because the handlers, the selection and the drop-down depend on it.
 * Activating an item or validating text ends in SetSelectedIndex, which updates the list, the
 * label and the text box and posts the change. ShowDropDown places and sizes the list before
 * showing it, and ChooseLook derives the look from enabled, open, hover and focus state. SetText
 * works the other way round, from a text to the matching item.
 */
#include "QFFramework/Controls/ComboBox.h"

#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/Controls/TextBox.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/System/KeyCode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <strings.h>

namespace QF {

namespace {
constexpr const char* kFile = "Controls/ComboBox.cpp";
constexpr const char* kHeader = "Controls/ComboBox.h";
constexpr int kDown = 40, kReturn = 13, kEscape = 27;

// Wraps a plain string as item data, so that AddItem can go through InsertItem, which compares the
// data's ToString with the label.
class TextItem : public LTaggableObject
{
public:
    explicit TextItem(const String& text) : mText(text) {}
    String ToString() const override { return mText; }

private:
    String mText;
};

bool IsKey(const RCPtr<LKeyParam>& key, int vkey)
{
    return key && key->key == KeyCode::FromVirtualKey(vkey, 0);
}
} // namespace

LComboBox::~LComboBox()
{
    mListBoxRCPtr = nullptr;
    mComboHandlerRCPtr = nullptr;
}

QFRESULT LComboBox::Initialize()
{
    if (LDropDownControl::Initialize() < 0)
        return QF_E_FAIL;
    // Item 0 is the default when the skin gives no value. Text that is not a number also becomes 0
    // through strtol, while a negative number means starting without a selection.
    mInitialSelectedIndex = 0;
    String initial;
    if (mDescriptorRCPtr && mDescriptorRCPtr->mCreateParamsRCPtr &&
        mDescriptorRCPtr->mCreateParamsRCPtr->Lookup("INITIAL_SELECTED_INDEX", initial))
        mInitialSelectedIndex = static_cast<int32_t>(std::strtol(initial.GetCString(), nullptr, 10));
    mListBoxRCPtr = RCPtr<LListBox>(dynamic_cast<LListBox*>(FindChildByName(String("listBox")).Get()));
    if (!mListBoxRCPtr) {
        AssertionFailure(kFile, 26);
        return QF_E_FAIL;
    }
    mComboHandlerRCPtr = new LNotificationHandler<LComboBox>(this);
    const RCPtr<LNotificationDistributor> list(mListBoxRCPtr.Get());
    if (mComboHandlerRCPtr->Subscribe(&LComboBox::OnListVisibilityChange, list,
                                      InternNotificationName("NID_VISIBLITY_CONDITION_CHANGE")) < 0)
        AssertionFailure(kFile, 31);
    if (mComboHandlerRCPtr->Subscribe(&LComboBox::OnListItemActivated, list,
                                      InternNotificationName("NID_ITEM_ACTIVATED")) < 0)
        AssertionFailure(kFile, 32);
    // The text box is optional: a missing one is accepted silently, one of another class is
    // reported and left unconnected.
    if (RCPtr<LControl> box = FindChildByName(String("textBox"))) {
        if (!dynamic_cast<LTextBox*>(box.Get())) {
            AssertionFailure(kFile, 37);
        } else {
            const RCPtr<LNotificationDistributor> source(box.Get());
            // Each entry pairs a handler with the notification it serves and the line number
            // reported if subscribing fails. Two notifications share OnTextBoxForward, which reads
            // the name from the notification itself.
            const struct
            {
                NotificationHandlerResultCode (LComboBox::*method)(const RCPtr<LNotificationDistributor>&,
                                                                   const ConstRCPtr<LNotification>&);
                const char* name;
                int line;
            } entries[] = {{&LComboBox::OnTextBoxForward, "NID_TEXTBOX_VALIDATING", 39},
                           {&LComboBox::OnTextBoxValidated, "NID_TEXTBOX_VALIDATED", 40},
                           {&LComboBox::OnTextBoxForward, "NID_TEXTBOX_TEXT_CHANGE", 41},
                           {&LComboBox::OnTextBoxFocusChange, "NID_HAS_FOCUS_CONDITION_CHANGE", 42}};
            for (const auto& e : entries)
                if (mComboHandlerRCPtr->Subscribe(e.method, source, InternNotificationName(e.name)) < 0)
                    AssertionFailure(kFile, e.line);
        }
    }
    mListBoxRCPtr->SetMenuMode(true);
    ShowDropDown(false);
    if (RCPtr<LStringTable> table = GetStringTable())
        mListBoxRCPtr->SetStringTable(table);
    // The initial selection is written directly, not through SetSelectedIndex, so no
    // NID_SELECTION_CHANGE is posted while the control is being set up. An index outside the list
    // leaves the label untouched.
    if (mInitialSelectedIndex >= 0 && mInitialSelectedIndex < GetItemCount() &&
        mListBoxRCPtr->SelectRange(static_cast<uint32_t>(mInitialSelectedIndex), -1, true) >= 0) {
        LControl::SetText(mListBoxRCPtr->GetItemText(static_cast<uint32_t>(mInitialSelectedIndex)));
        mSelectedIndex = mInitialSelectedIndex;
    }
    return 0;
}

QFRESULT LComboBox::OnCreated()
{
    ShowDropDown(false);
    ApplyListSizeDefaults();
    return 0;
}

QFRESULT LComboBox::ApplyListSizeDefaults()
{
    if (!mListBoxRCPtr)
        return QF_E_FAIL;
    LListBox& list = *mListBoxRCPtr;
    const RCPtr<LControlDescriptor>& d = list.GetDescriptor();
    const LLayoutDescriptor* skin = d && d->mLayoutRCPtr ? d->mLayoutRCPtr.Get() : nullptr;
    if (!skin)
        return 0;
    SizeLimit minimum, maximum;
    // Only a limit that the skin leaves at 0 is filled in; a minimum given by the skin stays. The
    // current limits are read first, so the one not being changed is written back as it was.
    if (skin->mXMinSize.mAbs == 0 || skin->mXMaxSize.mAbs == 0) {
        list.GetLimitPlacement(0, minimum, maximum);
        // The list becomes at least as wide as the combo box, in whole units: a width of 120.7
        // gives 120.
        if (skin->mXMinSize.mAbs == 0)
            minimum.mAbs = std::trunc(GetRect().width);
        list.SetLimitPlacement(0, minimum, maximum);
    }
    if (skin->mYMinSize.mAbs == 0 || skin->mYMaxSize.mAbs == 0) {
        list.GetLimitPlacement(1, minimum, maximum);
        // The default minimum height is one row, as an absolute size with no relative share.
        if (skin->mYMinSize.mAbs == 0) {
            minimum.mRel = 0;
            minimum.mAbs = list.GetRowHeight();
        }
        list.SetLimitPlacement(1, minimum, maximum);
    }
    list.GetLimitPlacement(1, minimum, maximum);
    // A maximum of 0 means the height is not limited, and then there is no snapping to whole items
    // here.
    if (maximum.mAbs > 0)
        list.SnapHeightToItems();
    return 0;
}

int32_t LComboBox::GetItemCount() const
{
    if (!mListBoxRCPtr) {
        AssertionFailure(kHeader, 68);
        return 0;
    }
    return mListBoxRCPtr->GetItemCount();
}

bool LComboBox::SetText(const String& text)
{
    // The comparison has to come before the label is set, since afterwards the two would be equal.
    // An unchanged text leaves the selection alone and returns false.
    const bool same = GetLabel() == text;
    LControl::SetText(text);
    if (same)
        return false;
    if (!mListBoxRCPtr) {
        AssertionFailure(kHeader, 152);
        SetSelectedIndex(-1);
        return true;
    }
    // The last item with that text, as the list's search from the end finds it.
    int32_t found = -1;
    for (int32_t i = mListBoxRCPtr->GetItemCount() - 1; i >= 0 && found < 0; --i) {
        const String item = mListBoxRCPtr->GetItemText(static_cast<uint32_t>(i));
        if (mCaseSensitive ? item == text : strcasecmp(item.GetCString(), text.GetCString()) == 0)
            found = i;
    }
    // With no match the index is -1, which clears the selection while the label keeps the new
    // text.
    SetSelectedIndex(found);
    return true;
}

int32_t LComboBox::SetSelectedIndex(int32_t index)
{
    if (!mListBoxRCPtr) {
        AssertionFailure(kFile, 216);
        mSelectedIndex = -1;
        return -1;
    }
    if (index < 0) {
        // Clearing leaves label and text box as they are, and this method posts no
        // NID_SELECTION_CHANGE for it.
        mSelectedIndex = -1;
        mListBoxRCPtr->DeselectAll();
        return -1;
    }
    const int32_t answer = mListBoxRCPtr->SelectRange(static_cast<uint32_t>(index), index, true);
    const int32_t previous = mSelectedIndex;
    // The list's answer may be an error code below -1; it is stored as -1, so mSelectedIndex holds
    // either an item index or -1.
    mSelectedIndex = answer >= -1 ? answer : -1;
    if (answer < 0)
        return mSelectedIndex;
    // The base's SetText is called on purpose. This class's own would search the list by text, and
    // with equal items at 0 and 2 a selection of 0 would jump to 2.
    LControl::SetText(mListBoxRCPtr->GetItemText(static_cast<uint32_t>(mSelectedIndex)));
    if (RCPtr<LControl> box = FindChildByName(String("textBox")))
        box->SetText(GetLabel());
    // Choosing the selected item again refreshes the texts but is not announced as a change.
    if (mSelectedIndex != previous)
        PostNotification("NID_SELECTION_CHANGE");
    return mSelectedIndex;
}

QFRESULT LComboBox::SetItemCount(uint32_t count)
{
    if (!mListBoxRCPtr) {
        AssertionFailure(kHeader, 77);
        return QF_E_FAIL;
    }
    const QFRESULT result = mListBoxRCPtr->SetItemCount(count);
    // After shrinking to 4 items the highest valid index is 3, so a selection of 4 or more is
    // dropped.
    if (mSelectedIndex >= static_cast<int32_t>(count))
        SetSelectedIndex(-1);
    // An open list is laid out again, because its height and direction depend on the item count.
    if (IsDropDownOpen())
        ShowDropDown(true);
    return result;
}

int32_t LComboBox::InsertItem(int32_t index, const RCPtr<LTaggableObject>& data)
{
    if (!data) {
        AssertionFailure(kFile, 269);
        return QF_E_INVALIDARG;
    }
    if (!mListBoxRCPtr) {
        AssertionFailure(kFile, 273);
        return QF_E_FAIL;
    }
    // A negative index is raised to 0 before the unsigned cast. The list returns the position it
    // used, and the code below works with that one.
    const int32_t at = mListBoxRCPtr->InsertItem(static_cast<uint32_t>(std::max(index, 0)), data);
    if (at < 0)
        return at;
    if (at != index)
        AssertionFailure(kFile, 281);
    // With item 3 selected, an insertion at 1 makes the index 4, while one at 5 leaves it at 3.
    // Without a selection, a new item whose text equals the label becomes the selected one.
    if (mSelectedIndex >= at)
        ++mSelectedIndex; // the selection stays on its item
    else if (mSelectedIndex < 0 && data->ToString() == GetLabel())
        SetSelectedIndex(at);
    return at;
}

int32_t LComboBox::AddItem(const String& text)
{
    return InsertItem(GetItemCount(), RCPtr<LTaggableObject>(new TextItem(text)));
}

int32_t LComboBox::ChooseLook()
{
    const uint32_t c = GetConditions();
    const bool hover = (c & kCondHover) != 0;
    const bool focused = HasOrContainsFocus();
    // The order of the tests sets the priority. Disabled gives 6 whatever else holds; an open list
    // gives 4, or 5 with hover; a closed one gives 0, plus 1 for focus and plus 2 for hover.
    if (!IsEnabled(true))
        return 6;
    if (mListBoxRCPtr && IsDropDownOpen()) // before Initialize found it: closed, silently
        return hover ? 5 : 4;
    if (hover)
        return focused ? 3 : 2;
    return focused ? 1 : 0;
}

QFRESULT LComboBox::UpdateLook()
{
    const int32_t look = ChooseLook();
    if (HasLook(look))
        SelectLook(look);
    return 0;
}

void LComboBox::OnConditionsChanged(const RCPtr<LConditionsParam>& p)
{
    LDropDownControl::OnConditionsChanged(p);
    // Only the step from released to pressed counts, so holding the button does not move the
    // stored point. It is kept relative to the list's corner, as ShowDropDown passes it to the
    // list's capture: pointer x 30 and list x 10 give 20.
    if (p && (p->conditions & kCondLeftDown) && !(p->previousConditions & kCondLeftDown) && mListBoxRCPtr) {
        mPressPosition = {p->pointerPosition.x - mListBoxRCPtr->GetRect().x,
                          p->pointerPosition.y - mListBoxRCPtr->GetRect().y};
    }
    UpdateLook();
}

bool LComboBox::IsDropDownOpen()
{
    if (!mListBoxRCPtr) {
        AssertionFailure(kHeader, 59);
        return false;
    }
    // A list that is visible but has no width or height counts as closed.
    return mListBoxRCPtr->IsVisible(false) && mListBoxRCPtr->GetRect().width > 0 &&
           mListBoxRCPtr->GetRect().height > 0;
}

QFRESULT LComboBox::ShowDropDown(bool open)
{
    if (!mListBoxRCPtr) {
        AssertionFailure(kFile, 365);
        return QF_E_FAIL;
    }
    LListBox& list = *mListBoxRCPtr;
    if (open && GetParent()) {
        // This goes out before the items are counted, so items that a listener adds while handling
        // it are included in the height.
        PostNotification("NID_DROPDOWN_OPENING");
        RCPtr<LRootWindow> window = GetTopLevelRootWindow();
        const double top = GetPositionInRoot().y, height = GetRect().height;
        const double windowHeight = window ? window->GetClientSize().y : 0;
        // Room on either side, less a margin of 5. In a window 600 high, a box at 400 with height
        // 30 has 165 below and 395 above.
        const double below = windowHeight - (top + height) - 5, above = top - 5;
        const double needed = double(list.GetItemCount()) * list.GetRowHeight();
        SizeLimit minimum, maximum;
        list.GetLimitPlacement(1, minimum, maximum);
        const RCPtr<LControlDescriptor>& d = list.GetDescriptor();
        const double skinMaximum = d && d->mLayoutRCPtr ? d->mLayoutRCPtr->mYMaxSize.mAbs : 0;
        // Up wins only if the items do not fit below and there is more room above. 20 items of 16
        // need 320, which exceeds 165, and 395 is more than 165, so the list opens upwards.
        const bool overflowAbove = needed > below && above > below;
        bool up;
        // With a maximum from the skin, that height decides instead: below if it fits there, else
        // above if it fits there, and only when neither side holds it does the item count decide.
        if (maximum.mAbs != 0 && skinMaximum > 0)
            up = skinMaximum <= below ? false : skinMaximum <= above ? true : overflowAbove;
        else
            up = overflowAbove;
        const double space = up ? above : below;
        // A skin maximum is cut to the room available. Without one, a limit is set only when the
        // items overflow: 320 needed in 395 gives 0, no limit, whereas 500 needed would give 395.
        maximum.mAbs = skinMaximum > 0 ? std::min(skinMaximum, space) : (needed > space ? space : 0);
        list.SetLimitPlacement(1, minimum, maximum);
        AxisPlacement position;
        bool docked = false;
        PlacementReference size;
        list.GetAxisPlacement(1, position, docked, size);
        position.mPosition.mKind = kRefParent;
        position.mPosition.mControlName = String();
        position.mPosition.mAbs = 0;
        // Opening upwards puts the list's bottom edge on the box's top edge, opening downwards its
        // top edge on the box's bottom edge. The anchor is the point on the list, mRel the point
        // on the box.
        position.mAnchor = up ? 1.0f : 0.0f;
        position.mPosition.mRel = up ? 0.0f : 1.0f;
        size.mAbs = std::min(needed, space);
        if (list.SetAxisPlacement(1, position, false, size))
            AssertionFailure(kFile, 425);
        list.SnapHeightToItems();
        // The lowest item showing the box's text, else the first.
        int32_t current = -1;
        for (int32_t i = list.GetItemCount() - 1; i >= 0; --i)
            if (list.GetItemText(static_cast<uint32_t>(i)) == GetLabel())
                current = i;
        if (list.GetItemCount() > 0) {
            list.SelectRange(static_cast<uint32_t>(std::max(current, 0)), -1, true);
            list.ScrollItemIntoView(static_cast<uint32_t>(std::max(current, 0)));
        }
    }
    // The list is shown only after it has been placed, filled and scrolled. Closing skips all of
    // that and comes straight here.
    list.SetVisible(open);
    if (open) {
        // If the button that opened the list is still held, the list takes over the mouse at the
        // stored press point, so the same press can go on inside it.
        if (list.IsMenuMode() && mLeftDown)
            list.SetCapture(1, {RoundToInt(mPressPosition.x), RoundToInt(mPressPosition.y)});
        // The focus passes into the list through this box: that is no press to close on.
        mFocusingDropDown = true;
        list.SetFocus(true);
        mFocusingDropDown = false;
    }
    return 0;
}

QFRESULT LComboBox::ProcessKey(const RCPtr<LKeyParam>& key)
{
    // Down and Return open only a closed list, and Escape closes only an open one. A key used here
    // returns 0, any other returns 1.
    if (!IsDropDownOpen() && (IsKey(key, kDown) || IsKey(key, kReturn))) {
        ShowDropDown(true);
        return 0;
    }
    if (IsDropDownOpen() && IsKey(key, kEscape)) {
        ShowDropDown(false);
        return 0;
    }
    return 1;
}

QFRESULT LComboBox::OnUnhandledChildKey(const RCPtr<LKeyParam>& key)
{
    if (IsKey(key, kEscape))
        ShowDropDown(false);
    return 0; // the open list's keys stop here
}

NotificationHandlerResultCode LComboBox::OnListVisibilityChange(const RCPtr<LNotificationDistributor>&,
                                                                const ConstRCPtr<LNotification>&)
{
    // Looks 4 and 5 depend on the list being open, so showing or hiding it calls for a new choice.
    UpdateLook();
    return 0;
}

NotificationHandlerResultCode LComboBox::OnListItemActivated(const RCPtr<LNotificationDistributor>&,
                                                             const ConstRCPtr<LNotification>&)
{
    SetSelectedIndex(mListBoxRCPtr ? mListBoxRCPtr->GetSelectedIndex() : -1);
    return 1;
}

NotificationHandlerResultCode LComboBox::OnTextBoxForward(const RCPtr<LNotificationDistributor>&,
                                                          const ConstRCPtr<LNotification>& n)
{
    // Name and payload are passed on unchanged, so a listener can subscribe to the combo box
    // instead of its text box.
    PostNotification(n->GetName(), n->GetPayload());
    return 0;
}

NotificationHandlerResultCode LComboBox::OnTextBoxValidated(const RCPtr<LNotificationDistributor>&,
                                                            const ConstRCPtr<LNotification>& n)
{
    if (auto* p = dynamic_cast<LTextValidationParams*>(n->GetPayload().Get())) {
        // The validated text is looked up under the same case rule as in SetText; a text that is
        // not in the list clears the selection.
        const int32_t found = mListBoxRCPtr ? mListBoxRCPtr->FindItemByText(p->mText, mCaseSensitive) : -1;
        SetSelectedIndex(found);
    } else {
        AssertionFailure(kFile, 176);
    }
    // Posted after the selection is updated, so a listener reads the new index. It goes out even
    // when the payload was of another type.
    PostNotification("NID_TEXTBOX_VALIDATED", n->GetPayload());
    return 0;
}

NotificationHandlerResultCode LComboBox::OnTextBoxFocusChange(const RCPtr<LNotificationDistributor>&,
                                                              const ConstRCPtr<LNotification>& n)
{
    auto* p = dynamic_cast<LConditionsParam*>(n->GetPayload().Get());
    // Only gaining the focus, with the bit clear before and set now, closes the list; losing it
    // does nothing here.
    if (!p)
        AssertionFailure(kFile, 203);
    else if ((p->conditions & kCondHasFocus) && !(p->previousConditions & kCondHasFocus))
        ShowDropDown(false);
    return 0;
}

void LComboBox::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                    const ConstRCPtr<LNotification>& notification)
{
    // What this class's table handles stops here; the rest, and what arrives before creation, goes
    // to the drop-down base.
    if (IsCreated() && mComboHandlerRCPtr && notification && mComboHandlerRCPtr->Handle(source, notification))
        return;
    LDropDownControl::ReceiveNotification(source, notification);
}

QFRESULT LComboBox::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    // Both tables are asked to drop the entry, since a subscription may have been made at either
    // level.
    if (mComboHandlerRCPtr)
        mComboHandlerRCPtr->Remove(distributor, InternNotificationName(name));
    return LDropDownControl::Unsubscribe(distributor, name);
}

} // namespace QF
