#pragma once

// One toggle button per audio output and one that switches them all; the
// selection is a 32-bit mask, announced after every change the operator makes.

#include "QFFramework/Controls/Button.h"
#include "QFFramework/Controls/Panel.h"
#include "QFFramework/Notification/NotificationHandler.h"

#include <cstdint>

namespace QF {

class LOutputSelectPanel : public LPanel
{
public:
    using LPanel::LPanel;
    ~LOutputSelectPanel() override;

    QFRESULT Initialize() override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

    uint32_t GetOutputMask() const { return mOutputMask; }
    // Taken as given (bits past the buttons stay); posts nothing.
    void SetOutputMask(uint32_t mask);
    int32_t GetOutputCount() const { return mOutputButtons.GetCount(); }
    const RCPtr<LButton>& GetOutputButton(int32_t i) const { return mOutputButtons.GetData()[i]; }
    const RCPtr<LButton>& GetToggleAllButton() const { return mToggleAllButton; }

    NotificationHandlerResultCode OnOutputButtonClicked(const RCPtr<LNotificationDistributor>& source,
                                                        const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnToggleAllClicked(const RCPtr<LNotificationDistributor>& source,
                                                     const ConstRCPtr<LNotification>& notification);

private:
    void RefreshButtons();

    RCPtr<LNotificationHandler<LOutputSelectPanel>> mNotificationHandler;
    RCPtrArray<LButton, 1u, 0u> mOutputButtons;
    RCPtr<LButton> mToggleAllButton;
    uint32_t mAllOutputsMask = 0;
    uint32_t mOutputMask = 0;
};

} // namespace QF
