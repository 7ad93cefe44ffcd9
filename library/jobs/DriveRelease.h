#pragma once

#include "core/refcount/Refcounted.h"

#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

class JobController;
class StateMap;
class ZonePlayerController;

// The blockers of a drive's ejection; bits, combined.
namespace EjectionBlocker {
enum : int
{
    NOT_BLOCKED = 0,
    // A track loaded on a deck, the zone player or the shown collections.
    BLOCKED_BY_LOADED = 1,
    BLOCKED_BY_RUNNING_JOBS = 2,
    BLOCKED_BY_ANALYZATION = 4,
    BLOCKED_BY_RECORDING = 8,
};
} // namespace EjectionBlocker

// Whether a file path lies on the drive: the drive path itself or below it ("/media/USB2/..."
// is not on "/media/USB"). False when either is empty.
bool isPathOnDrive(const QString& path, const QString& drivePath);

// The forced release of a drive when the user forces an ejection: what holds the drive is
// stopped (analysis, decks and the zone player playing from it, its jobs, the recorder), then the release
// waits a second for them to let go. The ejection job calls it while the drive stays blocked.
struct DriveRelease
{
    DriveRelease();
    ~DriveRelease();

    vey::refptr<StateMap> stateMap;
    // The drive's path as every test compares it.
    QString drivePath;
    int deckCount = 0;
    // The zone output's player; null without one.
    vey::refptr<ZonePlayerController> zonePlayer;
    // The blocker bits of a drive path; without it nothing can be released.
    std::function<int(const QString& drivePath)> blockersOf;
    QPointer<JobController> jobController;
    // The pause after the release; tests replace the wait.
    std::function<void(std::chrono::milliseconds)> pause;

    // False when the blockers cannot be asked; true after the release and its pause.
    bool release() const;
    // Whether a file path lies on the drive: the drive path itself or below it.
    bool isOnDrive(const QString& path) const;
};
