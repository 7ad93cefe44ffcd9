#pragma once

#include "core/refcount/Refcounted.h"
#include "core/statetree/StateNode.h"

#include <ThreadWeaver/JobPointer>

#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>

class JobController;
class JobEndBeacon;
class LibrarianCollectionController;
class LibrarianController;
class QLoggingCategory;
namespace librarian {
class Librarian;
}
namespace ThreadWeaver {
class JobInterface;
}

// The base of the controllers that import another DJ program's library into the library: it
// starts the program's import job, tells the GUI whether an import runs and hands the end of
// an import to the library controller. The controllers that read a library file also keep its
// path from their preference, and wait for the file before they import it.
class IntegrationController : public QObject, public RefcountedStateNode
{
    Q_OBJECT
    Q_PROPERTY(bool isUpdatingDatabase READ isUpdatingDatabase NOTIFY isUpdatingDatabaseChanged)

public:
    // source: the program's bit (4 iTunes, 8 Serato, 16 Traktor, 64 Rekordbox). A path
    // preference, when given, names the program's library file and is observed.
    IntegrationController(vey::INode* parent, const std::string& name, const vey::refptr<StateMap>& stateMap,
                          std::weak_ptr<librarian::Librarian> librarian,
                          LibrarianCollectionController* collectionController, JobController* jobController,
                          LibrarianController* libraryController, int source,
                          const char* pathPreference = nullptr);
    ~IntegrationController() override;

    bool isUpdatingDatabase() const { return m_isUpdatingDatabase; }
    int source() const { return m_source; }
    // Imports wait until the start-up is complete (the library open, the controllers made).
    bool isReady() const { return m_ready; }
    void setReady(bool ready) { m_ready = ready; }
    // The library file as the preference last named it, cleaned; empty when none.
    const QString& libraryFilePath() const { return m_path; }
    // A file import that cannot start yet is tried again at this pace, this many times.
    void setFileImportRetries(std::chrono::milliseconds interval, int count);
    // The registration of the running import; null when none.
    const QSharedPointer<JobEndBeacon>& updateJob() const { return m_updateJob; }
    // How the last import that ended ended (a job status); kept until the next one ends.
    int lastImportStatus() const { return m_lastImportStatus; }
    bool lastImportFailed() const;

    void stateChanged(Property* property) override;

public slots:
    virtual void updateDatabase() = 0;
    void interruptDatabaseUpdate();
    virtual void onDatabaseParseStarted();
    virtual void onDatabaseParseFinished();
    virtual void onDatabaseParseFailed() {}
    // The library file of a file-based program is to be imported; nothing for the others.
    virtual void fileChanged(const QString& /*path*/) {}

signals:
    void isUpdatingDatabaseChanged(bool isUpdatingDatabase);

protected:
    // Queues the import (interruptable, beside other jobs) and keeps its registration; its start
    // and end reach onDatabaseParseStarted and onDatabaseParseFinished. Nothing without a job
    // controller.
    void enqueueUpdateJob(ThreadWeaver::JobInterface* job, const QString& displayName,
                          const QString& iconName);
    // An import ended, before onDatabaseParseFinished: the job is still held here.
    virtual void importEnded(const ThreadWeaver::JobPointer& ended);
    // A new library path was stored; previous is the path before.
    virtual void libraryFilePathChanged(const QString& /*previous*/) {}
    // The update of a file-based program: the existing file is imported through a queued
    // fileChanged; a missing one is reported.
    void requestFileImport(const QString& file);
    // fileChanged's shared steps: true when the import of the file may start now (a running one
    // is then stopped). An empty library path only warns; while the controller is not ready or
    // the file is missing the request waits for the next try.
    bool mayImportFile(const QString& file, const char* pathName, const QLoggingCategory& category);
    // fileChanged of a file-based program: the program's job over the file, queued once
    // mayImportFile lets the import start.
    template <class FileJob>
    void importFile(const QString& file, const char* pathName, const QLoggingCategory& category,
                    const QString& displayName, const char* iconName)
    {
        if (mayImportFile(file, pathName, category))
            enqueueUpdateJob(new FileJob(m_librarian, stateMap(), file), displayName,
                             QString::fromLatin1(iconName));
    }
    // Another try of a waiting file import: fileChanged with the library path.
    virtual void retryFileImport();
    // The library file is missing (native separators): the controller's
    // "databaseFileNotFound(QString)", when it has one.
    void reportFileNotFound(const QString& nativePath);

    std::weak_ptr<librarian::Librarian> m_librarian;
    QPointer<LibrarianCollectionController> m_collectionController;
    QPointer<JobController> m_jobController;
    QPointer<LibrarianController> m_libraryController;

private:
    void handlePathChange(Property* property);

    QSharedPointer<JobEndBeacon> m_updateJob;
    bool m_ready = false;
    bool m_isUpdatingDatabase = false;
    int m_lastImportStatus = 0;
    int m_source;
    vey::refptr<Property> m_pathProperty;
    QString m_path;
    QTimer m_retryTimer;
    int m_retryCount = 60;
    int m_retriesLeft = 60;
};
