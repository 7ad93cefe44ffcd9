#pragma once

// Runs a threaded test as the test engine does (started, on its own worker
// thread) and gives its log lines and result.

#include "Engine/TestAppCommon/ThreadedTest.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace qm25ta {

struct ThreadedTestRun
{
    bool finished = false;
    int32_t result = QF::LThreadedTest::NotRun;
    std::vector<std::string> log;
    bool Has(const std::string& line) const
    {
        for (const std::string& l : log)
            if (l == line)
                return true;
        return false;
    }
    size_t Count(const std::string& line) const
    {
        size_t n = 0;
        for (const std::string& l : log)
            n += l == line;
        return n;
    }
    // Index of the first line starting with the prefix, or -1.
    int Find(const std::string& prefix) const
    {
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].rfind(prefix, 0) == 0)
                return static_cast<int>(i);
        return -1;
    }
};

class RunRecorder : public QF::IThreadedTestCallbacks
{
public:
    void OnTestStarted() override {}
    void OnTestCompleted() override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mDone = true;
        mCondition.notify_all();
    }
    void OnTestLog(const QF::String& line) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mLog.push_back(line.GetCString());
    }
    bool Wait(std::chrono::seconds deadline)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        return mCondition.wait_for(lock, deadline, [this] { return mDone; });
    }
    std::vector<std::string> Log()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLog;
    }

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mDone = false;
    std::vector<std::string> mLog;
};

inline ThreadedTestRun RunThreadedTest(QF::LThreadedTest& test,
                                       std::chrono::seconds deadline = std::chrono::seconds(60))
{
    RunRecorder recorder;
    test.SetCallbacks(&recorder);
    ThreadedTestRun run;
    if (test.Start())
        run.finished = recorder.Wait(deadline);
    // Stop joins the worker, so no callback reaches the recorder afterwards.
    test.Stop();
    test.SetCallbacks(nullptr);
    run.result = test.GetResult();
    run.log = recorder.Log();
    return run;
}

} // namespace qm25ta
