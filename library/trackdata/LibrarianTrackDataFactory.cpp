#include "trackdata/LibrarianTrackDataFactory.h"

LibrarianTrackDataFactory::LibrarianTrackDataFactory(const std::shared_ptr<librarian::Librarian>& librarian,
                                                     std::shared_ptr<veyFileFactory> fileFactory,
                                                     int analyserCount, double tempoMinLimit,
                                                     double tempoMaxLimit, int deviceKind)
    : m_librarian(librarian), m_fileFactory(std::move(fileFactory)), m_analyserCount(analyserCount),
      m_tempoMinLimit(tempoMinLimit), m_tempoMaxLimit(tempoMaxLimit), m_deviceKind(deviceKind)
{
}

vey::refptr<ITrackData> LibrarianTrackDataFactory::createTrackData(const QString&)
{
    return {};
}
