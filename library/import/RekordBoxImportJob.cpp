#include "library/import/RekordBoxImportJob.h"

#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/util/LoggingCategories.h"

RekordBoxImportJob::RekordBoxImportJob(std::shared_ptr<librarian::Librarian> librarian, QString devicePath,
                                       vey::refptr<StateMap> stateMap)
    : m_librarian(std::move(librarian)), m_devicePath(std::move(devicePath)), m_stateMap(std::move(stateMap))
{
}

RekordBoxImportJob::~RekordBoxImportJob() = default;

void RekordBoxImportJob::run(ThreadWeaver::JobPointer, ThreadWeaver::Thread*)
{
    failAsNotAvailable(*this, lcDatabaseRekordbox(), QStringLiteral("Import failed"),
                       QStringLiteral("Importing the device export of ") + m_devicePath);
}
