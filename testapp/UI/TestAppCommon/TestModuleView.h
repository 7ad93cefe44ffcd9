#pragma once

// The base of every test view: a panel the skin fills that is also a test
// module. Its result is the combination of its sub-modules' results; a
// sub-module's new result makes it re-evaluate and announce its own.

#include "Controls/Panel.h"
#include "TestAppCommon/TestModule.h"

namespace QF {

class LTestModuleView : public LPanel, public ITestModule
{
public:
    using LPanel::LPanel;

    QFRESULT Initialize() override;
    TestResult GetTestResult() override;
    void ResetTestResults() override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;

protected:
    // The modules whose results make this view's; none in the base.
    virtual void CollectSubModules(RCPtrArray<ITestModule, 1u, 0u>& modules);
    virtual void OnSubModuleTestResult(const RCPtr<ITestModule>& module);

    RCPtrArray<ITestModule, 1u, 0u> mSubModules;
};

} // namespace QF
