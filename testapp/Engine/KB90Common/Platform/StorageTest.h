#pragma once

// The storage tests of the board's media: find the device's partitions,
// mount one with the first file system that works, write a file of random
// bytes, read it back and compare, delete it and unmount. A variant supplies
// only the discovery.

#include "Engine/TestAppCommon/ThreadedTest.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <cstdint>
#include <functional>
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

    // 0 found, -1 not within the timeout, -2 aborted. Probes at once, then
    // every 50 ms, with a progress line each second.
    int32_t WaitFor(const std::function<bool()>& probe, int32_t timeoutMs);
    // Partitions of the SD host (0) or the eMMC (1) under /dev/disk/by-path.
    int32_t WaitForDiskPartitions(int32_t prefixIndex, int32_t timeoutMs, StringArrayT& found);
    int32_t FindUSBDiskByHubPorts(const std::vector<int32_t>& ports, String& disk);
    int32_t WaitForUSBDiskByHubPorts(const std::vector<int32_t>& ports, String& disk, int32_t timeoutMs);
    int32_t FindUSBDiskByPath(const String& byPathName, String& disk);
    int32_t WaitForUSBDiskByPath(const String& byPathName, String& disk, int32_t timeoutMs);
    int32_t FindUSBPartitionsByHubPorts(const std::vector<int32_t>& ports, StringArrayT& deviceNodes);
    int32_t FindUSBPartitionsByPath(const String& byPathName, StringArrayT& deviceNodes);
    // Wanted SD multiplexer state: 0 internal, 1 external, -1 left alone.
    int32_t FindSDPartitions(int32_t muxState, StringArrayT& found);
    // The SD host's partitions, mounted at the internal SD's folder: 0 found,
    // -2 aborted, -1 otherwise (with the disk links logged).
    int32_t DiscoverSDHostDevice(int32_t muxState, StringArrayT& deviceNodes, String& mountPoint,
                                 StringArrayT& fileSystems);
    void LogKernelMMCErrors();
    void LogBlockDevices();
    void LogDiskLinks();
    bool RunAndLogCommand(const String& command);

private:
    int32_t FindUSBPartitions(const String& target, const std::function<int32_t(String&)>& wait,
                              StringArrayT& deviceNodes);

protected:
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

// A SATA drive behind the USB hub's port 4.
class LStorageTestSATA : public LStorageTest
{
public:
    static RCPtr<LThreadedTest> Create() { return RCPtr<LThreadedTest>(new LStorageTestSATA); }

protected:
    int32_t DiscoverDevice(StringArrayT& deviceNodes, String& mountPoint, StringArrayT& fileSystems) override;
};

// The external SD card: through a card reader on hub port 3 on the QT51,
// QT52 and QT56, through the SD host behind the multiplexer elsewhere.
class LStorageTestExternalSD : public LStorageTest
{
public:
    static RCPtr<LThreadedTest> Create() { return RCPtr<LThreadedTest>(new LStorageTestExternalSD); }

protected:
    int32_t DiscoverDevice(StringArrayT& deviceNodes, String& mountPoint, StringArrayT& fileSystems) override;
};

// The internal SD card behind the multiplexer. Its outputs are not cleared
// before discovery: a second run tries every file system twice.
class LStorageTestInternalSD : public LStorageTest
{
public:
    static RCPtr<LThreadedTest> Create() { return RCPtr<LThreadedTest>(new LStorageTestInternalSD); }

protected:
    int32_t DiscoverDevice(StringArrayT& deviceNodes, String& mountPoint, StringArrayT& fileSystems) override;
};

// The SD host with the multiplexer in the given state (-1: left alone).
class LStorageTestSDInterface : public LStorageTest
{
public:
    explicit LStorageTestSDInterface(int32_t muxState) : mMuxState(muxState) {}
    static RCPtr<LThreadedTest> Create(int32_t muxState)
    {
        return RCPtr<LThreadedTest>(new LStorageTestSDInterface(muxState));
    }

protected:
    int32_t DiscoverDevice(StringArrayT& deviceNodes, String& mountPoint, StringArrayT& fileSystems) override;

private:
    const int32_t mMuxState;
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
