#include "Engine/TestAppCommon/TestEngine.h"
#include "Main/Application.h"
#include "tests/support/AssertionRecorder.h"
#include "QFFramework/ControlBase/ControlFactory.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "Engine/TestAppCommon/DummyTest.h"
#include "Engine/TestAppCommon/TestEngineFactory.h"
#include "Engine/TestAppCommon/TestSequenceExecuter.h"
#include "Engine/TestAppCommon/ThreadedTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace QF;

bool WaitUntil(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A body that logs its lines, waits for its gate (when it has one) and
// returns its result.
class ScriptedTest : public LThreadedTest
{
public:
    ScriptedTest(std::vector<std::string> lines, int32_t result, RCPtr<LEvent> gate = nullptr)
        : mLines(std::move(lines)), mResult(result), mGate(std::move(gate))
    {
    }
    int32_t RunTest() override
    {
        ++mRuns;
        for (const std::string& line : mLines)
            Log(String(line.c_str()));
        if (mGate)
            mGate->Wait(kWaitForever);
        return mResult;
    }
    std::atomic<int> mRuns{0};

private:
    std::vector<std::string> mLines;
    int32_t mResult;
    RCPtr<LEvent> mGate;
};

// Records what a test reports, with the result the test shows at completion.
class RecordingCallbacks : public IThreadedTestCallbacks
{
public:
    explicit RecordingCallbacks(LThreadedTest* test) : mTest(test) {}
    void OnTestStarted() override { Add("started"); }
    void OnTestCompleted() override { Add("completed " + std::to_string(mTest->GetResult())); }
    void OnTestLog(const String& line) override { Add(std::string("log ") + line.GetCString()); }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCalls;
    }

private:
    void Add(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCalls.push_back(call);
    }
    LThreadedTest* mTest;
    std::mutex mMutex;
    std::vector<std::string> mCalls;
};

TEST(ThreadedTest, LifecycleWithAGatedBody)
{
    RCPtr<LEvent> gate(new LEvent(false));
    RCPtr<ScriptedTest> test(new ScriptedTest({}, LThreadedTest::Failed, gate));
    RecordingCallbacks callbacks(test.Get());
    EXPECT_EQ(test->GetResult(), LThreadedTest::NotRun);
    test->Stop();
    EXPECT_EQ(test->GetResult(), LThreadedTest::NotRun) << "Stop before any start changes nothing";

    test->SetCallbacks(&callbacks);
    ASSERT_TRUE(test->Start());
    EXPECT_EQ(test->GetResult(), LThreadedTest::InProgress) << "at once, before the worker begins";
    EXPECT_FALSE(test->Start()) << "a second Start during the run";
    gate->Signal();
    ASSERT_TRUE(WaitUntil([&] { return callbacks.Calls().size() == 2; }));
    EXPECT_EQ(callbacks.Calls(), (std::vector<std::string>{"started", "completed -1"}));
    ASSERT_TRUE(WaitUntil([&] { return test->Start(); })) << "runs again once the run has finished";
    ASSERT_TRUE(WaitUntil([&] { return callbacks.Calls().size() == 4; }));
    ASSERT_TRUE(WaitUntil([&] { return test->GetResult() == LThreadedTest::Failed; }));
    test->Stop();
    EXPECT_EQ(test->GetResult(), LThreadedTest::Failed) << "a finished run keeps its result";
    EXPECT_EQ(test->mRuns, 2);
}

TEST(ThreadedTest, StopDuringARunWaitsAndTheCompletionStillCarriesTheBodysResult)
{
    RCPtr<LEvent> gate(new LEvent(false));
    RCPtr<ScriptedTest> test(new ScriptedTest({}, LThreadedTest::Failed, gate));
    RecordingCallbacks callbacks(test.Get());
    test->SetCallbacks(&callbacks);
    ASSERT_TRUE(test->Start());
    ASSERT_TRUE(WaitUntil([&] { return test->mRuns == 1; }));
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        gate->Signal();
    });
    test->Stop(); // nothing asks the body to abort: it waits for the gate
    opener.join();
    EXPECT_EQ(callbacks.Calls(), (std::vector<std::string>{"started", "completed -1"}));
    EXPECT_EQ(test->GetResult(), LThreadedTest::Aborted);
    // The stopped thread runs nothing more: refused, the result kept.
    EXPECT_FALSE(test->Start());
    EXPECT_EQ(test->GetResult(), LThreadedTest::Aborted);
}

TEST(ThreadedTest, LogLinesGoToTheReceiverInOrderOrVerbatimToTheTracer)
{
    const std::vector<std::string> lines{"one %s %n %d", "two", "three"};
    {
        RCPtr<ScriptedTest> test(new ScriptedTest(lines, 0));
        RecordingCallbacks callbacks(test.Get());
        test->SetCallbacks(&callbacks);
        ASSERT_TRUE(test->Start());
        ASSERT_TRUE(WaitUntil([&] { return callbacks.Calls().size() == 5; }));
        EXPECT_EQ(callbacks.Calls(), (std::vector<std::string>{"started", "log one %s %n %d", "log two",
                                                               "log three", "completed 0"}));
        test->SetCallbacks(nullptr);
    }
    RCPtr<ScriptedTest> test(new ScriptedTest(lines, 0));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(test->Start());
    ASSERT_TRUE(WaitUntil([&] { return test->GetResult() == 0; }));
    test = nullptr; // joins the worker, so every line is written
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("one %s %n %d\ntwo\nthree\n"), std::string::npos) << err;
}

TEST(ThreadedTest, ResultNames)
{
    const std::pair<int32_t, const char*> names[] = {
        {0, "Succeeded"},   {-1, "Failed"},       {-2, "Aborted"}, {-3, "NotRun"},
        {-4, "InProgress"}, {-5, "Inconclusive"}, {7, "<Unknown>"}};
    for (const auto& [result, name] : names)
        EXPECT_EQ(LThreadedTest::GetResultName(result), String(name)) << result;
}

// Notifications of the default centre as "<name> <engine>[ <result>]".
class NotificationLog : public LNotificationClient
{
public:
    void ReceiveNotification(const RCPtr<LNotificationDistributor>&,
                             const ConstRCPtr<LNotification>& notification) override
    {
        std::string entry = notification->GetName();
        const LRefCountedObject* payload = notification->GetPayload().Get();
        if (auto* started = dynamic_cast<const LTestStartedPayload*>(payload))
            entry += std::string(" ") + started->mEngineName.GetCString();
        else if (auto* log = dynamic_cast<const LTestLogChangedPayload*>(payload))
            entry += std::string(" ") + log->mEngineName.GetCString();
        else if (auto* done = dynamic_cast<const LTestCompletedPayload*>(payload))
            entry += std::string(" ") + done->mEngineName.GetCString() + " " + std::to_string(done->mResult);
        mEntries.push_back(entry);
    }
    std::vector<std::string> mEntries;
};

// Own factories for the engines and executers, and a log of the default centre.
class TestEngines : public testing::Test
{
protected:
    void SetUp() override
    {
        mEngines = LTestEngineFactory::Create();
        mTests = LTestFactory::Create();
        SetTestEngineFactorySource([this] { return mEngines; });
        SetTestFactorySource([this] { return mTests; });
        mLog = RCPtr<NotificationLog>(new NotificationLog);
        RCPtr<LNotificationDistributor> centre(GetDefaultNotificationCenter().Get());
        for (const char* name : {kNID_TEST_STARTED, kNID_TEST_LOG_CHANGED, kNID_TEST_COMPLETED})
            mLog->Subscribe(centre, name);
        Drain();
        mLog->mEntries.clear();
    }
    void TearDown() override
    {
        mLog->UnsubscribeAll();
        SetTestEngineFactorySource(nullptr);
        SetTestFactorySource(nullptr);
    }
    void AddEngine(const char* id)
    {
        const String name(id);
        mEngines->Register(name, [name] { return RCPtr<LTestEngine>(new LTestEngine(name)); });
    }
    void AddTest(const char* id, std::vector<std::string> lines, int32_t result, RCPtr<LEvent> gate = nullptr)
    {
        AddEngine(id);
        mTests->Register(String(id), [lines, result, gate] {
            return RCPtr<LThreadedTest>(new ScriptedTest(lines, result, gate));
        });
    }
    static void Drain() { GetDefaultNotificationCenter()->ProcessNotifications(true); }
    // Drains the centre until the log has `count` entries.
    bool DrainUntil(size_t count)
    {
        return WaitUntil([&] {
            Drain();
            return mLog->mEntries.size() >= count;
        });
    }

    RCPtr<LTestEngineFactory> mEngines;
    RCPtr<LTestFactory> mTests;
    RCPtr<NotificationLog> mLog;
};

std::vector<std::string> Lines(const StringArrayT& log)
{
    std::vector<std::string> lines;
    for (int32_t i = 0; i < log.GetCount(); ++i)
        lines.push_back(log[i].GetCString());
    return lines;
}

TEST_F(TestEngines, ARunPostsItsStartLogAndCompletionInOrderAndKeepsTheLog)
{
    AddTest("TID_SCRIPT", {"50% done", "%s %n"}, LThreadedTest::Inconclusive);
    RCPtr<LTestEngine> engine = mEngines->CreateEngine(String("TID_SCRIPT"));
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->Stop(), 1) << "Stop before any start";
    ASSERT_EQ(engine->Start(), 0);
    ASSERT_TRUE(DrainUntil(6));
    EXPECT_EQ(mLog->mEntries, (std::vector<std::string>{
                                  "NID_TEST_LOG_CHANGED TID_SCRIPT", "NID_TEST_STARTED TID_SCRIPT",
                                  "NID_TEST_LOG_CHANGED TID_SCRIPT", "NID_TEST_LOG_CHANGED TID_SCRIPT",
                                  "NID_TEST_LOG_CHANGED TID_SCRIPT", "NID_TEST_COMPLETED TID_SCRIPT 3"}));
    EXPECT_EQ(Lines(engine->GetLog()), (std::vector<std::string>{"Started TID_SCRIPT", "50% done", "%s %n",
                                                                 "Completed TID_SCRIPT: inconclusive"}));
    EXPECT_EQ(engine->Stop(), 0);
    EXPECT_EQ(engine->GetLog().GetCount(), 4) << "the log outlives Stop";
}

TEST_F(TestEngines, ARestartWhileRunningStopsTheOldTestFirst)
{
    RCPtr<LEvent> gate(new LEvent(false));
    AddTest("TID_GATED", {}, LThreadedTest::Succeeded, gate);
    RCPtr<LTestEngine> engine = mEngines->CreateEngine(String("TID_GATED"));
    ASSERT_EQ(engine->Start(), 0);
    ASSERT_TRUE(DrainUntil(2)); // start line and started
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        gate->Signal();
    });
    ASSERT_EQ(engine->Start(), 0); // waits for the old run, which still reports
    opener.join();
    ASSERT_TRUE(DrainUntil(8));
    const std::vector<std::string> expected{
        "NID_TEST_LOG_CHANGED TID_GATED", "NID_TEST_STARTED TID_GATED",     "NID_TEST_LOG_CHANGED TID_GATED",
        "NID_TEST_COMPLETED TID_GATED 0", "NID_TEST_LOG_CHANGED TID_GATED", "NID_TEST_STARTED TID_GATED",
        "NID_TEST_LOG_CHANGED TID_GATED", "NID_TEST_COMPLETED TID_GATED 0"};
    EXPECT_EQ(mLog->mEntries, expected);
}

TEST_F(TestEngines, AnEngineWithoutATestCreatorCannotStart)
{
    qm25ta::AssertionRecorder assertions;
    AddEngine("TID_MIDI_LOOPBACK");
    RCPtr<LTestEngine> engine = mEngines->CreateEngine(String("TID_MIDI_LOOPBACK"));
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->Start(), QF_E_FAIL);
    EXPECT_EQ(engine->GetLog().GetCount(), 0);
    Drain();
    EXPECT_TRUE(mLog->mEntries.empty());
    EXPECT_TRUE(assertions.Has("Engine/TestAppCommon/TestEngine", 121));
    EXPECT_FALSE(mTests->CreateTest(String("tid_script"))) << "IDs match exactly";
}

TEST_F(TestEngines, BaseResultsOfAFinishedBodyReportAsFailed)
{
    const std::pair<int32_t, const char*> cases[] = {
        {LThreadedTest::NotRun, "failed"}, {LThreadedTest::InProgress, "failed"}, {99, "failed"}};
    int n = 0;
    for (const auto& [result, text] : cases) {
        const std::string id = "TID_R" + std::to_string(n++);
        AddTest(id.c_str(), {}, result);
        RCPtr<LTestEngine> engine = mEngines->CreateEngine(String(id.c_str()));
        mLog->mEntries.clear();
        ASSERT_EQ(engine->Start(), 0);
        ASSERT_TRUE(DrainUntil(4));
        EXPECT_EQ(mLog->mEntries.back(), "NID_TEST_COMPLETED " + id + " 1");
        EXPECT_EQ(Lines(engine->GetLog()).back(), "Completed " + id + ": " + text);
        engine->Stop();
    }
    EXPECT_EQ(LTestEngine::ResultText(4), String("unknown"));
}

TEST_F(TestEngines, ReleasingARunningEngineDetachesItsTestFirst)
{
    RCPtr<LEvent> gate(new LEvent(false));
    AddTest("TID_GATED", {}, LThreadedTest::Succeeded, gate);
    RCPtr<LTestEngine> engine = mEngines->CreateEngine(String("TID_GATED"));
    ASSERT_EQ(engine->Start(), 0);
    ASSERT_TRUE(DrainUntil(2));
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        gate->Signal();
    });
    engine = nullptr; // would crash if the test called back into it afterwards
    opener.join();
    Drain();
    EXPECT_EQ(mLog->mEntries.back(), "NID_TEST_COMPLETED TID_GATED 0");
}

// Records the executer's own notifications with its step at that moment.
class SequenceLog : public LNotificationClient
{
public:
    explicit SequenceLog(LTestSequenceExecuter* executer) : mExecuter(executer) {}
    void ReceiveNotification(const RCPtr<LNotificationDistributor>&,
                             const ConstRCPtr<LNotification>& notification) override
    {
        mEntries.push_back(std::string(notification->GetName()) + " " +
                           std::to_string(mExecuter->GetCurrentStep()));
    }
    LTestSequenceExecuter* mExecuter;
    std::vector<std::string> mEntries;
};

class Executer : public TestEngines
{
protected:
    void SetUp() override
    {
        TestEngines::SetUp();
        mExecuter = LTestSequenceExecuter::Create();
        mSequenceLog = RCPtr<SequenceLog>(new SequenceLog(mExecuter.Get()));
        RCPtr<LNotificationDistributor> own(mExecuter.Get());
        mSequenceLog->Subscribe(own, kNID_TEST_SEQUENCE_STARTED);
        mSequenceLog->Subscribe(own, kNID_TEST_SEQUENCE_COMPLETED);
    }
    void TearDown() override
    {
        mSequenceLog->UnsubscribeAll();
        mExecuter = nullptr;
        TestEngines::TearDown();
    }
    static TestBinding Bind(const char* id)
    {
        TestBinding binding;
        binding.testId = String(id);
        return binding;
    }
    int32_t State(uint32_t step, uint32_t index) const { return mExecuter->GetEntry(step, index).state; }
    bool DrainUntilIdle()
    {
        return WaitUntil([&] {
            Drain();
            return !mExecuter->IsRunning();
        });
    }

    RCPtr<LTestSequenceExecuter> mExecuter;
    RCPtr<SequenceLog> mSequenceLog;
};

TEST_F(Executer, StepsRunOneAfterAnotherAndTheRunIsAnnouncedOnce)
{
    RCPtr<LEvent> gateA(new LEvent(false)), gateB(new LEvent(false)), gateC(new LEvent(false));
    AddTest("TID_A", {}, 0, gateA);
    AddTest("TID_B", {}, 0, gateB);
    AddTest("TID_C", {}, 0, gateC);
    const TestBinding step0[] = {Bind("TID_A"), Bind("TID_B")};
    const TestBinding step1[] = {Bind("TID_C")};
    const TestBindingList steps[] = {{step0, 2}, {step1, 1}};
    ASSERT_EQ(mExecuter->Initialize({steps, 2}), 0);
    EXPECT_EQ(mExecuter->FindTest(String("TID_C")), mExecuter->GetEntry(1, 0).testEngine);
    EXPECT_FALSE(mExecuter->FindTest(String("TID_NONE")));

    ASSERT_EQ(mExecuter->Start(), 0);
    EXPECT_EQ(mSequenceLog->mEntries, std::vector<std::string>{"NID_TEST_SEQUENCE_STARTED -1"})
        << "announced before step 0 starts";
    EXPECT_EQ(mExecuter->Start(), 1) << "refused during a run";
    ASSERT_TRUE(WaitUntil([&] {
        Drain();
        return State(0, 0) == 1 && State(0, 1) == 1;
    }));
    gateB->Signal(); // the second of the step completes first
    ASSERT_TRUE(WaitUntil([&] {
        Drain();
        return State(0, 1) == 2;
    }));
    EXPECT_EQ(mExecuter->GetCurrentStep(), 0);
    EXPECT_EQ(mExecuter->GetEntry(1, 0).testEngine->GetLog().GetCount(), 0) << "step 1 not started yet";
    gateA->Signal();
    ASSERT_TRUE(WaitUntil([&] {
        Drain();
        return mExecuter->GetCurrentStep() == 1 && State(1, 0) == 1;
    }));
    EXPECT_EQ(mSequenceLog->mEntries.size(), 1u);
    gateC->Signal();
    ASSERT_TRUE(DrainUntilIdle());
    EXPECT_EQ(mSequenceLog->mEntries,
              (std::vector<std::string>{"NID_TEST_SEQUENCE_STARTED -1", "NID_TEST_SEQUENCE_COMPLETED -1"}));

    // A second run starts again at step 0 with its entries reset.
    ASSERT_EQ(mExecuter->Start(), 0);
    EXPECT_EQ(mExecuter->GetCurrentStep(), 0);
    EXPECT_NE(State(0, 0), 2);
    ASSERT_TRUE(DrainUntilIdle()); // the gates stay open
    EXPECT_EQ(mSequenceLog->mEntries.size(), 4u);
}

TEST_F(Executer, IdleOrForeignCompletionsChangeNothing)
{
    RCPtr<LEvent> gate(new LEvent(false));
    AddTest("TID_A", {}, 0, gate);
    AddTest("TID_OTHER", {}, 0);
    const TestBinding step0[] = {Bind("TID_A")};
    const TestBindingList steps[] = {{step0, 1}};
    ASSERT_EQ(mExecuter->Initialize({steps, 1}), 0);

    RCPtr<LTestCompletedPayload> payload(new LTestCompletedPayload);
    payload->mEngineName = String("TID_A");
    GetDefaultNotificationCenter()->Post(kNID_TEST_COMPLETED, RCPtr<LRefCountedObject>(payload.Get()));
    Drain();
    EXPECT_TRUE(mSequenceLog->mEntries.empty()) << "a completion while idle";
    EXPECT_EQ(State(0, 0), 0);

    ASSERT_EQ(mExecuter->Start(), 0);
    RCPtr<LTestEngine> other = mEngines->CreateEngine(String("TID_OTHER"));
    ASSERT_EQ(other->Start(), 0);
    ASSERT_TRUE(WaitUntil([&] {
        Drain();
        return other->GetLog().GetCount() != 0 && Lines(other->GetLog()).back().find("Completed") == 0;
    }));
    Drain();
    EXPECT_TRUE(mExecuter->IsRunning()) << "another engine's completion";
    {
        qm25ta::AssertionRecorder assertions;
        GetDefaultNotificationCenter()->Post(kNID_TEST_COMPLETED, nullptr);
        Drain();
        EXPECT_TRUE(assertions.Has("Engine/TestAppCommon/TestSequenceExecuter", 229)) << "no payload";
    }
    EXPECT_TRUE(mExecuter->IsRunning());
    gate->Signal();
    ASSERT_TRUE(DrainUntilIdle());
    other->Stop();
}

TEST_F(Executer, AnUnknownTestIDEndsTheSetUpKeepingTheStepsBefore)
{
    qm25ta::AssertionRecorder assertions;
    AddTest("TID_A", {}, 0);
    const TestBinding step0[] = {Bind("TID_A")};
    const TestBinding step1[] = {Bind("TID_A"), Bind("TID_UNKNOWN")};
    const TestBindingList steps[] = {{step0, 1}, {step1, 2}};
    EXPECT_EQ(mExecuter->Initialize({steps, 2}), QF_E_FAIL);
    EXPECT_EQ(mExecuter->GetStepCount(), 1u);
    EXPECT_TRUE(assertions.Has("Engine/TestAppCommon/TestSequenceExecuter", 46));
}

TEST_F(Executer, AnEngineThatCannotStartCountsAsCompletedAndEmptyStepsAreSkipped)
{
    AddTest("TID_A", {}, 0);
    AddEngine("TID_NO_TEST"); // no test creator: its start fails
    const TestBinding step0[] = {Bind("TID_NO_TEST")};
    const TestBinding step2[] = {Bind("TID_A")};
    const TestBindingList steps[] = {{step0, 1}, {nullptr, 0}, {step2, 1}};
    ASSERT_EQ(mExecuter->Initialize({steps, 3}), 0);
    testing::internal::CaptureStderr();
    ASSERT_EQ(mExecuter->Start(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Test TID_NO_TEST could not be started"), std::string::npos);
    EXPECT_EQ(mExecuter->GetCurrentStep(), 2) << "on past the failed start and the empty step";
    ASSERT_TRUE(DrainUntilIdle());
    EXPECT_EQ(mSequenceLog->mEntries.back(), "NID_TEST_SEQUENCE_COMPLETED -1");

    RCPtr<LTestSequenceExecuter> empty = LTestSequenceExecuter::Create();
    EXPECT_EQ(empty->Start(), 1) << "no steps";
    const TestBindingList none[] = {{nullptr, 0}};
    ASSERT_EQ(empty->Initialize({none, 1}), 0);
    EXPECT_EQ(empty->Start(), 1) << "no tests";
    EXPECT_FALSE(empty->IsRunning());
}

TEST(DummyTest, ARealRunThroughTheApplicationsFactories)
{
    RCPtr<LApplication> app = LApplication::Create(LControlFactory::Get(), nullptr, String());
    app->RegisterTests();
    RCPtr<NotificationLog> log(new NotificationLog);
    RCPtr<LNotificationDistributor> centre(GetDefaultNotificationCenter().Get());
    for (const char* name : {kNID_TEST_STARTED, kNID_TEST_LOG_CHANGED, kNID_TEST_COMPLETED})
        log->Subscribe(centre, name);
    GetDefaultNotificationCenter()->ProcessNotifications(true);
    log->mEntries.clear();

    RCPtr<LTestEngine> engine = app->GetTestEngineFactory()->CreateEngine(String("TID_DUMMY"));
    ASSERT_TRUE(engine);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(engine->Start(), 0);
    ASSERT_TRUE(WaitUntil([&] {
        GetDefaultNotificationCenter()->ProcessNotifications(true);
        return !log->mEntries.empty() && log->mEntries.back().rfind("NID_TEST_COMPLETED", 0) == 0;
    }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1064));

    ASSERT_EQ(log->mEntries.size(), 71u);
    EXPECT_EQ(log->mEntries[0], "NID_TEST_LOG_CHANGED TID_DUMMY");
    EXPECT_EQ(log->mEntries[1], "NID_TEST_STARTED TID_DUMMY");
    for (size_t i = 2; i < 70; ++i)
        EXPECT_EQ(log->mEntries[i], "NID_TEST_LOG_CHANGED TID_DUMMY") << i;
    EXPECT_EQ(log->mEntries[70], "NID_TEST_COMPLETED TID_DUMMY 0");

    const std::vector<std::string> lines = Lines(engine->GetLog());
    ASSERT_EQ(lines.size(), 69u);
    EXPECT_EQ(lines[0], "Started TID_DUMMY");
    EXPECT_EQ(lines[1], "This is dummy test message from dummy test");
    EXPECT_EQ(lines[2], "Now I'm gonna sleep for 1000 milliseconds");
    EXPECT_EQ(lines[3], "Dummy log message #0");
    EXPECT_EQ(lines[66], "Dummy log message #63");
    EXPECT_EQ(lines[67], "I'm returning the test result 0");
    EXPECT_EQ(lines[68], "Completed TID_DUMMY: succeeded");
    engine->Stop();

    // The loopback test has an engine but no test creator: it cannot start.
    RCPtr<LTestEngine> loopback = app->GetTestEngineFactory()->CreateEngine(String("TID_MIDI_LOOPBACK"));
    ASSERT_TRUE(loopback);
    log->mEntries.clear();
    EXPECT_EQ(loopback->Start(), QF_E_FAIL);
    GetDefaultNotificationCenter()->ProcessNotifications(true);
    EXPECT_TRUE(log->mEntries.empty()) << "nothing is posted";
    log->UnsubscribeAll();
}

} // namespace
