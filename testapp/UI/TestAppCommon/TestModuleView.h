#pragma once

// The base of every test view: a panel the skin fills that is also a test
// module. It binds the test modules among its descendants; its result is
// the combination of theirs, and a bound module's new result makes it
// re-evaluate and announce its own, so results climb through nested views.

#include "Controls/Panel.h"
#include "TestAppCommon/TestModule.h"
#include "Utilities/Storage/StringT.h"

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

// Reaching controls through paths of control names.
namespace UIUtils {
// Null for an empty path or a name not found on the way.
RCPtr<LControl> FindChildControl(const RCPtr<LControl>& root, const StringArrayT& path);
// The first name must not be empty; later empty names are left out.
StringArrayT MakeControlPath(const char* a, const char* b = nullptr, const char* c = nullptr,
                             const char* d = nullptr, const char* e = nullptr);
// "a/b/c"; the walk ends at the first empty segment (a leading "/" gives
// the root itself); null for an empty text.
RCPtr<LControl> FindControlByPath(const RCPtr<LControl>& root, const String& path);
// The names joined with "/"; a missing first name gives a leading "/".
String JoinControlPath(const StringArrayT& names);
} // namespace UIUtils

} // namespace QF
