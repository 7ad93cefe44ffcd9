#pragma once

#include "QFFramework/Notification/NotificationDistributor.h"
#include "QFFramework/Notification/NotificationHandler.h"
#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Storage/StringT.h"

namespace QF {

class LControl;

// A counted value that prints as text; the clipboard's text data.
template <class P> class LWrapperStringable : public LWrapper<P>
{
public:
    LWrapperStringable() = default;
    explicit LWrapperStringable(const P& value) : LWrapper<P>(value) {}
    String ToString() const override { return String(static_cast<const P&>(*this)); }
};

// Turns the edit requests into edit operations on the focused control and
// holds the clipboard data, mirroring text into the system clipboard.
// Operation codes: 0 delete, 1 cut, 2 copy, 3 paste.
class LClipboard : public LNotificationClient
{
public:
    static RCPtr<LClipboard> Create();
    ~LClipboard() override;

    QFRESULT Initialize();
    bool IsActive() const { return mActive; }

    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

    // Whether the focused control's edit target agrees (false without an
    // active window or target); needs no clipboard of its own.
    static bool CanPerformEditOnFocus(int32_t operation);
    int32_t PerformEditOnFocus(int32_t operation);
    int32_t SetData(const RCPtr<LRefCountedObject>& data);
    RCPtr<LRefCountedObject> GetData();

    // The handler's result for the last notification (0: not handled).
    NotificationHandlerResultCode GetLastResult() const { return mLastResult; }

private:
    LClipboard() = default;
    static RCPtr<LControl> FindEditTarget();
    NotificationHandlerResultCode OnCut(const RCPtr<LNotificationDistributor>&,
                                        const ConstRCPtr<LNotification>&);
    NotificationHandlerResultCode OnCopy(const RCPtr<LNotificationDistributor>&,
                                         const ConstRCPtr<LNotification>&);
    NotificationHandlerResultCode OnPaste(const RCPtr<LNotificationDistributor>&,
                                          const ConstRCPtr<LNotification>&);
    NotificationHandlerResultCode OnDelete(const RCPtr<LNotificationDistributor>&,
                                           const ConstRCPtr<LNotification>&);

    RCPtr<LNotificationHandler<LClipboard>> mNotificationHandler;
    RCPtr<LRefCountedObject> mData;
    bool mActive = false;
    NotificationHandlerResultCode mLastResult = 0;
};

} // namespace QF
