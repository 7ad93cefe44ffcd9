#include "library/import/ThirdPartyUpdateJob.h"

#include "devices/hotplug/veyDeviceHotPlugger.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/util/LoggingCategories.h"

ThirdPartyUpdateJob::ThirdPartyUpdateJob(std::weak_ptr<librarian::Librarian> librarian,
                                         vey::refptr<StateMap> stateMap, QString path)
    : m_librarian(std::move(librarian)), m_stateMap(std::move(stateMap)), m_path(std::move(path))
{
}

ThirdPartyUpdateJob::~ThirdPartyUpdateJob() = default;

void ThirdPartyUpdateJob::run(ThreadWeaver::JobPointer, ThreadWeaver::Thread*)
{
    failAsNotAvailable(*this, lcDatabase(), QStringLiteral("Import failed"),
                       QStringLiteral("Importing ") + libraryName() + QStringLiteral(" (") + m_path +
                           QLatin1Char(')'));
}

SeratoUpdateJob::SeratoUpdateJob(const std::shared_ptr<librarian::Librarian>& librarian,
                                 vey::refptr<StateMap> stateMap,
                                 const vey::refptr<veyDeviceHotPlugger>& hotPlugger)
    : LibrarianJob(librarian), m_stateMap(std::move(stateMap)), m_hotPlugger(hotPlugger)
{
}

SeratoUpdateJob::~SeratoUpdateJob() = default;

void SeratoUpdateJob::work(const ThreadWeaver::JobPointer&)
{
    failAsNotAvailable(*this, lcDatabase(), QStringLiteral("Import failed"),
                       QStringLiteral("Importing the Serato collections"));
}
