/*
 * Tests a storage medium by finding its partitions, mounting one, writing random data to a file,
 * reading it back and unmounting. LStorageTest::RunTest fixes that order, and the derived classes
 * supply DiscoverDevice, which fills in the candidate nodes, the mount point and the file systems
 * to try. Those lists, the test data and the node being mounted are members that the later steps
 * read, so discovery has to come first. Results are 0 for success, -1 for failure and, from the
 * waiting steps, -2 for an abort. Paths are kept as board paths and mapped through BoardPath where
 * they are used.
 */
#include "Engine/KB90Common/Platform/StorageTest.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "Engine/KB90Common/BoardPath.h"
#include "Engine/KB90Common/CommandRunner.h"
#include "Engine/KB90Common/Platform/KB90BlockDevice.h"
#include "Engine/KB90Common/Platform/KB90Device.h"
#include "Engine/KB90Common/Platform/KB90Platform.h"
#include "Engine/KB90Common/Platform/KB90SystemStatus.h"
#include "Engine/KB90Common/Platform/KB90USB.h"

#include <algorithm>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace QF {
namespace KB90 {

namespace {

// Numbers the USB tests so that each mounts on a folder of its own. It is atomic so that tests
// constructed on different threads still get different numbers.
std::atomic<int32_t> gUSBInstances{0};

// True for anything stat can reach, device nodes included. A path that BoardPath maps to nothing
// counts as absent.
bool Exists(const std::string& boardPath)
{
    struct stat info
    {
    };
    const std::string path = BoardPath(boardPath);
    return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

// The board path's file inside the board root; a null file when refused.
juce::File BoardFile(const std::string& boardPath)
{
    const std::string path = BoardPath(boardPath);
    return path.empty() ? juce::File() : juce::File(juce::String::fromUTF8(path.c_str()));
}

// Node and mount point reach the shell as literal words.
std::string Word(const String& boardPath)
{
    return ShellQuote(BoardPath(boardPath.GetCString()));
}

} // namespace

// Nothing is mounted until Mount succeeds, so the steps before it can return at once. The returned
// value is that of the first failed step; the results of deleting and unmounting do not change it.
int32_t LStorageTest::RunTest()
{
    int32_t result = PrepareStorage();
    if (result != 0) {
        gDebugTracer.TraceLine(1, "LStorageTest::PrepareTest Failed. Result = %d", result);
        return result;
    }
    result = PrepareTestData(mTestData);
    if (result != 0) {
        gDebugTracer.TraceLine(1, "LStorageTest::PrepareTestData Failed. Result = %d", result);
        return result;
    }
    if ((result = CheckMountPoint()) != 0)
        return result;
    if ((result = Mount()) != 0)
        return result;
    // From here on the medium is mounted, so a failed write or read must not return early: Unmount
    // has to run in either case.
    result = WriteTestFile();
    if (result == 0) {
        result = ReadTestFile();
        DeleteTestFile();
    }
    Unmount();
    return result;
}

int32_t LStorageTest::PrepareStorage()
{
    Log(String("Preparing storage for test"));
    const int32_t result = DiscoverDevice(mDeviceNodes, mMountPoint, mFileSystems);
    if (result == 0) {
        // The file sits directly in the mount point, as in /usb1/test below the mount root. The
        // path is built only after discovery, which is what sets the mount point.
        mTestFilePath = String((std::string(mMountPoint.GetCString()) + "/test").c_str());
        Log(String("Storage prepared for test"));
    }
    return result;
}

// Fresh random bytes for each run keep a file left by an earlier run from passing as this run's
// data. The first 16 bytes go to the log.
int32_t LStorageTest::PrepareTestData(std::vector<unsigned char>& data)
{
    Log(String("Preparing test data"));
    std::random_device seed;
    std::mt19937 generator(seed());
    std::vector<unsigned char> block(kTestDataSize);
    std::string preview;
    for (uint32_t i = 0; i < kTestDataSize; ++i) {
        uint32_t value;
        // 4294967040 is 256 times 16777215, so the accepted values split into 256 equal ranges and
        // each byte value is equally likely. The largest accepted value, 4294967039, gives 255;
        // without the redraw, 4294967040 would give 256, which does not fit a byte.
        do
            value = static_cast<uint32_t>(generator());
        while (value >= 4294967040u);
        block[i] = static_cast<unsigned char>(value / 16777215u);
        if (i < 16)
            preview += String::FormatString("%02X ", block[i]).GetCString();
    }
    Log(String::FormatString("Test data prepared, first 16 bytes: %s", preview.c_str()));
    // The caller's vector is replaced only once the block is complete.
    data.swap(block);
    return data.size() == kTestDataSize ? 0 : -1;
}

// Makes sure the mount point is there before mount is called, since mount needs an existing
// folder. A path refused by BoardFile arrives as a null file and fails without anything being
// created.
int32_t LStorageTest::CheckMountPoint()
{
    Log(String("Checking device mount point"));
    const std::string point = mMountPoint.GetCString();
    const juce::File folder = BoardFile(point);
    if (folder == juce::File() || !folder.exists()) {
        // The media page runs its tests side by side, each making the folders
        // on the way to its own: one another test has just made is no failure.
        std::error_code error;
        if (folder != juce::File()) {
            std::filesystem::create_directories(BoardPath(point), error);
        }
        // The folder's presence decides, not the error code, so the outcome is the same whichever
        // test created it.
        if (folder != juce::File() && folder.isDirectory()) {
            Log(String::FormatString("Mount point created: %s", point.c_str()));
            return 0;
        }
        Log(String::FormatString("Failed to create mount point: %s", point.c_str()));
        return -1;
    }
    Log(String::FormatString("Mount point exists: %s", point.c_str()));
    return 0;
}

// Tries every file system on one node before going to the next: with sda1, sda2 and vfat, exfat
// the order is sda1 vfat, sda1 exfat, sda2 vfat, sda2 exfat. The first success ends both loops and
// leaves its node in mDeviceNode. If either list is empty nothing is tried and the result is -1.
int32_t LStorageTest::Mount()
{
    int32_t result = -1;
    for (int32_t n = 0; n < mDeviceNodes.GetCount() && result != 0; ++n) {
        mDeviceNode = mDeviceNodes[n];
        for (int32_t f = 0; f < mFileSystems.GetCount() && result != 0; ++f) {
            Log(String::FormatString("Trying to unmount device: devNode=%s", mDeviceNode.GetCString()));
            // The node may already be mounted elsewhere, for instance by the system. The result is
            // ignored because umount also fails when there was nothing to unmount.
            RunCommand("umount " + Word(mDeviceNode));
            Log(String::FormatString("Trying to mount device: devNode=%s, mountPoint=%s, fs=%s",
                                     mDeviceNode.GetCString(), mMountPoint.GetCString(),
                                     mFileSystems[f].GetCString()));
            const int status = RunCommand("mount -t " + ShellQuote(mFileSystems[f].GetCString()) + " " +
                                          Word(mDeviceNode) + " " + Word(mMountPoint));
            if (status == 0) {
                result = 0;
                Log(String("Device mounted"));
            } else {
                Log(String::FormatString("Device not mounted: errno=%d", errno));
            }
        }
    }
    if (result != 0)
        Log(String("Failed to mount device"));
    return result;
}

// Writes mTestData to a new file and checks the stream's status and the file's size. The content
// is compared later, in ReadTestFile.
int32_t LStorageTest::WriteTestFile()
{
    Log(String("Writing test file"));
    const std::string path = mTestFilePath.GetCString();
    const juce::File file = BoardFile(path);
    // An old file has to go first, because the output stream opens an existing file without
    // truncating it. A longer leftover would keep its tail and fail the size check below.
    if (file.exists()) {
        if (!file.deleteFile()) {
            Log(String::FormatString("Failed to delete test file: %s", path.c_str()));
            return -1;
        }
        Log(String::FormatString("Test file deleted: %s", path.c_str()));
    }
    bool written = false;
    {
        juce::FileOutputStream out(file, 16384);
        if (out.openedOk() && out.setPosition(0)) {
            written = out.write(mTestData.data(), mTestData.size());
            // A medium that refuses the data says so when the buffer goes out.
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }
    if (!written || file.getSize() != static_cast<juce::int64>(mTestData.size())) {
        Log(String::FormatString("Failed to write test file: %s", path.c_str()));
        return -1;
    }
    Log(String::FormatString("Test file written: %s, size=%d", path.c_str(),
                             static_cast<int>(mTestData.size())));
    return 0;
}

// Loads the file through a new handle and compares it with mTestData, so it depends on
// PrepareTestData and WriteTestFile having run in the same test.
int32_t LStorageTest::ReadTestFile()
{
    Log(String("Reading test file"));
    const std::string path = mTestFilePath.GetCString();
    const juce::File file = BoardFile(path);
    if (!file.exists()) {
        Log(String(("Test file does not exists: " + path).c_str()));
        return -1;
    }
    juce::MemoryBlock loaded;
    if (!file.existsAsFile() || !file.loadFileAsData(loaded)) {
        Log(String::FormatString("Failed to read test file: %s", path.c_str()));
        return -1;
    }
    Log(String::FormatString("Test file read: %s", path.c_str()));
    // The sizes are compared first because memcmp reads mTestData.size() bytes from both sides; a
    // shorter file would be read past its end.
    if (loaded.getSize() != mTestData.size() ||
        std::memcmp(loaded.getData(), mTestData.data(), mTestData.size()) != 0) {
        Log(String::FormatString("Test data validation failed: %s", path.c_str()));
        return -1;
    }
    Log(String::FormatString("Test data validation succeeded: %s", path.c_str()));
    return 0;
}

// A file that is already gone counts as deleted.
int32_t LStorageTest::DeleteTestFile()
{
    Log(String("Deleting test file"));
    const juce::File file = BoardFile(mTestFilePath.GetCString());
    if (file.existsAsFile())
        return file.deleteFile() ? 0 : -1;
    return 0;
}

// Unmounts by mount point, the folder the test file was written under. The node appears only in
// the log.
int32_t LStorageTest::Unmount()
{
    Log(String("Unmounting the device"));
    if (RunCommand("umount " + Word(mMountPoint)) == 0) {
        Log(String::FormatString("Device unmounted: %s", mDeviceNode.GetCString()));
        return 0;
    }
    Log(String(("Failed to unmount device: " + std::string(mDeviceNode.GetCString())).c_str()));
    return -1;
}

// False only when RunCommand gives -1; other statuses still log the output and return true. The
// text goes to a shell as it is, so callers must quote any path they put into it.
bool LStorageTest::RunAndLogCommand(const String& command)
{
    Log(String::FormatString("Executing command: %s", command.GetCString()));
    std::string output;
    if (RunCommand(command.GetCString(), &output) == -1) {
        Log(String(
            ("Failed to open pipe for command \"" + std::string(command.GetCString()) + "\"").c_str()));
        return false;
    }
    // Complete lines only, as a line reader gives them.
    for (size_t begin = 0, end; (end = output.find('\n', begin)) != std::string::npos; begin = end + 1)
        Log(String(output.substr(begin, end - begin).c_str()));
    return true;
}

// Reads where the link points and takes the last three characters: ../../sdb gives sdb and so
// /dev/sdb. A link to a partition such as ../../sdb1 ends in db1 and matches nothing, as does a
// disk with two letters such as sdaa. disk is written only on a match.
int32_t LStorageTest::FindUSBDiskByPath(const String& byPathName, String& disk)
{
    const std::string link = BoardPath(std::string("/dev/disk/by-path/") + byPathName.GetCString());
    char target[256];
    // readlink adds no terminator, so one byte is held back for it.
    const ssize_t n = link.empty() ? -1 : ::readlink(link.c_str(), target, sizeof target - 1);
    // Covers a failed readlink as well as a target too short to step back three characters.
    if (n < 3)
        return -1;
    target[n] = '\0';
    const std::string tail(target + n - 3);
    for (char letter = 'a'; letter <= 'z'; ++letter)
        if (tail == std::string("sd") + letter) {
            disk = String((std::string("/dev/sd") + letter).c_str());
            return 0;
        }
    return -1;
}

// Gives 0 once the probe succeeds, -1 when the time is used up and -2 when Sleep reports an abort.
// The probe runs before the first sleep, so a timeout of zero still checks once. Only the sleep
// steps are counted, so slow probes make the real wait longer than timeoutMs.
int32_t LStorageTest::WaitFor(const std::function<bool()>& probe, int32_t timeoutMs)
{
    int32_t left = timeoutMs;
    int32_t elapsed = 0;
    bool found = probe();
    while (!found && left > 0) {
        if (Sleep(kPollStepMs))
            return -2;
        left -= kPollStepMs;
        elapsed += kPollStepMs;
        // Logs about once a second rather than at every poll. Subtracting 1000 instead of clearing
        // keeps the remainder for the next second.
        if (elapsed >= 1000) {
            Log(String::FormatString("Time left to wait: %f seconds", left / 1000.0));
            elapsed -= 1000;
        }
        found = probe();
    }
    return found ? 0 : -1;
}

// Succeeds once at least one partition is listed. Each poll starts from an empty list, so entries
// of an earlier attempt cannot pile up or linger.
int32_t LStorageTest::WaitForDiskPartitions(int32_t prefixIndex, int32_t timeoutMs, StringArrayT& found)
{
    // Index 0 is the SD host, 1 the eMMC: the block-device locations of the same order.
    const int32_t location = prefixIndex == 0 ? SDController : EMMC;
    return WaitFor(
        [&] {
            found.RemoveAll();
            return GetBlockDevicePartitions(location, found) && found.GetCount() > 0;
        },
        timeoutMs);
}

// Finds a disk by the hub port it is plugged into, which stays the same while the sd letter
// depends on the order of detection. If several disks match, the lowest letter wins.
int32_t LStorageTest::FindUSBDiskByHubPorts(const std::vector<int32_t>& ports, String& disk)
{
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const std::string link = BoardPath(std::string("/sys/block/sd") + letter);
        char target[256];
        const ssize_t n = link.empty() ? -1 : ::readlink(link.c_str(), target, sizeof target - 1);
        if (n < 0)
            continue;
        target[n] = '\0';
        // The link under /sys/block spells out the USB route, where 3-1 is port 1 of bus 3 and
        // 3-1.4 is port 4 of the hub there. The hub is looked for on bus 3 and then on bus 2.
        const char* at = std::strstr(target, "3-1/3-1.");
        if (!at)
            at = std::strstr(target, "2-1/2-1.");
        int port = -1;
        // The prefix is 8 characters long, so at + 8 starts at the port number: 3-1/3-1.4/ gives
        // 4. For a disk behind a further hub, 3-1.4.2 also gives 4, as the scan stops at the dot.
        if (!at || std::sscanf(at + 8, "%d", &port) != 1)
            continue;
        if (std::find(ports.begin(), ports.end(), port) != ports.end()) {
            disk = String((std::string("/dev/sd") + letter).c_str());
            return 0;
        }
    }
    return -1;
}

// Passes on the results of WaitFor, so -2 still means an abort; disk is set only when the result
// is 0.
int32_t LStorageTest::WaitForUSBDiskByHubPorts(const std::vector<int32_t>& ports, String& disk,
                                               int32_t timeoutMs)
{
    return WaitFor([&] { return FindUSBDiskByHubPorts(ports, disk) == 0; }, timeoutMs);
}

int32_t LStorageTest::WaitForUSBDiskByPath(const String& byPathName, String& disk, int32_t timeoutMs)
{
    return WaitFor([&] { return FindUSBDiskByPath(byPathName, disk) == 0; }, timeoutMs);
}

// Same search as FindUSBPartitionsByPath, with hub ports to identify the disk. The port list is
// written out for the log only, as in {3, 4}.
int32_t LStorageTest::FindUSBPartitionsByHubPorts(const std::vector<int32_t>& ports,
                                                  StringArrayT& deviceNodes)
{
    std::string text = "{";
    for (size_t i = 0; i < ports.size(); ++i)
        text += (i ? ", " : "") + std::to_string(ports[i]);
    text += "}";
    return FindUSBPartitions(
        String::FormatString("Looking for block device attached to USB hub ports %s", text.c_str()),
        [&](String& disk) { return WaitForUSBDiskByHubPorts(ports, disk, kDiscoveryTimeoutMs); },
        deviceNodes);
}

int32_t LStorageTest::FindUSBPartitionsByPath(const String& byPathName, StringArrayT& deviceNodes)
{
    return FindUSBPartitions(
        String::FormatString("Looking for block device with disk path: %s", byPathName.GetCString()),
        [&](String& disk) { return WaitForUSBDiskByPath(byPathName, disk, kDiscoveryTimeoutMs); },
        deviceNodes);
}

// The part common to both USB searches: route the socket to the internal host, wait for the disk,
// then collect its partitions. The wait function alone knows how the disk is recognised.
// deviceNodes is filled only when a disk was found, and the mux is left in the internal state
// afterwards.
int32_t LStorageTest::FindUSBPartitions(const String& target, const std::function<int32_t(String&)>& wait,
                                        StringArrayT& deviceNodes)
{
    deviceNodes.RemoveAll();
    int32_t mux = kUSBMuxInternal;
    if (!GetUSBMuxState(mux)) {
        Log(String("Failed to get USB mux state"));
        return -1;
    }
    // This has to come before the wait, since a device routed to an external host does not appear
    // on this one.
    if (mux == kUSBMuxExternal) {
        Log(String("Switching USB mux to internal state"));
        if (!SetUSBMuxState(kUSBMuxInternal)) {
            Log(String("Failed to switch USB mux"));
            return -1;
        }
        Log(String("USB mux switched to sucessfully"));
    }
    Log(target);
    String disk;
    const int32_t result = wait(disk);
    switch (result) {
    case 0:
        Log(String::FormatString("Found device node %s", disk.GetCString()));
        break;
    case -1:
        // The time shown is the constant that both callers pass to their wait, so a caller with
        // another timeout would make this line wrong.
        Log(String::FormatString("Device node didn't appear in %f seconds", kDiscoveryTimeoutMs / 1000.0));
        break;
    case -2:
        Log(String("Test was aborted by the user"));
        break;
    default:
        Log(String::FormatString("Unknown result: %d", result));
    }
    if (result != 0)
        return result;
    // The disk's node can appear before those of its partitions, so they get a second to follow. A
    // nonzero Sleep is an abort here too.
    if (Sleep(1000))
        return -2;
    deviceNodes.RemoveAll();
    // Only numbered partitions are candidates, never the disk itself.
    for (int partition = 0; partition <= 255; ++partition) {
        const std::string node = std::string(disk.GetCString()) + std::to_string(partition);
        if (Exists(node))
            deviceNodes.Add(String(node.c_str()));
    }
    return deviceNodes.GetCount() == 0 ? -1 : 0;
}

// Switches the SD mux if asked to, then waits for partitions on the SD host. A negative muxState
// leaves the mux as it is, and a board without a mux skips the switching altogether.
int32_t LStorageTest::FindSDPartitions(int32_t muxState, StringArrayT& found)
{
    found.RemoveAll();
    if (muxState >= 0 && IsSDMuxAvailable()) {
        const char* name = muxState == kSDMuxInternal ? "internal" : "external";
        int32_t current = 0;
        if (!GetSDMuxState(current)) {
            Log(String("Failed to obtain current SD Mux state"));
            return -1;
        }
        // The mux is set only when it differs from the wanted state, so a card already routed here
        // is not disturbed.
        if (current != muxState) {
            Log(String::FormatString("Switching SD mux to %s state", name));
            if (!SetSDMuxState(muxState)) {
                Log(String::FormatString("Failed to switch SD mux to %s state", name));
                return -1;
            }
            Log(String::FormatString("SD mux switched to %s state sucessfully", name));
        }
    }
    Log(String("Looking for partition block device"));
    const int32_t result = WaitForDiskPartitions(0, kDiscoveryTimeoutMs, found);
    if (result == -1)
        Log(String("Could not find partition block devices"));
    else if (result == -2)
        Log(String("Test was aborted by the user"));
    else
        for (int32_t i = 0; i < found.GetCount(); ++i)
            Log(String::FormatString("Found partition block device: %s", found[i].GetCString()));
    return result;
}

// Whole folders, mapped to the board root: a pattern would be shell text.
void LStorageTest::LogBlockDevices()
{
    RunAndLogCommand(String(("ls -al " + ShellQuote(BoardPath("/sys/block"))).c_str()));
    RunAndLogCommand(String(("ls -al " + ShellQuote(BoardPath("/dev"))).c_str()));
}

void LStorageTest::LogDiskLinks()
{
    RunAndLogCommand(String(("ls -al " + ShellQuote(BoardPath("/dev/disk/by-path"))).c_str()));
}

// The first grep keeps lines with one of the error patterns, the second those that also mention
// mmc. Each doubled backslash reaches grep as a single one, making the hyphen literal.
void LStorageTest::LogKernelMMCErrors()
{
    RunAndLogCommand(
        String("dmesg | grep -e \"\\-84\" -e \"\\-110\" -e \"\\-115\" -e \"CRC\" | grep -e \"mmc\""));
}

// The clock is only logged, and a clock file that cannot be read does not fail the test. The
// result is 0 in either case, and no file systems are offered.
int32_t LStorageTestInternalFlash::DiscoverDevice(StringArrayT& deviceNodes, String& mountPoint,
                                                  StringArrayT& fileSystems)
{
    deviceNodes.RemoveAll();
    fileSystems.RemoveAll();
    static const std::string clockFile = "/sys/kernel/debug/clk/emmc_sample/clk_rate";
    Log(String::FormatString("Reading eMMC clock from %s", clockFile.c_str()));
    String clock;
    if (ReadFileValue(String(clockFile.c_str()), clock)) {
        Log(String::FormatString("eMMC clock: %s", clock.GetCString()));
        Log(String("Clock close to 150MHz indicates HS200 mode of operation"));
    } else {
        Log(String("Failed to read eMMC clock"));
    }
    // Listed for the record only: the flash is tested through its folder.
    GetBlockDevicePartitions(EMMC, deviceNodes);
    mountPoint = String((std::string(kMountRoot) + "/internalflash").c_str());
    return 0;
}

// The increment comes before the value is taken, so the first test gets number 1 and mounts on
// /usb1 below the mount root.
LStorageTestUSB::LStorageTestUSB(const String& diskPathName)
    : mDiskPathName(diskPathName), mInstance(++gUSBInstances)
{
}

// The outputs are cleared first, so a failed search leaves no mount point or file systems from an
// earlier run. The block devices are logged on success and failure alike.
int32_t LStorageTestUSB::DiscoverDevice(StringArrayT& deviceNodes, String& mountPoint,
                                        StringArrayT& fileSystems)
{
    deviceNodes.RemoveAll();
    mountPoint = String();
    fileSystems.RemoveAll();
    const int32_t result = FindUSBPartitionsByPath(mDiskPathName, deviceNodes);
    if (result == 0) {
        mountPoint = String(String::FormatString("%s/usb%d", kMountRoot, mInstance));
        // Mount tries the file systems in the order they are added.
        for (const char* fs : {"vfat", "exfat", "ntfs-3g", "ext4"})
            fileSystems.Add(String(fs));
    }
    LogBlockDevices();
    return result;
}

namespace {

// Appends without clearing, so the caller empties the list first.
void AddFileSystems(StringArrayT& list, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        list.Add(String(name));
}

// The name needs its own leading slash, because it is joined to the mount root as it stands.
String MountPointNamed(const char* name)
{
    return String((std::string(LStorageTest::kMountRoot) + name).c_str());
}

} // namespace

// The SATA disk is looked for as a USB disk on hub port 4, so it goes through the USB mux check
// and gets an sd letter like any USB stick.
int32_t LStorageTestSATA::DiscoverDevice(StringArrayT& deviceNodes, String& mountPoint,
                                         StringArrayT& fileSystems)
{
    deviceNodes.RemoveAll();
    mountPoint = String();
    fileSystems.RemoveAll();
    const int32_t result = FindUSBPartitionsByHubPorts({4}, deviceNodes);
    if (result == 0) {
        mountPoint = MountPointNamed("/sata");
        AddFileSystems(fileSystems, {"exfat", "ntfs-3g", "vfat", "ext4"});
    }
    LogBlockDevices();
    return result;
}

int32_t LStorageTestExternalSD::DiscoverDevice(StringArrayT& deviceNodes, String& mountPoint,
                                               StringArrayT& fileSystems)
{
    deviceNodes.RemoveAll();
    mountPoint = String();
    fileSystems.RemoveAll();
    int32_t result;
    const DeviceType model = GetDeviceType();
    // On these models the external slot is reached through hub port 3, so the card shows up as a
    // USB disk. The others reach it through the SD host with the mux set to external.
    if (model == QT51 || model == QT52 || model == QT56) {
        result = FindUSBPartitionsByHubPorts({3}, deviceNodes);
    } else {
        StringArrayT found;
        result = FindSDPartitions(kSDMuxExternal, found);
        deviceNodes = found;
        // Success with no nodes is turned into a failure, as Mount would have nothing to try.
        if (result == 0 && deviceNodes.GetCount() == 0)
            result = -1;
    }
    if (result == 0) {
        mountPoint = MountPointNamed("/externalsd");
        AddFileSystems(fileSystems, {"exfat", "vfat", "ntfs-3g", "ext4"});
    } else {
        LogDiskLinks();
    }
    return result;
}

// Shared by the internal SD and SD interface tests, which differ only in the mux state they pass.
// The outputs are written only on success; unlike the other discoveries, this one does not clear
// them beforehand.
int32_t LStorageTest::DiscoverSDHostDevice(int32_t muxState, StringArrayT& deviceNodes, String& mountPoint,
                                           StringArrayT& fileSystems)
{
    // Logged before the search, so the record holds earlier card errors even if no partition turns
    // up.
    LogKernelMMCErrors();
    StringArrayT found;
    int32_t result = FindSDPartitions(muxState, found);
    if (result == 0 && found.GetCount() > 0) {
        deviceNodes = found;
        mountPoint = MountPointNamed("/internalsd");
        AddFileSystems(fileSystems, {"vfat", "exfat", "ntfs", "ext4"});
    } else {
        // An abort stays -2 so that it can be told from a failure; everything else, an empty list
        // included, becomes -1.
        result = result == -2 ? -2 : -1;
        LogDiskLinks();
    }
    return result;
}

int32_t LStorageTestInternalSD::DiscoverDevice(StringArrayT& deviceNodes, String& mountPoint,
                                               StringArrayT& fileSystems)
{
    return DiscoverSDHostDevice(kSDMuxInternal, deviceNodes, mountPoint, fileSystems);
}

// The mux state is the test's own, and a negative one tests the SD host with the mux left as it
// is.
int32_t LStorageTestSDInterface::DiscoverDevice(StringArrayT& deviceNodes, String& mountPoint,
                                                StringArrayT& fileSystems)
{
    return DiscoverSDHostDevice(mMuxState, deviceNodes, mountPoint, fileSystems);
}

} // namespace KB90
} // namespace QF
