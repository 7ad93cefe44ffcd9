#pragma once

// Runs a page's table of tests step by step: every test of a step together,
// the next step once each of them has completed; announces the start and
// the end of a run on its own distributor.

#include "QFFramework/Notification/NotificationDistributor.h"
#include "QFFramework/Notification/NotificationHandler.h"
#include "Engine/TestAppCommon/TestEngine.h"
#include "QFFramework/Utilities/Storage/Array.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <cstdint>

namespace QF {

constexpr const char* kNID_TEST_SEQUENCE_STARTED = "NID_TEST_SEQUENCE_STARTED";
constexpr const char* kNID_TEST_SEQUENCE_COMPLETED = "NID_TEST_SEQUENCE_COMPLETED";

// One row of a page's static test table.
struct TestBinding
{
    int32_t statusParamOffset = 0;
    int32_t logParamOffset = 0;
    String testId;
    String statusLabelName;
    String buttonName;
};

// One step: the bindings whose tests run together.
struct TestBindingList
{
    const TestBinding* bindings = nullptr;
    uint32_t count = 0;
};

struct TestSequenceDescription
{
    const TestBindingList* steps = nullptr;
    uint32_t count = 0;
};

class LTestSequenceExecuter : public LNotificationClient, public LNotificationDistributor
{
public:
    struct TestEntry : TestBinding
    {
        RCPtr<LTestEngine> testEngine;
        int32_t state = 0; // 0 not started in this run of its step, 1 started, 2 completed
    };

    static RCPtr<LTestSequenceExecuter> Create();
    ~LTestSequenceExecuter() override;

    // 0 when every step was built; 0x80000008 when the engine factory knows a
    // test ID not (the steps built before it stay).
    QFRESULT Initialize(const TestSequenceDescription& description);
    // 0 when a run began; 1 while a run is in progress or with nothing to run.
    QFRESULT Start();
    bool IsRunning() const { return mCurrentStep != -1; }
    int32_t GetCurrentStep() const { return mCurrentStep; }
    RCPtr<LTestEngine> FindTest(const String& testId) const;
    uint32_t GetStepCount() const { return static_cast<uint32_t>(mSequence.GetCount()); }
    // A copy of an entry's record (its state included); null engine when absent.
    TestEntry GetEntry(uint32_t step, uint32_t index) const;

    QFRESULT StartStep(uint32_t index);
    QFRESULT SetTestState(uint32_t index, const String& testId, int32_t state);
    bool IsStepComplete(uint32_t index) const;

    NotificationHandlerResultCode OnTestStarted(const RCPtr<LNotificationDistributor>& source,
                                                const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnTestCompleted(const RCPtr<LNotificationDistributor>& source,
                                                  const ConstRCPtr<LNotification>& notification);

    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

private:
    LTestSequenceExecuter();
    // After a completion: the next step, or the end of the run.
    void AdvanceIfComplete();
    void PostOwn(const char* name);

    RCPtr<LNotificationHandler<LTestSequenceExecuter>> mNotificationHandlerRCPtr;
    Array<Array<TestEntry>> mSequence;
    int32_t mCurrentStep = -1;
};

} // namespace QF
