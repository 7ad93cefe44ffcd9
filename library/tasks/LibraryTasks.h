#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace librarian {
class Librarian;
class Track;
} // namespace librarian

// The result of the list tasks. An empty result has success false and empty texts.
struct ListInformation
{
    bool success = false;
    QString rootPath;
    QStringList entries;
    QString listName;
};
Q_DECLARE_METATYPE(ListInformation)

// Told when a played track made a new history list.
class HistoryListListener
{
public:
    virtual ~HistoryListListener() = default;
    virtual void historyListCreated() = 0;
};

// Saves a track; runs on a pool thread, one save at a time across the process. Answers the
// track, or null when the save failed. The flag is passed on to the track's save.
std::shared_ptr<librarian::Track> saveTrack(const std::shared_ptr<librarian::Track>& track, bool flag);

// The library's write tasks. They run on the serial thread pool, one at a time; each holds
// the library only weakly and does nothing (answering failure) once it is gone. Tasks on
// one track share one lock; each other task has a lock of its own.
namespace libraryTasks {

bool addToCurrentHistoryList(const std::weak_ptr<librarian::Librarian>& librarian,
                             const std::shared_ptr<librarian::Track>& track, int first, int second);
// As above; when the device has no current history list and a listener is given, a new
// list is made first.
bool addToHistoryListCreating(const std::weak_ptr<librarian::Librarian>& librarian,
                              const std::shared_ptr<librarian::Track>& track, int first, int second,
                              const std::weak_ptr<HistoryListListener>& listener);
// The track, or null on failure.
std::shared_ptr<librarian::Track> savePerformanceData(const std::weak_ptr<librarian::Librarian>& librarian,
                                                      const std::shared_ptr<librarian::Track>& track);
// The track also when it is bound to no database (nothing to save); null on failure.
std::shared_ptr<librarian::Track> saveTrackValue(const std::weak_ptr<librarian::Librarian>& librarian,
                                                 const std::shared_ptr<librarian::Track>& track, int column);
ListInformation addTracksToListOfDrive(const std::weak_ptr<librarian::Librarian>& librarian, int listType,
                                       const QStringList& entries, const QString& rootPath,
                                       const QString& listName, unsigned databaseTypeMask);
ListInformation addTracksToListOnEveryDrive(const std::weak_ptr<librarian::Librarian>& librarian,
                                            int listType, const QStringList& entries, const QString& listName,
                                            unsigned databaseTypeMask);
// Renames the list at the path (its titles from the top) in the drive's main databases, the
// lists below it following. Answers the old path, the drive and the new title, with success
// false when the library is gone, the drive or the list is unknown, or the title is empty or
// cannot be part of a path. With announce, the renamed list's title change is posted.
ListInformation renameListByListPath(const std::weak_ptr<librarian::Librarian>& librarian,
                                     const QStringList& listPath, const QString& devicePath,
                                     const QString& title, int listType, bool announce);
bool addTracksByUniversalIds(const std::weak_ptr<librarian::Librarian>& librarian,
                             const std::vector<long long>& trackIds, const std::vector<long long>& listIds);
bool cleanUpDatabases(const std::weak_ptr<librarian::Librarian>& librarian);

// The root path that the every-drive list task answers with.
QString& everyDriveRootPath();

} // namespace libraryTasks
