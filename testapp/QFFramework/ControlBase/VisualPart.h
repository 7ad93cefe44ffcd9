#pragma once

// The drawable form of a skin's visual part: an image region, a colour fill,
// or an image or mask recoloured by a colorizer. Looks draw it into a
// rectangle of their size and ask it for the colour at a point.

#include "QFFramework/ControlBase/Colorizer.h"
#include "QFFramework/Renderer/Renderer.h"
#include "QFFramework/Utilities/Graphics/Bitmap.h"

namespace QF {

class LVisualPartDescriptor;

class LVisualPart : public virtual LRefCountedObject
{
public:
    // With a colorizer and an image, a mask or a gradient, the part keeps the
    // colorized image as its bitmap; a solid colorizer alone keeps none.
    LVisualPart(const String& name, const RCPtr<LBitmap>& bitmap, ResizeType resizeType, float alphaMod,
                const RCPtr<LColorizer>& colorizer, const SizeT& size, const RCPtr<LBitmap>& mask);
    ~LVisualPart() override;

    virtual QFRESULT Draw(LRenderer& renderer, float width, float height);
    // The descriptor's cache holds this part; the back reference counts as
    // one of the part's contained references.
    void SetDescriptor(const RCPtr<LVisualPartDescriptor>& descriptor);
    QFRESULT RemoveContainedReferences() override;

    // ARGB; 0x00ffffff where there is no pixel.
    uint32_t GetPixel(int x, int y) const;
    uint32_t GetPixelAt(float x, float y, float width, float height) const;
    static uint32_t HitTestBitmap(const RCPtr<LBitmap>& bitmap, ResizeType type, float x, float y,
                                  float width, float height);

    const String& GetName() const { return mName; }
    const RCPtr<LBitmap>& GetBitmap() const { return mBitmapRCPtr; }
    const SizeT& GetSize() const { return mSize; }
    ResizeType GetResizeType() const { return mResizeType; }
    const RCPtr<LColorizer>& GetColorizer() const { return mColorizerRCPtr; }
    const RCPtr<LVisualPartDescriptor>& GetDescriptor() const { return mDescriptorRCPtr; }

    static constexpr uint32_t kNoPixel = 0x00FFFFFFu;

private:
    String mName;
    RCPtr<LBitmap> mBitmapRCPtr;
    SizeT mSize;
    ResizeType mResizeType;
    RCPtr<LColorizer> mColorizerRCPtr;
    float mColorizerAlphaMod;
    RCPtr<LBitmap> mMaskRCPtr;
    RCPtr<LVisualPartDescriptor> mDescriptorRCPtr;
};

} // namespace QF
