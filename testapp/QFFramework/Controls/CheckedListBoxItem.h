#pragma once

// A list row with a "checkBox" button child that acts as part of the row:
// it never takes the focus, shows the row's tool tip, gives the row its
// hover look while the pointer is over it and, on request, takes the row's
// look. What it shows (value, image, visibility) is set by the list.

#include "QFFramework/Controls/Button.h"
#include "QFFramework/Controls/ListBoxItem.h"
#include "QFFramework/Notification/NotificationHandler.h"

namespace QF {

class LBitmap;

class LCheckedListBoxItem : public LListBoxItem
{
public:
    // An item of a checked list: the list item's fields, its check flag and
    // its own check image.
    struct CheckedListItemState : ListItemState
    {
        bool mChecked = false;
        RCPtr<LBitmap> mCheckImageRCPtr;
    };

    LCheckedListBoxItem(const RCPtr<LControl>& parent, const String& name);
    ~LCheckedListBoxItem() override;

    QFRESULT Initialize() override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

    // The row's look, and the check box's too when it follows the row; 1, or
    // 0 after a refused look.
    virtual int32_t SetActiveLookWithCheckBox(int32_t look);

    RCPtr<LButton> GetCheckBox() const;
    void SetCheckBoxAutoValueSet(bool on);
    void SetCheckBoxValue(bool on);
    QFRESULT SetCheckBoxImage(const RCPtr<LBitmap>& bitmap);
    void SetCheckBoxVisible(bool visible);
    int32_t SetCheckBoxActiveLook(int32_t look);
    void SetCheckBoxFollowsLook(bool follows) { mCheckBoxFollowsLook = follows; }
    bool CheckBoxFollowsLook() const { return mCheckBoxFollowsLook; }

    NotificationHandlerResultCode OnCheckBoxHoverChange(const RCPtr<LNotificationDistributor>& source,
                                                        const ConstRCPtr<LNotification>& notification);

protected:
    RCPtr<LNotificationHandler<LCheckedListBoxItem>> mCheckedItemHandlerRCPtr;
    bool mCheckBoxFollowsLook = false;
};

} // namespace QF
