#pragma once

// The general container control: a scroll view that adds to the control
// base's key routing Tab traversal among its children (a Tab that wraps
// leaves the panel for its parent), sibling keys handed down into sub-panels
// and keys nobody handled passed up the parent chain and, at the top, to the
// application's global hot keys. The factory's fall-back class.

#include "QFFramework/Controls/ScrollView.h"
#include "QFFramework/Notification/NotificationHandler.h"

namespace QF {

class LPanel : public LScrollView
{
public:
    LPanel(const RCPtr<LControl>& parent, const String& name);
    ~LPanel() override;

    QFRESULT Initialize() override;
    // With tab cycling, a plain Tab stops here (0); every other key is left (1).
    QFRESULT ProcessKey(const RCPtr<LKeyParam>& key) override;
    // The base search, except that a result that wrapped round is null (the
    // Tab leaves the panel) unless the panel cycles or is the top level.
    RCPtr<LControl> GetNextTabChild(const RCPtr<LControl>& child, bool backward) override;
    // A Tab from a child: to the next focusable child, else up (Ctrl+Tab at once).
    QFRESULT OnUnhandledKey(const RCPtr<LKeyParam>& key) override;
    // A key no child handled: the other children's sibling keys, then up.
    QFRESULT OnUnhandledChildKey(const RCPtr<LKeyParam>& key) override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

    // The parent's "NID_SIBLING_KEY": offered to this panel's own children;
    // the parameter's result tells the sender whether one of them used it.
    NotificationHandlerResultCode OnSiblingKeyNotification(const RCPtr<LNotificationDistributor>& source,
                                                           const ConstRCPtr<LNotification>& n);

protected:
    bool mTabCycling = false;

private:
    RCPtr<LNotificationHandler<LPanel>> mNotificationHandler;
};

} // namespace QF
