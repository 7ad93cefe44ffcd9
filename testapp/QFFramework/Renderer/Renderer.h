/*
 * Defines the drawing interface that controls use, the state operations shared by its
 * implementations, and a scope guard for them. A pass runs from RenderStart to RenderFinish, and
 * passes on different contexts may nest; drawing and state calls apply to the innermost one.
 * Within a pass, pushes and pops must balance, which RenderStateSaver ensures by popping in its
 * destructor. Coordinates are relative to the current origin, which Translate moves and the pushes
 * save.
 */
#pragma once

#include "QFFramework/Renderer/RenderContextInfo.h"
#include "QFFramework/Utilities/Graphics/Polyline.h"

#include <vector>

namespace QF {

class LFont;
class LBitmap;

enum class ResizeType : int32_t
{
    Stretch = 0,
    Tile = 1,
    Center = 2
};

// Float rectangles with one ARGB colour each, drawn in one call.
struct ColoredRect
{
    RectT<float> rect;
    uint32_t argb;
};
struct ColoredRectList
{
    std::vector<ColoredRect> rects;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
};

// Measuring is split from drawing, so code that only lays out text can hold this narrower type.
class LMeasurementRenderer : public virtual LRefCountedObject
{
public:
    virtual QFRESULT GetFontMetrics(const ConstRCPtr<LFont>& font, int& height, int& ascent,
                                    int& descent) = 0;
    virtual RectT<float> MeasureText(const String& text, const ConstRCPtr<LFont>& font) = 0;
};

// The one drawing interface of the controls. It owns no pixels: it draws
// into the most recently started render context; this class keeps the
// contexts and the state operations, renderers implement the drawing.
class LRenderer : public LMeasurementRenderer
{
public:
    virtual int GetRendererType() const = 0;
    virtual QFRESULT CreateRenderContext(const RectT<int>& bounds, int tag, bool offscreen,
                                         RCPtr<LRenderContextInfo>& out) = 0;
    // Changes the current context only, and returns QF_S_OK even when there is none, so the result
    // does not tell the two cases apart.
    virtual QFRESULT SetContextBounds(const RectT<int>& bounds);
    virtual QFRESULT SetStencil(const RCPtr<LStencil>& stencil);
    // Throws for a null context or one that is already open.
    virtual QFRESULT RenderStart(const RCPtr<LRenderContextInfo>& context);
    virtual QFRESULT RenderFinish(const RCPtr<LRenderContextInfo>& context);
    virtual void DrawText(const String& text, const ConstRCPtr<LFont>& font, const PointT<int>& topLeft,
                          const ColorF& color) = 0;
    virtual void DrawRect(const RectT<int>& rect, const ColorF& color, float lineWidth) = 0;
    virtual void FillRect(const RectT<int>& rect, const ColorF& color, bool flag) = 0;
    virtual void FillAndStrokeRect(const RectT<int>& rect, const ColorF& fill, const ColorF& outline,
                                   float lineWidth) = 0;
    virtual void FillColoredRects(const ColoredRectList& rects, const PointT<double>& offset) = 0;
    virtual void DrawLine(const PointT<float>& from, const PointT<float>& to, const ColorF& color,
                          float lineWidth) = 0;
    virtual void DrawLineSegments(PolylineT<float>& polyline, const ColorF& color,
                                  const PointT<float>& offset, const PointT<float>& scale,
                                  bool keepCached) = 0;
    virtual void DrawPolyline(PolylineT<float>& polyline, const ColorF& color, const PointT<float>& offset,
                              const PointT<float>& scale, bool keepCached) = 0;
    virtual void DrawPolygon(PolylineT<float>& polyline, const ColorF& color, const PointT<float>& offset,
                             const PointT<float>& scale, bool keepCached) = 0;
    virtual void FillPolygon(PolylineT<float>& polyline, const ColorF& color, const PointT<float>& offset,
                             const PointT<float>& scale, bool keepCached) = 0;
    virtual void DrawBitmap(const RCPtr<LBitmap>& bitmap, const RectT<int>& destination, ResizeType type) = 0;
    virtual QFRESULT DrawContext(const RCPtr<LRenderContextInfo>& source, const PointT<int>& position,
                                 const RectT<int>& sourceArea) = 0;
    virtual QFRESULT ScrollContext(const RCPtr<LRenderContextInfo>& context, const PointT<int>& offset) = 0;
    virtual void PushState();
    // With relative set, bounds and clip are measured from the current origin and cut down to the
    // parent's clip. Otherwise the clip replaces the parent's without being intersected. In both
    // cases the origin moves to the corner of bounds, rounded to whole pixels.
    virtual void PushClip(const RectT<double>& bounds, const RectT<double>& clip,
                          const RCPtr<LStencil>& stencil, bool relative);
    // Needs at least one saved state; at depth 0 it asserts and changes nothing. The clip keeps
    // covering the same pixels.
    virtual void PushOffset(const PointT<double>& offset);
    virtual void PopState();
    // Pushes and pops call SetClip and Translate virtually. An override still has to see to it
    // that the stored state is updated, which these base versions do, because later pushes compute
    // from it.
    virtual void SetClip(const RectT<double>& clip);
    virtual void Translate(const PointT<double>& delta);

    // The last started context; null (with an assertion) outside a pass.
    LRenderContextInfo* GetCurrentContext() const;
    int32_t GetStateDepth() const;
    // Counts open passes, whereas GetStateDepth counts the saved states of the innermost one.
    int32_t GetContextDepth() const { return static_cast<int32_t>(mContexts.size()); }

private:
    // The last element is the current context. The counted references keep every started context
    // alive until its RenderFinish.
    std::vector<RCPtr<LRenderContextInfo>> mContexts;
};

struct PushClipDescriptor
{
    // Also decides which fields are read: 0 uses none of them, 1 all but offset, 2 only offset.
    // Any other value makes the RenderStateSaver constructor throw.
    int flavour = 0; // 0 push state, 1 push clip, 2 push offset
    RectT<double> bounds;
    RectT<double> clip;
    RCPtr<LStencil> stencil;
    bool relative = false;
    PointT<double> offset;
};

// Pairs every push with one PopState on every way out of a scope.
class RenderStateSaver
{
public:
    RenderStateSaver(const RCPtr<LRenderer>& renderer, const RectT<double>& bounds, const RectT<double>& clip,
                     const RCPtr<LStencil>& stencil, bool relative);
    RenderStateSaver(const RCPtr<LRenderer>& renderer, const PushClipDescriptor& descriptor);
    // A copy would pop the same saved state a second time.
    RenderStateSaver(const RenderStateSaver&) = delete;
    RenderStateSaver& operator=(const RenderStateSaver&) = delete;
    // PopState works on whichever context is current at that moment, so the saver must go out of
    // scope before RenderFinish is called for its pass.
    ~RenderStateSaver();

private:
    RCPtr<LRenderer> mRenderer;
};

} // namespace QF
