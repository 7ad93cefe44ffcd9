/*
 * Makes the holders of a drive let go of it before an ejection. release() asks once for the
 * drive's blocker bits, answers them mostly by switching on trigger properties in the state map,
 * and then waits. Decks and the zone player are touched only if isPathOnDrive() places their
 * current track on the drive.
 */
#include "library/jobs/DriveRelease.h"

#include "library/controllers/ZonePlayerController.h"
#include "library/jobs/JobController.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StringTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QThread>

namespace {

// Switches a trigger property on; a missing property or another kind of value is skipped.
void trigger(StateMap& map, const QByteArray& path)
{
    if (!map.hasProperty(path))
        return;
    if (vey::refptr<TwoStateTranslator> translator =
            translatorCast<TwoStateTranslator>(map.findProperty(path)))
        translator->toggleOn();
}

} // namespace

bool isPathOnDrive(const QString& path, const QString& drivePath)
{
    // A plain prefix would take "/media/USB2/..." for a track of "/media/USB".
    if (drivePath.isEmpty() || path.isEmpty())
        return false;
    if (path == drivePath)
        return true;
    // Paths are compared as written, case included, with '/' as separator. The added slash makes
    // "/media/USB" match "/media/USB/a.mp3" but not "/media/USB2/a.mp3".
    const QString folder = drivePath.endsWith(QLatin1Char('/')) ? drivePath : drivePath + QLatin1Char('/');
    return path.startsWith(folder);
}

DriveRelease::DriveRelease() = default;
DriveRelease::~DriveRelease() = default;

bool DriveRelease::isOnDrive(const QString& path) const
{
    return isPathOnDrive(path, drivePath);
}

bool DriveRelease::release() const
{
    if (!blockersOf || !stateMap)
        return false;
    // Read once, so a blocker that appears during the release is not handled. The bits combine: 5
    // stops the analysis and unloads decks.
    const int blockers = blockersOf(drivePath);
    if (blockers & EjectionBlocker::BLOCKED_BY_ANALYZATION)
        trigger(*stateMap, "/Client/Librarian/Analyzer/StopAnalysis");
    if (blockers & EjectionBlocker::BLOCKED_BY_LOADED) {
        // Decks are numbered from 1; a deck without a track property, or with a track from
        // elsewhere, keeps playing.
        for (int deck = 1; deck <= deckCount; ++deck) {
            const QByteArray name = QStringLiteral("/Engine/Deck%1/Track/TrackName").arg(deck).toUtf8();
            if (!stateMap->hasProperty(name))
                continue;
            const vey::refptr<StringTranslator> track =
                translatorCast<StringTranslator>(stateMap->findProperty(name));
            if (track && isOnDrive(track->string()))
                trigger(*stateMap, QStringLiteral("/Engine/Deck%1/Unload").arg(deck).toUtf8());
        }
        if (zonePlayer && isOnDrive(zonePlayer->currentTrackPath()))
            zonePlayer->unload();
    }
    if (blockers & EjectionBlocker::BLOCKED_BY_RUNNING_JOBS) {
        if (JobController* jobs = jobController.data())
            jobs->jobsUsingDrive(drivePath);
    }
    // This trigger names no drive, so the blocker bit alone decides.
    if (blockers & EjectionBlocker::BLOCKED_BY_RECORDING)
        trigger(*stateMap, "/Engine/Mixer/Recorder/Abort");
    // The wait blocks the calling thread and happens even when no bit was set. The true that
    // follows says the requests were made, not that the drive is free.
    if (pause)
        pause(std::chrono::milliseconds(1000));
    else
        QThread::msleep(1000);
    return true;
}
