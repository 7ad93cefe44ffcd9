// Tracks to the decks, and the tracks the decks hold.

#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/LibrarianCollectionControllerSupport.h"

#include "Librarian/collection/TrackCollection.h"
#include "library/jobs/AddTracksJob.h"
#include "library/jobs/BeaconHold.h"
#include "library/jobs/JobController.h"
#include "library/jobs/JobEndBeacon.h"
#include "library/jobs/JobIconNames.h"
#include "Librarian/library/Librarian.h"
#include "library/models/LibrarianCollectionModel.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "Librarian/tables/Track.h"
#include "translators/StringListTranslator.h"
#include "translators/UrlTranslator.h"

#include <QDir>

using namespace collectionControllerSupport;

namespace {

// "/Client/Locations/<name>" as an absolute folder; "" when it is not set.
QString clientLocation(StateMap* map, const char* name)
{
    const QByteArray path = QByteArray("/Client/Locations/") + name;
    if (!map || !map->hasProperty(path))
        return QString();
    const QString folder = StateValue::stringText(map->findProperty(path)->currentValue());
    // An empty text is caught first, since QDir would take it for the current directory and return
    // that as a real path.
    return folder.isEmpty() ? QString() : QDir(folder).absolutePath();
}

} // namespace

void LibrarianCollectionController::addToDatabaseAndLoad(const vey::refptr<Property>& request, int deck)
{
    const QUrl url = UrlTranslator::urlOf(request->currentValue());
    // This also ends the call if the empty URL written at the bottom comes back as a request.
    if (url.isEmpty())
        return;
    if (JobController* jobs = m_jobController.data()) {
        StateMap* map = stateMap().get();
        auto* job =
            new AddTracksJob({url}, true, m_librarian, clientLocation(map, "ImportedAudioPath"),
                             clientLocation(map, "SamplerSetsPath"), clientLocation(map, "DrumDecksPath"));
        // Set before the job is queued, as it may start at once. Without the translator the job
        // keeps the extensions it was made with.
        if (const vey::refptr<StringListTranslator> types =
                translatorCast<StringListTranslator>(lookUp(QStringLiteral("/Client/SupportedFileTypes"))))
            job->fileExtensions = types->entries();
        const QSharedPointer<JobEndBeacon> beacon = jobs->enqueueJob(
            job, QStringLiteral("Import tracks"), QString::fromLatin1(JobIconNames::AddTracks), true, false);
        // A copy held by the callback keeps the library alive until the import has ended, even if
        // m_librarian changes meanwhile.
        const std::shared_ptr<librarian::Librarian> library = m_librarian;
        holdUntilDone(beacon, this, [this, deck, library](JobEndBeacon& ended) {
            auto* added = dynamic_cast<AddTracksJob*>(ended.registeredJob());
            if (!added || added->status() != ThreadWeaver::JobInterface::Status_Success || !library)
                return;
            // An import that added nothing loads nothing.
            QString path;
            // The first id other than -1 decides, and the loop stops there even if its track is
            // not found: {-1, 57, 58} looks up 57 and leaves 58 alone.
            for (const long long id : added->addedTrackIds) {
                if (id == -1)
                    continue;
                if (const std::shared_ptr<librarian::Track> track = library->track(id))
                    path = QString::fromStdString(track->absolutePath());
                break;
            }
            // Queued to the controller, so the deck is loaded from its event loop and not from
            // within the end of the job.
            if (!path.isEmpty())
                QMetaObject::invokeMethod(
                    this, [this, path, deck] { loadTrackToDeck(path, deck); }, Qt::QueuedConnection);
        });
    }
    // The same URL again is a new request.
    request->setState(StateValue::makeUrlState(QUrl(), false, true));
}

void LibrarianCollectionController::loadTrackToDeck(const QString& pathToNewFile, int deckNumber)
{
    // Decks count from 1 and the vector from 0: with four entries, deck 4 uses index 3, while 0
    // and 5 are ignored.
    if (deckNumber < 1 || std::size_t(deckNumber) > m_loadToDeck.size())
        return;
    if (const vey::refptr<Translator> load = translatorOf(m_loadToDeck[std::size_t(deckNumber - 1)].get()))
        load->setStringValue(pathToNewFile);
}

QString LibrarianCollectionController::trackPathAt(int row) const
{
    const std::shared_ptr<librarian::TrackCollection> collection = m_model->trackCollection();
    // The row is tested for being negative before the cast, which would turn -1 into a huge
    // number. With three tracks, rows 0 to 2 pass.
    if (!collection || row < 0 || std::size_t(row) >= collection->count() || !m_librarian)
        return QString();
    std::shared_ptr<librarian::Track> track = collection->trackAt(std::size_t(row));
    // An external track is replaced by the library track it resolves to. That can fail and leave
    // null, hence the second test below.
    if (track && track->m_isExternalTrack.value())
        track = librarian::Track::resolveExternalTrack(*track, *m_librarian);
    if (!track)
        return QString();
    // Paths with this prefix go out as stored; the others are made absolute.
    const QString stored = QString::fromStdString(track->m_path.valueRef());
    if (stored.startsWith(QLatin1String("/net:/")))
        return stored;
    return QString::fromStdString(track->absolutePath());
}

int LibrarianCollectionController::trackLengthAt(int row) const
{
    const std::shared_ptr<librarian::TrackCollection> collection = m_model->trackCollection();
    if (!collection || row < 0 || std::size_t(row) >= collection->count() || !m_librarian)
        return -1;
    std::shared_ptr<librarian::Track> track = collection->trackAt(std::size_t(row));
    if (track && track->m_isExternalTrack.value())
        track = librarian::Track::resolveExternalTrack(*track, *m_librarian);
    // An unknown length gives -1, the same answer as a bad row or a track that cannot be resolved,
    // so 0 can only be a stored length.
    if (!track || track->m_length.isNull())
        return -1;
    return track->m_length.value();
}

QVector<qint64> LibrarianCollectionController::tracksNotLoaded(const QVector<qint64>& candidates) const
{
    QVector<qint64> remainder = candidates;
    // Without a library no loaded track can be looked up, so the candidates come back unchanged.
    if (!m_librarian || remainder.isEmpty())
        return remainder;
    const auto trackOf = [this](const vey::refptr<Property>& property) -> std::shared_ptr<librarian::Track> {
        // Composed form, so that an accented letter written as letter plus accent mark and the
        // same letter as one character lead to the same lookup.
        const QString path = textOf(property).normalized(QString::NormalizationForm_C);
        return path.isEmpty() ? nullptr : m_librarian->trackByPath(path.toStdString());
    };
    // For these names just the track's own id is taken out; the loaded paths below also take out
    // references to it.
    for (const auto* names : {&m_bpcFileNames, &m_samplerFileNames})
        for (const vey::refptr<Property>& name : *names)
            if (const std::shared_ptr<librarian::Track> track = trackOf(name))
                remainder.removeAll(track->m_id.value());
    for (const vey::refptr<Property>& loaded : m_loadedPaths) {
        const std::shared_ptr<librarian::Track> track = trackOf(loaded);
        if (!track)
            continue;
        // A library track on a deck also rules out the external tracks that refer to it. With
        // candidates {4, 9, 12}, track 9 loaded and 12 found as its reference, {4} remains. An
        // external track takes out its own id alone.
        if (!track->m_isExternalTrack.value()) {
            std::vector<long long> references;
            m_librarian->findExternalReferences(*track, references);
            for (const long long id : references)
                remainder.removeAll(id);
        }
        remainder.removeAll(track->m_id.value());
    }
    return remainder;
}
