#pragma once

// The base of every test view: a panel the skin fills that is also a test
// module. It binds the test modules among its descendants; its result is
// the combination of theirs, and a bound module's new result makes it
// re-evaluate and announce its own, so results climb through nested views.

#include "QFFramework/Controls/Panel.h"
#include "Engine/TestAppCommon/TestModule.h"

#include <set>

namespace QF {

class LTestModuleView : public LPanel, public ITestModule
{
public:
    using LPanel::LPanel;

    QFRESULT Initialize() override;
    QFRESULT Uninitialize() override;
    TestResult GetTestResult() override;
    // Resets every bound module, then announces the view's result.
    void ResetTestResults() override;
    // Resets the bound modules that failed; announces nothing itself.
    virtual void ResetFailedSubtests();
    // Appends and subscribes once per module (1 when already subscribed).
    virtual QFRESULT AddTestModule(const RCPtr<ITestModule>& module);
    // 1 when not bound; else the number still bound.
    virtual QFRESULT RemoveTestModule(const RCPtr<ITestModule>& module);
    virtual QFRESULT RemoveAllTestModules();
    RCPtrArray<ITestModule, 1u, 0u> GetTestModules() const { return mSubModules; }

    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

protected:
    // Every descendant that is a test module, depth first in child order.
    virtual void CollectSubModules(RCPtrArray<ITestModule, 1u, 0u>& modules);
    // Null when the announcing distributor is no test module.
    virtual void OnSubModuleTestResult(const RCPtr<ITestModule>& module);

    RCPtrArray<ITestModule, 1u, 0u> mSubModules;

private:
    QFRESULT SubscribeTestModule(const RCPtr<ITestModule>& module);
    QFRESULT UnsubscribeTestModule(const RCPtr<ITestModule>& module);

    // The modules whose result notification this view is subscribed to.
    std::set<const LNotificationDistributor*> mSubscribedModules;
};

} // namespace QF
