// Loading the selected track to a deck, and what the decks' tracks tell the library: the
// loaded track's id, its analysed tempo and saved drum and clip decks.

#include "library/controllers/LibrarianController.h"
#include "library/controllers/LibrarianControllerSupport.h"

#include "Librarian/library/Librarian.h"
#include "Librarian/tables/Track.h"
#include "core/statetree/StateMap.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/jobs/AddTracksJob.h"
#include "library/jobs/BeaconHold.h"
#include "library/jobs/JobController.h"
#include "library/jobs/JobEndBeacon.h"
#include "library/jobs/JobIconNames.h"
#include "library/jobs/LibrarianJob.h"
#include "library/jobs/UpdateTrackByFilePathJob.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QDir>

using namespace librarianControllerSupport;

// Decks count from 1 and slots from 0, so deck 1 reads slot 0. The answer is -1 for deck 0, for a
// deck past the last slot and for a track the lookup did not find. The slots are atomic because
// lookup jobs write them.
qint64 LibrarianController::loadedTrackId(int deck) const
{
    return deck >= 1 && deck <= int(m_loadedTrackIds.size()) ? m_loadedTrackIds[std::size_t(deck - 1)].load()
                                                             : -1;
}

// Deck 2 and "PlayState" give the path /Engine/Deck2/PlayState. The result is null both without a
// state map and when the map has no such property.
vey::refptr<Property> LibrarianController::deckProperty(int deck, const char* name) const
{
    if (!stateMap())
        return {};
    const QByteArray path = QStringLiteral("/Engine/Deck%1/%2").arg(deck).arg(QLatin1String(name)).toUtf8();
    return stateMap()->hasProperty(path) ? stateMap()->findProperty(path) : vey::refptr<Property>();
}

// Brings the file just saved from a deck into the library as an ordinary import job. The request's
// translator is locked until that job ends; a request without a two-state translator is still
// saved, just without the lock.
void LibrarianController::saveDeckContentToLibrary(const vey::refptr<Property>& request,
                                                   const vey::refptr<Property>& fileName, bool drumDeck)
{
    const QList<QUrl> urls{QUrl::fromLocalFile(textOf(fileName))};
    auto* job = new AddTracksJob(urls, true, m_librarian, clientLocationDir("ImportedAudioPath"),
                                 clientLocationDir("SamplerSetsPath"), clientLocationDir("DrumDecksPath"));
    // Set before the job is queued, since it may start as soon as it is.
    job->fileExtensions = m_supportedFileTypeList;
    JobController* jobs = m_jobController.data();
    if (!jobs) {
        // With no queue to take the job, it is still owned here.
        delete job;
        return;
    }
    // No second save of the same deck while one runs.
    const vey::refptr<TwoStateTranslator> saving = translatorCast<TwoStateTranslator>(request);
    if (saving)
        saving->setEditable(false);
    const QSharedPointer<JobEndBeacon> beacon = jobs->enqueueJob(
        job, drumDeck ? QStringLiteral("Saving drum deck") : QStringLiteral("Saving clip deck"),
        QString::fromLatin1(JobIconNames::AddTracks), false, false);
    // The unlock is queued to this controller's thread, so it does not run inside the beacon's
    // callback. The captured reference keeps the translator alive until then.
    holdUntilDone(beacon, this, [this, saving](JobEndBeacon&) {
        if (saving)
            QMetaObject::invokeMethod(
                this, [saving] { saving->setEditable(true); }, Qt::QueuedConnection);
    });
}

// Loads the selected row of the list on show, which is either a library collection or the
// streaming providers' list. The deck counts from 1 and must have an entry in m_loadToDeck, which
// is indexed with deck - 1 at the end.
void LibrarianController::onLoadToDeckRequest(int deck)
{
    auto* current = qobject_cast<LibrarianCollectionController*>(m_currentCollectionController);
    QObject* streamingList =
        m_streamingProviders
            ? m_streamingProviders->property("streamingCollectionController").value<QObject*>()
            : nullptr;
    // The streaming list is reached through its properties alone, so its selection model is read
    // by name. Any other kind of list leaves this null and nothing is loaded.
    QItemSelectionModel* selection =
        current
            ? current->selectionModel()
            : (m_currentCollectionController && m_currentCollectionController == streamingList
                   ? m_currentCollectionController->property("selectionModel").value<QItemSelectionModel*>()
                   : nullptr);
    // With no row or several rows selected it is unclear which track is meant, so nothing is
    // loaded.
    if (selection && selection->selectedRows().size() == 1) {
        const bool downloading = isOn(deckProperty(deck, "Downloading"));
        // The current index can be invalid while a row is selected; the selected row then stands
        // in.
        const int row = selection->currentIndex().isValid() ? selection->currentIndex().row()
                                                            : selection->selectedRows().first().row();
        if (m_currentCollectionController && m_currentCollectionController == streamingList) {
            bool available = false;
            QMetaObject::invokeMethod(streamingList, "isRowAvailable", Q_RETURN_ARG(bool, available),
                                      Q_ARG(int, row));
            if (available) {
                if (downloading)
                    QMetaObject::invokeMethod(m_streamingProviders, "cancelDownload", Q_ARG(int, deck));
                // The lock of a playing deck is checked here before a download starts. A library
                // path is written regardless, and the deck itself refuses it.
                if (isOn(deckProperty(deck, "PlayState")) &&
                    selectedEntry(m_lockPlayingDeck) == QLatin1String("On"))
                    QMetaObject::invokeMethod(m_streamingProviders, "downloadRejected");
                else
                    QMetaObject::invokeMethod(m_streamingProviders, "getAndLoadTrack", Q_ARG(int, row),
                                              Q_ARG(int, deck), Q_ARG(bool, false));
            }
        } else if (current) {
            if (downloading && m_streamingProviders)
                QMetaObject::invokeMethod(m_streamingProviders, "cancelDownload", Q_ARG(int, deck));
            loadPathToDeck(deck, current->trackPathAt(row), false);
        }
    }
    // The next request is a change again, whatever happened.
    turn(m_loadToDeck[std::size_t(deck - 1)], false);
}

// Asks for a load by writing the path into the deck's LoadToDeck property. A missing property, or
// one that does not hold text, makes this a no-op.
void LibrarianController::loadPathToDeck(int deck, const QString& path, bool)
{
    const vey::refptr<Property> load = deckProperty(deck, "LoadToDeck");
    if (load && load->type() == StateTag::String)
        if (const vey::refptr<Translator> text = translatorOf(load.get())) {
            // A request the deck refused (it was playing and locked) keeps its path, and the
            // same text written again is no change: the DJ asking again once the deck has
            // stopped must still be a request.
            if (!path.isEmpty() && textOf(load) == path)
                text->setStringValue(QString());
            text->setStringValue(path);
        }
}

// The text "Streaming" in place of a path marks a streaming row, which is then found by
// collectionIndex. For a real path the index plays no part.
void LibrarianController::retryLoadToDeck(int deck, int collectionIndex, const QString& path,
                                          bool isPrepareList)
{
    if (path == QLatin1String("Streaming")) {
        if (m_streamingProviders)
            QMetaObject::invokeMethod(m_streamingProviders, "getAndLoadTrack", Q_ARG(int, collectionIndex),
                                      Q_ARG(int, deck), Q_ARG(bool, false));
        return;
    }
    loadPathToDeck(deck, path, isPrepareList);
}

// The position counts from 0. The query runs as a job, so loadedTrackId() keeps answering with the
// earlier id until the job has stored the new one. The preview is ended even when no lookup can be
// queued.
void LibrarianController::lookUpLoadedTrack(int position)
{
    const QString path = textOf(m_trackNames[std::size_t(position)]);
    if (path.isEmpty())
        return;
    JobController* jobs = m_jobController.data();
    if (jobs && m_librarian) {
        // Decks past the fourth keep no id.
        std::atomic<qint64>* slot =
            position < int(m_loadedTrackIds.size()) ? &m_loadedTrackIds[std::size_t(position)] : nullptr;
        // The job gets its own copy of the path, as the deck may hold another track by the time it
        // runs.
        const std::string native = path.toStdString();
        auto* job =
            new LibrarianJob(m_librarian, [slot, native](librarian::Librarian& library, LibrarianJob&) {
                const std::shared_ptr<librarian::Track> track = library.trackByPath(native);
                // A track unknown to the library stores -1, so the id of the deck's earlier track
                // does not linger.
                if (slot)
                    slot->exchange(track ? track->id() : -1);
            });
        jobs->enqueueJob(job, QStringLiteral("Looking up track in database"),
                         QString::fromLatin1(JobIconNames::Refresh), false, false);
    }
    // A track loaded to a deck stops being previewed.
    if (m_previewPath && textOf(m_previewPath) == path)
        if (const vey::refptr<Translator> preview = translatorOf(m_previewPath.get()))
            preview->setStringValue(QString());
}

// Stores the tempo found for the track at this position, counted from 0, in the library. The track
// is identified by its path, so no finished id lookup is needed.
void LibrarianController::updateTrackTempo(int position)
{
    JobController* jobs = m_jobController.data();
    if (!jobs || !m_librarian)
        return;
    const QString path = textOf(m_trackNames[std::size_t(position)]);
    if (path.isEmpty())
        return;
    // A drive that is being ejected is not written to.
    const QString ejecting = ejectingDevicePath();
    if (!ejecting.isEmpty() && path.startsWith(ejecting))
        return;
    const vey::refptr<NormalizedFloatTranslator> tempo =
        translatorCast<NormalizedFloatTranslator>(m_originalTempos[std::size_t(position)]);
    if (!tempo)
        return;
    // The property holds a normalized value and the job is given the real one. It is read now, so
    // a later load to the deck cannot change what is written for this path.
    jobs->enqueueJob(new UpdateTrackByFilePathJob(m_librarian, path, double(tempo->unnormalized())),
                     QStringLiteral("Updating track"), QString::fromLatin1(JobIconNames::Default), false,
                     false);
}
