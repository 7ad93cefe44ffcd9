/*
 * Keeps a job's end beacon alive through the beacon's own signal connection.
 */
#include "library/jobs/BeaconHold.h"

#include "library/jobs/JobEndBeacon.h"

#include <memory>

void holdUntilDone(const QSharedPointer<JobEndBeacon>& beacon, QObject* owner,
                   std::function<void(JobEndBeacon&)> onDone)
{
    if (!beacon || !owner)
        return;
    // The connection's lambda shares this holder, so the beacon keeps itself alive until the
    // queued reset, or the owner's destruction, breaks the cycle.
    auto held = std::make_shared<QSharedPointer<JobEndBeacon>>(beacon);
    QObject::connect(
        beacon.data(), &JobEndBeacon::done, owner,
        [owner, held, onDone = std::move(onDone)] {
            if (onDone && *held)
                onDone(**held);
            // Released after the signal: the beacon is still sending it.
            QMetaObject::invokeMethod(
                owner, [held] { held->reset(); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}
