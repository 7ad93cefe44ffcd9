#include "ControlBase/RootWindow.h"

#include "Application/FrameworkAppServices.h"
#include "Application/IWindowOSServices.h"
#include "Debug/DebugTracer.h"

namespace QF {

namespace {
constexpr const char* kFile = "ControlBase/RootWindow";
}

LRootWindow::LRootWindow(IWindowOSServices* osServices) : mOSServices(osServices) {}

RCPtr<LRootWindow> LRootWindow::Create(IWindowOSServices* osServices)
{
    return Setup(RCPtr<LRootWindow>(new LRootWindow(osServices)));
}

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

QFRESULT LRootWindow::RemoveContainedReferences()
{
    UnregisterAppRootWindow(this);
    RemoveAllClients();
    mOSServices = nullptr;
    SetRootControl(nullptr);
    Close();
    mGlobalHotKeyManagerRCPtr = nullptr;
    mRendererRCPtr = nullptr;
    AdjustContainedRefCount(-2);
    return LRefCountedObject::RemoveContainedReferences();
}

QFRESULT LRootWindow::SetRootControl(const RCPtr<LControl>& control)
{
    mCurFocusedControlRCPtr = nullptr;
    mLastFocusedControlRCPtr = nullptr;
    mHoverControlRCPtr = nullptr;
    mCaptureControlRCPtr = nullptr;
    if (mRootControlRCPtr) {
        RCPtr<LControl> old = mRootControlRCPtr;
        AdjustContainedRefCount(-1);
        mRootControlRCPtr = nullptr;
        old->OnDetachedFromRootWindow();
        mGlobalHotKeyManagerRCPtr->RemoveAll();
    }
    if (!control)
        return 0;
    mRootControlRCPtr = control;
    if (RCPtr<LStringTable> table = control->GetStringTable())
        mGlobalHotKeyManagerRCPtr->RegisterHotKeys(table, "GHK");
    if (!control->GetRootWindow())
        control->SetRootWindow(RCPtr<LRootWindow>(this));
    control->FillClientArea();
    if (!mCurFocusedControlRCPtr)
        control->SetFocus(true);
    AdjustContainedRefCount(+1);
    InvalidateRect({0, 0, mClientRect.width, mClientRect.height});
    return 0;
}

RCPtr<LControl> LRootWindow::HitTest(const PointT<int>& point, PointT<int>& local, bool updateHover)
{
    local = {0, 0};
    if (!mRootControlRCPtr)
        return nullptr;
    const RectT<double>& r = mRootControlRCPtr->GetRect();
    const PointT<int> p{point.x - RoundToInt(r.x), point.y - RoundToInt(r.y)};
    int32_t z = INT32_MIN;
    RCPtr<LControl> hit = mRootControlRCPtr->ControlFromPoint(p, true, local, z);
    if (updateHover)
        SetHoverControl(hit);
    return hit;
}

QFRESULT LRootWindow::SetHoverControl(const RCPtr<LControl>& control)
{
    RCPtr<LControl> c = control;
    if (mCaptureControlRCPtr && c != mCaptureControlRCPtr)
        c = nullptr;
    if (c == mHoverControlRCPtr)
        return 0;
    RCPtr<LControl> candidate;
    if (c && c != mCaptureControlRCPtr && !c->GetToolTipText().IsEmpty())
        candidate = c;
    if (candidate != mToolTipControlRCPtr) {
        if (mToolTipControlRCPtr)
            mToolTipControlRCPtr->ShowToolTip(false, mMousePosition);
        mToolTipControlRCPtr = candidate;
        if (candidate)
            candidate->ShowToolTip(true, mMousePosition);
    }
    RCPtr<LControl> old = mHoverControlRCPtr;
    mHoverControlRCPtr = c;
    if (old && (old->GetParent() || old->GetRootWindow()))
        old->OnMouseLeave();
    if (c)
        c->OnMouseEnter();
    return 0;
}

void LRootWindow::ProcessMouseMove(const PointT<int>& point, uint32_t modifiers, int32_t pointerIndex)
{
    mMousePosition = point;
    gDebugTracer.TraceLine(6, "location - %d, %d - ", point.x, point.y);
    PointT<int> local;
    if (RCPtr<LControl> capture = mCaptureControlRCPtr) {
        HitTest(point, local, true);
        const PointT<double> origin = capture->GetPositionInRoot();
        capture->OnMouseMove(LPointWithModifiersParam::Create(
            {point.x - RoundToInt(origin.x), point.y - RoundToInt(origin.y)}, modifiers, pointerIndex));
        return;
    }
    if (RCPtr<LControl> hit = HitTest(point, local, true))
        hit->OnMouseMove(LPointWithModifiersParam::Create(local, modifiers, pointerIndex));
}

int32_t LRootWindow::ProcessMouseButton(int type, int32_t button, uint32_t modifiers,
                                        const PointT<int>& point, int32_t pointerIndex)
{
    if (point != mMousePosition)
        ProcessMouseMove(point, modifiers, pointerIndex);
    if (mToolTipControlRCPtr)
        mToolTipControlRCPtr->ShowToolTip(false, point);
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
        mDoubleClickButtons &= ~static_cast<uint32_t>(button);
        t->OnMouseDown(p);
        return 0;
    }
    if (type == 1) {
        if (pointerIndex >= 0 && pointerIndex <= 9)
            mPointerButtons[pointerIndex] &= ~static_cast<uint32_t>(button);
        else
            AssertionFailure(kFile, 340);
        RCPtr<LControl> capture = mCaptureControlRCPtr;
        if (!capture || !validButton)
            return 0;
        target(local);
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
    mDoubleClickButtons |= static_cast<uint32_t>(button);
    t->OnMouseDown(p);
    return 0;
}

void LRootWindow::ProcessMouseWheel(const PointT<int>& point, uint32_t modifiers, int32_t direction)
{
    if (mToolTipControlRCPtr)
        mToolTipControlRCPtr->ShowToolTip(false, point);
    PointT<int> local;
    RCPtr<LControl> t = mCaptureControlRCPtr ? mCaptureControlRCPtr : HitTest(point, local, true);
    if (!t)
        return;
    RCPtr<LMouseWheelParam> p(new LMouseWheelParam(point, modifiers, direction));
    if (direction > 3)
        AssertionFailure(kFile, 500);
    const bool vertical = direction < 2;
    const QFRESULT r = vertical ? t->OnWheel(p) : t->OnWheel2(p);
    if (r == 1 && mCurFocusedControlRCPtr)
        vertical ? mCurFocusedControlRCPtr->OnWheel(p) : mCurFocusedControlRCPtr->OnWheel2(p);
}

void LRootWindow::DispatchKeyParam(const RCPtr<LKeyParam>& key)
{
    if (mToolTipControlRCPtr)
        mToolTipControlRCPtr->ShowToolTip(false, mMousePosition);
    if (RCPtr<LControl> focused = mCurFocusedControlRCPtr)
        focused->OnKey(key);
}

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
    index = ((index + ((key->key.code & kKeyShift) ? -1 : 1)) % n + n) % n;
    if (IWindowOSServices* os = windows[static_cast<size_t>(index)]->mOSServices)
        os->GrabKeyboardFocus();
}

QFRESULT LRootWindow::SetCaptureControl(const RCPtr<LControl>& control)
{
    if (!control) {
        AssertionFailure(kFile, 649);
        return QF_E_INVALIDARG;
    }
    if (RCPtr<LControl> old = mCaptureControlRCPtr)
        if (old != control)
            old->ReleaseCapture();
    mCaptureControlRCPtr = control;
    return 0;
}

QFRESULT LRootWindow::ClearCaptureControl(const LControl* control)
{
    if (control != mCaptureControlRCPtr.Get())
        AssertionFailure(kFile, 664);
    mCaptureControlRCPtr = nullptr;
    return 0;
}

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
    mLastFocusedControlRCPtr = mCurFocusedControlRCPtr;
    mCurFocusedControlRCPtr = nullptr;
}

uint32_t LRootWindow::GetMouseButtons() const
{
    if (mOSServices)
        return static_cast<uint32_t>(mOSServices->GetMouseButtons());
    uint32_t bits = 0;
    for (uint32_t b : mPointerButtons)
        bits |= b;
    return bits;
}

void LRootWindow::ResizeClientArea(int width, int height)
{
    if (!mOSServices || (width == mClientRect.width && height == mClientRect.height))
        return;
    mClientRect.width = width;
    mClientRect.height = height;
    mOSServices->SetWindowRect(mClientRect);
}

int32_t LRootWindow::SetCursor(int32_t cursor)
{
    const int32_t previous = mCursor;
    mCursor = cursor;
    return previous;
}

void LRootWindow::InvalidateRect(const RectT<int>& rect)
{
    if (rect.width <= 0 || rect.height <= 0)
        return;
    std::lock_guard<std::mutex> guard(mDirtyMutex);
    mDirty.push_back(rect);
}

QFRESULT LRootWindow::Render(const RCPtr<LRenderContextInfo>& context)
{
    const std::vector<RectT<int>> dirty = TakeDirtyRegion();
    if (dirty.empty() || !mRendererRCPtr || !mRootControlRCPtr)
        return 1;
    RgnLight region;
    for (const auto& r : dirty)
        region.AddRect(r.x, r.y, r.Right(), r.Bottom());
    region.Optimize();
    const QFRESULT started = mRendererRCPtr->RenderStart(context);
    if (started < 0)
        return started;
    std::vector<RCPtr<LControl>> overflow;
    RCPtr<LControl> root = mRootControlRCPtr;
    root->Draw(*mRendererRCPtr, region, overflow, !root->GetLayout() || !root->GetLayout()->mClipToParent);
    for (size_t i = 0; i < overflow.size(); ++i) {
        RCPtr<LControl> c = overflow[i];
        const RCPtr<LControl>& parent = c->GetParent();
        const PointT<double> origin = parent ? parent->GetContentOriginInRoot() : PointT<double>(0, 0);
        mRendererRCPtr->PushState();
        mRendererRCPtr->Translate({double(RoundToInt(origin.x)), double(RoundToInt(origin.y))});
        if (LRenderContextInfo* current = mRendererRCPtr->GetCurrentContext()) {
            current->GetState().clipRect.x -= RoundToInt(origin.x);
            current->GetState().clipRect.y -= RoundToInt(origin.y);
        }
        c->Draw(*mRendererRCPtr, region, overflow, true);
        mRendererRCPtr->PopState();
    }
    return mRendererRCPtr->RenderFinish(context);
}

std::vector<RectT<int>> LRootWindow::TakeDirtyRegion()
{
    std::lock_guard<std::mutex> guard(mDirtyMutex);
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
