#pragma once

// A test that runs on a thread of its own. Only the base that the test
// factory hands out and the body's hooks exist so far; the threads come with
// the tests.

#include "Debug/DebugTracer.h"
#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Storage/StringT.h"

#include <cstdint>

namespace QF {

class LThreadedTest : public virtual LRefCountedObject
{
public:
    // Results of a run.
    enum Result
    {
        Succeeded = 0,
        Failed = -1,
        Aborted = -2,
        NotRun = -3,
        InProgress = -4,
        Inconclusive = -5
    };
    ~LThreadedTest() override = default;

    // The test body. A test whose body is not built yet has not run.
    virtual int32_t RunTest() { return NotRun; }

protected:
    // A line of the test's log; without an engine attached it goes to the tracer.
    void Log(const String& text) { gDebugTracer.TraceLine(1, "%s", text.GetCString()); }
};

} // namespace QF
