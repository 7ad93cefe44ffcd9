/*
 * Drives a udev monitor by hand and compares what reaches an observer with what each action should
 * cause. A queue stands in for the reader, and the monitor's slot is invoked directly with a
 * socket number.
 */
#include "devices/tests/RecordingObserver.h"
#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "devices/hotplug/veyDeviceHotPluggerPrivate.h"

#include <QMetaObject>

#include <gtest/gtest.h>

#include <deque>

namespace {

using Observer = veyDeviceHotPluggerObserver;
using Changes = std::vector<std::pair<int, QString>>;

// No kernel events reach a test: the monitor reads the actions handed to it here.
TEST(UDevSoundMonitor, ChangeAddsTheCardRemoveRemovesItOtherActionsAreIgnored)
{
    vey::refptr<veyDeviceHotPlugger> hotPlugger = vey::makeRefcounted<veyDeviceHotPlugger>();
    RecordingObserver observer;
    hotPlugger->addObserver(&observer);
    UDevMonitor& monitor = hotPlugger->privatePart()->udevMonitor();
    std::deque<QByteArray> actions;
    int reads = 0;
    monitor.setActionReaderForTest([&] {
        // Counting the reads lets the last check tell an activation that read nothing from one
        // whose action was ignored.
        ++reads;
        QByteArray action = actions.empty() ? QByteArray() : actions.front();
        if (!actions.empty())
            actions.pop_front();
        return action;
    });
    auto activate = [&](int socket) {
        // With a direct connection the slot has finished when activate returns, so the check needs
        // no event loop.
        QMetaObject::invokeMethod(&monitor, "onSocketActivated", Qt::DirectConnection, Q_ARG(int, socket));
    };

    struct Case
    {
        QByteArray action;
        Changes expected;
    } cases[] = {
        {"add", {}},
        {"bind", {}},
        {"", {}},
        {"change", {{Observer::NOTIFY_USB_DEVICE_ADDED, {}}, {Observer::NOTIFY_AUDIO_DEVICE_ADDED, {}}}},
        {"remove", {{Observer::NOTIFY_USB_DEVICE_REMOVED, {}}, {Observer::NOTIFY_AUDIO_DEVICE_REMOVED, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action.toStdString());
        observer.changes.clear();
        actions.push_back(c.action);
        activate(monitor.socket());
        EXPECT_EQ(observer.changes, c.expected);
    }

    // Another descriptor: nothing is read.
    const int before = reads;
    activate(monitor.socket() + 1000);
    EXPECT_EQ(reads, before);
    // The observer is declared after hotPlugger and so destroyed before it; it must be
    // unregistered first.
    hotPlugger->removeObserver(&observer);
}

} // namespace
