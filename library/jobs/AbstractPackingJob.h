#pragma once

#include "Librarian/library/DatabaseInterruptor.h"
#include "library/jobs/Job.h"

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QRegExp>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AnalysisHelper;
class LibrarianController;
class QIODevice;
namespace librarian {
class Database;
class Librarian;
class List;
class PerformanceData;
class Track;
} // namespace librarian

// The checksum of everything the device holds, read in 64 KiB blocks. status 1: computed;
// 2: the device could not be opened or read (crc 0 then). The device is expected closed
// and is left closed.
struct DeviceChecksum
{
    std::int32_t status = 2;
    std::uint32_t crc = 0;
};
DeviceChecksum crc32OfDevice(QIODevice& device);

// Copies tracks from the library databases of the player onto another drive: the audio files
// into the music folder beside the drive's library database, the tracks with their
// performance data, metadata and album art into that database, each with a record of the
// track it was copied from. Subclasses say what to pack and what to do with each packed copy.
//
// A stop, a failure or a full drive leaves the destination consistent: a file is written
// under a temporary name and renamed once complete, and the rows are written only after the
// files, in one transaction per database.
class AbstractPackingJob : public Job
{
public:
    // Free bytes of the drive holding the root; none when the drive is not there.
    using FreeSpaceProvider = std::function<std::optional<qint64>(const QString& root)>;

    struct PackingItem
    {
        QString path;
        std::shared_ptr<librarian::Track> sourceTrack;
        std::shared_ptr<librarian::Track> destinationTrack;
        std::shared_ptr<librarian::PerformanceData> performanceData;
        qint64 sourceTrackId = -1;
        bool created = false;
        int position = 0;
    };

    AbstractPackingJob(const std::shared_ptr<librarian::Librarian>& librarian,
                       LibrarianController* controller, const QString& destinationPath);
    AbstractPackingJob(const std::shared_ptr<librarian::Librarian>& librarian,
                       LibrarianController* controller, const QString& destinationPath,
                       std::unique_ptr<AnalysisHelper> analysisHelper);
    ~AbstractPackingJob() override;

    // Sets the stop flag and interrupts the database work of the run.
    void requestAbort() override;

    // Free space as QStorageInfo reports it, unless replaced (a test cannot fill a drive).
    void setFreeSpaceProvider(FreeSpaceProvider provider) { m_freeSpace = std::move(provider); }

    const QString& destinationPath() const { return m_destinationPath; }
    const QString& destinationRoot() const { return m_destinationRoot; }
    const QString& destinationName() const { return m_destinationName; }
    const QVector<qint64>& trackIds() const { return m_trackIds; }
    void setTrackIds(QVector<qint64> ids) { m_trackIds = std::move(ids); }
    void setTracks(std::vector<std::shared_ptr<librarian::Track>> tracks) { m_tracks = std::move(tracks); }
    void setPackMissingFiles(bool pack) { m_packMissingFiles = pack; }

    // The folder a track's file goes to: "<database path>/Music/<artist>/<album>/", both names
    // made safe for every file system.
    static QString destinationFolderForTrack(QString artist, QString album, const QString& databasePath);
    // 0 copied or already the same size, 1 replaced an older file, 2 failed, 3 source missing,
    // 4 folder not made, 5 older file not removed. Only files inside replaceRoot are replaced.
    static int copyTrackFile(const QString& source, const QString& destination, const QString& replaceRoot);
    // The first candidate ending with the file's name and of its size.
    static QString findExistingCopy(const QStringList& candidates, const QString& path);
    static QString remainingTracksMessage(int count);

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

    // 0 all packed, 1 some could not be (partial), 2 failed or stopped.
    int pack();
    void prepareRun(const ThreadWeaver::JobPointer& self);
    void finishRun();
    void markDriveInUse(const QString& path);

    virtual bool skipsDatabaseUpdate() const { return false; }
    virtual int onTrackPacked(const std::shared_ptr<librarian::Track>& destinationTrack, qint64 sourceTrackId,
                              int position) = 0;
    virtual void onTracksRemaining(int remaining);

    bool checkFreeSpace(const QString& destinationRoot, const QStringList& filesToCopy,
                        const std::vector<PackingItem>& items);

    std::weak_ptr<librarian::Librarian> m_librarian;
    QString m_destinationPath;
    QString m_destinationRoot;
    QString m_destinationName;
    librarian::DatabaseInterruptor m_interruptor;
    ThreadWeaver::JobPointer m_self;
    QList<QUrl> m_urls;
    QRegExp m_nameFilter;
    bool m_recursive = false;
    QStringList m_files;
    QVector<qint64> m_trackIds;
    std::vector<std::shared_ptr<librarian::Track>> m_tracks;
    std::vector<PackingItem> m_items;
    std::vector<PackingItem> m_newInsideMusicFolder;
    std::vector<PackingItem> m_newElsewhere;
    std::vector<PackingItem> m_sharedCopies;
    QString m_musicFolder;
    bool m_packMissingFiles = false;
    QElapsedTimer m_timer;
    std::unique_ptr<AnalysisHelper> m_analysisHelper;
    QMap<QString, QStringList> m_drivesInUse;
    std::vector<std::string> m_missingTracksCratePath;
    std::shared_ptr<librarian::List> m_missingTracksCrate;
    QVector<qint64> m_packedTrackIds;

private:
    int packItem(PackingItem& item, const std::shared_ptr<librarian::Database>& destination,
                 const QStringList& existingFiles);
    QString destinationPathFor(const PackingItem& item, const QString& databasePath,
                               const QStringList& existingFiles) const;
    QString freeDestinationName(const QString& source, const QString& destination) const;
    void dropRedundantCopies(const std::shared_ptr<librarian::Librarian>& librarian);
    void addToMissingTracksCrate(const std::shared_ptr<librarian::Librarian>& librarian,
                                 const std::shared_ptr<librarian::Track>& track);
    int notifyTrackPacked(const std::shared_ptr<librarian::Track>& destination, qint64 sourceTrackId,
                          int position);
    bool commitTracks(const std::shared_ptr<librarian::Librarian>& librarian, std::vector<PackingItem>& list,
                      const librarian::DatabaseInterruptor& interruptor);
    bool stopSeen();
    void classify(PackingItem& item, const QString& destinationPath);

    FreeSpaceProvider m_freeSpace;
};
