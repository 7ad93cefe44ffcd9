// The streaming side, reached by name: downloaded tracks going to a deck, accounts logging
// out, the source drive and the streaming database.

#include "library/controllers/LibrarianController.h"
#include "library/controllers/LibrarianControllerSupport.h"

#include "library/controllers/SidebarController.h"
#include "library/jobs/BeaconHold.h"
#include "library/jobs/EmptyDatabaseJob.h"
#include "library/jobs/JobController.h"
#include "library/jobs/JobEndBeacon.h"
#include "library/jobs/JobIconNames.h"
#include "Librarian/library/Librarian.h"
#include "core/statetree/StateMap.h"
#include "Librarian/tables/Track.h"
#include "core/util/ConfigAccessors.h"

using namespace librarianControllerSupport;

namespace {

// The streaming account a downloaded track was fetched under, as the streaming add job stores it.
std::string streamingAccountLabel(const librarian::Track& track)
{
    // The null test comes first, so the value is read only when one is stored. A track without an
    // account gives an empty label.
    return track.m_metaDataText17.isNull() ? std::string() : track.m_metaDataText17.value();
}

} // namespace

// Keeps the controller for the later calls by name and passes it to the sidebar if that is the
// embedded kind; other sidebars are left alone.
void LibrarianController::setStreamingProvidersController(QObject* controller)
{
    m_streamingProviders = controller;
    emit streamingProvidersControllerChanged();
    if (auto* sidebar = dynamic_cast<EmbeddedSidebarController*>(m_sidebarController.get()))
        sidebar->setStreaming(controller);
}

// Queues a job that empties the streaming database for this account and tells the streaming side
// when it has ended. Without a job controller nothing is queued and no end is reported.
void LibrarianController::onClearStreamingDatabase(const QString& accountLabel)
{
    JobController* jobs = m_jobController.data();
    if (!jobs)
        return;
    auto* job = new EmptyDatabaseJob(vey::refptr<LibraryControllerLink>(this), m_librarian,
                                     vey::refptr<StateMap>(stateMap()), accountLabel);
    // The end of the job is passed on through the controller's event queue. The streaming object
    // is looked up only then, so one that was replaced or destroyed in the meantime is not called.
    holdUntilDone(
        jobs->enqueueJob(job, QStringLiteral("Empty Database"), JobIconNames::Default, true, false), this,
        [this](JobEndBeacon&) {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    QObject* streaming = m_streamingProviders.data();
                    if (!streaming)
                        return;
                    // The streaming side is not linked in here: reached by name.
                    const QMetaObject* meta = streaming->metaObject();
                    // The lookup needs the full signature and the call needs the bare name, so the
                    // last two characters are cut: "databaseCleared()" becomes "databaseCleared".
                    // If both methods exist, both are called.
                    for (const char* member : {"databaseCleared()", "onClearStreamingDatabaseFinished()"}) {
                        if (meta->indexOfMethod(member) >= 0)
                            QMetaObject::invokeMethod(streaming, QByteArray(member).chopped(2).constData());
                    }
                },
                Qt::QueuedConnection);
        });
}

// Puts the downloaded file on the deck by writing its path as the track name. If the deck was
// waiting to play, play goes off before the path changes and on after it, so that playing starts
// anew with this file.
void LibrarianController::onDownloadedTrackProcessed(const QString& path, int deck, bool)
{
    const vey::refptr<Property> play = deckProperty(deck, "Play");
    const vey::refptr<Property> playAfterDownload = deckProperty(deck, "PlayAfterDownload");
    const bool restart = isOn(playAfterDownload);
    if (restart) {
        // The wish to play is used up here; left on, it would also restart the deck at the next
        // download.
        turn(playAfterDownload, false);
        turn(play, false);
    }
    if (const vey::refptr<Property> name = deckProperty(deck, "Track/TrackName"))
        if (const vey::refptr<Translator> text = translatorOf(name.get()))
            text->setStringValue(path);
    if (restart)
        turn(play, true);
}

// Unloads the decks whose track was fetched under the account that logged out. Decks that are
// empty, hold a track unknown to the streaming database or belong to another account keep playing.
void LibrarianController::onLoggedOut(const QString& accountLabel)
{
    if (!m_librarian)
        return;
    for (int deck = 1; deck <= int(configNumberOfDecks(stateMap())); ++deck) {
        const QString path = textOf(deckProperty(deck, "Track/TrackName"));
        if (path.isEmpty())
            continue;
        const std::shared_ptr<librarian::Track> track =
            m_librarian->trackByPathInStreamingDatabase(path.toStdString());
        if (track && streamingAccountLabel(*track) == accountLabel.toStdString())
            turn(deckProperty(deck, "Track/Unload"), true);
    }
}

void LibrarianController::updateStreamingSourceDrive(bool hasSourceDrive)
{
    QObject* providers = m_streamingProviders.data();
    if (!providers)
        return;
    // Its flag is read and written on its own thread.
    QMetaObject::invokeMethod(
        providers,
        [providers, hasSourceDrive] {
            // An invalid value means the object has no such property; stopping here also keeps
            // setProperty from adding a dynamic one.
            const QVariant stored = providers->property("hasSourceDrive");
            if (!stored.isValid() || stored.toBool() == hasSourceDrive)
                return;
            providers->setProperty("hasSourceDrive", hasSourceDrive);
            // The availability check is asked for only when the drive has just gone, and only from
            // an object that offers it.
            if (!hasSourceDrive &&
                providers->metaObject()->indexOfMethod("checkSourceDriveAvailability()") >= 0)
                QMetaObject::invokeMethod(providers, "checkSourceDriveAvailability");
        },
        Qt::AutoConnection);
}

bool LibrarianController::isStreamingTrackLoaded() const
{
    if (!m_streamingProviders)
        return false;
    QStringList downloaded;
    // The answer is needed at once, and a queued call cannot return a value, so this belongs on
    // the thread of the streaming object. If the call fails, the list stays empty and the result
    // is false.
    QMetaObject::invokeMethod(m_streamingProviders, "downloadedTrackFiles",
                              Q_RETURN_ARG(QStringList, downloaded));
    for (int deck = 1; deck <= int(configNumberOfDecks(stateMap())); ++deck) {
        const QString path = textOf(deckProperty(deck, "Track/TrackName"));
        if (!path.isEmpty() && downloaded.contains(path))
            return true;
    }
    return false;
}
