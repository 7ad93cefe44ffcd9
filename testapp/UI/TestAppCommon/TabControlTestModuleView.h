#pragma once

// A test view whose pages are the tabs of its "tabControl": it binds its
// pages, shows each page's result on its tab button, moves on to the next
// page that still needs testing when one passes, and lets the operator move
// between the tab buttons and the content of the selected page.

#include "QFFramework/Controls/TabControl.h"
#include "QFFramework/Notification/NotificationHandler.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "UI/TestAppCommon/TestModuleView.h"

namespace QF {

class LTabControlTestModuleView : public LTestModuleView
{
public:
    using LTestModuleView::LTestModuleView;
    ~LTabControlTestModuleView() override;

    QFRESULT Initialize() override;
    void OnAttachedToRootWindow() override;
    QFRESULT OnUnhandledChildKey(const RCPtr<LKeyParam>& key) override;
    // Focus navigation: a Ctrl request inside the page returns to the tab
    // buttons; among the buttons of a top-level view it leaves the view as
    // a plain Tab; everything else is the panel's.
    QFRESULT OnUnhandledKey(const RCPtr<LKeyParam>& key) override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

    // Each tab button shows its page's result, + 4 on the selected page
    // while the operator works inside it.
    virtual void RefreshTabStates();
    // The first page with result 0, 1 or 4, entered.
    virtual void FocusFirstIncompletePage();
    // The same search after the given page (from the first for null).
    virtual void FocusNextIncompletePage(const RCPtr<ITestModule>& module);
    void ReturnFocusToTabs();
    RCPtr<LTabControl> EnsureTabControl();

    template <class T> RCPtr<T> GetPageTestModule(const String& name)
    {
        if (!EnsureTabControl()) {
            AssertionFailure(kTabViewFile, 72);
            return nullptr;
        }
        const RCPtr<LControl> page = mTabControl->GetPage(name);
        if (!page) {
            AssertionFailure(kTabViewFile, 74);
            return nullptr;
        }
        T* module = dynamic_cast<T*>(page.Get());
        if (!module)
            AssertionFailure(kTabViewFile, 76);
        return RCPtr<T>(module);
    }
    template <class T> RCPtr<T> GetPageTestModule(int32_t index)
    {
        if (!EnsureTabControl()) {
            AssertionFailure(kTabViewFile, 85);
            return nullptr;
        }
        const RCPtr<LControl> page =
            index >= 0 && index < mTabControl->GetTabCount() ? mTabControl->GetPageAt(index) : nullptr;
        if (!page) {
            AssertionFailure(kTabViewFile, 87);
            return nullptr;
        }
        T* module = dynamic_cast<T*>(page.Get());
        if (!module)
            AssertionFailure(kTabViewFile, 89);
        return RCPtr<T>(module);
    }

protected:
    static constexpr const char* kTabViewFile = "UI/TestAppCommon/TabControlTestModuleView";
    // The pages, in page order: not every descendant.
    void CollectSubModules(RCPtrArray<ITestModule, 1u, 0u>& modules) override;
    void OnSubModuleTestResult(const RCPtr<ITestModule>& module) override;

    RCPtr<LTabControl> mTabControl;

private:
    NotificationHandlerResultCode OnTabBecomingUnselected(const RCPtr<LNotificationDistributor>& source,
                                                          const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnTabButtonClicked(const RCPtr<LNotificationDistributor>& source,
                                                     const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnTabButtonFocusChanged(const RCPtr<LNotificationDistributor>& source,
                                                          const ConstRCPtr<LNotification>& notification);
    void EnterPage(int32_t index);

    RCPtr<LNotificationHandler<LTabControlTestModuleView>> mTabHandler;
};

} // namespace QF
