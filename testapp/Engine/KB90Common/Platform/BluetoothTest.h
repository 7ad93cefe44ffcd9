#pragma once

// The test of Bluetooth, by a scan for devices. Only what the test factory makes exists so
// far; the run comes with the test.

#include "TestAppCommon/ThreadedTest.h"

namespace QF {
namespace KB90 {

class LBluetoothTest2 : public LThreadedTest
{
};

} // namespace KB90
} // namespace QF
