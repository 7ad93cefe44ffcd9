/*
 * Checks the bitmap class through four tests: sharing of loaded files, regions of a bitmap,
 * colouring, and direct pixel access. Each test builds its own small bitmaps, either from a PNG
 * written to a temporary folder or from a plain colour, and compares pixels, areas and object
 * identity. The cache count belongs to the whole process, so it is measured against its value at
 * the start of the test. Refused input is expected to give a null handle, a recorded assertion or
 * an exception, depending on the call.
 */
#include "QFFramework/Utilities/Graphics/Bitmap.h"
#include "tests/support/AssertionRecorder.h"
#include "QFFramework/ControlBase/Colorizer.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using namespace QF;

// Writes a w×h PNG of one colour under the test's TMPDIR and returns its path.
std::string WritePng(const std::string& name, int w, int h, juce::Colour colour)
{
    // TMPDIR must be set, since a std::string cannot be built from the null pointer that getenv
    // gives for a missing variable.
    const std::string path = std::string(std::getenv("TMPDIR")) + "/" + name;
    juce::Image image(juce::Image::ARGB, w, h, true);
    image.clear(image.getBounds(), colour);
    juce::File file(path);
    // A JUCE file stream continues at the end of an existing file, so an old PNG has to go first
    // or the new one would be appended to it.
    file.deleteFile();
    juce::FileOutputStream out(file);
    EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    return path;
}

// The end colour matters for the gradient cases, which pass their own type as well; the defaults
// give a plain colour.
RCPtr<LColorizer> Solid(ColorF c, ColorType type = ColorType::Solid, ColorF end = {})
{
    return RCPtr<LColorizer>(new LColorizer(String("c"), type, c, 0, 0, 1, 1, end));
}

ColorF Rgba(float r, float g, float b, float a)
{
    ColorF c;
    c.red = r;
    c.green = g;
    c.blue = b;
    c.alpha = a;
    return c;
}

TEST(Bitmap, CacheSharesFilesWhileHeld)
{
    const std::string path = WritePng("cached.png", 40, 20, juce::Colours::red);
    const int32_t before = LBitmap::GetCacheSize();
    LBitmap* first = nullptr;
    {
        RCPtr<LBitmap> a = LBitmap::LoadCached(String(path.c_str()));
        RCPtr<LBitmap> b = LBitmap::LoadCached(String(path.c_str()));
        ASSERT_TRUE(a);
        // Equal pointers show that the second load returned the object of the first and did not
        // decode the file again.
        EXPECT_EQ(a.Get(), b.Get());
        EXPECT_EQ(a->GetArea(), RectT<int>(0, 0, 40, 20));
        EXPECT_EQ(LBitmap::GetCacheSize(), before + 1);
        first = a.Get();
        // Swaps the last three letters, so cached.png is asked for as cached.PNG. This expects a
        // file system that tells upper from lower case.
        RCPtr<LBitmap> upper = LBitmap::LoadCached(String((path.substr(0, path.size() - 3) + "PNG").c_str()));
        EXPECT_TRUE(upper.IsNull()) << "another case is another path";
    }
    // Both handles ended with the block above, and the entry went with the last of them. The load
    // that follows therefore has to read the file again.
    EXPECT_EQ(LBitmap::GetCacheSize(), before) << "the cache alone keeps nothing";
    RCPtr<LBitmap> again = LBitmap::LoadCached(String(path.c_str()));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetPixel(3, 3).red, 1.0f);
    (void)first;

    qm25ta::AssertionRecorder assertions;
    EXPECT_TRUE(LBitmap::LoadCached(String("/nonexistent/none.png")).IsNull());
    EXPECT_TRUE(LBitmap::LoadCached(String(("::" + path).c_str())).IsNull());
    EXPECT_TRUE(assertions.Has("Bitmap.cpp", 1081));
    // The one extra entry belongs to the handle still held in again; the two failed loads added
    // none.
    EXPECT_EQ(LBitmap::GetCacheSize(), before + 1);
}

TEST(Bitmap, SubBitmapsShareTheRoot)
{
    RCPtr<LBitmap> root = LBitmap::CreateSolid(SizeT{40, 20}, Rgba(0, 0, 1, 1));
    RectT<int> whole(0, 0, 0, 0);
    // An empty region stands for the whole root, and the call writes the real area back into its
    // argument.
    RCPtr<LBitmap> all = LBitmap::CreateFromRegion(root, whole);
    EXPECT_EQ(whole, RectT<int>(0, 0, 40, 20));
    EXPECT_EQ(all->GetArea(), whole);

    // The rectangles are x, y, width, height: this one ends at 10 + 20 = 30, below the root's
    // height of 20. It is reported, yet the sub-bitmap can still be used as a parent.
    RectT<int> part(10, 10, 20, 20);
    qm25ta::AssertionRecorder assertions;
    RCPtr<LBitmap> sub = LBitmap::CreateFromRegion(root, part);
    EXPECT_TRUE(assertions.Has("Bitmap.cpp", 107)) << "reaches below the root";
    RectT<int> inner(5, 5, 4, 4);
    RCPtr<LBitmap> subSub = LBitmap::CreateFromRegion(sub, inner);
    // Offsets add up to root coordinates, 10 + 5 = 15 each way. The parent is the root itself and
    // not the bitmap in between, so nested regions do not form a chain.
    EXPECT_EQ(subSub->GetArea(), RectT<int>(15, 15, 4, 4));
    EXPECT_EQ(subSub->GetParent().Get(), root.Get());
    EXPECT_EQ(subSub->GetImage(), root->GetImage());

    const ColorF outside = root->GetPixel(100, 100);
    EXPECT_EQ(outside, ColorF());
}

TEST(Bitmap, ColourisingWorksOnPrivateCopies)
{
    RCPtr<LBitmap> source = LBitmap::CreateSolid(SizeT{4, 4}, Rgba(1, 0, 0, 1));
    {
        juce::Image* image = source->GetRootImage();
        // Makes one pixel half transparent, alpha 0x80 = 128, so that the check below can tell
        // kept alpha from alpha taken from the colorizer.
        image->setPixelAt(0, 0, juce::Colour(0x80FF0000u));
    }
    RCPtr<LBitmap> unchanged =
        LBitmap::CreateColorized(Solid(Rgba(0, 1, 0, 1)), SizeT{4, 4}, source, 0.0f, nullptr);
    // An amount of 0 leaves the pixels as they were, while the amount of 1 below replaces the
    // colour completely.
    EXPECT_EQ(unchanged->GetPixel(1, 1), source->GetPixel(1, 1));
    RCPtr<LBitmap> green =
        LBitmap::CreateColorized(Solid(Rgba(0, 1, 0, 1)), SizeT{4, 4}, source, 1.0f, nullptr);
    EXPECT_EQ(green->GetPixel(1, 1).green, 1.0f);
    EXPECT_EQ(green->GetPixel(1, 1).red, 0.0f);
    EXPECT_NEAR(green->GetPixel(0, 0).alpha, 128 / 255.0f, 0.01f) << "alpha is kept";
    EXPECT_EQ(source->GetPixel(1, 1).red, 1.0f) << "the caller's bitmap is never changed";

    const ColorF blue = Rgba(0, 0, 1, 1);
    RCPtr<LBitmap> solid =
        LBitmap::CreateFromColorizer(Solid(blue, ColorType::LinearGradient, blue), SizeT{3, 3}, 1.0f);
    EXPECT_EQ(solid->GetPixel(2, 2).blue, 1.0f) << "a gradient of one colour is solid";

    EXPECT_THROW(LBitmap::CreateFromColorizer(Solid(blue, ColorType::LinearGradient, Rgba(1, 1, 1, 1)),
                                              SizeT{3, 3}, 1.0f),
                 std::domain_error);
    EXPECT_THROW(LBitmap::CreateSolid(SizeT{0, 3}, blue), std::runtime_error);
    EXPECT_THROW(LBitmap::CreateFromColorizer(Solid(blue), SizeT{3, -1}, 1.0f), std::runtime_error);
    EXPECT_THROW(LBitmap::Colorize(RCPtr<LBitmap>(), Solid(blue), 1.0f), std::runtime_error);
    // The last argument must be null here; passing a bitmap is refused even when it is the source
    // itself.
    EXPECT_THROW(LBitmap::CreateColorized(Solid(blue), SizeT{4, 4}, source, 1.0f, source), std::domain_error);
    try {
        LBitmap::CreateGradient(SizeT{1, 1}, blue, blue, {}, {}, false);
    } catch (const ExceptionBase& e) {
        EXPECT_STREQ(e.GetMessage(), "Domain Error :  : Utilities/Graphics/Bitmap.cpp : Line 1178");
    }
}

TEST(Bitmap, PixelBuffersReachTheRootImage)
{
    RCPtr<LBitmap> root = LBitmap::CreateSolid(SizeT{8, 8}, Rgba(0, 0, 0, 1));
    RectT<int> area(2, 2, 4, 4);
    RCPtr<LBitmap> sub = LBitmap::CreateFromRegion(root, area);
    RCPtr<LBitmapData> data = LBitmapData::CreateReadWrite(sub);
    EXPECT_EQ(data->GetWidth(), 4);
    // A line step is the root's 8 pixels of 4 bytes, although the area is 4 wide, because the
    // buffer points into the root's memory.
    EXPECT_EQ(data->GetLineStride(), 8 * 4);
    uint32_t white = 0xFFFFFFFFu;
    // Pixel (1, 1) of the area is (2 + 1, 2 + 1) = (3, 3) of the root, which is read back below.
    std::memcpy(data->GetPixelPointer(1, 1), &white, 4);
    // Gives up the writable buffer before the root is read.
    data = nullptr;
    EXPECT_EQ(root->GetPixel(3, 3).red, 1.0f);

    RCPtr<LBitmapData> whole = sub->GetPixelBuffer();
    EXPECT_EQ(whole->GetWidth(), 8) << "a sub-bitmap hands out its root's buffer";
    struct Delegate : LPixelBuffer<int>
    {
        int GetWidth() const override { return 0; }
        int GetHeight() const override { return 0; }
        int GetLineStride() const override { return 0; }
        void* GetPixelPointer(int, int) override { return nullptr; }
    };
    EXPECT_THROW(LBitmapData::CreateReadWrite(root, RCPtr<LPixelBuffer<int>>(new Delegate)),
                 std::domain_error);
}

} // namespace
