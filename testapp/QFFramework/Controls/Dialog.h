#pragma once

// The top-level control of a dialog window. The standard buttons found among
// its children by name turn a click into a dialog result; listeners of
// "NID_DIALOG_CLOSING" may veto the close, otherwise the root window closes
// with that result at its next pass. The window's close button counts as
// Cancel. No class key of the framework makes one: the application
// registers its own.

#include "QFFramework/Controls/ScrollView.h"
#include "QFFramework/Notification/NotificationHandler.h"

namespace QF {

// The payload of "NID_DIALOG_CLOSING": a receiver sets mCancel to keep the
// dialog open.
class LCancelArgs : public virtual LRefCountedObject
{
public:
    bool mCancel = false;
};

class LDialog : public LScrollView
{
public:
    // The results of the standard buttons; Cancel is also the window's close button.
    enum Result : int32_t
    {
        kResultNone = 0,
        kResultOK = 1,
        kResultCancel = 2,
        kResultAbort = 3,
        kResultRetry = 4,
        kResultIgnore = 5,
        kResultYes = 6,
        kResultNo = 7,
    };

    LDialog(const RCPtr<LControl>& parent, const String& name);
    ~LDialog() override;

    QFRESULT Initialize() override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

    // Opens the dialog in a top-level window of its own (style 1: with a
    // close button); the application's result.
    virtual QFRESULT Show();
    // A close went through (nobody vetoed it).
    virtual void OnClosed() {}

    // "NID_DIALOG_CLOSING", and unless a receiver cancels, the window's
    // close with the result, "NID_DIALOG_CLOSED" and OnClosed. A vetoed
    // result stays as the last one asked for.
    void Close(int32_t result);
    // The result of the last close asked for (0: none yet).
    int32_t GetResult() const { return mResult; }

    // The result of a standard button's name; 0 for any other name.
    static int32_t ResultOfButton(const String& name);

    NotificationHandlerResultCode OnButtonClicked(const RCPtr<LNotificationDistributor>& source,
                                                  const ConstRCPtr<LNotification>& n);

private:
    RCPtr<LNotificationHandler<LDialog>> mDialogHandlerRCPtr;
    int32_t mResult = kResultNone;
};

} // namespace QF
