#include "import/ThirdPartyUpdateJob.h"

#include "hotplug/veyDeviceHotPlugger.h"
#include "statetree/Property.h"
#include "statetree/StateMap.h"
#include "util/LoggingCategories.h"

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
