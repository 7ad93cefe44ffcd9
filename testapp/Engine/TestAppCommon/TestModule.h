#pragma once

// Anything with a test result of its own (a test view, a status label that
// tests one control, a page of tests) and the rules by which several
// results become one.

#include "QFFramework/Notification/NotificationDistributor.h"
#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Storage/Array.h"
#include "QFFramework/Utilities/Storage/RCPtrArray.h"
#include "QFFramework/Utilities/Storage/Variant.h"

#include <cstdint>

class LParameterizedModule;

namespace QF {

constexpr const char* kNID_NEW_TEST_MODULE_TEST_RESULT = "NID_NEW_TEST_MODULE_TEST_RESULT";

class ITestModule : public virtual LNotificationDistributor
{
public:
    // Status parameters carry these values as signed 8-bit integers.
    enum TestResult : int32_t
    {
        Untested = 0,
        Failed = 1,
        Passed = 2,
        Testing = 3,
        Inconclusive = 4,
    };

    virtual TestResult GetTestResult() = 0;
    virtual void ResetTestResults() = 0;
    ~ITestModule() override = default;

    // Announces the current result to this module's subscribers, at once on
    // the caller's thread; 1 when nobody listens.
    QFRESULT PostTestResult(const Variant& detail);
};

using TestStatus = ITestModule::TestResult;

class LTestResultNotificationData : public virtual LRefCountedObject
{
public:
    LTestResultNotificationData(ITestModule::TestResult result, const Variant& detail)
        : mResult(result), mDetail(detail)
    {
    }
    ITestModule::TestResult mResult;
    Variant mDetail;
};

// One failure fails the whole, only all-passed passes, anything unfinished
// leaves the whole untested. False (combined untouched) for an empty list.
bool CombineTestResults(const Array<ITestModule::TestResult>& results, ITestModule::TestResult& combined);
// Untested for no modules.
ITestModule::TestResult AggregateUITargetResults(const RCPtrArray<ITestModule, 1u, 0u>& modules);
// Reads the module's status parameters (first id plus each offset) from the
// root module engine and combines them; false when the module is no test
// module, there is no engine or no offset.
bool AggregateParamResults(const RCPtr<LParameterizedModule>& module, const Array<uint32_t>& statusOffsets,
                           ITestModule::TestResult& combined);

} // namespace QF
