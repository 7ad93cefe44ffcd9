#pragma once

#include "library/controllers/ListsWorkerInterface.h"
#include "library/models/AbstractDatabaseModel.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class JobController;
class LibrarianCollectionController;
class LibrarianController;
class ListsController;
class ListsModel;
namespace ThreadWeaver {
class Job;
}
namespace librarian {
class Database;
class Librarian;
} // namespace librarian
class AbstractRavudedoJob;

// The worker of the ravudedo tree: every edit is one job on the drive's tree of nodes, after
// which the tree is read again with the edited node selected.
class RavudedoListsWorker : public QObject, public ListsWorkerInterface
{
    Q_OBJECT

public:
    RavudedoListsWorker(ListsController* controller, JobController* jobController,
                        std::shared_ptr<librarian::Librarian> librarian, std::shared_ptr<ListsModel> model,
                        LibrarianController* libraryController,
                        LibrarianCollectionController* collectionController);
    ~RavudedoListsWorker() override;

    void createListWithName(const QVariant& index, bool isFolder, bool isChild,
                            const QVariant& name) override;
    void renameList(const QModelIndex& index, const QString& title) override;
    void removeList(const QModelIndex& index) override;
    bool moveList(const QString& sourceListPath, const QString& destinationListPath, int option) override;
    void addTracksFromMimeData(const QVariant& index, const veyMimeData* mimeData) override;
    void addTracksFromUrls(const QModelIndex& index, const QList<QUrl>& urls,
                           const std::vector<std::string>& listPath) override;
    // The tree has no list paths of the list table.
    void createListAtPath(const std::shared_ptr<librarian::Database>&, const std::vector<std::string>&, bool,
                          std::function<void()>) override
    {
    }

private:
    // The database of the index's drive (the current drive's for none); null when it has none.
    std::shared_ptr<librarian::Database> databaseForIndex(const QModelIndex& index) const;
    // The node id the index shows; -1 for a drive or the root.
    static long long nodeIdOf(const QModelIndex& index);
    AbstractDatabaseModelCallbackData recordFor(const QModelIndex& index) const;
    // thenOnSuccess runs on the worker's thread after the tree is read again.
    void enqueueRavudedoJob(ThreadWeaver::Job* job, const QString& text,
                            std::function<void(const AbstractRavudedoJob&)> thenOnSuccess = {});
    // Adds tracks (library-wide ids) to a node of the database's tree; runs on the import's thread.
    static void addToNode(librarian::Librarian& librarian, librarian::Database& database,
                          const std::vector<long long>& trackIds, long long node);

    std::mutex m_creationMutex;
    QPointer<ListsController> m_controller;
    QPointer<JobController> m_jobController;
    std::shared_ptr<librarian::Librarian> m_librarian;
    QPointer<LibrarianController> m_libraryController;
    QPointer<LibrarianCollectionController> m_collectionController;
    std::shared_ptr<ListsModel> m_model;
};
