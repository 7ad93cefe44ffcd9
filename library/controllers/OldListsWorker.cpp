#include "library/controllers/OldListsWorker.h"

#include "Librarian/library/Librarian.h"
#include "Librarian/tables/List.h"
#include "core/notifier/FutureForward.h"
#include "core/util/LoggingCategories.h"
#include "core/util/SerialThreadPool.h"
#include "library/controllers/ListsController.h"
#include "library/jobs/JobController.h"
#include "library/jobs/ListJobs.h"
#include "library/models/ListsModel.h"
#include "library/tasks/LibraryTasks.h"

#include <ThreadWeaver/QObjectDecorator>
#include <ThreadWeaver/ResourceRestrictionPolicy>

#include <QDebug>
#include <QtConcurrent>

ThreadWeaver::QueuePolicy* ListsWorkerInterface::listJobPolicy()
{
    static ThreadWeaver::ResourceRestrictionPolicy oneAtATime(1);
    return &oneAtATime;
}

OldListsWorker::OldListsWorker(ListsController* controller, JobController* jobController,
                               std::shared_ptr<librarian::Librarian> librarian,
                               std::shared_ptr<ListsModel> model, int listType, unsigned databaseType)
    : QObject(controller), m_controller(controller), m_jobController(jobController),
      m_librarian(std::move(librarian)), m_model(std::move(model)), m_listType(listType),
      m_databaseType(databaseType)
{
}

OldListsWorker::~OldListsWorker() = default;

void OldListsWorker::renameList(const QModelIndex& index, const QString& title)
{
    QStringList path = m_model ? m_model->listPath(index, AbstractDatabaseModel::IdRole) : QStringList();
    if (path.size() < 2 || !m_controller)
        return;
    const QString top = path.takeFirst();
    const std::weak_ptr<librarian::Librarian> library = m_librarian;
    const int listType = m_listType;
    QFuture<ListInformation> renamed;
    if (top == ListsController::mergedViewRoot()) {
        // The merged view's list is the list of that path on every drive.
        renamed = QtConcurrent::run(serialThreadPool(), [library, path, title, listType] {
            ListInformation result;
            const std::shared_ptr<librarian::Librarian> held = library.lock();
            if (!held)
                return result;
            for (const std::weak_ptr<librarian::Device>& weak : held->devices()) {
                const std::shared_ptr<librarian::Device> device = weak.lock();
                if (!device)
                    continue;
                const ListInformation one = libraryTasks::renameListByListPath(
                    library, path, QString::fromStdString(device->path()), title, listType, true);
                result.success = result.success || one.success;
            }
            if (result.success)
                result = {true, ListsController::mergedViewRoot(), path, title};
            return result;
        });
    } else {
        const QString devicePath = index.data(AbstractDatabaseModel::DevicePathRole).toString();
        renamed = QtConcurrent::run(serialThreadPool(), [library, path, devicePath, title, listType] {
            return libraryTasks::renameListByListPath(library, path, devicePath, title, listType, true);
        });
    }
    veyUtils::future::forward(m_controller.data(), "onRenameListByListPathFinished(ListInformation)",
                              renamed);
}

void OldListsWorker::removeList(const QModelIndex& index)
{
    QStringList path = m_model ? m_model->listPath(index, AbstractDatabaseModel::IdRole) : QStringList();
    if (path.isEmpty())
        return;
    const QString top = path.takeFirst();
    // The drive's own row is no list.
    if (path.isEmpty() || !m_jobController)
        return;
    std::vector<std::string> components;
    for (const QString& part : path)
        components.push_back(part.toStdString());
    std::string stored;
    try {
        stored = librarian::ListPath::join(components);
    } catch (const std::exception&) {
        return;
    }
    auto* job = new RemoveListJob;
    job->librarian = m_librarian;
    job->listPaths = QStringList{QString::fromStdString(stored)};
    job->driveRootPath = top == ListsController::mergedViewRoot()
                             ? QString()
                             : index.data(AbstractDatabaseModel::DevicePathRole).toString();
    job->listType = m_listType;
    job->databaseTypeMask = m_databaseType;
    assignJobQueuePolicy(job, listJobPolicy());
    // The library announces the removal, and the tree is read again on that.
    m_jobController->enqueueJob(job, QStringLiteral("Removing"), QStringLiteral("RemoveTracks"), false,
                                false);
}

bool OldListsWorker::moveList(const QString& sourceListPath, const QString& destinationListPath, int option)
{
    Q_UNUSED(sourceListPath)
    Q_UNUSED(destinationListPath)
    Q_UNUSED(option)
    return false;
}

void OldListsWorker::createListAtPath(const std::shared_ptr<librarian::Database>& database,
                                      const std::vector<std::string>& listPath, bool isFolder,
                                      std::function<void()> onCreated)
{
    if (!m_jobController)
        return;
    auto* job = new CreateListJob(m_librarian, database, listPath, m_listType, isFolder);
    assignJobQueuePolicy(job, listJobPolicy());
    auto* decorated = new ThreadWeaver::QObjectDecorator(job, true);
    if (onCreated)
        connect(
            decorated, &ThreadWeaver::QObjectDecorator::done, this,
            [onCreated](const ThreadWeaver::JobPointer&) { onCreated(); }, Qt::QueuedConnection);
    m_jobController->enqueueJob(decorated, QStringLiteral("Creating list"), QStringLiteral("AddTracks"),
                                false, false);
}
