#pragma once

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace libraryBackupManager {

// Backup and restore of the library database files. So far it carries its signals and
// the restart that follows a confirmed restore.
class LibraryBackupManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canRestore READ canRestore NOTIFY backupDirectoryChange)
    Q_PROPERTY(QDateTime lastBackupDate READ lastBackupDate NOTIFY backupDirectoryChange)

public:
    // Starts the new process; QProcess::startDetached unless replaced.
    using ProcessStarter = std::function<bool(const QString& program, const QStringList& arguments)>;

    explicit LibraryBackupManager(QObject* parent = nullptr);
    ~LibraryBackupManager() override;

    QFileSystemWatcher& watcher() { return m_watcher; }
    bool canRestore() const { return false; }
    QDateTime lastBackupDate() const { return QDateTime(); }

    void setProcessStarter(ProcessStarter starter) { m_starter = std::move(starter); }

    // The arguments of the restarted program: these ones with "-reboot" added once.
    static QStringList restartArguments(QStringList arguments);
    // The user's music folder followed by the given folder name, e.g. "/Halcyon Library Backup Temporary".
    static QString musicFolderPath(const QString& name);

signals:
    void backupProgressChange();
    void backupProgressFailed(const QString& title, const QString& text);
    void backupDirectoryChange();
    void restoreCompleted();
    void backupCompleted();
    void restoreConfirmed();

public slots:
    // Throws away the copy an earlier run left unfinished: the backup's temporary folder, else
    // the restore's; one per call.
    void cancelDatabaseCopyingProcess();
    // Starts the program again, detached, with "-reboot", and quits this one; the new one
    // waits for this one to let the single-instance lock go.
    void closeAndRestart();

private:
    QFileSystemWatcher m_watcher;
    ProcessStarter m_starter;
};

} // namespace libraryBackupManager
