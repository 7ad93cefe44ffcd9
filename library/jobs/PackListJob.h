#pragma once

#include "library/jobs/AbstractPackingJob.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace librarian {
class Database;
class Librarian;
class List;
class Track;
} // namespace librarian

// Copies one list of a source database into a destination database: the tracks mapped to
// their copies there, and for a crate copied as a crate its sub-crates too, each placed
// beside it under the destination parent.
class ListCopier
{
public:
    ListCopier(std::shared_ptr<librarian::Librarian> librarian, std::vector<std::string> sourcePath,
               int sourceType, std::vector<std::string> destinationParentPath, int destinationType,
               std::string destinationRoot, librarian::DatabaseInterruptor interruptor,
               std::string sourceRoot);
    virtual ~ListCopier();

    void setListCreatedCallback(std::function<void(const std::string&)> callback)
    {
        m_listCreated = std::move(callback);
    }
    void setFailedCallback(std::function<void()> callback) { m_failed = std::move(callback); }
    void setTrackMap(std::map<qint64, std::shared_ptr<librarian::Track>> map) { m_trackMap = std::move(map); }
    // The list is read from this database rather than the source drive's own library (a
    // list of another program's library on the drive).
    void setSourceDatabase(std::shared_ptr<librarian::Database> database)
    {
        m_sourceDatabase = std::move(database);
    }

    // 0 on success; failures are logged and told to the failure callback.
    int copy();

    // The list's titles from the top, as stored; empty when they cannot be read.
    static std::vector<std::string> storedPathOf(const librarian::List& list);

private:
    int copyList(const std::shared_ptr<librarian::Database>& destination,
                 const std::shared_ptr<librarian::Database>& source,
                 const std::shared_ptr<librarian::List>& list);

    std::shared_ptr<librarian::Librarian> m_librarian;
    std::vector<std::string> m_sourcePath;
    int m_sourceType;
    std::string m_sourceRoot;
    std::vector<std::string> m_destinationParentPath;
    int m_destinationType;
    std::string m_destinationRoot;
    std::map<qint64, std::shared_ptr<librarian::Track>> m_trackMap;
    std::shared_ptr<librarian::Database> m_sourceDatabase;
    librarian::DatabaseInterruptor m_interruptor;
    std::function<void(const std::string&)> m_listCreated;
    std::function<void()> m_failed;
};

// Packs the tracks of one crate or playlist onto another drive and rebuilds the list there,
// the copies in the list's order.
class PackListJob : public AbstractPackingJob
{
public:
    using ListCreated = std::function<void(const QString& name)>;

    PackListJob(const std::shared_ptr<librarian::Librarian>& librarian, LibrarianController* controller,
                int listType, const QString& destinationPath, const QString& sourceRoot,
                std::vector<std::string> sourceListPath, std::vector<std::string> destinationListPath,
                ListCreated onListCreated = {});
    ~PackListJob() override;

    int listType() const { return m_listType; }
    const QString& sourceRoot() const { return m_sourceRoot; }
    const std::vector<std::string>& sourceListPath() const { return m_sourceListPath; }
    const std::vector<std::string>& destinationListPath() const { return m_destinationListPath; }

    // The source list's tracks, its sub-crates' included, in list order.
    static std::vector<std::shared_ptr<librarian::Track>>
    tracksOfList(librarian::Librarian& librarian, const std::shared_ptr<librarian::Database>& database,
                 const std::shared_ptr<librarian::List>& list, bool withSubLists,
                 const librarian::DatabaseInterruptor& interruptor);
    // The lists directly below the list, in their order.
    static std::vector<std::shared_ptr<librarian::List>>
    childListsOf(const std::shared_ptr<librarian::Database>& database, const librarian::List& list);

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;
    int onTrackPacked(const std::shared_ptr<librarian::Track>& destinationTrack, qint64 sourceTrackId,
                      int position) override;

private:
    void reportListNotCreated();

    int m_listType;
    QString m_sourceRoot;
    std::vector<std::string> m_sourceListPath;
    std::vector<std::string> m_destinationListPath;
    ListCreated m_onListCreated;
    std::map<qint64, std::shared_ptr<librarian::Track>> m_packedTracks;
    ListCopier m_copier;
};
