/*
 * Checks the display buffers and the hardware cursor against fake driver interfaces. A DrmBuffer
 * goes through create, add framebuffer and map, and Release undoes these in reverse; the log in
 * FakeDumbApi shows the order. A failed create is tried again after a write to the page cache
 * file, which the fixture redirects into the sysroot. DrmCursor keeps a cache that is shared
 * between tests, so each cursor test empties it before it starts.
 */
#include "QFFramework/DisplayPort/DrmBuffers.h"

#include "tests/support/FakeCursorApi.h"

#include "core/sysroot/SysRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

using namespace QF::Port;

// A driver with one buffer and fixed handles: 5 for the buffer, 9 for the framebuffer. Failures
// are set per step, and the memory it maps belongs to the fake.
struct FakeDumbApi : DumbBufferApi
{
    int createFailures = 0; // the next n creates fail
    int addResult = 0;
    bool mapFails = false;
    std::vector<std::string> calls;
    std::vector<uint8_t> memory;

    int CreateDumb(uint32_t w, uint32_t h, uint32_t bpp, uint32_t& handle, uint32_t& pitch,
                   uint64_t& size) override
    {
        calls.push_back("create");
        if (createFailures > 0) {
            // Counts down, so a value of 1 fails the first attempt and lets the retry through,
            // while 2 fails both.
            --createFailures;
            return -12;
        }
        handle = 5;
        pitch = w * bpp / 8;
        // Widened before the multiplication so that the product is computed in 64 bits. For 8 by 2
        // at 32 bits the pitch is 32 and the size 64.
        size = uint64_t(pitch) * h;
        return 0;
    }
    int DestroyDumb(uint32_t handle) override
    {
        calls.push_back("destroy " + std::to_string(handle));
        return 0;
    }
    int AddFramebuffer(uint32_t, uint32_t, uint8_t depth, uint8_t bpp, uint32_t, uint32_t,
                       uint32_t& fb) override
    {
        calls.push_back("addfb " + std::to_string(depth) + "/" + std::to_string(bpp));
        fb = 9;
        return addResult;
    }
    int RemoveFramebuffer(uint32_t fb) override
    {
        calls.push_back("rmfb " + std::to_string(fb));
        return 0;
    }
    void* MapDumb(uint32_t, uint64_t size) override
    {
        if (mapFails)
            return nullptr;
        // Filled with a value other than zero, so a test can see that Map cleared the memory.
        memory.assign(size, 0xAB);
        return memory.data();
    }
    void Unmap(void*, uint64_t) override { calls.push_back("unmap"); }
};

std::string DropCachesFile()
{
    return qm25::sysroot::devicePath("/proc/sys/vm/drop_caches");
}

struct DrmBufferTest : testing::Test
{
    void SetUp() override
    {
        // The page cache file must be the test's own.
        ASSERT_FALSE(qm25::sysroot::root().empty());
        std::filesystem::create_directories(std::filesystem::path(DropCachesFile()).parent_path());
        // The file has to exist beforehand, since without it there is no retry; being empty, it
        // also shows whether anything was written.
        std::ofstream(DropCachesFile()) << "";
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp has failed. With no sysroot the path would be the
        // machine's real one, so nothing is removed then.
        if (!qm25::sysroot::root().empty())
            std::filesystem::remove(DropCachesFile());
    }
    static std::string DropCaches()
    {
        std::ifstream in(DropCachesFile());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    FakeDumbApi api;
    DrmBuffer buffer;
};

TEST_F(DrmBufferTest, CreateMapAndReleaseInOrder)
{
    ASSERT_TRUE(buffer.Create(api, 8, 2));
    EXPECT_EQ(buffer.pitch, 32u);
    EXPECT_EQ(buffer.bytesPerPixel, 4u);
    std::ostringstream errors;
    ASSERT_TRUE(buffer.AddFramebuffer(api, errors));
    ASSERT_TRUE(buffer.Map(api));
    // 64 bytes are 2 rows of 32: the whole mapping is zero, none of the filler is left.
    EXPECT_EQ(std::count(api.memory.begin(), api.memory.end(), 0), 64) << "cleared on map";
    buffer.Release(api);
    EXPECT_EQ(api.calls, (std::vector<std::string>{"create", "addfb 24/32", "unmap", "rmfb 9", "destroy 5"}));
    EXPECT_EQ(buffer.framebuffer, 0u);
    EXPECT_EQ(buffer.mapping, nullptr);
    EXPECT_EQ(DropCaches(), "") << "no retry was needed";
}

TEST_F(DrmBufferTest, FailedCreateDropsThePageCacheAndRetriesOnce)
{
    api.createFailures = 1;
    EXPECT_TRUE(buffer.Create(api, 4, 4));
    EXPECT_EQ(DropCaches(), "3\n");
    EXPECT_EQ(api.calls.size(), 2u);

    DrmBuffer second;
    // Both the first attempt and the retry fail, which uses up the two failures; there is no third
    // attempt.
    api.createFailures = 2;
    EXPECT_FALSE(second.Create(api, 4, 4));
    // Without the cache file there is no retry.
    std::filesystem::remove(DropCachesFile());
    api.calls.clear();
    api.createFailures = 1;
    EXPECT_FALSE(second.Create(api, 4, 4));
    // A single create in the log: the failure was accepted at once.
    EXPECT_EQ(api.calls.size(), 1u);
}

TEST_F(DrmBufferTest, FramebufferAndMapFailures)
{
    ASSERT_TRUE(buffer.Create(api, 4, 4));
    api.addResult = -22;
    // The driver's code is passed on unchanged in the message, with its minus sign.
    std::ostringstream errors;
    EXPECT_FALSE(buffer.AddFramebuffer(api, errors));
    EXPECT_EQ(errors.str(), "drmModeAddFB error: -22\n");
    api.mapFails = true;
    EXPECT_FALSE(buffer.Map(api));
    EXPECT_EQ(buffer.mapping, nullptr);
}

using qm25ta::FakeCursorApi;

TEST(DrmCursor, ImageIsCopiedClippedAndCachedByPixelMemory)
{
    // The cache outlives a test, and a cursor left in it would belong to another test's fake.
    DrmCursor::ForgetCache();
    FakeCursorApi api;
    std::vector<uint32_t> image(70 * 2, 0xFF00FF00u); // wider than the cursor
    std::ostringstream errors;
    auto cursor = DrmCursor::CreateFromImage(api, image.data(), 70, 2, 70, 4, 5, errors);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->GetHandle(), 1);
    EXPECT_EQ(cursor->HotSpotX(), 4);
    const FakeCursorApi::Pixels& pixels = api.buffers.front();
    // The cursor is 64 wide, so index 63 is the last pixel of the first row and 127 that of the
    // second. Index 128 starts the third row, which the two-row image does not reach and which
    // stays transparent.
    EXPECT_EQ(pixels[63], 0xFF00FF00u);
    EXPECT_EQ(pixels[64 + 63], 0xFF00FF00u);
    EXPECT_EQ(pixels[2 * 64], 0u);
    // The hot spot differs but the pixel memory is the same, and the earlier cursor comes back: a
    // new hot spot alone does not make a new cursor.
    EXPECT_EQ(DrmCursor::CreateFromImage(api, image.data(), 70, 2, 70, 0, 0, errors), cursor);
    EXPECT_EQ(api.live, 1);
    DrmCursor::ForgetCache();
    // The buffer is expected to be gone once both the cache and this last reference have let go of
    // it.
    cursor.reset();
    EXPECT_EQ(api.live, 0);
}

TEST(DrmCursor, BufferThatCannotBeMadeOrMappedGivesNoCursorAndIsReleased)
{
    DrmCursor::ForgetCache();
    FakeCursorApi api;
    uint32_t pixel = 0xFFFFFFFFu;
    std::ostringstream errors;
    // The buffer is made but cannot be mapped. The message shows the code without its sign, and
    // the live count of 0 shows that the buffer was given back.
    api.mapError = -14;
    EXPECT_EQ(DrmCursor::CreateFromImage(api, &pixel, 1, 1, 1, 0, 0, errors), nullptr);
    EXPECT_EQ(errors.str(), "kms_bo_map failed: 14\n");
    EXPECT_EQ(api.live, 0);
    api.mapError = 0;
    api.createFails = true;
    EXPECT_EQ(DrmCursor::CreateFromImage(api, &pixel, 1, 1, 1, 0, 0, errors), nullptr);
}

TEST(DrmCursor, DefaultArrowAndStandardTypes)
{
    DrmCursor::ForgetCache();
    FakeCursorApi api;
    std::ostringstream errors;
    auto arrow = DrmCursor::CreateDefault(api, errors);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->HotSpotX(), 1);
    EXPECT_EQ(arrow->HotSpotY(), 3);
    const FakeCursorApi::Pixels& pixels = api.buffers.back();
    // Pixels are addressed as row times 64 plus column, so this is column 1 of row 1; the next
    // check is column 5 of row 12.
    EXPECT_EQ(pixels[1 * 64 + 1], 0xFF000000u) << "outlined tip";
    EXPECT_EQ(pixels[12 * 64 + 5], 0xFFFFFFFFu) << "white fill";
    EXPECT_EQ(pixels[0], 0u);
    // The arrow's bounding box is 12 × 20.
    int left = 64, right = -1, top = 64, bottom = -1;
    // The limits start outside the image, so the first drawn pixel replaces all four. An empty
    // image would give a width of -1 - 64 + 1 = -64 and fail.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (pixels[y * 64 + x] != 0) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    EXPECT_EQ(right - left + 1, 12);
    EXPECT_EQ(bottom - top + 1, 20);
    EXPECT_EQ(DrmCursor::CreateDefault(api, errors), arrow) << "the same image gives the cached cursor";

    auto none = DrmCursor::CreateStandard(api, 1, errors);
    ASSERT_NE(none, nullptr);
    // Type 1 is a real cursor with every pixel transparent, unlike types 2 and 20, which give
    // none.
    EXPECT_EQ(std::count(api.buffers.back().begin(), api.buffers.back().end(), 0u), 64 * 64);
    EXPECT_EQ(DrmCursor::CreateStandard(api, 2, errors), nullptr);
    EXPECT_EQ(DrmCursor::CreateStandard(api, 20, errors), nullptr);

    // Copying and dragging-hand cursors: images of their own with their hot spots.
    struct Standard
    {
        int type, hotX, hotY;
    };
    // Type 6 has the arrow's hot spot (1, 3), so the hot spot alone would not show a mix-up; the
    // pixels are compared as well.
    for (const Standard& s : {Standard{6, 1, 3}, Standard{8, 8, 7}}) {
        auto cursor = DrmCursor::CreateStandard(api, s.type, errors);
        ASSERT_NE(cursor, nullptr) << s.type;
        EXPECT_EQ(cursor->HotSpotX(), s.hotX);
        EXPECT_EQ(cursor->HotSpotY(), s.hotY);
        const FakeCursorApi::Pixels& drawn = api.buffers.back();
        EXPECT_GT(std::count(drawn.begin(), drawn.end(), 0xFF000000u), 20) << s.type;
        EXPECT_NE(drawn, pixels) << "not the arrow";
    }
    // The fake driver ends with this test, so no cursor made from it may stay in the shared cache.
    DrmCursor::ForgetCache();
}

} // namespace
