#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace libraryBackupManager {

// The kind of a copying process.
enum LibraryBackup
{
    Backup = 0,
    Restore = 1,
};

// One backup copy of the whole library folder, kept beside it in the music folder, and the
// restore from it. Nothing here opens a database for writing: folder trees are copied and
// renamed. A restore is prepared as a complete copy, the program restarts, and the next start
// installs the copy before the library opens. A copy is installed only when every database
// in it reads back whole, so a torn or damaged copy never replaces a working library.
class LibraryBackupManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool canRestore READ canRestore NOTIFY backupDirectoryChange)
    Q_PROPERTY(QString lastBackupDate READ lastBackupDate NOTIFY backupDirectoryChange)

public:
    // Starts the new process; QProcess::startDetached unless replaced.
    using ProcessStarter = std::function<bool(const QString& program, const QStringList& arguments)>;

    explicit LibraryBackupManager(QObject* parent = nullptr);
    ~LibraryBackupManager() override;

    QFileSystemWatcher& watcher() { return m_watcher; }
    // True exactly when the backup folder exists.
    bool canRestore() const;
    // The backup folder's last change in Qt's text date format; a null string without backup.
    QString lastBackupDate() const;

    void setProcessStarter(ProcessStarter starter) { m_starter = std::move(starter); }

    // The arguments of the restarted program: these ones with "-reboot" added once.
    static QStringList restartArguments(QStringList arguments);
    // The user's music folder followed by the given folder name, e.g. "/Halcyon Library Backup Temporary".
    // Formed at each call, so that a changed home folder (tests) is followed.
    static QString musicFolderPath(const QString& name);
    // The folder that holds the live library folder ("/Halcyon Library") and the backup's
    // folders beside it: the music folder unless set. A player keeps its library on its
    // internal storage, not in a music folder, and the client names that one here.
    void setParentFolder(const QString& folder) { m_parentFolder = folder; }
    QString parentFolder() const;
    // The parent folder followed by the given folder name.
    QString folderPath(const QString& name) const;
    // The parent folder of the library the program opens in that library folder.
    static QString parentOfLibrary(const QString& libraryFolder);

    // Copies the kind's source tree to its temporary folder, counting files in
    // backupProgressChange; false when the source is missing, the temporary folder exists or a
    // copy fails (the partial copy stays until cancelled).
    bool backupAndProcess(LibraryBackup kind);
    bool copyRecursively(const QString& source, const QString& destination, int& count);
    // The temporary copy becomes the complete copy.
    bool convertTemporaryToCompletePath(LibraryBackup kind);
    // Installs the kind's complete copy as its destination, the old destination kept as a
    // roll-back until the installation succeeded. False when the copy does not read back whole
    // (nothing is touched) or the installation failed, also when its roll-back worked.
    bool completeLibraryProcess(LibraryBackup kind);
    bool createRollbackDatabase(LibraryBackup kind);
    bool rollBackDatabase(LibraryBackup kind);
    bool removeRollbackDatabase(LibraryBackup kind);
    bool removeRecursively(const QString& path);
    // Every SQLite file (".db") below the folder passes SQLite's integrity check, and there is
    // at least one.
    static bool readsBackWhole(const QString& folder);
    // The start-up's part: a prepared restore is installed; false (with backupProgressFailed)
    // when there was one and it could not be.
    bool installPreparedRestore();

signals:
    void backupProgressChange(double value);
    void backupProgressFailed(const QString& progressName, const QString& failedMsg);
    void backupDirectoryChange();
    void restoreCompleted();
    void backupCompleted();
    void restoreConfirmed();

public slots:
    void backupDatabase();
    void restoreDatabase();
    // Throws away the copy an earlier run left unfinished: the backup's temporary folder, else
    // the restore's; one per call.
    void cancelDatabaseCopyingProcess();
    // Starts the program again, detached, with "-reboot", and quits this one; the new one
    // waits for this one to let the single-instance lock go.
    void closeAndRestart();

private slots:
    void completeLibraryBackup();
    void convertToRestoreCompleted();

private:
    QFileSystemWatcher m_watcher;
    ProcessStarter m_starter;
    QString m_parentFolder;
};

} // namespace libraryBackupManager
