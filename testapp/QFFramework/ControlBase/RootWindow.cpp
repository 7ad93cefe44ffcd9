/*
 * Routes a native window's pointer, key, paint and close events into one tree of controls, and
 * carries the tree's requests back to that window. Create and Setup must run before use, and
 * RemoveContainedReferences undoes them. Pointer events go through HitTest, which also updates the
 * hover, unless a control holds the capture. Keys and close requests wait until DispatchKeyParams
 * handles them. Invalidated rectangles gather in mDirty under a lock until a Render call takes
 * them, merges them into a region and draws the tree. The capture, focus and hover members are
 * shared by nearly all of these paths.
 */
#include "QFFramework/ControlBase/RootWindow.h"

#include "QFFramework/Application/CursorNames.h"
#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/Application/IWindowOSServices.h"
#include "QFFramework/ControlBase/ControlFactory.h"
#include "QFFramework/Controls/Dialog.h"
#include "QFFramework/Debug/DebugTracer.h"

#include <algorithm>
#include <cmath>

namespace QF {

namespace {
constexpr const char* kFile = "ControlBase/RootWindow";
}

// Only stores the pointer, which this class never deletes. The hot key manager is still null here,
// so a window is ready for SetRootControl and GetHotKeys only after Setup.
LRootWindow::LRootWindow(IWindowOSServices* osServices) : mOSServices(osServices) {}

RCPtr<LRootWindow> LRootWindow::Create(IWindowOSServices* osServices)
{
    return Setup(RCPtr<LRootWindow>(new LRootWindow(osServices)));
}

// Runs outside the constructor because the queue and the hot key manager both take counted
// references to the finished window. Each of those self references is matched by a +1 on the
// contained count, two in all, and RemoveContainedReferences takes the same two back.
RCPtr<LRootWindow> LRootWindow::Setup(RCPtr<LRootWindow> window)
{
    window->Open(RCPtr<LNotificationDistributor>(window.Get()));
    window->AdjustContainedRefCount(+1);
    window->mGlobalHotKeyManagerRCPtr = new LGlobalHotKeyManager(RCPtr<LNotificationQueue>(window.Get()));
    // The hot keys post into this window's queue: counted like the queue's target.
    window->AdjustContainedRefCount(+1);
    RegisterAppRootWindow(window.Get());
    return window;
}

LRootWindow::~LRootWindow() = default;

// Teardown order matters. The native window pointer is cleared before the root goes, so detaching
// the tree cannot call into it. The root goes before the hot key manager, because SetRootControl
// calls RemoveAll on that manager when it drops an old root.
QFRESULT LRootWindow::RemoveContainedReferences()
{
    UnregisterAppRootWindow(this);
    RemoveAllClients();
    mOSServices = nullptr;
    SetRootControlByName(String());
    Close();
    mGlobalHotKeyManagerRCPtr = nullptr;
    mRendererRCPtr = nullptr;
    // Balances the two +1 adjustments made in Setup; the count for the root control was already
    // returned by SetRootControl.
    AdjustContainedRefCount(-2);
    return LRefCountedObject::RemoveContainedReferences();
}

// Replaces the whole tree. Focus, hover and capture are dropped first because they may point into
// the old tree. A present root accounts for one contained reference, added at the end and taken
// back when that root is removed, so a null control leaves the count without one.
QFRESULT LRootWindow::SetRootControl(const RCPtr<LControl>& control)
{
    mCurFocusedControlRCPtr = nullptr;
    mLastFocusedControlRCPtr = nullptr;
    mHoverControlRCPtr = nullptr;
    mCaptureControlRCPtr = nullptr;
    if (mRootControlRCPtr) {
        // The local reference keeps the old root alive for its detach call, which runs when the
        // window already reports no root.
        RCPtr<LControl> old = mRootControlRCPtr;
        AdjustContainedRefCount(-1);
        mRootControlRCPtr = nullptr;
        old->OnDetachedFromRootWindow();
        mGlobalHotKeyManagerRCPtr->RemoveAll();
    }
    if (!control)
        return 0;
    mRootControlRCPtr = control;
    // Hot keys come from the new root's own string table; the previous root's keys were removed
    // with it.
    if (RCPtr<LStringTable> table = control->GetStringTable())
        mGlobalHotKeyManagerRCPtr->RegisterHotKeys(table, "GHK");
    if (!control->GetRootWindow())
        control->SetRootWindow(RCPtr<LRootWindow>(this));
    control->FillClientArea();
    // Filling the client area may already have given a control the focus, and in that case it is
    // left alone.
    if (!mCurFocusedControlRCPtr) {
        // Without a native window the tree takes the focus all the same: the
        // controls are driven directly (tests, a window still being made).
        if (!mOSServices)
            AssertionFailure(kFile, 232);
        if (!mOSServices || mOSServices->HasKeyboardFocus())
            control->SetFocus(true);
        else
            mOSServices->GrabKeyboardFocus();
    }
    AdjustContainedRefCount(+1);
    InvalidateAll();
    return 0;
}

QFRESULT LRootWindow::SetRootControlByName(const String& name)
{
    RCPtr<LControl> control;
    if (!name.IsEmpty())
        control = LControlFactory::Get().CreateControl(name, RCPtr<LRootWindow>(this));
    return SetRootControl(control);
}

// Takes a point in client coordinates and returns the control under it, with the position inside
// that control in local. The root's rounded origin is subtracted first: with the root at x 10.4, a
// point at x 25 is searched at 25 - 10 = 15. Without a root, local is 0, 0 and the hover stays as
// it was.
RCPtr<LControl> LRootWindow::HitTest(const PointT<int>& point, PointT<int>& local, bool updateHover)
{
    local = {0, 0};
    if (!mRootControlRCPtr)
        return nullptr;
    const RectT<double>& r = mRootControlRCPtr->GetRect();
    const PointT<int> p{point.x - RoundToInt(r.x), point.y - RoundToInt(r.y)};
    // Starts at the lowest possible value so that a control with a negative Z order can still be
    // found.
    int32_t z = INT32_MIN;
    RCPtr<LControl> hit = mRootControlRCPtr->ControlFromPoint(p, true, local, z);
    if (updateHover)
        SetHoverControl(hit);
    return hit;
}

// Changes the hovered control and the tool tip together. While a control holds the capture, only
// that control can be hovered; any other counts as none. An unchanged hover returns early, so
// enter and leave are sent once per change.
QFRESULT LRootWindow::SetHoverControl(const RCPtr<LControl>& control)
{
    RCPtr<LControl> c = control;
    if (mCaptureControlRCPtr && c != mCaptureControlRCPtr)
        c = nullptr;
    if (c == mHoverControlRCPtr)
        return 0;
    RCPtr<LControl> candidate;
    // The captured control gets no candidate, so a visible tip disappears when the hover moves
    // onto it.
    if (c && c != mCaptureControlRCPtr) {
        // The owner: the control, or up its parents while the tip is empty
        // and the control defers to its parent.
        RCPtr<LControl> owner = c;
        while (owner->GetToolTipText().IsEmpty() && owner->UsesParentToolTip()) {
            if (!owner->GetParent()) {
                AssertionFailure("Application/../ControlBase/Control.h", 1484);
                break;
            }
            owner = owner->GetParent();
        }
        if (!owner->GetToolTipText().IsEmpty())
            candidate = owner;
    }
    // Compares tip owners rather than hovered controls: moving between two children that both
    // defer to the same parent leaves that parent's tip untouched.
    if (candidate != mToolTipControlRCPtr) {
        if (mToolTipControlRCPtr)
            mToolTipControlRCPtr->ShowToolTip(false, mMousePosition);
        mToolTipControlRCPtr = candidate;
        if (candidate)
            candidate->ShowToolTip(true, mMousePosition);
    }
    RCPtr<LControl> old = mHoverControlRCPtr;
    // Stored before the callbacks, so a handler that asks for the hovered control already sees the
    // new one.
    mHoverControlRCPtr = c;
    // A control with neither a parent nor a root window has left the tree and is not told about
    // the leave.
    if (old && (old->GetParent() || old->GetRootWindow()))
        old->OnMouseLeave();
    if (c)
        c->OnMouseEnter();
    return 0;
}

void LRootWindow::ProcessMouseMove(const PointT<int>& point, uint32_t modifiers, int32_t pointerIndex)
{
    // Must come before HitTest, since SetHoverControl places the tool tip at this stored position.
    mMousePosition = point;
    gDebugTracer.TraceLine(6, "location - %d, %d - ", point.x, point.y);
    PointT<int> local;
    if (RCPtr<LControl> capture = mCaptureControlRCPtr) {
        // Called only for its hover update; the event itself goes to the captured control.
        HitTest(point, local, true);
        // Coordinates are relative to the captured control and may lie outside it: with its origin
        // at 100, 50, a pointer at 90, 60 arrives as -10, 10.
        const PointT<double> origin = capture->GetPositionInRoot();
        capture->OnMouseMove(LPointWithModifiersParam::Create(
            {point.x - RoundToInt(origin.x), point.y - RoundToInt(origin.y)}, modifiers, pointerIndex));
        return;
    }
    if (RCPtr<LControl> hit = HitTest(point, local, true))
        hit->OnMouseMove(LPointWithModifiersParam::Create(local, modifiers, pointerIndex));
}

// Handles three event types: 0 is a press, 1 a release and 2 a double click, which reaches the
// control as OnMouseDown with the double click flag set. Every path returns 0, so the result does
// not tell whether a control took the event.
int32_t LRootWindow::ProcessMouseButton(int type, int32_t button, uint32_t modifiers,
                                        const PointT<int>& point, int32_t pointerIndex)
{
    // A button event at a new position first acts as a move, so hover and stored position are
    // current before the button is handled.
    if (point != mMousePosition)
        ProcessMouseMove(point, modifiers, pointerIndex);
    if (mToolTipControlRCPtr)
        mToolTipControlRCPtr->ShowToolTip(false, point);
    // Exactly one button bit is accepted for delivery. A combined value such as 3 still changes
    // the pointer's button word on a press or release, but no control hears of it.
    const bool validButton = button == 1 || button == 2 || button == 4;
    auto target = [&](PointT<int>& local) -> RCPtr<LControl> {
        if (RCPtr<LControl> capture = mCaptureControlRCPtr) {
            const PointT<double> origin = capture->GetPositionInRoot();
            local = {point.x - RoundToInt(origin.x), point.y - RoundToInt(origin.y)};
            return capture;
        }
        return HitTest(point, local, true);
    };
    PointT<int> local;
    if (type == 0) {
        // Only pointer indices 0 to 9 have a button word.
        if (pointerIndex >= 0 && pointerIndex <= 9)
            mPointerButtons[pointerIndex] |= static_cast<uint32_t>(button);
        else
            AssertionFailure(kFile, 295);
        RCPtr<LControl> t = target(local);
        if (!t || !validButton)
            return 0;
        auto p = LMouseButtonParam::Create(button, local, modifiers, false, GetMouseButtons(), pointerIndex);
        // A plain press ends any double click remembered for this button, including one whose
        // release never reached a captured control.
        mDoubleClickButtons &= ~static_cast<uint32_t>(button);
        t->OnMouseDown(p);
        return 0;
    }
    if (type == 1) {
        if (pointerIndex >= 0 && pointerIndex <= 9)
            mPointerButtons[pointerIndex] &= ~static_cast<uint32_t>(button);
        else
            AssertionFailure(kFile, 340);
        // A release goes only to the control holding the capture; with no capture it updates the
        // button word and stops. The local reference keeps the control alive if its handler gives
        // up the capture.
        RCPtr<LControl> capture = mCaptureControlRCPtr;
        if (!capture || !validButton)
            return 0;
        target(local);
        // Built before the bit is cleared below, so the release that ends a double click carries
        // the same flag as its press.
        auto p = LMouseButtonParam::Create(button, local, modifiers, (mDoubleClickButtons & button) != 0,
                                           GetMouseButtons(), pointerIndex);
        mDoubleClickButtons &= ~static_cast<uint32_t>(button);
        capture->OnMouseUp(p);
        return 0;
    }
    if (type != 2)
        AssertionFailure(kFile, 386);
    RCPtr<LControl> t = target(local);
    if (!t || !validButton)
        return 0;
    auto p = LMouseButtonParam::Create(button, local, modifiers, true, GetMouseButtons(), pointerIndex);
    // Remembered so that the matching release can be marked as part of the double click.
    mDoubleClickButtons |= static_cast<uint32_t>(button);
    t->OnMouseDown(p);
    return 0;
}

// Offers the wheel to the captured control, or else to the one under the pointer. A result of 1
// passes the same event on to the focused control. The parameter keeps the point in client
// coordinates, unlike the button and move events.
void LRootWindow::ProcessMouseWheel(const PointT<int>& point, uint32_t modifiers, int32_t direction)
{
    if (mToolTipControlRCPtr)
        mToolTipControlRCPtr->ShowToolTip(false, point);
    PointT<int> local;
    RCPtr<LControl> t = mCaptureControlRCPtr ? mCaptureControlRCPtr : HitTest(point, local, true);
    if (!t)
        return;
    // Directions are 0 to 3; a negative one is as foreign as one above 3.
    RCPtr<LMouseWheelParam> p(new LMouseWheelParam(point, modifiers, direction));
    if (direction > 3 || direction < 0)
        AssertionFailure(kFile, 500);
    // Directions 0 and 1 go to OnWheel, 2 and 3 to OnWheel2. An out of range value is still
    // delivered after the assertion: -1 takes OnWheel and 4 takes OnWheel2.
    const bool vertical = direction < 2;
    const QFRESULT r = vertical ? t->OnWheel(p) : t->OnWheel2(p);
    if (r == 1 && mCurFocusedControlRCPtr)
        vertical ? mCurFocusedControlRCPtr->OnWheel(p) : mCurFocusedControlRCPtr->OnWheel2(p);
}

void LRootWindow::DispatchKeyParam(const RCPtr<LKeyParam>& key)
{
    if (mToolTipControlRCPtr)
        mToolTipControlRCPtr->ShowToolTip(false, mMousePosition);
    // Held locally because the key handler may move the focus or remove the control.
    if (RCPtr<LControl> focused = mCurFocusedControlRCPtr)
        focused->OnKey(key);
}

// Cycles the keyboard focus through the application's root windows, backwards with shift. A modal
// window keeps the focus. With no other window to go to, the focus restarts inside this one, and
// shift is passed to the root as false.
void LRootWindow::FocusNextRootWindow(const RCPtr<LKeyParam>& key)
{
    if (!IsActive()) {
        AssertionFailure(kFile, 672);
        return;
    }
    if (mOSServices && mOSServices->IsModal())
        return;
    const std::vector<LRootWindow*>& windows = GetAppRootWindows();
    if (windows.size() <= 1) {
        if (RCPtr<LControl> root = mRootControlRCPtr) {
            root->KillFocus();
            root->SetFocus((key->key.code & kKeyShift) == 0);
        }
        return;
    }
    int index = static_cast<int>(windows.size()) - 1;
    while (index >= 0 && windows[static_cast<size_t>(index)] != this)
        --index;
    const int n = static_cast<int>(windows.size());
    // Adding n before the second remainder keeps the index non-negative: with three windows, shift
    // from index 0 gives (-1 % 3 + 3) % 3 = 2, and going forward from index 2 gives 0.
    index = ((index + ((key->key.code & kKeyShift) ? -1 : 1)) % n + n) % n;
    windows[static_cast<size_t>(index)]->Activate();
}

QFRESULT LRootWindow::Activate()
{
    if (!mOSServices)
        return QF_E_FAIL;
    if (mOSServices->IsActiveWindow())
        return 1;
    mOSServices->GrabKeyboardFocus();
    return 0;
}

void LRootWindow::SetWindowRect(const RectT<int>& rect)
{
    IWindowOSServices* os = mOSServices;
    // The comparison refreshes the stored rectangle from the native window, so a move made by the
    // user is noticed too.
    if (!os || rect == GetScreenClientRect())
        return;
    os->SetWindowRect(rect);
    mClientRect = rect;
    // The root is placed in client coordinates, so it starts at 0, 0 wherever the window sits on
    // the screen.
    if (RCPtr<LControl> root = mRootControlRCPtr)
        root->SetRectangle({0, 0, double(rect.width), double(rect.height)});
}

void LRootWindow::SetTextInputActive(bool active, const RCPtr<LControl>& control, int flag)
{
    // Only activation is checked against the focus; switching text input off is passed on for any
    // control, even null.
    if (active && (!control || control != mCurFocusedControlRCPtr))
        return;
    if (mOSServices)
        mOSServices->SetTextInputActive(active, flag);
}

// Builds the mask one key at a time: control and shift held together give 0x01 | 0x08 = 0x09.
uint32_t LRootWindow::GetModifierKeys() const
{
    uint32_t bits = 0;
    if (IsAppKeyDown(17))
        bits |= 0x01;
    if (IsAppKeyDown(16))
        bits |= 0x08;
    if (IsAppKeyDown(18))
        bits |= 0x40;
    return bits;
}

int LRootWindow::CountPointersHolding(uint32_t mask) const
{
    int count = 0;
    // A pointer counts only if it holds all the buttons in the mask. With words 1 and 3 and the
    // rest 0, mask 1 gives 2 and mask 3 gives 1.
    for (uint32_t held : mPointerButtons)
        if ((held & mask) == mask)
            ++count;
    return count;
}

// Only records the request; the window is destroyed at the end of a DispatchKeyParams pass. A
// second request before then replaces the result of the first.
QFRESULT LRootWindow::RequestClose(int32_t result)
{
    if (!mOSServices)
        return QF_E_FAIL;
    mCloseResult = result;
    mCloseRequested = true;
    return 0;
}

void LRootWindow::OnCloseButton()
{
    const RCPtr<LControl> root = mRootControlRCPtr; // the close may replace it
    if (auto* dialog = dynamic_cast<LDialog*>(root.Get())) {
        dialog->Close(LDialog::kResultCancel);
        return;
    }
    RequestClose(0);
}

QFRESULT LRootWindow::QueueKeyParam(const RCPtr<LKeyParam>& key)
{
    mKeyQueue.Push(key);
    return 0;
}

bool LRootWindow::DispatchKeyParams(bool idle)
{
    RCPtr<LRootWindow> self(this); // a close may drop the last outside reference
    // Runs until the queue is empty, so a key queued by a handler is dispatched in this same pass.
    while (mKeyQueue.Capacity() > 0 && mKeyQueue.GetCount() > 0)
        DispatchKeyParam(mKeyQueue.Pop());
    const bool pending = ProcessNotifications(idle);
    // Checked last, so a close requested by a key or notification handler takes effect in the same
    // pass. If the native window was detached meanwhile, the request stays pending.
    if (mCloseRequested && mOSServices) {
        // Cleared before Destroy, so a nested pass during destruction does not destroy the window
        // twice.
        mCloseRequested = false;
        mOSServices->Destroy(mCloseResult);
    }
    return pending;
}

void LRootWindow::SuspendFocus()
{
    // Sends the hovered control its leave and hides its tip before the focus is touched.
    SetHoverControl(nullptr);
    if (RCPtr<LControl> root = mRootControlRCPtr) {
        root->SetFocus(true);
        root->KillFocus();
    }
}

// Returns the focus to the control that lost it last, provided nothing else has it and that
// control still belongs to the current root. SetRootControl forgets the last control, so after a
// new root the root itself takes the focus.
void LRootWindow::RestoreFocus()
{
    if (!mCurFocusedControlRCPtr && mLastFocusedControlRCPtr) {
        RCPtr<LControl> last = mLastFocusedControlRCPtr;
        if (last->GetTopLevelControl() == mRootControlRCPtr) {
            last->SetFocus(true);
            return;
        }
    }
    if (RCPtr<LControl> root = mRootControlRCPtr)
        root->SetFocus(true);
}

void LRootWindow::CancelCapture()
{
    // Asks the control to release rather than clearing the member here, so the control takes part
    // in giving up its capture.
    if (RCPtr<LControl> capture = mCaptureControlRCPtr)
        capture->ReleaseCapture();
}

void LRootWindow::OnClientResized(const PointT<int>&)
{
    if (RCPtr<LControl> root = mRootControlRCPtr)
        root->OnParentResized();
}

// Adjusts the proposed width and height in place. A root with a layout has its placement, then its
// minimum and then its maximum size applied; otherwise only the floor of 1 pixel holds, so 0 by
// 300 becomes 1 by 300 and returns 1.
int LRootWindow::ConstrainClientSize(int size[2])
{
    RCPtr<LControl> root = mRootControlRCPtr;
    if (root && root->GetLayout()) {
        const RectT<int> screen = GetAppScreenArea();
        const RectT<int>& client = GetScreenClientRect();
        const PointT<int> pointer = GetMousePosition();
        RectT<double> r;
        // The screen area is given relative to the client area's origin: a client area at 100, 80
        // on a screen starting at 0, 0 makes the screen start at -100, -80.
        if (LControl::CalcRectRelativeTo(root->GetLayout(), nullptr,
                                         {double(screen.x - client.x), double(screen.y - client.y),
                                          double(screen.width), double(screen.height)},
                                         {double(size[0]), double(size[1])},
                                         {double(pointer.x), double(pointer.y)}, r) < 0)
            AssertionFailure(kFile, 123);
        PointT<double> position{r.x, r.y}, extent{r.width, r.height};
        if (root->ApplyMinimumSize(position, extent) < 0)
            AssertionFailure(kFile, 132);
        if (root->ApplyMaximumSize(position, extent) < 0)
            AssertionFailure(kFile, 133);
        // Fractions are cut off, not rounded: 640.9 becomes 640, and that counts as a change from
        // a proposed 641.
        const int width = static_cast<int>(extent.x), height = static_cast<int>(extent.y);
        const int proposed[2] = {size[0], size[1]};
        size[0] = std::max(1, width);
        size[1] = std::max(1, height);
        return size[0] != proposed[0] || size[1] != proposed[1] ? 1 : 0;
    }
    const int proposed[2] = {size[0], size[1]};
    size[0] = std::max(1, size[0]);
    size[1] = std::max(1, size[1]);
    return size[0] != proposed[0] || size[1] != proposed[1] ? 1 : 0;
}

QFRESULT LRootWindow::SetCaptureControl(const RCPtr<LControl>& control)
{
    if (!control) {
        AssertionFailure(kFile, 649);
        return QF_E_INVALIDARG;
    }
    // The previous holder releases while it is still the current one, because ClearCaptureControl
    // expects to be given the current holder. Capturing the same control again skips the release.
    if (RCPtr<LControl> old = mCaptureControlRCPtr)
        if (old != control)
            old->ReleaseCapture();
    mCaptureControlRCPtr = control;
    return 0;
}

// Passing a control other than the holder raises the assertion, and the capture is cleared all the
// same.
QFRESULT LRootWindow::ClearCaptureControl(const LControl* control)
{
    if (control != mCaptureControlRCPtr.Get())
        AssertionFailure(kFile, 664);
    mCaptureControlRCPtr = nullptr;
    return 0;
}

// Only records the new control; the one that had the focus is not notified from here. Null is
// asserted but still stored.
void LRootWindow::SetFocusControl(const RCPtr<LControl>& control)
{
    if (!control)
        AssertionFailure(kFile, 622);
    mCurFocusedControlRCPtr = control;
}

void LRootWindow::OnControlUnfocused(const LControl* control)
{
    if (control != mCurFocusedControlRCPtr.Get())
        gDebugTracer.TraceLine(
            1, "LRootWindow::OnControlUnfocused: passed control: %s  mCurFocusedControlRCPtr: %s",
            control ? control->GetName().GetCString() : "Null",
            mCurFocusedControlRCPtr ? mCurFocusedControlRCPtr->GetName().GetCString() : "Null");
    // Takes the current control rather than the argument, even after a mismatch was traced. A
    // second call with nothing focused therefore overwrites the remembered control with null.
    mLastFocusedControlRCPtr = mCurFocusedControlRCPtr;
    mCurFocusedControlRCPtr = nullptr;
}

uint32_t LRootWindow::GetMouseButtons() const
{
    // An inactive native window does not know the buttons: the application does.
    if (mOSServices)
        return mOSServices->IsActiveWindow() ? static_cast<uint32_t>(mOSServices->GetMouseButtons())
                                             : GetAppMouseButtons();
    // Without a native window the pointers are combined: one holding 1 and another holding 4 give
    // 5.
    uint32_t bits = 0;
    for (uint32_t b : mPointerButtons)
        bits |= b;
    return bits;
}

void LRootWindow::ResizeClientArea(int width, int height)
{
    // Compares with the stored size without asking the native window first. The stored position is
    // kept and sent along with the new size.
    if (!mOSServices || (width == mClientRect.width && height == mClientRect.height))
        return;
    mClientRect.width = width;
    mClientRect.height = height;
    mOSServices->SetWindowRect(mClientRect);
}

PointT<int> LRootWindow::GetMousePosition() const
{
    if (!mOSServices)
        return mMousePosition;
    if (mOSServices->IsActiveWindow())
        return mOSServices->GetMousePosition();
    return mOSServices->ScreenToClient(GetAppMousePosition());
}

const void* LRootWindow::SetCursor(const void* cursor)
{
    if (!mOSServices)
        return nullptr;
    // The namespace is needed because the member GetCursor, which takes no arguments, would
    // otherwise hide the function that looks up a cursor.
    return mOSServices->SetCursor(cursor ? cursor : QF::GetCursor(UI_CURSOR_ARROW));
}

// Only swaps the stored number and returns the old one; the native window is not told.
int32_t LRootWindow::SetCursor(int32_t cursor)
{
    const int32_t previous = mCursor;
    mCursor = cursor;
    return previous;
}

// Clips the rectangle to the client area, records it for the next paint and asks the native window
// to repaint it. In a 1024 by 768 area, x -10, y 700, width 50, height 100 becomes 0, 700, 40, 68.
// A rectangle with nothing left inside is dropped.
void LRootWindow::InvalidateRect(const RectT<int>& rect)
{
    const PointT<int> size = GetClientSize();
    const int left = std::max(0, rect.x), top = std::max(0, rect.y);
    const int right = std::min(size.x, rect.x + rect.width), bottom = std::min(size.y, rect.y + rect.height);
    if (right - left <= 0 || bottom - top <= 0)
        return;
    const RectT<int> clipped{left, top, right - left, bottom - top};
    {
        std::lock_guard<std::recursive_mutex> guard(mDirtyMutex);
        mDirty.push_back(clipped);
    }
    // Outside the lock: the native window may take its own.
    if (IWindowOSServices* os = mOSServices)
        os->InvalidateRect(clipped);
}

void LRootWindow::InvalidateRegion(const RgnLight& region)
{
    for (const RgnLight::RectNode* n = region.GetFirst(); n; n = n->next)
        InvalidateRect(RectT<int>::FromCorners(n->left, n->top, n->right, n->bottom));
}

PointT<int> LRootWindow::GetClientSize()
{
    const RectT<int>& r = GetScreenClientRect();
    return {r.width, r.height};
}

// Refreshes the stored rectangle with the client area's position on the screen. If the native
// window cannot supply it, the last known one stands. The result refers to the member, so a later
// refresh changes what an earlier caller sees through it.
const RectT<int>& LRootWindow::GetScreenClientRect()
{
    if (IWindowOSServices* os = mOSServices) {
        RectT<int> client;
        if (os->GetClientRect(client) >= 0) {
            const PointT<int> origin = os->ClientToScreen({client.x, client.y});
            mClientRect = {origin.x, origin.y, client.width, client.height};
        }
    }
    return mClientRect;
}

// The renderer must exist, so callers test it first. A current context alone does not count as
// nesting: Render for a region needs one, and goes on until its own PushClip raises the state
// depth.
bool LRootWindow::DeferNestedPaint()
{
    if (!(mRendererRCPtr->GetContextDepth() > 0 && mRendererRCPtr->GetStateDepth() > 0))
        return false;
    // A paint inside a paint only asks for another.
    if (mOSServices)
        mOSServices->InvalidateClientArea();
    return true;
}

QFRESULT LRootWindow::Render(const RCPtr<LRenderContextInfo>& context)
{
    // All refusals come before the dirty rectangles are taken, so a paint that cannot run leaves
    // them for the next one.
    if (!mRendererRCPtr || !mRootControlRCPtr || DeferNestedPaint())
        return 1;
    return Render(context, TakeDirtyRegion());
}

QFRESULT LRootWindow::Render(const RCPtr<LRenderContextInfo>& context, const std::vector<RectT<int>>& dirty)
{
    if (!mRendererRCPtr || !mRootControlRCPtr || DeferNestedPaint())
        return 1;
    if (dirty.empty())
        return 1;
    RgnLight region;
    for (const auto& r : dirty)
        region.AddRect(r.x, r.y, r.Right(), r.Bottom());
    region.Optimize();
    const QFRESULT started = mRendererRCPtr->RenderStart(context);
    // A failed start returns its error at once, with no drawing and no RenderFinish.
    if (started < 0)
        return started;
    Render(region);
    return mRendererRCPtr->RenderFinish(context);
}

namespace {
// Compares the fields that drawing may change; stencils match only if they are the same object,
// not merely equal in content.
bool SameState(const RenderState& a, const RenderState& b)
{
    return a.origin == b.origin && a.clipRect == b.clipRect && a.opacity == b.opacity &&
           a.stencilApplied == b.stencilApplied && a.stencil.Get() == b.stencil.Get();
}
} // namespace

// Draws inside the overlap of the root's rectangle and the region's bounds. A root of 800 by 600
// with bounds from 700, 500 to 900, 700 leaves a clip at 700, 500 of 100 by 100. A current context
// is required; without one nothing is drawn.
void LRootWindow::Render(const RgnLight& region)
{
    RCPtr<LControl> root = mRootControlRCPtr;
    RCPtr<LRenderer> renderer = mRendererRCPtr;
    if (!root || !renderer || !region.GetFirst() || DeferNestedPaint())
        return;
    LRenderContextInfo* context = renderer->GetContextDepth() > 0 ? renderer->GetCurrentContext() : nullptr;
    if (!context)
        return;
    RectT<double> clip = root->GetRect();
    int left, top, right, bottom;
    if (region.GetBounds(left, top, right, bottom))
        clip.Intersect(RectT<double>(left, top, right - left, bottom - top));
    const RectT<double>& current = context->GetState().clipRect;
    // Written as a negated comparison so that a NaN extent also raises the assertion.
    if (!(current.width > 2.220446049250313e-16) || !(current.height > 2.220446049250313e-16))
        AssertionFailure(kFile, 878);
    const PointT<int> size = GetClientSize();
    renderer->PushClip({0, 0, double(size.x), double(size.y)}, clip, nullptr, false);
    const RenderState before = context->GetState();
    RenderUnclippedControls(root, region, false);
    // Each control has to pop the states it pushes. The copy taken before drawing must match
    // afterwards, and only the one level pushed here may remain.
    if (!SameState(before, context->GetState()))
        AssertionFailure(kFile, 889);
    if (context->GetStateDepth() != 1)
        AssertionFailure(kFile, 890);
    renderer->PopState();
}

// Draws a control, then the controls it handed back because they do not clip to their parents. The
// recursion finishes one such control with all its own unclipped ones before the next begins, so a
// higher sibling covers everything belonging to a lower one.
void LRootWindow::RenderUnclippedControls(const RCPtr<LControl>& control, const RgnLight& region,
                                          bool asUnclipped)
{
    LRenderer& renderer = *mRendererRCPtr;
    // Each level keeps its own list: a level drawn inside a level needs no copy.
    std::vector<RCPtr<LControl>> collected;
    if (control->Draw(renderer, region, collected, asUnclipped) < 0)
        AssertionFailure(kFile, 909);
    if (collected.empty())
        return;
    std::vector<size_t> order(collected.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    auto zOf = [&](size_t i) {
        const RCPtr<LLayoutDescriptor>& layout = collected[i]->GetLayout();
        return layout ? layout->mZOrder : 0;
    };
    // Sorts indices in ascending Z order, a missing layout counting as 0. The stable sort keeps
    // equal values in the order collected: Z orders 5, 0, 5 are drawn as items 1, 0, 2.
    if (order.size() > 1)
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return zOf(a) < zOf(b); });
    for (size_t i : order) {
        const RCPtr<LControl>& c = collected[i];
        PointT<double> origin{0, 0};
        if (const RCPtr<LControl>& parent = c->GetParent()) {
            const PointT<double> at = parent->GetPositionInRoot();
            const RectT<double> client = parent->GetLookRect(-1);
            // Rebuilds the parent's content origin, since drawing no longer happens inside the
            // parent. Position and look rectangle are rounded separately: 100.4 and 4 with a
            // scroll offset of 20 give 100 + 4 - 20 = 84.
            origin = {RoundToInt(at.x) + RoundToInt(client.x) - parent->GetScrollOffset().x,
                      RoundToInt(at.y) + RoundToInt(client.y) - parent->GetScrollOffset().y};
        }
        renderer.PushClip({origin.x, origin.y, 0, 0}, c->GetRect(), nullptr, false);
        if (LRenderContextInfo* context = renderer.GetCurrentContext()) {
            // Nothing drawn before (its parent's opacity, a stencil) reaches it.
            context->GetState().opacity = c->GetOpacity();
            context->GetState().stencilApplied = false;
        }
        RenderUnclippedControls(c, region, true);
        renderer.PopState();
    }
}

// Swapping under the lock empties the list in the same step, so a rectangle added by another
// thread lands either in this result or in the next one, never in both.
std::vector<RectT<int>> LRootWindow::TakeDirtyRegion()
{
    std::lock_guard<std::recursive_mutex> guard(mDirtyMutex);
    std::vector<RectT<int>> out;
    out.swap(mDirty);
    return out;
}

bool LRootWindow::IsActiveWindow() const
{
    return mOSServices && mOSServices->IsActiveWindow();
}

void LRootWindow::InvalidateAll()
{
    const PointT<int> size = GetClientSize();
    InvalidateRect({0, 0, size.x, size.y});
}

} // namespace QF
