#pragma once

// Tabs from the skin: the children of "buttonHolder" are the tab buttons,
// those of "pageHolder" the pages, pair i sharing one name. Exactly one
// page shows; a click on a button selects its tab and focuses its page.

#include "QFFramework/Controls/Panel.h"
#include "QFFramework/Notification/NotificationHandler.h"

namespace QF {

class LTabControl : public LPanel
{
public:
    using LPanel::LPanel;
    ~LTabControl() override;

    QFRESULT Initialize() override;
    QFRESULT ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor) override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

    virtual int32_t GetTabCount() const;
    virtual int32_t FindTabIndex(const String& name) const;
    virtual int32_t GetSelectedTabIndex() const { return FindTabIndex(mSelectedTabName); }
    virtual RCPtr<LControl> GetSelectedPage() const;
    virtual const String& GetSelectedTabName() const { return mSelectedTabName; }
    virtual RCPtr<LControl> GetPageAt(int32_t index) const;
    virtual RCPtr<LControl> GetPage(const String& name) const;
    virtual RCPtr<LControl> GetTabButtonAt(int32_t index) const;
    virtual RCPtr<LControl> GetTabButton(const String& name) const;
    virtual QFRESULT SelectTabAt(int32_t index);
    virtual QFRESULT SelectTab(const String& name);
    virtual void OnTabSelected(int32_t) {}

    NotificationHandlerResultCode OnTabButtonClicked(const RCPtr<LNotificationDistributor>& source,
                                                     const ConstRCPtr<LNotification>& notification);

private:
    RCPtr<LNotificationHandler<LTabControl>> mTabHandlerRCPtr;
    RCPtr<LControl> mButtonHolderRCPtr;
    RCPtr<LControl> mPageHolderRCPtr;
    String mSelectedTabName;
};

} // namespace QF
