/*
 * Empties one account's share of the streaming database in a single pass on a worker thread. It
 * first collects the paths of that account's tracks on the decks, then reads every row and sorts
 * out which ids may go, and only then deletes, so the deck check precedes any loss. Origins of
 * external tracks are gathered in the same pass and deleted after their references. Listeners are
 * told at the end, and only if there was something to remove.
 */
#include "library/jobs/EmptyDatabaseJob.h"

#include "library/jobs/DrivesInUseInterface.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/library/Notifications.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "Librarian/tables/Track.h"
#include "core/util/ConfigAccessors.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The text of a property as it stands, translator or not.
QString textOf(StateMap& map, const QString& path)
{
    const QByteArray utf8 = path.toUtf8();
    return map.hasProperty(utf8) ? StateValue::stringText(map.findProperty(utf8)->currentValue()) : QString();
}

// A null column reads as an empty string, so tracks without an account match a job whose label is
// empty.
std::string accountOf(const librarian::Track& track)
{
    return track.m_metaDataText17.isNull() ? std::string() : track.m_metaDataText17.value();
}

} // namespace

EmptyDatabaseJob::EmptyDatabaseJob(vey::refptr<LibraryControllerLink> controller,
                                   const std::shared_ptr<librarian::Librarian>& librarian,
                                   vey::refptr<StateMap> stateMap, QString accountLabel)
    : m_controller(std::move(controller)), m_librarian(librarian), m_stateMap(std::move(stateMap)),
      m_accountLabel(std::move(accountLabel))
{
}

EmptyDatabaseJob::~EmptyDatabaseJob() = default;

void EmptyDatabaseJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    reportProgress(self, 0.0f);
    // Progress is brought to its end on failure too, so a display of the job does not stay
    // unfinished.
    const auto fail = [&] {
        setStatus(Status_Failed);
        reportProgress(self, 1.0f);
    };
    // The job holds the library weakly while it is queued; this strong reference keeps it alive
    // for the rest of the run.
    const std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    if (!library)
        return fail();
    const std::shared_ptr<librarian::Database> streaming = library->fixedDatabase(databaseType);
    if (!streaming)
        return fail();
    if (drivesInUse)
        drivesInUse->addDriveInUse(self, QString::fromStdString(streaming->path()));

    const std::string account = m_accountLabel.toStdString();
    std::vector<std::string> deckPaths;
    const int decks = m_stateMap ? int(configNumberOfDecks(m_stateMap)) : 0;
    // Decks are numbered from 1, so two decks give Deck1 and Deck2. The property is used as a path
    // here: its text is looked up by path, and the stored path of the track found is what the
    // later comparison uses.
    for (int deck = 1; deck <= decks; ++deck) {
        const QString name = textOf(*m_stateMap, QStringLiteral("/Engine/Deck%1/Track/TrackName").arg(deck));
        if (name.isEmpty())
            continue;
        const std::shared_ptr<librarian::Track> loaded =
            library->trackByPathInStreamingDatabase(name.toStdString());
        if (loaded && accountOf(*loaded) == account)
            deckPaths.push_back(loaded->m_path.value());
    }

    std::vector<std::shared_ptr<librarian::Track>> rows;
    if (const std::shared_ptr<librarian::UniqueDatabaseConnection> connection = streaming->connection()) {
        // A read error is logged and does not end the job; the rows already delivered are still
        // handled.
        if (const int code = librarian::Track::selectAll(*connection, rows))
            qCWarning(lcDatabase) << "Unable to read the streaming database (" << code << ")";
    }
    std::vector<long long> removal;
    std::vector<std::shared_ptr<librarian::Track>> origins;
    for (const std::shared_ptr<librarian::Track>& row : rows) {
        // Rows carry ids local to their database, while the library works with mapped ids. Those
        // are what deleteTracks and the notification receive; -1 means no mapping, and such a row
        // is left alone.
        const long long id = streaming->addTrackIdMapping(row->m_id.value());
        const std::shared_ptr<librarian::Track> track = id == -1 ? nullptr : streaming->track(id);
        if (!track || accountOf(*track) != account)
            continue;
        if (std::find(deckPaths.begin(), deckPaths.end(), track->m_path.value()) != deckPaths.end())
            continue;
        removal.push_back(id);
        if (track->m_isExternalTrack.value()) {
            // Resolved now, while the reference still exists. A track whose origin cannot be found
            // is removed all the same.
            if (std::shared_ptr<librarian::Track> origin =
                    librarian::Track::resolveExternalTrack(*track, *library))
                origins.push_back(std::move(origin));
        }
    }

    // The removal also drops the category rows and pictures that no track shows any more.
    if (const int code = streaming->deleteTracks(removal))
        qCWarning(lcDatabase) << "Unable to remove streaming tracks (" << code << ")";
    // An origin may live in another database than the streaming one, so each is deleted through
    // its own.
    for (const std::shared_ptr<librarian::Track>& origin : origins) {
        if (const std::shared_ptr<librarian::Database> database = origin->database())
            database->deleteTracks({origin->id()});
    }
    if (!removal.empty()) {
        library->notifyCollectionChanged();
        library->notifier()->notify(librarian::TrackNotification::Removed{removal});
    }
    setStatus(Status_Success);
    reportProgress(self, 1.0f);
}
