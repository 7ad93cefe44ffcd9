/*
 * Draws the framework's text, shapes and bitmaps through the juce::Graphics of the current
 * context. RenderStart makes a context current and opens its frame, the draw calls work on it, and
 * RenderFinish shows the frame and returns to the outer context if passes are nested. SetClip and
 * Translate go back to a saved base state and apply the clip or origin anew, so every other state
 * change has to be undone before they are called. Resized bitmaps, built paths and font heights
 * are kept in caches and made on first use.
 */
#include "QFFramework/Renderer/JUCE/JUCERenderer.h"

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/Utilities/Graphics/Font.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace QF {

namespace {

const char* const kRendererFile = "Renderer/JUCE/JUCERenderer.cpp";

juce::Colour ToJuce(const ColorF& c)
{
    return juce::Colour(c.ToARGB());
}

// Cuts toward zero, so 2.7 gives 2 and -2.7 gives -2.
int Trunc(double v)
{
    return static_cast<int>(v);
}

// Clip edges truncated to ints. The state's default clip (±5e15) does not fit
// an int: its edges are saturated, so that the clip still covers everything.
constexpr double kClipLimit = 16777216.0; // JUCE adds origins to these ints
// An edge of 5e15 becomes 16777216, which an int holds.
double ClampEdge(double v)
{
    return std::max(-kClipLimit, std::min(kClipLimit, v));
}
// Position and size are truncated separately: x 10.7 and width 5.6 give the edges 10 and 15. A
// negative size becomes 0, an empty clip. reduceClipRegion can only narrow the present clip, so
// callers restore the base state first.
void ReduceClip(juce::Graphics& g, double x, double y, double w, double h)
{
    const double left = ClampEdge(std::trunc(x));
    const double top = ClampEdge(std::trunc(y));
    const double right = ClampEdge(std::trunc(x) + std::trunc(w));
    const double bottom = ClampEdge(std::trunc(y) + std::trunc(h));
    g.reduceClipRegion(static_cast<int>(left), static_cast<int>(top),
                       static_cast<int>(std::max(0.0, right - left)),
                       static_cast<int>(std::max(0.0, bottom - top)));
}

} // namespace

// A bitmap already resized to its destination size, ready to be drawn without scaling.
class LJUCERenderer::LCachedBitmap : public virtual LRefCountedObject
{
public:
    explicit LCachedBitmap(const juce::Image& image) : mImage(image) {}
    juce::Image mImage;
};

// The path is stored without offset or scale, which are applied at each draw, so one entry serves
// a polyline wherever it is shown.
class LJUCERenderer::LGraphicsPath : public virtual LRefCountedObject
{
public:
    juce::Path mPath;
    juce::PathStrokeType mStroke{1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt};
};

class LJUCERenderer::LCachedNativeFont : public virtual LRefCountedObject
{
public:
    explicit LCachedNativeFont(float pixelHeight) : mPixelHeight(pixelHeight) {}
    int mHandle = 0;
    float mPixelHeight;
};

LJUCERenderer::LJUCERenderer()
    : mBitmaps(new PurgableObjectCache<LCachedBitmap, CashableBitmapDescriptor, 8,
                                       &CashableBitmapDescriptor::GetHashBits>(256)),
      mPaths(new PurgableObjectCache<LGraphicsPath, uintptr_t, 8, &PathBucket>(256)),
      mFonts(new PurgableObjectCache<LCachedNativeFont, String, 8, &FontBucket>(256)),
      mLastPurge(GetAppTickCount())
{
}

LJUCERenderer::~LJUCERenderer()
{
    // The font entries are emptied one by one, with their use marks cleared, before the caches
    // themselves are destroyed.
    for (int32_t i = 0; i < mFonts->GetCapacity(); ++i) {
        auto& entry = mFonts->GetEntry(i);
        if (entry.mObject) {
            entry.mLastUse = 0;
            entry.mUseCount = 0;
            entry.mObject = nullptr;
        }
    }
    mFonts.reset();
    mPaths.reset();
    mBitmaps.reset();
    mCurrent = nullptr;
}

// Face, size and style make the key: face "Sans", size 12 and style 1 give "Sans, Size:12.000,
// Style:0x00000001". Sizes that agree to three decimals share an entry.
String LJUCERenderer::GetFontKey(const ConstRCPtr<LFont>& font)
{
    return String::FormatString("%s, Size:%.3f, Style:0x%.8X", font->GetFace().GetCString(),
                                static_cast<double>(font->GetSize()),
                                static_cast<unsigned>(font->GetStyle()));
}

// Finds or creates the cache entry and returns its pixel height. On a null font it asserts with
// the caller's line, returns false and leaves pixelHeight as it was.
bool LJUCERenderer::ResolveFont(const ConstRCPtr<LFont>& font, int line, float& pixelHeight)
{
    if (!font) {
        AssertionFailure(kRendererFile, line);
        return false;
    }
    // Get returns a reference to the entry's own pointer, so assigning to slot fills the cache.
    RCPtr<LCachedNativeFont>& slot = mFonts->Get(GetFontKey(font));
    if (!slot)
        slot = new LCachedNativeFont(font->GetSize() * 96.0f / 72.0f);
    if (!slot) {
        AssertionFailure(kRendererFile, line);
        return false;
    }
    pixelHeight = slot->mPixelHeight;
    return true;
}

namespace {
juce::Font MakeFont(const ConstRCPtr<LFont>& font, float pixelHeight)
{
    return juce::Font(juce::String::fromUTF8(font->GetFace().GetCString()), pixelHeight, font->GetStyle());
}
// Adding or subtracting one half before the cast rounds halves away from zero: 2.5 gives 3 and
// -2.5 gives -3.
int RoundHalfAway(double v)
{
    return static_cast<int>(v >= 0.0 ? v + 0.5 : v - 0.5);
}
} // namespace

QFRESULT LJUCERenderer::GetFontMetrics(const ConstRCPtr<LFont>& font, int& height, int& ascent, int& descent)
{
    float pixelHeight = 0;
    if (!ResolveFont(font, 177, pixelHeight))
        return QF_E_FAIL;
    const juce::Font f = MakeFont(font, pixelHeight);
    // With 0.499 added, rounding works almost as rounding up: 16.0 stays 16 and 16.2 becomes 17,
    // so glyphs are not cut off.
    height = RoundHalfAway(f.getHeight() + 0.499);
    // The ascent is returned negative, as y grows downward from the baseline: 12.3 gives -13.
    ascent = RoundHalfAway(-f.getAscent() - 0.499);
    descent = RoundHalfAway(f.getDescent() + 0.499);
    return QF_S_OK;
}

// The rectangle is relative to the baseline: ascent -13 and height 17 give y from -13 to 4. The
// height is that of one line, whatever the text holds. Empty text and an unusable font give an
// empty rectangle.
RectT<float> LJUCERenderer::MeasureText(const String& text, const ConstRCPtr<LFont>& font)
{
    if (text.IsEmpty())
        return RectT<float>(0, 0, 0, 0);
    float pixelHeight = 0;
    if (!ResolveFont(font, 207, pixelHeight))
        return RectT<float>(0, 0, 0, 0);
    const juce::Font f = MakeFont(font, pixelHeight);
    int height = 0, ascent = 0, descent = 0;
    // The result can be ignored, since the same font was resolved just above.
    GetFontMetrics(font, height, ascent, descent);
    const float width = f.getStringWidthFloat(juce::String::fromUTF8(text.GetCString()));
    return RectT<float>(0, static_cast<float>(ascent), width, static_cast<float>(height));
}

QFRESULT LJUCERenderer::CreateRenderContext(const RectT<int>& bounds, int tag, bool offscreen,
                                            RCPtr<LRenderContextInfo>& out)
{
    RCPtr<LJUCERenderContextInfo> context = LJUCERenderContextInfo::Create(bounds, tag, offscreen);
    out = context.Get();
    return out ? QF_S_OK : QF_E_FAIL;
}

// A context of another type leaves mCurrent null and still returns QF_S_OK; the draw calls then
// assert or do nothing.
QFRESULT LJUCERenderer::RenderStart(const RCPtr<LRenderContextInfo>& context)
{
    // The base class goes first, because the current context is read back from it.
    LRenderer::RenderStart(context);
    mCurrent = dynamic_cast<LJUCERenderContextInfo*>(GetCurrentContext());
    if (!mCurrent)
        return QF_S_OK;
    mCurrent->BeginFrame();
    juce::Graphics& g = mCurrent->GetDrawingGraphics();
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    // Two saved base states: every clip or origin change returns to one.
    g.saveState();
    g.saveState();
    const PointT<double>& origin = mCurrent->GetState().origin;
    if (origin.x != 0.0 || origin.y != 0.0) {
        // A pass is expected to start with origin 0. Another origin is reported but still applied.
        AssertionFailure(kRendererFile, 80);
        g.setOrigin(Trunc(origin.x), Trunc(origin.y));
    }
    return QF_S_OK;
}

// The frame is ended while mCurrent is still set, and the base class then closes the pass, so that
// GetContextDepth and GetCurrentContext speak of the outer one.
QFRESULT LJUCERenderer::RenderFinish(const RCPtr<LRenderContextInfo>& context)
{
    if (context.Get() != mCurrent.Get())
        AssertionFailure(kRendererFile, 92);
    if (mCurrent)
        mCurrent->EndFrame();
    mCurrent = nullptr;
    LRenderer::RenderFinish(context);
    if (GetContextDepth() > 0) {
        // A nested pass ended: the outer context's origin and clip apply again.
        mCurrent = dynamic_cast<LJUCERenderContextInfo*>(GetCurrentContext());
        if (!mCurrent) {
            AssertionFailure(kRendererFile, 101);
        } else {
            juce::Graphics& g = mCurrent->GetDrawingGraphics();
            const RenderState& s = mCurrent->GetState();
            // The origin and clip are put on a fresh copy of the base state, since applying them
            // over what is already set would add to it.
            g.restoreState();
            g.saveState();
            g.setOrigin(Trunc(s.origin.x), Trunc(s.origin.y));
            ReduceClip(g, s.clipRect.x, s.clipRect.y, s.clipRect.width, s.clipRect.height);
        }
    }
    const uint32_t now = GetAppTickCount();
    // Bitmaps are purged at most once per 300000 ticks. This happens at the end of a pass and not
    // within DrawBitmap, which works on a reference into the cache.
    if (now - mLastPurge > 300000u) {
        mBitmaps->Purge();
        mLastPurge = now;
    }
    return QF_S_OK;
}

void LJUCERenderer::SetClip(const RectT<double>& r)
{
    LRenderer::SetClip(r);
    if (!mCurrent)
        return;
    juce::Graphics& g = mCurrent->GetDrawingGraphics();
    // A JUCE clip can only shrink, so the old one is dropped by returning to the base state, which
    // is saved again for the next change. r is applied in the coordinates of that base state.
    g.restoreState();
    g.saveState();
    ReduceClip(g, r.x, r.y, r.width, r.height);
}

// The base class adds d to the state first, and the origin is then read back from there as a
// total.
void LJUCERenderer::Translate(const PointT<double>& d)
{
    LRenderer::Translate(d);
    if (!mCurrent)
        return;
    juce::Graphics& g = mCurrent->GetDrawingGraphics();
    const RenderState& s = mCurrent->GetState();
    // setOrigin works relative to the present origin, so the total can be set only from the base
    // state. Going back there also loses the clip, which is therefore applied again.
    g.restoreState();
    g.saveState();
    g.setOrigin(Trunc(s.origin.x), Trunc(s.origin.y));
    ReduceClip(g, std::trunc(s.clipRect.x) - std::trunc(d.x), std::trunc(s.clipRect.y) - std::trunc(d.y),
               s.clipRect.width, s.clipRect.height);
}

void LJUCERenderer::DrawText(const String& text, const ConstRCPtr<LFont>& font, const PointT<int>& p,
                             const ColorF& color)
{
    if (!mCurrent) {
        AssertionFailure(kRendererFile, 234);
        return;
    }
    float pixelHeight = 0;
    if (!ResolveFont(font, 242, pixelHeight))
        return;
    int height = 0, ascent = 0, descent = 0;
    GetFontMetrics(font, height, ascent, descent);
    // p.y is the top of the text and JUCE wants the baseline: top 20 and ascent -13 give 32.
    const int baseline = p.y + std::abs(ascent) - 1;
    juce::Graphics& g = mCurrent->GetDrawingGraphics();
    // Colour and font are undone when save goes out of scope, so the state that SetClip and
    // Translate restore is not disturbed.
    juce::Graphics::ScopedSaveState save(g);
    g.setColour(ToJuce(color));
    g.setFont(MakeFont(font, pixelHeight));
    const juce::String s = juce::String::fromUTF8(text.GetCString());
    if (s.containsChar('\n'))
        g.drawMultiLineText(s, p.x, baseline, 2048);
    else
        g.drawSingleLineText(s, p.x, baseline, juce::Justification::left);
}

void LJUCERenderer::DrawRect(const RectT<int>& r, const ColorF& color, float lineWidth)
{
    if (!mCurrent) {
        AssertionFailure(kRendererFile, 278);
        return;
    }
    juce::Graphics& g = mCurrent->GetDrawingGraphics();
    juce::Graphics::ScopedSaveState save(g);
    g.setColour(ToJuce(color));
    // The width is cut to whole pixels, so 1.9 draws 1 and 0.5 becomes 0. The lines lie inside the
    // rectangle.
    g.drawRect(r.x, r.y, r.width, r.height, static_cast<int>(lineWidth));
}

void LJUCERenderer::FillRect(const RectT<int>& r, const ColorF& color, bool)
{
    if (!mCurrent) {
        AssertionFailure(kRendererFile, 293);
        return;
    }
    juce::Graphics& g = mCurrent->GetDrawingGraphics();
    juce::Graphics::ScopedSaveState save(g);
    g.setColour(ToJuce(color));
    g.fillRect(r.x, r.y, r.width, r.height);
}

// The outline is drawn after the fill so that it stays visible on top; a fully transparent part is
// skipped.
void LJUCERenderer::FillAndStrokeRect(const RectT<int>& r, const ColorF& fill, const ColorF& outline,
                                      float width)
{
    if (fill.alpha > 0.0f)
        FillRect(r, fill, true);
    if (outline.alpha > 0.0f)
        DrawRect(r, outline, width);
}

void LJUCERenderer::FillColoredRects(const ColoredRectList& list, const PointT<double>& offset)
{
    if (!mCurrent) {
        AssertionFailure(kRendererFile, 332);
        return;
    }
    Translate(offset);
    // Runs from the last rectangle to the first, so where they overlap the first in the list ends
    // up on top.
    for (auto it = list.rects.rbegin(); it != list.rects.rend(); ++it) {
        const RectT<float>& f = it->rect;
        // The list's scale applies to position and size, which are rounded separately; offset is
        // not scaled.
        const RectT<int> r(MathUtils::RoundToInt(f.x * list.scaleX), MathUtils::RoundToInt(f.y * list.scaleY),
                           MathUtils::RoundToInt(f.width * list.scaleX),
                           MathUtils::RoundToInt(f.height * list.scaleY));
        FillRect(r, ColorF::FromARGB(it->argb), true);
    }
    // Moves the origin back, so the caller's state is as before the call.
    Translate(PointT<double>(-offset.x, -offset.y));
}

void LJUCERenderer::DrawLine(const PointT<float>& from, const PointT<float>& to, const ColorF& color,
                             float lineWidth)
{
    if (!mCurrent) {
        AssertionFailure(kRendererFile, 345);
        return;
    }
    juce::Graphics& g = mCurrent->GetDrawingGraphics();
    juce::Graphics::ScopedSaveState save(g);
    g.setColour(ToJuce(color));
    g.drawLine(from.x, from.y, to.x, to.y, lineWidth);
}

// The common body of the four path calls. It takes the path from the cache or builds it, moves the
// origin by offset, draws with scale and moves the origin back. The line argument identifies the
// calling method in the assertion.
void LJUCERenderer::DrawPath(PolylineT<float>& polyline, const ColorF& color, const PointT<float>& offset,
                             const PointT<float>& scale, bool keepCached, PathKind kind, int line)
{
    if (!mCurrent) {
        AssertionFailure(kRendererFile, line);
        return;
    }
    RCPtr<LGraphicsPath>& slot = mPaths->Get(polyline.GetHandle());
    // The entry is found by the polyline's handle, which does not tell whether points have
    // changed, so a modified polyline has its old path dropped and built again.
    if (polyline.TakeModified())
        slot = nullptr;
    if (!slot) {
        slot = new LGraphicsPath;
        juce::Path& path = slot->mPath;
        const int32_t n = polyline.GetCount();
        if (kind == PathKind::Segments) {
            // Each pair of points is a separate line; with 5 points, 0-1 and 2-3 are drawn and the
            // last is left out.
            for (int32_t k = 0; k + 1 < n; k += 2)
                path.addLineSegment(
                    juce::Line<float>(polyline[k].x, polyline[k].y, polyline[k + 1].x, polyline[k + 1].y),
                    polyline.GetLineWidth());
        } else if (n > 0) {
            // Reached with at least one point; an empty polyline keeps an empty path and
            // polyline[0] is not read.
            path.startNewSubPath(polyline[0].x, polyline[0].y);
            for (int32_t k = 1; k < n; ++k)
                path.lineTo(polyline[k].x, polyline[k].y);
            // Polygon and Fill get a line back to the first point unless the last one already
            // equals it exactly.
            if (kind != PathKind::Polyline &&
                (polyline[n - 1].x != polyline[0].x || polyline[n - 1].y != polyline[0].y))
                path.lineTo(polyline[0].x, polyline[0].y);
            path.closeSubPath();
        }
    }
    // Holds the path for the rest of the call, independently of the cache entry.
    RCPtr<LGraphicsPath> cached = slot;
    const PointT<double> shift(MathUtils::ToDoubleClamped(offset.x), MathUtils::ToDoubleClamped(offset.y));
    // The origin is set in whole pixels, so from origin 0 an offset of 2.7 moves the path by 2.
    Translate(shift);
    juce::AffineTransform transform;
    // A scale this close to 1 counts as 1 and leaves the transform as identity; 1.000001 is such a
    // case.
    if (std::fabs(scale.x - 1.0f) >= 1.1920929e-06f || std::fabs(scale.y - 1.0f) >= 1.1920929e-06f)
        transform = juce::AffineTransform::scale(scale.x, scale.y);
    {
        // This inner scope must end before the second Translate. Translate restores the topmost
        // saved state, which would otherwise be the one belonging to save.
        juce::Graphics& g = mCurrent->GetDrawingGraphics();
        juce::Graphics::ScopedSaveState save(g);
        if (kind == PathKind::Fill) {
            g.setFillType(juce::FillType(ToJuce(color)));
            g.fillPath(cached->mPath, transform);
        } else {
            g.setColour(ToJuce(color));
            g.strokePath(cached->mPath, cached->mStroke, transform);
        }
    }
    Translate(PointT<double>(-shift.x, -shift.y));
    if (!keepCached)
        slot = nullptr; // the entry keeps its key; the next draw builds the path again
}

void LJUCERenderer::DrawLineSegments(PolylineT<float>& p, const ColorF& c, const PointT<float>& o,
                                     const PointT<float>& s, bool keep)
{
    DrawPath(p, c, o, s, keep, PathKind::Segments, 360);
}

void LJUCERenderer::DrawPolyline(PolylineT<float>& p, const ColorF& c, const PointT<float>& o,
                                 const PointT<float>& s, bool keep)
{
    DrawPath(p, c, o, s, keep, PathKind::Polyline, 406);
}

void LJUCERenderer::DrawPolygon(PolylineT<float>& p, const ColorF& c, const PointT<float>& o,
                                const PointT<float>& s, bool keep)
{
    DrawPath(p, c, o, s, keep, PathKind::Polygon, 455);
}

void LJUCERenderer::FillPolygon(PolylineT<float>& p, const ColorF& c, const PointT<float>& o,
                                const PointT<float>& s, bool keep)
{
    DrawPath(p, c, o, s, keep, PathKind::Fill, 508);
}

// Draws from a copy already resized for this size and mode, made on the first call. Unlike the
// other draw calls it throws when no context is current.
void LJUCERenderer::DrawBitmap(const RCPtr<LBitmap>& bitmap, const RectT<int>& d, ResizeType type)
{
    if (!mCurrent) {
        AssertionFailure(kRendererFile, 597);
        ThrowRuntimeError(BuildExceptionMessage("Runtime Error", nullptr, kRendererFile, 729).c_str());
    }
    // The position is not part of the key, so a bitmap that merely moves reuses its copy.
    CashableBitmapDescriptor key;
    key.bitmap = bitmap;
    key.image = bitmap->GetImage();
    key.width = RoundToInt(static_cast<double>(d.width));
    key.height = RoundToInt(static_cast<double>(d.height));
    key.type = static_cast<int>(type);
    RCPtr<LCachedBitmap>& slot = mBitmaps->Get(key);
    if (!slot) {
        juce::Image* source = bitmap->GetRootImage();
        const RectT<int>& a = bitmap->GetArea();
        // A width or height of 0 is raised to 1, as an image needs at least one pixel. The image
        // starts cleared, so without a source the copy stays transparent.
        juce::Image target(juce::Image::ARGB, std::max(d.width, 1), std::max(d.height, 1), true,
                           juce::NativeImageType());
        {
            juce::Graphics g(target);
            if (source) {
                // Equal sizes need no resizing, so the area is copied whatever the type.
                if (d.width == a.width && d.height == a.height) {
                    g.drawImage(*source, 0, 0, a.width, a.height, a.x, a.y, a.width, a.height, false);
                } else if (type == ResizeType::Stretch) {
                    g.drawImage(*source, 0, 0, d.width, d.height, a.x, a.y, a.width, a.height, false);
                } else if (type == ResizeType::Tile) {
                    // From three repeats in either direction an image fill is used: 10 wide into
                    // 35 is 3.5. Below that the tiles are drawn singly: 10 by 10 into 25 by 25
                    // takes 9 draws, those at the edge cut off by the target.
                    if (static_cast<float>(d.width) / a.width >= 3.0f ||
                        static_cast<float>(d.height) / a.height >= 3.0f) {
                        // An image fill repeats a whole image, while the bitmap may be just an
                        // area of its source, so that area is first cut out into a tile.
                        juce::Image tile(juce::Image::ARGB, a.width, a.height, true);
                        {
                            juce::Graphics tg(tile);
                            tg.drawImage(*source, 0, 0, a.width, a.height, a.x, a.y, a.width, a.height,
                                         false);
                        }
                        g.setFillType(juce::FillType(tile, juce::AffineTransform()));
                        g.fillRect(0, 0, d.width, d.height);
                    } else {
                        for (float x = 0; x < d.width; x += static_cast<float>(a.width))
                            for (float y = 0; y < d.height; y += static_cast<float>(a.height))
                                g.drawImage(*source, static_cast<int>(x), static_cast<int>(y), a.width,
                                            a.height, a.x, a.y, a.width, a.height, false);
                    }
                } else if (type == ResizeType::Center) {
                    // 40 pixels in 100 start at 30. A source larger than the target gets a
                    // negative start and is cropped on both sides: 100 in 40 starts at -30.
                    const int x = static_cast<int>((d.width - a.width) * 0.5f);
                    const int y = static_cast<int>((d.height - a.height) * 0.5f);
                    g.drawImage(*source, x, y, a.width, a.height, a.x, a.y, a.width, a.height, false);
                } else {
                    // The throw comes before slot is set, so no unfinished image stays in the
                    // cache.
                    ThrowInvalidArgument(BuildExceptionMessage("Invalid Argument",
                                                               "Invalid ResizeType passed to DrawBitmap.",
                                                               kRendererFile, 716)
                                             .c_str());
                }
            }
        }
        // Counts the copies made, that is, the calls that found no cached image.
        ++mBitmapResamples;
        slot = new LCachedBitmap(target);
    }
    if (slot)
        mCurrent->GetDrawingGraphics().drawImageAt(slot->mImage, d.x, d.y, false);
    else
        AssertionFailure(kRendererFile, 722);
}

// Copies area from an offscreen context into the current one at its own size. A window context,
// another type of context or no current pass gives an assertion and QF_E_INVALIDARG.
QFRESULT LJUCERenderer::DrawContext(const RCPtr<LRenderContextInfo>& source, const PointT<int>& position,
                                    const RectT<int>& area)
{
    auto* context = dynamic_cast<LJUCERenderContextInfo*>(source.Get());
    if (!context || !context->IsOffscreen() || !mCurrent) {
        AssertionFailure(kRendererFile, 739);
        return QF_E_INVALIDARG;
    }
    mCurrent->GetDrawingGraphics().drawImage(context->GetImage(), position.x, position.y, area.width,
                                             area.height, area.x, area.y, area.width, area.height, false);
    return QF_S_OK;
}

// Shifts the content of an offscreen context by drawing its old image, moved, onto the other
// surface. It runs as a pass of its own, so RenderFinish brings back an outer pass, if any.
QFRESULT LJUCERenderer::ScrollContext(const RCPtr<LRenderContextInfo>& context, const PointT<int>& offset)
{
    auto* juceContext = dynamic_cast<LJUCERenderContextInfo*>(context.Get());
    if (!juceContext || !juceContext->IsOffscreen()) {
        AssertionFailure(kRendererFile, 768);
        return QF_E_INVALIDARG;
    }
    RenderStart(context);
    // juce::Image is a counted handle to its pixels, so this copy still refers to the old picture
    // after the swap.
    juce::Image old = juceContext->GetImage();
    juceContext->SwapSurfaces();
    juce::Image& fresh = juceContext->GetImage();
    // The other surface may hold an earlier picture. Cleared first, the strip that the shift
    // uncovers is transparent: an offset of -20 in y on 100 rows leaves rows 80 to 99 empty.
    fresh.clear(fresh.getBounds(), juce::Colours::transparentBlack);
    // The Graphics is fetched after the swap, since it belongs to the front surface.
    juceContext->GetDrawingGraphics().drawImage(old, offset.x, offset.y, old.getWidth(), old.getHeight(), 0,
                                                0, old.getWidth(), old.getHeight(), false);
    RenderFinish(context);
    return QF_S_OK;
}

// Only kind 3 gives a renderer; any other value throws a domain error.
RCPtr<LRenderer> CreateRenderer(int kind)
{
    if (kind != 3)
        ThrowDomainError(
            BuildExceptionMessage("Domain Error", nullptr, "Renderer/Renderer.cpp", 129).c_str());
    return RCPtr<LRenderer>(new LJUCERenderer);
}

} // namespace QF
