#pragma once

#include "deck/track/ITrackData.h"
#include "refcount/Refcounted.h"

#include <memory>

class LibrarianController;
class veyFileFactory;
namespace librarian {
class Librarian;
}

// The decks' source of track data over the library. Least form: it keeps what the client
// gives it and makes no track data yet, so a load finds nothing to play.
class LibrarianTrackDataFactory : public ITrackDataFactory, public vey::refcounted
{
public:
    // analyserCount analyser processes; the tempo limits of the preferences at start-up;
    // deviceKind 1 player or console, 2 the "VEYDJ" configuration, 0 other.
    LibrarianTrackDataFactory(const std::shared_ptr<librarian::Librarian>& librarian,
                              std::shared_ptr<veyFileFactory> fileFactory, int analyserCount,
                              double tempoMinLimit, double tempoMaxLimit, int deviceKind);

    vey::refptr<ITrackData> createTrackData(const QString& path) override;

    void setLibrarianController(LibrarianController* controller) { m_librarianController = controller; }
    LibrarianController* librarianController() const { return m_librarianController; }
    int analyserCount() const { return m_analyserCount; }
    double tempoMinLimit() const { return m_tempoMinLimit; }
    double tempoMaxLimit() const { return m_tempoMaxLimit; }
    int deviceKind() const { return m_deviceKind; }

private:
    std::weak_ptr<librarian::Librarian> m_librarian;
    std::shared_ptr<veyFileFactory> m_fileFactory;
    int m_analyserCount;
    double m_tempoMinLimit;
    double m_tempoMaxLimit;
    int m_deviceKind;
    LibrarianController* m_librarianController = nullptr;
};
