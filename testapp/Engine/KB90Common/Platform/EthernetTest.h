#pragma once

// The test of the Ethernet port. Only what the test factory makes exists so
// far; the run comes with the test.

#include "TestAppCommon/ThreadedTest.h"

namespace QF {
namespace KB90 {

class LEthernetTestImpl : public LThreadedTest
{
};

} // namespace KB90
} // namespace QF
