/*
 * Builds the drawable form of a skin part, draws it and answers which colour lies at a point. The
 * constructor renders whatever needs a colorizer into one bitmap, so Draw and GetPixel have two
 * cases left: a bitmap, or a plain solid colour. GetPixelAt maps a point in the drawn rectangle
 * back to a source pixel according to the resize type and hands it to GetPixel, which does the
 * range check. SetDescriptor and RemoveContainedReferences make and break the reference cycle with
 * the descriptor that caches the part.
 */
#include "QFFramework/ControlBase/VisualPart.h"

#include "QFFramework/ControlBase/VisualPartDescriptor.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "QFFramework/Utilities/Computation/MathUtils.h"

#include <algorithm>
#include <cmath>

namespace QF {

namespace {

const char* const kFile = "ControlBase/VisualPart.cpp";

// Being noreturn, it lets GetPixel end its gradient cases and its last line without a return
// value.
[[noreturn]] void ThrowAt(int line)
{
    ThrowRuntimeError(BuildExceptionMessage("Runtime Error", nullptr, kFile, line).c_str());
}

} // namespace

LVisualPart::LVisualPart(const String& name, const RCPtr<LBitmap>& bitmap, ResizeType resizeType,
                         float alphaMod, const RCPtr<LColorizer>& colorizer, const SizeT& size,
                         const RCPtr<LBitmap>& mask)
    : mName(name), mBitmapRCPtr(bitmap), mSize(size), mResizeType(resizeType), mColorizerRCPtr(colorizer),
      mColorizerAlphaMod(alphaMod), mMaskRCPtr(mask)
{
    if (mBitmapRCPtr) {
        const SizeT own{mBitmapRCPtr->GetWidth(), mBitmapRCPtr->GetHeight()};
        if (!(own == mSize))
            AssertionFailure(kFile, 40);
        // The bitmap's real size wins over the one passed in, since GetPixel checks its range
        // against mSize.
        mSize = own;
    }
    if (mColorizerRCPtr && (mBitmapRCPtr || mMaskRCPtr || mColorizerRCPtr->mColorType != ColorType::Solid)) {
        // Image and mask together: the image is colorized, the mask ignored.
        RCPtr<LBitmap> mask = mMaskRCPtr;
        if (mBitmapRCPtr && mask) {
            AssertionFailure("Application/../ControlBase/VisualPartDescriptor.h", 117);
            mask = nullptr;
        }
        // The alpha modifier is handed over here; the bitmap paths of Draw and GetPixel do not
        // apply it again.
        mBitmapRCPtr =
            LBitmap::CreateColorized(mColorizerRCPtr, mSize, mBitmapRCPtr, mColorizerAlphaMod, mask);
    }
}

LVisualPart::~LVisualPart() = default;

void LVisualPart::SetDescriptor(const RCPtr<LVisualPartDescriptor>& descriptor)
{
    mDescriptorRCPtr = descriptor;
    // Each call adds one contained reference and RemoveContainedReferences takes off one, so this
    // is to be called once per part.
    AdjustContainedRefCount(+1);
}

QFRESULT LVisualPart::RemoveContainedReferences()
{
    if (GetContainedRefCount() < 1)
        return 1;
    if (mDescriptorRCPtr) {
        if (!mDescriptorRCPtr->mVisualPartRCPtr)
            AssertionFailure("Application/../ControlBase/VisualPartDescriptor.h", 143);
        // The count drops before the cache is cleared: clearing may release the last reference and
        // destroy this part, so no member may be touched after it.
        AdjustContainedRefCount(-1);
        // Releases the cache's reference to this part.
        mDescriptorRCPtr->mVisualPartRCPtr = nullptr;
    } else {
        AssertionFailure(kFile, 234);
    }
    return 0;
}

QFRESULT LVisualPart::Draw(LRenderer& renderer, float width, float height)
{
    const int w = MathUtils::Round(width);
    const int h = MathUtils::Round(height);
    if (mBitmapRCPtr) {
        renderer.DrawBitmap(mBitmapRCPtr, {0, 0, w, h}, mResizeType);
        return 0;
    }
    if (!mColorizerRCPtr)
        ThrowAt(218);
    // The constructor turns gradients into bitmaps, so one gets here only if that produced no
    // bitmap.
    if (mColorizerRCPtr->mColorType != ColorType::Solid)
        AssertionFailure(kFile, 195);
    ColorF color = mColorizerRCPtr->mColor;
    color.alpha *= mColorizerAlphaMod;
    // Written as a negation so that a NaN alpha also draws nothing.
    if (!(color.alpha > 0))
        return 0;
    // Only Center keeps the part's own size: 10x4 in a 30x10 rectangle is filled at (10, 3). Tile
    // and Stretch look the same for one colour and fill everything.
    if (mResizeType == ResizeType::Center)
        renderer.FillRect({(w - mSize.width) / 2, (h - mSize.height) / 2, mSize.width, mSize.height}, color,
                          true);
    else
        renderer.FillRect({0, 0, w, h}, color, true);
    return 0;
}

uint32_t LVisualPart::GetPixel(int x, int y) const
{
    if (x < 0 || x >= mSize.width || y < 0 || y >= mSize.height)
        return kNoPixel;
    if (mBitmapRCPtr)
        return mBitmapRCPtr->GetPixel(x, y).ToARGB();
    if (!mColorizerRCPtr)
        ThrowAt(91);
    switch (mColorizerRCPtr->mColorType) {
    // Same colour and alpha as Draw uses, so hit tests agree with what is shown.
    case ColorType::Solid: {
        ColorF color = mColorizerRCPtr->mColor;
        color.alpha *= mColorizerAlphaMod;
        return color.ToARGB();
    }
    case ColorType::LinearGradient:
        ThrowAt(76);
    case ColorType::RadialGradient:
        ThrowAt(81);
    }
    AssertionFailure(kFile, 80);
    ThrowAt(81);
}

uint32_t LVisualPart::GetPixelAt(float x, float y, float width, float height) const
{
    const float w = static_cast<float>(mSize.width);
    const float h = static_cast<float>(mSize.height);
    // At its natural size the part maps one to one, whatever the resize type.
    if (std::fabs(width - w) < 1.1920929e-6f && std::fabs(height - h) < 1.1920929e-6f)
        return GetPixel(MathUtils::Round(x), MathUtils::Round(y));
    if (x < 0 || x >= width || y < 0 || y >= height)
        return kNoPixel;
    switch (mResizeType) {
    case ResizeType::Tile: {
        // Keeps the remainders below from dividing by zero. At width 10, x = 23.6 becomes 24 and
        // then column 4.
        if (mSize.width <= 0 || mSize.height <= 0)
            return kNoPixel;
        const int sx = static_cast<int>(std::floor(x + 0.5f)) % mSize.width;
        const int sy = static_cast<int>(std::floor(y + 0.5f)) % mSize.height;
        return GetPixel(sx, sy);
    }
    case ResizeType::Center:
        // Takes off the margin: a part 10 wide in a width of 30 has a margin of 10, so x = 12
        // reads column 2. Points in the margin fall out of range and GetPixel returns kNoPixel.
        return GetPixel(MathUtils::Round(x - (width - w) / 2), MathUtils::Round(y - (height - h) / 2));
    case ResizeType::Stretch:
        break;
    default:
        ThrowAt(165);
    }
    // Enlarged on both axes, each point has one source pixel: 10 wide shown at 40, x = 25 gives
    // 6.25 and reads column 6.
    if (width >= w && height >= h)
        return GetPixel(static_cast<int>(x * w / width), static_cast<int>(y * h / height));
    // Drawn smaller: the first covered source pixel with any alpha.
    const int sx = static_cast<int>(MathUtils::FloorTolerant(static_cast<double>(x) * w / width));
    const int sy = static_cast<int>(MathUtils::FloorTolerant(static_cast<double>(y) * h / height));
    // Number of source pixels that fall under one drawn pixel: 30 wide shown at 10 gives 3, so x =
    // 4 tests columns 12 to 14. An axis that is not reduced gives 1.
    const int columns = std::max(1, static_cast<int>(std::ceil(w / width)));
    const int rows = std::max(1, static_cast<int>(std::ceil(h / height)));
    uint32_t last = kNoPixel;
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j) {
            last = GetPixel(sx + i, sy + j);
            if ((last >> 24) != 0)
                return last;
        }
    }
    return last;
}

uint32_t LVisualPart::HitTestBitmap(const RCPtr<LBitmap>& bitmap, ResizeType type, float x, float y,
                                    float width, float height)
{
    if (!bitmap)
        return kNoPixel;
    // A temporary part without colorizer or descriptor, so a bare bitmap goes through the same
    // mapping as a skin part.
    RCPtr<LVisualPart> part(new LVisualPart(String(), bitmap, type, 1.0f, nullptr,
                                            {bitmap->GetWidth(), bitmap->GetHeight()}, nullptr));
    return part->GetPixelAt(x, y, width, height);
}

} // namespace QF
