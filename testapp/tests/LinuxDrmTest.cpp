// The display port's system layer against files of the test's own sysroot:
// every path goes under QM25_SYSROOT, failures stay failures, and page-flip
// completions read from the card's descriptor reach their live flipper.

#include "QFFramework/DisplayPort/LinuxDrm.h"
#include "QFFramework/DisplayPort/DisplayDevice.h"

#include "core/sysroot/SysRoot.h"

#include <gtest/gtest.h>
#include <libdrm/drm.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

namespace {

using namespace QF::Port;

// Checks the system layer of the display port without a graphics card, using files in the test's
// sysroot in its place. Board maps a device path into the sysroot; the first test puts nothing and
// then a plain file there, the second a FIFO that plays the card's event stream. This flipper
// stands at the end of that stream: its registry id travels in an event, and its counter shows
// whether the completion was delivered.
struct CountingFlipper : PageFlipper
{
    int GetNumBuffers() const override { return 1; }
    int GetBackBufferIndex() const override { return 0; }
    bool Flip(int, FrameScreen&) override { return true; }
    void PageFlipped() override { ++flips; }
    bool HasShownFirstFrame() const override { return true; }
    bool SetCursor(uint32_t, DrmCursor*) override { return true; }
    bool MoveCursor(uint32_t, int, int) override { return true; }
    DrmBuffer* GetBuffer(int) override { return nullptr; }
    int flips = 0;
};

// Creates the directories on the way; the results of mkdir are ignored because they may already
// exist.
std::string Board(const char* path)
{
    const std::string mapped = qm25::sysroot::devicePath(path);
    ::mkdir((qm25::sysroot::root() + "/dev").c_str(), 0755);
    ::mkdir((qm25::sysroot::root() + "/dev/dri").c_str(), 0755);
    return mapped;
}

TEST(LinuxDrm, DevicePathsStayInTheSysrootAndFailuresStayFailures)
{
    // Has to come first: with an empty root the paths would name the machine's own /dev, and the
    // test deletes and overwrites the card's file.
    ASSERT_FALSE(qm25::sysroot::root().empty()) << "tests run in a sysroot of their own";
    ::unlink(Board("/dev/dri/card0").c_str());
    LinuxDrm system;
    DisplayDevice missing(system);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(missing.Open([] {})) << "no card in the sysroot";
    testing::internal::GetCapturedStderr();

    // A plain file in the card's place: the capability query fails.
    std::ofstream(Board("/dev/dri/card0")) << "";
    std::ofstream(Board("/dev/tty0")) << "";
    {
        // The inner block destroys the device before the descriptor is checked for -1.
        DisplayDevice plain(system);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(plain.Open([] {}));
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(system.GetDrmFd(), -1) << "closed with the device";

    const int fd = system.Open("/dev/dri/card0", false);
    ASSERT_GE(fd, 0);
    std::vector<uint32_t> connectors, crtcs;
    EXPECT_FALSE(system.GetResources(connectors, crtcs));
    uint32_t handle, pitch;
    uint64_t size;
    EXPECT_LT(system.CreateDumb(64, 64, 32, handle, pitch, size), 0);
    // A plain file answers a DRM request with ENOTTY, so ENOENT shows that the refusal came from
    // the layer's own bookkeeping.
    EXPECT_EQ(system.SetCrtc(5, 1), -ENOENT) << "a CRTC without a bound connector";
    system.Close(fd);
}

TEST(LinuxDrm, PageFlipCompletionsReachTheirLiveFlipper)
{
    const std::string card = Board("/dev/dri/card0");
    ::unlink(card.c_str());
    ASSERT_EQ(::mkfifo(card.c_str(), 0600), 0);
    LinuxDrm system;
    const int fd = system.Open("/dev/dri/card0", true);
    ASSERT_GE(fd, 0);
    // Opening a FIFO for writing waits for a reader, so the system's end is opened first.
    const int writer = ::open(card.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);

    FlipperRegistry registry;
    CountingFlipper flipper;
    // The id, not the pointer, goes into the event's user data and is looked up again when the
    // completion is read.
    const uint32_t id = registry.Add(&flipper);
    auto complete = [writer](uint64_t userData) {
        drm_event_vblank event{};
        event.base.type = DRM_EVENT_FLIP_COMPLETE;
        event.base.length = sizeof event;
        event.user_data = userData;
        ASSERT_EQ(::write(writer, &event, sizeof event), static_cast<ssize_t>(sizeof event));
    };
    complete(id);
    EXPECT_TRUE(system.HandleDrmEvents(registry));
    EXPECT_EQ(flipper.flips, 1);
    complete(id + 7); // no such flipper: ignored
    EXPECT_TRUE(system.HandleDrmEvents(registry));
    EXPECT_EQ(flipper.flips, 1);
    // The registry was given the address of a local object, so the entry goes before that object
    // does.
    registry.Remove(id);
    ::close(writer);
    system.Close(fd);
    ::unlink(card.c_str());
}

} // namespace
