#pragma once

// The test of Wi-Fi through the connection manager. Only what the test factory makes exists so
// far; the run comes with the test.

#include "TestAppCommon/ThreadedTest.h"

namespace QF {
namespace KB90 {

class LWiFiCMTest : public LThreadedTest
{
};

} // namespace KB90
} // namespace QF
