#pragma once

#include "Engine/KB90Common/CommandRunner.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qm25ta {

// Records command texts and answers scripted output and status; never spawns.
class RecordingCommandRunner : public QF::KB90::ICommandRunner
{
public:
    struct Answer
    {
        std::string output;
        int status = 0; // raw wait status
    };

    // Commands starting with the prefix get the answer (first match wins);
    // others get empty output and status 0.
    void Script(const std::string& prefix, Answer answer);
    int Run(const std::string& command, const OutputSink& output) override;
    std::vector<std::string> Commands() const;

private:
    mutable std::mutex mMutex;
    std::vector<std::pair<std::string, Answer>> mScript;
    std::vector<std::string> mCommands;
};

// Installs a runner for the life of the scope, restoring the previous one.
class ScopedCommandRunner
{
public:
    explicit ScopedCommandRunner(QF::KB90::ICommandRunner& runner);
    ~ScopedCommandRunner();

private:
    QF::KB90::ICommandRunner* mPrevious;
};

} // namespace qm25ta
