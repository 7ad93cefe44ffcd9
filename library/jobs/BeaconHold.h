#pragma once

#include <QSharedPointer>

#include <functional>

class JobEndBeacon;
class QObject;

// The job controller keeps only a weak reference to a job's end beacon: a caller that wants
// the end without keeping the beacon itself hands it here. The beacon lives until its job
// ended (or the owner is gone); the callback runs while the job is still alive.
void holdUntilDone(const QSharedPointer<JobEndBeacon>& beacon, QObject* owner,
                   std::function<void(JobEndBeacon&)> onDone = {});
