// How a control's invalid areas reach its root window, how it draws its looks
// and its children (non-clipping ones in a later overflow pass), and the
// optional offscreen surface that keeps its children's picture.

#include "QFFramework/ControlBase/Control.h"
#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/Debug/DebugTracer.h"

#include <algorithm>
#include <cmath>

namespace QF {

namespace {

constexpr const char* kFile = "ControlBase/Control";

// Rounds outward to whole pixels, so no partly touched pixel is lost: x 1.2 with width 2.5 spans
// 1.2 to 3.7 and becomes left 1, right 4.
RectT<int> Covering(const RectT<double>& r)
{
    const int left = static_cast<int>(std::floor(r.x)), top = static_cast<int>(std::floor(r.y));
    return RectT<int>::FromCorners(left, top, static_cast<int>(std::ceil(r.x + r.width)),
                                   static_cast<int>(std::ceil(r.y + r.height)));
}

// The emptiness test comes after the rounding, so a sliver 0.2 wide still adds a full pixel
// column.
void AddCovering(RgnLight& region, const RectT<double>& r)
{
    const RectT<int> c = Covering(r);
    if (c.width > 0 && c.height > 0)
        region.AddRect(c.x, c.y, c.Right(), c.Bottom());
}

// The next pointer is read after f returns, so f must not change the region being walked.
template <class F> void ForEachRect(const RgnLight& region, F f)
{
    for (const RgnLight::RectNode* n = region.GetFirst(); n; n = n->next)
        f(RectT<int>::FromCorners(n->left, n->top, n->right, n->bottom));
}

// Step numbers match the dump flag bits that Draw tests, 1 for clearing and 4 for drawing
// children.
const char* StepName(int step)
{
    return step == 1 ? "ClearDirtyRegions" : step == 4 ? "DrawChildren" : "UNKNOWN";
}

} // namespace

// ---------------------------------------------------------------------------
// Invalidation

void LControl::Relayout()
{
    // Repaints only: the control's whole rectangle is invalidated and no position or size is
    // recomputed. A control without a layout counts as clipped to its parent.
    InvalidateRect({0, 0, mRect.width, mRect.height}, mLayoutRCPtr ? mLayoutRCPtr->mClipToParent : true);
}

// Takes a rectangle in the control's own coordinates and sends two copies up: one in root
// coordinates that stays as it is, and the local one, which each level clips and moves.
QFRESULT LControl::InvalidateRect(const RectT<double>& rect, bool clip)
{
    const PointT<double> origin = GetPositionInRoot();
    return InvalidateParentRect({rect.x + origin.x, rect.y + origin.y, rect.width, rect.height}, clip, rect);
}

// Climbs from the control to its top-level ancestor by calling itself on each parent. Returns 1
// when a hidden level or clipping ends the climb. A 0 doesn't prove that something was
// invalidated, since a missing root window and an empty final intersection also give 0.
QFRESULT LControl::InvalidateParentRect(const RectT<double>& rootRect, bool clip, const RectT<double>& rect)
{
    // Each ancestor with a surface passes here too, so a change in a deep child marks every
    // surface that holds its picture. Root coordinates become content coordinates: root x 120,
    // control at 100 and scroll offset 30 give 50. The last argument must be false, because true
    // would start a new InvalidateRect from here and recurse without end. During a scroll or a
    // rectangle change the surface is left to the handlers of those events.
    if (mOffscreen && !mRectChangePending && !mScrolling) {
        const PointT<double> origin = GetPositionInRoot();
        InvalidateOffscreen({rootRect.x - origin.x + mScrollOffset.x, rootRect.y - origin.y + mScrollOffset.y,
                             rootRect.width, rootRect.height},
                            false);
    }
    // A hidden control's invalidations stop here.
    if (!IsVisible(false))
        return 1;
    RectT<double> r = rect;
    bool clipping = clip;
    // Clipping can only be switched off on the way up: once one level doesn't clip to its parent,
    // no ancestor above it clips either.
    if (clipping) {
        clipping = !mLayoutRCPtr || mLayoutRCPtr->mClipToParent;
        if (clipping) {
            RectT<double> area;
            // The parent's extent is expressed in this control's coordinates. For a control at x
            // 90 in a parent 100 wide, the area runs from -90 to 10, so only the control's first
            // 10 units survive.
            if (mParentRCPtr) {
                const RectT<double> b = GetBoundsInParent();
                area = {-b.x, -b.y, mParentRCPtr->mRect.width, mParentRCPtr->mRect.height};
            } else if (mRootWindowRCPtr) {
                const PointT<int> size = mRootWindowRCPtr->GetClientSize();
                area = {-mRect.x, -mRect.y, double(size.x), double(size.y)};
            } else {
                area = {0, 0, mRect.width, mRect.height};
            }
            if (!r.Intersect(area))
                return 1;
        }
    }
    if (RCPtr<LControl> parent = mParentRCPtr) {
        const RectT<double> b = GetBoundsInParent();
        return parent->InvalidateParentRect(rootRect, clipping, {r.x + b.x, r.y + b.y, r.width, r.height});
    }
    if (!mRootWindowRCPtr)
        return 0;
    // With clipping still on, the untouched root rectangle is cut to what survived the climb. With
    // it off, the whole root rectangle goes to the window, so a control may repaint outside its
    // ancestors.
    RectT<double> out = rootRect;
    if (clipping) {
        const RectT<double> inRoot{r.x + mRect.x, r.y + mRect.y, r.width, r.height};
        if (!out.Intersect(inRoot))
            return 0;
    }
    mRootWindowRCPtr->InvalidateRect(Covering(out));
    return 0;
}

// Appends non-clipping controls, a parent before its descendants and siblings in Z order. A hidden
// control hides its whole subtree. Callers that have already dealt with this control pass
// includeSelf as false.
void LControl::CollectOverflow(std::vector<RCPtr<LControl>>& out, bool includeSelf)
{
    if (includeSelf && mLayoutRCPtr && !mLayoutRCPtr->mClipToParent && IsVisible(false))
        out.push_back(Self());
    if (!IsVisible(false))
        return;
    for (int32_t i = 0; i < mChildren.GetCount(); ++i)
        mChildren.GetAt(i, kZOrder)->CollectOverflow(out, true);
}

// Repaints the non-clipping controls in this subtree. With no overflow counted below, only the
// control itself can qualify, so the tree walk is skipped. Otherwise the list is complete, and
// holds references, before the first Relayout runs.
void LControl::InvalidateOverflow()
{
    if (mOverflowCount < 1) {
        if (mLayoutRCPtr && !mLayoutRCPtr->mClipToParent)
            Relayout();
        return;
    }
    std::vector<RCPtr<LControl>> found;
    CollectOverflow(found, true);
    for (auto& c : found)
        c->Relayout();
}

// ---------------------------------------------------------------------------
// Drawing

QFRESULT LControl::Draw(LRenderer& renderer, const RgnLight& dirty, std::vector<RCPtr<LControl>>& overflow,
                        bool overflowPass)
{
    // The pass must match the control: clipping controls are drawn in the normal pass and
    // non-clipping ones in the overflow pass. Any other pairing is rejected before anything is
    // drawn.
    const bool clips = !mLayoutRCPtr || mLayoutRCPtr->mClipToParent;
    if (overflowPass == clips) {
        AssertionFailure(kFile, 3405);
        return QF_E_INVALIDARG;
    }
    if (!IsVisible(false))
        return 0;
    LRenderContextInfo* context = renderer.GetCurrentContext();
    if (!context)
        return QF_E_FAIL;
    // This reference keeps the control alive while hooks and children run.
    RCPtr<LControl> self = Self();
    RectT<double> r = mRect;
    // Stays false when the control is clipped away or misses the dirty region. Its children aren't
    // visited then, and the end of the method must collect their overflow instead.
    bool drawn = false;
    // In the overflow pass the surrounding clip is ignored and the full rectangle is used. In the
    // normal pass an empty intersection skips the drawing but not the overflow collection at the
    // end.
    if (!overflowPass) {
        const RectT<double>& clip = context->GetState().clipRect;
        if (!r.Intersect(clip))
            r = {0, 0, 0, 0};
    }
    if (r.width > 0 && r.height > 0) {
        renderer.PushClip(RectT<double>::From(ToIntRect(mRect)), r, nullptr, true);
        // An unclipped control's opacity was set by the root window's level.
        if (!overflowPass)
            context->GetState().opacity *= mOpacity;
        // Read after PushClip, so it belongs to this control's own coordinates. Subtracting it
        // turns dirty rectangles into local ones.
        const PointT<double> origin = context->GetState().origin;
        if (dirty.IntersectsRect({0, 0, mRect.width, mRect.height}, origin)) {
            drawn = true;
            RgnLight surfaceRegion;
            if (mOffscreen && mOffscreenSurfaceRCPtr) {
                // The invalid parts of the surface that are visible now are cleared and redrawn.
                const RectT<double> visible = GetContentRect();
                // Subtract moves the visible invalid parts into taken and leaves the rest in
                // mOffscreenInvalid, so parts of the surface that are out of view stay marked for
                // a later draw.
                RgnLight window;
                AddCovering(window, visible);
                RgnLight taken;
                for (const RgnLight::RectNode* n = window.GetFirst(); n; n = n->next)
                    mOffscreenInvalid.Subtract(*n, &taken);
                // Changes content coordinates to surface coordinates: with the surface starting at
                // content y 200, an invalid area at 210 lies at 10.
                taken.Offset(-RoundToInt(mOffscreenRect.x), -RoundToInt(mOffscreenRect.y));
                surfaceRegion.AddRegion(taken);
                renderer.RenderStart(mOffscreenSurfaceRCPtr);
                if (HasOffscreenDumpFlag(1))
                    DumpOffscreen(1, 0);
                // Clearing has to come before the children are drawn into the same region further
                // down, or the new picture would blend with the old one.
                ForEachRect(surfaceRegion, [&renderer](const RectT<int>& rect) {
                    renderer.FillRect(rect, ColorF(), false);
                });
                if (HasOffscreenDumpFlag(1))
                    DumpOffscreen(1, 2);
                renderer.RenderFinish(mOffscreenSurfaceRCPtr);
            }
            // Looks are painted in index order, each with its weight multiplied into the opacity:
            // control opacity 0.5 and weight 0.4 give 0.2. The pushed state keeps one look's
            // weight from reaching the next.
            for (size_t i = 0; i < mLooks.size(); ++i) {
                if (!mLooks[i] || !(mLookWeights[i] > 0))
                    continue;
                renderer.PushState();
                context->GetState().opacity *= mLookWeights[i];
                // The top byte of the fill is its alpha, so a fully transparent fill is skipped.
                const uint32_t fill = mLooks[i]->GetFill();
                if (fill >> 24)
                    renderer.FillRect(mLooks[i]->GetRect(), ColorF::FromARGB(fill), false);
                renderer.PopState();
            }
            DrawDirtyHook(renderer, dirty, false);
            // Children are drawn once per weighted look, at that look's weight, so they fade along
            // with it: weights 0.3 and 0.7 draw them twice. A control without looks still gets one
            // pass at its own opacity.
            const size_t looks = std::max<size_t>(mLooks.size(), mChildren.GetCount() > 0 ? 1 : 0);
            for (size_t i = 0; i < looks; ++i) {
                const bool weighted = i < mLookWeights.size() ? mLookWeights[i] > 0 : mLooks.empty();
                if (!weighted)
                    continue;
                renderer.PushState();
                if (i < mLookWeights.size())
                    context->GetState().opacity *= mLookWeights[i];
                if (mChildren.GetCount() > 0) {
                    if (mOffscreen && mOffscreenSurfaceRCPtr) {
                        const RectT<double> client = GetLookRect(-1);
                        // Shared by both DrawChildRuns calls: the second one goes on at the child
                        // where the first stopped.
                        size_t position = 0;
                        renderer.RenderStart(mOffscreenSurfaceRCPtr);
                        if (HasOffscreenDumpFlag(4))
                            DumpOffscreen(4, 0);
                        // Only the invalid surface region serves as the dirty region here. The
                        // rectangle carries just an offset, as its size isn't used when drawing
                        // into the surface. Ending at run 1 keeps docked children out of the
                        // picture, so that they can be drawn over it.
                        DrawChildRuns(renderer, surfaceRegion, {-mOffscreenRect.x, -mOffscreenRect.y, 0, 0},
                                      overflow, true, 1, mDockedOutsideOffscreen ? 1 : 3, position);
                        if (HasOffscreenDumpFlag(4))
                            DumpOffscreen(4, 1);
                        renderer.RenderFinish(mOffscreenSurfaceRCPtr);
                        // Copy the dirty parts of the surface under the client part.
                        ForEachRect(dirty, [&](const RectT<int>& d) {
                            RectT<double> local{d.x - origin.x, d.y - origin.y, double(d.width),
                                                double(d.height)};
                            if (!local.Intersect(client))
                                return;
                            const RectT<int> part = ToIntRect(SnapToWholePixels(local));
                            // The surface may start before the visible content (a margin around it).
                            const int sx = RoundToInt(mScrollOffset.x - mOffscreenRect.x);
                            const int sy = RoundToInt(mScrollOffset.y - mOffscreenRect.y);
                            // The source position is the offset inside the client part plus the
                            // scroll position within the surface. With scroll 300, surface start
                            // 250, client x 2 and part x 12, the source x is 12 - 2 + 50 = 60.
                            renderer.DrawContext(mOffscreenSurfaceRCPtr, {part.x, part.y},
                                                 {part.x - RoundToInt(client.x) + sx,
                                                  part.y - RoundToInt(client.y) + sy, part.width, part.height});
                        });
                        // Docked children go straight to the window, after the copy, because the
                        // copied picture would otherwise cover them.
                        if (mDockedOutsideOffscreen)
                            DrawChildRuns(renderer, dirty, client, overflow, false, 2, 3, position);
                    } else {
                        DrawChildren(renderer, dirty, static_cast<int32_t>(i), overflow);
                    }
                }
                renderer.PopState();
            }
            DrawDirtyHook(renderer, dirty, true);
            // Children drawn outside this control come in the overflow pass.
            for (int32_t i = 0; i < mChildren.GetCount(); ++i) {
                RCPtr<LControl> child = mChildren.GetAt(i, kZOrder);
                if (child->mLayoutRCPtr && !child->mLayoutRCPtr->mClipToParent && child->IsVisible(false))
                    overflow.push_back(child);
            }
            // Counts only draws that reached the dirty region. It rises at the end, so the dumps
            // of one draw share a number in their file names.
            ++mDrawCount;
        }
        renderer.PopState();
    }
    // Non-clipping descendants may be visible even where this control is not, so they still have
    // to reach the overflow list. The control itself is left out, as this call was its turn.
    if (!drawn && mOverflowCount > 0)
        CollectOverflow(overflow, false);
    return 0;
}

// The background or foreground hook, once per dirty rectangle inside the clip.
void LControl::DrawDirtyHook(LRenderer& renderer, const RgnLight& dirty, bool foreground)
{
    // Dirty rectangles become local by subtracting the origin, and those outside the clip are
    // dropped. A hook can therefore run several times in one draw, or not at all, and each time
    // sees only one rectangle as its clip.
    LRenderContextInfo* context = renderer.GetCurrentContext();
    const PointT<double> origin = context->GetState().origin;
    ForEachRect(dirty, [&](const RectT<int>& d) {
        RectT<double> local{d.x - origin.x, d.y - origin.y, double(d.width), double(d.height)};
        if (!local.Intersect(context->GetState().clipRect))
            return;
        renderer.PushClip(local, local, nullptr, false);
        foreground ? DrawForeground(renderer) : DrawBackground(renderer);
        renderer.PopState();
    });
}

// Draws all three runs directly to the current target. Must be called only when there are
// children. The client part comes from the look being drawn, or is the whole control when that
// index has no look.
void LControl::DrawChildren(LRenderer& renderer, const RgnLight& dirty, int32_t lookIndex,
                            std::vector<RCPtr<LControl>>& overflow)
{
    if (mChildren.GetCount() == 0) {
        AssertionFailure(kFile, 5668);
        return;
    }
    const RectT<double> client =
        HasLook(lookIndex) ? RectT<double>::From(mLooks[static_cast<size_t>(lookIndex)]->GetClientRect())
                           : RectT<double>(0, 0, mRect.width, mRect.height);
    size_t position = 0;
    DrawChildRuns(renderer, dirty, client, overflow, false, 1, 3, position);
}

// Children in Z order in three runs: clipping and undocked, clipping and
// docked on one axis, clipping and docked on both. A non-clipping child ends
// the runs: it is drawn in the overflow pass.
void LControl::DrawChildRuns(LRenderer& renderer, const RgnLight& dirty, const RectT<double>& client,
                             std::vector<RCPtr<LControl>>& overflow, bool intoSurface, int firstRun,
                             int lastRun, size_t& position)
{
    LRenderContextInfo* context = renderer.GetCurrentContext();
    const size_t n = static_cast<size_t>(mChildren.GetCount());
    // Gives 0 for a non-clipping child, which matches no run and so stops every loop below.
    // Docking on one axis gives 2, on both 3. The scheme relies on the Z order keeping children of
    // the same run together.
    auto runOf = [](const LControl& c) {
        if (c.mLayoutRCPtr && !c.mLayoutRCPtr->mClipToParent)
            return 0;
        return 1 + int(c.GetDocking(0)) + int(c.GetDocking(1));
    };
    // Content origin: the client part's position less the scroll offset (in
    // the surface, minus the surface's place in the content).
    const PointT<double> shift = intoSurface ? PointT<double>(client.x, client.y)
                                             : PointT<double>(RoundToInt(client.x - mScrollOffset.x),
                                                              RoundToInt(client.y - mScrollOffset.y));
    for (int run = firstRun; run <= lastRun && position < n; ++run) {
        renderer.PushState();
        renderer.Translate(shift);
        // Translate moves the origin, so the clip is moved the opposite way to keep covering the
        // same pixels: a shift of -40 turns clip y 0 into 40.
        RectT<double>& state = context->GetState().clipRect;
        state.x -= shift.x;
        state.y -= shift.y;
        bool open = true;
        // Runs 1 and 2 are limited to the client part. Children docked on both axes keep the outer
        // clip and may draw outside it. Nothing is limited when drawing into the surface, where
        // the client rectangle has no size.
        if (!intoSurface && run < 3) {
            RectT<double> clip(client.x - shift.x, client.y - shift.y, client.width, client.height);
            open = clip.Intersect(state);
            if (open)
                state = clip;
        }
        // The position moves on even when the client part is fully clipped. Such children aren't
        // drawn, but their non-clipping descendants are still collected.
        while (position < n) {
            RCPtr<LControl> child = mChildren.GetAt(static_cast<int32_t>(position), kZOrder);
            if (runOf(*child) != run)
                break;
            if (open)
                child->Draw(renderer, dirty, overflow, false);
            else if (child->mOverflowCount > 0)
                child->CollectOverflow(overflow, false);
            ++position;
        }
        renderer.PopState();
    }
}

// ---------------------------------------------------------------------------
// Offscreen surface

QFRESULT LControl::SetOffscreen(bool on)
{
    // Returns 1 when the state is already as asked. Switching on needs a root window with a
    // renderer, so it fails for a control that isn't in a window yet.
    if (on == mOffscreen)
        return 1;
    if (!on) {
        // The flag is cleared before Relayout, so the repaint no longer touches the surface and
        // the next draw paints the children directly.
        mOffscreen = false;
        mOffscreenSurfaceRCPtr = nullptr;
        Relayout();
        return 0;
    }
    RCPtr<LRootWindow> window = GetTopLevelRootWindow();
    if (!window || !window->GetRenderer())
        return QF_E_FAIL;
    IWindowOSServices* os = window->GetOSServices();
    const int tag = os ? static_cast<int>(reinterpret_cast<intptr_t>(os->GetNativeHandle())) : 0;
    // The 128 by 128 size is temporary: the size limit can only be asked of an existing surface,
    // and SetBounds below gives it the real rectangle.
    const QFRESULT r =
        window->GetRenderer()->CreateRenderContext({0, 0, 128, 128}, tag, true, mOffscreenSurfaceRCPtr);
    if (r < 0 || !mOffscreenSurfaceRCPtr)
        return r < 0 ? r : QF_E_FAIL;
    const SizeT capacity = mOffscreenSurfaceRCPtr->GetMaxSurfaceSize();
    mOffscreenCapacity = {double(capacity.width), double(capacity.height)};
    const RectT<double> visible = MeasureOffscreenRect();
    if (visible.width > mOffscreenCapacity.x || visible.height > mOffscreenCapacity.y) {
        mOffscreenSurfaceRCPtr = nullptr;
        return QF_E_FAIL;
    }
    // Set only after every check has passed, so a failed attempt leaves the control drawing
    // directly.
    mOffscreen = true;
    mOffscreenRect = visible;
    mOffscreenSurfaceRCPtr->SetBounds(ToIntRect(visible));
    // The valid region must cover the visible part before InvalidateOffscreen is called, since
    // that ignores rectangles outside it.
    mOffscreenValid.Clear();
    AddCovering(mOffscreenValid, visible);
    InvalidateOffscreen(visible, true);
    return r;
}

// Measures the surface again and marks all of it for repainting. If it would exceed the renderer's
// limit, offscreen drawing is switched off instead. Returns 0 when the repaint also reached the
// screen path, otherwise 1.
QFRESULT LControl::RebuildOffscreen()
{
    if (!mOffscreen)
        AssertionFailure(kFile, 5857);
    if (!mOffscreenSurfaceRCPtr) {
        AssertionFailure(kFile, 5858);
        return QF_E_FAIL;
    }
    const RectT<double> visible = MeasureOffscreenRect();
    if (visible.width > mOffscreenCapacity.x || visible.height > mOffscreenCapacity.y) {
        gDebugTracer.TraceLine(1, "Needed offscreen surface size is larger than max size renderer supports.");
        gDebugTracer.TraceLine(1, "Offscreen rendering will be shut off for the control \"%s\"",
                               mName.GetCString());
        return SetOffscreen(false);
    }
    mOffscreenRect = visible;
    mOffscreenSurfaceRCPtr->SetBounds(ToIntRect(visible));
    mOffscreenValid.Clear();
    AddCovering(mOffscreenValid, visible);
    // Old marks belong to the previous rectangle and are dropped before the whole new one is
    // marked.
    mOffscreenInvalid.Clear();
    return InvalidateOffscreen(visible, true) ? 0 : 1;
}

QFRESULT LControl::RefreshOffscreen()
{
    if (!mOffscreen) {
        AssertionFailure(kFile, 5917);
        return QF_E_FAIL;
    }
    return RebuildOffscreen();
}

// Takes content coordinates. A rectangle outside the valid region is dropped, because scrolling it
// into view marks it anyway. The result depends on onScreen: when false it tells whether the
// surface was touched, when true whether the visible part was passed on for a screen repaint.
bool LControl::InvalidateOffscreen(const RectT<double>& contentRect, bool onScreen)
{
    const bool met = mOffscreenValid.IntersectsRect(contentRect, {0, 0});
    if (met)
        AddCovering(mOffscreenInvalid, contentRect);
    if (!onScreen)
        return met;
    RectT<double> local{contentRect.x - mScrollOffset.x, contentRect.y - mScrollOffset.y, contentRect.width,
                        contentRect.height};
    if (!local.Intersect(GetLookRect(-1)))
        return false;
    return InvalidateRect(local, true) == 0;
}

// Must be followed by OnRectangleChanged: while the flag is set, InvalidateParentRect leaves the
// surface unmarked. The old client rectangle is kept for comparing sizes afterwards.
void LControl::OnBeforeRectangleChange()
{
    mRectBeforeChange = GetLookRect(-1);
    mRectChangePending = true;
}

void LControl::OnRectangleChanged()
{
    mRectChangePending = false;
    const RectT<double> client = GetLookRect(-1);
    // A pure move keeps the surface, as its content is unchanged. Only a new client size calls for
    // a rebuild.
    if (mOffscreen && (client.width != mRectBeforeChange.width || client.height != mRectBeforeChange.height))
        RebuildOffscreen();
}

void LControl::OnScrollOffsetChanged(const PointT<double>&, const PointT<double>&)
{
    if (!mOffscreen || !mOffscreenSurfaceRCPtr)
        return;
    const RectT<double> visible = MeasureOffscreenRect();
    if (visible.width > mOffscreenCapacity.x || visible.height > mOffscreenCapacity.y)
        AssertionFailure(kFile, 4960);
    // Existing pixels are shifted instead of redrawn. If the surface start goes from y 200 to 230,
    // the picture moves by -30. The old mOffscreenRect is needed for this difference, so it is
    // replaced only afterwards.
    if (RCPtr<LRootWindow> window = GetTopLevelRootWindow())
        if (RCPtr<LRenderer> renderer = window->GetRenderer()) // a pass of its own
            renderer->ScrollContext(mOffscreenSurfaceRCPtr, {RoundToInt(mOffscreenRect.x - visible.x),
                                                             RoundToInt(mOffscreenRect.y - visible.y)});
    RgnLight window;
    AddCovering(window, visible);
    // Marks are kept in content coordinates, so they need no shift, only cutting to the new
    // window.
    mOffscreenInvalid.Intersect(window);
    mOffscreenRect = visible;
    // Only the strip the scroll uncovered is repainted.
    RgnLight exposed;
    exposed.AddRegion(window);
    // With a surface 100 high, the valid part 200 to 300 and the new window 230 to 330 leave 300
    // to 330 exposed. This has to be worked out before the valid region is replaced, and the
    // replacement must come before the marking, or InvalidateOffscreen would drop the strip as
    // outside it.
    exposed.SubtractRegion(mOffscreenValid);
    mOffscreenValid.Clear();
    mOffscreenValid.AddRegion(window);
    ForEachRect(exposed, [this](const RectT<int>& r) { InvalidateOffscreen(RectT<double>::From(r), false); });
}

void LControl::InvalidateChildOffscreen(const RCPtr<LControl>& child)
{
    if (!mOffscreen || !child)
        return;
    // During a scroll or a rectangle change only children for which GetDocking(4) holds are
    // marked. The child's rectangle is moved by the scroll offset into content coordinates.
    if (child->GetDocking(4) || (!mScrolling && !mRectChangePending)) {
        const RectT<int> r = ToIntRect(child->mRect);
        InvalidateOffscreen({r.x + mScrollOffset.x, r.y + mScrollOffset.y, double(r.width), double(r.height)},
                            false);
    }
}

// Hands the marks over in surface coordinates and forgets them, so the caller has to repaint what
// it receives. The in-place offset does no harm, because the region is cleared right after.
void LControl::TakeOffscreenInvalid(RgnLight& out)
{
    mOffscreenInvalid.Optimize();
    mOffscreenInvalid.Offset(-RoundToInt(mOffscreenRect.x), -RoundToInt(mOffscreenRect.y));
    out.AddRegion(mOffscreenInvalid);
    mOffscreenInvalid.Clear();
}

void LControl::DrawRegionOutline(LRenderer& renderer, const RgnLight& region)
{
    ForEachRect(region, [&renderer](const RectT<int>& r) {
        renderer.DrawRect(r, ColorF::FromARGB(0xFFFF0000u), 1.0f);
    });
}

// The dump name joins the names from the topmost ancestor down, as in Main_List_Row. It is built
// once here, so later renaming or moving of controls doesn't change it.
void LControl::SetOffscreenDump(uint32_t flags, const String& folder)
{
    mDumpFlags = flags;
    mDumpFolder = folder;
    std::vector<const LControl*> chain;
    for (const LControl* c = this; c; c = c->mParentRCPtr.Get())
        chain.push_back(c);
    String name;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        name.Append((*it)->mName);
        if (*it != this)
            name.Append(String("_"));
    }
    mDumpName = name;
}

// Builds names such as folder/Main_List__000007__ClearDirtyRegions_0. Number 0 marks the state
// before a step and a higher one the state after it.
void LControl::DumpOffscreen(int step, int number)
{
    if (!mOffscreenSurfaceRCPtr)
        return;
    const String stepText = String::FormatString("%s_%d", StepName(step), number);
    String path = mDumpFolder;
    path.Append(String("/"));
    path.Append(
        String::FormatString("%s__%06d__%s", mDumpName.GetCString(), mDrawCount, stepText.GetCString()));
    mOffscreenSurfaceRCPtr->SaveToFile(path);
}

} // namespace QF
