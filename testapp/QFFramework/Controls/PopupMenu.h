#pragma once

// The pop-up and context menu: a checked list whose rows show a copy of a
// menu descriptor. It opens at the pointer inside the window, opens a
// submenu after the pointer rests on its item for more than 250 ms (or on
// Right), and on activation posts "NID_ITEM_ACTIVATED", hands the command
// named by the item's id to its owner and closes the whole chain.

#include "QFFramework/Controls/CheckedListBox.h"
#include "QFFramework/Controls/MenuDescriptor.h"

namespace QF {

class LPopupMenu : public LCheckedListBox
{
public:
    using LListBox::GetItemState;
    using LListBox::SetItemState;

    LPopupMenu(const RCPtr<LControl>& parent, const String& name);
    ~LPopupMenu() override;

    // ---- Control base ----
    QFRESULT Initialize() override;
    QFRESULT OnCreated() override;
    QFRESULT SetFocus(bool forward) override;
    void OnConditionsChanged(const RCPtr<LConditionsParam>& p) override;
    // Presses never move the focus into a menu.
    QFRESULT RequestFocus(const RCPtr<LControl>&) override { return 0; }
    QFRESULT ProcessKey(const RCPtr<LKeyParam>& key) override;
    void ProcessIdle() override;
    void OnLeftButtonUp(const RCPtr<LMouseButtonParam>& p) override;
    // A drag leaving the menu moves on to the combo menu or the menu of the
    // chain under the pointer.
    void OnMouseMoveHook(const RCPtr<LPointWithModifiersParam>& p) override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

    // ---- List box ----
    void OnSelectionChanged() override;
    void OnItemActivated() override;
    QFRESULT CreateItemControl() override;
    QFRESULT BindItemControl(int32_t index, int32_t& row) override;
    double GetContentHeight() override;
    bool IsItemSelectable(int32_t index) override;
    // A menu keeps its order.
    QFRESULT SwapItemStates(int32_t, int32_t) override { return QF_E_NOTIMPL; }
    int32_t MeasureItemWidth(uint32_t index) override;

    // ---- Content ----
    QFRESULT SetMenu(const RCPtr<LMenuDescriptor>& menu);
    const RCPtr<LMenuDescriptor>& GetMenu() const { return mMenu; }
    QFRESULT SetNotificationTarget(LNotificationReceiver* target);
    LNotificationReceiver* GetNotificationTarget();
    bool HasNotificationTarget() const { return mTarget != nullptr; }
    RCPtr<LMenuItemUpdater> GetItemUpdater();
    void SetItemUpdater(const RCPtr<LMenuItemUpdater>& updater) { mItemUpdater = updater; }
    QFRESULT GetItemState(int32_t index, MenuItemState& state);
    QFRESULT SetItemState(int32_t index, const MenuItemState& state);
    void RefreshItemStates();
    QFRESULT RebuildItems();
    QFRESULT ResolveHotKeyLabels(const RCPtr<LMenuDescriptor>& menu);
    QFRESULT FitSize();
    int32_t GetSeparatorHeight() const { return mSeparatorHeight; }
    int32_t GetItemExtraWidth() const { return mItemExtraWidth; }

    // ---- Opening, submenus, closing ----
    QFRESULT ShowAtPointer();
    QFRESULT Close();
    void CloseSubmenus();
    QFRESULT OpenSubmenu(int32_t index);
    QFRESULT SetSubmenuItems(int32_t index);
    bool CanClose() const { return mTransient && !mClosing; }
    void SetTransient(bool transient) { mTransient = transient; }
    const RCPtr<LPopupMenu>& GetSubmenu() const { return mSubmenu; }
    bool IsHoverTimerActive() const { return mHoverTimerActive; }
    bool IsInMenuChain(const LPopupMenu* menu) const;

    NotificationHandlerResultCode OnItemHoverChanged(const RCPtr<LNotificationDistributor>& source,
                                                     const ConstRCPtr<LNotification>& n);

protected:
    bool TakesLookIcons() const override { return false; }

private:
    LPopupMenu* ParentMenu() const;
    void StartHoverTimer();
    void StopHoverTimer();
    void SyncParentSelection();
    void ActivateItem(const RCPtr<LMenuItemDescriptor>& item);
    void ActivateSelected();
    QFRESULT LoadMenuFromStringTable();
    void ApplyOpenSizes();

    RCPtr<LNotificationHandler<LPopupMenu>> mNotificationHandler;
    RCPtr<LMenuDescriptor> mMenu;
    RCPtr<LPopupMenu> mSubmenu;
    RCPtr<LMenuItemDescriptor> mPendingItem;
    LNotificationReceiver* mTarget = nullptr; // held by mTargetRef
    RCPtr<LRefCountedObject> mTargetRef;
    RCPtr<LMenuItemUpdater> mItemUpdater;
    bool mHoverTimerActive = false;
    uint32_t mHoverStart = 0;
    bool mFocusFromSubmenu = false;
    bool mTransient = true;
    bool mClosing = false;
    int32_t mSeparatorHeight = 0;
    int32_t mSeparatorCount = 0;
    int32_t mItemExtraWidth = -1;
    bool mOpenAxesKnown = false;
    bool mOpenAxis[2] = {false, false};
};

} // namespace QF
