/*
 * Logs commands and looks up scripted answers under one mutex, and swaps a runner in for a scope.
 */
#include "tests/support/RecordingCommandRunner.h"

namespace qm25ta {

void RecordingCommandRunner::Script(const std::string& prefix, Answer answer)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mScript.emplace_back(prefix, std::move(answer));
}

int RecordingCommandRunner::Run(const std::string& command, const OutputSink& output)
{
    // Copied under the lock and delivered after its release, so the sink may call back into this
    // runner.
    Answer answer;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCommands.push_back(command);
        // Script order decides: an empty prefix matches everything and belongs last.
        for (const auto& entry : mScript)
            if (command.compare(0, entry.first.size(), entry.first) == 0) {
                answer = entry.second;
                break;
            }
    }
    if (output && !answer.output.empty())
        output(answer.output.data(), answer.output.size());
    return answer.status;
}

std::vector<std::string> RecordingCommandRunner::Commands() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCommands;
}

// Nested scopes must end in reverse order to restore correctly.
ScopedCommandRunner::ScopedCommandRunner(QF::KB90::ICommandRunner& runner)
    : mPrevious(&QF::KB90::GetCommandRunner())
{
    QF::KB90::SetCommandRunner(&runner);
}

ScopedCommandRunner::~ScopedCommandRunner()
{
    QF::KB90::SetCommandRunner(mPrevious);
}

} // namespace qm25ta
