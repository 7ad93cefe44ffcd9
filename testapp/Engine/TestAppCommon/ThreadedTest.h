#pragma once

// A test that runs on a thread of its own. Only the base that the test
// factory hands out exists so far; the threads come with the tests.

#include "ObjectBase/RefCountedObject.h"

namespace QF {

class LThreadedTest : public virtual LRefCountedObject
{
public:
    // Results of a run.
    enum Result
    {
        Succeeded = 0,
        Failed = -1,
        Aborted = -2
    };
    ~LThreadedTest() override = default;
};

} // namespace QF
