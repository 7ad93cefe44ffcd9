#pragma once

#include <QList>
#include <QModelIndex>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ThreadWeaver {
class Job;
class QObjectDecorator;
class QueuePolicy;
} // namespace ThreadWeaver
namespace librarian {
class Database;
class List;
} // namespace librarian
class veyMimeData;

// What a lists controller hands its list edits to: the controller decides what to change, the
// worker turns that into a list job on the job queue (or a task on the serial pool).
class ListsWorkerInterface
{
public:
    virtual ~ListsWorkerInterface() = default;

    // A new list named as given (the list type's name for none) under the index's list.
    virtual void createListWithName(const QVariant& /*index*/, bool /*isFolder*/, bool /*isChild*/,
                                    const QVariant& /*name*/)
    {
    }
    // The whole source list taken in as a new list of this kind at the index (the top of the
    // tree for none), its tracks brought into the main database first.
    virtual void createListFromList(const QVariant& /*index*/,
                                    const std::shared_ptr<librarian::List>& /*list*/, int /*option*/)
    {
    }
    virtual void renameList(const QModelIndex& index, const QString& title) = 0;
    virtual void removeList(const QModelIndex& index) = 0;
    // Option 0 places the source before the destination, 1 into it, 2 after it. False when the
    // move cannot even be tried.
    virtual bool moveList(const QString& sourceListPath, const QString& destinationListPath, int option) = 0;
    // The list (and any missing level above it) at the path of the database; onCreated, when
    // set, runs on the worker's thread once the job has ended.
    virtual void createListAtPath(const std::shared_ptr<librarian::Database>& database,
                                  const std::vector<std::string>& listPath, bool isFolder,
                                  std::function<void()> onCreated) = 0;

    // A drag dropped on the index's list: dragged tracks ("semicolon-separated-list/Tessel/Browser",
    // their library-wide ids), files ("text/uri-list") or a folder of the system's file browser.
    // Values that do not convert are ignored.
    virtual void addTracksFromMimeData(const QVariant& index, const veyMimeData* mimeData) = 0;
    // Dropped files into the index's list; listPath is its titles from the top.
    virtual void addTracksFromUrls(const QModelIndex& index, const QList<QUrl>& urls,
                                   const std::vector<std::string>& listPath) = 0;

    // List edits of every worker run one at a time.
    static ThreadWeaver::QueuePolicy* listJobPolicy();
    // The job under that policy, wrapped so that its end can be followed.
    static ThreadWeaver::QObjectDecorator* decoratedListJob(ThreadWeaver::Job* job);
};
