/*
 * Builds a table of test steps, each entry paired with its engine, and runs it one step at a time.
 * Initialize has to fill the table before Start can find anything to run. Start enters the first
 * step that has tests, and StartStep starts the engines of that step together. From there
 * completion notifications drive the run: ReceiveNotification hands them to the handler table,
 * OnTestCompleted records the state and AdvanceIfComplete picks the next step or ends the run.
 * These methods share mCurrentStep, which is -1 between runs and otherwise the index of the step
 * whose reports count.
 */
#include "Engine/TestAppCommon/TestSequenceExecuter.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "Engine/TestAppCommon/TestEngineFactory.h"

namespace QF {

namespace {
constexpr const char* kFile = "Engine/TestAppCommon/TestSequenceExecuter";
} // namespace

RCPtr<LTestSequenceExecuter> LTestSequenceExecuter::Create()
{
    return RCPtr<LTestSequenceExecuter>(new LTestSequenceExecuter);
}

LTestSequenceExecuter::LTestSequenceExecuter()
    : mNotificationHandlerRCPtr(new LNotificationHandler<LTestSequenceExecuter>(this))
{
}

LTestSequenceExecuter::~LTestSequenceExecuter() = default;

// Appends to mSequence without clearing it, so a second call puts its steps after those already
// there. A step is added once all its bindings have an engine; when one fails, the entries already
// built for that step are dropped with the local array.
QFRESULT LTestSequenceExecuter::Initialize(const TestSequenceDescription& description)
{
    RCPtr<LTestEngineFactory> factory = GetApplicationTestEngineFactory();
    RCPtr<LNotificationCenter> centre = GetDefaultNotificationCenter();
    const RCPtr<LNotificationDistributor> source(centre.Get());
    for (uint32_t s = 0; s < description.count; ++s) {
        const TestBindingList& list = description.steps[s];
        Array<TestEntry> step;
        for (uint32_t b = 0; b < list.count; ++b) {
            const TestBinding& binding = list.bindings[b];
            TestEntry entry;
            entry.statusParamOffset = binding.statusParamOffset;
            entry.logParamOffset = binding.logParamOffset;
            entry.testId = binding.testId;
            entry.statusLabelName = binding.statusLabelName;
            entry.buttonName = binding.buttonName;
            // A missing factory takes the same failure path as a test ID for which no engine comes
            // back.
            entry.testEngine = factory ? factory->CreateEngine(binding.testId) : nullptr;
            if (!entry.testEngine) {
                AssertionFailure(kFile, 46);
                return QF_E_FAIL;
            }
            // The table keeps the first method of a pair and the centre one
            // subscription per client and name, so repeats are harmless.
            mNotificationHandlerRCPtr->Subscribe(&LTestSequenceExecuter::OnTestStarted, source,
                                                 kNID_TEST_STARTED, 0);
            mNotificationHandlerRCPtr->Subscribe(&LTestSequenceExecuter::OnTestCompleted, source,
                                                 kNID_TEST_COMPLETED, 0);
            step.Add(entry);
        }
        // A list with no bindings still adds an empty step, which keeps the step indexes equal to
        // those of the description after a first call.
        mSequence.Add(step);
    }
    return QF_S_OK;
}

QFRESULT LTestSequenceExecuter::Start()
{
    if (mCurrentStep != -1)
        return 1;
    // Empty steps are skipped, so a run needs at least one test.
    bool anyTest = false;
    for (int32_t s = 0; s < mSequence.GetCount() && !anyTest; ++s)
        anyTest = mSequence[s].GetCount() != 0;
    if (!anyTest)
        return 1;
    // Announced before any engine of the run is started, so the start of the sequence is posted
    // ahead of the work it covers.
    PostOwn(kNID_TEST_SEQUENCE_STARTED);
    return StartStep(0);
}

// Enters the first step at or after index that has tests. It returns QF_S_OK even if engines
// refuse to start, since such tests are booked as completed.
QFRESULT LTestSequenceExecuter::StartStep(uint32_t index)
{
    // An empty step has no engine to report a completion, so entering one would leave the run
    // waiting. With test counts 0 and 2, index 0 becomes 1.
    while (index < GetStepCount() && mSequence[static_cast<int32_t>(index)].GetCount() == 0)
        ++index;
    if (index >= GetStepCount()) {
        AssertionFailure(kFile, 160);
        return QF_E_INVALIDARG;
    }
    Array<TestEntry>& step = mSequence[static_cast<int32_t>(index)];
    // The whole step is reset before any engine starts. If the first of two tests completes inside
    // its own Start, the states are 2 and 0 and the step stays open; a 2 left from an earlier run
    // would let it advance too soon.
    for (int32_t e = 0; e < step.GetCount(); ++e)
        step[e].state = 0;
    // Set before the engines start, because the notification handlers look a test up in this step
    // and would miss a report that comes during Start.
    mCurrentStep = static_cast<int32_t>(index);
    bool failedStart = false;
    for (int32_t e = 0; e < step.GetCount(); ++e) {
        // A copy: a start may not reach back into the table, but the engine
        // must stay alive through its own Start.
        RCPtr<LTestEngine> engine = step[e].testEngine;
        if (engine->Start() < 0) {
            // It will never report: counted as completed, so the run goes on.
            gDebugTracer.TraceLine(1, "Test %s could not be started", step[e].testId.GetCString());
            step[e].state = 2;
            failedStart = true;
        }
    }
    // If both tests of a step fail to start, their states are 2 and 2 and no completion will
    // arrive to move the run on, so the check has to be made here.
    if (failedStart)
        AdvanceIfComplete();
    return QF_S_OK;
}

// Updates the first entry with this ID in the given step, so IDs must be unique within a step: a
// second entry of the same name would keep its old state and hold the step open.
QFRESULT LTestSequenceExecuter::SetTestState(uint32_t index, const String& testId, int32_t state)
{
    // This also rejects reports outside a run: a current step of -1 becomes 4294967295 when cast
    // by the handlers, which is beyond any real step count.
    if (index >= GetStepCount())
        return QF_E_INVALIDARG;
    Array<TestEntry>& step = mSequence[static_cast<int32_t>(index)];
    for (int32_t e = 0; e < step.GetCount(); ++e)
        if (step[e].testId == testId) {
            step[e].state = state;
            return QF_S_OK;
        }
    return QF_E_FAIL;
}

// An empty step counts as complete, since no entry contradicts it; an index past the end does not.
bool LTestSequenceExecuter::IsStepComplete(uint32_t index) const
{
    if (index >= GetStepCount())
        return false;
    const Array<TestEntry>& step = mSequence[static_cast<int32_t>(index)];
    for (int32_t e = 0; e < step.GetCount(); ++e)
        if (step[e].state != 2)
            return false;
    return true;
}

// Does nothing until all states of the current step are 2: with 2 and 1 it returns, with 2 and 2
// in step 0 it looks for a successor from step 1 on.
void LTestSequenceExecuter::AdvanceIfComplete()
{
    if (mCurrentStep == -1 || !IsStepComplete(static_cast<uint32_t>(mCurrentStep)))
        return;
    uint32_t next = static_cast<uint32_t>(mCurrentStep) + 1;
    // Empty steps are skipped here as well as in StartStep, so that trailing empty ones end the
    // run normally instead of reaching the assertion there.
    while (next < GetStepCount() && mSequence[static_cast<int32_t>(next)].GetCount() == 0)
        ++next;
    if (next >= GetStepCount()) {
        // Subscribers may start the next run from their handler.
        mCurrentStep = -1;
        PostOwn(kNID_TEST_SEQUENCE_COMPLETED);
        return;
    }
    StartStep(next);
}

// Searches the steps in order, so an ID used in two steps yields the engine of the earlier one.
RCPtr<LTestEngine> LTestSequenceExecuter::FindTest(const String& testId) const
{
    for (int32_t s = 0; s < mSequence.GetCount(); ++s)
        for (int32_t e = 0; e < mSequence[s].GetCount(); ++e)
            if (mSequence[s][e].testId == testId)
                return mSequence[s][e].testEngine;
    return nullptr;
}

LTestSequenceExecuter::TestEntry LTestSequenceExecuter::GetEntry(uint32_t step, uint32_t index) const
{
    // The step is checked first, so the second operand does not index a step that is absent.
    if (step >= GetStepCount() ||
        index >= static_cast<uint32_t>(mSequence[static_cast<int32_t>(step)].GetCount()))
        return TestEntry();
    return mSequence[static_cast<int32_t>(step)][static_cast<int32_t>(index)];
}

NotificationHandlerResultCode
LTestSequenceExecuter::OnTestStarted(const RCPtr<LNotificationDistributor>&,
                                     const ConstRCPtr<LNotification>& notification)
{
    const auto* payload = dynamic_cast<const LTestStartedPayload*>(notification->GetPayload().Get());
    if (!payload) {
        AssertionFailure(kFile, 214);
        return 1;
    }
    // mEngineName is compared with the testId of the bindings, so the two must be equal for a
    // report to count. The result is ignored: a test outside the current step changes nothing.
    SetTestState(static_cast<uint32_t>(mCurrentStep), payload->mEngineName, 1);
    return 1;
}

NotificationHandlerResultCode
LTestSequenceExecuter::OnTestCompleted(const RCPtr<LNotificationDistributor>&,
                                       const ConstRCPtr<LNotification>& notification)
{
    // The cast yields null for an absent payload as well as for one of another type, and both end
    // in the assertion.
    const auto* payload = dynamic_cast<const LTestCompletedPayload*>(notification->GetPayload().Get());
    if (!payload) {
        AssertionFailure(kFile, 229);
        return 1;
    }
    // A report for a test that is not in the current step must not trigger the advance check.
    if (SetTestState(static_cast<uint32_t>(mCurrentStep), payload->mEngineName, 2) < 0)
        return 1;
    AdvanceIfComplete();
    return 1;
}

void LTestSequenceExecuter::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                                const ConstRCPtr<LNotification>& notification)
{
    if (mNotificationHandlerRCPtr && notification)
        mNotificationHandlerRCPtr->Handle(source, notification);
}

// Clears the entry in the handler table as well as the subscription held by the client base, so
// the two do not drift apart.
QFRESULT LTestSequenceExecuter::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor,
                                            const char* name)
{
    if (mNotificationHandlerRCPtr)
        mNotificationHandlerRCPtr->Remove(distributor, name);
    return LNotificationClient::Unsubscribe(distributor, name);
}

void LTestSequenceExecuter::PostOwn(const char* name)
{
    LNotificationDistributor::Post(LNotification::Create(name));
}

} // namespace QF
