#pragma once

#include "library/controllers/ListsWorkerInterface.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class JobController;
class ListsController;
class ListsModel;
namespace librarian {
class Librarian;
class List;
} // namespace librarian

// The worker of the lists controllers of playlists, history lists, prepare lists and crates:
// renames run on the serial pool, removals, moves and creations are list jobs.
class OldListsWorker : public QObject, public ListsWorkerInterface
{
    Q_OBJECT

public:
    OldListsWorker(ListsController* controller, JobController* jobController,
                   std::shared_ptr<librarian::Librarian> librarian, std::shared_ptr<ListsModel> model,
                   int listType, unsigned databaseType);
    ~OldListsWorker() override;

    void createListFromList(const QVariant& index, const std::shared_ptr<librarian::List>& list,
                            int option) override;
    void renameList(const QModelIndex& index, const QString& title) override;
    void removeList(const QModelIndex& index) override;
    bool moveList(const QString& sourceListPath, const QString& destinationListPath, int option) override;
    void addTracksFromMimeData(const QVariant& index, const veyMimeData* mimeData) override;
    void addTracksFromUrls(const QModelIndex& index, const QList<QUrl>& urls,
                           const std::vector<std::string>& listPath) override;
    void createListAtPath(const std::shared_ptr<librarian::Database>& database,
                          const std::vector<std::string>& listPath, bool isFolder,
                          std::function<void()> onCreated) override;

private:
    // The ids the track list shows when it shows this crate; none otherwise.
    std::optional<std::vector<long long>> shownTracksOfCrate(const librarian::List& crate) const;

    QPointer<ListsController> m_controller;
    QPointer<JobController> m_jobController;
    std::shared_ptr<librarian::Librarian> m_librarian;
    std::shared_ptr<ListsModel> m_model;
    int m_listType;
    unsigned m_databaseType;
};
