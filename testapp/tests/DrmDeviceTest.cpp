#include "QFFramework/DisplayPort/DrmDevice.h"
#include "QFFramework/DisplayPort/Clipboard.h"

#include "tests/support/AssertionRecorder.h"
#include "tests/support/FakeCursorApi.h"
#include "tests/support/FakeDrmApi.h"
#include "tests/support/MemoryDumbBuffers.h"
#include "tests/support/PlainDeviceApi.h"

#include <gtest/gtest.h>

namespace {

using namespace QF;
using namespace QF::Port;

struct NoFlips : FlipApi
{
    int SetCrtc(uint32_t, uint32_t) override { return 0; }
    int PageFlip(uint32_t, uint32_t, uint32_t) override { return 0; }
};

// Exporting, importing and submitting fail with -1, so the device has to manage without the
// accelerator; Open() is expected to report that on stderr.
struct UnusedRga : RgaApi
{
    int ExportDmaBuf(uint32_t, int&) override { return -1; }
    int Import(Rga2::Import&) override { return -1; }
    int SubmitJob(const Rga2::Job&) override { return -1; }
    int Release(const Rga2::Release&) override { return 0; }
    void CloseFd(int) override {}
};

struct DrmDeviceTest : testing::Test
{
    qm25ta::PlainDeviceApi devices;
    qm25ta::FakeDrmApi drm;
    NoFlips flips;
    qm25ta::MemoryDumbBuffers buffers;
    UnusedRga rga;
    qm25ta::FakeCursorApi cursors;
};

TEST_F(DrmDeviceTest, OpensItsScreensDsiFirstWithThePointerCentredOnTheFirst)
{
    // The HDMI connector is added first and has the lower id, so finding the DSI screen at index 0
    // shows that the type decides the order.
    drm.Add(40, 11 /* HDMI */, 64, 32, 400, 0b11);
    drm.Add(50, kConnectorTypeDSI, 32, 16, 500, 0b11);
    testing::internal::CaptureStderr();
    DrmDevice device(devices, drm, flips, buffers, rga, cursors);
    ASSERT_TRUE(device.Open());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Raster graphics accelerator is not available.\n");
    ASSERT_EQ(device.Screens().Size(), 2u);
    EXPECT_EQ(device.Screens().Screen(0).GetBounds(), RectT<int>(0, 0, 32, 16));
    // Screens lie side by side: the first is 32 wide, so the second starts at x = 32.
    EXPECT_EQ(device.Screens().Screen(1).GetBounds(), RectT<int>(32, 0, 64, 32));
    EXPECT_TRUE(device.Screens().Screen(0).IsTimerRunning()) << "a new screen is drawn whole";
    // The middle of the 32 x 16 screen is (16, 8).
    EXPECT_EQ(device.GetMouseX(), 16);
    EXPECT_EQ(device.GetMouseY(), 8);
    EXPECT_EQ(buffers.memory.size(), 4u) << "two scan-out buffers per screen";

    // Without pointer devices no cursor shows; with them, on the screen under the pointer.
    EXPECT_FALSE(device.Screens().Screen(0).IsCursorShown());
    device.SetPointerDevicesPresent(true);
    EXPECT_TRUE(device.Screens().Screen(0).IsCursorShown());
    EXPECT_FALSE(device.Screens().Screen(1).IsCursorShown());

    // Hot-plug: the DSI panel goes; the other screen is kept and moves left.
    FrameScreen* hdmi = &device.Screens().Screen(1);
    // Connectors stay in the order they were added, so index 1 is the DSI one.
    drm.connectors.erase(drm.connectors.begin() + 1);
    device.ScanScreens();
    ASSERT_EQ(device.Screens().Size(), 1u);
    // The same address means the screen object was kept, not rebuilt; only its x went from 32 to
    // 0.
    EXPECT_EQ(&device.Screens().Screen(0), hdmi);
    EXPECT_EQ(hdmi->GetBounds(), RectT<int>(0, 0, 64, 32));
    EXPECT_EQ(device.Screens().MainDisplayUserArea(), juce::Rectangle<int>(0, 0, 64, 32));
    device.Shutdown();
    EXPECT_EQ(device.Screens().Size(), 0u);
}

} // namespace

namespace {

TEST_F(DrmDeviceTest, ProcessWideInstanceIsMadeOnceAndNotWhileBeingMade)
{
    qm25ta::AssertionRecorder assertions;
    int made = 0;
    // Neither null nor a real object, so the null check below passes only if the factory has
    // overwritten it.
    DrmDevice* askedWhileMaking = reinterpret_cast<DrmDevice*>(1);
    DrmDevice::SetInstanceFactory([&] {
        ++made;
        askedWhileMaking = DrmDevice::GetInstance();
        return std::make_unique<DrmDevice>(devices, drm, flips, buffers, rga, cursors);
    });
    DrmDevice* first = DrmDevice::GetInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(DrmDevice::GetInstance(), first);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(askedWhileMaking, nullptr);
    EXPECT_TRUE(assertions.Has("DrmDevice.cpp", 1699));

    // The instance uses the fixture's fakes and the factory captures locals by reference, so both
    // have to be gone before this test returns.
    DrmDevice::ShutdownInstance();
    DrmDevice::SetInstanceFactory(nullptr);
    EXPECT_EQ(DrmDevice::GetInstance(), nullptr) << "cleared at shutdown, nothing to make it again";
}

// The text outlives each call: a read gives what the last copy stored, and a new copy replaces the
// old text instead of adding to it.
TEST(Clipboard, OneProcessWideText)
{
    EXPECT_EQ(GetTextFromClipboard(), "");
    CopyTextToClipboard("Ctrl+C text");
    EXPECT_EQ(GetTextFromClipboard(), "Ctrl+C text");
    CopyTextToClipboard("");
    EXPECT_EQ(GetTextFromClipboard(), "");
}

} // namespace
