#include "Engine/TestAppCommon/TestModule.h"

#include "QFFramework/Notification/Notification.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/ParameterizedModule.h"
#include "Engine/TestAppCommon/RootModuleEngine.h"

namespace QF {

namespace {
constexpr const char* kFile = "Engine/TestAppCommon/TestModule";
} // namespace

QFRESULT ITestModule::PostTestResult(const Variant& detail)
{
    RCPtr<LRefCountedObject> payload(new LTestResultNotificationData(GetTestResult(), detail));
    return Post(LNotification::Create(kNID_NEW_TEST_MODULE_TEST_RESULT, payload));
}

bool CombineTestResults(const Array<ITestModule::TestResult>& results, ITestModule::TestResult& combined)
{
    if (results.GetCount() == 0)
        return false;
    bool failed = false;
    bool unfinished = false;
    for (int32_t i = 0; i < results.GetCount(); ++i) {
        switch (results.GetData()[i]) {
        case ITestModule::Failed:
            failed = true;
            break;
        case ITestModule::Passed:
            break;
        case ITestModule::Untested:
        case ITestModule::Testing:
        case ITestModule::Inconclusive:
            unfinished = true;
            break;
        default:
            AssertionFailure(kFile, 94);
            unfinished = true;
            break;
        }
    }
    combined = failed ? ITestModule::Failed : unfinished ? ITestModule::Untested : ITestModule::Passed;
    return true;
}

ITestModule::TestResult AggregateUITargetResults(const RCPtrArray<ITestModule, 1u, 0u>& modules)
{
    Array<ITestModule::TestResult> results;
    for (int32_t i = 0; i < modules.GetCount(); ++i) {
        ITestModule* module = modules.GetData()[i].Get();
        results.Add(module ? module->GetTestResult() : ITestModule::Untested);
    }
    ITestModule::TestResult combined = ITestModule::Untested;
    CombineTestResults(results, combined);
    return combined;
}

bool AggregateParamResults(const RCPtr<LParameterizedModule>& module, const Array<uint32_t>& statusOffsets,
                           ITestModule::TestResult& combined)
{
    if (!dynamic_cast<ITestModule*>(module.Get()))
        return false;
    const RCPtr<LRootModuleEngine> engine = GetRootModuleEngine();
    if (!engine) {
        AssertionFailure(kFile, 103);
        return false;
    }
    Array<ITestModule::TestResult> results;
    for (int32_t i = 0; i < statusOffsets.GetCount(); ++i) {
        const ParamDescriptor descriptor(
            module->GetFirstParamID() + static_cast<int32_t>(statusOffsets.GetData()[i]), Variant());
        Variant value;
        if (engine->GetDeviceParamValue(descriptor, value) < 0)
            AssertionFailure(kFile, 133);
        results.Add(static_cast<ITestModule::TestResult>(value.ToInt8()));
    }
    return CombineTestResults(results, combined);
}

} // namespace QF
