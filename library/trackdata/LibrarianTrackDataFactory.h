#pragma once

#include "engine/deck/track/ITrackData.h"
#include "library/trackdata/FileInfoPathLess.h"
#include "library/trackdata/LibrarianTrackData.h"

#include <QFileInfo>
#include <QObject>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <shared_mutex>

class AnalysisManager;

namespace librarian {
class Librarian;
class Track;
} // namespace librarian

using TrackDataPromise = std::shared_ptr<std::promise<vey::refptr<ITrackData>>>;
Q_DECLARE_METATYPE(TrackDataPromise)

// Hands out the one shared track-data object of a file. Objects are cached by weak reference
// only: one lives while somebody holds it. A file that a drive's own database holds is moved
// into the library first. Callable from any thread.
class LibrarianTrackDataFactory : public QObject, public ITrackDataFactory, public vey::refcounted
{
    Q_OBJECT

public:
    // Moves a track of a drive's database into the library (row, private copy); 0 on success.
    using TrackMover = std::function<int(librarian::Librarian&, const std::shared_ptr<librarian::Track>& row,
                                         const std::shared_ptr<librarian::Track>& copy)>;

    // analyserCount analyser processes; the tempo limits of the preferences at start-up;
    // deviceKind 1 player or console, 2 the "VEYDJ" configuration, 0 other.
    LibrarianTrackDataFactory(const std::shared_ptr<librarian::Librarian>& librarian,
                              std::shared_ptr<veyFileFactory> fileFactory, int analyserCount,
                              double tempoMinLimit, double tempoMaxLimit, int deviceKind);
    // The factory through which a factory of this kind opens tracks; none for another kind.
    // The zone and preview players read with it too.
    static std::shared_ptr<veyFileFactory> fileFactoryOf(const ITrackDataFactory* factory)
    {
        const auto* own = dynamic_cast<const LibrarianTrackDataFactory*>(factory);
        return own ? own->m_fileFactory : nullptr;
    }
    // The same with the analysis manager's options given (tests).
    LibrarianTrackDataFactory(const std::shared_ptr<librarian::Librarian>& librarian,
                              std::shared_ptr<veyFileFactory> fileFactory,
                              std::unique_ptr<AnalysisManager> manager, double tempoMinLimit,
                              double tempoMaxLimit, int deviceKind);
    ~LibrarianTrackDataFactory() override;

    vey::refptr<ITrackData> createTrackData(const QString& path) override;
    bool saveAllTrackData() override;

    void setLibrarianController(const vey::refptr<LibraryControllerLink>& controller);
    // Moving tracks into the library belongs to the library's move operation; until it is
    // given, tracks stay where they are found.
    void setTrackMover(TrackMover mover);

    AnalysisManager* analysisManager() const { return m_analysisManager.get(); }
    std::size_t cacheSize() const;

signals:
    void createTrackDataDeferred(LibrarianTrackDataConstructionInfo info, TrackDataPromise promise);

public slots:
    void onDeviceChanging();
    void onCreateTrackDataDeferred(LibrarianTrackDataConstructionInfo info, TrackDataPromise promise);

private:
    using Cache = std::map<QFileInfo, vey::WeakRef<ITrackData>, FileInfoPathLess>;

    void purge();
    // With cacheLock held for writing: the live, bound object of an equivalent key, else none
    // (an unbound one is dropped).
    vey::refptr<LibrarianTrackData> findCachedTrackData(const QFileInfo& key);
    void logMoveFailure(int code);

    std::unique_ptr<AnalysisManager> m_analysisManager;
    std::shared_ptr<veyFileFactory> m_fileFactory;
    Cache m_trackDataCache;
    double m_tempoMinLimit;
    double m_tempoMaxLimit;
    std::weak_ptr<librarian::Librarian> m_librarian;
    vey::WeakRef<LibraryControllerLink> m_librarianController;
    mutable std::shared_mutex m_cacheLock;
    int m_deviceKind;
    TrackMover m_trackMover;
};
