#pragma once

#include "library/jobs/Job.h"
#include "core/refcount/Refcounted.h"
#include "library/trackdata/LibraryControllerLink.h"

#include <QObject>
#include <QString>

#include <memory>

class StateMap;
namespace librarian {
class Librarian;
}

// Removes one streaming account's tracks from the streaming database, sparing the tracks
// loaded on the decks so that the music never stops; references' origins go with them.
class EmptyDatabaseJob : public QObject, public Job
{
    Q_OBJECT
public:
    EmptyDatabaseJob(vey::refptr<LibraryControllerLink> controller,
                     const std::shared_ptr<librarian::Librarian>& librarian, vey::refptr<StateMap> stateMap,
                     QString accountLabel);
    ~EmptyDatabaseJob() override;

    const QString& accountLabel() const { return m_accountLabel; }
    // Always the streaming database.
    static constexpr unsigned databaseType = 32;

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    vey::refptr<LibraryControllerLink> m_controller;
    std::weak_ptr<librarian::Librarian> m_librarian;
    vey::refptr<StateMap> m_stateMap;
    QString m_accountLabel;
};
