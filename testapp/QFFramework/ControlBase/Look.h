#pragma once

// Least form of a control's look until the skin's looks land: a rectangle
// with a client part inset from it, a fill colour (the colour at every point
// inside), the text it shows, its font and its region.

#include "ObjectBase/RefCountedObject.h"
#include "Utilities/Graphics/Bitmap.h"
#include "Utilities/Graphics/Font.h"
#include "Utilities/Graphics/Geometry.h"
#include "Utilities/Graphics/RgnLight.h"
#include "Utilities/Storage/StringT.h"

namespace QF {

class LRenderer;

class LLook : public virtual LRefCountedObject
{
public:
    explicit LLook(uint32_t fillArgb = 0, const RectT<int>& clientInsets = {})
        : mFill(fillArgb), mInsets(clientInsets)
    {
    }
    ~LLook() override = default;

    const RectT<int>& GetRect() const { return mRect; }
    // Insets are left, top, right and bottom margins (x, y, width, height).
    RectT<int> GetClientRect() const
    {
        return {mRect.x + mInsets.x, mRect.y + mInsets.y, mRect.width - mInsets.x - mInsets.width,
                mRect.height - mInsets.y - mInsets.height};
    }
    void SetSize(int width, int height)
    {
        mRect.width = width;
        mRect.height = height;
    }
    void SetText(const String& text) { mText = text; }
    const String& GetText() const { return mText; }
    void SetFont(const RCPtr<LFont>& font) { mFont = font; }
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
    // ARGB at a point in the look's coordinates; transparent outside.
    uint32_t GetColorAt(const PointT<int>& p) const { return mRect.Contains(p) ? mFill : 0x00FFFFFFu; }
    uint32_t GetFill() const { return mFill; }
    RgnLight& GetRegion() { return mRegion; }
    // Text area: (width × rel + abs) edges; no laid-out text in this form.
    bool HasTextProperties() const { return false; }
    float mTextLeftRel = 0, mTextLeftAbs = 0, mTextRightRel = 1, mTextRightAbs = 0;

private:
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
};

} // namespace QF
