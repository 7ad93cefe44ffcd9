#pragma once

#include <functional>

namespace QF {

// Source paths in assertions and exception texts are given relative to the
// framework's root ("ObjectBase/RefCountedObject.h"), the same on every build.
constexpr const char* FrameworkRelativePath(const char* file)
{
    const char* result = file;
    for (const char* p = file; *p; ++p) {
        const char* a = p;
        const char* b = "QFFramework/";
        while (*b && *a == *b) {
            ++a;
            ++b;
        }
        if (!*b)
            result = a;
    }
    return result;
}

#define QF_FILE ::QF::FrameworkRelativePath(__FILE__)

// The one assertion sink: writes "JUCE Assertion failure in <file>:<line>" to
// standard error and returns; the caller then takes its failure branch. It
// never stops the program, also in release builds.
void AssertionFailure(const char* file, int line);

// Test hook: called with (file, line) for every assertion while installed.
using AssertionHook = std::function<void(const char* file, int line)>;
void SetAssertionHook(AssertionHook hook);

} // namespace QF

#define QF_ASSERT_LINE(line) ::QF::AssertionFailure(QF_FILE, line)
