/*
 * Binds a set of test modules to a panel and treats them as one module. Initialize collects them
 * and AddTestModule subscribes to their result notifications; when one arrives,
 * ReceiveNotification calls the OnSubModuleTestResult hook and posts this view's own result, which
 * a parent view handles the same way. The result is worked out from mSubModules on each request,
 * not stored. mSubscribedModules records which sources count as bound, and Uninitialize drops the
 * subscriptions before the panel is uninitialized.
 */
#include "UI/TestAppCommon/TestModuleView.h"

#include "QFFramework/Notification/Notification.h"
#include "QFFramework/ObjectBase/Assert.h"

#include <cstring>
#include <vector>

namespace QF {

namespace {
constexpr const char* kFile = "UI/TestAppCommon/TestModuleView";
}

QFRESULT LTestModuleView::Initialize()
{
    const QFRESULT result = LPanel::Initialize();
    if (result < 0) {
        AssertionFailure(kFile, 25);
        return result;
    }
    RCPtrArray<ITestModule, 1u, 0u> collected;
    CollectSubModules(collected);
    for (int32_t i = 0; i < collected.GetCount(); ++i)
        AddTestModule(collected.GetData()[i]);
    return result;
}

QFRESULT LTestModuleView::Uninitialize()
{
    RemoveAllTestModules();
    return LPanel::Uninitialize();
}

ITestModule::TestResult LTestModuleView::GetTestResult()
{
    return AggregateUITargetResults(mSubModules);
}

void LTestModuleView::ResetTestResults()
{
    // Loops over a local array, since a module's reset can send a result notification back into
    // this view while the loop runs.
    const RCPtrArray<ITestModule, 1u, 0u> modules = mSubModules;
    for (int32_t i = 0; i < modules.GetCount(); ++i)
        if (ITestModule* module = modules.GetData()[i].Get())
            module->ResetTestResults();
    PostTestResult(Variant());
}

// A nested LTestModuleView that reports Failed is reset whole, including its modules that had
// passed, unless it overrides ResetTestResults.
void LTestModuleView::ResetFailedSubtests()
{
    const RCPtrArray<ITestModule, 1u, 0u> modules = mSubModules;
    for (int32_t i = 0; i < modules.GetCount(); ++i)
        if (ITestModule* module = modules.GetData()[i].Get())
            if (module->GetTestResult() == Failed)
                module->ResetTestResults();
}

QFRESULT LTestModuleView::AddTestModule(const RCPtr<ITestModule>& module)
{
    if (mSubModules.Add(module) < 0) {
        AssertionFailure(kFile, 63);
        return QF_E_FAIL;
    }
    return SubscribeTestModule(module);
}

QFRESULT LTestModuleView::RemoveTestModule(const RCPtr<ITestModule>& module)
{
    int32_t index = -1;
    for (int32_t i = 0; i < mSubModules.GetCount() && index < 0; ++i)
        if (mSubModules.GetData()[i].Get() == module.Get())
            index = i;
    if (index < 0)
        return 1;
    // Unsubscribes before removing, so an error here returns with the module still listed. A
    // result of 1, meaning it was not subscribed, is no error and the removal goes on.
    const QFRESULT result = UnsubscribeTestModule(module);
    if (result < 0) {
        AssertionFailure(kFile, 77);
        return result;
    }
    const int32_t left = mSubModules.RemoveRange(index, 1);
    if (left < 0)
        AssertionFailure(kFile, 80);
    return left;
}

QFRESULT LTestModuleView::RemoveAllTestModules()
{
    const RCPtrArray<ITestModule, 1u, 0u> modules = mSubModules;
    for (int32_t i = 0; i < modules.GetCount(); ++i)
        if (UnsubscribeTestModule(modules.GetData()[i]) < 0)
            AssertionFailure(kFile, 91);
    return mSubModules.RemoveAll() < 0 ? QF_E_FAIL : 0;
}

QFRESULT LTestModuleView::SubscribeTestModule(const RCPtr<ITestModule>& module)
{
    const LNotificationDistributor* distributor = module.Get();
    // Null is never inserted, so a null module passes this test and is turned away by the next
    // one.
    if (mSubscribedModules.count(distributor))
        return 1;
    if (!module)
        return QF_E_INVALIDARG;
    if (!LNotificationClient::Subscribe(RCPtr<LNotificationDistributor>(module.Get()),
                                        kNID_NEW_TEST_MODULE_TEST_RESULT))
        return QF_E_FAIL;
    mSubscribedModules.insert(distributor);
    return 0;
}

QFRESULT LTestModuleView::UnsubscribeTestModule(const RCPtr<ITestModule>& module)
{
    const LNotificationDistributor* distributor = module.Get();
    if (!module || !mSubscribedModules.count(distributor))
        return 1;
    // Erased before the call, so results from this module are no longer taken as a bound module's
    // even if unsubscribing fails.
    mSubscribedModules.erase(distributor);
    return LNotificationClient::Unsubscribe(RCPtr<LNotificationDistributor>(module.Get()),
                                            kNID_NEW_TEST_MODULE_TEST_RESULT);
}

void LTestModuleView::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                          const ConstRCPtr<LNotification>& notification)
{
    if (notification && std::strcmp(notification->GetName(), kNID_NEW_TEST_MODULE_TEST_RESULT) == 0 &&
        mSubscribedModules.count(source.Get())) {
        // The payload is not read: the view re-evaluates its modules.
        OnSubModuleTestResult(RCPtr<ITestModule>(dynamic_cast<ITestModule*>(source.Get())));
        PostTestResult(Variant());
        return;
    }
    LPanel::ReceiveNotification(source, notification);
}

QFRESULT LTestModuleView::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    // Keeps the set in step when a subscription is ended by a route other than
    // UnsubscribeTestModule; a null name goes straight to the panel.
    if (name && std::strcmp(name, kNID_NEW_TEST_MODULE_TEST_RESULT) == 0)
        mSubscribedModules.erase(distributor.Get());
    return LPanel::Unsubscribe(distributor, name);
}

void LTestModuleView::CollectSubModules(RCPtrArray<ITestModule, 1u, 0u>& modules)
{
    // Whatever the array held is dropped. Modules inside a nested test view are collected along
    // with that view itself, unless a derived class overrides this.
    modules.RemoveAll();
    std::vector<RCPtr<LControl>> descendants;
    ForEachDescendant(descendants);
    for (const RCPtr<LControl>& control : descendants)
        if (auto* module = dynamic_cast<ITestModule*>(control.Get()))
            modules.Add(RCPtr<ITestModule>(module));
}

void LTestModuleView::OnSubModuleTestResult(const RCPtr<ITestModule>&) {}

} // namespace QF
