#pragma once

#include "core/refcount/Refcounted.h"
#include "library/jobs/AbstractPackingJob.h"

#include <QPointer>
#include <QString>
#include <QVector>

#include <map>
#include <memory>
#include <string>
#include <vector>

class LibrarianController;
class StateMap;
namespace librarian {
class Librarian;
}

// Packs tracks given by library-wide id onto another drive, files included, and adds the
// copies, in the given order, to a list there (made when missing).
class ImportUniversalTrackIdsToListJob : public AbstractPackingJob
{
public:
    ImportUniversalTrackIdsToListJob(const std::shared_ptr<librarian::Librarian>& librarian,
                                     LibrarianController* libraryController, int listType, int databaseType,
                                     QString destinationPath, std::vector<std::string> listPath,
                                     vey::refptr<StateMap> stateMap);
    ~ImportUniversalTrackIdsToListJob() override;

    const std::vector<std::string>& listPath() const { return m_listPath; }
    int listType() const { return m_listType; }
    int databaseType() const { return m_databaseType; }

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;
    int onTrackPacked(const std::shared_ptr<librarian::Track>& destinationTrack, qint64 sourceTrackId,
                      int position) override;

private:
    int m_listType;
    int m_databaseType;
    std::vector<std::string> m_listPath;
    vey::refptr<StateMap> m_stateMap;
    // Position in the input → the packed copy.
    std::map<int, std::shared_ptr<librarian::Track>> m_packed;
};

// Packs files, and the files below dropped folders, onto another drive and adds their copies to
// a list there. Files a library already knows are packed as its tracks.
class ImportFilesToListJob : public ImportUniversalTrackIdsToListJob
{
public:
    ImportFilesToListJob(const std::shared_ptr<librarian::Librarian>& librarian,
                         LibrarianController* libraryController, int listType, int databaseType,
                         QString destinationPath, QList<QUrl> urls, QRegExp nameFilter,
                         std::vector<std::string> listPath, vey::refptr<StateMap> stateMap);

    const QList<QUrl>& urls() const { return m_urls; }

protected:
    // Counts files, not tracks: most of them have no track yet.
    void onTracksRemaining(int remaining) override;
};
