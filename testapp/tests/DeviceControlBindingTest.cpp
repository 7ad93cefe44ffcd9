#include "DeviceControlClient/Inc/DeviceControlClientInterface.h"
#include "tests/support/StandInDevice.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace {

using namespace QF;
using qm25ta::StandInDevice;

const char* const kAllEntries[] = {
    "DVCI_FindDevices",        "DVCI_FindRemoteDevices", "DVCI_ConnectDevice",    "DVCI_RequestParamRanges",
    "DVCI_RequestParamValues", "DVCI_GetParamRanges",    "DVCI_GetParamValues",   "DVCI_GetParamValue",
    "DVCI_SetParamValue",      "DVCI_SetParamValues",    "DVCI_DisconnectDevice", "DVCI_IsDeviceConnected",
    "DVCI_GetDeviceInfo",      "DVCI_ReleaseAll"};

// Every forwarding operation once; the results in call order.
std::vector<int32_t> CallEverything(DeviceControlClientInterface& binding, DeviceInfo& info)
{
    const Variant device;
    Variant result, value;
    ParamRanges ranges;
    ParamDescriptors descriptors;
    ParamValues values;
    const ParamDescriptor d(3);
    // A braced list is evaluated left to right, so the connect really comes before the requests
    // and the disconnect after them. GetDeviceInfo stays last because a test below picks its
    // result with back().
    return {binding.FindDevices(1, 2, 3),
            binding.FindRemoteDevices(nullptr, 0, &result, 1),
            binding.ConnectDevice(device, nullptr, nullptr),
            binding.RequestParamRanges(device, ranges),
            binding.RequestParamValues(device, descriptors),
            binding.RequestParamValuesFor(device, &d),
            binding.GetParamRanges(device, 1, 2),
            binding.GetParamValues(device, 1, 2),
            binding.GetParamValue(device, d, value),
            binding.SetParamValue(device, d, value),
            binding.SetParamValues(device, values),
            binding.DisconnectDevice(device),
            binding.GetDeviceInfo(device, info)};
}

TEST(DeviceControlBinding, WithoutTheLibraryEveryOperationFailsAndNothingIsCalled)
{
    DeviceControlClientInterface binding("/nonexistent/DeviceControlClient.dylib");
    EXPECT_FALSE(binding.IsLoaded());
    DeviceInfo info;
    // A marker value: if it still reads 7 afterwards, the failed GetDeviceInfo left the caller's
    // structure alone.
    info.bytes[252] = 7;
    for (int32_t r : CallEverything(binding, info))
        EXPECT_EQ(r, -1);
    EXPECT_FALSE(binding.IsDeviceConnected(0));
    EXPECT_EQ(info.bytes[252], 7);
    // The built-in name is not on this machine's search path either.
    DeviceControlClientInterface plain;
    EXPECT_EQ(plain.FindDevices(0, 0, 0), -1);
}

TEST(DeviceControlBinding, ForwardsEveryEntryOfTheStandIn)
{
    StandInDevice device(QM25TA_DVCI_STANDIN);
    ASSERT_TRUE(device.IsOpen());
    {
        DeviceControlClientInterface binding(QM25TA_DVCI_STANDIN);
        ASSERT_TRUE(binding.IsLoaded());
        // RTLD_NOLOAD gives a handle only if the library is already in the process, so this looks
        // at the binding's copy and loads nothing. The handle still counts as a reference and has
        // to be closed.
        void* loaded = dlopen(QM25TA_DVCI_STANDIN, RTLD_NOW | RTLD_NOLOAD);
        for (const char* entry : kAllEntries)
            EXPECT_NE(dlsym(loaded, entry), nullptr) << entry;
        dlclose(loaded);
        DeviceInfo info;
        for (int32_t r : CallEverything(binding, info))
            EXPECT_GE(r, 0);
        // Connected after the connect: only the entry's 0 means yes.
        device.forceStatus("DVCI_IsDeviceConnected", 1);
        EXPECT_FALSE(binding.IsDeviceConnected(0));
        device.forceStatus("DVCI_IsDeviceConnected", -1);
        EXPECT_FALSE(binding.IsDeviceConnected(0));
        device.forceStatus("DVCI_GetParamValue", -42);
        Variant v;
        EXPECT_EQ(binding.GetParamValue(Variant(), ParamDescriptor(1), v), -42);
        // A missing descriptor sends an empty value, not an empty list.
        device.clearCallLog();
        EXPECT_EQ(binding.RequestParamValuesFor(Variant(), nullptr), 0);
        ASSERT_EQ(device.Calls().size(), 1u);
        EXPECT_EQ(device.Calls()[0].arguments, "empty empty");
        // Emptied as the last step before the binding goes, so what the log holds below comes from
        // its destructor.
        device.clearCallLog();
    }
    // Release before unload, and nothing after it.
    EXPECT_EQ(device.Entries(), std::vector<std::string>{"DVCI_ReleaseAll"});
}

TEST(DeviceControlBinding, UnloadsTheLibraryWhenDestroyed)
{
    {
        DeviceControlClientInterface binding(QM25TA_DVCI_STANDIN);
        ASSERT_TRUE(binding.IsLoaded());
        void* loaded = dlopen(QM25TA_DVCI_STANDIN, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(loaded, nullptr);
        // Gives back the reference taken by the probe; otherwise the library would stay loaded and
        // the check after the scope would fail.
        dlclose(loaded);
    }
    EXPECT_EQ(dlopen(QM25TA_DVCI_STANDIN, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(DeviceControlBinding, AMissingEntryFailsOnlyItsOwnOperation)
{
    {
        StandInDevice device(QM25TA_DVCI_STANDIN_NO_DEVICE_INFO);
        ASSERT_TRUE(device.IsOpen());
        DeviceControlClientInterface binding(QM25TA_DVCI_STANDIN_NO_DEVICE_INFO);
        DeviceInfo info;
        info.bytes[252] = 9;
        const std::vector<int32_t> results = CallEverything(binding, info);
        // The last result belongs to GetDeviceInfo, the operation whose entry this library lacks.
        EXPECT_EQ(results.back(), -1);
        EXPECT_EQ(info.bytes[252], 9);
        // The bound i + 1 < size() leaves out that last result, and does not wrap round if the
        // list is empty.
        for (size_t i = 0; i + 1 < results.size(); ++i)
            EXPECT_GE(results[i], 0) << i;
    }
    StandInDevice device(QM25TA_DVCI_STANDIN_NO_RELEASE_ALL);
    ASSERT_TRUE(device.IsOpen());
    {
        DeviceControlClientInterface binding(QM25TA_DVCI_STANDIN_NO_RELEASE_ALL);
        // A working call first, so that the empty log below cannot come from a library that never
        // loaded.
        EXPECT_EQ(binding.FindDevices(0, 0, 0), 0);
        device.clearCallLog();
    }
    EXPECT_TRUE(device.Calls().empty());
}

} // namespace
