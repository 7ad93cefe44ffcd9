#pragma once

// A control's look: built from a skin's look descriptor it lays out the
// client part, the non-client parts and the text rectangle for the control's
// size, draws them per rectangle of the repainted region and answers hit
// tests with the colour under a point. Made from a fill colour and client
// insets alone (controls made in code), it is a plain coloured rectangle.

#include "QFFramework/ControlBase/ControlDescriptor.h"
#include "QFFramework/ControlBase/VisualPart.h"
#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Graphics/Bitmap.h"
#include "QFFramework/Utilities/Graphics/Font.h"
#include "QFFramework/Utilities/Graphics/Geometry.h"
#include "QFFramework/Utilities/Graphics/RgnLight.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <vector>

namespace QF {

class LRenderer;

class LLook : public virtual LRefCountedObject
{
public:
    explicit LLook(uint32_t fillArgb = 0, const RectT<int>& clientInsets = {})
        : mFill(fillArgb), mInsets(clientInsets)
    {
    }
    ~LLook() override;

    static RCPtr<LLook> Create(const RCPtr<LLookDescriptor>& descriptor, bool wordWrap);
    QFRESULT Initialize(const RCPtr<LLookDescriptor>& descriptor, bool wordWrap);
    const RCPtr<LLookDescriptor>& GetDescriptor() const { return mLookDescriptorRCPtr; }

    const RectT<int>& GetRect() const { return mRect; }
    // Insets are left, top, right and bottom margins (x, y, width, height).
    RectT<int> GetClientRect() const
    {
        if (mLookDescriptorRCPtr)
            return mClientRect;
        return {mRect.x + mInsets.x, mRect.y + mInsets.y, mRect.width - mInsets.x - mInsets.width,
                mRect.height - mInsets.y - mInsets.height};
    }
    // Lays the look out; an unchanged size returns at once.
    bool SetSize(int width, int height);
    bool SetText(const String& text);
    const String& GetText() const { return mText; }
    bool SetFont(const RCPtr<LFont>& font);
    const RCPtr<LFont>& GetFont() const { return mFont; }
    void SetBitmap(const RCPtr<LBitmap>& bitmap) { mBitmap = bitmap; }
    const RCPtr<LBitmap>& GetBitmap() const { return mBitmap; }
    // The image part: 1 when nothing changed, else 0; a null bitmap removes it.
    int SetImage(const RCPtr<LBitmap>& bitmap, int32_t kind, bool flag)
    {
        if (bitmap == mImage && kind == mImageKind && flag == mImageFlag)
            return 1;
        mImage = bitmap;
        mImageKind = kind;
        mImageFlag = flag;
        return 0;
    }
    const RCPtr<LBitmap>& GetImage() const { return mImage; }
    // 1 when nothing changed, else 0.
    int SetOverlayBitmap(const RCPtr<LBitmap>& bitmap, ResizeType type, bool replacesClient);
    QFRESULT SetTextForegroundPart(const RCPtr<LVisualPart>& part);

    // ARGB under a point in the look's coordinates; 0x00ffffff for nothing.
    uint32_t HitTest(const PointT<int>& p) const;
    uint32_t GetColorAt(const PointT<int>& p) const
    {
        // Looks with parts answer from their pixels; a filled look from its rectangle.
        if (mLookDescriptorRCPtr && (mClientPartRCPtr || !mNonClientRects.empty() || mOverlayPartRCPtr))
            return HitTest(p);
        return mRect.Contains(p) ? mFill : 0x00FFFFFFu;
    }
    uint32_t GetFill() const { return mFill; }
    RgnLight& GetRegion() { return mRegion; }

    // Drawing per rectangle of the repainted region (device coordinates).
    virtual int DrawNonClientParts(LRenderer& renderer, const RgnLight& region);
    virtual int DrawClientPart(LRenderer& renderer, const RgnLight& region);
    // Throws the domain errors of an image or gradient text colour.
    virtual int DrawText(LRenderer& renderer, const RgnLight& region, const PointT<double>& scroll);

    bool HasTextProperties() const { return mFontTextRCPtr != nullptr; }
    // Text area: (width × rel + abs) edges.
    float mTextLeftRel = 0, mTextLeftAbs = 0, mTextRightRel = 1, mTextRightAbs = 0;

    int32_t GetNonClientCount() const { return static_cast<int32_t>(mNonClientRects.size()); }
    const RectT<int>& GetNonClientRect(int32_t i) const { return mNonClientRects[static_cast<size_t>(i)]; }
    const RectT<int>& GetChildClipRect() const { return mChildClipRect; }
    const PointT<int>& GetTextOrigin() const { return mTextOrigin; }
    const RCPtr<LFontText>& GetFontText() const { return mFontTextRCPtr; }
    const RCPtr<LLookDescriptor>& GetLookDescriptor() const { return mLookDescriptorRCPtr; }
    const RCPtr<LVisualPart>& GetClientPart() const { return mClientPartRCPtr; }

private:
    void Layout();
    // The rectangles to walk: the handed-in region, or its part inside the
    // look's clip region.
    void PaintRects(LRenderer& renderer, const RgnLight& region, Array<RectT<int>>& out) const;
    static bool CandidateClip(LRenderer& renderer, const RectT<int>& paint, const RectT<int>& target,
                              RectT<double>& clip);

    RectT<int> mRect;
    uint32_t mFill;
    RectT<int> mInsets;
    String mText;
    RCPtr<LFont> mFont;
    RCPtr<LBitmap> mBitmap;
    RCPtr<LBitmap> mImage;
    int32_t mImageKind = 0;
    bool mImageFlag = false;
    RgnLight mRegion;

    RCPtr<LLookDescriptor> mLookDescriptorRCPtr;
    RCPtr<LVisualPart> mTextForegroundPartRCPtr;
    RectT<int> mClientRect;
    std::vector<RectT<int>> mNonClientRects;
    std::vector<RCPtr<LVisualPart>> mNonClientPartRCPtrs;
    RCPtr<LVisualPart> mClientPartRCPtr;
    RCPtr<LVisualPart> mOverlayPartRCPtr;
    bool mOverlayReplacesClient = false;
    RectT<int> mChildClipRect;
    RCPtr<LStencil> mStencilRCPtr;
    RCPtr<LFontText> mFontTextRCPtr;
    PointT<int> mTextOrigin;
    RgnLight mClipRegion;
};

} // namespace QF
