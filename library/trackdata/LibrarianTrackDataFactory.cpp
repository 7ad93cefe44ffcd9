#include "trackdata/LibrarianTrackDataFactory.h"

#include "audiofile/FileFactoryHandle.h"

LibrarianTrackDataFactory::LibrarianTrackDataFactory(std::shared_ptr<librarian::Librarian> librarian,
                                                     std::shared_ptr<FileFactoryHandle> fileFactoryHandle,
                                                     int capacity, double tempoMinimum, double tempoMaximum,
                                                     int mode)
    : m_librarian(std::move(librarian)), m_fileFactoryHandle(std::move(fileFactoryHandle)),
      m_capacity(capacity), m_tempoMinimum(tempoMinimum), m_tempoMaximum(tempoMaximum), m_mode(mode)
{
}

vey::refptr<ITrackData> LibrarianTrackDataFactory::createTrackData(const QString&)
{
    return {};
}
