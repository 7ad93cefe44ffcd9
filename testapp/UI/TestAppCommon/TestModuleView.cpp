#include "TestAppCommon/TestModuleView.h"

#include "Notification/Notification.h"

#include <cstring>

namespace QF {

QFRESULT LTestModuleView::Initialize()
{
    const QFRESULT result = LPanel::Initialize();
    if (result < 0)
        return result;
    mSubModules.RemoveAll();
    CollectSubModules(mSubModules);
    for (int32_t i = 0; i < mSubModules.GetCount(); ++i)
        if (ITestModule* module = mSubModules.GetData()[i].Get())
            Subscribe(RCPtr<LNotificationDistributor>(module), kNID_NEW_TEST_MODULE_TEST_RESULT);
    return result;
}

ITestModule::TestResult LTestModuleView::GetTestResult()
{
    return AggregateUITargetResults(mSubModules);
}

void LTestModuleView::ResetTestResults()
{
    for (int32_t i = 0; i < mSubModules.GetCount(); ++i)
        if (ITestModule* module = mSubModules.GetData()[i].Get())
            module->ResetTestResults();
    PostTestResult(Variant());
}

void LTestModuleView::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                          const ConstRCPtr<LNotification>& notification)
{
    if (notification && std::strcmp(notification->GetName(), kNID_NEW_TEST_MODULE_TEST_RESULT) == 0) {
        for (int32_t i = 0; i < mSubModules.GetCount(); ++i) {
            const RCPtr<ITestModule>& module = mSubModules.GetData()[i];
            if (module && static_cast<LNotificationDistributor*>(module.Get()) == source.Get()) {
                OnSubModuleTestResult(module);
                PostTestResult(Variant());
                return;
            }
        }
    }
    LPanel::ReceiveNotification(source, notification);
}

void LTestModuleView::CollectSubModules(RCPtrArray<ITestModule, 1u, 0u>&) {}

void LTestModuleView::OnSubModuleTestResult(const RCPtr<ITestModule>&) {}

} // namespace QF
