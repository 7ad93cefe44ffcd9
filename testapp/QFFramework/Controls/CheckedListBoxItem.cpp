/*
 * Makes a check box behave as a part of its list row. Initialize subscribes to the box's hover
 * changes, which are turned into a forced hover on the row, and the setters pass value, image,
 * visibility and look down to the box. The box is looked up by name on each call instead of being
 * stored. A row without the box still initialises, but setters called on it report an assertion
 * and change nothing.
 */
#include "QFFramework/Controls/CheckedListBoxItem.h"

#include "QFFramework/ObjectBase/Assert.h"

namespace QF {

namespace {
constexpr const char* kFile = "Controls/CheckedListBoxItem.cpp";
constexpr const char* kHeader = "Controls/CheckedListBoxItem.h";
} // namespace

LCheckedListBoxItem::LCheckedListBoxItem(const RCPtr<LControl>& parent, const String& name)
    : LListBoxItem(parent, name)
{
}

LCheckedListBoxItem::~LCheckedListBoxItem()
{
    mCheckedItemHandlerRCPtr = nullptr;
}

QFRESULT LCheckedListBoxItem::Initialize()
{
    const QFRESULT result = LListBoxItem::Initialize();
    mCheckedItemHandlerRCPtr = new LNotificationHandler<LCheckedListBoxItem>(this);
    RCPtr<LControl> box = FindChildByName(String("checkBox"));
    if (!box)
        return result;
    if (mCheckedItemHandlerRCPtr->Subscribe(&LCheckedListBoxItem::OnCheckBoxHoverChange,
                                            RCPtr<LNotificationDistributor>(box.Get()),
                                            InternNotificationName("NID_HOVER_CONDITION_CHANGE")) < 0)
        AssertionFailure(kFile, 34);
    box->SetNotFocusable(true);
    box->SetUseParentToolTip(true);
    return result;
}

void LCheckedListBoxItem::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                              const ConstRCPtr<LNotification>& notification)
{
    // Before creation, or before Initialize has made the table, notifications go straight to the
    // base.
    if (IsCreated() && mCheckedItemHandlerRCPtr && notification &&
        mCheckedItemHandlerRCPtr->Handle(source, notification))
        return;
    LListBoxItem::ReceiveNotification(source, notification);
}

QFRESULT LCheckedListBoxItem::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    if (mCheckedItemHandlerRCPtr)
        mCheckedItemHandlerRCPtr->Remove(distributor, InternNotificationName(name));
    return LListBoxItem::Unsubscribe(distributor, name);
}

NotificationHandlerResultCode
LCheckedListBoxItem::OnCheckBoxHoverChange(const RCPtr<LNotificationDistributor>&,
                                           const ConstRCPtr<LNotification>& notification)
{
    auto* p = dynamic_cast<LConditionsParam*>(notification->GetPayload().Get());
    if (!p) {
        AssertionFailure(kFile, 45);
        return 0;
    }
    // The condition bits before and after are compared. Entering the box gives before false and
    // now true, which forces the row's hover; leaving gives the reverse and releases it. Equal
    // bits are unexpected, since the notification stands for a change.
    const bool before = (p->previousConditions & kCondHover) != 0;
    const bool now = (p->conditions & kCondHover) != 0;
    if (before == now)
        AssertionFailure(kFile, 53);
    SetForcedHover(now && !before);
    return 0;
}

RCPtr<LButton> LCheckedListBoxItem::GetCheckBox() const
{
    RCPtr<LControl> child = FindChildByName(String("checkBox"));
    auto* button = dynamic_cast<LButton*>(child.Get());
    // A missing child and a child that is no LButton end the same way, in an assertion and null,
    // so callers test the result.
    if (!button) {
        AssertionFailure(kHeader, 106);
        return nullptr;
    }
    return RCPtr<LButton>(button);
}

int32_t LCheckedListBoxItem::SetActiveLookWithCheckBox(int32_t look)
{
    // The row's own look is set first; if it is refused, the check box keeps its look and 0 is
    // returned.
    if (LControl::SelectLook(look) < 0) {
        AssertionFailure(kFile, 72);
        return 0;
    }
    // For an uncreated row, or when the box does not follow, the row's look alone decides the
    // result.
    if (!IsCreated() || !mCheckBoxFollowsLook)
        return 1;
    RCPtr<LButton> box = GetCheckBox();
    if (!box) {
        AssertionFailure(kFile, 68);
        return 1;
    }
    if (box->SelectLook(look) < 0) {
        AssertionFailure(kFile, 72);
        return 0;
    }
    return 1;
}

void LCheckedListBoxItem::SetCheckBoxAutoValueSet(bool on)
{
    if (RCPtr<LButton> box = GetCheckBox())
        box->SetAutoValueSet(on);
}

void LCheckedListBoxItem::SetCheckBoxValue(bool on)
{
    // These two values fall on either side of the 0.5 at which the list's OnCheckBox reads a value
    // as checked.
    if (RCPtr<LButton> box = GetCheckBox())
        box->SetValue(on ? 1.0 : 0.0);
}

QFRESULT LCheckedListBoxItem::SetCheckBoxImage(const RCPtr<LBitmap>& bitmap)
{
    RCPtr<LControl> box = FindChildByName(String("checkBox"));
    if (!box) {
        AssertionFailure(kHeader, 50);
        return 0;
    }
    // The bitmap goes into each look the box has, so it stays in place when the box changes its
    // look.
    for (int32_t i = static_cast<int32_t>(box->GetLookCount()) - 1; i >= 0; --i)
        if (RCPtr<LLook> look = box->GetLook(i))
            look->SetBitmap(bitmap); // null clears a spare row's image

    return 0;
}

void LCheckedListBoxItem::SetCheckBoxVisible(bool visible)
{
    if (RCPtr<LButton> box = GetCheckBox())
        box->SetVisible(visible);
}

int32_t LCheckedListBoxItem::SetCheckBoxActiveLook(int32_t look)
{
    // Before creation the look is not passed on, yet the answer is 1, as in
    // SetActiveLookWithCheckBox.
    if (!IsCreated())
        return 1;
    RCPtr<LButton> box = GetCheckBox();
    if (!box) {
        AssertionFailure(kFile, 82);
        return 1;
    }
    return box->SelectLook(look);
}

} // namespace QF
