/*
 * Carries out the library's writes as blocking functions, each serialised by a static mutex. A
 * task first takes its mutex, then turns the weak library pointer into a shared one that keeps the
 * library alive until the return, and reports failure as false, null or an empty ListInformation.
 * The four track tasks share one mutex, so their changes to a track don't interleave; the list and
 * clean-up tasks have one each and may overlap with one another. saveTrack works from the track
 * alone and has its own mutex.
 */
#include "library/tasks/LibraryTasks.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "core/util/LoggingCategories.h"

#include <QDateTime>

#include <mutex>

namespace {

std::mutex& trackSaveMutex()
{
    // A function-local static is built on first use, and C++ makes that thread-safe, so the first
    // two saves can't race to create it.
    static std::mutex mutex;
    return mutex;
}

} // namespace

std::shared_ptr<librarian::Track> saveTrack(const std::shared_ptr<librarian::Track>& track, bool flag)
{
    std::lock_guard<std::mutex> lock(trackSaveMutex());
    if (!track || !track->database())
        return track;
    // An unbound track (its row was removed or renumbered) has nothing to save.
    const int result = track->save(flag);
    // A row that is gone counts as done: the caller gets the track back and no warning is logged.
    if (result != librarian::error::Success && result != librarian::error::TrackNotFound) {
        qCWarning(lcDatabase) << "Failed to save track:" << QString::fromStdString(track->absolutePath())
                              << ", error code:" << result;
        return nullptr;
    }
    return track;
}

namespace libraryTasks {

namespace {

std::mutex& trackMutex()
{
    // Covers the two history tasks, savePerformanceData and saveTrackValue. std::mutex isn't
    // recursive, so none of them may call another while holding it.
    static std::mutex mutex;
    return mutex;
}

QString pathOf(librarian::Librarian& library, const librarian::Track& track)
{
    return QString::fromStdString(library.absolutePathOfTrack(track));
}

int addToHistory(librarian::Librarian& library, const librarian::Track& track, int first, int second)
{
    return library.addTrackToCurrentHistorylistOfTracksDevice(track, first, second);
}

// A listener handed over, whether or not it still lives.
bool isGiven(const std::weak_ptr<HistoryListListener>& listener)
{
    // owner_before compares what the pointers own, not whether it still lives, so an expired
    // listener still differs from this empty pointer. expired() would be true for both.
    const std::weak_ptr<HistoryListListener> none;
    return listener.owner_before(none) || none.owner_before(listener);
}

// Converts to UTF-8, keeping order and duplicates. Empty input gives an empty vector, which the
// add tasks treat as failure.
std::vector<std::string> utf8Entries(const QStringList& entries)
{
    std::vector<std::string> out;
    out.reserve(size_t(entries.size()));
    for (const QString& e : entries)
        out.push_back(e.toStdString());
    return out;
}

// Adds the entries to the named list in each database of the device whose type meets the
// mask; the first failure stops.
bool addToDevice(librarian::Librarian& library, const librarian::Device& device, int listType,
                 const std::string& listName, const std::vector<std::string>& entries, unsigned mask)
{
    for (const std::shared_ptr<librarian::Database>& database : device.databases()) {
        // A bit test, not equality: with mask 6 (binary 110) types 2 and 4 match and type 1 is
        // skipped. If nothing matches, the function still answers true.
        if (!database || (database->type() & mask) == 0)
            continue;
        if (library.addEntriesToList(database, listType, listName, entries) != librarian::error::Success)
            return false;
    }
    return true;
}

} // namespace

// Hands out a reference, so the path is set by assigning through it. There is no lock, so set it
// before tasks run on other threads.
QString& everyDriveRootPath()
{
    static QString path;
    return path;
}

bool addToCurrentHistoryList(const std::weak_ptr<librarian::Librarian>& librarian,
                             const std::shared_ptr<librarian::Track>& track, int first, int second)
{
    std::lock_guard<std::mutex> lock(trackMutex());
    // Taken only once the mutex is held, so a library destroyed while this call waited is noticed
    // here.
    std::shared_ptr<librarian::Librarian> library = librarian.lock();
    if (!library || !track)
        return false;
    const int result = addToHistory(*library, *track, first, second);
    if (result == librarian::error::Success)
        return true;
    qCWarning(lcDatabase) << "Failed addTrackToCurrentHistorylistOfTracksDevice errorCode:" << result;
    return false;
}

bool addToHistoryListCreating(const std::weak_ptr<librarian::Librarian>& librarian,
                              const std::shared_ptr<librarian::Track>& track, int first, int second,
                              const std::weak_ptr<HistoryListListener>& listener)
{
    // Held over the whole sequence of try, create and retry, so two calls can't both see the list
    // missing before either has created it.
    std::lock_guard<std::mutex> lock(trackMutex());
    std::shared_ptr<librarian::Librarian> library = librarian.lock();
    if (!library || !track)
        return false;
    int result = addToHistory(*library, *track, first, second);
    // Only a missing current list leads on to creating one, and only with a listener given;
    // otherwise the first result decides. A listener that has since died still counts, so the list
    // is made though nobody is told.
    if (result != librarian::error::NoCurrentHistoryList || !isGiven(listener))
        return result == librarian::error::Success;
    // The seconds since the epoch end the name: at second 1000 it is the prefix followed by 1000.
    // Two lists made within one second get the same name.
    const std::string name =
        librarian::Librarian::historyListNamePrefix() + std::to_string(QDateTime::currentSecsSinceEpoch());
    const int created = library->createListInCurrentDevice(name);
    if (created != librarian::error::Success) {
        qWarning() << "Failed to create new history list. Error code:" << created;
        return false;
    }
    // The retry relies on the new list now being the current one. If it fails, the created list
    // isn't removed here and the listener isn't told.
    result = addToHistory(*library, *track, first, second);
    if (result != librarian::error::Success)
        return false;
    // Called with trackMutex() still held, so the listener must not run a track task directly from
    // this callback.
    if (std::shared_ptr<HistoryListListener> l = listener.lock())
        l->historyListCreated();
    return true;
}

// Stores the performance data first and the track's own row second, both in the database the
// library finds for the track. The first step that fails ends the call with null.
std::shared_ptr<librarian::Track> savePerformanceData(const std::weak_ptr<librarian::Librarian>& librarian,
                                                      const std::shared_ptr<librarian::Track>& track)
{
    std::lock_guard<std::mutex> lock(trackMutex());
    std::shared_ptr<librarian::Librarian> library = librarian.lock();
    if (!library || !track)
        return nullptr;
    std::shared_ptr<librarian::PerformanceData> data = library->findPerformanceData(track->m_id.value());
    if (!data)
        return nullptr;
    std::shared_ptr<librarian::Database> database = library->databaseOfTrack(*track);
    if (!database)
        return nullptr;
    const int written = library->savePerformanceData(*data, database);
    if (written != librarian::error::Success) {
        qWarning() << "Failed to save performance data for file:" << pathOf(*library, *track)
                   << ", error code:" << written;
        return nullptr;
    }
    // Must come before saveTrack, so that what it changes on the track is part of that save.
    library->markPerformanceDataValuesChanged(*track);
    const int saved = library->saveTrack(*track, database);
    // The performance data is already written at this point, so null doesn't mean that nothing was
    // stored.
    if (saved != librarian::error::Success) {
        qWarning() << "Failed to save meta data for file:" << pathOf(*library, *track)
                   << ", error code:" << saved;
        return nullptr;
    }
    return track;
}

std::shared_ptr<librarian::Track> saveTrackValue(const std::weak_ptr<librarian::Librarian>& librarian,
                                                 const std::shared_ptr<librarian::Track>& track, int column)
{
    std::lock_guard<std::mutex> lock(trackMutex());
    std::shared_ptr<librarian::Librarian> library = librarian.lock();
    if (!library || !track)
        return nullptr;
    // A track bound to no database has nothing to save: that is no failure.
    std::shared_ptr<librarian::Database> database = library->databaseOfTrack(*track);
    const int result =
        database ? library->saveTrackValue(*track, database, column) : int(librarian::error::TrackNotFound);
    if (result != librarian::error::Success && result != librarian::error::TrackNotFound) {
        qWarning() << "Failed to save track:" << pathOf(*library, *track) << ", error code:" << result;
        return nullptr;
    }
    return track;
}

ListInformation addTracksToListOfDrive(const std::weak_ptr<librarian::Librarian>& librarian, int listType,
                                       const QStringList& entries, const QString& rootPath,
                                       const QString& listName, unsigned databaseTypeMask)
{
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::shared_ptr<librarian::Librarian> library = librarian.lock();
    if (!library)
        return {};
    const std::vector<std::string> utf8 = utf8Entries(entries);
    if (utf8.empty())
        return {};
    // Despite its name, databaseForRootPath answers a device, whose databases addToDevice then
    // goes through.
    std::shared_ptr<librarian::Device> device = library->databaseForRootPath(rootPath.toStdString());
    if (!device || !addToDevice(*library, *device, listType, listName.toStdString(), utf8, databaseTypeMask))
        return {};
    return {true, rootPath, entries, listName};
}

ListInformation addTracksToListOnEveryDrive(const std::weak_ptr<librarian::Librarian>& librarian,
                                            int listType, const QStringList& entries, const QString& listName,
                                            unsigned databaseTypeMask)
{
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::shared_ptr<librarian::Librarian> library = librarian.lock();
    if (!library)
        return {};
    const std::vector<std::string> utf8 = utf8Entries(entries);
    if (utf8.empty())
        return {};
    // A device that is gone by now is skipped and doesn't fail the task. A failed add ends the
    // loop, leaving later devices untouched while earlier ones keep their entries.
    for (const std::weak_ptr<librarian::Device>& weak : library->devices()) {
        std::shared_ptr<librarian::Device> device = weak.lock();
        if (device &&
            !addToDevice(*library, *device, listType, listName.toStdString(), utf8, databaseTypeMask))
            return {};
    }
    // No single drive's root fits here, so the configured path marks the answer; it is empty until
    // someone sets it.
    return {true, everyDriveRootPath(), entries, listName};
}

ListInformation renameListByListPath(const std::weak_ptr<librarian::Librarian>& librarian,
                                     const QStringList& listPath, const QString& devicePath,
                                     const QString& title, int listType, bool announce)
{
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::shared_ptr<librarian::Librarian> library = librarian.lock();
    if (!library || listPath.isEmpty() || title.isEmpty())
        return {};
    std::shared_ptr<librarian::Device> device = library->databaseForRootPath(devicePath.toStdString());
    if (!device)
        return {};
    const std::vector<std::string> path = utf8Entries(listPath);
    std::vector<std::string> renamed = path;
    // Only the last title changes: {"A", "B"} with the title "C" gives {"A", "C"}. back() needs
    // the non-empty path checked above.
    renamed.back() = title.toStdString();
    bool found = false;
    for (const std::shared_ptr<librarian::UniqueDatabaseConnection>& connection :
         device->mainDatabaseConnections()) {
        librarian::List existing;
        if (librarian::List::findByPath(*connection, listType, path, existing) != librarian::error::Success)
            continue;
        // Set before the comparison below, so renaming a list to its present title succeeds
        // without a write or a notification.
        found = true;
        if (path == renamed)
            continue;
        const int result = librarian::List::renameByPath(*connection, listType, path, renamed.back());
        // A failure ends the task, but databases handled earlier keep the new title.
        if (result != librarian::error::Success) {
            qCWarning(lcDatabase) << "Failed to rename list" << listPath.join('/')
                                  << ", error code:" << result;
            return {};
        }
        if (!announce)
            continue;
        auto list = std::make_shared<librarian::List>();
        // Read again under the new path, so the notification carries the list as it is now stored.
        // If the read fails, the rename still counts and only the notification is left out.
        if (librarian::List::findByPath(*connection, listType, renamed, *list) == librarian::error::Success) {
            if (std::shared_ptr<vey::Notifier> notifier = library->notifier())
                notifier->notify(librarian::ListNotification::TitleChanged{list});
        }
    }
    if (!found)
        return {};
    // The path still ends in the old title, so a receiver can find its entry by it and relabel it
    // with the new one.
    return {true, devicePath, listPath, title};
}

bool addTracksByUniversalIds(const std::weak_ptr<librarian::Librarian>& librarian,
                             const std::vector<long long>& trackIds, const std::vector<long long>& listIds)
{
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::shared_ptr<librarian::Librarian> library = librarian.lock();
    if (!library)
        return false;
    const std::vector<long long> ids = trackIds;
    // Stops at the first list that fails; lists before it keep their tracks. With no list ids the
    // answer is true.
    for (long long listId : listIds) {
        if (library->addTracksByUniversalIdsToList(listId, ids, 1) != librarian::error::Success)
            return false;
    }
    return true;
}

bool cleanUpDatabases(const std::weak_ptr<librarian::Librarian>& librarian)
{
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::shared_ptr<librarian::Librarian> library = librarian.lock();
    if (!library)
        return false;
    bool allClean = true;
    for (const std::weak_ptr<librarian::Device>& weak : library->devices()) {
        std::shared_ptr<librarian::Device> device = weak.lock();
        if (!device)
            continue;
        for (const std::shared_ptr<librarian::Database>& database : device->databases()) {
            if (!database)
                continue;
            std::shared_ptr<librarian::UniqueDatabaseConnection> main = database->connection();
            int result = main ? library->cleanUpConnection(*main) : int(librarian::error::NotFound);
            // The performance connection is cleaned only after the main one succeeded. A database
            // without one gets a code other than Success, which makes the answer false.
            if (result == librarian::error::Success) {
                std::shared_ptr<librarian::UniqueDatabaseConnection> performance =
                    database->performanceDataConnection();
                result = performance ? library->cleanUpConnection(*performance)
                                     : int(librarian::error::NoPerformanceDataConnection);
            }
            // Can only turn from true to false, and the loop goes on after a failure: Success,
            // NotFound, Success gives true, false, false.
            allClean = allClean && result == librarian::error::Success;
        }
    }
    return allClean;
}

} // namespace libraryTasks
