#include "Librarian/backup/LibraryBackupManager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace libraryBackupManager {

LibraryBackupManager::LibraryBackupManager(QObject* parent) : QObject(parent)
{
    // The client set-up makes the same connection: a second one must not restart twice.
    connect(this, &LibraryBackupManager::restoreConfirmed, this, &LibraryBackupManager::closeAndRestart,
            Qt::UniqueConnection);
}

LibraryBackupManager::~LibraryBackupManager() = default;

QStringList LibraryBackupManager::restartArguments(QStringList arguments)
{
    if (!arguments.contains(QStringLiteral("-reboot")))
        arguments << QStringLiteral("-reboot");
    return arguments;
}

QString LibraryBackupManager::musicFolderPath(const QString& name)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::MusicLocation)).absolutePath() + name;
}

void LibraryBackupManager::cancelDatabaseCopyingProcess()
{
    QDir temporary(musicFolderPath(QStringLiteral("/Halcyon Library Backup Temporary")));
    if (!temporary.exists())
        temporary.setPath(musicFolderPath(QStringLiteral("/Halcyon Library Restore Temporary")));
    if (!temporary.exists())
        return;
    if (!temporary.removeRecursively())
        qWarning() << "Failure while removing temporary databases";
}

void LibraryBackupManager::closeAndRestart()
{
    const QStringList arguments = restartArguments(QCoreApplication::arguments());
    const QString program = arguments.value(0);
    const bool started =
        m_starter ? m_starter(program, arguments) : QProcess::startDetached(program, arguments);
    if (!started)
        qWarning() << "Failed to restart" << program;
    QCoreApplication::quit();
}

} // namespace libraryBackupManager
