#include "controllers/LibrarianController.h"

#include "deck/track/ITrackData.h"

LibrarianController::LibrarianController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                         const vey::refptr<ITrackDataFactory>& trackDataFactory,
                                         std::shared_ptr<librarian::Librarian> librarian,
                                         JobController* jobController, const QString& libraryFolder,
                                         int memoryGiB)
    : QObject(nullptr), RefcountedStateNode(parent, "Librarian", stateMap),
      m_trackDataFactory(trackDataFactory), m_librarian(std::move(librarian)), m_jobController(jobController),
      m_libraryFolder(libraryFolder), m_memoryGiB(memoryGiB)
{
    m_thread.setObjectName(QStringLiteral("Librarian Thread"));
}

LibrarianController::~LibrarianController()
{
    m_thread.quit();
    m_thread.wait();
}

void LibrarianController::startThread(QThread::Priority priority)
{
    m_thread.start(priority);
}
