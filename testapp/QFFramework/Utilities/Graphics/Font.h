#pragma once

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Graphics/Geometry.h"
#include "QFFramework/Utilities/Storage/StringT.h"

namespace QF {

class LMeasurementRenderer;

// A shared request for a face, style and size; each combination exists once
// in the process-wide font list. Metrics are measured once, on first use,
// by the application's measurement renderer.
class LFont : public virtual LRefCountedObject
{
public:
    LFont(const String& face, int32_t style, float size);
    QFRESULT RemoveContainedReferences() override;

    static RCPtr<LFont> GetCached(const String& face, int32_t style, float size);
    static int32_t Find(const String& face, int32_t style, float size);
    static RCPtr<LFont> FindByHandle(int32_t handle);

    int32_t GetHeight();
    int32_t GetAscent();
    int32_t GetDescent();
    const String& GetFace() const { return mFace; }
    float GetSize() const { return mSize; }
    int32_t GetStyle() const { return mStyle; }
    int32_t GetHandle() const { return mHandle; }

private:
    void Measure();

    String mFace;
    float mSize;
    int32_t mStyle;
    int32_t mHeight = -1;
    int32_t mAscent = 0;
    int32_t mDescent = 0;
    int32_t mHandle;
};

// Text in a font, broken into lines (optionally word-wrapped) and placed in a
// box by alignment factors. Layout is lazy: after changing text, font, wrap
// or width call Invalidate; after changing an alignment or the height empty
// the line rectangles (InvalidatePositions).
class LFontText : public virtual LRefCountedObject
{
public:
    LFontText(const String& text, const RCPtr<LFont>& font) : mText(text), mFont(font) {}

    int32_t Layout();
    void Invalidate();
    void InvalidatePositions() { mLineRects.SetCount(0); }
    String GetLine(int32_t i);
    RectT<float> GetLineRect(int32_t i);
    SizeT GetSize();
    int32_t GetNaturalWidth();
    int32_t GetHeightForWidth(int32_t width);

    // Break position: how many leading characters of the text make a line of width W.
    static int32_t FindBreak(LMeasurementRenderer& renderer, const RCPtr<LFont>& font, const String& text,
                             float width);
    void WrapLines(LMeasurementRenderer& renderer, int32_t width, StringArrayT& out) const;
    void PositionLines(LMeasurementRenderer& renderer);

    String mText;
    RCPtr<LFont> mFont;
    float mHAlign = 0.0f;
    float mVAlign = 0.0f;
    bool mWrap = false;
    int32_t mWidth = 0;
    int32_t mHeight = 0;

private:
    StringArrayT mLines;
    Array<RectT<float>> mLineRects;
};

} // namespace QF
