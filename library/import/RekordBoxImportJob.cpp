#include "import/RekordBoxImportJob.h"

#include "import/ThirdPartyUpdateJob.h"

#include "statetree/Property.h"
#include "statetree/StateMap.h"
#include "util/LoggingCategories.h"

RekordBoxImportJob::RekordBoxImportJob(std::shared_ptr<librarian::Librarian> librarian, QString devicePath,
                                       vey::refptr<StateMap> stateMap)
    : m_librarian(std::move(librarian)), m_devicePath(std::move(devicePath)), m_stateMap(std::move(stateMap))
{
}

RekordBoxImportJob::~RekordBoxImportJob() = default;

void RekordBoxImportJob::run(ThreadWeaver::JobPointer, ThreadWeaver::Thread*)
{
    qCWarning(lcDatabaseRekordbox) << "Importing the device export of" << m_devicePath << "is not available";
    setJsonPayload(QStringLiteral("Import failed"),
                   QStringLiteral("Importing this device export is not available."));
    setStatus(Status_Failed);
}
