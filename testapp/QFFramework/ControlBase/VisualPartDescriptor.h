#pragma once

// A named visual part of the skin: an image region, a colorizer (with an
// optional mask) or both, its own size and how it fills other sizes.

#include "QFFramework/ControlBase/Colorizer.h"
#include "QFFramework/ControlBase/VisualPart.h"
#include "QFFramework/Renderer/Renderer.h"
#include "QFFramework/Utilities/Graphics/Geometry.h"
#include "QFFramework/Utilities/Storage/StringT.h"

namespace QF {

// A region of an image file; an empty path means no image.
struct BitmapSource
{
    BitmapSource() = default;
    BitmapSource(const String& fileName, const RectT<int>& region) : mFileName(fileName), mRegion(region) {}
    bool HasFile() const { return mFileName.GetLength() > 0; }

    String mFileName;
    RectT<int> mRegion;
};

struct PartSize
{
    int32_t width = 0;
    int32_t height = 0;
};

class LVisualPartDescriptor : public virtual LRefCountedObject
{
public:
    // With an image its region's size wins over the given size (assertion
    // 112 when they differ); a mask of another size stays (assertion 117).
    LVisualPartDescriptor(const String& name, const BitmapSource& image, ResizeType resizeType,
                          float alphaMod, const RCPtr<LColorizer>& colorizer, const PartSize& size,
                          const BitmapSource& mask);

    // The part, built on first use (null while its image cannot be loaded);
    // released by the part when its last user lets go of it.
    const RCPtr<LVisualPart>& GetVisualPart();

    String mName;
    BitmapSource mImage;
    PartSize mSize;
    ResizeType mResizeType;
    RCPtr<LColorizer> mColorizerRCPtr;
    float mColorizerAlphaMod;
    BitmapSource mMask;
    RCPtr<LVisualPart> mVisualPartRCPtr;
};

} // namespace QF
