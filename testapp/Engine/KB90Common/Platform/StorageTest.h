#pragma once

// The storage tests of the board's media: find the device's partitions,
// mount one with the first file system that works, write a file of random
// bytes, read it back and compare, delete it and unmount. A variant supplies
// only the discovery.

#include "TestAppCommon/ThreadedTest.h"
#include "Utilities/Storage/StringT.h"

#include <cstdint>
#include <vector>

namespace QF {
namespace KB90 {

class LStorageTest : public LThreadedTest
{
public:
    ~LStorageTest() override { Stop(); }
    int32_t RunTest() override;

    static constexpr const char* kMountRoot = "/media/productiontest";
    static constexpr uint32_t kTestDataSize = 65536;
    static constexpr int32_t kDiscoveryTimeoutMs = 5000;
    static constexpr int32_t kPollStepMs = 50;

protected:
    virtual int32_t PrepareStorage();
    virtual int32_t PrepareTestData(std::vector<unsigned char>& data);
    virtual int32_t CheckMountPoint();
    virtual int32_t Mount();
    virtual int32_t WriteTestFile();
    virtual int32_t ReadTestFile();
    virtual int32_t DeleteTestFile();
    virtual int32_t Unmount();
    virtual int32_t DiscoverDevice(StringArrayT& deviceNodes, String& mountPoint,
                                   StringArrayT& fileSystems) = 0;

    // 0 found, -1 not within the timeout, -2 aborted.
    int32_t WaitForUSBDiskByPath(const String& byPathName, String& disk, int32_t timeoutMs);
    int32_t FindUSBDiskByPath(const String& byPathName, String& disk);
    int32_t FindUSBPartitionsByPath(const String& byPathName, StringArrayT& deviceNodes);
    bool RunAndLogCommand(const String& command);

    StringArrayT mDeviceNodes;
    String mDeviceNode;
    String mMountPoint;
    StringArrayT mFileSystems;
    String mTestFilePath;
    std::vector<unsigned char> mTestData;
};

class LStorageTestInternalFlash : public LStorageTest
{
public:
    static RCPtr<LThreadedTest> Create() { return RCPtr<LThreadedTest>(new LStorageTestInternalFlash); }

protected:
    // The flash holds the running root file system: its folder is used as is.
    int32_t Mount() override { return 0; }
    int32_t Unmount() override { return 0; }
    int32_t DiscoverDevice(StringArrayT& deviceNodes, String& mountPoint, StringArrayT& fileSystems) override;
};

// Not built yet on this system: the discovery says so and the run ends
// without a verdict.
class LStorageTestUnavailable : public LStorageTest
{
protected:
    int32_t DiscoverDevice(StringArrayT&, String&, StringArrayT&) override
    {
        Log(String("Storage test: not available on this system"));
        return Inconclusive;
    }
};

class LStorageTestSATA : public LStorageTestUnavailable
{
public:
    static RCPtr<LThreadedTest> Create() { return RCPtr<LThreadedTest>(new LStorageTestSATA); }
};

class LStorageTestExternalSD : public LStorageTestUnavailable
{
public:
    static RCPtr<LThreadedTest> Create() { return RCPtr<LThreadedTest>(new LStorageTestExternalSD); }
};

// The USB stick behind one hub port, named by its link under
// "/dev/disk/by-path/". Each test made takes the next number of a
// process-wide count for its mount point.
class LStorageTestUSB : public LStorageTest
{
public:
    explicit LStorageTestUSB(const String& diskPathName);
    static RCPtr<LThreadedTest> Create(const String& diskPathName)
    {
        return RCPtr<LThreadedTest>(new LStorageTestUSB(diskPathName));
    }
    const String& GetDiskPathName() const { return mDiskPathName; }
    int32_t GetInstanceNumber() const { return mInstance; }

protected:
    int32_t DiscoverDevice(StringArrayT& deviceNodes, String& mountPoint, StringArrayT& fileSystems) override;

private:
    const String mDiskPathName;
    const int32_t mInstance;
};

} // namespace KB90
} // namespace QF
