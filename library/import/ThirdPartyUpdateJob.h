#pragma once

#include "library/jobs/Job.h"
#include "library/jobs/LibrarianJob.h"
#include "core/refcount/Refcounted.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"

#include <QString>

#include <memory>

class veyDeviceHotPlugger;
namespace librarian {
class Librarian;
}

// The update of the library from another DJ program's library file. Least form: the jobs as
// their integration controllers make and follow them; the readers of the files are not built
// yet, so a run ends failed and says so.
class ThirdPartyUpdateJob : public Job
{
public:
    ThirdPartyUpdateJob(std::weak_ptr<librarian::Librarian> librarian, vey::refptr<StateMap> stateMap,
                        QString path);
    ~ThirdPartyUpdateJob() override;

    // The library file read.
    const QString& path() const { return m_path; }

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;
    // The library named in the messages ("the Traktor library").
    virtual QString libraryName() const = 0;

    std::weak_ptr<librarian::Librarian> m_librarian;
    vey::refptr<StateMap> m_stateMap;
    QString m_path;
};

class RekordBoxUpdateJob : public ThirdPartyUpdateJob
{
public:
    using ThirdPartyUpdateJob::ThirdPartyUpdateJob;

protected:
    QString libraryName() const override { return QStringLiteral("the Rekordbox library"); }
};

class TraktorUpdateJob : public ThirdPartyUpdateJob
{
public:
    using ThirdPartyUpdateJob::ThirdPartyUpdateJob;
    // The collection file is of a version the import does not read.
    bool isVersionUnsupported() const { return m_versionUnsupported; }

protected:
    QString libraryName() const override { return QStringLiteral("the Traktor collection"); }

private:
    bool m_versionUnsupported = false;
};

class ITunesUpdateJobXml : public ThirdPartyUpdateJob
{
public:
    using ThirdPartyUpdateJob::ThirdPartyUpdateJob;

protected:
    QString libraryName() const override { return QStringLiteral("the iTunes library"); }
};

// The mirror of the Serato collections of every drive in the Serato databases.
class SeratoUpdateJob : public LibrarianJob
{
public:
    SeratoUpdateJob(const std::shared_ptr<librarian::Librarian>& librarian, vey::refptr<StateMap> stateMap,
                    const vey::refptr<veyDeviceHotPlugger>& hotPlugger);
    ~SeratoUpdateJob() override;

    void work(const ThreadWeaver::JobPointer& self) override;

private:
    vey::refptr<StateMap> m_stateMap;
    vey::WeakRef<veyDeviceHotPlugger> m_hotPlugger;
};
