/*
 * Computes the group's result with the serial test's module left out of the list that is
 * aggregated.
 */
#include "UI/SystemTestsView.h"

namespace QF {

ITestModule::TestResult LSystemTestsView::GetTestResultWithoutSerialTest()
{
    const RCPtr<ISerialTest> serial = GetSerialTest();
    const ITestModule* serialModule = dynamic_cast<ITestModule*>(serial.Get());
    RCPtrArray<ITestModule, 1u, 0u> others;
    bool removed = false;
    for (int32_t i = 0; i < mSubModules.GetCount(); ++i) {
        const RCPtr<ITestModule>& module = mSubModules.GetData()[i];
        // Compared by address, and only the first match is dropped; without a serial page all
        // modules count.
        if (!removed && serialModule && module.Get() == serialModule) {
            removed = true;
            continue;
        }
        others.Add(module);
    }
    return AggregateUITargetResults(others);
}

} // namespace QF
