#pragma once

// The test of the board's memory. Only what the test factory makes exists so
// far; the run comes with the test.

#include "TestAppCommon/ThreadedTest.h"

namespace QF {
namespace KB90 {

class LRAMTest : public LThreadedTest
{
};

} // namespace KB90
} // namespace QF
