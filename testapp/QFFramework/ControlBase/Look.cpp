/*
 * Turns a look descriptor into parts and rectangles for one control size, then paints them and
 * answers hit tests. Initialize takes the parts and text settings from the descriptor and ends in
 * SetSize, whose Layout fills the rectangles that drawing and hit testing read. Each draw method
 * gets the device rectangles to repaint from PaintRects, narrows them with CandidateClip and draws
 * between a pushed and a popped renderer state. Text and font are handed to an LFontText, which
 * exists only when the descriptor has text properties.
 */
#include "QFFramework/ControlBase/Look.h"

#include "QFFramework/ObjectBase/Exception.h"
#include "QFFramework/Renderer/Renderer.h"
#include "QFFramework/Utilities/Computation/MathUtils.h"

#include <algorithm>
#include <cmath>

namespace QF {

namespace {

const char* const kFile = "ControlBase/Look.cpp";

int Clamp(int value, int low, int high)
{
    return std::max(low, std::min(value, high));
}

RenderState CurrentState(LRenderer& renderer)
{
    if (renderer.GetContextDepth() == 0)
        return RenderState();
    return renderer.GetCurrentContext()->GetState();
}

// Pops the state pushed for one rectangle on every way out.
struct StatePop
{
    LRenderer& renderer;
    // Declared straight after each PushClip, so the state is also popped when DrawText throws or
    // continues; a missed pop would leave the clip in force for later drawing.
    ~StatePop() { renderer.PopState(); }
};

float ClampCoordinate(int value)
{
    // The bounds are 2^23, and a float holds every whole number in that range exactly, so pixel
    // coordinates within it keep their integer value.
    return std::max(-8388608.0f, std::min(static_cast<float>(value), 8388608.0f));
}

uint32_t PartColorAt(const RCPtr<LVisualPart>& part, const PointT<int>& p, const RectT<int>& rect)
{
    if (!part)
        return LVisualPart::kNoPixel;
    return part->GetPixelAt(ClampCoordinate(p.x - rect.x), ClampCoordinate(p.y - rect.y),
                            static_cast<float>(rect.width), static_cast<float>(rect.height));
}

} // namespace

LLook::~LLook() = default;

RCPtr<LLook> LLook::Create(const RCPtr<LLookDescriptor>& descriptor, bool wordWrap)
{
    RCPtr<LLook> look(new LLook);
    look->Initialize(descriptor, wordWrap);
    return look;
}

QFRESULT LLook::Initialize(const RCPtr<LLookDescriptor>& descriptor, bool wordWrap)
{
    mLookDescriptorRCPtr = descriptor;
    // A null descriptor isn't an error: SetSize then only records the size, and GetClientRect
    // works from the insets.
    if (!descriptor)
        return 0;
    const LLookDescriptor& d = *descriptor;
    mTextForegroundPartRCPtr =
        d.mTextForegroundPartRCPtr ? d.mTextForegroundPartRCPtr->GetVisualPart() : RCPtr<LVisualPart>();
    if (d.mHasTextProperties) {
        if (!mFontTextRCPtr)
            mFontTextRCPtr = new LFontText(String(), nullptr);
        LFontText& text = *mFontTextRCPtr;
        // Wrapping changes where lines break and takes the full Invalidate; alignment only moves
        // lines, so InvalidatePositions is enough. Equal values skip both.
        if (text.mWrap != wordWrap) {
            text.mWrap = wordWrap;
            text.Invalidate();
        }
        if (text.mHAlign != d.mTextHAlign) {
            text.mHAlign = d.mTextHAlign;
            text.InvalidatePositions();
        }
        if (text.mVAlign != d.mTextVAlign) {
            text.mVAlign = d.mTextVAlign;
            text.InvalidatePositions();
        }
        // Copies for readers of the look. Layout takes the text edges from the descriptor, so
        // writing these fields doesn't move the text.
        mTextLeftRel = d.mTextLeftRel;
        mTextLeftAbs = static_cast<float>(d.mTextLeftAbs);
        mTextRightRel = d.mTextRightRel;
        mTextRightAbs = static_cast<float>(d.mTextRightAbs);
    } else {
        mFontTextRCPtr = nullptr;
    }
    mClientPartRCPtr = d.mClientPartRCPtr ? d.mClientPartRCPtr->GetVisualPart() : RCPtr<LVisualPart>();
    // Both arrays are sized together because HitTest and DrawNonClientParts use one index for
    // both. The parts stay null until Layout fills them.
    mNonClientRects.assign(d.mNonClientParts.size(), RectT<int>());
    mNonClientPartRCPtrs.assign(d.mNonClientParts.size(), RCPtr<LVisualPart>());
    const int width = mRect.width;
    const int height = mRect.height;
    // SetSize returns at once for an unchanged size, so the rectangle is zeroed first to make it
    // lay out the new descriptor. A look still at 0 by 0 is laid out when it gets its first real
    // size.
    mRect.width = 0;
    mRect.height = 0;
    SetSize(width, height);
    return 0;
}

bool LLook::SetSize(int width, int height)
{
    if (width == mRect.width && height == mRect.height)
        return true;
    mRect.width = width;
    mRect.height = height;
    if (mLookDescriptorRCPtr)
        Layout();
    return true;
}

void LLook::Layout()
{
    const int W = mRect.width;
    const int H = mRect.height;
    const LLookDescriptor& d = *mLookDescriptorRCPtr;

    DockInfo client;
    if (d.mClientPartRCPtr)
        client = d.mClientPartRCPtr->mDockInfo;
    // Right and bottom offsets count from the far edge, so an inset there is negative. With W 100,
    // left 4 and right -4, x is 4 and the width is 100 - 4 - 4 = 92. Clamping keeps the client
    // inside the look, down to zero size, when the borders need more room than there is. Anchors
    // aren't consulted here.
    mClientRect.x = Clamp(client.mOffsetLeft, 0, W);
    mClientRect.y = Clamp(client.mOffsetTop, 0, H);
    mClientRect.width = Clamp(W + client.mOffsetRight - mClientRect.x, 0, W - mClientRect.x);
    mClientRect.height = Clamp(H + client.mOffsetBottom - mClientRect.y, 0, H - mClientRect.y);

    for (size_t i = 0; i < d.mNonClientParts.size() && i < mNonClientRects.size(); ++i) {
        const LDockedPart& part = *d.mNonClientParts[i];
        const DockInfo& dock = part.mDockInfo;
        const int w = part.GetWidth();
        const int h = part.GetHeight();
        const bool hasLeft = dock.mAnchors & DockInfo::AnchorLeft;
        const bool hasTop = dock.mAnchors & DockInfo::AnchorTop;
        const bool hasRight = dock.mAnchors & DockInfo::AnchorRight;
        const bool hasBottom = dock.mAnchors & DockInfo::AnchorBottom;
        // An anchored edge is fixed by its offset, and a free edge follows from the part's own
        // size. With W 100 and w 20, right anchored at -5 gives 75 to 95, and left anchored at 5
        // gives 5 to 25. With both anchored the part stretches from 5 to 95 and w is ignored.
        int left = hasLeft ? dock.mOffsetLeft : 0;
        int top = hasTop ? dock.mOffsetTop : 0;
        int right = hasRight ? W + dock.mOffsetRight : W;
        int bottom = hasBottom ? H + dock.mOffsetBottom : H;
        if (!hasLeft)
            left = right - w;
        if (!hasTop)
            top = bottom - h;
        if (!hasRight)
            right = left + w;
        if (!hasBottom)
            bottom = top + h;
        // With neither edge anchored the values above are provisional and the part is centred:
        // (100 - 20) / 2 puts it at 40 to 60.
        if (!hasLeft && !hasRight) {
            left = (W - w) / 2;
            right = left + w;
        }
        if (!hasTop && !hasBottom) {
            top = (H - h) / 2;
            bottom = top + h;
        }
        mNonClientRects[i] = {left, top, right - left, bottom - top};
        mNonClientPartRCPtrs[i] = part.GetVisualPart();
    }

    if (mFontTextRCPtr) {
        const float fw = static_cast<float>(W);
        const float fh = static_cast<float>(H);
        const float left = std::fma(fw, d.mTextLeftRel, static_cast<float>(d.mTextLeftAbs));
        const float right = std::fma(fw, d.mTextRightRel, static_cast<float>(d.mTextRightAbs));
        const float top = std::fma(fh, d.mTextTopRel, static_cast<float>(d.mTextTopAbs));
        const float bottom = std::fma(fh, d.mTextBottomRel, static_cast<float>(d.mTextBottomAbs));
        // The size is rounded from the float edges, while the origin below is truncated. With W
        // 100, left at 0 × 100 + 3 and right at 1 × 100 - 3, the width is 97 - 3 = 94.
        const int32_t textWidth = MathUtils::RoundToInt(right - left);
        const int32_t textHeight = MathUtils::RoundToInt(bottom - top);
        LFontText& text = *mFontTextRCPtr;
        if (textWidth != text.mWidth || textHeight != text.mHeight) {
            text.mWidth = textWidth;
            text.mHeight = textHeight;
            text.Invalidate();
        }
        mTextOrigin = {static_cast<int>(left), static_cast<int>(top)};
    }
    mChildClipRect = mClientRect;
    mStencilRCPtr = nullptr;
}

bool LLook::SetText(const String& text)
{
    mText = text;
    if (!mFontTextRCPtr)
        return true;
    // False means the text object already holds this text. Without a text object the result is
    // true even for equal text.
    if (mFontTextRCPtr->mText == text)
        return false;
    mFontTextRCPtr->mText = text;
    mFontTextRCPtr->Invalidate();
    return true;
}

bool LLook::SetFont(const RCPtr<LFont>& font)
{
    mFont = font;
    if (!mFontTextRCPtr)
        return true;
    // Fonts count as equal by face, size and style, so another object for the same font doesn't
    // invalidate the lines, though the pointer is still replaced. The comparison must precede the
    // assignment because old refers to the member itself.
    const RCPtr<LFont>& old = mFontTextRCPtr->mFont;
    bool same = !old && !font;
    if (old && font)
        same = old->GetFace() == font->GetFace() && old->GetSize() == font->GetSize() &&
               old->GetStyle() == font->GetStyle();
    if (!same)
        mFontTextRCPtr->Invalidate();
    mFontTextRCPtr->mFont = font;
    return !same;
}

int LLook::SetOverlayBitmap(const RCPtr<LBitmap>& bitmap, ResizeType type, bool replacesClient)
{
    if (!bitmap) {
        if (!mOverlayPartRCPtr)
            return 1;
        mOverlayPartRCPtr = nullptr;
        return 0;
    }
    mOverlayPartRCPtr = new LVisualPart(String(), bitmap, type, 1.0f, nullptr,
                                        {bitmap->GetWidth(), bitmap->GetHeight()}, nullptr);
    mOverlayReplacesClient = replacesClient;
    return 0;
}

QFRESULT LLook::SetTextForegroundPart(const RCPtr<LVisualPart>& part)
{
    if (!part) {
        AssertionFailure("Application/../ControlBase/Look.h", 116);
        return QF_E_INVALIDARG;
    }
    mTextForegroundPartRCPtr = part;
    return 0;
}

uint32_t LLook::HitTest(const PointT<int>& p) const
{
    for (size_t i = 0; i < mNonClientRects.size(); ++i) {
        const uint32_t color = PartColorAt(mNonClientPartRCPtrs[i], p, mNonClientRects[i]);
        // Zero alpha lets the point fall through to the next part, so the first part in descriptor
        // order with a visible pixel answers.
        if ((color >> 24) != 0)
            return color;
    }
    if (mOverlayPartRCPtr) {
        const uint32_t color = PartColorAt(mOverlayPartRCPtr, p, mClientRect);
        if ((color >> 24) != 0)
            return color;
    }
    return PartColorAt(mClientPartRCPtr, p, mClientRect);
}

void LLook::PaintRects(LRenderer& renderer, const RgnLight& region, Array<RectT<int>>& out) const
{
    if (mClipRegion.GetCount() == 0) {
        region.GetRectangles(out);
        return;
    }
    // The clip region is in the look's coordinates and the repainted region in device ones, so a
    // copy is shifted by the origin. mClipRegion itself stays unshifted for the next paint.
    const PointT<double> origin = CurrentState(renderer).origin;
    RgnLight clipped;
    clipped.AddRegion(mClipRegion);
    clipped.Offset(static_cast<int>(origin.x), static_cast<int>(origin.y));
    clipped.Intersect(region);
    clipped.Optimize();
    clipped.GetRectangles(out);
}

bool LLook::CandidateClip(LRenderer& renderer, const RectT<int>& paint, const RectT<int>& target,
                          RectT<double>& clip)
{
    const RenderState state = CurrentState(renderer);
    // Moves the device rectangle into the look's coordinates. With origin (100, 50), paint {110,
    // 60, 40, 40} becomes {10, 10, 40, 40}, and a target {0, 0, 30, 30} cuts it to {10, 10, 20,
    // 20}.
    clip = {paint.x - state.origin.x, paint.y - state.origin.y, static_cast<double>(paint.width),
            static_cast<double>(paint.height)};
    clip.Intersect(RectT<double>::From(target));
    if (clip.width <= 2.220446049250313e-16 || clip.height <= 2.220446049250313e-16)
        return false;
    // The current clip is tested in device coordinates, so the origin is added back; the example
    // gives {110, 60, 20, 20}.
    const RectT<double> device{clip.x + state.origin.x, clip.y + state.origin.y, clip.width, clip.height};
    return device.Intersects(state.clipRect);
}

int LLook::DrawNonClientParts(LRenderer& renderer, const RgnLight& region)
{
    Array<RectT<int>> rects;
    PaintRects(renderer, region, rects);
    int result = 0;
    for (size_t i = 0; i < mNonClientRects.size(); ++i) {
        const RCPtr<LVisualPart>& part = mNonClientPartRCPtrs[i];
        if (!part)
            continue;
        const RectT<int>& target = mNonClientRects[i];
        for (int32_t r = 0; r < rects.GetCount(); ++r) {
            RectT<double> clip;
            if (!CandidateClip(renderer, rects[r], target, clip))
                continue;
            renderer.PushClip(RectT<double>::From(target), clip, nullptr, true);
            StatePop pop{renderer};
            // A failing part doesn't stop the others; the result only records that something
            // failed.
            if (part->Draw(renderer, static_cast<float>(target.width), static_cast<float>(target.height)) !=
                0)
                result = 1;
        }
    }
    return result;
}

int LLook::DrawClientPart(LRenderer& renderer, const RgnLight& region)
{
    Array<RectT<int>> rects;
    PaintRects(renderer, region, rects);
    int result = 0;
    const float w = static_cast<float>(mClientRect.width);
    const float h = static_cast<float>(mClientRect.height);
    for (int32_t r = 0; r < rects.GetCount(); ++r) {
        RectT<double> clip;
        if (!CandidateClip(renderer, rects[r], mClientRect, clip))
            continue;
        renderer.PushClip(RectT<double>::From(mClientRect), clip, mStencilRCPtr, true);
        StatePop pop{renderer};
        // The overlay is drawn second and so lies on top. With mOverlayReplacesClient set the
        // client part is skipped, but only while an overlay exists.
        if (mClientPartRCPtr && !(mOverlayPartRCPtr && mOverlayReplacesClient) &&
            mClientPartRCPtr->Draw(renderer, w, h) != 0)
            result = 1;
        if (mOverlayPartRCPtr && mOverlayPartRCPtr->Draw(renderer, w, h) != 0)
            result = 1;
    }
    return result;
}

int LLook::DrawText(LRenderer& renderer, const RgnLight& region, const PointT<double>& scroll)
{
    if (!mFontTextRCPtr)
        return 1;
    LFontText& text = *mFontTextRCPtr;
    const RectT<int> target{mTextOrigin.x, mTextOrigin.y, text.mWidth, text.mHeight};
    Array<RectT<int>> rects;
    PaintRects(renderer, region, rects);
    for (int32_t r = 0; r < rects.GetCount(); ++r) {
        RectT<double> clip;
        if (!CandidateClip(renderer, rects[r], target, clip))
            continue;
        renderer.PushClip({0, 0, static_cast<double>(mRect.width), static_cast<double>(mRect.height)}, clip,
                          mStencilRCPtr, true);
        StatePop outer{renderer};
        const RCPtr<LVisualPart>& foreground = mTextForegroundPartRCPtr;
        // Fills are checked only once a rectangle is due for painting, so an image or gradient
        // throws here and not when the part is set, and nothing is thrown while the text lies
        // outside the repainted area.
        if (foreground && foreground->GetBitmap())
            ThrowDomainError(
                BuildExceptionMessage("Domain Error",
                                      "Bitmap fill for text foreground part not yet implemented.", kFile, 293)
                    .c_str());
        if (!foreground || !foreground->GetColorizer()) {
            AssertionFailure(kFile, 297);
            continue;
        }
        if (foreground->GetColorizer()->mColorType != ColorType::Solid)
            ThrowDomainError(
                BuildExceptionMessage(
                    "Domain Error", "Gradient fill for text foreground part not yet implemented.", kFile, 302)
                    .c_str());
        renderer.PushClip(RectT<double>::From(target), RectT<double>::From(target), nullptr, true);
        StatePop inner{renderer};
        const int32_t lines = text.Layout();
        // The colour is known to be solid here, so one pixel gives the colour for all lines.
        const ColorF color = ColorF::FromARGB(foreground->GetPixel(0, 0));
        for (int32_t k = 0; k < lines; ++k) {
            const RectT<float> position = text.GetLineRect(k);
            // Scroll is subtracted before rounding: a line at y 30 with a scroll of 20 is drawn at
            // 10.
            const PointT<int> at{MathUtils::Round(static_cast<double>(position.x) - scroll.x),
                                 MathUtils::Round(static_cast<double>(position.y) - scroll.y)};
            renderer.DrawText(text.GetLine(k), text.mFont, at, color);
        }
    }
    return 0;
}

} // namespace QF
