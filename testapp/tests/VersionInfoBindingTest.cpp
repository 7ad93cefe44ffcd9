// The version rows of the version panels: their order, the test
// application's fixed row, USB release numbers from descriptor files under
// the test's board root, and commands that cannot run.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/RecordingCommandRunner.h"

#include "Engine/KB90Common/BoardPath.h"
#include "Engine/TestAppCommon/VersionInfoBinding.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace QF;

// An 18-byte device descriptor with these IDs and release number.
void WriteDescriptor(const char* bus, const char* node, uint16_t vendor, uint16_t product, uint16_t bcd,
                     size_t length = 18)
{
    // The elements not named here are set to 0. The three 16-bit fields follow low byte first, so
    // 0x1209 is stored as 09 12.
    unsigned char d[18] = {18, 1, 0, 2, 0, 0, 0, 64};
    d[8] = vendor & 0xFF;
    d[9] = vendor >> 8;
    d[10] = product & 0xFF;
    d[11] = product >> 8;
    d[12] = bcd & 0xFF;
    d[13] = bcd >> 8;
    // BoardPath turns a path of the board into one under the test's own root, so no real device
    // folder is touched.
    const fs::path folder = KB90::BoardPath(bus);
    fs::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // binding reads it. A length of 12 cuts the descriptor before its release number.
    std::ofstream(folder / node, std::ios::binary).write(reinterpret_cast<const char*>(d), length);
}

// Returns the success flag with the text, because a binding fills in a text on failure too, such
// as "UNKNOWN".
std::pair<bool, std::string> Version(const RCPtr<LIVersionInfoBinding>& binding)
{
    String out;
    const bool ok = binding->GetVersion(out);
    return {ok, out.GetCString()};
}

TEST(VersionBindings, NineRowsInOrderWithTheirSources)
{
    qm25ta::RecordingCommandRunner runner;
    // Declared after the runner and so destroyed before it, which means the installed runner never
    // outlives its object.
    qm25ta::ScopedCommandRunner scoped(runner);
    runner.Script("\n\t\t#!/bin/sh\n\t\tuname -r", {"  6.1.0-test\n\n", 0});
    // The status is in wait form, with the exit code in the high byte: 0x7f00 is 127, the shell's
    // code for a command it cannot find. The 256 of the next script is exit code 1.
    runner.Script("LD_LIBRARY_PATH=/usr/qt/lib /usr/Halcyon/QM25 -v", {"", 0x7f00});
    runner.Script("\n\t\t#!/bin/sh\n\t\tcat /sys/firmware", {std::string("D\0\xff rev", 7), 256});

    const RCPtrArray<LIVersionInfoBinding, 1u, 0u> bindings =
        VersionInfoBindingFactory::GetInstance().GetBindings();
    // The rows are fetched by index below and in the next test, so this order also fixes what
    // indexes 3 to 8 mean.
    const std::vector<std::string> names = {"socVariantLabel",
                                            "wifiBluetoothModuleLabel",
                                            "touchPanelFirmwareVersionLabel",
                                            "linuxKernelVersionLabel",
                                            "kb90BoardHardwareRevisionLabel",
                                            "midiControllerFirmwareVersionLabel",
                                            "wheelDisplayFirmwareVersionLabel",
                                            "deviceSoftwareVersionLabel",
                                            "testAppVersionLabel"};
    // The board's nine come first; other tests of the process may have added their own after them.
    ASSERT_GE(bindings.GetCount(), 9);
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_EQ(bindings.GetData()[i]->GetName().GetCString(), names[static_cast<size_t>(i)]);

    EXPECT_EQ(Version(bindings.GetData()[3]), std::make_pair(true, std::string("6.1.0-test"))) << "trimmed";
    EXPECT_EQ(Version(bindings.GetData()[7]), std::make_pair(false, std::string("UNKNOWN")))
        << "the main program is not there";
    // The fixed row reports false and still delivers its text, so the flag alone does not say
    // whether there is something to show.
    EXPECT_EQ(Version(bindings.GetData()[8]), std::make_pair(false, std::string("1.0.8")));
    // A failing script still counts as a version; binary output is cleaned.
    const auto revision = Version(bindings.GetData()[4]);
    EXPECT_TRUE(revision.first);
    EXPECT_EQ(revision.second.find('\0'), std::string::npos);
    EXPECT_EQ(revision.second.substr(0, 1), "D");

    // Every call reads anew.
    const size_t before = runner.Commands().size();
    // The result is dropped on purpose. One more command in the log proves that the first answer
    // was not kept.
    Version(bindings.GetData()[3]);
    EXPECT_EQ(runner.Commands().size(), before + 1);
}

TEST(VersionBindings, UsbReleaseNumbersFromDeviceDescriptors)
{
    fs::remove_all(KB90::BoardPath("/dev/bus/usb"));
    // The vendor ID is set for the whole process, so the end of the test puts it back to 0.
    SetVersionUsbVendorId(0x1209);
    const RCPtrArray<LIVersionInfoBinding, 1u, 0u> bindings =
        VersionInfoBindingFactory::GetInstance().GetBindings();
    ASSERT_GE(bindings.GetCount(), 9);
    EXPECT_EQ(Version(bindings.GetData()[5]), std::make_pair(false, std::string("UNKNOWN"))) << "no buses";

    WriteDescriptor("/dev/bus/usb/001", "001", 0x1d6b, 0x0002, 0x0601);
    WriteDescriptor("/dev/bus/usb/001", "002", 0x1209, 0x800D, 0x9999, 12); // short: no descriptor
    fs::create_directories(KB90::BoardPath("/dev/bus/usb/002/004"));        // a folder is no node
    // This node has the wanted IDs, and so does the cut one above. The expected 01.23 shows that
    // the search passed over both and went on to bus 003.
    WriteDescriptor("/dev/bus/usb/002", ".hidden", 0x1209, 0x800D, 0x7777);
    WriteDescriptor("/dev/bus/usb/003", "005", 0x1209, 0x800D, 0x0123);
    EXPECT_EQ(Version(bindings.GetData()[5]), std::make_pair(true, std::string("01.23 (0123)")));
    EXPECT_EQ(Version(bindings.GetData()[6]), std::make_pair(false, std::string("UNKNOWN")))
        << "other product";

    WriteDescriptor("/dev/bus/usb/002", "007", 0x1209, 0x900D, 0xA1B2);
    // Each hex digit becomes a decimal number: A1 gives 10 and 1, written 101, and B2 gives 11 and
    // 2, written 112.
    EXPECT_EQ(Version(bindings.GetData()[6]), std::make_pair(true, std::string("101.112 (A1B2)")));
    String out;
    EXPECT_TRUE(GetUsbReleaseVersion(0x1209, 0x800D, 1, out));
    EXPECT_STREQ(out.GetCString(), "0.1.2.3 (0123)");
    SetVersionUsbVendorId(0);
    fs::remove_all(KB90::BoardPath("/dev/bus/usb"));
}

TEST(VersionBindings, ABindingWithoutAFunctionSaysError)
{
    qm25ta::AssertionRecorder assertions;
    const BindToFunction record{String("emptyLabel"), nullptr};
    const LVersionInfoBinding<BindToFunction> binding(record);
    // The old text shows that a binding without a function overwrites the output instead of
    // leaving it alone.
    String out("stale");
    EXPECT_FALSE(binding.GetVersion(out));
    EXPECT_STREQ(out.GetCString(), "ERROR");
    EXPECT_TRUE(assertions.Has("Engine/TestAppCommon/VersionInfoBinding", 346));
}

} // namespace
