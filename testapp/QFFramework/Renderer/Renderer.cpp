/*
 * Implements the part of LRenderer that does not depend on a drawing library: the stack of started
 * contexts, and the origin, clip and stencil state of the topmost one. RenderStart pushes a
 * context, the state operations then act on it, and RenderFinish must name that same context to
 * remove it. Each push saves a copy of the state before changing it, and PopState brings the copy
 * back. Changes of origin and clip go through the virtual Translate and SetClip, so a derived
 * renderer can follow them. RenderStateSaver ties a push and its pop to a scope.
 */
#include "QFFramework/Renderer/Renderer.h"

#include "QFFramework/Utilities/Computation/MathUtils.h"

#include <algorithm>

namespace QF {

namespace {

const char* const kRendererFile = "Renderer/Renderer.cpp";
const char* const kRendererHeader = "Renderer/Renderer.h";

[[noreturn]] void ThrowRuntime(const char* text, int line)
{
    ThrowRuntimeError(BuildExceptionMessage("Runtime Error", text, kRendererHeader, line).c_str());
}

// Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. Adding 0.5 to both signs would
// turn -2.5 into -2.
double RoundWhole(double v)
{
    return v >= 0.0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
}

// Rectangles that do not meet give a negative size: spans 0 to 10 and 20 to 30 yield x 20 and
// width -10. PushClip relies on this and clamps the size to 0.
RectT<double> IntersectKeepingEmpty(const RectT<double>& a, const RectT<double>& b)
{
    const double x = std::max(a.x, b.x);
    const double y = std::max(a.y, b.y);
    return RectT<double>(x, y, std::min(a.Right(), b.Right()) - x, std::min(a.Bottom(), b.Bottom()) - y);
}

} // namespace

bool LRenderContextInfo::PopStateInto(RenderState& state)
{
    if (mStack.empty()) {
        AssertionFailure("Renderer/RenderContextInfo.h", 137);
        return false;
    }
    // An empty stack returns above this point, so the caller's state is then left as it was.
    state = mStack.back();
    mStack.pop_back();
    return true;
}

LRenderContextInfo* LRenderer::GetCurrentContext() const
{
    if (mContexts.empty()) {
        AssertionFailure(kRendererFile, 270);
        return nullptr;
    }
    return mContexts.back().Get();
}

int32_t LRenderer::GetStateDepth() const
{
    LRenderContextInfo* context = GetCurrentContext();
    return context ? context->GetStateDepth() : 0;
}

QFRESULT LRenderer::RenderStart(const RCPtr<LRenderContextInfo>& context)
{
    if (!context) {
        AssertionFailure(kRendererHeader, 230);
        ThrowRuntime("Render context is NULL", 232);
    }
    // A context holds one state and one stack of saved states, so two open passes on it would mix
    // them up. Nesting different contexts is allowed.
    for (const auto& open : mContexts)
        if (open.Get() == context.Get()) {
            AssertionFailure(kRendererHeader, 236);
            ThrowRuntime("Render context reentered.", 238);
        }
    mContexts.push_back(context);
    return QF_S_OK;
}

QFRESULT LRenderer::RenderFinish(const RCPtr<LRenderContextInfo>& context)
{
    if (mContexts.empty()) {
        AssertionFailure(kRendererHeader, 248);
        return QF_E_UNEXPECTED;
    }
    // Passes must end in reverse order of their start; popping anything but the top would leave
    // later calls drawing into the wrong context.
    if (mContexts.back().Get() != context.Get()) {
        AssertionFailure(kRendererHeader, 249);
        ThrowRuntime("RenderFinish context does not match RenderStart context", 251);
    }
    mContexts.pop_back();
    return QF_S_OK;
}

QFRESULT LRenderer::SetContextBounds(const RectT<int>& bounds)
{
    if (LRenderContextInfo* context = GetCurrentContext())
        context->SetBounds(bounds);
    return QF_S_OK;
}

QFRESULT LRenderer::SetStencil(const RCPtr<LStencil>& stencil)
{
    if (LRenderContextInfo* context = GetCurrentContext())
        context->GetState().stencil = stencil;
    return QF_S_OK;
}

void LRenderer::SetClip(const RectT<double>& clip)
{
    LRenderContextInfo* context = GetCurrentContext();
    if (!context)
        return;
    // Stored before the size check, so an empty clip is reported but still takes effect.
    context->GetState().clipRect = clip;
    if (clip.width <= 2.220446049250313e-16 || clip.height <= 2.220446049250313e-16)
        AssertionFailure(kRendererFile, 258);
}

void LRenderer::Translate(const PointT<double>& delta)
{
    if (LRenderContextInfo* context = GetCurrentContext()) {
        context->GetState().origin.x += delta.x;
        context->GetState().origin.y += delta.y;
    }
}

void LRenderer::PushState()
{
    if (LRenderContextInfo* context = GetCurrentContext())
        context->PushState(context->GetState());
}

void LRenderer::PushOffset(const PointT<double>& p)
{
    LRenderContextInfo* context = GetCurrentContext();
    if (!context)
        return;
    if (context->GetStateDepth() == 0) {
        AssertionFailure(kRendererFile, 207);
        return;
    }
    context->PushState(context->GetState());
    const PointT<double> o(RoundWhole(p.x), RoundWhole(p.y));
    Translate(o);
    // The clip is kept relative to the origin, so it moves back by as much as the origin moves
    // forward. With origin 0, clip x 10 and offset 4.6, the origin becomes 5 and the clip x 5,
    // which is still pixel 10.
    context->GetState().clipRect.x -= o.x;
    context->GetState().clipRect.y -= o.y;
}

void LRenderer::PushClip(const RectT<double>& bounds, const RectT<double>& clip,
                         const RCPtr<LStencil>& stencil, bool relative)
{
    LRenderContextInfo* context = GetCurrentContext();
    if (!context)
        return;
    PointT<double> o(bounds.x, bounds.y);
    // Absolute bounds become a distance from the current origin: with origin 30 and bounds x 50
    // the step is 20, which puts the origin at 50.
    if (!relative) {
        o.x -= context->GetState().origin.x;
        o.y -= context->GetState().origin.y;
    }
    o = PointT<double>(RoundWhole(o.x), RoundWhole(o.y));
    context->PushState(context->GetState());
    RectT<double> r = clip;
    if (relative) {
        if (context->GetStateDepth() == 0)
            AssertionFailure(kRendererFile, 168);
        // Bounds, requested clip and parent clip all use the current origin here, so they can be
        // intersected directly, and the result never reaches outside the parent's clip.
        r = IntersectKeepingEmpty(r, bounds);
        r = IntersectKeepingEmpty(r, context->GetState().clipRect);
    }
    if (relative) {
        // An empty intersection stays empty: flipping it would open a clip
        // over pixels outside the parent's.
        r.width = std::max(r.width, 0.0);
        r.height = std::max(r.height, 0.0);
    }
    // Only an absolute push can still have a negative size here. Position 10 with width -4 becomes
    // position 6 with width 4, the same span.
    if (r.width < 0) {
        r.x += r.width;
        r.width = -r.width;
    }
    if (r.height < 0) {
        r.y += r.height;
        r.height = -r.height;
    }
    r = SnapToWholePixels(r);
    // In a relative push r still uses the parent's coordinates, so the clip is set before the
    // origin moves, and the stored copy is shifted afterwards. Bounds (20, 10, 50, 50) with clip
    // (0, 0, 40, 40) give (20, 10, 20, 30), stored as (0, 0, 20, 30).
    SetClip(r);
    Translate(o);
    if (relative) {
        context->GetState().clipRect.x -= o.x;
        context->GetState().clipRect.y -= o.y;
    }
    if (stencil) {
        // Under a stencil that is already applied, the state gets a new object of the same size
        // instead of the caller's.
        if (context->GetState().stencilApplied) {
            SetStencil(RCPtr<LStencil>(new LStencil(stencil->GetSize())));
        } else {
            SetStencil(stencil);
            context->GetState().stencilApplied = true;
        }
    }
}

void LRenderer::PopState()
{
    LRenderContextInfo* context = GetCurrentContext();
    if (!context)
        return;
    if (context->GetStateDepth() == 0) {
        AssertionFailure(kRendererFile, 234);
        return;
    }
    RenderState saved;
    context->PopStateInto(saved);
    const PointT<double> origin = context->GetState().origin;
    // The origin is restored as a step, so a derived Translate sees it: saved 20 and current 50
    // give -30. It comes before SetClip because the saved clip is relative to the saved origin.
    Translate(PointT<double>(saved.origin.x - origin.x, saved.origin.y - origin.y));
    context->GetState().opacity = saved.opacity;
    SetClip(saved.clipRect);
    SetStencil(saved.stencil);
    context->GetState().stencilApplied = saved.stencilApplied;
}

RenderStateSaver::RenderStateSaver(const RCPtr<LRenderer>& renderer, const RectT<double>& bounds,
                                   const RectT<double>& clip, const RCPtr<LStencil>& stencil, bool relative)
    : mRenderer(renderer)
{
    mRenderer->PushClip(bounds, clip, stencil, relative);
}

RenderStateSaver::RenderStateSaver(const RCPtr<LRenderer>& renderer, const PushClipDescriptor& d)
    : mRenderer(renderer)
{
    switch (d.flavour) {
    case 0:
        mRenderer->PushState();
        break;
    case 1:
        mRenderer->PushClip(d.bounds, d.clip, d.stencil, d.relative);
        break;
    case 2:
        mRenderer->PushOffset(d.offset);
        break;
    default:
        // A constructor that throws never has its destructor run, so no PopState follows for a
        // push that did not happen.
        mRenderer = nullptr;
        ThrowRuntime("Unknown PushClip flavor", 405);
    }
}

RenderStateSaver::~RenderStateSaver()
{
    if (mRenderer)
        mRenderer->PopState();
}

} // namespace QF
