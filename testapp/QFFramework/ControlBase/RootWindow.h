#pragma once

// The root of one control tree and its native window's side: a distributor
// and a queue targeting itself, hit testing, hover, capture, focus, pointer
// buttons, queued keys, the window's hot keys, a deferred close, and the
// dirty region the controls invalidate and the paint draws.

#include "QFFramework/Application/IWindowOSServices.h"
#include "QFFramework/ControlBase/Control.h"
#include "QFFramework/Utilities/Storage/RCPtrQueue.h"
#include "QFFramework/Utilities/Threading/Mutex.h"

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
    // The factory builds the named top-level control for this window; an
    // empty name (or one the skin lacks) leaves the window without a root.
    QFRESULT SetRootControlByName(const String& name);

    virtual RCPtr<LControl> HitTest(const PointT<int>& point, PointT<int>& local, bool updateHover);
    QFRESULT SetHoverControl(const RCPtr<LControl>& control);
    const RCPtr<LControl>& GetHoverControl() const { return mHoverControlRCPtr; }
    const RCPtr<LControl>& GetToolTipControl() const { return mToolTipControlRCPtr; }

    void ProcessMouseMove(const PointT<int>& point, uint32_t modifiers, int32_t pointerIndex);
    int32_t ProcessMouseButton(int type, int32_t button, uint32_t modifiers, const PointT<int>& point,
                               int32_t pointerIndex);
    void ProcessMouseWheel(const PointT<int>& point, uint32_t modifiers, int32_t direction);
    void DispatchKeyParam(const RCPtr<LKeyParam>& key);
    // One periodic pass: queued keys, then posted notifications (and
    // "NID_IDLE" when idle), then a pending close. True while notifications remain.
    bool DispatchKeyParams(bool idle);
    QFRESULT QueueKeyParam(const RCPtr<LKeyParam>& key);
    int32_t GetQueuedKeyCount() const { return mKeyQueue.GetCount(); }
    void FocusNextRootWindow(const RCPtr<LKeyParam>& key);
    // Focus kept aside around a skin change.
    void SuspendFocus();
    void RestoreFocus();
    void CancelCapture();
    // The client area changed size: the root control places itself again.
    void OnClientResized(const PointT<int>& size);
    // The root control's placement applied to a proposed client size; 1
    // when the size changed (never below 1 pixel).
    int ConstrainClientSize(int size[2]);
    // 1 already active, 0x80000008 without a native window, else 0 once the
    // native window was asked for the keyboard focus.
    QFRESULT Activate();
    // Moves and sizes the native window (client area on the screen); the root
    // control takes the new size. Nothing without a native window or change.
    void SetWindowRect(const RectT<int>& rect);
    // Activating needs the control to hold the focus.
    void SetTextInputActive(bool active, const RCPtr<LControl>& control, int flag);
    // Control (0x01), shift (0x08) and alt (0x40) from the application's key state.
    uint32_t GetModifierKeys() const;
    // How many of the ten pointers hold every button of the mask (0: all ten).
    int CountPointersHolding(uint32_t mask) const;

    QFRESULT SetCaptureControl(const RCPtr<LControl>& control);
    QFRESULT ClearCaptureControl(const LControl* control);
    const RCPtr<LControl>& GetCaptureControl() const { return mCaptureControlRCPtr; }
    void SetFocusControl(const RCPtr<LControl>& control);
    void OnControlUnfocused(const LControl* control);
    const RCPtr<LControl>& GetFocusedControl() const { return mCurFocusedControlRCPtr; }
    const RCPtr<LControl>& GetLastFocusedControl() const { return mLastFocusedControlRCPtr; }

    // Buttons held (1 left, 2 middle, 4 right): the native window's while it
    // is active, else the application's; without one, over all pointers.
    uint32_t GetMouseButtons() const;
    // The pointer in client coordinates: the native window's while it is
    // active, else the application's screen position converted by it;
    // without a native window (tests drive the tree) the last pointer event's.
    PointT<int> GetMousePosition() const;
    // Where the last pointer event reached this window.
    const PointT<int>& GetLastPointerPosition() const { return mMousePosition; }
    // With a native window the client rectangle is refreshed from it first.
    PointT<int> GetClientSize();
    const RectT<int>& GetScreenClientRect();
    void SetClientRect(const RectT<int>& rect) { mClientRect = rect; }
    // The top-level control's new size, keeping the client area's place on
    // the screen; only a native window changes size.
    void ResizeClientArea(int width, int height);
    // Without a native window (tests drive the tree directly) the window
    // counts as active; with one, the native window's answer.
    bool IsActive() const { return !mOSServices || mOSServices->IsActiveWindow(); }
    // False without a native window, else the native window's answer.
    bool IsActiveWindow() const;
    // A deferred close with the result handed to the native window at the
    // next DispatchKeyParams; 0x80000008 (nothing pending) without one.
    QFRESULT RequestClose(int32_t result);
    // The close button of a window other than the application's main
    // window: a dialog's Cancel (which listeners may veto), else a close with 0.
    void OnCloseButton();
    virtual void RequestClose() { RequestClose(0); }
    bool IsCloseRequested() const { return mCloseRequested; }
    void InvalidateAll();
    void InvalidateRegion(const RgnLight& region);
    // Re-evaluate the control under the pointer after scrolling.
    bool RehoversAfterScroll() const { return mRehoverAfterScroll; }
    void SetRehoverAfterScroll(bool on) { mRehoverAfterScroll = on; }
    int32_t SetCursor(int32_t cursor);
    // The native window's cursor (null: the application's "UI_CURSOR_ARROW");
    // the one it replaced, null without a native window.
    const void* SetCursor(const void* cursor);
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

    // Invalidated window areas, in whole pixels of client coordinates,
    // clipped to the client area; the native window is asked to repaint.
    void InvalidateRect(const RectT<int>& rect);
    std::vector<RectT<int>> TakeDirtyRegion();
    IWindowOSServices* GetOSServices() const { return mOSServices; }
    // The native window is going away.
    void DetachOSServices() { mOSServices = nullptr; }

    void SetRenderer(const RCPtr<LRenderer>& renderer) { mRendererRCPtr = renderer; }
    const RCPtr<LRenderer>& GetRenderer() const { return mRendererRCPtr; }
    // One paint into a context: the dirty rectangles taken and drawn. 1 when
    // nothing was dirty or a paint is already under way.
    QFRESULT Render(const RCPtr<LRenderContextInfo>& context);
    // The same for rectangles already taken (the native window's paint).
    QFRESULT Render(const RCPtr<LRenderContextInfo>& context, const std::vector<RectT<int>>& dirty);
    // Draws the region into the renderer's current context: the root control
    // and what clips to it, then the controls that do not clip to their
    // parents on top, level by level in ascending Z order. A paint inside a
    // paint draws nothing and asks for a full repaint.
    void Render(const RgnLight& region);
    // One level of the pass: the control, then the unclipped controls it hands back.
    void RenderUnclippedControls(const RCPtr<LControl>& control, const RgnLight& region, bool asUnclipped);

protected:
    explicit LRootWindow(IWindowOSServices* osServices);
    // The queue, hot keys and registration of a new window (of a subclass too).
    static RCPtr<LRootWindow> Setup(RCPtr<LRootWindow> window);

private:
    // True, with a repaint of the whole window asked for, while a render is under way.
    bool DeferNestedPaint();

    RCPtr<LRenderer> mRendererRCPtr;
    IWindowOSServices* mOSServices;
    RectT<int> mClientRect{0, 0, 1024, 768};
    RCPtr<LControl> mRootControlRCPtr;
    std::recursive_mutex mDirtyMutex;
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
    int32_t mCloseResult = 0;
    Mutex mKeyQueueMutex;
    RCPtrQueue<LKeyParam> mKeyQueue{&mKeyQueueMutex};
};

} // namespace QF
