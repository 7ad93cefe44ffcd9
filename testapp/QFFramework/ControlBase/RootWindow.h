#pragma once

// Least form of the root window until its own issue lands: the root of one
// control tree and its window's side: a distributor and a queue targeting
// itself, hit testing, hover, capture, focus, pointer buttons, keys, the
// window's hot keys and the dirty rectangles the controls invalidate.

#include "Application/IWindowOSServices.h"
#include "ControlBase/Control.h"

#include <mutex>
#include <vector>

namespace QF {

class LRootWindow : public LNotificationDistributor, public LNotificationQueue
{
public:
    // The window opens its queue on itself, counted as a contained reference.
    static RCPtr<LRootWindow> Create(IWindowOSServices* osServices = nullptr);
    ~LRootWindow() override;
    QFRESULT RemoveContainedReferences() override;

    QFRESULT SetRootControl(const RCPtr<LControl>& control);
    const RCPtr<LControl>& GetRootControl() const { return mRootControlRCPtr; }

    virtual RCPtr<LControl> HitTest(const PointT<int>& point, PointT<int>& local, bool updateHover);
    QFRESULT SetHoverControl(const RCPtr<LControl>& control);
    const RCPtr<LControl>& GetHoverControl() const { return mHoverControlRCPtr; }

    void ProcessMouseMove(const PointT<int>& point, uint32_t modifiers, int32_t pointerIndex);
    int32_t ProcessMouseButton(int type, int32_t button, uint32_t modifiers, const PointT<int>& point,
                               int32_t pointerIndex);
    void ProcessMouseWheel(const PointT<int>& point, uint32_t modifiers, int32_t direction);
    void DispatchKeyParam(const RCPtr<LKeyParam>& key);
    bool DispatchKeyParams(bool idle) { return ProcessNotifications(idle); }
    void FocusNextRootWindow(const RCPtr<LKeyParam>& key);

    QFRESULT SetCaptureControl(const RCPtr<LControl>& control);
    QFRESULT ClearCaptureControl(const LControl* control);
    const RCPtr<LControl>& GetCaptureControl() const { return mCaptureControlRCPtr; }
    void SetFocusControl(const RCPtr<LControl>& control);
    void OnControlUnfocused(const LControl* control);
    const RCPtr<LControl>& GetFocusedControl() const { return mCurFocusedControlRCPtr; }
    const RCPtr<LControl>& GetLastFocusedControl() const { return mLastFocusedControlRCPtr; }

    // Pointer buttons held (1 left, 2 middle, 4 right) over all pointers.
    uint32_t GetMouseButtons() const;
    PointT<int> GetMousePosition() const { return mMousePosition; }
    PointT<int> GetClientSize() const { return {mClientRect.width, mClientRect.height}; }
    const RectT<int>& GetScreenClientRect() const { return mClientRect; }
    void SetClientRect(const RectT<int>& rect) { mClientRect = rect; }
    // The top-level control's new size, keeping the client area's place on
    // the screen; only a native window changes size.
    void ResizeClientArea(int width, int height);
    bool IsActive() const { return true; }
    // False without a native window, else the native window's answer.
    bool IsActiveWindow() const;
    // Records a deferred close of the native window (carried out by its owner).
    virtual void RequestClose() { mCloseRequested = true; }
    bool IsCloseRequested() const { return mCloseRequested; }
    void InvalidateAll();
    // Re-evaluate the control under the pointer after scrolling.
    bool RehoversAfterScroll() const { return mRehoverAfterScroll; }
    void SetRehoverAfterScroll(bool on) { mRehoverAfterScroll = on; }
    int32_t SetCursor(int32_t cursor);
    int32_t GetCursor() const { return mCursor; }
    // A cursor by the application's name ("UI_CURSOR_DROP_MOVE"; empty: the default).
    String SetNamedCursor(const String& name)
    {
        const String previous = mCursorName;
        mCursorName = name;
        return previous;
    }
    const String& GetCursorName() const { return mCursorName; }

    LGlobalHotKeyManager& GetHotKeys() { return *mGlobalHotKeyManagerRCPtr; }

    // Invalidated window areas, in whole pixels of root coordinates.
    void InvalidateRect(const RectT<int>& rect);
    std::vector<RectT<int>> TakeDirtyRegion();
    IWindowOSServices* GetOSServices() const { return mOSServices; }
    // The native window is going away.
    void DetachOSServices() { mOSServices = nullptr; }

    void SetRenderer(const RCPtr<LRenderer>& renderer) { mRendererRCPtr = renderer; }
    const RCPtr<LRenderer>& GetRenderer() const { return mRendererRCPtr; }
    // One paint: the dirty rectangles taken, the root control drawn into the
    // context, then the controls that do not clip to their parents on top.
    // 1 when nothing was dirty.
    QFRESULT Render(const RCPtr<LRenderContextInfo>& context);

protected:
    explicit LRootWindow(IWindowOSServices* osServices);
    // The queue, hot keys and registration of a new window (of a subclass too).
    static RCPtr<LRootWindow> Setup(RCPtr<LRootWindow> window);

private:
    RCPtr<LRenderer> mRendererRCPtr;
    IWindowOSServices* mOSServices;
    RectT<int> mClientRect{0, 0, 1024, 768};
    RCPtr<LControl> mRootControlRCPtr;
    std::mutex mDirtyMutex;
    std::vector<RectT<int>> mDirty;
    uint32_t mDoubleClickButtons = 0;
    RCPtr<LGlobalHotKeyManager> mGlobalHotKeyManagerRCPtr;
    RCPtr<LControl> mCurFocusedControlRCPtr;
    RCPtr<LControl> mLastFocusedControlRCPtr;
    RCPtr<LControl> mHoverControlRCPtr;
    RCPtr<LControl> mToolTipControlRCPtr;
    RCPtr<LControl> mCaptureControlRCPtr;
    uint32_t mPointerButtons[10] = {};
    PointT<int> mMousePosition;
    bool mRehoverAfterScroll = false;
    int32_t mCursor = 0;
    String mCursorName;
    bool mCloseRequested = false;
};

} // namespace QF
