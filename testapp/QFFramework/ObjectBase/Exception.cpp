/*
 * Builds the text of the framework's exceptions, throws them, and reports failed assertions. A
 * message is put together from kind, text, path and line, then copied into the exception object,
 * so the temporary strings it came from may go. A failed assertion does not throw here: it prints
 * to stderr, calls the installed hook if there is one and returns, and the caller carries on.
 */
#include "QFFramework/ObjectBase/Exception.h"

#include <cstdio>
#include <mutex>

namespace QF {

std::string ResultToString(QFRESULT result)
{
    char text[32];
    // The fixed text takes 11 characters and the code at most 8 hex digits, so 32 bytes suffice;
    // QF_E_FAIL gives "QFRESULT = 80000008".
    std::snprintf(text, sizeof text, "QFRESULT = %x", static_cast<unsigned>(result));
    return text;
}

std::string BuildExceptionMessage(const char* kind, const char* text, const char* path, int line)
{
    std::string message = kind;
    message += " : ";
    if (text) {
        message += text;
        message += " : ";
    }
    message += " : ";
    message += path;
    message += " : Line ";
    message += std::to_string(line);
    return message;
}

void ThrowLogicError(const char* message)
{
    throw Exception<std::logic_error>(message);
}
void ThrowLogicError(const std::string& message)
{
    throw Exception<std::logic_error>(message);
}
void ThrowRuntimeError(const char* message)
{
    throw Exception<std::runtime_error>(message);
}
void ThrowNullPointer(const char* what, const char* path, int line)
{
    ThrowRuntimeError(
        BuildExceptionMessage("Runtime Error", (std::string("Null Pointer : ") + what).c_str(), path, line)
            .c_str());
}
void ThrowDomainError(const char* message)
{
    throw Exception<std::domain_error>(message);
}
void ThrowOutOfRange(const char* message)
{
    throw Exception<std::out_of_range>(message);
}
void ThrowInvalidArgument(const char* message)
{
    throw Exception<std::invalid_argument>(message);
}

void ThrowFailedResult(const std::string& message)
{
    throw Exception<FailedResultException>(message);
}

void ThrowFailedResult(QFRESULT result, const char* path, int line)
{
    ThrowFailedResult(BuildExceptionMessage("Failed Result", ResultToString(result).c_str(), path, line));
}

namespace {
std::mutex& hookMutex()
{
    static std::mutex m;
    return m;
}
AssertionHook& hook()
{
    static AssertionHook h;
    return h;
}
} // namespace

void AssertionFailure(const char* file, int line)
{
    std::fprintf(stderr, "JUCE Assertion failure in %s:%d\n", file, line);
    std::fflush(stderr);
    // The hook is copied under the lock and called after the lock is released, so a hook may
    // itself call SetAssertionHook without blocking on the mutex.
    AssertionHook current;
    {
        std::lock_guard<std::mutex> lock(hookMutex());
        current = hook();
    }
    if (current)
        current(file, line);
}

void SetAssertionHook(AssertionHook h)
{
    std::lock_guard<std::mutex> lock(hookMutex());
    hook() = std::move(h);
}

} // namespace QF
