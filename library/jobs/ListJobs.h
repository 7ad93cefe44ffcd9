#pragma once

#include "library/jobs/Job.h"
#include "library/models/AbstractDatabaseModel.h"

#include <QList>
#include <QRegExp>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace librarian {
class Database;
class DatabaseConnectionInterface;
class Librarian;
class TrackCollection;
} // namespace librarian

// Writes the order in which a list is shown (sorted by any column) back into the list as
// its track order.
class RenumberListJob : public Job
{
public:
    explicit RenumberListJob(std::shared_ptr<librarian::TrackCollection> collection);
    ~RenumberListJob() override;

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    std::shared_ptr<librarian::TrackCollection> collection;
};

// Removes lists, given by their paths (joined list paths), from one drive or, with an
// empty drive root, from every drive.
class RemoveListJob : public Job
{
public:
    RemoveListJob();
    ~RemoveListJob() override;

    unsigned databaseTypeMask = 0;
    int listType = 0;
    std::shared_ptr<librarian::Librarian> librarian;
    QStringList listPaths;
    QString driveRootPath;

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;
};

// Creates a list of the library at a path (its last element is the new list's title), the
// levels above it as needed. With makeNameUnique a taken title gets " 2", " 3", ... .
class CreateListJob : public Job
{
public:
    CreateListJob(std::shared_ptr<librarian::Librarian> librarian,
                  std::shared_ptr<librarian::Database> database, std::vector<std::string> listPath,
                  int listType, bool createFlag);
    ~CreateListJob() override;

    bool makeNameUnique = false;
    // The title the list got.
    std::string createdName() const { return m_createdName; }

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    std::shared_ptr<librarian::Librarian> m_librarian;
    std::shared_ptr<librarian::Database> m_database;
    std::vector<std::string> m_listPath;
    int m_listType;
    bool m_createFlag;
    std::string m_createdName;
};

// Moves a list under another parent, or to another place among its siblings: placement 1 puts
// it into the target list, any other value beside the target; without a target (id -1) it goes
// to the top level. The lists below it follow.
class MoveListJob : public Job
{
public:
    MoveListJob(std::weak_ptr<librarian::Librarian> librarian, long long listId, long long targetListId,
                int placement, int position);
    ~MoveListJob() override;

    bool moved() const { return m_moved; }
    // The drive's root path, then the list's titles from the top.
    QStringList newFullPath() const { return m_newFullPath; }

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    void fail(const char* what, int code);

    std::weak_ptr<librarian::Librarian> m_librarian;
    bool m_moved = false;
    QStringList m_newFullPath;
    int m_placement;
    int m_position;
    long long m_listId;
    long long m_targetListId;
};

// A job on one node of a database's crate-and-playlist tree. It carries the reference of the
// tree item it was started for, which goes back to the tree's model when the job ends.
class AbstractRavudedoJob : public Job
{
public:
    AbstractRavudedoJob(std::shared_ptr<librarian::Librarian> librarian,
                        std::shared_ptr<librarian::Database> database,
                        AbstractDatabaseModelCallbackData item);
    ~AbstractRavudedoJob() override;

    const AbstractDatabaseModelCallbackData& item() const { return m_item; }

protected:
    // Reports the drive in use and runs the job's own step with the thread's connection.
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;
    // The job's own step; it sets the status.
    virtual void runWithParent(const std::shared_ptr<librarian::DatabaseConnectionInterface>& connection) = 0;

    std::shared_ptr<librarian::Librarian> m_librarian;
    std::shared_ptr<librarian::Database> m_database;
    AbstractDatabaseModelCallbackData m_item;
};

// Creates a crate or playlist of the tree under a parent node, a free name when its own is
// taken; the name it got becomes the item reference's paths to select and rename.
class CreateRavudedoJob : public AbstractRavudedoJob
{
public:
    // A parent id of -1 stands for the root (0).
    CreateRavudedoJob(std::shared_ptr<librarian::Librarian> librarian,
                      std::shared_ptr<librarian::Database> database, AbstractDatabaseModelCallbackData item,
                      std::string name, long long parentId);
    ~CreateRavudedoJob() override;

    long long createdId() const { return m_createdId; }
    // Creates one node (name, parent) of a folders job; only the first one created is recorded.
    void createNamedList(const std::shared_ptr<librarian::DatabaseConnectionInterface>& connection,
                         const std::string& name, long long parentId);
    // The name becomes the last part of the paths to select and to rename.
    void recordCreatedName(const std::string& name);

protected:
    void runWithParent(const std::shared_ptr<librarian::DatabaseConnectionInterface>& connection) override;
    // Set by the jobs that create several nodes: only the first is selected afterwards.
    bool m_firstCreation = false;

private:
    // The name the node got; a failure other than a taken name throws the job's failure.
    std::string
    createUniqueRavudedo(const std::shared_ptr<librarian::DatabaseConnectionInterface>& connection);

    std::string m_name;
    long long m_parentId;
    long long m_createdId = 0;
};

// Turns dropped folders into nodes of the tree: a node per folder under the parent, its
// sub-folders as its children to any depth; dropped files get one node of their own. It
// creates nodes only: the folder-to-node table says afterwards where each folder's files go.
class CreateRavudedoByFoldersJob : public CreateRavudedoJob
{
public:
    CreateRavudedoByFoldersJob(std::shared_ptr<librarian::Librarian> librarian,
                               std::shared_ptr<librarian::Database> database,
                               AbstractDatabaseModelCallbackData item, QList<QUrl> sources,
                               long long parentId, QRegExp filter, std::string looseFilesName);
    ~CreateRavudedoByFoldersJob() override;

    const std::vector<std::pair<long long, QUrl>>& folderNodes() const { return m_folderNodes; }
    // 0 while no dropped file made the node of loose files.
    long long looseFilesNodeId() const { return m_looseFilesNodeId; }
    // The dropped files that go into that node.
    const QList<QUrl>& looseFiles() const { return m_looseFiles; }

protected:
    void runWithParent(const std::shared_ptr<librarian::DatabaseConnectionInterface>& connection) override;

private:
    void createFolderNodes(const std::shared_ptr<librarian::DatabaseConnectionInterface>& connection,
                           const QString& folder, long long parentId);

    QList<QUrl> m_sources;
    long long m_parentOfSources;
    QRegExp m_filter;
    std::string m_looseFilesName;
    long long m_looseFilesNodeId = 0;
    QList<QUrl> m_looseFiles;
    std::vector<std::pair<long long, QUrl>> m_folderNodes;
};

// Gives a node of the tree a new title; a sibling with that title already makes it fail.
class RenameRavudedoJob : public AbstractRavudedoJob
{
public:
    RenameRavudedoJob(std::shared_ptr<librarian::Librarian> librarian,
                      std::shared_ptr<librarian::Database> database, AbstractDatabaseModelCallbackData item,
                      std::string title, long long listId);
    ~RenameRavudedoJob() override;

protected:
    void runWithParent(const std::shared_ptr<librarian::DatabaseConnectionInterface>& connection) override;

private:
    std::string m_title;
    long long m_listId;
};

// Moves a node before (0) or after (2) another, or into it as its first child (1); into the
// root (target 0) it goes first. Its tracks leave the old ancestors for the new ones.
class MoveRavudedoJob : public AbstractRavudedoJob
{
public:
    MoveRavudedoJob(std::shared_ptr<librarian::Librarian> librarian,
                    std::shared_ptr<librarian::Database> database, AbstractDatabaseModelCallbackData item,
                    long long listId, long long targetId, int location);
    ~MoveRavudedoJob() override;

protected:
    void runWithParent(const std::shared_ptr<librarian::DatabaseConnectionInterface>& connection) override;

private:
    long long m_listId;
    long long m_targetId;
    int m_location;
};

// Removes a node with the nodes below it; the tracks stay in the library.
class RemoveRavudedoJob : public AbstractRavudedoJob
{
public:
    RemoveRavudedoJob(std::shared_ptr<librarian::Librarian> librarian,
                      std::shared_ptr<librarian::Database> database, AbstractDatabaseModelCallbackData item,
                      long long listId);
    ~RemoveRavudedoJob() override;

protected:
    void runWithParent(const std::shared_ptr<librarian::DatabaseConnectionInterface>& connection) override;

private:
    long long m_listId;
};
