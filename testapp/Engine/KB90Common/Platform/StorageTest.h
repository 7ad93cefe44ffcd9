#pragma once

// The storage tests of the board's media: internal flash, SATA, the external
// SD card and the USB sockets. Only what the test factory makes exists so
// far; the write-and-read-back run comes with the tests.

#include "TestAppCommon/ThreadedTest.h"
#include "Utilities/Storage/StringT.h"

namespace QF {
namespace KB90 {

class LStorageTest : public LThreadedTest
{
};

class LStorageTestInternalFlash : public LStorageTest
{
};

class LStorageTestSATA : public LStorageTest
{
};

class LStorageTestExternalSD : public LStorageTest
{
};

// The USB stick behind one hub port, named by its link under
// "/dev/disk/by-path/".
class LStorageTestUSB : public LStorageTest
{
public:
    explicit LStorageTestUSB(const String& diskPathName) : mDiskPathName(diskPathName) {}
    const String& GetDiskPathName() const { return mDiskPathName; }

private:
    const String mDiskPathName;
};

} // namespace KB90
} // namespace QF
