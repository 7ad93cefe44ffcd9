#pragma once

#include "core/refcount/Refcounted.h"
#include "core/statetree/StateNode.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DevicesController;
class JobController;
class JobEndBeacon;
class LibrarianController;
namespace librarian {
class Device;
class Librarian;
} // namespace librarian

// The GUI side of the legacy controller's compatibility feature ("cx700" under its parent
// node): it counts or lists the unanalysed tracks of a drive and sends them to the analysis,
// reports the counts the compatibility work finds, and unloads the decks whose tracks belong
// to a drive or are about to change.
class Cx700Controller : public QObject, public RefcountedStateNode
{
    Q_OBJECT
    Q_PROPERTY(bool isUpdatingCxDatabase READ isUpdatingCxDatabase NOTIFY isUpdatingCxDatabaseChanged)
    Q_PROPERTY(QString devicePathOfRunningExport READ devicePathOfRunningExport WRITE
                   setDevicePathOfRunningExport NOTIFY devicePathOfRunningExportChanged)

public:
    Cx700Controller(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                    std::weak_ptr<librarian::Librarian> librarian, LibrarianController* librarianController,
                    DevicesController* devicesController, JobController* jobController,
                    QObject* qtParent = nullptr);
    ~Cx700Controller() override;

    bool isUpdatingCxDatabase() const;
    QString devicePathOfRunningExport() const { return m_devicePathOfRunningExport; }
    void setDevicePathOfRunningExport(const QString& path);
    // A compatibility update in progress, until its beacon reports the end.
    void addRunningConversion(const QSharedPointer<JobEndBeacon>& beacon);

    void stateChanged(Property* property) override;

signals:
    void isUpdatingCxDatabaseChanged(bool isUpdating);
    void incompatibleCxTracks(int incompatibleTracks, int unanalyzedTracks, int missingTracks);
    void unanalyzedCxTracks(const QString& drivePath, int numberUnanlyzedTracks);
    void devicePathOfRunningExportChanged(const QString& drivePath);

public slots:
    void convertDevice(const QString& devicePath);
    void checkIfDriveHaveUnalyzedTracks(const QString& devicePath);
    void enqueueUnanalyzedFilesJob(const QString& devicePath);
    bool isJobGettingListOfTracksToAnalyzeFromDevice(const QString& devicePath) const;
    void interruptAllCxDatabaseUpdate();
    void interruptCxDatabaseUpdate(const QString& devicePath);
    bool isDriveExporting(const QString& devicePath) const;
    void onIncompatibleTracks(int incompatibleTracks, int unanalyzedTracks, int missingTracks);
    // Map from the path of a loaded track to the path that replaces it.
    void unloadDecks(const QMap<QString, QString>& unloadTracks);
    void unloadDecksByDrive(const QString& drive);

private slots:
    void startAnalysisJob(const QVector<int64_t>& universalIdsOfAddedTracks);
    void onUnanlyzedJobStarted(const std::string& drivePath, int unanalyzedTracks);
    void onUnanlyzedJobFinished(const std::string& devicePath);
    void onConvertJobDone();

private:
    std::shared_ptr<librarian::Device> deviceForDevicePath(const QString& path) const;
    // Counting (the number only) or listing (the ids, to the analysis) the drive's tracks.
    void startUnanalyzedTracksJob(const QString& devicePath, bool countOnly);
    void setChecking(const QString& devicePath, bool checking);
    void trackNameChanged(Property* property);

    vey::refptr<Property> m_addToAnalysisQueue;
    std::vector<vey::refptr<Property>> m_deckUnload;
    std::vector<vey::refptr<Property>> m_deckTrackName;
    int m_deckCount = 0;
    QStringList m_loadedPaths;
    std::vector<bool> m_unloaded;
    std::weak_ptr<librarian::Librarian> m_librarian;
    QPointer<LibrarianController> m_librarianController;
    QPointer<DevicesController> m_devicesController;
    QPointer<JobController> m_jobController;
    mutable std::mutex m_mutex;
    QList<QSharedPointer<JobEndBeacon>> m_runningConversions;
    // By the drive's root path: ended when its beacon no longer waits.
    std::map<std::string, QSharedPointer<JobEndBeacon>> m_unanalyzedTrackJobs;
    bool m_isUpdatingCxDatabase = false;
    QString m_devicePathOfRunningExport;
};
