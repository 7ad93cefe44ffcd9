// How test results combine, how a module announces its result, and how a
// status label shows one: the looks a technician sees on a test page.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/ControlTestSupport.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/ParameterizedModule.h"
#include "Engine/TestAppCommon/TestModule.h"
#include "UI/TestAppCommon/TestStatusMultiLookLabelTraits.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace QF;
using R = ITestModule::TestResult;

Array<R> Results(const std::vector<int>& values)
{
    Array<R> out;
    for (int v : values)
        out.Add(static_cast<R>(v));
    return out;
}

TEST(TestResults, CombinationFailsOnOneFailureAndPassesOnlyWhenAllPassed)
{
    struct Case
    {
        std::vector<int> in;
        R combined;
        bool assertion;
    };
    const std::vector<Case> cases = {
        {{R::Passed, R::Passed}, R::Passed, false},
        {{R::Passed, R::Testing}, R::Untested, false},
        {{R::Passed, R::Inconclusive}, R::Untested, false},
        {{R::Failed, R::Testing}, R::Failed, false},
        {{R::Inconclusive}, R::Untested, false},
        {{R::Passed, R::Untested, R::Passed}, R::Untested, false},
        {{R::Inconclusive, R::Failed, R::Passed}, R::Failed, false},
        {{R::Passed, 5}, R::Untested, true},
        {{R::Passed, -1, R::Failed}, R::Failed, true},
    };
    for (const Case& c : cases) {
        qm25ta::AssertionRecorder assertions;
        R combined = R::Testing;
        EXPECT_TRUE(CombineTestResults(Results(c.in), combined));
        EXPECT_EQ(combined, c.combined);
        EXPECT_EQ(assertions.Has("Engine/TestAppCommon/TestModule", 94), c.assertion);
    }
    R untouched = R::Testing;
    EXPECT_FALSE(CombineTestResults(Results({}), untouched));
    EXPECT_EQ(untouched, R::Testing);
}

class FixedModule : public ITestModule
{
public:
    explicit FixedModule(R result) : mResult(result) {}
    R GetTestResult() override { return mResult; }
    void ResetTestResults() override { mResult = Untested; }
    R mResult;
};

class ResultListener : public LNotificationClient
{
public:
    void ReceiveNotification(const RCPtr<LNotificationDistributor>&,
                             const ConstRCPtr<LNotification>& n) override
    {
        auto* data = dynamic_cast<const LTestResultNotificationData*>(n->GetPayload().Get());
        received.push_back(data ? static_cast<int>(data->mResult) : -1);
    }
    std::vector<int> received;
};

TEST(TestResults, ModulesAggregateAndAnnounceTheirResults)
{
    RCPtrArray<ITestModule, 1u, 0u> modules;
    EXPECT_EQ(AggregateUITargetResults(modules), R::Untested);
    RCPtr<FixedModule> passed(new FixedModule(R::Passed));
    modules.Add(RCPtr<ITestModule>(passed.Get()));
    modules.Add(RCPtr<ITestModule>(new FixedModule(R::Passed)));
    EXPECT_EQ(AggregateUITargetResults(modules), R::Passed);
    passed->mResult = R::Failed;
    EXPECT_EQ(AggregateUITargetResults(modules), R::Failed);

    // Nobody listens: the distributor's "nothing to do".
    EXPECT_EQ(passed->PostTestResult(Variant()), 1);
    RCPtr<ResultListener> listener(new ResultListener);
    ASSERT_TRUE(
        listener->Subscribe(RCPtr<LNotificationDistributor>(passed.Get()), kNID_NEW_TEST_MODULE_TEST_RESULT));
    EXPECT_GE(passed->PostTestResult(Variant()), 0);
    EXPECT_EQ(listener->received, std::vector<int>{R::Failed});
    listener->Unsubscribe(RCPtr<LNotificationDistributor>(passed.Get()), kNID_NEW_TEST_MODULE_TEST_RESULT);
}

TEST(TestResults, ParamAggregationOfAPlainModuleTouchesNoEngine)
{
    qm25ta::AssertionRecorder assertions;
    RCPtr<LParameterizedModule> plain(new LParameterizedModule(3));
    Array<uint32_t> offsets;
    offsets.Add(1);
    R combined = R::Testing;
    EXPECT_FALSE(AggregateParamResults(plain, offsets, combined));
    EXPECT_EQ(combined, R::Testing);
    EXPECT_EQ(assertions.Count(), 0u);
}

struct StatusLabels : testing::Test
{
    StatusLabels()
    {
        window = LRootWindow::Create();
        top = qm25ta::MakeControl(nullptr, "top");
        window->SetRootControl(top);
    }
    ~StatusLabels() override { window->SetRootControl(nullptr); }
    RCPtr<LFixedTestStatusMultiLookLabel<GenericTestStatusLabelTag>> Make(int looks)
    {
        using Label = LFixedTestStatusMultiLookLabel<GenericTestStatusLabelTag>;
        RCPtr<LControl> c = LControl::CreateInstance<Label>(
            top, qm25ta::LooksDescriptor("TestApp.MultiStateLabel.TestLabel", "label", {}, looks));
        return RCPtr<Label>(dynamic_cast<Label*>(c.Get()));
    }
    RCPtr<LRootWindow> window;
    RCPtr<LControl> top;
};

TEST_F(StatusLabels, EachStatusShowsItsOneLook)
{
    auto label = Make(4);
    ASSERT_TRUE(label);
    const int expected[] = {0, 1, 2, 3, 3};
    for (int status = 0; status <= 4; ++status) {
        qm25ta::AssertionRecorder assertions;
        EXPECT_EQ(label->SetStatus(static_cast<R>(status)), 0);
        for (int look = 0; look < 4; ++look)
            EXPECT_EQ(label->GetLookWeight(look), look == expected[status] ? 1.0f : 0.0f)
                << "status " << status << " look " << look;
        EXPECT_EQ(assertions.Count(), 0u);
    }
    // Again the same status: still one look, no complaint.
    EXPECT_EQ(label->SetStatus(R::Inconclusive), 0);
    EXPECT_EQ(label->GetActiveLookIndex(), 3);
}

TEST_F(StatusLabels, StatusesOutsideTheTableShowUntestedAndTooFewLooksAreRefused)
{
    auto label = Make(4);
    ASSERT_TRUE(label);
    label->SetStatus(R::Passed);
    for (int bad : {5, 127, -1}) {
        qm25ta::AssertionRecorder assertions;
        EXPECT_EQ(label->SetStatus(static_cast<R>(bad)), 0);
        EXPECT_EQ(label->GetLookWeight(0), 1.0f);
        EXPECT_EQ(label->GetLookWeight(2), 0.0f);
        EXPECT_TRUE(assertions.Has("UI/TestAppCommon/TestStatusMultiLookLabelTraits", 46));
    }

    auto small = Make(2);
    ASSERT_TRUE(small);
    qm25ta::AssertionRecorder assertions;
    EXPECT_EQ(small->SetStatus(R::Testing), static_cast<QFRESULT>(0x80000003u));
    EXPECT_GT(assertions.Count(), 0u);
    EXPECT_EQ(small->SetStatus(R::Failed), 0);
    EXPECT_EQ(small->GetLookWeight(1), 1.0f);
}

} // namespace
