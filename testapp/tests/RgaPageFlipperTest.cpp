/*
 * Checks how a frame reaches a rotated panel and how the cursor plane follows the pointer, with
 * fakes that record the calls made to the hardware. A screen's timer draws into an off-screen
 * buffer and submits a rotation job; a completion record carrying the flipper's id then finds the
 * flipper through the registry and puts the rotated buffer on the panel. The fake accelerator
 * completes nothing by itself, so the tests build that record and hand it over. The cursor tests
 * call ForgetCache at both ends because the cursor cache is shared between tests.
 */
#include "QFFramework/DisplayPort/RgaPageFlipper.h"

#include "core/sysroot/SysRoot.h"

#include "tests/support/FakeCursorApi.h"
#include "tests/support/MemoryDumbBuffers.h"
#include "tests/support/RecordingFlipApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

using namespace QF;
using namespace QF::Port;

using MemoryDumbApi = qm25ta::MemoryDumbBuffers;

// Stores what it is asked to do and answers at once. A submitted job stays unfinished until a test
// passes a matching record to HandleRgaRecords.
struct FakeRga : RgaApi
{
    std::vector<Rga2::Import> imports;
    std::vector<Rga2::Job> jobs;
    std::vector<uint32_t> released;
    int submitResult = 0;
    int ExportDmaBuf(uint32_t gem, int& fd) override
    {
        // The descriptors are invented numbers, 51 for handle 1, and are not open files. CloseFd
        // therefore has to do nothing, since a real close could hit a descriptor of the test
        // process.
        fd = static_cast<int>(50 + gem);
        return 0;
    }
    int Import(Rga2::Import& request) override
    {
        // Handles follow the order of import: the first buffer gets 1000, the next 1001. The tests
        // rely on this to tell which buffer a job reads and writes.
        request.handle = 1000 + static_cast<uint32_t>(imports.size());
        imports.push_back(request);
        return 0;
    }
    int SubmitJob(const Rga2::Job& job) override
    {
        // The job is stored before the result is returned, so a refused job appears in the list as
        // well.
        jobs.push_back(job);
        return submitResult;
    }
    int Release(const Rga2::Release& request) override
    {
        released.push_back(request.handle);
        return 0;
    }
    void CloseFd(int) override {}
};

using qm25ta::RecordingFlipApi;

std::vector<unsigned char> Record(uint32_t userData, uint32_t status)
{
    // The second word equals the record's size, 5 * 4 = 20 bytes. The words are copied in the
    // machine's own byte order.
    const uint32_t words[5] = {0, 20, userData, 0, status};
    std::vector<unsigned char> bytes(sizeof words);
    std::memcpy(bytes.data(), words, sizeof words);
    return bytes;
}

TEST(RgaPageFlipper, PortraitPanelRendersOffscreenAndRotatesIntoLandscapeScanOutBuffers)
{
    MemoryDumbApi buffers;
    // The flipper releases its imports through this object when it is destroyed, so the fake has
    // to be declared first and outlive it.
    FakeRga rga;
    qm25ta::FakeCursorApi cursors;
    RecordingFlipApi flips;
    FlipperRegistry registry;
    auto owned = std::make_unique<RgaPageFlipper>(flips, buffers, rga, cursors, registry, 90);
    // Ownership moves to the screen further down, and this reference keeps the flipper reachable.
    // It is valid until ownedScreen is reset.
    RgaPageFlipper& flipper = *owned;
    ASSERT_TRUE(flipper.Initialise(1280, 800));
    EXPECT_EQ(flipper.GetBuffer(0)->width, 800u);
    EXPECT_EQ(flipper.GetBuffer(0)->height, 1280u);
    EXPECT_NE(flipper.GetBuffer(0)->mapping, nullptr);
    EXPECT_EQ(flipper.GetBuffer(0)->framebuffer, 0u) << "the off-screen buffer is never scanned out";
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(flipper.GetScanOutBuffer(i).width, 1280u);
        EXPECT_EQ(flipper.GetScanOutBuffer(i).height, 800u);
        EXPECT_EQ(flipper.GetScanOutBuffer(i).mapping, nullptr);
    }
    // One import for the off-screen buffer, then one for each of the two scan-out buffers, giving
    // the handles 1000, 1001 and 1002.
    ASSERT_EQ(rga.imports.size(), 3u);
    EXPECT_EQ(rga.imports[0].format, Rga2::kFormatXR24);
    // The logical corners land inside the panel.
    float x = 0, y = 0;
    // At 90 degrees a logical point (x, y) goes to (1280 - y, x), so (0, 0) lands on (1280, 0) and
    // (800, 1280) on (0, 800).
    flipper.GetTransform().Apply(x, y);
    EXPECT_NEAR(x, 1280, 0.01);
    EXPECT_NEAR(y, 0, 0.01);
    x = 800, y = 1280;
    flipper.GetTransform().Apply(x, y);
    EXPECT_NEAR(x, 0, 0.01);
    EXPECT_NEAR(y, 800, 0.01);

    int frames = 0;
    auto ownedScreen = std::make_unique<FrameScreen>(flips, 3, RectT<int>(0, 0, 800, 1280),
                                                     [&](int, const RgnLight&) { ++frames; });
    FrameScreen& screen = *ownedScreen;
    screen.SetFlipper(std::move(owned));
    screen.Repaint(RectT<int>(0, 0, 10, 10));
    screen.TimerCallback();
    ASSERT_EQ(rga.jobs.size(), 1u);
    EXPECT_EQ(rga.jobs[0].userData, flipper.GetId());
    EXPECT_EQ(rga.jobs[0].source, 1000u);
    EXPECT_EQ(rga.jobs[0].destination, 1002u) << "the second scan-out buffer first";
    EXPECT_EQ(rga.jobs[0].rotation, 90u);
    EXPECT_TRUE(screen.IsFlipPending());

    // A bad status is reported and the first frame still sets the CRTC.
    testing::internal::CaptureStderr();
    const auto bad = Record(flipper.GetId(), 3);
    // The result says that the record was read, not that the job succeeded. Setting the CRTC
    // completes at once, so the pending mark is cleared without a PageFlipped call.
    EXPECT_TRUE(HandleRgaRecords(bad.data(), bad.size(), registry));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bad status from RGA2: 3\n");
    EXPECT_EQ(flips.crtcSets, (std::vector<uint32_t>{flipper.GetScanOutBuffer(1).framebuffer}));
    EXPECT_FALSE(screen.IsFlipPending());
    EXPECT_TRUE(flipper.HasShownFirstFrame());

    // Later frames page flip once the job is done.
    screen.Repaint(RectT<int>(0, 0, 10, 10));
    screen.TimerCallback();
    // This time the record starts a page flip to the other scan-out buffer, and the screen stays
    // pending until PageFlipped reports the end of it.
    const auto done = Record(flipper.GetId(), 0);
    HandleRgaRecords(done.data(), done.size(), registry);
    EXPECT_EQ(flips.flips, (std::vector<uint32_t>{flipper.GetScanOutBuffer(0).framebuffer}));
    EXPECT_TRUE(screen.IsFlipPending());
    flipper.PageFlipped();
    EXPECT_FALSE(screen.IsFlipPending());
    EXPECT_EQ(frames, 2);

    // A record for a flipper that is gone is dropped.
    const uint32_t id = flipper.GetId();
    ownedScreen.reset();
    EXPECT_EQ(rga.released.size(), 3u);
    const auto stale = Record(id, 0);
    EXPECT_TRUE(HandleRgaRecords(stale.data(), stale.size(), registry));

    // Read from the descriptor: nothing there, then a record.
    int fds[2];
    // The pipe is non-blocking, so reading it while empty returns at once with false instead of
    // hanging the test.
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
    EXPECT_FALSE(ReadRgaEvents(-1, registry));
    EXPECT_FALSE(ReadRgaEvents(fds[0], registry));
    ASSERT_EQ(::write(fds[1], stale.data(), stale.size()), static_cast<ssize_t>(stale.size()));
    EXPECT_TRUE(ReadRgaEvents(fds[0], registry));
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(RgaPageFlipper, FailedJobIsReportedAndLeavesNothingPending)
{
    MemoryDumbApi buffers;
    FakeRga rga;
    qm25ta::FakeCursorApi cursors;
    RecordingFlipApi flips;
    FlipperRegistry registry;
    auto flipper = std::make_unique<RgaPageFlipper>(flips, buffers, rga, cursors, registry, 270);
    ASSERT_TRUE(flipper->Initialise(1280, 800));
    FrameScreen screen(flips, 3, RectT<int>(0, 0, 800, 1280), [](int, const RgnLight&) {});
    screen.SetFlipper(std::move(flipper));
    rga.submitResult = -1;
    testing::internal::CaptureStderr();
    screen.Repaint(RectT<int>(0, 0, 10, 10));
    screen.TimerCallback();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to submit RGA2 job\n");
    // No job is running, so no completion record would come to clear a pending mark left behind
    // here.
    EXPECT_FALSE(screen.IsFlipPending());
}

TEST(RgaPageFlipper, AcceleratorIsOpenedOnlyWhenItsDeviceExists)
{
    // Without a sysroot the test stops here, before it removes and creates a file at the device's
    // path.
    ASSERT_FALSE(qm25::sysroot::root().empty());
    const std::string device = qm25::sysroot::devicePath("/dev/rga2");
    std::filesystem::remove(device);
    testing::internal::CaptureStderr();
    EXPECT_EQ(OpenRgaDevice(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Raster graphics accelerator is not available.\n");

    std::filesystem::create_directories(std::filesystem::path(device).parent_path());
    // An empty regular file is enough, because OpenRgaDevice is checked here just for being able
    // to open the path.
    std::ofstream(device) << "";
    const int fd = OpenRgaDevice();
    EXPECT_GE(fd, 0);
    if (fd >= 0)
        ::close(fd);
    std::filesystem::remove(device);
}

TEST(CursorPlane, DirectFlipperShowsMovesByTheHotSpotAndHides)
{
    RecordingFlipApi flips;
    qm25ta::FakeCursorApi cursors;
    DrmCursor::ForgetCache();
    uint32_t pixel = 0xFFFFFFFFu;
    std::ostringstream errors;
    auto cursor = DrmCursor::CreateFromImage(cursors, &pixel, 1, 1, 1, 3, 4, errors);
    ASSERT_NE(cursor, nullptr);
    DirectPageFlipper flipper(flips, 11, 12, 1);
    EXPECT_TRUE(flipper.SetCursor(7, cursor.get()));
    EXPECT_TRUE(flipper.MoveCursor(7, 100, 50));
    EXPECT_TRUE(flipper.SetCursor(7, nullptr));
    EXPECT_TRUE(flipper.MoveCursor(7, 100, 50));
    // A move is sent less the hot spot: 100 - 3 = 97 and 50 - 4 = 46. Once the cursor is hidden no
    // hot spot applies, and (100, 50) goes out unchanged.
    EXPECT_EQ(flips.cursorCalls, (std::vector<std::vector<int>>{
                                     {7, 1, 64, 64, 3, 4}, {7, 97, 46}, {7, 0, 0, 0, 0, 0}, {7, 100, 50}}));
    flips.cursorResult = -13;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(flipper.SetCursor(7, cursor.get()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "drmModeSetCursor2 failed: -13\n");
    DrmCursor::ForgetCache();
}

TEST(CursorPlane, ScreensShowTheCursorOnlyWhereThePointerIs)
{
    RecordingFlipApi flips;
    qm25ta::FakeCursorApi cursors;
    DrmCursor::ForgetCache();
    std::ostringstream errors;
    std::shared_ptr<DrmCursor> arrow = DrmCursor::CreateDefault(cursors, errors);
    ASSERT_NE(arrow, nullptr);
    auto noDraw = [](int, const RgnLight&) {};
    FrameScreen left(flips, 1, RectT<int>(0, 0, 800, 1280), noDraw);
    FrameScreen right(flips, 2, RectT<int>(800, 0, 1280, 800), noDraw);
    left.SetFlipper(std::make_unique<DirectPageFlipper>(flips, 11, 12, 1));
    right.SetFlipper(std::make_unique<DirectPageFlipper>(flips, 21, 22, 2));
    for (FrameScreen* screen : {&left, &right})
        screen->SetDefaultCursor(arrow);

    SetMousePosition({&left, &right}, 900, 50, true);
    EXPECT_FALSE(left.IsCursorShown());
    EXPECT_TRUE(right.IsCursorShown());
    // The arrow for no cursor, placed by its hot spot (1, 3) at (100, 50).
    EXPECT_EQ(flips.cursorCalls,
              (std::vector<std::vector<int>>{{2, arrow->GetHandle(), 64, 64, 1, 3}, {2, 99, 47}}));

    // Rows are not tested: below the right screen still counts as on it.
    flips.cursorCalls.clear();
    // The x of 810 is 10 within the right screen, less the hot spot's 1 gives 9; the y is 5000 - 3
    // = 4997.
    SetMousePosition({&left, &right}, 810, 5000, true);
    EXPECT_TRUE(right.IsCursorShown());
    EXPECT_EQ(flips.cursorCalls, (std::vector<std::vector<int>>{{2, 9, 4997}}));

    // Without pointer devices the cursor hides.
    flips.cursorCalls.clear();
    // The position is the one that showed the cursor above, so the last argument alone causes the
    // hiding.
    SetMousePosition({&left, &right}, 900, 50, false);
    EXPECT_FALSE(right.IsCursorShown());
    EXPECT_EQ(flips.cursorCalls.back(), (std::vector<int>{2, 0, 0, 0, 0, 0}));
    DrmCursor::ForgetCache();
}

TEST(CursorPlane, RotatedPanelShowsItsOwnTurnedCopyOfTheCursor)
{
    MemoryDumbApi buffers;
    FakeRga rga;
    qm25ta::FakeCursorApi cursors;
    RecordingFlipApi flips;
    FlipperRegistry registry;
    DrmCursor::ForgetCache();
    // A cursor with one marked pixel at (1, 0) and its hot spot at (1, 0).
    std::vector<uint32_t> image(64 * 64, 0u);
    image[1] = 0xFF0000FFu;
    std::ostringstream errors;
    auto cursor = DrmCursor::CreateFromImage(cursors, image.data(), 64, 64, 64, 1, 0, errors);
    ASSERT_NE(cursor, nullptr);

    RgaPageFlipper flipper(flips, buffers, rga, cursors, registry, 90);
    ASSERT_TRUE(flipper.Initialise(1280, 800));
    ASSERT_TRUE(flipper.SetCursor(5, cursor.get()));
    // A quarter turn about (32, 32): (x, y) -> (64 - y, x); the pixel (1, 0)
    // lands on (63, 1).
    const auto& own = cursors.buffers.back();
    EXPECT_EQ(own[1 * 64 + 63], 0xFF0000FFu);
    // The rest of the copy is still zero, so the turn moved the pixel whole and blended nothing
    // into its neighbours.
    EXPECT_EQ(std::count(own.begin(), own.end(), 0u), 64 * 64 - 1);
    ASSERT_EQ(flips.cursorCalls.size(), 1u);
    // The hot spot turns as a point, (1, 0) to (64, 1). The pixel turns by its centre, (1.5, 0.5)
    // to (63.5, 1.5), and so sits one column further left, in (63, 1).
    EXPECT_EQ(flips.cursorCalls[0], (std::vector<int>{5, flipper.GetOwnCursor().GetHandle(), 64, 64, 64, 1}));
    // Moves go through the panel transform: logical (10, 20) is physical
    // (1260, 10), less the turned hot spot.
    ASSERT_TRUE(flipper.MoveCursor(5, 10, 20));
    EXPECT_EQ(flips.cursorCalls.back(), (std::vector<int>{5, 1260 - 64, 10 - 1}));

    // Without the rotation the cursor's own buffer is shown.
    RgaPageFlipper upright(flips, buffers, rga, cursors, registry, 0);
    // Showing a cursor does not depend on Initialise, which is not called for this flipper or the
    // next one.
    ASSERT_TRUE(upright.SetCursor(5, cursor.get()));
    EXPECT_EQ(flips.cursorCalls.back(), (std::vector<int>{5, cursor->GetHandle(), 64, 64, 1, 0}));

    // A rotated panel needs a buffer for its turned copy, so failing creation makes SetCursor fail
    // even though the cursor itself is valid.
    cursors.createFails = true;
    RgaPageFlipper failing(flips, buffers, rga, cursors, registry, 270);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(failing.SetCursor(5, cursor.get()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to initialize cursor\n");
    DrmCursor::ForgetCache();
}

} // namespace
