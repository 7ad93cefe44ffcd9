#pragma once

#include "core/refcount/Refcounted.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "library/jobs/Job.h"
#include "library/jobs/LibrarianJob.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QFile;
class QIODevice;
class QXmlStreamAttributes;
class QXmlStreamReader;
class veyDeviceHotPlugger;
namespace SeratoDB {
struct CrateNode;
}
namespace librarian {
class Database;
class Librarian;
class List;
class PerformanceData;
class Track;
} // namespace librarian

// The update of a library database from another DJ program's library file: the file is read
// through as a stream, new tracks added, known ones refreshed, vanished ones removed, the playlists rebuilt,
// and the touched tracks' tags and artwork re-read by a nested metadata job that reports here.
class ThirdPartyUpdateJob : public Job, public ThreadWeaver::ProgressInterface
{
public:
    using TrackPointer = std::shared_ptr<librarian::Track>;
    using Record = std::pair<TrackPointer, std::shared_ptr<librarian::PerformanceData>>;

    ThirdPartyUpdateJob(std::weak_ptr<librarian::Librarian> librarian, vey::refptr<StateMap> stateMap,
                        QString path);
    ~ThirdPartyUpdateJob() override;

    // The library file read.
    const QString& path() const { return m_path; }
    // Stops the reading at its next check and a metadata job that runs.
    void requestAbort() override;
    bool isAborted() const;
    // The metadata job's reports; those of any other job are dropped.
    void setProgress(const ThreadWeaver::JobPointer& job, float progress) override;
    void setProgressMessage(const ThreadWeaver::JobPointer& job, const QString& message) override;

    // The tracks this run added, and the stored ones it refreshed.
    const std::vector<TrackPointer>& newTracks() const { return m_newTracks; }
    const std::vector<TrackPointer>& existingTracks() const { return m_existingTracks; }

    // A pad's colour in the scheme's palette (0-based); white when the scheme has none.
    static QColor padPaletteColor(StateMap* stateMap, int index);
    // The playlist (or folder) at the path in the database, made with the levels above it
    // when missing; none, with the code, on failure.
    static std::shared_ptr<librarian::List> playlistAt(const std::shared_ptr<librarian::Librarian>& library,
                                                       const std::shared_ptr<librarian::Database>& database,
                                                       const std::vector<std::string>& path, bool folder,
                                                       int& code);

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;
    // The library named in the messages ("the Traktor library").
    virtual QString libraryName() const = 0;
    // The nested job that re-reads the tracks' files; the metadata job of the library.
    virtual ThreadWeaver::JobPointer createMetadataJob(std::vector<TrackPointer> tracks,
                                                       const std::shared_ptr<librarian::Librarian>& library,
                                                       int mode);
    // Runs the metadata job over the tracks on this thread; nothing for no tracks, Aborted
    // without a job once an abort was requested.
    void runMetadataJob(const std::vector<TrackPointer>& tracks, int mode);
    // The metadata job's progress, mapped onto this job's by the importer.
    virtual void metadataProgress(float /*fraction*/) {}
    bool isCurrentJob(const ThreadWeaver::JobPointer& job) const;
    QColor padPaletteColor(int index) const { return padPaletteColor(m_stateMap.get(), index); }
    // The file names the importer reads: "/Client/SupportedFileTypes".
    QStringList supportedFileTypes() const;
    // Reports to the sink the queue attached, always for this run's job.
    void report(float fraction);
    void reportMessage(const QString& message);
    // Deletes every playlist and folder of the database (they are rebuilt from the file); the
    // code given without a database, 14 without a connection.
    static int removePlaylists(const std::shared_ptr<librarian::Database>& database, int noDatabase);
    // Why an import file is not read, empty when it is well formed, nests no deeper than the
    // readers recurse and declares no entities: nothing outside the file is read and nothing
    // expands. The file is read once, as a stream, from where it stands; each element's start
    // is shown to the visit with its depth (1 for the document element).
    using ElementVisit = std::function<void(const QXmlStreamReader& reader, int depth)>;
    static QString xmlProblem(QIODevice& file, const ElementVisit& visit = {});
    // Reads on to the first child element of the name within the current element (skipping
    // the others); false when there is none.
    static bool enterChild(QXmlStreamReader& reader, const QString& name);
    // Reads on to the next child element within the current one: the first of the name (the
    // others before it skipped), then every element after it, whatever its name, as the
    // formats list their entries. False at the current element's end; `started` starts false.
    static bool nextFromFirst(QXmlStreamReader& reader, const QString& name, bool& started);
    // Adds the tracks of the ids to the list in that order; the run's own tracks are used as
    // they are, others are read from the library.
    int addToList(librarian::List& list, const std::vector<long long>& ids);
    // Indexes the run's new and refreshed tracks by id for addToList.
    void indexRunTracks();
    // Clears the library's import flag however the run ends.
    struct ImportFlag
    {
        explicit ImportFlag(std::weak_ptr<librarian::Librarian> library);
        ~ImportFlag();
        std::weak_ptr<librarian::Librarian> library;
    };

    std::vector<TrackPointer> m_existingTracks;
    std::weak_ptr<librarian::Librarian> m_librarian;
    std::vector<TrackPointer> m_newTracks;
    vey::refptr<StateMap> m_stateMap;
    mutable std::mutex m_currentJobMutex;
    ThreadWeaver::JobPointer m_currentJob;
    ThreadWeaver::JobPointer m_selfJob;
    QString m_path;
    std::unordered_map<long long, TrackPointer> m_runTracksById;
};

class RekordBoxUpdateJob : public ThirdPartyUpdateJob
{
public:
    RekordBoxUpdateJob(std::weak_ptr<librarian::Librarian> librarian, vey::refptr<StateMap> stateMap,
                       QString path);
    ~RekordBoxUpdateJob() override;

    // Folders below this depth are not imported.
    static constexpr int kMaxNodeDepth = 64;

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;
    QString libraryName() const override { return QStringLiteral("the Rekordbox library"); }
    void metadataProgress(float fraction) override;

private:
    void fail(const QString& message, int code = 0);
    bool importRun();
    // The file is read as a stream, once to check and count it, then for each step.
    bool countElements(QFile& file);
    bool readTracks(QFile& file);
    void readTrack(const QXmlStreamAttributes& track, const std::vector<QXmlStreamAttributes>& marks);
    bool importPlaylists(QFile& file);
    // The nodes below the node the reader stands in, to that node's end.
    bool importNodes(QXmlStreamReader& reader, int depth);
    std::shared_ptr<librarian::List> createPlaylist(bool folder);

    QRegularExpression m_supportedTypes;
    QMap<qint64, TrackPointer> m_tracksByRekordboxId;
    int m_playlistsDone = 0;
    int m_entryCount = 0;
    int m_nodeCount = 0;
    float m_progressTotal = 1;
    std::vector<long long> m_existingIds;
    std::vector<long long> m_seenIds;
    std::vector<std::string> m_pathStack;
    QSet<QString> m_seenPaths;
    std::vector<Record> m_addedTracks;
    std::vector<Record> m_updatedTracks;
    std::unordered_map<std::string, TrackPointer> m_tracksByPath;
    QHash<QString, QString> m_volumeByFolder;
    // The TRACK elements of the collection.
    int m_trackElements = 0;
};

class TraktorUpdateJob : public QObject, public ThirdPartyUpdateJob
{
    Q_OBJECT

public:
    TraktorUpdateJob(std::weak_ptr<librarian::Librarian> librarian, vey::refptr<StateMap> stateMap,
                     QString path);
    ~TraktorUpdateJob() override;
    // The collection file is of a version the import does not read.
    bool isVersionUnsupported() const { return m_versionUnsupported; }

    // The company the collection file names as its maker.
    static const char kCompany[];

signals:
    // The collection file is of a version the import does not read (the version it gives, 0
    // without one); sent from the job's thread as the run meets it. The controller reads
    // isVersionUnsupported once the job has ended.
    void onVersionError(int version);

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;
    QString libraryName() const override { return QStringLiteral("the Traktor collection"); }
    void metadataProgress(float fraction) override;

private:
    // The children of one collection entry the import reads.
    struct Entry;
    bool checkFile(QFile& file);
    void readEntries(QFile& file);
    // The entry's values into the track; the cues and loops read, when any.
    std::shared_ptr<librarian::PerformanceData>
    readEntry(const Entry& entry, librarian::Track& track,
              const std::shared_ptr<librarian::Librarian>& library);
    void importPlaylists(QFile& file);
    // The nodes of the SUBNODES element the reader stands in, to its end.
    void importNodes(QXmlStreamReader& reader, int depth);
    void reportPlaylistDone();

    bool m_versionUnsupported = false;
    // Path to track id; the ids come from the database once the new tracks are in.
    QMap<std::string, long long> m_pathIds;
    std::vector<long long> m_existingIds;
    std::vector<Record> m_addedTracks;
    std::vector<Record> m_updatedTracks;
    std::vector<std::string> m_pathStack;
    int m_entryCount = 0;
    int m_nodeCount = 0;
    int m_playlistsDone = 0;
};

class ITunesUpdateJobXml : public ThirdPartyUpdateJob
{
public:
    ITunesUpdateJobXml(std::weak_ptr<librarian::Librarian> librarian, vey::refptr<StateMap> stateMap,
                       QString path);
    ~ITunesUpdateJobXml() override;

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;
    QString libraryName() const override { return QStringLiteral("the iTunes library"); }
    void metadataProgress(float fraction) override;

private:
    bool countEntries(QXmlStreamReader& reader);
    void importTracks(QXmlStreamReader& reader, const std::shared_ptr<librarian::Librarian>& library,
                      const std::shared_ptr<librarian::Database>& database);
    bool readTrack(QXmlStreamReader& reader);
    void importPlaylists(QXmlStreamReader& reader, const std::shared_ptr<librarian::Librarian>& library,
                         const std::shared_ptr<librarian::Database>& database);
    float total() const;

    QStringList m_supportedFileTypes;
    int m_trackCount = 0;
    int m_playlistCount = 0;
    QMap<quint32, long long> m_trackIds;
    std::vector<long long> m_keptIds;
    std::vector<long long> m_oldIds;
    std::vector<Record> m_pendingAdditions;
    std::vector<std::pair<quint32, TrackPointer>> m_pendingLinks;
    std::unordered_map<std::string, TrackPointer> m_pendingByPath;
    std::map<std::string, std::vector<std::string>> m_foldersByPersistentId;
    std::unordered_map<std::string, TrackPointer> m_tracksByPath;
};

// The mirror of the Serato collections of every drive in the Serato databases: new tracks
// added, known ones refreshed, vanished ones removed, the crates rebuilt, and the touched
// tracks' tags (with their cues, loops and beat grids) re-read by a nested metadata job.
class SeratoUpdateJob : public LibrarianJob, public ThreadWeaver::ProgressInterface
{
public:
    SeratoUpdateJob(const std::shared_ptr<librarian::Librarian>& librarian, vey::refptr<StateMap> stateMap,
                    const vey::refptr<veyDeviceHotPlugger>& hotPlugger);
    ~SeratoUpdateJob() override;

    void work(const ThreadWeaver::JobPointer& self) override;
    void requestAbort() override;
    // The metadata job's reports, mapped onto the last third of this job's progress.
    void setProgress(const ThreadWeaver::JobPointer& job, float progress) override;
    void setProgressMessage(const ThreadWeaver::JobPointer& job, const QString& message) override;

    // New tracks are written this many at a time.
    static constexpr size_t kBatch = 1024;

protected:
    virtual ThreadWeaver::JobPointer createMetadataJob(std::vector<std::shared_ptr<librarian::Track>> tracks);

private:
    void process();
    bool aborted();
    std::vector<std::shared_ptr<librarian::Database>> seratoDatabases() const;
    // Stores the batch in the Serato database of its tracks' drive, or in the target's.
    void flushNewTracks(std::vector<std::pair<std::shared_ptr<librarian::Track>,
                                              std::shared_ptr<librarian::PerformanceData>>>& batch,
                        const std::shared_ptr<librarian::Database>& target = nullptr);
    // Recreates the crates below a level as Serato crates; false on an abort.
    bool importCrates(const std::list<SeratoDB::CrateNode>& nodes, const std::vector<std::string>& parent,
                      int& total);

    vey::refptr<StateMap> m_stateMap;
    vey::WeakRef<veyDeviceHotPlugger> m_hotPlugger;
    ThreadWeaver::JobPointer m_selfJob;
    std::vector<std::shared_ptr<librarian::Track>> m_tracks;
    std::unordered_map<std::string, std::shared_ptr<librarian::Track>> m_tracksByPath;
    uint32_t m_seratoTrackCount = 0;
    // The database of the drive whose crates are imported.
    std::shared_ptr<librarian::Database> m_crateDatabase;
    std::mutex m_currentJobMutex;
    ThreadWeaver::JobPointer m_currentJob;
};
