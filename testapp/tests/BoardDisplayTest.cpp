// Model, backlight and framebuffer over the test sysroot: the framebuffer is
// a plain file with its geometry beside it.

#include "Engine/KB90Common/Platform/KB90Device.h"
#include "Engine/KB90Common/Platform/KB90FrameBuffer.h"
#include "Engine/KB90Common/Platform/KB90Memory.h"
#include "QFFramework/Utilities/Graphics/Bitmap.h"
#include "tests/support/AssertionRecorder.h"
#include "tests/support/FakeBoard.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace QF;
using namespace QF::KB90;
using qm25ta::ReadSysrootFile;
using qm25ta::WriteSysrootFile;

// The fixture only cleans up. Each test writes the model, geometry and framebuffer files it needs,
// and none of them may leak into the next test.
struct Board : testing::Test
{
    ~Board() override
    {
        fs::remove_all(qm25ta::SysrootPath("/sys/firmware"));
        fs::remove_all(qm25ta::SysrootPath("/sys/devices/platform/mipi-backlight"));
        fs::remove(qm25ta::SysrootPath("/dev/fb0"));
        fs::remove(qm25ta::SysrootPath("/dev/fb0.geometry"));
    }
    // Type and revision come from separate files, so both are written together; otherwise a
    // revision from an earlier case would be combined with the new model.
    static void SetModel(const std::string& compatible, const std::string& revision)
    {
        WriteSysrootFile("/sys/firmware/devicetree/base/compatible", compatible);
        WriteSysrootFile("/sys/firmware/devicetree/base/kestrel,kb90-pcb-rev", revision);
    }
};

TEST_F(Board, ModelNamesRevisionsAndBacklightRanges)
{
    struct Case
    {
        // The first case lists two names with a NUL between them, and the first one decides.
        // Matching depends on case: the capital K of the last case makes the model unknown.
        std::string compatible, revision;
        uint32_t type;
        const char* typeName;
        const char* revisionName;
        // Depends on model and revision together: QT52 ends at 120 with revision C but at 227 with
        // D.
        uint32_t maximum;
    } cases[] = {
        {std::string("kestrel,qv65\0kestrel,kb90\0", 26), "E", 11, "QV64", ">H", 227},
        {"kestrel,qt52", "C", 1, "QT52", "C", 120},
        {"kestrel,qt52", "D", 1, "QT52", "D/E/G", 227},
        {"kestrel,qt53", "B", 2, "QT53", "B", 95},
        {"kestrel,qt51-rev3", "H", 0, "QT51", "H", 255},
        {"Kestrel,qt51", "", 14, "UNKNOWN", ">H", 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeName);
        SetModel(c.compatible, c.revision);
        EXPECT_EQ(GetDeviceType(), c.type);
        EXPECT_STREQ(GetDeviceTypeName(GetDeviceType()), c.typeName);
        EXPECT_STREQ(GetPCBRevisionName(GetPCBRevision()), c.revisionName);
        // Both start with values that no case expects, so the checks also prove that the call
        // wrote them.
        uint32_t minimum = 9, maximum = 0;
        GetBacklightRange(minimum, maximum);
        EXPECT_EQ(minimum, 0u);
        EXPECT_EQ(maximum, c.maximum);
    }
    qm25ta::AssertionRecorder assertions;
    // 15 lies one past the number of the unknown type, 14. It gets the same name but is reported
    // as well; the recorder starts after the loop and so counts this call alone.
    EXPECT_STREQ(GetDeviceTypeName(15), "UNKNOWN");
    EXPECT_EQ(assertions.Count(), 1u);
}

TEST_F(Board, BacklightPercentages)
{
    const std::string brightness = "/sys/devices/platform/mipi-backlight/backlight/mipi-backlight/brightness";
    SetModel("kestrel,qt52", "C");
    WriteSysrootFile(brightness, "0\n");
    // Revision C of this model has a maximum of 120, so 50 percent gives 60. 300 percent would
    // give 360 and is cut to 255, the largest byte, not to the model's maximum.
    for (auto [percent, written] : {std::pair<uint32_t, const char*>{50, "60"}, {300, "255"}, {0, "0"}}) {
        ASSERT_TRUE(SetBacklightPercent(percent));
        EXPECT_EQ(ReadSysrootFile(brightness), written);
    }
    SetModel("kestrel,qt53", "B");
    WriteSysrootFile(brightness, "95\n");
    uint32_t percent = 0;
    ASSERT_TRUE(GetBacklightPercent(percent));
    // The range of this model ends at 95, so a raw 95 reads back as 100 percent.
    EXPECT_EQ(percent, 100u);
    WriteSysrootFile(brightness, "");
    percent = 7;
    // An empty brightness file is a failed read, and the caller's number stays.
    EXPECT_FALSE(GetBacklightPercent(percent));
    EXPECT_EQ(percent, 7u);
}

// Gives each pixel a colour that encodes its own position, so that a misplaced pixel is noticed.
// Red and green hold the low bytes of x and y, blue holds their high bits. For x = 1000, y = 700
// that is red 232, green 188 and blue 3 + (2 << 4) = 35.
RCPtr<LBitmap> PatternImage(int width, int height)
{
    // Not cleared at creation, because the loops set each pixel.
    juce::Image image(juce::Image::ARGB, width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt(
                x, y,
                juce::Colour(uint8_t(x), uint8_t(y), uint8_t((x >> 8) | ((y >> 8) << 4)), uint8_t(255)));
    return LBitmap::CreateFromImage(image);
}

TEST_F(Board, ImageIsTurnedOntoTheUprightPanel)
{
    const RCPtr<LBitmap> image = PatternImage(1280, 800);
    for (const char* model : {"kestrel,qt51", "kestrel,qm21"}) {
        SCOPED_TRACE(model);
        SetModel(model, "D");
        // Starts out empty for each model; the size check below then expects the full 800 x 1280 x
        // 4 = 4096000 bytes.
        WriteSysrootFile("/dev/fb0", "");
        WriteSysrootFile("/dev/fb0.geometry", "800 1280 32\n");
        DrawImageToFrameBuffer(*image);
        const std::string fb = ReadSysrootFile("/dev/fb0");
        ASSERT_EQ(fb.size(), 800u * 1280u * 4u);
        const bool qt51 = std::string(model) == "kestrel,qt51";
        // Mismatches are counted and checked once, since an expectation per pixel would mean over
        // a million of them and a flood of messages on failure.
        int wrong = 0;
        for (int r = 0; r < 1280; ++r)
            for (int c = 0; c < 800; ++c) {
                // Each panel position is traced back to its image pixel. Panel (0, 0) shows image
                // (0, 799), the bottom left corner, on qt51, which is a quarter turn clockwise. On
                // the other model it shows (1279, 0), the top right corner, a quarter turn the
                // other way.
                const int x = qt51 ? r : 1279 - r;
                const int y = qt51 ? 799 - c : c;
                const unsigned char* p =
                    reinterpret_cast<const unsigned char*>(fb.data()) + (size_t(r) * 800 + c) * 4;
                // Bytes lie in the order red, green, blue, and the fourth is written as 0 although
                // the image is opaque.
                wrong += p[0] != uint8_t(x) || p[1] != uint8_t(y) ||
                         p[2] != uint8_t((x >> 8) | ((y >> 8) << 4)) || p[3] != 0;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(Board, ClearingZeroesEveryRow)
{
    // Filled with a non-zero byte, 64 pixels x 4 bytes x 8 rows = 2048, so that a row left out
    // would show.
    WriteSysrootFile("/dev/fb0", std::string(64 * 4 * 8, '\x7f'));
    WriteSysrootFile("/dev/fb0.geometry", "64 8 32\n");
    ClearFrameBuffer();
    const std::string fb = ReadSysrootFile("/dev/fb0");
    EXPECT_EQ(fb.size(), 64u * 4 * 8);
    EXPECT_EQ(fb.find_first_not_of('\0'), std::string::npos);
}

TEST_F(Board, AGeometryWhoseLineDoesNotFitThirtyTwoBitsIsNoFramebuffer)
{
    // 2^31 + 100 pixels of 32 bits: 2^33 + 400 bytes a line, whose low 32
    // bits of the bit count (3200) would pass for a line of 400 bytes.
    const std::string before(400 * 8, '\x7f');
    // 8 rows of 400 bytes are just what the cut-off line length would ask for, so a wrapped
    // calculation would find a fitting file and clear it.
    WriteSysrootFile("/dev/fb0", before);
    WriteSysrootFile("/dev/fb0.geometry", "2147483748 8 32\n");
    ClearFrameBuffer();
    EXPECT_EQ(ReadSysrootFile("/dev/fb0"), before) << "neither mapped nor cleared";
}

TEST_F(Board, WrongImageModelOrGeometryDrawsNothing)
{
    SetModel("kestrel,qt51", "D");
    // Each case departs in one point from the combination that draws: a 1280 x 800 image, an 800 x
    // 1280 framebuffer of 32 bits and a model with a known orientation.
    struct Case
    {
        const char* name;
        int width, height;
        const char* geometry;
        const char* model;
    } cases[] = {
        {"image 1280 x 799", 1280, 799, "800 1280 32\n", "kestrel,qt51"},
        {"16 bpp framebuffer", 1280, 800, "800 1280 16\n", "kestrel,qt51"},
        {"narrow framebuffer", 1280, 800, "640 1280 32\n", "kestrel,qt51"},
        {"short framebuffer", 1280, 800, "800 1000 32\n", "kestrel,qt51"},
        {"model without orientation", 1280, 800, "800 1280 32\n", "kestrel,qt53"},
        {"no geometry", 1280, 800, "", "kestrel,qt51"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetModel(c.model, "D");
        WriteSysrootFile("/dev/fb0", "");
        WriteSysrootFile("/dev/fb0.geometry", c.geometry);
        // Created inside the loop so that its count starts at zero for each case.
        qm25ta::AssertionRecorder assertions;
        DrawImageToFrameBuffer(*PatternImage(c.width, c.height));
        const std::string fb = ReadSysrootFile("/dev/fb0");
        // An empty file passes as well, so it does not matter whether the refusal comes before or
        // after the file has grown.
        EXPECT_EQ(fb.find_first_not_of('\0'), std::string::npos) << "nothing drawn";
        // Only the wrong image size is reported as an assertion; an unfit framebuffer or model is
        // refused quietly.
        EXPECT_EQ(assertions.Count(), c.height == 799 ? 1u : 0u);
    }
}

TEST_F(Board, MemorySizes)
{
    uint64_t size = 0;
    ASSERT_TRUE(GetMemorySize(kMemoryRAM, size));
    // The amount of RAM depends on the machine, so nothing more exact can be expected.
    EXPECT_GT(size, 0u);
    // A plain file takes the place of the device, and its 4096 bytes are the size to be found
    // through the by-path link.
    WriteSysrootFile("/dev/mmcblk2", std::string(4096, 'x'));
    // Links left by other tests would make the creation of this one fail.
    fs::remove_all(qm25ta::SysrootPath("/dev/disk"));
    fs::create_directories(qm25ta::SysrootPath("/dev/disk/by-path"));
    fs::create_symlink("../../mmcblk2", qm25ta::SysrootPath("/dev/disk/by-path/platform-ff0f0000.dwmmc"));
    ASSERT_TRUE(GetMemorySize(kMemoryEMMC, size));
    EXPECT_EQ(size, 4096u);
    fs::remove_all(qm25ta::SysrootPath("/dev/disk"));
    fs::remove(qm25ta::SysrootPath("/dev/mmcblk2"));
    size = 1;
    EXPECT_FALSE(GetMemorySize(kMemoryEMMC, size));
    // The preset 1 survives, so a failed query does not touch the output.
    EXPECT_EQ(size, 1u);
    qm25ta::AssertionRecorder assertions;
    EXPECT_FALSE(GetMemorySize(2, size));
    EXPECT_EQ(assertions.Count(), 1u);
}

} // namespace
