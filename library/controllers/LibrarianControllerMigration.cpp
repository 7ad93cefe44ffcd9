/*
 * Settles whether the database on a drive may be upgraded and queues the upgrade once it is
 * accepted. createMigrationQuestion has to run first: it leaves either a flag that accepts drives
 * unasked or a shared question object. A caller here asks that object directly, while jobs get a
 * function that reaches it through a weak pointer. A path accepted through the question's callback
 * comes back to the controller, which turns it into a migration job.
 */
#include "library/controllers/LibrarianController.h"

#include "Librarian/library/Librarian.h"
#include "core/util/ConfigAccessors.h"
#include "core/util/LoggingCategories.h"
#include "library/controllers/DriveMigrationQuestion.h"
#include "library/jobs/JobController.h"
#include "library/jobs/MigrateDatabaseJob.h"

#include <QStorageInfo>
#include <ThreadWeaver/QObjectDecorator>

void LibrarianController::createMigrationQuestion(const vey::refptr<StateMap>& stateMap)
{
    m_upgradesWithoutAsking = isPlayerOrConsole(stateMap);
    if (m_upgradesWithoutAsking)
        return;
    // The acceptances handed to jobs may outlive the controller; the question goes on its own
    // thread.
    m_migrationQuestion = std::shared_ptr<DriveMigrationQuestion>(
        new DriveMigrationQuestion(stateMap.get(),
                                   [this](const QString& path) { upgradeAcceptedDrive(path); }),
        [](DriveMigrationQuestion* question) { question->deleteLater(); });
}

bool LibrarianController::confirmDriveMigration(const std::string& drivePath)
{
    if (!m_migrationQuestion)
        return m_upgradesWithoutAsking;
    const QString path = QString::fromStdString(drivePath);
    return m_migrationQuestion->confirm(path, QStorageInfo(path).name());
}

std::function<bool(const std::string&)> LibrarianController::migrationAcceptance() const
{
    if (m_upgradesWithoutAsking || !m_migrationQuestion)
        return [](const std::string&) { return true; };
    // Only a weak pointer goes into the function, so a job holding it does not keep the question
    // alive; once the question is gone, lock gives null and the drive counts as refused.
    return [question = std::weak_ptr<DriveMigrationQuestion>(m_migrationQuestion)](const std::string& path) {
        const std::shared_ptr<DriveMigrationQuestion> asking = question.lock();
        const QString drive = QString::fromStdString(path);
        return asking && asking->confirm(drive, QStorageInfo(drive).name());
    };
}

void LibrarianController::upgradeAcceptedDrive(const QString& databasePath)
{
    // The device is looked up again because the drive may have been removed while the question was
    // open.
    const std::shared_ptr<librarian::Device> device =
        m_librarian ? m_librarian->deviceForPath(databasePath.toStdString()) : nullptr;
    if (!device || !m_jobController) {
        qCWarning(lcDatabase) << "The drive of" << databasePath << "is gone: nothing to upgrade";
        return;
    }
    // Asked once: the job goes ahead without a second question.
    m_jobController->enqueueJob(
        new ThreadWeaver::QObjectDecorator(
            new MigrateDatabaseJob(m_librarian, device, !isPathReadOnly(databasePath)), true),
        QStringLiteral("Upgrading database"), QStringLiteral("Default"), false, true);
}
