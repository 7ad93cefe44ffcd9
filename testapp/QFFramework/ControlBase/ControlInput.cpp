// The pointer side of the control (condition word, press, move, release,
// capture, clicks, wheel routing, hit testing) and the keyboard side (focus,
// Tab navigation, sibling hot keys, unhandled keys).

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/ControlBase/Control.h"
#include "QFFramework/ControlBase/ControlFactory.h"
#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/Controls/PopupMenu.h"
#include "QFFramework/Controls/ToolTip.h"

#include <algorithm>
#include <cstdlib>

namespace QF {

namespace {
constexpr const char* kFile = "ControlBase/Control";

// The virtual key sits in bits 16 to 23 and counts only with kKeyVirtual set; negative codes are
// not keys here.
bool IsTab(const KeyCode& key)
{
    return key.code >= 0 && ((key.code >> 16) & 0xFF) == kVKeyTab && (key.code & kKeyVirtual);
}
} // namespace

// ---------------------------------------------------------------------------
// Conditions

uint32_t LControl::GetConditions() const
{
    // Builds the word afresh from the flags. kCondHover stands for the real pointer only, while
    // kCondHoverShown is also set by a forced hover, so drawing can differ from where the pointer
    // is.
    uint32_t c = 0;
    if (mHasFocus)
        c |= kCondHasFocus;
    if (mContainsFocus)
        c |= kCondContainsFocus;
    if (mHover)
        c |= kCondHover | kCondHoverShown;
    if (mForcedHover)
        c |= kCondHoverShown;
    if (mHasCapture)
        c |= kCondCapture;
    if (mLeftDown)
        c |= kCondLeftDown;
    if (mMiddleDown)
        c |= kCondMiddleDown;
    if (mRightDown)
        c |= kCondRightDown;
    if (mLeftDrag)
        c |= kCondLeftDrag;
    if (mMiddleDrag)
        c |= kCondMiddleDrag;
    if (mRightDrag)
        c |= kCondRightDrag;
    if (IsEnabled(true))
        c |= kCondEnabled;
    if (IsVisible(true))
        c |= kCondVisible;
    return c;
}

// Compares the current word with the one last reported and tells of the difference. Methods that
// change a flag call this afterwards; several flags changed before one call are reported as a
// single change.
void LControl::UpdateConditions()
{
    const uint32_t now = GetConditions();
    // One parameter object serves every report of this control and is rewritten by the next
    // change, so a listener that keeps the pointer will see later values in it.
    LConditionsParam& param = *mConditionsParamRCPtr;
    const uint32_t old = param.conditions;
    if (now == old)
        return;
    RCPtr<LControl> self = Self();
    // Stored before any callback, so a nested call with unchanged flags returns at once instead of
    // reporting the same change again.
    param.previousConditions = old;
    param.conditions = now;
    param.pointerPosition = mPointerPosition;
    // Only bits that differ count: going from hover plus capture to capture alone makes
    // cleared(kCondHover) true, while the capture bit is neither set nor cleared.
    const uint32_t changed = old ^ now;
    auto set = [&](uint32_t bit) { return (changed & bit) && (now & bit); };
    auto cleared = [&](uint32_t bit) { return (changed & bit) && (old & bit); };

    RCPtr<LRootWindow> window = GetTopLevelRootWindow();
    if (mCursor != 0 && window) {
        // A captured control keeps its cursor when the pointer leaves. The earlier cursor comes
        // back when hover ends without capture, or when capture ends with the pointer outside.
        if (set(kCondHover) && !mHasCapture)
            mPreviousCursor = window->SetCursor(mCursor);
        else if ((cleared(kCondHover) && !mHasCapture) || (cleared(kCondCapture) && !mHover))
            window->SetCursor(mPreviousCursor);
    }
    // The end of a drag is handled before the hook and the listeners hear of the change; the start
    // of one, further down, is handled after them.
    if (mDragMode != 0 && cleared(kCondLeftDrag))
        OnDragEnd();
    OnConditionsChanged(mConditionsParamRCPtr);
    const RCPtr<LRefCountedObject> payload(mConditionsParamRCPtr.Get());
    static const struct
    {
        const char* name;
        uint32_t bits;
    } kNotifications[] = {
        {"NID_HAS_FOCUS_CONDITION_CHANGE", kCondHasFocus},
        {"NID_CONTAINS_FOCUS_CONDITION_CHANGE", kCondContainsFocus},
        {"NID_HOVER_CONDITION_CHANGE", kCondHoverShown},
        {"NID_CAPTURE_CONDITION_CHANGE", kCondCapture},
        {"NID_LEFT_DRAG_CONDITION_CHANGE", kCondLeftDown | kCondLeftDrag},
        {"NID_MIDDLE_DRAG_CONDITION_CHANGE", kCondMiddleDown | kCondMiddleDrag},
        {"NID_RIGHT_DRAG_CONDITION_CHANGE", kCondRightDown | kCondRightDrag},
        {"NID_ENABLED_CONDITION_CHANGE", kCondEnabled},
        {"NID_VISIBLITY_CONDITION_CHANGE", kCondVisible},
    };
    PostNotification("NID_CONDITION_CHANGE", payload);
    // A press and its drag share one name, so turning a press into a drag posts a single
    // notification although two bits changed. Hover is matched on the shown bit, which lets a
    // forced hover be reported too.
    for (const auto& n : kNotifications)
        if (changed & n.bits)
            PostNotification(n.name, payload);
    if (mDragMode != 0 && set(kCondLeftDrag))
        OnDragStart();
    // The pointer may now be over another control although it has not moved: this one was hidden
    // under it, or a capture ended outside it. The result is dropped, since the call is made for
    // what the window does while testing.
    if (window && ((mHover && (changed & kCondVisible) && !IsVisible(true) && !mHasCapture) ||
                   (cleared(kCondCapture) && !mHover))) {
        PointT<int> local;
        window->HitTest(window->GetMousePosition(), local, true);
    }
    // The children's own words depend on these two conditions, so the change is passed down the
    // tree. The index is checked again each time because a child's listeners may remove siblings.
    if (changed & (kCondEnabled | kCondVisible))
        for (int32_t i = mChildren.GetCount() - 1; i >= 0; --i)
            if (i < mChildren.GetCount())
                mChildren.GetAt(i, kListOrder)->UpdateConditions();
}

// Enter and leave are expected to alternate. A second enter is reported by an assertion, but the
// flag does not change and so no further hover notification follows.
QFRESULT LControl::OnMouseEnter()
{
    if (mHover)
        AssertionFailure(kFile, 1044);
    mHover = true;
    UpdateConditions();
    return 0;
}

QFRESULT LControl::OnMouseLeave()
{
    if (!mHover)
        AssertionFailure(kFile, 1053);
    mHover = false;
    UpdateConditions();
    return 0;
}

// Touches only the shown part of the hover; the cursor follows the real one and stays as it is.
void LControl::SetForcedHover(bool hover)
{
    if (hover == mForcedHover)
        return;
    mForcedHover = hover;
    UpdateConditions();
}

// ---------------------------------------------------------------------------
// Pointer events

QFRESULT LControl::OnMouseMove(const RCPtr<LPointWithModifiersParam>& p)
{
    mLastMoveTime = GetAppTickCount();
    if (!p) {
        AssertionFailure(kFile, 1094);
        return QF_E_INVALIDARG;
    }
    // Keeps the control alive through the hooks, listeners and drag handling below.
    RCPtr<LControl> self = Self();
    if (mLeftDown || mMiddleDown || mRightDown) {
        // SetCapture stored the press point with the control's position added, so the position is
        // taken off again here: a press at 20 in a control at 100 is held as 120 and read back as
        // 20.
        const PointT<int> press{RoundToInt(mPointerPosition.x - mRect.x),
                                RoundToInt(mPointerPosition.y - mRect.y)};
        // The larger of the two axis distances decides. With a threshold of 4, a move of (3, -4)
        // starts a drag and (3, 3) does not.
        if (std::max(std::abs(p->x - press.x), std::abs(p->y - press.y)) >= mDragThreshold) {
            // The drag starts from the press point.
            const int32_t threshold = mDragThreshold;
            // The nested move below lands exactly on the press point, at distance 0. With a
            // threshold of 0 that would start the drag again and recurse without end, so the
            // threshold is lifted out of reach meanwhile.
            mDragThreshold = INT32_MAX;
            OnMouseMove(LPointWithModifiersParam::Create(press, p->modifiers, 0));
            mDragThreshold = threshold;
            // One drag starts at a time, even with several buttons held: left goes before middle
            // and middle before right.
            if (mLeftDown)
                mLeftDrag = true;
            else if (mMiddleDown)
                mMiddleDrag = true;
            else
                mRightDrag = true;
            // Clearing all press flags keeps the next move from starting another drag. Both
            // changes then reach UpdateConditions together, which calls OnDragStart before the
            // first OnDrag below.
            mLeftDown = mMiddleDown = mRightDown = false;
            UpdateConditions();
        }
    }
    OnMouseMoveHook(p);
    PostNotification("NID_MOUSE_MOVE", RCPtr<LRefCountedObject>(p.Get()));
    if (mLeftDrag && mDragMode != 0)
        OnDrag(p);
    // Updated last, so the hooks above can still compare the new time with that of the move
    // before. OnMouseUp reads it to tell a flick from a drag that had come to rest.
    mPrevMoveTime = mLastMoveTime;
    return 0;
}

// Settles focus first, then runs the button's handler, tells the listeners and takes the capture
// last. Buttons are single bits: 1 left, 2 middle, 4 right.
QFRESULT LControl::OnMouseDown(const RCPtr<LMouseButtonParam>& p)
{
    if (!p) {
        AssertionFailure(kFile, 915);
        return QF_E_INVALIDARG;
    }
    if (p->button != 1 && p->button != 2 && p->button != 4) {
        AssertionFailure(kFile, 920);
        return QF_E_INVALIDARG;
    }
    RCPtr<LControl> self = Self();
    // With capture already held, a further button skips the visibility check and the focus change
    // and goes straight to its handler.
    if (!mHasCapture) {
        if (!IsVisibleAndEnabled())
            return 1;
        // A control that cannot have focus passes the request to its parent, so a click on a label
        // inside a panel can still focus the panel.
        if (IsNotFocusable(true)) {
            if (mParentRCPtr)
                mParentRCPtr->RequestFocus(self);
            else
                AssertionFailure(kFile, 936);
        } else {
            SetFocus(true);
        }
    }
    switch (p->button) {
    case 1:
        // Kept for the hold hand-over in HandleIdle, which copies its modifiers and buttons into
        // the press it sends on; ReleaseCapture drops it.
        mLeftDownParamRCPtr = p;
        OnLeftButtonDown(p);
        break;
    case 2:
        OnMiddleButtonDown(p);
        break;
    default:
        OnRightButtonDown(p);
        break;
    }
    PostNotification("NID_MOUSE_DOWN", RCPtr<LRefCountedObject>(p.Get()));
    // A handler or listener may have taken the capture already. SetCapture itself refuses if the
    // button has been let go in the meantime.
    if (!mHasCapture)
        SetCapture(p->button, p->GetPoint());
    return 0;
}

// Returns 0 when capture was taken and 1 when it was refused. Button 0 asks for capture without a
// press, which skips the button check, the press point and the drag flags.
QFRESULT LControl::SetCapture(int32_t button, const PointT<int>& point)
{
    RCPtr<LRootWindow> window = GetTopLevelRootWindow();
    if (!IsVisibleAndEnabled() || mHasCapture || !window)
        return 1;
    if (button != 0) {
        if (button != 1 && button != 2 && button != 4) {
            AssertionFailure("ControlBase/RootWindow.h", 222);
            return 1;
        }
        if (!(window->GetMouseButtons() & static_cast<uint32_t>(button)))
            return 1;
    }
    // No press or drag flag may be left over from an earlier capture. Each flag is reported under
    // its own number, from 2031 for mLeftDown to 2036 for mRightDrag.
    for (int line = 2031; line <= 2036; ++line) {
        const bool flags[] = {mLeftDown, mMiddleDown, mRightDown, mLeftDrag, mMiddleDrag, mRightDrag};
        if (flags[line - 2031])
            AssertionFailure(kFile, line);
    }
    RCPtr<LControl> self = Self();
    if (button != 0) {
        // Stored with the control's position added, which OnMouseMove takes off again before
        // measuring the distance.
        mPointerPosition = {mRect.x + point.x, mRect.y + point.y};
        mDragPosition = {0, 0};
    }
    // Taking the capture brings scrolling content to a halt on both axes. An axis at rest just
    // returns 1, which is ignored.
    StopScrollAnimation(0);
    StopScrollAnimation(1);
    mHasCapture = true;
    mPrevMoveTime = mPressTime = GetAppTickCount();
    mKineticVelocity = {0, 0};
    window->SetCaptureControl(self);
    switch (button) {
    case 1:
        mLeftDown = true;
        // Each left press begins without a drag mode. OnDrag is called only once some mode has
        // been set, and a drag that ends with mode 0 can still count as a click.
        mDragMode = 0;
        if (mWantsHold)
            SubscribeIdle();
        break;
    case 2:
        mMiddleDown = true;
        break;
    case 4:
        mRightDown = true;
        break;
    default:
        break;
    }
    // The press is reported on its own before it may turn into a drag, so listeners see the two as
    // separate changes.
    UpdateConditions();
    // With a threshold of 0 there is no distance to cross, so the drag begins with the press
    // itself, at the press point.
    const bool atOnce = mDragThreshold == 0 || (button == 1 && (mKinetic[0] || mKinetic[1]));
    if (!atOnce || button == 0)
        return 0;
    switch (button) {
    case 1:
        mLeftDown = false;
        mLeftDrag = true;
        break;
    case 2:
        mMiddleDown = false;
        mMiddleDrag = true;
        break;
    default:
        mRightDown = false;
        mRightDrag = true;
        break;
    }
    UpdateConditions();
    RCPtr<LPointWithModifiersParam> move = LPointWithModifiersParam::Create(point, 0, 0);
    if (mLeftDrag && mDragMode != 0)
        OnDrag(move);
    return 0;
}

// Ends the capture together with every press and drag. Calling it without capture is reported by
// an assertion and returns 1.
QFRESULT LControl::ReleaseCapture()
{
    if (!mHasCapture) {
        AssertionFailure(kFile, 2131);
        return 1;
    }
    RCPtr<LControl> self = Self();
    // The flags are cleared before the window and the listeners are told, so a callback that looks
    // at this control finds the capture already gone.
    mHasCapture = false;
    mLeftDown = mMiddleDown = mRightDown = mLeftDrag = mMiddleDrag = mRightDrag = false;
    QFRESULT r = 0;
    if (RCPtr<LRootWindow> window = GetTopLevelRootWindow())
        r = window->ClearCaptureControl(this);
    // Besides reporting the change, this ends a running drag through OnDragEnd and, if the pointer
    // is outside, has the window test again what lies under it.
    UpdateConditions();
    mLeftDownParamRCPtr = nullptr;
    return r;
}

// Runs the button's handler, decides on click and flick, tells the listeners, gives up the capture
// and sends the click last.
QFRESULT LControl::OnMouseUp(const RCPtr<LMouseButtonParam>& p)
{
    if (!p) {
        AssertionFailure(kFile, 972);
        return QF_E_INVALIDARG;
    }
    if (p->button != 1 && p->button != 2 && p->button != 4) {
        AssertionFailure(kFile, 977);
        return QF_E_INVALIDARG;
    }
    // A control that was hidden or disabled during the press still gets the release while it holds
    // the capture; otherwise the capture would stay with it.
    if (!IsVisibleAndEnabled() && !mHasCapture)
        return 1;
    RCPtr<LControl> self = Self();
    bool down, drag;
    // The flags are read after the handler has run, so a handler that releases the capture thereby
    // cancels the click.
    switch (p->button) {
    case 1:
        OnLeftButtonUp(p);
        down = mLeftDown;
        drag = mLeftDrag;
        break;
    case 2:
        OnMiddleButtonUp(p);
        down = mMiddleDown;
        drag = mMiddleDrag;
        break;
    default:
        OnRightButtonUp(p);
        down = mRightDown;
        drag = mRightDrag;
        break;
    }
    // Must be settled before ReleaseCapture clears the flags. The pointer has to be over the
    // control, and a drag counts as a click only if no drag mode was chosen.
    const bool click = mHover && (down || (drag && mDragMode == 0));
    if (p->button == 1 && mLeftDrag && mDragMode == 6) {
        const uint32_t now = GetAppTickCount();
        mFlickTime = now;
        // The last move must be no more than 99 ticks old: letting go 120 ticks after the pointer
        // stopped leaves the content where it is.
        if (now - mPrevMoveTime <= 99) {
            // A flick: the content goes on scrolling and slows down.
            const RectT<double> area = GetAutoScrollArea();
            // Flag 1 allows x, 2 allows y and 3 both, and a speed below 1000 in either direction
            // is ignored. With flags 1, a speed of (400, -1500) scrolls nothing, as x is too slow
            // and y is not allowed.
            if ((mDragFlags == 1 || mDragFlags == 3) && std::abs(mKineticVelocity.x) >= 1000) {
                StartScrollAnimation(0, nullptr, mKineticVelocity.x, area.width, 0);
                // Set after the start, because StartScrollAnimation does not mark an animation as
                // kinetic. Without the mark HandleIdle would scroll at constant speed and never
                // slow down.
                mKinetic[0] = true;
            }
            if ((mDragFlags == 2 || mDragFlags == 3) && std::abs(mKineticVelocity.y) >= 1000) {
                StartScrollAnimation(1, nullptr, mKineticVelocity.y, area.height, 0);
                mKinetic[1] = true;
            }
        }
    }
    PostNotification("NID_MOUSE_UP", RCPtr<LRefCountedObject>(p.Get()));
    // With several buttons held, the capture lasts until the last one is up.
    if (mHasCapture && p->buttonsDown == 0)
        ReleaseCapture();
    // The click comes after the capture is released, so its handler starts from an idle control.
    // Enabled is asked again because the handler or listeners above may have changed it.
    if (click && IsEnabled(true))
        OnClick(p);
    return 0;
}

// Picks the handler by button bit. It checks the parameter itself, so it may also be called
// directly and not only from OnMouseUp.
QFRESULT LControl::OnClick(const RCPtr<LMouseButtonParam>& p)
{
    if (!p) {
        AssertionFailure(kFile, 1192);
        return QF_E_INVALIDARG;
    }
    switch (p->button) {
    case 1:
        return OnLeftClick(p);
    case 2:
        return OnMiddleClick(p);
    case 4:
        return OnRightClick(p);
    default:
        AssertionFailure(kFile, 1208);
        return QF_E_INVALIDARG;
    }
}

// The control's own hook runs before the listeners are told; middle and right clicks keep the same
// order.
QFRESULT LControl::OnLeftClick(const RCPtr<LMouseButtonParam>& p)
{
    if (!p) {
        AssertionFailure(kFile, 1215);
        return QF_E_INVALIDARG;
    }
    OnLeftClickHook(p);
    PostNotification("NID_LEFT_CLICK", RCPtr<LRefCountedObject>(p.Get()));
    return 0;
}

QFRESULT LControl::OnMiddleClick(const RCPtr<LMouseButtonParam>& p)
{
    if (!p) {
        AssertionFailure(kFile, 1229);
        return QF_E_INVALIDARG;
    }
    OnMiddleClickHook(p);
    PostNotification("NID_MIDDLE_CLICK", RCPtr<LRefCountedObject>(p.Get()));
    return 0;
}

QFRESULT LControl::OnRightClick(const RCPtr<LMouseButtonParam>& p)
{
    if (!p) {
        AssertionFailure(kFile, 1242);
        return QF_E_INVALIDARG;
    }
    OnRightClickHook(p);
    PostNotification("NID_RIGHT_CLICK", RCPtr<LRefCountedObject>(p.Get()));
    // The menu opens only after hook and listeners are done, so they can still affect which items
    // it gets. Without a descriptor no menu appears.
    if (RCPtr<LMenuDescriptor> menu = GetContextMenuItems())
        ShowContextMenu(menu);
    return 0;
}

QFRESULT LControl::OnWheel(const RCPtr<LMouseWheelParam>& p)
{
    return RouteWheel(p);
}

QFRESULT LControl::OnWheel2(const RCPtr<LMouseWheelParam>& p)
{
    return RouteWheel(p);
}

// Offers the wheel to one control after another until one answers with something other than 1,
// which is then the result. If nobody wants it the result is 1; a missing parameter gives -1.
QFRESULT LControl::RouteWheel(const RCPtr<LMouseWheelParam>& p)
{
    if (!p) {
        AssertionFailure(kFile, 1149);
        return -1;
    }
    RCPtr<LControl> current = Self();
    std::vector<RCPtr<LControl>> visited;
    while (current) {
        // Directions 0 and 1 are the vertical ones; higher values go to the horizontal handler.
        const QFRESULT r =
            p->direction < 2 ? current->HandleVerticalWheel(p) : current->HandleHorizontalWheel(p);
        if (r != 1)
            return r;
        bool overflows = false;
        // One unclipped control on the way up is enough, because everything inside it may then be
        // drawn outside the parent as well.
        for (LControl* c = current.Get(); c && !overflows; c = c->mParentRCPtr.Get())
            overflows = c->mLayoutRCPtr && !c->mLayoutRCPtr->mClipToParent;
        RCPtr<LRootWindow> window = current->GetTopLevelRootWindow();
        if (overflows && window) {
            // Drawn outside its parent: the control under it is asked next.
            visited.push_back(current);
            // All controls already asked are left out of the hit test, so a popup that declines
            // the wheel uncovers the list beneath it. The marks come off right after the test,
            // before any return, or the controls would stay unreachable for the pointer.
            for (auto& v : visited)
                v->mHitTestExcluded = true;
            PointT<int> local;
            current = window->HitTest(p->GetPoint(), local, true);
            for (auto& v : visited)
                v->mHitTestExcluded = false;
            // Without this check, controls that keep being found again would be asked for ever. If
            // nothing at all is hit, current is null and the loop ends by itself.
            if (std::find(visited.begin(), visited.end(), current) != visited.end())
                return 1; // nothing new under the pointer
        } else {
            current = current->mParentRCPtr;
        }
    }
    return 1;
}

// Finds the control to receive the pointer, searching children before the control itself. The
// point is in this control's coordinates; local returns it in those of the control found. z
// carries the order that a control with its own z order must beat, and clipAllowed tells whether
// all ancestors so far contained the point.
RCPtr<LControl> LControl::ControlFromPoint(const PointT<int>& point, bool clipAllowed, PointT<int>& local,
                                           int32_t& z)
{
    local = {0, 0};
    // Cleared at each test, so a hold target does not survive from an earlier pointer position.
    mPressTargetRCPtr = nullptr;
    if (!IsVisible(false))
        return nullptr;
    const bool selfHit = ContainsPoint(point);
    // A point outside can still hit a descendant drawn beyond the edges, which is what a positive
    // mOverflowCount allows for.
    if (!selfHit && mOverflowCount <= 0)
        return nullptr;
    RCPtr<LControl> candidate;
    int32_t candidateZ = INT32_MIN;
    if (mChildren.GetCount() > 0) {
        // Children are tested against the client part of every weighted look
        // (a control without looks counts as one plain look).
        const size_t looks = std::max<size_t>(mLooks.size(), 1);
        for (size_t li = 0; li < looks; ++li) {
            // Looks without weight contribute nothing, so their client area is not searched.
            if (!mLooks.empty() && !(mLookWeights[li] > 0))
                continue;
            const RectT<double> lr = mLooks.empty() ? GetLookRect(-1) : GetLookRect(static_cast<int32_t>(li));
            const RectT<int> R{RoundToInt(lr.x), RoundToInt(lr.y), RoundToInt(lr.width),
                               RoundToInt(lr.height)};
            const bool inLook = R.Contains(point);
            // Takes off the look's origin and adds the scroll offset. With the look at 10 and a
            // scroll of 200, point 50 becomes 240, so a child at 230 is asked about 10.
            const PointT<int> q{point.x - R.x + RoundToInt(mScrollOffset.x),
                                point.y - R.y + RoundToInt(mScrollOffset.y)};
            // Runs from the top of the z order down, so the first plain child hit is the
            // uppermost.
            for (int32_t i = mChildren.GetCount() - 1; i >= 0; --i) {
                RCPtr<LControl> child = mChildren.GetAt(i, kZOrder);
                // Plain children are tried only until something is found, and normally only inside
                // the look, with docked ones excepted. Unclipped or overflowing children are tried
                // regardless, as they may lie outside and still rank above the candidate.
                const bool tried =
                    (!candidate && (GetEffectiveZOrder() != INT32_MIN ||
                                    (clipAllowed && selfHit && (child->GetDocking(3) || inLook)))) ||
                    (child->mLayoutRCPtr && !child->mLayoutRCPtr->mClipToParent) || child->mOverflowCount > 0;
                if (!tried)
                    continue;
                PointT<int> childLocal;
                // Once the point is outside this control, clipAllowed turns false for everything
                // below, and descendants without a z order of their own can no longer be hit.
                RCPtr<LControl> hit = child->ControlFromPoint(
                    {q.x - RoundToInt(child->mRect.x), q.y - RoundToInt(child->mRect.y)},
                    clipAllowed && selfHit, childLocal, z);
                // Only a strictly higher order replaces the candidate; on a tie the one found
                // first, which lies further up, stays.
                if (hit && (!candidate || hit->GetEffectiveZOrder() > candidateZ)) {
                    candidate = hit;
                    candidateZ = hit->GetEffectiveZOrder();
                    local = childLocal;
                }
            }
        }
    }
    if (candidate) {
        // Normally the child wins at once. A control that wants holds records the child for
        // HandleIdle and goes on to test itself, so that it receives the press first.
        if (!mWantsHold) {
            z = candidateZ;
            return candidate;
        }
        mPressTargetRCPtr = candidate;
        mPressTargetZ = candidateZ;
        mPressPoint = local;
    }
    const int32_t own = GetEffectiveZOrder();
    bool clippedOut = false;
    // A clipped, undocked control counts only where its parent's client area shows it, so the
    // point is moved into the parent's coordinates and checked there.
    if (mParentRCPtr && !GetDocking(3) && mLayoutRCPtr && mLayoutRCPtr->mClipToParent) {
        const RectT<double> b = GetBoundsInParent();
        const PointT<int> inParent{point.x + RoundToInt(b.x), point.y + RoundToInt(b.y)};
        clippedOut = !ToIntRect(mParentRCPtr->GetLookRect(-1)).Contains(inParent);
    }
    const bool transparent = HitTestLooks(point); // also a control without looks
    // If this control cannot be hit itself, the child recorded above is still a valid answer, and
    // the hold control steps aside for it.
    if (transparent || mHitTestExcluded || mMouseTransparent || !selfHit || clippedOut)
        return candidate && mWantsHold ? candidate : nullptr;
    // Without a z order of its own the control relies on its ancestors containing the point. With
    // one it must exceed z: for z 5, an order of 5 is turned down and 6 is accepted.
    if (own == INT32_MIN ? !clipAllowed : !(z < own))
        return candidate && mWantsHold ? candidate : nullptr;
    local = point;
    z = own;
    return Self();
}

// ---------------------------------------------------------------------------
// Focus

bool LControl::IsNotFocusable(bool withAncestors) const
{
    // Climbs to the nearest control that is marked, is a focus root or has no parent, and answers
    // with that one's mark. One marked ancestor thus blocks a whole subtree, but a focus root
    // keeps marks above it from reaching its contents. Without ancestors only the own mark counts.
    const LControl* c = this;
    while (withAncestors && !c->mNotFocusable && !c->mFocusRoot && c->mParentRCPtr)
        c = c->mParentRCPtr.Get();
    return c->mNotFocusable;
}

// A container with a focusable child does not take focus itself; SetFocus passes it down instead.
bool LControl::CanTakeFocus()
{
    return IsVisibleAndEnabled() && !HasFocusableChild() && !IsNotFocusable(true);
}

bool LControl::AcceptsFocus()
{
    return CanTakeFocus() || HasFocusableChild();
}

// Together with AcceptsFocus this walks down the tree until a control that can take focus is
// found. A hidden, disabled or marked control closes off everything below it.
bool LControl::HasFocusableChild()
{
    if (!IsVisibleAndEnabled() || mNotFocusable)
        return false;
    for (int32_t i = mChildren.GetCount() - 1; i >= 0; --i)
        if (mChildren.GetAt(i, kListOrder)->AcceptsFocus())
            return true;
    return false;
}

// Looks at direct children only and returns the one on the path to the focus, which need not be
// the focused control itself.
RCPtr<LControl> LControl::GetFocusedChild() const
{
    for (int32_t i = mChildren.GetCount() - 1; i >= 0; --i)
        if (mChildren.GetConstAt(i, kListOrder)->HasOrContainsFocus())
            return mChildren.GetConstAt(i, kListOrder);
    return nullptr;
}

// Wraps around at both ends and checks only that the neighbour is visible and enabled; whether it
// accepts focus is left to the caller. Null means there is no other candidate.
RCPtr<LControl> LControl::GetNextTabChild(const RCPtr<LControl>& child, bool backward)
{
    const int32_t n = mChildren.GetCount();
    const int32_t at = mChildren.IndexOf(child.Get(), kTabOrder);
    if (at < 0) {
        AssertionFailure(kFile, 2647);
        return nullptr;
    }
    for (int32_t step = 1; step < n; ++step) {
        // Adding n keeps the remainder from going negative: with four children, one step back from
        // 0 gives (0 - 1 + 4) % 4 = 3.
        const int32_t i = backward ? (at - step + n) % n : (at + step) % n;
        RCPtr<LControl> next = mChildren.GetAt(i, kTabOrder);
        if (next->IsVisibleAndEnabled())
            return next;
    }
    // An only child is its own neighbour, which OnUnhandledKey takes as having come full circle.
    return n == 1 && child->IsVisibleAndEnabled() ? child : nullptr;
}

// Used when focus enters from the front; GetLastFocusableChild is its counterpart for entering
// backwards, as with Shift+Tab.
RCPtr<LControl> LControl::GetFirstFocusableChild()
{
    const int32_t n = mChildren.GetCount();
    for (int32_t i = 0; i < n; ++i) {
        RCPtr<LControl> c = mChildren.GetAt(i, kTabOrder);
        if (c->AcceptsFocus())
            return c;
    }
    return nullptr;
}

RCPtr<LControl> LControl::GetLastFocusableChild()
{
    for (int32_t i = mChildren.GetCount() - 1; i >= 0; --i) {
        RCPtr<LControl> c = mChildren.GetAt(i, kTabOrder);
        if (c->AcceptsFocus())
            return c;
    }
    return nullptr;
}

// Moves the focus to this control or, if it has focusable children, down to one of them; forward
// picks the first and backward the last. Returns QF_E_FAIL if the focused control objects or the
// flags disagree, and 1 if nothing here could take focus.
QFRESULT LControl::SetFocus(bool forward)
{
    RCPtr<LControl> self = Self();
    if (mHasFocus && CanTakeFocus())
        return 0;
    RCPtr<LRootWindow> window = GetTopLevelRootWindow();
    if (!mHasFocus) {
        if (!window) {
            AssertionFailure(kFile, 2854);
        } else if (RCPtr<LControl> focused = window->GetFocusedControl()) {
            // The control losing focus can veto the change by returning 0.
            if (focused != self && focused->AllowFocusChange(forward) == 0)
                return QF_E_FAIL;
        }
        // Asking the focused control may itself have moved the focus here, in which case there is
        // nothing left to do.
        if (mHasFocus && CanTakeFocus())
            return 0;
    }
    if (HasFocusableChild()) {
        RCPtr<LControl> target;
        if (mContainsFocus) {
            RCPtr<LControl> focused = GetFocusedChild();
            if (!focused) {
                AssertionFailure(kFile, 2872);
                return QF_E_FAIL;
            }
            // A child that already leads to the focus keeps it, if it still can. Only otherwise
            // does the direction choose a new one.
            target = focused->AcceptsFocus() ? focused
                                             : (forward ? GetFirstFocusableChild() : GetLastFocusableChild());
            if (!target) {
                AssertionFailure(kFile, 2894);
                return QF_E_FAIL;
            }
        } else {
            target = forward ? GetFirstFocusableChild() : GetLastFocusableChild();
            if (!target) {
                AssertionFailure(kFile, 2921);
                return QF_E_FAIL;
            }
        }
        // Repeats one level down until a control without focusable children is reached.
        return target->SetFocus(forward);
    }
    if (CanTakeFocus()) {
        QFRESULT r = 0;
        // The focus was further down and this control now takes it over. The ancestors are already
        // marked as containing focus, so only the old path below has to be cleared.
        if (mContainsFocus) {
            mHasFocus = true;
            mContainsFocus = false;
            RCPtr<LControl> child = GetFocusedChild();
            if (!child) {
                AssertionFailure(kFile, 2938);
                r = QF_E_FAIL;
            } else {
                r = child->KillFocus();
            }
        } else {
            mHasFocus = true;
            // Marks the ancestors upwards and, where the new path meets the old one, clears the
            // focus from the other branch.
            if (mParentRCPtr)
                r = mParentRCPtr->SetContainsFocus(self);
        }
        if (window)
            window->SetFocusControl(self);
        UpdateConditions();
        return r;
    }
    if (mHasFocus) {
        AssertionFailure(kFile, 2978);
        return QF_E_FAIL;
    }
    // Nothing here can take focus. If it is somewhere in the same tree, the top control gets to
    // place it again.
    RCPtr<LControl> top = GetTopLevelControl();
    if (top != self && top->HasOrContainsFocus())
        return top->SetFocus(true);
    return 1;
}

// Called by the child that now has or contains the focus. It keeps the rule that one path leads
// from the top to the focused control, and that a control either has or contains focus, not both.
// Returns 1 on success and 0 after a reported failure.
QFRESULT LControl::SetContainsFocus(const RCPtr<LControl>& child)
{
    RCPtr<LControl> self = Self();
    QFRESULT r = 0;
    // The paths meet here: everything above is already marked, so the climb ends and only the old
    // branch has to give up its focus. The new child is skipped in the search because its flag is
    // set already.
    if (mContainsFocus) {
        RCPtr<LControl> other;
        for (int32_t i = mChildren.GetCount() - 1; i >= 0 && !other; --i) {
            RCPtr<LControl> c = mChildren.GetAt(i, kListOrder);
            if (c != child && c->HasOrContainsFocus())
                other = c;
        }
        if (!other) {
            AssertionFailure(kFile, 3045);
            return 0;
        }
        r = other->KillFocus();
    } else {
        mContainsFocus = true;
        // If this control had the focus itself, its ancestors are marked already and only its own
        // role changes. Otherwise the marking goes on to the parent.
        if (mHasFocus)
            mHasFocus = false;
        else if (mParentRCPtr)
            r = mParentRCPtr->SetContainsFocus(self);
        UpdateConditions();
    }
    if (r < 0) {
        AssertionFailure(kFile, 3045);
        return 0;
    }
    return 1;
}

// Clears the focus downwards from here to the control that has it. Ancestors are not touched, so
// the caller has to put their flags right, as SetFocus and SetContainsFocus do.
QFRESULT LControl::KillFocus()
{
    RCPtr<LControl> self = Self();
    if (mHasFocus) {
        // Cleared before anyone is told, so listeners and the window see a control already without
        // focus.
        mHasFocus = false;
        UpdateConditions();
        if (RCPtr<LRootWindow> window = GetTopLevelRootWindow())
            window->OnControlUnfocused(this);
        return 1;
    }
    if (!mContainsFocus) {
        AssertionFailure(kFile, 3064);
        return 1;
    }
    mContainsFocus = false;
    QFRESULT r;
    // The child is found through its own flags, which are still set although this control's mark
    // has just been cleared.
    if (RCPtr<LControl> child = GetFocusedChild()) {
        r = child->KillFocus();
    } else {
        AssertionFailure(kFile, 3069);
        r = QF_E_FAIL;
    }
    UpdateConditions();
    if (r < 0) {
        AssertionFailure(kFile, 3084);
        return 0;
    }
    return 1;
}

// Climbs until a control that is not barred from focus is found and lets it place the focus. The
// outcome of SetFocus is not passed back: the result is 0 either way.
QFRESULT LControl::RequestFocus(const RCPtr<LControl>&)
{
    if (IsNotFocusable(true)) {
        if (mParentRCPtr)
            return mParentRCPtr->RequestFocus(Self());
        return 0;
    }
    SetFocus(true);
    return 0;
}

// The mark is kept twice, as a flag and as the sign of the layout's mTabStop, where negative means
// not focusable. Both must agree before the call can return early.
void LControl::SetNotFocusable(bool notFocusable)
{
    const bool signAgrees = !mLayoutRCPtr || ((mLayoutRCPtr->mTabStop < 0) == notFocusable);
    if (notFocusable == mNotFocusable && signAgrees)
        return;
    RCPtr<LControl> self = Self();
    mNotFocusable = notFocusable;
    // Flipping the sign keeps the tab position, so 3 becomes -3 and later 3 again. Zero has no
    // sign and becomes -1, which turns into 1 on the way back.
    if (!signAgrees)
        mLayoutRCPtr->mTabStop = mLayoutRCPtr->mTabStop == 0 ? -1 : -mLayoutRCPtr->mTabStop;
    BumpParentOrder();
    if (!mParentRCPtr)
        return;
    // A parent holding the focus for lack of a focusable child hands it down now that there is
    // one. In the opposite case, a focused control that has just been barred lets the parent place
    // the focus elsewhere.
    if (AcceptsFocus() && mParentRCPtr->HasFocus())
        mParentRCPtr->SetFocus(true);
    else if (notFocusable && mHasFocus)
        mParentRCPtr->SetFocus(true);
}

// ---------------------------------------------------------------------------
// Keys

QFRESULT LControl::OnKey(const RCPtr<LKeyParam>& key)
{
    // Offers the key in a fixed order: own hot keys, ProcessKey, then Tab handling or the
    // siblings' hot keys through the parent, and finally the hot keys of the window and the
    // application. 0 means the key was used and 1 that nobody wanted it.
    if (!IsVisibleAndEnabled())
        return 1;
    if (!key) {
        AssertionFailure(kFile, 2331);
        return QF_E_INVALIDARG;
    }
    RCPtr<LControl> self = Self();
    // The control's own hot keys first (only controls serving hot keys listen).
    RCPtr<LSiblingKeyParam> sibling(new LSiblingKeyParam(key->key, self));
    RCPtr<LNotification> n =
        LNotification::Create("NID_SIBLING_KEY", RCPtr<LRefCountedObject>(sibling.Get()));
    // Delivered straight to this control. HandleSiblingKey reports a match by setting the result
    // to 0.
    ReceiveNotification(nullptr, ConstRCPtr<LNotification>(n.Get()));
    if (sibling->result == 0)
        return 0;
    if (ProcessKey(key) != 1)
        return 0;
    // The parent reads the last entry of the path to learn which child the key came from, so this
    // must come before any of the calls upwards.
    key->AppendToPath(this);
    if (IsTab(key->key)) {
        // Such a control keeps Tab for itself even if ProcessKey did not use it, so focus stays
        // put.
        if (mWantsTab)
            return 0;
        if (mParentRCPtr)
            return mParentRCPtr->OnUnhandledKey(key);
        if (RCPtr<LRootWindow> window = mRootWindowRCPtr)
            window->FocusNextRootWindow(key);
        return 0;
    }
    if (mParentRCPtr)
        return mParentRCPtr->OnUnhandledChildKey(key);
    // Without a parent there are no siblings to ask, so the window's hot keys follow directly, and
    // the application's if there is no window or it does not know the key.
    if (!mRootWindowRCPtr || mRootWindowRCPtr->GetHotKeys().ProcessKey(key->key) == 1)
        return GetAppHotKeys().ProcessKey(key->key);
    return 0;
}

// Runs in the parent of the control that declined the key. After the siblings it goes straight to
// the window and the application; containers further up are not asked.
QFRESULT LControl::OnUnhandledChildKey(const RCPtr<LKeyParam>& key)
{
    if (OnSiblingKey(key) != 1)
        return 0;
    RCPtr<LRootWindow> window = GetTopLevelRootWindow();
    if (!window || window->GetHotKeys().ProcessKey(key->key) == 1)
        return GetAppHotKeys().ProcessKey(key->key);
    return 0;
}

// Offers the key to the listeners registered here for sibling keys, in an order based on the tab
// order, until one sets the result to 0. Returns 1 at once if nobody listens.
QFRESULT LControl::OnSiblingKey(const RCPtr<LKeyParam>& key)
{
    RCPtr<LNotificationDistributor::LNotificationClientPool> listeners =
        FindRegistration(InternNotificationName("NID_SIBLING_KEY"));
    if (!listeners || listeners->GetClientCount() == 0)
        return 1;
    std::vector<int32_t> order;
    if (GetTabOrder(key, listeners, order) < 0)
        AssertionFailure(kFile, 2582);
    LControl* sender = key->GetLastInPath();
    RCPtr<LSiblingKeyParam> param(new LSiblingKeyParam(key->key, RCPtr<LControl>(sender)));
    RCPtr<LNotification> n = LNotification::Create("NID_SIBLING_KEY", RCPtr<LRefCountedObject>(param.Get()));
    // The list is read from its end, so the listeners nearest before the sender come first and
    // those GetTabOrder put in front come last.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (*it >= listeners->GetClientCount()) {
            AssertionFailure(kFile, 2591);
            continue;
        }
        auto client = listeners->GetClient(*it);
        // The sender has already tried its own hot keys in OnKey.
        if (client && client->mReceiver.Get() == static_cast<LNotificationReceiver*>(sender))
            continue;
        int32_t cursor = *it;
        if (listeners->Deliver(this, *it, ConstRCPtr<LNotification>(n.Get()), &cursor) != *it)
            AssertionFailure(kFile, 2597);
        if (param->result == 0)
            return 0;
    }
    return 1;
}

// Fills out with listener indexes, each once: first those ahead of the first focusable control,
// then those after the sender, then the rest up to and including the sender. With focusable
// listeners at positions 0 to 4 and the sender at 2 the list is 3, 4, 0, 1, 2.
QFRESULT LControl::GetTabOrder(const RCPtr<LKeyParam>& key,
                               const RCPtr<LNotificationDistributor::LNotificationClientPool>& listeners,
                               std::vector<int32_t>& out)
{
    struct Entry
    {
        int32_t index;
        int32_t rank;
        bool focusable;
    };
    std::vector<Entry> entries;
    int32_t counter = INT32_MIN;
    const int32_t count = listeners->GetClientCount();
    for (int32_t i = 0; i < count; ++i) {
        auto client = listeners->GetClient(i);
        auto* control = client ? dynamic_cast<LControl*>(client->mReceiver.Get()) : nullptr;
        const int32_t position = control ? mChildren.IndexOf(control, kTabOrder) : -1;
        // Listeners that are not children get ranks counting up from INT32_MIN, which sorts them
        // before all children and keeps their order of registration.
        entries.push_back({i, position >= 0 ? position : counter++, control && !control->mNotFocusable});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.rank < b.rank; });
    LControl* sender = key ? key->GetLastInPath() : nullptr;
    const int32_t senderRank = sender ? mChildren.IndexOf(sender, kTabOrder) : -1;
    size_t lead = 0;
    while (lead < entries.size() && !entries[lead].focusable)
        ++lead;
    size_t after = lead;
    while (after < entries.size() && entries[after].rank <= senderRank)
        ++after;
    out.clear();
    for (size_t i = 0; i < lead; ++i)
        out.push_back(entries[i].index);
    for (size_t i = after; i < entries.size(); ++i)
        out.push_back(entries[i].index);
    for (size_t i = lead; i < after; ++i)
        out.push_back(entries[i].index);
    // The three parts together must cover each listener exactly once, otherwise someone would miss
    // the key or get it twice.
    if (static_cast<int32_t>(out.size()) != count)
        AssertionFailure(kFile, 2552);
    return 0;
}

// Moves the focus on Tab, or back on Shift+Tab, among the children of this container, and hands
// the key up when its end is reached.
QFRESULT LControl::OnUnhandledKey(const RCPtr<LKeyParam>& key)
{
    RCPtr<LControl> self = Self();
    const bool shift = (key->key.code & kKeyShift) != 0;
    // At the top there is no parent left, so the root window moves the focus on to another window.
    auto handUp = [&](const RCPtr<LKeyParam>& k) -> QFRESULT {
        if (mParentRCPtr)
            return mParentRCPtr->OnUnhandledKey(k);
        if (RCPtr<LRootWindow> window = mRootWindowRCPtr)
            window->FocusNextRootWindow(k);
        return 0;
    };
    if (key->key.code & kKeyCtrl) {
        // Ctrl+Tab leaves this container: a plain Tab re-issued from here.
        RCPtr<LKeyParam> plain =
            LKeyParam::Create(KeyCode::FromVirtualKey(kVKeyTab, shift ? kModifierShift : 0), false);
        // The parent must see this container, not the child inside it, as the place where the Tab
        // came from.
        plain->AppendToPath(this);
        return handUp(plain);
    }
    RCPtr<LControl> current(key->GetLastInPath());
    // The path has to end in a direct child; otherwise there is no position to continue from and
    // the key is declined.
    if (!current || current->mParentRCPtr.Get() != this)
        return 1;
    const int32_t currentPos = mChildren.IndexOf(current.Get(), kTabOrder);
    RCPtr<LControl> next = GetNextTabChild(current, shift);
    // The bound ends the search after one round of the children, even if none of them accepts
    // focus.
    for (int guard = 0; guard <= mChildren.GetCount(); ++guard) {
        if (!next || next == current) {
            // With originFlag set the key stays in this container, so it is used up here instead
            // of being handed on.
            if (key->originFlag)
                return 0;
            key->AppendToPath(this);
            return handUp(key);
        }
        const int32_t nextPos = mChildren.IndexOf(next.Get(), kTabOrder);
        // Wrapping around means the end was passed: Tab from position 3 of 4 finds 0, Shift+Tab
        // from 0 finds 3, and both leave the container. With originFlag the wrap is allowed and
        // the focus circles inside.
        if (!key->originFlag && ((!shift && nextPos <= currentPos) || (shift && nextPos >= currentPos))) {
            key->AppendToPath(this);
            return handUp(key);
        }
        if (next->AcceptsFocus()) {
            // Going backwards enters the next container at its last focusable child, so Shift+Tab
            // visits the controls in exact reverse.
            next->SetFocus(!shift);
            return 0;
        }
        if (!current->IsVisibleAndEnabled()) {
            AssertionFailure(kFile, 2452);
            current = next;
        }
        next = GetNextTabChild(next, shift);
    }
    return 0;
}

// Checks the key against this control's hot keys. The answer travels in the parameter's result,
// not in the return value, which is 1 in each case.
NotificationHandlerResultCode LControl::HandleSiblingKey(const RCPtr<LNotificationDistributor>&,
                                                         const ConstRCPtr<LNotification>& n)
{
    auto* param = n ? dynamic_cast<LSiblingKeyParam*>(n->GetPayload().Get()) : nullptr;
    if (!param) {
        AssertionFailure(kFile, 2632);
        return 1;
    }
    if (!IsVisibleAndEnabled())
        return 1;
    // An empty name means that no hot key here matches, so the result stays untouched and the next
    // listener is asked.
    const String name = mHotKeys.FindHotKeyName(param->key);
    if (name.IsEmpty())
        return 1;
    // Set before the handlers run: finding the hot key is enough to claim the key, whatever they
    // do with it.
    param->result = 0;
    RCPtr<LNotification> own = LNotification::Create(name.GetCString(), RCPtr<LRefCountedObject>(param));
    ReceiveNotification(nullptr, ConstRCPtr<LNotification>(own.Get()));
    return 1;
}

// A name may have several key codes; the first one stands for it, and kNoKey is returned if there
// is none.
KeyCode LControl::GetHotKeyCode(const String& name) const
{
    const std::vector<KeyCode> codes = mHotKeys.GetKeyCodes(name);
    if (codes.empty()) {
        KeyCode none;
        none.code = kNoKey;
        return none;
    }
    return codes.front();
}

// ---------------------------------------------------------------------------
// Cursor and context menus

void LControl::SetCursor(int32_t cursor)
{
    // Only remembers the cursor unless the pointer is over the control; UpdateConditions applies
    // it on the next enter.
    if (cursor == mCursor)
        return;
    const bool had = mCursor != 0;
    mCursor = cursor;
    if (mHover) {
        const int32_t previous = ApplyCursor();
        // Saved only if the control had no cursor before. Otherwise the value returned would be
        // its own old cursor, and leaving the control would bring that back.
        if (!had)
            mPreviousCursor = previous;
    }
}

int32_t LControl::ApplyCursor()
{
    RCPtr<LRootWindow> window = GetTopLevelRootWindow();
    if (!window)
        return 0;
    if (mCursor == 0)
        window->SetNamedCursor(String("UI_CURSOR_ARROW"));
    return window->SetCursor(mCursor);
}

// Creates the popup as a child named by the contextMenu descriptor. It is kept hidden until the
// menu is set and OnContextMenuCreated has had its chance to adjust it. The result is 0 even if no
// popup could be made.
QFRESULT LControl::ShowContextMenu(const RCPtr<LMenuDescriptor>& menu)
{
    RCPtr<LControlDescriptor> descriptor =
        LControlFactory::Get().FindControlDescriptor(String("contextMenu"));
    if (FindChildByName(String("contextMenu")))
        AssertionFailure(kFile, 1340);
    RCPtr<LControl> made =
        descriptor ? LControlFactory::Get().CreateChildControl(descriptor, Self()) : nullptr;
    auto* popup = dynamic_cast<LPopupMenu*>(made.Get());
    if (!popup) {
        AssertionFailure(kFile, 1342);
        return 0;
    }
    popup->SetVisible(false);
    popup->SetMenu(menu);
    OnContextMenuCreated(made);
    popup->ShowAtPointer();
    return 0;
}

// Builds menus from string table entries and appends them to the list. Plain "CONTEXT_MENU.<key>"
// entries form one menu and end the search; only without them are the groups looked at. The return
// value is 1 in all cases, so callers have to look at the list.
QFRESULT LControl::BuildContextMenus(std::vector<RCPtr<LMenuDescriptor>>& menus)
{
    RCPtr<LStringTable> table = GetStringTable();
    if (!table)
        return 1;
    const std::string prefix = "CONTEXT_MENU";
    std::vector<std::pair<String, String>> pairs;
    // The dot is part of the comparison, which leaves grouped names such as
    // "CONTEXT_MENU_EDIT.Copy" out of the plain menu.
    for (const auto& entry : table->GetStrings())
        if (entry.first.compare(0, prefix.size() + 1, prefix + ".") == 0)
            pairs.emplace_back(String(entry.first.substr(prefix.size() + 1).c_str()), entry.second);
    if (!pairs.empty()) {
        menus.push_back(LMenuDescriptor::CreateFromStringPairs(pairs));
        return 1;
    }
    // Groups: "CONTEXT_MENU<suffix>.<key>", one menu per distinct group name.
    std::vector<std::string> groups;
    for (const auto& entry : table->GetStrings())
        if (entry.first.compare(0, prefix.size(), prefix) == 0 &&
            entry.first.find('.') != std::string::npos) {
            // Everything before the first dot is the group, so "CONTEXT_MENU_EDIT.Copy" belongs to
            // "CONTEXT_MENU_EDIT" and gives it the item "Copy".
            const std::string group = entry.first.substr(0, entry.first.find('.'));
            if (std::find(groups.begin(), groups.end(), group) == groups.end())
                groups.push_back(group);
        }
    // Sorting makes the order of the menus depend on the group names and not on the order of the
    // table.
    std::sort(groups.begin(), groups.end());
    for (const auto& group : groups) {
        std::vector<std::pair<String, String>> items;
        // Comparing with the dot keeps "CONTEXT_MENU1" from collecting the entries of
        // "CONTEXT_MENU10".
        for (const auto& entry : table->GetStrings())
            if (entry.first.compare(0, group.size() + 1, group + ".") == 0)
                items.emplace_back(String(entry.first.substr(group.size() + 1).c_str()), entry.second);
        menus.push_back(LMenuDescriptor::CreateFromStringPairs(items));
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Menu hot keys

QFRESULT LControl::SetMenu(const RCPtr<LMenuDescriptor>& menu)
{
    // The old menu is unregistered first. The other way round, removing its names would also take
    // away those the new menu shares with it.
    if (mMenuRCPtr)
        RegisterMenuHotKeys(mMenuRCPtr, false);
    mMenuRCPtr = menu;
    if (mMenuRCPtr)
        RegisterMenuHotKeys(mMenuRCPtr, true);
    return 0;
}

// Adds or removes a forwarding handler for each menu entry whose id is a hot key of the window or
// the application. Entries that are no hot key are skipped.
QFRESULT LControl::RegisterMenuHotKeys(const RCPtr<LMenuDescriptor>& menu, bool doRegister)
{
    if (!menu) {
        AssertionFailure(kFile, 1278);
        return QF_E_INVALIDARG;
    }
    RCPtr<LRootWindow> window = GetTopLevelRootWindow();
    for (const auto& item : menu->mItems) {
        if (!item) {
            AssertionFailure(kFile, 1287);
            continue;
        }
        // An entry with items of its own is a submenu: its contents are registered, not the entry
        // itself. A failure inside is reported and the remaining entries still get their turn.
        if (!item->mItems.empty()) {
            if (RegisterMenuHotKeys(item, doRegister) < 0)
                AssertionFailure(kFile, 1291);
            continue;
        }
        const bool known = (window && window->GetHotKeys().HasHotKey(item->mId)) ||
                           GetAppHotKeys().HasHotKey(item->mId);
        if (!known || !mNotificationHandlerRCPtr)
            continue;
        const char* name = InternNotificationName(item->mId.GetCString());
        if (doRegister)
            mNotificationHandlerRCPtr->AddHandler(&LControl::ForwardHotKeyNotification, name);
        else
            mNotificationHandlerRCPtr->Remove(nullptr, name);
    }
    return 0;
}

// Posts the notification again, under the same name, from the hot keys that own it, so choosing a
// menu entry reaches those who listen for the key. The window's hot keys go before the
// application's when both know the name.
NotificationHandlerResultCode LControl::ForwardHotKeyNotification(const RCPtr<LNotificationDistributor>&,
                                                                  const ConstRCPtr<LNotification>& n)
{
    const String name(n->GetName());
    RCPtr<LRootWindow> window = GetTopLevelRootWindow();
    if (window && window->GetHotKeys().HasHotKey(name)) {
        window->GetHotKeys().PostNotification(n->GetName());
        return 1;
    }
    // A name known to neither is reported, since the hot key must have gone after the handler was
    // registered; the notification is posted to the application all the same.
    if (!GetAppHotKeys().HasHotKey(name))
        AssertionFailure(kFile, 1371);
    GetAppHotKeys().PostNotification(n->GetName());
    return 1;
}

} // namespace QF
