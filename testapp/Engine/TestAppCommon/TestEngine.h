#pragma once

// Runs one named test: a fresh threaded test per start, made by the test
// factory, whose start, log lines and completion it keeps and posts on the
// default notification centre.

#include "QFFramework/Notification/NotificationCenter.h"
#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "Engine/TestAppCommon/ThreadedTest.h"
#include "QFFramework/Utilities/Storage/StringT.h"
#include "QFFramework/Utilities/Threading/Mutex.h"

#include <cstdint>

namespace QF {

struct TestStartedPayload
{
    String mEngineName;
};
struct TestCompletedPayload
{
    String mEngineName;
    int32_t mResult = 0; // engine result: 0 succeeded, 1 failed, 2 aborted, 3 inconclusive
};
struct TestLogChangedPayload
{
    String mEngineName;
};
using LTestStartedPayload = LWrapper<TestStartedPayload, LRefCountedObject>;
using LTestCompletedPayload = LWrapper<TestCompletedPayload, LRefCountedObject>;
using LTestLogChangedPayload = LWrapper<TestLogChangedPayload, LRefCountedObject>;

constexpr const char* kNID_TEST_STARTED = "NID_TEST_STARTED";
constexpr const char* kNID_TEST_LOG_CHANGED = "NID_TEST_LOG_CHANGED";
constexpr const char* kNID_TEST_COMPLETED = "NID_TEST_COMPLETED";

class ITestEngine
{
public:
    virtual String GetName() const = 0;
    virtual QFRESULT Start() = 0;
    virtual QFRESULT Stop() = 0;
    virtual StringArrayT GetLog() const = 0;
    virtual ~ITestEngine() = default;
};

class LITestEngine : public ITestEngine, public virtual LRefCountedObject
{
};

class LTestEngine : public LITestEngine, public LIThreadedTestCallbacks
{
public:
    enum EngineResult
    {
        kSucceeded = 0,
        kFailed = 1,
        kAborted = 2,
        kInconclusive = 3
    };

    explicit LTestEngine(const String& name);
    // Stops and detaches a test that still runs, so it never calls back
    // into a freed engine.
    ~LTestEngine() override;

    String GetName() const override { return mName; }
    // 0 when a new test was made and started; 0x80000008 when none could be
    // made for the name or it refused to start.
    QFRESULT Start() override;
    // 1 without a test; 0 once the test was stopped, detached and released.
    QFRESULT Stop() override;
    StringArrayT GetLog() const override;

    void OnTestStarted() override;
    void OnTestCompleted() override;
    void OnTestLog(const String& line) override;

    static int32_t ToEngineResult(int32_t threadedTestResult);
    static String ResultText(int32_t engineResult);

protected:
    virtual RCPtr<LTestStartedPayload> CreateTestStartedPayload();
    virtual RCPtr<LTestCompletedPayload> CreateTestCompletedPayload();
    virtual RCPtr<LTestLogChangedPayload> CreateTestLogChangedPayload();
    virtual void FillTestStartedPayload(RCPtr<LTestStartedPayload>& payload);
    virtual void FillTestCompletedPayload(RCPtr<LTestCompletedPayload>& payload);
    virtual void FillTestLogChangedPayload(RCPtr<LTestLogChangedPayload>& payload);
    // By default the application's test factory makes the test.
    virtual RCPtr<LThreadedTest> CreateTest(const String& name);

private:
    void ClearLog();
    void Post(const char* name, const RCPtr<LRefCountedObject>& payload);

    const String mName;
    RCPtr<LThreadedTest> mTest;
    mutable Mutex mMutex; // the log
    StringArrayT mLog;
    RCPtr<LNotificationCenter> mNotificationCenter;
};

} // namespace QF
