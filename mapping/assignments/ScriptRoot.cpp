#include "assignments/ScriptRoot.h"

#include <atomic>

namespace veyAssignments {
namespace Midi {

namespace {
std::atomic<int> g_exitCode{0};
}

int processExitCode()
{
    return g_exitCode.load();
}

void setProcessExitCode(int code)
{
    g_exitCode.store(code);
}

void ScriptRoot::setExitCode(int code)
{
    setProcessExitCode(code);
}

int ScriptRoot::exitCode() const
{
    return processExitCode();
}

} // namespace Midi
} // namespace veyAssignments
