/*
 * Loads, cuts, copies, fills and tints bitmaps, and opens their pixels for direct access through
 * JUCE. Files enter through LoadCached, which keeps one bitmap per path in a process-wide map; the
 * map's own reference is booked as contained, and RemoveContainedReferences gives it back. An area
 * is stored in coordinates of the root image, so code that touches pixels starts at mArea and not
 * at zero. Colorize writes in place, so CreateColorized tints a duplicate. LBitmapData keeps a
 * reference to its bitmap while it exposes the raw memory.
 */
#include "QFFramework/Utilities/Graphics/Bitmap.h"

#include "QFFramework/ControlBase/Colorizer.h"

#include <juce_graphics/juce_graphics.h>

#include <cstring>
#include <map>

namespace QF {

namespace {

const char* const kBitmapFile = "Utilities/Graphics/Bitmap.cpp";

// Orders paths byte by byte, so two spellings of one path that differ in case get separate cache
// entries.
struct KeyLess
{
    bool operator()(const String& a, const String& b) const
    {
        return std::strcmp(a.GetCString(), b.GetCString()) < 0;
    }
};

// Not locked: loading, look-ups and the final release of cached bitmaps
// happen on the message thread.
std::map<String, RCPtr<LBitmap>, KeyLess>& Cache()
{
    // Allocated once and never deleted, so no static destructor releases cached bitmaps while the
    // process shuts down.
    static auto* cache = new std::map<String, RCPtr<LBitmap>, KeyLess>;
    return *cache;
}

// Only the exact text "Domain Error" selects the domain exception; any other kind ends as a
// runtime error. The line is just a number for the message.
[[noreturn]] void Throw(const char* kind, int line)
{
    const std::string message = BuildExceptionMessage(kind, nullptr, kBitmapFile, line);
    if (std::strcmp(kind, "Domain Error") == 0)
        ThrowDomainError(message.c_str());
    ThrowRuntimeError(message.c_str());
}

juce::Colour ToJuce(const ColorF& c)
{
    return juce::Colour::fromFloatRGBA(c.red, c.green, c.blue, c.alpha);
}

ColorF WithAlphaScaled(ColorF c, float opacity)
{
    c.alpha *= opacity;
    return c;
}

} // namespace

LBitmap::LBitmap() = default;

// A failed load still yields an object, but one with neither image nor parent, so IsValid is false
// and LoadCached can reject it. Paths that begin with "::" are never looked up on disk and end the
// same way.
LBitmap::LBitmap(const String& path, const String& key) : mPath(path), mKey(key)
{
    const char* text = path.GetCString();
    if (std::strncmp(text, "::", 2) != 0) {
        const juce::File file(juce::String::fromUTF8(text));
        juce::Image image = file.existsAsFile() ? juce::ImageFileFormat::loadFrom(file) : juce::Image();
        if (image.isValid()) {
            mArea = RectT<int>(0, 0, image.getWidth(), image.getHeight());
            mImage = std::make_unique<juce::Image>(image);
            return;
        }
    }
    AssertionFailure(kBitmapFile, 1081);
}

// Defined here because the header only forward-declares juce::Image, and unique_ptr needs the full
// type to delete it.
LBitmap::~LBitmap() = default;

// Takes the bitmap out of the cache. It applies to cached roots only: an empty path means the
// bitmap has no entry, and a parent is not expected.
QFRESULT LBitmap::RemoveContainedReferences()
{
    if (mPath.IsEmpty()) {
        AssertionFailure(kBitmapFile, 69);
    } else {
        if (mParent)
            AssertionFailure(kBitmapFile, 71);
        auto& cache = Cache();
        auto it = cache.find(mKey);
        if (it == cache.end()) {
            AssertionFailure(kBitmapFile, 73);
        } else {
            // The order matters. The map's reference moves into a local, so erasing the entry
            // releases nothing, and the contained count is lowered before that reference goes at
            // the end of the block. The empty path marks the bitmap as no longer cached; mKey
            // stays, as the look-up needs it.
            mPath.Clear();
            RCPtr<LBitmap> dropped = std::move(it->second);
            cache.erase(it);
            AdjustContainedRefCount(-1);
        }
    }
    return LRefCountedObject::RemoveContainedReferences();
}

RCPtr<LBitmap> LBitmap::LoadCached(const String& path)
{
    const String key(path.GetCString());
    auto& cache = Cache();
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    RCPtr<LBitmap> bitmap(new LBitmap(path, key));
    // Failures are not stored, so a file that appears later can still be loaded by the next call.
    if (!bitmap->IsValid())
        return nullptr;
    cache.emplace(key, bitmap);
    // Tells the count that one reference belongs to the cache itself. It pairs with the -1 in
    // RemoveContainedReferences.
    bitmap->AdjustContainedRefCount(+1);
    return bitmap;
}

int32_t LBitmap::GetCacheSize()
{
    return static_cast<int32_t>(Cache().size());
}

// Makes a view that shares the source's pixels. The rect is relative to the source and is also an
// output: an empty one is overwritten with the source's full size.
RCPtr<LBitmap> LBitmap::CreateFromRegion(const RCPtr<LBitmap>& source, RectT<int>& rect)
{
    if (!source->IsValid())
        AssertionFailure(kBitmapFile, 85);
    if (rect.width <= 0 || rect.height <= 0)
        rect = RectT<int>(0, 0, source->mArea.width, source->mArea.height);
    RCPtr<LBitmap> bitmap(new LBitmap);
    // Offsets add up to root coordinates: a rect at (4, 2) in a source whose area starts at (10,
    // 20) gives an area at (14, 22).
    bitmap->mArea = RectT<int>(source->mArea.x + rect.x, source->mArea.y + rect.y, rect.width, rect.height);
    if (bitmap->mArea.x < 0 || bitmap->mArea.y < 0)
        AssertionFailure(kBitmapFile, 93);
    // A view of a view is attached to the root directly, so parent chains built here are one step
    // long.
    bitmap->mParent = source->mParent ? source->mParent : source;
    const RectT<int>& parentArea = bitmap->mParent->mArea;
    if (bitmap->mArea.Right() > parentArea.Right() || bitmap->mArea.Bottom() > parentArea.Bottom())
        AssertionFailure(kBitmapFile, source->mParent ? 102 : 107);
    if (!bitmap->IsValid())
        AssertionFailure(kBitmapFile, 109);
    return bitmap;
}

// Copying a juce::Image only shares its pixels, hence createCopy. The whole root image is copied
// even for a view, which keeps mArea valid unchanged: a 16x16 view at (32, 0) of a 64x16 sheet
// becomes a root with a 64x16 image and the same area.
RCPtr<LBitmap> LBitmap::Duplicate(const RCPtr<LBitmap>& source)
{
    RCPtr<LBitmap> bitmap(new LBitmap);
    if (juce::Image* image = source->GetImage())
        bitmap->mImage = std::make_unique<juce::Image>(image->createCopy());
    bitmap->mArea = source->mArea;
    return bitmap;
}

// The new root shares pixels with the caller's image, so drawing into either one shows in both.
RCPtr<LBitmap> LBitmap::CreateFromImage(const juce::Image& image)
{
    RCPtr<LBitmap> bitmap(new LBitmap);
    bitmap->mImage = std::make_unique<juce::Image>(image);
    bitmap->mArea = RectT<int>(0, 0, image.getWidth(), image.getHeight());
    return bitmap;
}

RCPtr<LBitmap> LBitmap::CreateSolid(const SizeT& size, const ColorF& color)
{
    if (size.width <= 0 || size.height <= 0)
        Throw("Runtime Error", 1159);
    // Cleared to transparent first: an unset image would show stale memory.
    juce::Image image(juce::Image::ARGB, size.width, size.height, true);
    const juce::Colour fill = ToJuce(color);
    // The image is already transparent, so a fill whose alpha comes out as 0 in 8 bits needs no
    // drawing.
    if (fill.getAlpha() != 0) {
        juce::Graphics g(image);
        g.setColour(fill);
        g.fillAll();
    }
    return CreateFromImage(image);
}

RCPtr<LBitmap> LBitmap::CreateGradient(const SizeT&, const ColorF&, const ColorF&, const PointT<int>&,
                                       const PointT<int>&, bool)
{
    Throw("Domain Error", 1178);
}

RCPtr<LBitmap> LBitmap::CreateFromColorizer(const RCPtr<LColorizer>& colorizer, const SizeT& size,
                                            float opacity)
{
    if (size.width <= 0 || size.height <= 0)
        Throw("Runtime Error", 1130);
    if (colorizer->IsSolid())
        return CreateSolid(size, WithAlphaScaled(colorizer->mColor, opacity));
    // Gradient points are fractions of the size and are truncated to whole pixels: 0.5 of a width
    // of 25 gives 12.
    const PointT<int> start(static_cast<int>(size.width * colorizer->mGradientStartX),
                            static_cast<int>(size.height * colorizer->mGradientStartY));
    const PointT<int> end(static_cast<int>(size.width * colorizer->mGradientEndX),
                          static_cast<int>(size.height * colorizer->mGradientEndY));
    return CreateGradient(size, WithAlphaScaled(colorizer->mColor, opacity),
                          WithAlphaScaled(colorizer->mGradientEndColor, opacity), start, end,
                          colorizer->mColorType == ColorType::RadialGradient);
}

// Changes the pixels in place, so every bitmap that shares this root image shows the result inside
// the area.
void LBitmap::Colorize(const RCPtr<LBitmap>& bitmap, const RCPtr<LColorizer>& colorizer, float opacity)
{
    if (!bitmap || !colorizer)
        Throw("Runtime Error", 1190);
    if (!colorizer->IsSolid()) {
        CreateFromColorizer(colorizer, SizeT{bitmap->mArea.width, bitmap->mArea.height}, opacity);
        return;
    }
    juce::Image* image = bitmap->GetRootImage();
    if (!image)
        return;
    const juce::Colour fill(colorizer->mColor.ToARGB());
    const RectT<int>& a = bitmap->mArea;
    for (int y = a.y; y < a.Bottom(); ++y)
        for (int x = a.x; x < a.Right(); ++x) {
            const juce::Colour pixel = image->getPixelAt(x, y);
            // The pixel's own alpha is put back after mixing, so the shape survives: at opacity 1
            // a pixel of alpha 128 takes the fill's red, green and blue but stays at alpha 128.
            image->setPixelAt(x, y, pixel.interpolatedWith(fill, opacity).withAlpha(pixel.getAlpha()));
        }
}

// Tints a copy of the bitmap or of the alternative, never the original. Giving both is an error;
// giving neither creates a fresh image of the requested size, and size is used only then.
RCPtr<LBitmap> LBitmap::CreateColorized(const RCPtr<LColorizer>& colorizer, const SizeT& size,
                                        const RCPtr<LBitmap>& bitmap, float opacity,
                                        const RCPtr<LBitmap>& alternative)
{
    RCPtr<LBitmap> copy;
    if (bitmap)
        copy = Duplicate(bitmap);
    if (alternative) {
        if (bitmap)
            Throw("Domain Error", 1244);
        copy = Duplicate(alternative);
    }
    if (!copy)
        return CreateFromColorizer(colorizer, size, opacity);
    Colorize(copy, colorizer, opacity);
    return copy;
}

juce::Image* LBitmap::GetImage() const
{
    const LBitmap* b = this;
    while (b && !b->mImage)
        b = b->mParent.Get();
    return b ? b->mImage.get() : nullptr;
}

// Takes the same walk up the parents as GetImage, but also reports an image owner that itself has
// a parent. Returns null when no bitmap in the chain has an image.
juce::Image* LBitmap::GetRootImage() const
{
    const LBitmap* b = this;
    while (b && !b->mImage)
        b = b->mParent.Get();
    if (b && b->mParent)
        AssertionFailure(kBitmapFile, 195);
    return b ? b->mImage.get() : nullptr;
}

// Coordinates count from the area's corner. There is no check against the area, so in a view a
// position outside it can read a neighbouring pixel of the root. Without an image the result is
// transparent black.
ColorF LBitmap::GetPixel(int x, int y) const
{
    juce::Image* image = GetRootImage();
    const juce::Colour c = image ? image->getPixelAt(mArea.x + x, mArea.y + y) : juce::Colour();
    ColorF out;
    out.red = c.getRed() / 255.0f;
    out.green = c.getGreen() / 255.0f;
    out.blue = c.getBlue() / 255.0f;
    out.alpha = c.getAlpha() / 255.0f;
    return out;
}

// A view hands out its parent's buffer, so x and y there count from the corner of the parent's
// area and not from this one's.
RCPtr<LBitmapData> LBitmap::GetPixelBuffer()
{
    if (!IsValid())
        AssertionFailure(kBitmapFile, 1250);
    if (mParent)
        return mParent->GetPixelBuffer();
    return LBitmapData::CreateReadOnly(RCPtr<LBitmap>(this));
}

// Kept out of the header so that it needs no JUCE includes.
struct LBitmapData::Data
{
    juce::Image::BitmapData data;
};

LBitmapData::LBitmapData(const RCPtr<LBitmap>& bitmap, Access access,
                         const RCPtr<LPixelBuffer<int>>& delegate)
    : mBitmap(bitmap)
{
    if (delegate) {
        mDelegate = delegate;
        Throw("Domain Error", 1289);
    }
    juce::Image* image = bitmap->GetRootImage();
    // Without an image mData stays null; the size getters then return 0 and GetPixelPointer
    // returns null.
    if (!image) {
        AssertionFailure(kBitmapFile, 1282);
        return;
    }
    if (image->getFormat() != juce::Image::ARGB)
        AssertionFailure(kBitmapFile, 1283);
    const RectT<int>& a = bitmap->GetArea();
    const auto mode = access == ReadOnly    ? juce::Image::BitmapData::readOnly
                      : access == WriteOnly ? juce::Image::BitmapData::writeOnly
                                            : juce::Image::BitmapData::readWrite;
    // Only the bitmap's area is mapped, so (0, 0) of this object is the area's top left corner.
    mData.reset(new Data{juce::Image::BitmapData(*image, a.x, a.y, a.width, a.height, mode)});
}

LBitmapData::~LBitmapData() = default;

RCPtr<LBitmapData> LBitmapData::CreateReadOnly(const RCPtr<LBitmap>& bitmap)
{
    return RCPtr<LBitmapData>(new LBitmapData(bitmap, ReadOnly, nullptr));
}

RCPtr<LBitmapData> LBitmapData::CreateReadWrite(const RCPtr<LBitmap>& bitmap)
{
    return RCPtr<LBitmapData>(new LBitmapData(bitmap, ReadWrite, nullptr));
}

RCPtr<LBitmapData> LBitmapData::CreateReadWrite(const RCPtr<LBitmap>& bitmap,
                                                const RCPtr<LPixelBuffer<int>>& delegate)
{
    return RCPtr<LBitmapData>(new LBitmapData(bitmap, ReadWrite, delegate));
}

int LBitmapData::GetWidth() const
{
    return mData ? mData->data.width : 0;
}
int LBitmapData::GetHeight() const
{
    return mData ? mData->data.height : 0;
}
// Bytes from one row to the next. Step rows by this and not by width times pixel size, since rows
// may be padded or belong to a wider image.
int LBitmapData::GetLineStride() const
{
    return mData ? mData->data.lineStride : 0;
}

// No range check is made here: x and y must lie within GetWidth and GetHeight.
void* LBitmapData::GetPixelPointer(int x, int y)
{
    if (!mData) {
        AssertionFailure(kBitmapFile, 1323);
        return nullptr;
    }
    if (mData->data.pixelFormat != juce::Image::ARGB)
        AssertionFailure(kBitmapFile, 1324);
    return mData->data.getPixelPointer(x, y);
}

} // namespace QF
