#pragma once

#include "deck/track/ITrackData.h"
#include "refcount/Refcounted.h"

#include <memory>

class FileFactoryHandle;
class LibrarianController;
namespace librarian {
class Librarian;
}

// The decks' source of track data over the library. Least form: it keeps what the client
// gives it and makes no track data yet, so a load finds nothing to play.
class LibrarianTrackDataFactory : public ITrackDataFactory, public vey::refcounted
{
public:
    LibrarianTrackDataFactory(std::shared_ptr<librarian::Librarian> librarian,
                              std::shared_ptr<FileFactoryHandle> fileFactoryHandle, int capacity,
                              double tempoMinimum, double tempoMaximum, int mode);

    vey::refptr<ITrackData> createTrackData(const QString& path) override;

    void setLibrarianController(LibrarianController* controller) { m_librarianController = controller; }
    LibrarianController* librarianController() const { return m_librarianController; }
    int capacity() const { return m_capacity; }
    int mode() const { return m_mode; }

private:
    std::shared_ptr<librarian::Librarian> m_librarian;
    std::shared_ptr<FileFactoryHandle> m_fileFactoryHandle;
    int m_capacity;
    double m_tempoMinimum;
    double m_tempoMaximum;
    int m_mode;
    LibrarianController* m_librarianController = nullptr;
};
