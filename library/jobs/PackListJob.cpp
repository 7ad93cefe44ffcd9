/*
 * Gathers the tracks of a list, packs them onto another drive and then rebuilds the list there.
 * run() collects the tracks with tracksOfList() and calls pack(); onTrackPacked() records each
 * copy under its source track's id. That map goes to the ListCopier, which looks the source list
 * up again by path and fills the destination list from the mapped copies. Packing therefore has to
 * come before copying, as a track absent from the map is left out of the new list. A source list
 * that is not found and a failed copy both end in reportListNotCreated().
 */
#include "library/jobs/PackListJob.h"

#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"
#include "core/util/LoggingCategories.h"
#include "library/analysis/AnalysisHelper.h"

#include <QSet>

#include <algorithm>

namespace {

constexpr int kNoDatabaseConnection = 106;
constexpr int kNotFound = 9;

std::vector<std::string> pathOf(const librarian::List& list)
{
    return ListCopier::storedPathOf(list);
}

// Returns null exactly when result is non-zero, so callers can test either one. The list found is
// given its database and librarian before it is handed out.
std::shared_ptr<librarian::List> listAtPath(const std::shared_ptr<librarian::Librarian>& librarian,
                                            const std::shared_ptr<librarian::Database>& database, int type,
                                            const std::vector<std::string>& path, int& result)
{
    const auto connection = database ? database->connection() : nullptr;
    if (!connection) {
        result = kNoDatabaseConnection;
        return nullptr;
    }
    auto list = std::make_shared<librarian::List>();
    result = librarian::List::findByPath(*connection, type, path, *list);
    if (result != 0)
        return nullptr;
    list->setDatabase(database);
    list->attachLibrarian(librarian);
    return list;
}

} // namespace

ListCopier::ListCopier(std::shared_ptr<librarian::Librarian> librarian, std::vector<std::string> sourcePath,
                       int sourceType, std::vector<std::string> destinationParentPath, int destinationType,
                       std::string destinationRoot, librarian::DatabaseInterruptor interruptor,
                       std::string sourceRoot)
    : m_librarian(std::move(librarian)), m_sourcePath(std::move(sourcePath)), m_sourceType(sourceType),
      m_sourceRoot(std::move(sourceRoot)), m_destinationParentPath(std::move(destinationParentPath)),
      m_destinationType(destinationType), m_destinationRoot(std::move(destinationRoot)),
      m_interruptor(std::move(interruptor))
{
}

ListCopier::~ListCopier() = default;

// Any standard exception from reading or splitting the stored path becomes an empty path, which
// copyList() answers with kNotFound.
std::vector<std::string> ListCopier::storedPathOf(const librarian::List& list)
{
    try {
        return librarian::ListPath::split(list.m_path.value());
    } catch (const std::exception&) {
        return {};
    }
}

int ListCopier::copy()
{
    if (!m_librarian || m_sourcePath.empty())
        return 0;
    const std::shared_ptr<librarian::Database> destination =
        m_librarian->getOrCreateDatabaseForDatabaseRootPath(m_destinationRoot);
    if (!destination)
        return 0;
    // A database set with setSourceDatabase() wins; m_sourceRoot is looked up only when there is
    // none.
    const std::shared_ptr<librarian::Database> source =
        m_sourceDatabase ? m_sourceDatabase
                         : m_librarian->getOrCreateDatabaseForDatabaseRootPath(m_sourceRoot);
    int result = 0;
    const std::shared_ptr<librarian::List> list =
        listAtPath(m_librarian, source, m_sourceType, m_sourcePath, result);
    if (list) {
        // The created callback runs once, for the top list and only after its sub-crates were
        // copied too; it gets the last title of the source path.
        result = copyList(destination, source, list);
        if (result == 0 && m_listCreated)
            m_listCreated(m_sourcePath.back());
    }
    if (result != 0) {
        qCWarning(lcDatabasePacking).noquote()
            << "List packing: Error while creating destination list. Error code: " << result;
        if (m_failed)
            m_failed();
    }
    return result;
}

// Copies one list and, for crates, calls itself for the children. The destination path is the
// fixed parent path plus the list's own last title: with parent {"Imports"}, source {"House",
// "Deep"} becomes {"Imports", "Deep"}, and its child {"House", "Deep", "Dub"} becomes {"Imports",
// "Dub"}. A non-zero code from any step ends the whole copy and is passed up.
int ListCopier::copyList(const std::shared_ptr<librarian::Database>& destination,
                         const std::shared_ptr<librarian::Database>& source,
                         const std::shared_ptr<librarian::List>& list)
{
    const std::vector<std::string> own = pathOf(*list);
    if (own.empty())
        return kNotFound;
    std::vector<std::string> path = m_destinationParentPath;
    path.push_back(own.back());
    auto copy = std::make_shared<librarian::List>();
    if (const int resolved =
            librarian::ListPath::resolve(*destination, m_destinationType, path, false, -1, *copy))
        return resolved;
    copy->attachLibrarian(m_librarian);
    // Packing into a playlist of the same name replaces its tracks.
    if (m_destinationType == librarian::EListType::Playlist) {
        if (const int cleared = copy->removeAllTracks())
            return cleared;
    }
    // Only a crate destination keeps its sub-lists as lists of their own. For other types
    // tracksOfList() also returns the sub-lists' tracks, and all of them go into this one list.
    const bool flatten = m_destinationType != librarian::EListType::Crate;
    std::vector<long long> ids;
    QSet<qint64> seen;
    for (const auto& track : PackListJob::tracksOfList(*m_librarian, source, list, flatten, m_interruptor)) {
        // Tracks without a packed, bound copy are skipped without an error, so the list can end up
        // shorter than its source. The order of ids follows the source list, not the order in
        // which tracks were packed.
        const auto found = m_trackMap.find(track->id());
        if (found == m_trackMap.end() || !found->second || !found->second->isBound())
            continue;
        // A track of several sub-crates is in the flattened playlist once.
        if (flatten && seen.contains(found->second->id()))
            continue;
        // These are ids of the copies, while tracksOfList() already drops repeated source ids. The
        // check in the flattened case thus also catches two source tracks that map to one copy.
        seen.insert(found->second->id());
        ids.push_back(found->second->id());
    }
    if (!ids.empty()) {
        if (const int added = copy->addTracksByUniversalIds(ids, -1))
            return added;
    }
    // Posted after the tracks are stored, and for each copied crate separately because the
    // children pass through here too.
    m_librarian->postListEvent(path, m_destinationType, 0, false);
    if (flatten)
        return 0;
    // The first child that fails stops the loop; its later siblings are not copied.
    for (const auto& child : PackListJob::childListsOf(source, *list)) {
        if (const int copied = copyList(destination, source, child))
            return copied;
    }
    return 0;
}

// The copier is built from the members m_sourceListPath and m_destinationListPath because the
// parameters were moved from by then. This relies on m_copier being declared after them in the
// class. The list type is passed for both source and destination, so a crate stays a crate and a
// playlist a playlist.
PackListJob::PackListJob(const std::shared_ptr<librarian::Librarian>& librarian,
                         LibrarianController* controller, int listType, const QString& destinationPath,
                         const QString& sourceRoot, std::vector<std::string> sourceListPath,
                         std::vector<std::string> destinationListPath, ListCreated onListCreated)
    : AbstractPackingJob(librarian, controller, destinationPath), m_listType(listType),
      m_sourceRoot(sourceRoot), m_sourceListPath(std::move(sourceListPath)),
      m_destinationListPath(std::move(destinationListPath)), m_onListCreated(std::move(onListCreated)),
      m_copier(librarian, m_sourceListPath, listType, m_destinationListPath, listType,
               m_destinationPath.toStdString(), m_interruptor, sourceRoot.toStdString())
{
    m_copier.setListCreatedCallback([this](const std::string& name) {
        if (m_onListCreated)
            m_onListCreated(QString::fromStdString(name));
    });
    m_copier.setFailedCallback([this] { reportListNotCreated(); });
}

PackListJob::~PackListJob() = default;

// Reads all lists of the same type and keeps those whose path is the parent's plus one title. For
// parent {"A"}, {"A", "B"} is kept, while {"A", "B", "C"} is too deep and {"X", "B"} has another
// parent. A row whose path cannot be read has an empty path and never matches. Without a
// connection, or when the query fails, the result is empty, just as for a list without children.
std::vector<std::shared_ptr<librarian::List>>
PackListJob::childListsOf(const std::shared_ptr<librarian::Database>& database, const librarian::List& list)
{
    std::vector<std::shared_ptr<librarian::List>> children;
    const auto connection = database ? database->connection() : nullptr;
    if (!connection)
        return children;
    const std::vector<std::string> parent = pathOf(list);
    const librarian::List prototype;
    std::vector<std::shared_ptr<librarian::List>> rows;
    if (librarian::List::selectRows(
            *connection, {{&prototype.m_type, librarian::QueryOperator::Equal, list.m_type.value()}}, rows) !=
        0)
        return children;
    for (const auto& row : rows) {
        const std::vector<std::string> path = pathOf(*row);
        if (path.size() == parent.size() + 1 && std::equal(parent.begin(), parent.end(), path.begin())) {
            row->setDatabase(database);
            children.push_back(row);
        }
    }
    // The sort is stable, so lists with equal m_ordering keep the order in which the query
    // returned them.
    std::stable_sort(children.begin(), children.end(), [](const auto& left, const auto& right) {
        return left->m_ordering.value() < right->m_ordering.value();
    });
    return children;
}

// Walks the lists level by level through a queue: a crate A with children B and C, where B holds
// D, is read as A, B, C, D. A track found in several of them keeps its first place, and ids that
// the librarian cannot resolve are left out.
std::vector<std::shared_ptr<librarian::Track>>
PackListJob::tracksOfList(librarian::Librarian& librarian,
                          const std::shared_ptr<librarian::Database>& database,
                          const std::shared_ptr<librarian::List>& list, bool withSubLists,
                          const librarian::DatabaseInterruptor& interruptor)
{
    std::vector<std::shared_ptr<librarian::Track>> tracks;
    QSet<qint64> seen;
    std::vector<std::shared_ptr<librarian::List>> pending{list};
    while (!pending.empty()) {
        const std::shared_ptr<librarian::List> next = pending.front();
        pending.erase(pending.begin());
        std::shared_ptr<librarian::TrackCollection> collection;
        if (next->isCrate()) {
            // The crate of this drive only, not its namesakes on the others.
            next->m_deviceLimit = {librarian.deviceOfDatabase(*database)};
            collection =
                next->crateTrackCollection(librarian::EDatabaseType::Library, nullptr, {}, interruptor);
        } else {
            collection = next->trackCollection(interruptor);
        }
        // A list without a collection adds no tracks, but its children are still visited.
        for (std::size_t i = 0; collection && i < collection->count(); ++i) {
            const long long id = collection->idAt(i);
            if (seen.contains(id))
                continue;
            if (const std::shared_ptr<librarian::Track> track = librarian.track(id)) {
                seen.insert(id);
                tracks.push_back(track);
            }
        }
        if (withSubLists) {
            const auto children = childListsOf(database, *next);
            pending.insert(pending.end(), children.begin(), children.end());
        }
    }
    return tracks;
}

// Keyed by the source track's id because copyList() looks copies up that way. A second call for
// the same source track replaces the earlier copy.
int PackListJob::onTrackPacked(const std::shared_ptr<librarian::Track>& destinationTrack,
                               qint64 sourceTrackId, int)
{
    m_packedTracks[sourceTrackId] = destinationTrack;
    return 0;
}

void PackListJob::reportListNotCreated()
{
    setJsonPayload(QStringLiteral("No Files Packed"), m_listType == librarian::EListType::Playlist
                                                          ? QStringLiteral("Playlist could not be created.")
                                                      : m_listType == librarian::EListType::Crate
                                                          ? QStringLiteral("Crate could not be created.")
                                                          : QStringLiteral("List could not be created."));
    setStatus(Status_Failed);
}

// Each path out of here passes through finishRun() once prepareRun() was called; a new early
// return has to do the same.
void PackListJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    prepareRun(self);
    const std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    if (!library) {
        setStatus(Status_Failed);
        finishRun();
        return;
    }
    const std::shared_ptr<librarian::Database> source =
        library->getOrCreateDatabaseForDatabaseRootPath(m_sourceRoot.toStdString());
    int result = 0;
    const std::shared_ptr<librarian::List> list =
        listAtPath(library, source, m_listType, m_sourceListPath, result);
    if (!list) {
        qCWarning(lcDatabasePacking).noquote()
            << "Crate packing: Error while getting crate. Error code: " << result;
        reportListNotCreated();
        finishRun();
        return;
    }
    // Sub-lists are included whatever the type, so that the tracks of sub-crates are packed as
    // well and copyList() finds them in the map when it reaches those crates.
    m_tracks = tracksOfList(*library, source, list, true, m_interruptor);
    if (stopRequested.load()) {
        setStatus(Status_Aborted);
    } else if (pack() != 2) {
        // setTrackMap() takes its own copy of the map, so it has to be called after pack();
        // entries recorded later would not reach the copier. The result of copy() is not needed
        // here, as its failure callback sets the status.
        m_copier.setTrackMap(m_packedTracks);
        m_copier.copy();
    }
    finishRun();
}
