#pragma once

#include "core/refcount/Refcounted.h"
#include "library/jobs/Job.h"
#include "library/models/AbstractDatabaseModel.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class LibrarianController;
class ModelItem;
namespace librarian {
class Database;
class Librarian;
class List;
} // namespace librarian

// Reads the lists of one type of every drive into a fresh tree of model items, off the GUI
// thread: under the root one item per drive of the library and per drive another player
// shares (and, when asked, the merged view of all of them), the drive's lists below it in
// their order. The lists model takes the tree
// from result() once the job is done.
class GetListStructureJob : public Job
{
public:
    GetListStructureJob(std::weak_ptr<librarian::Librarian> librarian,
                        vey::refptr<LibrarianController> controller,
                        AbstractDatabaseModelCallbackData result);
    ~GetListStructureJob() override;

    // The request the job was made for, with the tree once the job ran.
    AbstractDatabaseModelCallbackData result() const;

    int listType = 0;
    unsigned databaseTypeMask = 1;
    bool includeCollection = false;

    // Reads the lists of a type of one database: 0, or the library's code of the failure.
    using ListReader = std::function<int(librarian::Database& database, int listType,
                                         std::vector<std::shared_ptr<librarian::List>>& lists)>;
    // In place of the library's own read (a drive that answers late, in tests).
    void setListReader(ListReader reader) { m_readLists = std::move(reader); }

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    // Adds the database's lists below the item, those of a path it shows already merged in.
    void addListsOf(const std::shared_ptr<librarian::Database>& database, ModelItem& under,
                    const QString& devicePath);
    // Adds the database's tree of ravudedo nodes below the item, in their sibling order.
    void addRavudedosOf(const std::shared_ptr<librarian::Database>& database, ModelItem& under,
                        const QString& devicePath);
    QString driveName(const QString& path) const;
    // "net://<player>/<drive>" of every drive the other players share that answer in time.
    QStringList peerDrivePaths() const;
    // A read that fails is tried again a few times: a drive just plugged in may still be busy.
    bool readListsRetrying(librarian::Database& database,
                           std::vector<std::shared_ptr<librarian::List>>& lists);

    std::weak_ptr<librarian::Librarian> m_librarian;
    vey::refptr<LibrarianController> m_controller;
    mutable std::mutex m_resultMutex;
    AbstractDatabaseModelCallbackData m_result;
    ListReader m_readLists;
};
