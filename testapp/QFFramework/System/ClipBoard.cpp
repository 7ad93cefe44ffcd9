/*
 * Routes cut, copy, paste and delete requests from the default notification center to the focused
 * control, and holds the last clipboard object. Initialize subscribes the four handlers and then
 * sets mActive; ReceiveNotification dispatches only while that flag is set. Each handler passes
 * its operation code to PerformEditOnFocus, which looks up the target at that moment. SetData and
 * GetData form a separate path between mData and the system clipboard.
 */
#include "QFFramework/System/ClipBoard.h"

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/ControlBase/Control.h"
#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/DisplayPort/Clipboard.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "QFFramework/ObjectBase/Assert.h"

#include <stdexcept>

namespace QF {

namespace {
constexpr const char* kFile = "System/ClipBoard";
}

RCPtr<LClipboard> LClipboard::Create()
{
    RCPtr<LClipboard> clipboard(new LClipboard);
    if (!clipboard)
        AssertionFailure(kFile, 21);
    return clipboard;
}

LClipboard::~LClipboard()
{
    mData = nullptr;
    mNotificationHandler = nullptr;
}

// A std::exception from any step ends in QF_E_FAIL with mActive still false. Subscriptions made
// before the failing one are not undone here, but ReceiveNotification ignores what they deliver.
QFRESULT LClipboard::Initialize()
{
    try {
        mNotificationHandler = new LNotificationHandler<LClipboard>(this);
        const RCPtr<LNotificationDistributor> centre(GetDefaultNotificationCenter().Get());
        struct Entry
        {
            LNotificationHandler<LClipboard>::Method method;
            const char* name;
            int line;
        };
        const Entry entries[] = {{&LClipboard::OnCut, "NID_EDIT_CUT_REQ", 41},
                                 {&LClipboard::OnCopy, "NID_EDIT_COPY_REQ", 42},
                                 {&LClipboard::OnPaste, "NID_EDIT_PASTE_REQ", 43},
                                 {&LClipboard::OnDelete, "NID_EDIT_DELETE_REQ", 44}};
        for (const Entry& entry : entries) {
            const QFRESULT r = mNotificationHandler->Subscribe(entry.method, centre, entry.name);
            if (r < 0)
                ThrowFailedResult(r, kFile, entry.line);
        }
    } catch (const std::exception&) {
        AssertionFailure(kFile, 51);
        return QF_E_FAIL;
    }
    mActive = true;
    return 0;
}

void LClipboard::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                     const ConstRCPtr<LNotification>& notification)
{
    // Reset first, so a notification that is not dispatched reads as 0 and not as the previous
    // result.
    mLastResult = 0;
    if (mNotificationHandler && mActive && notification)
        mLastResult = mNotificationHandler->Handle(source, notification);
}

QFRESULT LClipboard::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    if (mNotificationHandler)
        mNotificationHandler->Remove(distributor, name);
    return LNotificationClient::Unsubscribe(distributor, name);
}

// Goes from the active root window to its focused control and on to the control that one names for
// edit commands. A null at any step, or a target without edit support, gives null.
RCPtr<LControl> LClipboard::FindEditTarget()
{
    LRootWindow* window = GetAppActiveRootWindow();
    if (!window)
        return nullptr;
    const RCPtr<LControl> start = window->GetFocusedControl();
    if (!start)
        return nullptr;
    RCPtr<LControl> target = start->GetEditCommandTarget();
    if (!target || !target->SupportsEditCommands())
        return nullptr;
    return target;
}

bool LClipboard::CanPerformEditOnFocus(int32_t operation)
{
    const RCPtr<LControl> target = FindEditTarget();
    return target && target->CanPerformEdit(operation);
}

// 1 also means that nothing was tried, because there is no target or it refuses the operation.
// Callers need not ask CanPerformEditOnFocus first.
int32_t LClipboard::PerformEditOnFocus(int32_t operation)
{
    const RCPtr<LControl> target = FindEditTarget();
    if (!target || !target->CanPerformEdit(operation))
        return 1;
    return target->PerformEdit(operation);
}

// Any object is kept in mData, but only wrapped text is copied to the system clipboard; null or
// another type leaves that clipboard alone.
int32_t LClipboard::SetData(const RCPtr<LRefCountedObject>& data)
{
    mData = data;
    if (auto* text = dynamic_cast<LWrapperStringable<String>*>(data.Get()))
        Port::CopyTextToClipboard(static_cast<const String&>(*text).GetCString());
    return 0;
}

// Reads the system clipboard on each call and replaces what SetData stored, so text copied in
// other programs is seen too.
RCPtr<LRefCountedObject> LClipboard::GetData()
{
    const std::string text = Port::GetTextFromClipboard();
    mData = RCPtr<LRefCountedObject>(new LWrapperStringable<String>(String(text.c_str())));
    return mData;
}

// Returns 1 even when PerformEditOnFocus did nothing, as do the other three handlers.
NotificationHandlerResultCode LClipboard::OnCut(const RCPtr<LNotificationDistributor>&,
                                                const ConstRCPtr<LNotification>&)
{
    PerformEditOnFocus(1);
    return 1;
}

NotificationHandlerResultCode LClipboard::OnCopy(const RCPtr<LNotificationDistributor>&,
                                                 const ConstRCPtr<LNotification>&)
{
    PerformEditOnFocus(2);
    return 1;
}

NotificationHandlerResultCode LClipboard::OnPaste(const RCPtr<LNotificationDistributor>&,
                                                  const ConstRCPtr<LNotification>&)
{
    PerformEditOnFocus(3);
    return 1;
}

NotificationHandlerResultCode LClipboard::OnDelete(const RCPtr<LNotificationDistributor>&,
                                                   const ConstRCPtr<LNotification>&)
{
    PerformEditOnFocus(0);
    return 1;
}

} // namespace QF
