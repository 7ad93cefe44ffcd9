#pragma once

#include "library/jobs/Job.h"
#include "core/refcount/Refcounted.h"

#include <QPointer>
#include <QString>
#include <QVector>

#include <memory>
#include <string>
#include <vector>

class LibrarianController;
class StateMap;
namespace librarian {
class Librarian;
}

// Packs tracks given by library-wide id onto another drive, files included, and adds the
// copies to a list there. Least form: the job as the library controller builds it and the
// packing queue runs it; the packing itself (copying the files and the rows) is not built
// yet, so a run ends failed and says so.
class ImportUniversalTrackIdsToListJob : public Job
{
public:
    ImportUniversalTrackIdsToListJob(std::weak_ptr<librarian::Librarian> librarian,
                                     LibrarianController* libraryController, int listType, int databaseType,
                                     QString destinationPath, std::vector<std::string> listPath,
                                     vey::refptr<StateMap> stateMap);
    ~ImportUniversalTrackIdsToListJob() override;

    const QString& destinationPath() const { return m_destinationPath; }
    const std::vector<std::string>& listPath() const { return m_listPath; }
    int listType() const { return m_listType; }
    int databaseType() const { return m_databaseType; }
    const QVector<qint64>& trackIds() const { return m_trackIds; }
    void setTrackIds(QVector<qint64> ids) { m_trackIds = std::move(ids); }

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    std::weak_ptr<librarian::Librarian> m_librarian;
    QPointer<LibrarianController> m_libraryController;
    int m_listType;
    int m_databaseType;
    QString m_destinationPath;
    std::vector<std::string> m_listPath;
    vey::refptr<StateMap> m_stateMap;
    QVector<qint64> m_trackIds;
};
