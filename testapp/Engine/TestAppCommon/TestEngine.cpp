#include "Engine/TestAppCommon/TestEngine.h"

#include "QFFramework/ObjectBase/Assert.h"
#include "Engine/TestAppCommon/TestEngineFactory.h"

namespace QF {

namespace {
constexpr const char* kFile = "Engine/TestAppCommon/TestEngine";
} // namespace

LTestEngine::LTestEngine(const String& name)
    : mName(name), mNotificationCenter(GetDefaultNotificationCenter())
{
}

LTestEngine::~LTestEngine()
{
    // A test still running would call back into this engine once freed.
    if (mTest) {
        mTest->Stop();
        mTest->SetCallbacks(nullptr);
        mTest = nullptr;
    }
}

QFRESULT LTestEngine::Start()
{
    Stop();
    ClearLog();
    mTest = CreateTest(mName);
    if (!mTest) {
        AssertionFailure(kFile, 121);
        return QF_E_FAIL;
    }
    mTest->SetCallbacks(this);
    return mTest->Start() ? QF_S_OK : QF_E_FAIL;
}

QFRESULT LTestEngine::Stop()
{
    if (!mTest)
        return 1;
    mTest->Stop();
    mTest->SetCallbacks(nullptr);
    mTest = nullptr;
    return QF_S_OK;
}

StringArrayT LTestEngine::GetLog() const
{
    MutexLock lock(mMutex);
    return mLog;
}

void LTestEngine::ClearLog()
{
    MutexLock lock(mMutex);
    mLog.RemoveAll();
}

void LTestEngine::Post(const char* name, const RCPtr<LRefCountedObject>& payload)
{
    if (mNotificationCenter)
        mNotificationCenter->Post(name, payload);
}

void LTestEngine::OnTestStarted()
{
    const String text = String::FormatString("Started %s", mName.GetCString());
    gDebugTracer.TraceLine(-1, "%s", text.GetCString());
    OnTestLog(text);
    RCPtr<LTestStartedPayload> payload = CreateTestStartedPayload();
    FillTestStartedPayload(payload);
    Post(kNID_TEST_STARTED, RCPtr<LRefCountedObject>(payload.Get()));
}

void LTestEngine::OnTestCompleted()
{
    RCPtr<LTestCompletedPayload> payload = CreateTestCompletedPayload();
    FillTestCompletedPayload(payload);
    const String text = String::FormatString("Completed %s: %s", mName.GetCString(),
                                             ResultText(payload->mResult).GetCString());
    gDebugTracer.TraceLine(-1, "%s", text.GetCString());
    OnTestLog(text);
    Post(kNID_TEST_COMPLETED, RCPtr<LRefCountedObject>(payload.Get()));
}

void LTestEngine::OnTestLog(const String& line)
{
    {
        MutexLock lock(mMutex);
        mLog.Add(line);
    }
    gDebugTracer.TraceLine(1, "%s", line.GetCString());
    RCPtr<LTestLogChangedPayload> payload = CreateTestLogChangedPayload();
    FillTestLogChangedPayload(payload);
    Post(kNID_TEST_LOG_CHANGED, RCPtr<LRefCountedObject>(payload.Get()));
}

RCPtr<LTestStartedPayload> LTestEngine::CreateTestStartedPayload()
{
    return RCPtr<LTestStartedPayload>(new LTestStartedPayload);
}

RCPtr<LTestCompletedPayload> LTestEngine::CreateTestCompletedPayload()
{
    return RCPtr<LTestCompletedPayload>(new LTestCompletedPayload);
}

RCPtr<LTestLogChangedPayload> LTestEngine::CreateTestLogChangedPayload()
{
    return RCPtr<LTestLogChangedPayload>(new LTestLogChangedPayload);
}

void LTestEngine::FillTestStartedPayload(RCPtr<LTestStartedPayload>& payload)
{
    if (payload)
        payload->mEngineName = mName;
}

void LTestEngine::FillTestCompletedPayload(RCPtr<LTestCompletedPayload>& payload)
{
    if (!payload)
        return;
    payload->mEngineName = mName;
    payload->mResult =
        ToEngineResult(mTest ? mTest->GetResult() : static_cast<int32_t>(LThreadedTest::NotRun));
}

void LTestEngine::FillTestLogChangedPayload(RCPtr<LTestLogChangedPayload>& payload)
{
    if (payload)
        payload->mEngineName = mName;
}

RCPtr<LThreadedTest> LTestEngine::CreateTest(const String& name)
{
    RCPtr<LTestFactory> factory = GetApplicationTestFactory();
    RCPtr<LThreadedTest> test = factory ? factory->CreateTest(name) : nullptr;
    if (!test)
        AssertionFailure(kFile, 245);
    return test;
}

int32_t LTestEngine::ToEngineResult(int32_t threadedTestResult)
{
    switch (threadedTestResult) {
    case LThreadedTest::Succeeded:
        return kSucceeded;
    case LThreadedTest::Failed:
        return kFailed;
    case LThreadedTest::Aborted:
        return kAborted;
    case LThreadedTest::Inconclusive:
        return kInconclusive;
    default:
        AssertionFailure(kFile, 268);
        return kFailed;
    }
}

String LTestEngine::ResultText(int32_t engineResult)
{
    switch (engineResult) {
    case kSucceeded:
        return String("succeeded");
    case kFailed:
        return String("failed");
    case kAborted:
        return String("aborted");
    case kInconclusive:
        return String("inconclusive");
    default:
        AssertionFailure(kFile, 287);
        return String("unknown");
    }
}

} // namespace QF
