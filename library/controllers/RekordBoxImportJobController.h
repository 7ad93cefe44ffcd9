#pragma once

#include "core/refcount/Refcounted.h"
#include "core/statetree/StateNode.h"

#include <ThreadWeaver/JobPointer>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class JobController;
class JobEndBeacon;
class LibrarianController;
namespace librarian {
class Librarian;
}

// The import of another DJ program's device export on a drive, the node
// "RekordBoxImportJobController" under the library node: it starts one import at a time, shows
// the running import's progress and drive, and remembers which state of a drive's export was
// imported, so that only a changed export is offered again.
class RekordBoxImportJobController : public QObject, public RefcountedStateNode
{
    Q_OBJECT
    Q_PROPERTY(double progress READ progress WRITE setProgress NOTIFY progressChanged)
    Q_PROPERTY(
        QString progressMessage READ progressMessage WRITE setProgressMessage NOTIFY progressMessageChanged)
    Q_PROPERTY(QString currentlyProcessedDeviceName READ currentlyProcessedDeviceName NOTIFY
                   currentlyProcessedDeviceNameChanged)
    Q_PROPERTY(bool queueNotifications READ queueNotifications WRITE setQueueNotifications NOTIFY
                   queueNotificationsChanged)

public:
    RekordBoxImportJobController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                 std::shared_ptr<librarian::Librarian> librarian,
                                 LibrarianController* libraryController, JobController* jobController,
                                 QObject* qtParent = nullptr);
    ~RekordBoxImportJobController() override;

    double progress() const { return m_progress; }
    QString progressMessage() const { return m_progressMessage; }
    QString currentlyProcessedDeviceName() const { return m_currentlyProcessedDeviceName; }
    bool queueNotifications() const { return m_queueNotifications; }

    // A drive was registered: while notifications are queued it is kept for later, else
    // requestChanged is emitted when its export changed since the last import (or cannot be
    // read). True when a request was emitted.
    bool requestImportIfChanged(const QString& devicePath);
    // The export state stored by the drive's last import; 0 when none is known.
    int storedImportCounter(const QString& devicePath) const;

signals:
    void jobStateChanged(bool running, const QString& devicePath);
    void progressChanged(double progress);
    void progressMessageChanged(const QString& progressMessage);
    void finished(const QString& devicePath);
    void requestChanged(const QString& devicePath);
    void currentlyProcessedDeviceNameChanged(const QString& currentlyProcessedDeviceName);
    void queueNotificationsChanged(bool queueNotifications);

public slots:
    void setProgress(double progress);
    void setProgressMessage(const QString& message);
    // Queues an import of the drive; imports run one at a time.
    void start(const QString& devicePath);
    void abortRunningJob();
    void setQueueNotifications(bool queueNotifications);
    bool wasRekordBoxDatabaseImportedBefore(const QString& devicePath);

private slots:
    void onPropress(ThreadWeaver::JobPointer self, float progress);
    void onPropressMessage(ThreadWeaver::JobPointer self, const QString& message);
    void onJobStarted(ThreadWeaver::JobPointer job);
    void onJobFinished(ThreadWeaver::JobPointer job);

private:
    // Whether the pointer (any decorator of it) is the tracked import; takes the job mutex.
    bool isTracked(const ThreadWeaver::JobPointer& job) const;

    double m_progress = 0.0;
    QString m_progressMessage;
    std::shared_ptr<librarian::Librarian> m_librarian;
    QPointer<LibrarianController> m_libraryController;
    QPointer<JobController> m_jobController;
    mutable std::mutex m_jobMutex;
    ThreadWeaver::JobPointer m_trackedJob;
    // Kept until their imports end or leave the queue: an import taken out of the queue before
    // it starts gives no end of its own.
    QList<QSharedPointer<JobEndBeacon>> m_pendingImports;
    QString m_currentlyProcessedDeviceName;
    bool m_queueNotifications = true;
    std::mutex m_pendingMutex;
    QStringList m_pendingDevicePaths;
};
