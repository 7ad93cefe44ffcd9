/*
 * Shows status text in a child label, fed through a notification queue that the control itself
 * owns. PostStatusText queues a text, ProcessIdle drains the queue on the idle tick, and the
 * drained notification reaches OnSetStatusText through ReceiveNotification and the handler.
 * SetStatusTextNow skips the queue and writes to the label directly. Initialize opens the queue
 * and subscribes; Uninitialize and the destructor close it.
 */
#include "QFFramework/Controls/StatusBar.h"

#include "QFFramework/Application/IWindowOSServices.h"
#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/System/ClipBoard.h"

namespace QF {

namespace {
constexpr const char* kFile = "Controls/StatusBar";
constexpr const char* kSetStatusText = "NID_SET_STATUS_TEXT";
constexpr uint32_t kLatestOnly = 1;
} // namespace

LStatusBar::LStatusBar(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) {}

LStatusBar::~LStatusBar()
{
    Close();
}

QFRESULT LStatusBar::Initialize()
{
    const QFRESULT result = LControl::Initialize();
    mNotificationHandler = new LNotificationHandler<LStatusBar>(this);
    if (!mNotificationHandler)
        AssertionFailure(kFile, 34);
    // The bar is both the queue's target and the source it subscribes to, which is why
    // OnSetStatusText checks that the source is this object.
    const RCPtr<LNotificationDistributor> self(static_cast<LNotificationDistributor*>(this));
    Open(self);
    if (mNotificationHandler->Subscribe(&LStatusBar::OnSetStatusText, self,
                                        InternNotificationName(kSetStatusText), kLatestOnly) < 0)
        AssertionFailure(kFile, 36);
    SubscribeIdle();
    mLabelRCPtr = FindChildByName(String("label1"));
    // Without the label the bar stays open and subscribed; the methods that set text test
    // mLabelRCPtr and leave the text unshown.
    if (!mLabelRCPtr) {
        AssertionFailure(kFile, 44);
        return result;
    }
    const RCPtr<LStringTable> strings = mLabelRCPtr->GetStringTable();
    if (!strings || !strings->Lookup("LABEL", mDefaultText))
        AssertionFailure("ControlBase/Control.h", strings ? 545 : 543);
    return result;
}

QFRESULT LStatusBar::Uninitialize()
{
    Close();
    return LControl::Uninitialize();
}

QFRESULT LStatusBar::ApplyCreateParams()
{
    const QFRESULT result = LControl::ApplyCreateParams();
    SetNotFocusable(true); // whatever the skin says
    return result;
}

QFRESULT LStatusBar::OnCreated()
{
    mShownHeight = GetRect().height;
    return 0;
}

void LStatusBar::ProcessIdle()
{
    ProcessNotifications(false);
}

void LStatusBar::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                     const ConstRCPtr<LNotification>& notification)
{
    // Until the control is created, notifications go straight to the base class. Afterwards the
    // handler comes first, and the base sees only what it did not take.
    if (IsCreated() && mNotificationHandler && notification &&
        mNotificationHandler->Handle(source, notification))
        return;
    LControl::ReceiveNotification(source, notification);
}

QFRESULT LStatusBar::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    if (mNotificationHandler)
        mNotificationHandler->Remove(distributor, InternNotificationName(name));
    return LControl::Unsubscribe(distributor, name);
}

QFRESULT LStatusBar::PostStatusText(const String& text)
{
    return LNotificationQueue::Post(kSetStatusText, RCPtr<LRefCountedObject>(new LWrapperStringable<String>(text)));
}

QFRESULT LStatusBar::SetStatusTextNow(const String& text)
{
    // Drains the queue before the new text is set; otherwise a text posted earlier would replace
    // this one at the next idle tick.
    ProcessNotifications(false);
    if (mLabelRCPtr)
        mLabelRCPtr->SetText(text);
    if (const RCPtr<LRootWindow>& window = GetRootWindow()) {
        const PointT<int> size = window->GetClientSize();
        // The whole client area is marked before RepaintWindow, so the new text appears without
        // waiting for the idle tick.
        window->InvalidateRect({0, 0, size.x, size.y});
        if (IWindowOSServices* os = window->GetOSServices())
            os->RepaintWindow();
    }
    return 0;
}

NotificationHandlerResultCode LStatusBar::OnSetStatusText(const RCPtr<LNotificationDistributor>& source,
                                                          const ConstRCPtr<LNotification>& notification)
{
    if (source.Get() != static_cast<LNotificationDistributor*>(this))
        AssertionFailure(kFile, 119);
    // A payload of another type gives null here and leaves the label as it was.
    auto* text = dynamic_cast<const LWrapperStringable<String>*>(notification->GetPayload().Get());
    if (mLabelRCPtr && text)
        mLabelRCPtr->SetText(static_cast<const String&>(*text));
    return 1;
}

} // namespace QF
