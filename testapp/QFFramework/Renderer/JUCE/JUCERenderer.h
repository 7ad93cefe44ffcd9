/*
 * Declares the JUCE implementation of LRenderer, along with the keys and bucket functions of its
 * three caches. Callers work through the base interface: a context from CreateRenderContext goes
 * to RenderStart, drawing calls follow, and RenderFinish ends the pass. The base class keeps the
 * stack of open contexts and their saved states, and its clip pushes, offset pushes and pops
 * arrive here through the overridden SetClip and Translate. DrawPath takes the arguments that the
 * four polyline methods share, plus a kind that tells them apart.
 */
#pragma once

#include "QFFramework/Renderer/JUCE/JUCERenderContextInfo.h"
#include "QFFramework/Renderer/Renderer.h"
#include "QFFramework/Utilities/Graphics/Bitmap.h"
#include "QFFramework/Utilities/Storage/PurgableObjectCache.h"

#include <cstdint>
#include <memory>

namespace QF {

// The framework's renderer over juce::Graphics: mirrors every clip and origin
// change onto the current JUCE context and caches native fonts, stroked
// paths and resized bitmaps.
class LJUCERenderer : public LRenderer
{
public:
    // Cache keys. A bitmap is resized once per destination size and resize type.
    struct CashableBitmapDescriptor
    {
        RCPtr<LBitmap> bitmap; // held, so that a freed bitmap's address never matches
        // Picks the bucket only and is not compared, so keys meant to match must carry the same
        // pointer here as well as the same bitmap, size and type.
        const void* image = nullptr;
        int width = 0;
        int height = 0;
        int type = 0;
        // Bitmaps match by identity, not by pixels: two objects with equal contents get separate
        // entries, as do sizes 40x30 and 40x31 of one bitmap.
        bool operator==(const CashableBitmapDescriptor& o) const
        {
            return bitmap.Get() == o.bitmap.Get() && width == o.width && height == o.height && type == o.type;
        }
        static uint32_t GetHashBits(const CashableBitmapDescriptor& key)
        {
            // Drops the low four address bits and keeps the next eight, giving 0 to 255: address
            // 0x1230 becomes 0x123, then 0x23, bucket 35.
            return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key.image) >> 4) & 0xFF;
        }
    };
    // Same scheme as the bitmap hash, so handles that lie a multiple of 4096 apart share a bucket.
    static uint32_t PathBucket(const uintptr_t& handle) { return static_cast<uint32_t>(handle >> 4) & 0xFF; }
    static uint32_t FontBucket(const String&) { return 0; } // all fonts share one bucket

    class LCachedBitmap;
    class LGraphicsPath;
    class LCachedNativeFont;

    LJUCERenderer();
    // Defined out of line because the cached classes are only declared in this header, while
    // destroying the caches can need their full definitions.
    ~LJUCERenderer() override;

    QFRESULT GetFontMetrics(const ConstRCPtr<LFont>& font, int& height, int& ascent, int& descent) override;
    RectT<float> MeasureText(const String& text, const ConstRCPtr<LFont>& font) override;
    int GetRendererType() const override { return 3; }
    QFRESULT CreateRenderContext(const RectT<int>& bounds, int tag, bool offscreen,
                                 RCPtr<LRenderContextInfo>& out) override;
    // The base version checks the context and pushes it on a private stack that only the base can
    // change, so the override has to call it for the state operations to find the context.
    QFRESULT RenderStart(const RCPtr<LRenderContextInfo>& context) override;
    QFRESULT RenderFinish(const RCPtr<LRenderContextInfo>& context) override;
    void DrawText(const String& text, const ConstRCPtr<LFont>& font, const PointT<int>& topLeft,
                  const ColorF& color) override;
    void DrawRect(const RectT<int>& rect, const ColorF& color, float lineWidth) override;
    void FillRect(const RectT<int>& rect, const ColorF& color, bool flag) override;
    void FillAndStrokeRect(const RectT<int>& rect, const ColorF& fill, const ColorF& outline,
                           float lineWidth) override;
    void FillColoredRects(const ColoredRectList& rects, const PointT<double>& offset) override;
    void DrawLine(const PointT<float>& from, const PointT<float>& to, const ColorF& color,
                  float lineWidth) override;
    void DrawLineSegments(PolylineT<float>& polyline, const ColorF& color, const PointT<float>& offset,
                          const PointT<float>& scale, bool keepCached) override;
    void DrawPolyline(PolylineT<float>& polyline, const ColorF& color, const PointT<float>& offset,
                      const PointT<float>& scale, bool keepCached) override;
    void DrawPolygon(PolylineT<float>& polyline, const ColorF& color, const PointT<float>& offset,
                     const PointT<float>& scale, bool keepCached) override;
    void FillPolygon(PolylineT<float>& polyline, const ColorF& color, const PointT<float>& offset,
                     const PointT<float>& scale, bool keepCached) override;
    void DrawBitmap(const RCPtr<LBitmap>& bitmap, const RectT<int>& destination, ResizeType type) override;
    QFRESULT DrawContext(const RCPtr<LRenderContextInfo>& source, const PointT<int>& position,
                         const RectT<int>& sourceArea) override;
    QFRESULT ScrollContext(const RCPtr<LRenderContextInfo>& context, const PointT<int>& offset) override;
    // Also called by the base PushClip and PopState. PushClip sets the clip before it moves the
    // origin, PopState after, and the later shift of the stored clip in PushClip and PushOffset
    // does not pass through here.
    void SetClip(const RectT<double>& clip) override;
    void Translate(const PointT<double>& delta) override;

    // The font cache key: "%s, Size:%.3f, Style:0x%.8X" of face, size and style.
    static String GetFontKey(const ConstRCPtr<LFont>& font);
    // Resized bitmaps made so far (cache misses), for tests and benchmarks.
    uint32_t GetBitmapResampleCount() const { return mBitmapResamples; }

private:
    enum class PathKind
    {
        Segments,
        Polyline,
        Polygon,
        Fill
    };
    void DrawPath(PolylineT<float>& polyline, const ColorF& color, const PointT<float>& offset,
                  const PointT<float>& scale, bool keepCached, PathKind kind, int line);
    bool ResolveFont(const ConstRCPtr<LFont>& font, int line, float& pixelHeight);

    RCPtr<LJUCERenderContextInfo> mCurrent;
    std::unique_ptr<PurgableObjectCache<LCachedBitmap, CashableBitmapDescriptor, 8,
                                        &CashableBitmapDescriptor::GetHashBits>>
        mBitmaps;
    // The key is a plain number and keeps nothing alive, unlike the bitmap key with its counted
    // reference.
    std::unique_ptr<PurgableObjectCache<LGraphicsPath, uintptr_t, 8, &PathBucket>> mPaths;
    std::unique_ptr<PurgableObjectCache<LCachedNativeFont, String, 8, &FontBucket>> mFonts;
    uint32_t mLastPurge;
    uint32_t mBitmapResamples = 0;
};

// Kind 3 makes the JUCE renderer; any other kind is a Domain Error.
RCPtr<LRenderer> CreateRenderer(int kind);

} // namespace QF
