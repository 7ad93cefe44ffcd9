/*
 * Drives a FrameScreen through a fake flip interface that records framebuffer numbers instead of
 * touching a display. The fixture gives the screen a DirectPageFlipper and a paint callback that
 * logs the buffer and bounds of each frame. Tick() stands in for the timer and PageFlipped() for
 * the end of a flip, so a repaint runs as Repaint, Tick, then PageFlipped until no flip is
 * pending. The last test feeds hand-built bytes to the RGA2 record walker and checks that a
 * registry forgets a removed flipper.
 */
#include "QFFramework/DisplayPort/FrameCycle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace QF;
using namespace QF::Port;

struct FakeFlipApi : FlipApi
{
    std::vector<uint32_t> crtcSets;
    std::vector<uint32_t> flips;
    int flipResult = 0;
    int SetCrtc(uint32_t, uint32_t framebuffer) override
    {
        crtcSets.push_back(framebuffer);
        return 0;
    }
    int PageFlip(uint32_t, uint32_t framebuffer, uint32_t) override
    {
        // A refused flip leaves no entry, so the list holds just the framebuffers that were
        // accepted.
        if (flipResult == 0)
            flips.push_back(framebuffer);
        return flipResult;
    }
};

struct Frame
{
    int buffer;
    int left, top, right, bottom;
};

struct ScreenFixture : testing::Test
{
    ScreenFixture()
        : screen(api, 7, RectT<int>(100, 0, 200, 100), [this](int buffer, const RgnLight& dirty) {
              int l, t, r, b;
              dirty.GetBounds(l, t, r, b);
              frames.push_back({buffer, l, t, r, b});
          })
    {
        screen.SetFlipper(std::make_unique<DirectPageFlipper>(api, 11, 12, 1));
    }
    void Tick()
    {
        // A fatal assertion leaves only this helper: with the timer stopped the callback is
        // skipped, but the calling test carries on.
        ASSERT_TRUE(screen.IsTimerRunning());
        screen.TimerCallback();
    }
    // Declared before the screen, which keeps references to both, so they are built first and
    // destroyed last.
    FakeFlipApi api;
    std::vector<Frame> frames;
    FrameScreen screen;
};

TEST_F(ScreenFixture, FirstFrameSetsTheCrtcThenTwoFramesPerRepaint)
{
    screen.Repaint(RectT<int>(0, 0, 50, 50));
    EXPECT_FALSE(screen.IsTimerRunning()) << "outside this screen";
    screen.Repaint(RectT<int>(110, 10, 10, 10));
    Tick();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].left, 10) << "screen coordinates, only the dirty area";
    EXPECT_EQ(api.crtcSets, std::vector<uint32_t>{12});
    EXPECT_FALSE(screen.IsFlipPending()) << "setting the CRTC waits for nothing";
    EXPECT_TRUE(screen.GetFlipper().HasShownFirstFrame());

    frames.clear();
    screen.Repaint(RectT<int>(150, 50, 5, 5));
    Tick();
    EXPECT_TRUE(screen.IsFlipPending());
    // The finished flip starts the frame for the other buffer, which still lacks the same area.
    screen.GetFlipper().PageFlipped();
    ASSERT_EQ(frames.size(), 2u) << "one frame per buffer";
    EXPECT_EQ(frames[0].buffer, 0);
    EXPECT_EQ(frames[1].buffer, 1);
    EXPECT_EQ(api.flips, (std::vector<uint32_t>{11, 12}));
    screen.GetFlipper().PageFlipped();
    EXPECT_EQ(frames.size(), 2u) << "then it stops";
    EXPECT_FALSE(screen.IsFlipPending());
}

TEST_F(ScreenFixture, RepaintWhilePendingIsDrawnWhenTheFlipFinishes)
{
    screen.Repaint(RectT<int>(100, 0, 100, 100));
    Tick(); // first frame
    screen.GetFlipper().PageFlipped();
    frames.clear();
    screen.Repaint(RectT<int>(100, 0, 100, 100));
    Tick();
    ASSERT_TRUE(screen.IsFlipPending());
    screen.Repaint(RectT<int>(190, 90, 5, 5));
    EXPECT_FALSE(screen.IsTimerRunning()) << "no timer while a flip is pending";
    screen.GetFlipper().PageFlipped();
    EXPECT_EQ(frames.size(), 2u);

    // The second buffer still owes the small rectangle, so the next completion tries one more flip
    // and meets this error.
    api.flipResult = -22;
    testing::internal::CaptureStderr();
    screen.GetFlipper().PageFlipped();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("drmModePageFlip failed: -22"), std::string::npos);
    EXPECT_FALSE(screen.IsFlipPending());
}

TEST(Rga2, CompletionRecordsAreWalkedSafely)
{
    unsigned char data[64] = {};
    auto put = [&data](size_t at, uint32_t v) { std::memcpy(data + at, &v, 4); };
    // Each record holds its length at +4, the user value at +8 and the status at +16, so 0 + 24 =
    // 24 starts the second and 24 + 20 = 44 the third.
    put(0, 0), put(4, 24), put(8, 3), put(16, 0);    // job done, flipper 3
    put(24, 0), put(28, 20), put(32, 4), put(40, 3); // job done with status 3
    put(44, 0), put(48, 0);                          // a zero length: the walk ends
    std::vector<uint32_t> done;
    testing::internal::CaptureStderr();
    // The record with the bad status is reported but still counted and delivered, hence 2 calls.
    EXPECT_EQ(Rga2::WalkCompletionRecords(data, sizeof data,
                                          [&](uint32_t user, uint32_t) { done.push_back(user); }),
              2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Bad status from RGA2: 3\n");
    EXPECT_EQ(done, (std::vector<uint32_t>{3, 4}));
    put(4, 4000); // past the bytes read
    EXPECT_EQ(Rga2::WalkCompletionRecords(data, sizeof data, [](uint32_t, uint32_t) {}), 0);

    FakeFlipApi api;
    DirectPageFlipper flipper(api, 1, 2, 0);
    FlipperRegistry registry;
    const uint32_t id = registry.Add(&flipper);
    EXPECT_EQ(registry.Find(id), &flipper);
    registry.Remove(id);
    EXPECT_EQ(registry.Find(id), nullptr) << "a completion for a gone flipper is dropped";
    EXPECT_EQ(registry.Find(0), nullptr);
}

} // namespace
