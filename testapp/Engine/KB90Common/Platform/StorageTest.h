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
public:
    // Not built yet on this system: says so and ends without a verdict.
    int32_t RunTest() override
    {
        Log(String("Storage test: not available on this system"));
        return Inconclusive;
    }
};

class LStorageTestInternalFlash : public LStorageTest
{
public:
    static RCPtr<LThreadedTest> Create() { return RCPtr<LThreadedTest>(new LStorageTestInternalFlash); }
};

class LStorageTestSATA : public LStorageTest
{
public:
    static RCPtr<LThreadedTest> Create() { return RCPtr<LThreadedTest>(new LStorageTestSATA); }
};

class LStorageTestExternalSD : public LStorageTest
{
public:
    static RCPtr<LThreadedTest> Create() { return RCPtr<LThreadedTest>(new LStorageTestExternalSD); }
};

// The USB stick behind one hub port, named by its link under
// "/dev/disk/by-path/".
class LStorageTestUSB : public LStorageTest
{
public:
    explicit LStorageTestUSB(const String& diskPathName) : mDiskPathName(diskPathName) {}
    static RCPtr<LThreadedTest> Create(const String& diskPathName)
    {
        return RCPtr<LThreadedTest>(new LStorageTestUSB(diskPathName));
    }
    const String& GetDiskPathName() const { return mDiskPathName; }

private:
    const String mDiskPathName;
};

} // namespace KB90
} // namespace QF
