/*
 * Copies the library folder to a backup beside it and back again, by way of folders whose names
 * record how far a run has come. A tree is copied to the temporary folder, renamed to the complete
 * folder once the copy is finished, and renamed to its destination after its databases passed a
 * check. A backup does the last two steps together when backupCompleted arrives. A restore stops
 * at the complete folder, and installPreparedRestore finishes it at the next start. Progress is
 * kept on disk rather than in members, so a new process can pick up a prepared restore.
 */
#include "Librarian/backup/LibraryBackupManager.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

namespace libraryBackupManager {

namespace {

// The static is built at the first call, so the category is ready whenever the first warning is
// written.
const QLoggingCategory& lcLibraryManager()
{
    static const QLoggingCategory category("vey.tessel.library.manager");
    return category;
}

#define LIBRARY_MANAGER_WARNING() qCWarning(lcLibraryManager()).noquote() << Q_FUNC_INFO

// The stations of one run: source is copied to temporary, which is renamed to complete and then to
// destination, while rollBack holds the previous destination. They are siblings under one parent,
// so a rename between them moves no files.
struct Folders
{
    QString source;
    QString temporary;
    QString complete;
    QString destination;
    QString rollBack;
};

// A restore is the backup with source and destination swapped: for the parent "/m", Restore reads
// "/m/Halcyon Library Backup" and ends in "/m/Halcyon Library". The working folders have different
// names for each kind, so a leftover of one is not taken for the other's. The names begin with a
// slash, which the parent must therefore not end with.
Folders foldersOf(const QString& parent, LibraryBackup kind)
{
    const auto path = [&parent](const QString& name) { return parent + name; };
    const QString library = path(QStringLiteral("/Halcyon Library"));
    const QString backup = path(QStringLiteral("/Halcyon Library Backup"));
    if (kind == Backup)
        return {library, path(QStringLiteral("/Halcyon Library Backup Temporary")),
                path(QStringLiteral("/Halcyon Library Backup Complete")), backup,
                path(QStringLiteral("/Halcyon Library Backup RollBack"))};
    return {backup, path(QStringLiteral("/Halcyon Library Restore Temporary")),
            path(QStringLiteral("/Halcyon Library Restore Complete")), library,
            path(QStringLiteral("/Halcyon Library RollBack"))};
}

bool renameFolder(const QString& from, const QString& to)
{
    return QDir().rename(from, to);
}

// SQLite's own check of one file, opened read-only so that nothing is written to the copy.
bool fileReadsBackWhole(const QString& file)
{
    sqlite3* handle = nullptr;
    // The file must already exist: without the create flag, opening a missing one fails and the
    // answer is false.
    const QByteArray name = QFile::encodeName(file);
    bool whole = false;
    if (sqlite3_open_v2(name.constData(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            // An intact file gives exactly one row, "ok"; problems come as other text. The text is
            // copied and compared before the next step, because that step ends the life of the
            // pointer.
            whole = text && QByteArray(text) == "ok" && sqlite3_step(statement) == SQLITE_DONE;
        }
        // The statement has to go before the connection, which cannot be closed while one is open.
        // After a failed prepare it is null, and finalizing null does nothing.
        sqlite3_finalize(statement);
    }
    // Closed after a failed open too, since SQLite may hand out a handle even then.
    sqlite3_close(handle);
    return whole;
}

} // namespace

LibraryBackupManager::LibraryBackupManager(QObject* parent) : QObject(parent)
{
    // The client set-up makes the same connections: a second one must not run twice.
    connect(this, &LibraryBackupManager::restoreConfirmed, this, &LibraryBackupManager::closeAndRestart,
            Qt::UniqueConnection);
    connect(this, &LibraryBackupManager::backupCompleted, this, &LibraryBackupManager::completeLibraryBackup,
            Qt::UniqueConnection);
    // A finished restore copy is only prepared here, not installed: the library is still in use
    // until the restart.
    connect(this, &LibraryBackupManager::restoreCompleted, this,
            &LibraryBackupManager::convertToRestoreCompleted, Qt::UniqueConnection);
}

LibraryBackupManager::~LibraryBackupManager() = default;

bool LibraryBackupManager::canRestore() const
{
    // The destination of a backup is the source of a restore, so this folder is what
    // restoreDatabase would copy.
    return QFileInfo(foldersOf(parentFolder(), Backup).destination).isDir();
}

QString LibraryBackupManager::lastBackupDate() const
{
    const QFileInfo backup(foldersOf(parentFolder(), Backup).destination);
    return backup.isDir() ? backup.lastModified().toString(Qt::TextDate) : QString();
}

QStringList LibraryBackupManager::restartArguments(QStringList arguments)
{
    // The restarted program passes its own arguments through here at its next restart; without
    // this check the option would pile up.
    if (!arguments.contains(QStringLiteral("-reboot")))
        arguments << QStringLiteral("-reboot");
    return arguments;
}

QString LibraryBackupManager::musicFolderPath(const QString& name)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::MusicLocation)).absolutePath() + name;
}

QString LibraryBackupManager::parentFolder() const
{
    // An empty member means that no folder was set, so setting an empty string returns to the
    // music folder.
    return m_parentFolder.isEmpty() ? musicFolderPath(QString()) : m_parentFolder;
}

QString LibraryBackupManager::folderPath(const QString& name) const
{
    return parentFolder() + name;
}

QString LibraryBackupManager::parentOfLibrary(const QString& libraryFolder)
{
    // The library opens its databases in the first "/Halcyon Library" of its folder, or in one
    // below the folder when its path holds none.
    const QString folder = QDir::cleanPath(libraryFolder);
    // For "/data/Halcyon Library/sub" the position is 5, which leaves "/data". The backup's folder
    // names begin with the same text, so a path inside one of them is cut at the same place.
    const int at = folder.indexOf(QStringLiteral("/Halcyon Library"));
    return at < 0 ? folder : folder.left(at);
}

// Does the first stage only. Success emits no signal here and leaves the copy in the temporary
// folder, where completeLibraryBackup expects it.
void LibraryBackupManager::backupDatabase()
{
    if (!backupAndProcess(Backup))
        emit backupProgressFailed(QStringLiteral("Library Backup"),
                                  QStringLiteral("Unable to backup database"));
}

void LibraryBackupManager::restoreDatabase()
{
    if (!backupAndProcess(Restore))
        emit backupProgressFailed(QStringLiteral("Library Restore"),
                                  QStringLiteral("Unable to restore database"));
}

void LibraryBackupManager::completeLibraryBackup()
{
    // The installation runs only after the rename succeeded. Otherwise a complete folder left by
    // an earlier run could be installed in place of the copy just made.
    if (!convertTemporaryToCompletePath(Backup) || !completeLibraryProcess(Backup))
        emit backupProgressFailed(QStringLiteral("Library Backup"),
                                  QStringLiteral("Unable to complete backup process"));
}

void LibraryBackupManager::convertToRestoreCompleted()
{
    // A backup that does not read back whole would only be refused at the restart; said now,
    // the player need not restart for nothing, and the copy is thrown away.
    const QString prepared = foldersOf(parentFolder(), Restore).temporary;
    // A missing temporary folder passes this test and fails in the conversion below, so the
    // failure is announced once in either case.
    if (QFileInfo(prepared).isDir() && !readsBackWhole(prepared)) {
        LIBRARY_MANAGER_WARNING() << "The backup does not read back whole; not restoring" << prepared;
        removeRecursively(prepared);
        emit backupProgressFailed(QStringLiteral("Library Restore"),
                                  QStringLiteral("Unable to complete restore process"));
        return;
    }
    // The complete folder made here is the whole record of a prepared restore;
    // installPreparedRestore looks for nothing else.
    if (!convertTemporaryToCompletePath(Restore))
        emit backupProgressFailed(QStringLiteral("Library Restore"),
                                  QStringLiteral("Unable to complete restore process"));
}

bool LibraryBackupManager::installPreparedRestore()
{
    // No prepared restore is the ordinary start and counts as success.
    if (!QFileInfo(foldersOf(parentFolder(), Restore).complete).isDir())
        return true;
    if (completeLibraryProcess(Restore))
        return true;
    emit backupProgressFailed(QStringLiteral("Library Restore"),
                              QStringLiteral("Unable to complete restore process"));
    return false;
}

bool LibraryBackupManager::backupAndProcess(LibraryBackup kind)
{
    const Folders folders = foldersOf(parentFolder(), kind);
    // One counter is shared by the whole recursion, so progress keeps rising across subfolders.
    int count = 0;
    if (copyRecursively(folders.source, folders.temporary, count))
        return true;
    LIBRARY_MANAGER_WARNING() << "Failure while trying to copy from" << folders.source << "to"
                              << folders.temporary;
    return false;
}

// Copies the files of a folder before descending, and stops at the first failure. Each folder is
// made before its children, which mkdir needs because it creates a single level.
bool LibraryBackupManager::copyRecursively(const QString& source, const QString& destination, int& count)
{
    const QDir from(source);
    if (!from.exists())
        return false;
    // mkdir also fails when the folder exists, so a leftover temporary folder blocks a new run
    // until cancelDatabaseCopyingProcess has removed it. This keeps files of two runs from mixing.
    if (!QDir().mkdir(destination))
        return false;
    for (const QString& name : from.entryList(QDir::Files, QDir::NoSort)) {
        const QString sourceFile = QDir::toNativeSeparators(source + QLatin1Char('/') + name);
        const QString destinationFile = QDir::toNativeSeparators(destination + QLatin1Char('/') + name);
        qDebug() << "Source: " << sourceFile << "Destination: " << destinationFile;
        if (!QFile::copy(sourceFile, destinationFile)) {
            LIBRARY_MANAGER_WARNING() << "Cannot copy from" << sourceFile << "to" << destinationFile;
            return false;
        }
        // The value is the number of files copied so far, not a fraction: three files on top and
        // two in a subfolder give 1 to 5.
        emit backupProgressChange(double(++count));
    }
    // Leaving out the dot entries is what lets the recursion end.
    for (const QString& name : from.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort)) {
        if (!copyRecursively(QDir::toNativeSeparators(source + QLatin1Char('/') + name),
                             QDir::toNativeSeparators(destination + QLatin1Char('/') + name), count))
            return false;
    }
    return true;
}

bool LibraryBackupManager::convertTemporaryToCompletePath(LibraryBackup kind)
{
    const Folders folders = foldersOf(parentFolder(), kind);
    if (!QFileInfo(folders.temporary).isDir()) {
        LIBRARY_MANAGER_WARNING() << "Cannot find temporary path process";
        return false;
    }
    // A folder cannot be renamed onto an existing one, so the complete copy of an earlier run has
    // to go first.
    if (QFileInfo(folders.complete).exists() && !removeRecursively(folders.complete)) {
        LIBRARY_MANAGER_WARNING() << "Failure while removing the existing completed path";
        return false;
    }
    // The finished tree gets its new name in one step, so a copy that was cut short stays under
    // the temporary name.
    return renameFolder(folders.temporary, folders.complete);
}

bool LibraryBackupManager::readsBackWhole(const QString& folder)
{
    int databases = 0;
    QDirIterator files(folder, {QStringLiteral("*.db")}, QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        if (!fileReadsBackWhole(files.next()))
            return false;
        ++databases;
    }
    // A folder without databases would pass the loop untested; it must not replace a library.
    return databases > 0;
}

// The order protects the old destination: the copy is checked before anything moves, the old
// folder is set aside, the new one takes its name, and the old one is deleted last.
bool LibraryBackupManager::completeLibraryProcess(LibraryBackup kind)
{
    const Folders folders = foldersOf(parentFolder(), kind);
    if (!QFileInfo(folders.complete).isDir()) {
        LIBRARY_MANAGER_WARNING() << "Cannot find complete path";
        return false;
    }
    // A copy taken while the library was being written, or damaged on the storage since, would
    // replace a working library (or backup) with one that cannot be opened.
    if (!readsBackWhole(folders.complete)) {
        LIBRARY_MANAGER_WARNING() << "The copy does not read back whole; not installing" << folders.complete;
        return false;
    }
    if (!createRollbackDatabase(kind)) {
        LIBRARY_MANAGER_WARNING() << "Failure while creating rollback databases for installing";
        return false;
    }
    // Setting the old destination aside has normally freed the name already; this covers a folder
    // that is still there.
    if (QFileInfo(folders.destination).exists() && !removeRecursively(folders.destination)) {
        LIBRARY_MANAGER_WARNING() << "Failure while removing databases for installing";
        return false;
    }
    if (!renameFolder(folders.complete, folders.destination)) {
        LIBRARY_MANAGER_WARNING()
            << "Failure while installing completed copy databases to destination database";
        if (!rollBackDatabase(kind))
            LIBRARY_MANAGER_WARNING() << "Failure while trying to roll back databases";
        // The old destination is back, but the new copy was not installed: a failure, which
        // the user is told of (a success here hid it, and a prepared restore was retried at
        // every start without a word).
        return false;
    }
    // The old destination is given up only now that the new one stands in its place.
    return removeRollbackDatabase(kind);
}

bool LibraryBackupManager::createRollbackDatabase(LibraryBackup kind)
{
    const Folders folders = foldersOf(parentFolder(), kind);
    // A roll-back folder left by an earlier run would make the rename below fail.
    if (!removeRollbackDatabase(kind)) {
        LIBRARY_MANAGER_WARNING() << "Failure while removing existing rolled back databases";
        return false;
    }
    // At the first backup there is no destination yet; nothing needs keeping, and that is a
    // success.
    if (QFileInfo(folders.destination).exists())
        return renameFolder(folders.destination, folders.rollBack);
    return true;
}

bool LibraryBackupManager::rollBackDatabase(LibraryBackup kind)
{
    const Folders folders = foldersOf(parentFolder(), kind);
    // Tested before the removal below, which would otherwise delete the destination with nothing
    // to put back.
    if (!QFileInfo(folders.rollBack).isDir()) {
        LIBRARY_MANAGER_WARNING() << "No source database for rolling back";
        return false;
    }
    // After a failed installation the destination is usually absent, and removing an absent folder
    // succeeds.
    if (!removeRecursively(folders.destination)) {
        LIBRARY_MANAGER_WARNING() << "Failure while removing existing databases";
        return false;
    }
    return renameFolder(folders.rollBack, folders.destination);
}

bool LibraryBackupManager::removeRollbackDatabase(LibraryBackup kind)
{
    const QString rollBack = foldersOf(parentFolder(), kind).rollBack;
    // An absent folder is already the wanted state.
    return QFileInfo(rollBack).exists() ? removeRecursively(rollBack) : true;
}

bool LibraryBackupManager::removeRecursively(const QString& path)
{
    if (QDir(path).removeRecursively())
        return true;
    // The removal goes on past entries it cannot delete, so what is still found here is what
    // resisted. Hidden and system entries are included so that they are named in the log too.
    QDirIterator left(path, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (left.hasNext())
        LIBRARY_MANAGER_WARNING() << "Failure while trying to remove" << left.next();
    return false;
}

// Needed before a new attempt after a failed or abandoned copy, since copyRecursively refuses an
// existing temporary folder. Finding neither folder is not an error.
void LibraryBackupManager::cancelDatabaseCopyingProcess()
{
    QString temporary = foldersOf(parentFolder(), Backup).temporary;
    if (!QFileInfo(temporary).exists())
        temporary = foldersOf(parentFolder(), Restore).temporary;
    if (!QFileInfo(temporary).exists())
        return;
    if (!removeRecursively(temporary))
        LIBRARY_MANAGER_WARNING() << "Failure while removing temporary databases";
}

void LibraryBackupManager::closeAndRestart()
{
    const QStringList arguments = restartArguments(QCoreApplication::arguments());
    const QString program = arguments.value(0);
    const bool started =
        m_starter ? m_starter(program, arguments) : QProcess::startDetached(program, arguments);
    if (!started)
        qWarning() << "Failed to restart" << program;
    // quit asks the event loop to end, so control still returns to the caller.
    QCoreApplication::quit();
}

} // namespace libraryBackupManager
