#pragma once

#include "core/refcount/Refcounted.h"
#include "core/statetree/StateNode.h"
#include "engine/mixer/MixerPlayerController.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

class AnalysisController;
class EventManager;
class ITrackDataFactory;
class JobController;
class LibrarianCollectionController;
class LibrarianController;
class TesselTimer;
class veyFileFormats;
class ZonePlayer;
namespace PlayerEvents {
struct Deactivate;
struct Load;
struct PlayPause;
} // namespace PlayerEvents
namespace ZonePlayerEvents {
struct LoadIdleTrack;
struct LoadTrackToFade;
struct TrackEnded;
} // namespace ZonePlayerEvents
namespace librarian {
class Librarian;
class TrackCollection;
} // namespace librarian

// What a background load of a zone track hands back to the controller.
struct ZonePlayerControllerLoadResult
{
    bool success = false;
    bool wasPlaying = false;
    QString path;
};
Q_DECLARE_METATYPE(ZonePlayerControllerLoadResult)

// The second room's programme on the zone output, the node "ZoneOut" under the library node:
// a snapshot of a track list ("Collection") played one track after the other through the
// engine's zone player, with a crossfade between them. The mixer hosts the player's node on
// its zone chain.
class ZonePlayerController : public QObject, public RefcountedStateNode, public MixerPlayerController
{
    Q_OBJECT
    Q_PROPERTY(
        QObject* collectionController READ collectionControllerObject NOTIFY collectionControllerChanged)

public:
    ZonePlayerController(vey::INode* parent, const std::string& name, const vey::refptr<StateMap>& stateMap,
                         const vey::refptr<TesselTimer>& dispatcher,
                         const vey::refptr<AnalysisController>& analysisController,
                         const vey::refptr<ITrackDataFactory>& trackDataFactory,
                         std::shared_ptr<librarian::Librarian> librarian,
                         LibrarianController* libraryController, JobController* jobController);
    ~ZonePlayerController() override;

    LibrarianCollectionController* collectionController() const { return m_collection.get(); }
    QObject* collectionControllerObject() const;
    // The file the zone plays or loads; empty when none. Any thread (the ejection reads it).
    QString currentTrackPath() const;
    // Starts loading the track of the list's current row, unless a load runs already.
    Q_INVOKABLE void loadSelectedTrack();
    // The zone plays a copy of the collection: later edits of the given one do not reach it.
    Q_INVOKABLE void setTrackCollection(const std::shared_ptr<librarian::TrackCollection>& collection);
    // Empties the zone's list and lets go of its track. Any thread: the track is gone at once,
    // the list follows on the controller's thread.
    void unload();
    Q_INVOKABLE void stateChanged(Property* property) override;

    ZonePlayer& player() const { return *m_player; }
    bool loading() const { return m_loading.load(); }

    // What the mixer reads.
    vey::Dsp* playerNode() const override;
    double playerSampleRate() const override;
    double playerPosition() const override;
    double playerLength() const override;
    Property* currentTime() const override { return m_currentTime.get(); }
    Property* remainingTime() const override { return m_remainingTime.get(); }

    // Bus handlers: where the bus is delivered (the engine's idle step, or a loading thread).
    void onDeactivate(const PlayerEvents::Deactivate& event);
    void onPlayPause(const PlayerEvents::PlayPause& event);
    void onLoad(const PlayerEvents::Load& event);
    void onLoadIdleTrack(const ZonePlayerEvents::LoadIdleTrack& event);
    void onTrackEnded(const ZonePlayerEvents::TrackEnded& event);
    void onLoadTrackToFade(const ZonePlayerEvents::LoadTrackToFade& event);

public slots:
    // A drive went: the zone stops when its track or its list lived there.
    void deviceRemoved(const QString& path);

signals:
    void collectionControllerChanged();

private:
    Q_INVOKABLE void onLoadTrackFinished(ZonePlayerControllerLoadResult result);
    Q_INVOKABLE void advanceAndLoad(bool crossfade);
    void setControlsEditable(bool editable);
    void stepIndex(int step);
    void updateTrackLength();
    Property* found(vey::refptr<Property>& cache, const char* path);

    vey::refptr<LibrarianCollectionController> m_collection;
    std::shared_ptr<librarian::Librarian> m_librarian;
    std::shared_ptr<veyFileFormats> m_fileFormats;
    std::shared_ptr<EventManager> m_events;
    vey::refptr<ZonePlayer> m_player;
    vey::refptr<Property> m_active, m_previous, m_next, m_play, m_playState, m_crossfadeTime;
    vey::refptr<Property> m_timeViewMode, m_currentTime, m_remainingTime, m_trackLength;
    // Engine properties, looked up when first needed: the engine is built after the library.
    vey::refptr<Property> m_zoneActive, m_deckUnload, m_deckPrevious, m_deckNext;
    std::atomic<float> m_crossfadeSeconds{3.0f};
    std::atomic<bool> m_crossfadePending{false};
    std::atomic<bool> m_loading{false};
    std::atomic<int> m_loadRetries{0};
    mutable std::mutex m_mutex;
    QString m_currentPath;
};
