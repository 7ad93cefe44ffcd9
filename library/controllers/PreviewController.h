#pragma once

#include "core/refcount/Refcounted.h"
#include "core/statetree/StateNode.h"
#include "engine/mixer/MixerPlayerController.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class EventManager;
class ITrackDataFactory;
class JobController;
class SimplePlayer;
class TrimControl;
class VolumeControl;
class veyFileFormats;
namespace PlayerEvents {
struct PlayPause;
struct TrackEnded;
} // namespace PlayerEvents
namespace librarian {
class Librarian;
class Track;
} // namespace librarian

// The browser's preview of a track on the headphones, the node "Preview" under the library
// node. The GUI writes the track ("PreviewTrackPath") and the seek ("Position"); the preview
// plays through its own player on the mixer's preview chain.
class PreviewController : public QObject, public RefcountedStateNode, public MixerPlayerController
{
    Q_OBJECT

public:
    PreviewController(vey::INode* parent, const std::string& name, const vey::refptr<StateMap>& stateMap,
                      const vey::refptr<ITrackDataFactory>& trackDataFactory,
                      std::shared_ptr<librarian::Librarian> librarian, JobController* jobController);
    ~PreviewController() override;

    // The path of the track previewed; empty when none is.
    QString previewTrackPath() const;
    // Ends the preview, whatever it plays.
    Q_INVOKABLE void stopPreview();
    // Ends the preview when it plays one of the files (tracks the browser acts on). Players and
    // consoles keep it: their preview belongs to the browser alone.
    void stopPreviewOfTracks(const QStringList& paths);
    Q_INVOKABLE void stateChanged(Property* property) override;

    SimplePlayer& player() const { return *m_player; }

    // What the mixer reads.
    vey::Dsp* playerNode() const override;
    double playerSampleRate() const override;
    double playerPosition() const override;
    double playerLength() const override;
    Property* currentTime() const override { return m_currentTime.get(); }
    Property* percentageComplete() const override { return m_percentageComplete.get(); }
    vey::Dsp* trimNode() const override;
    vey::Dsp* volumeNode() const override;
    StateMap* controllerStateMap() const override { return stateMap().get(); }

    // Bus handlers, where the bus is delivered (the engine's idle step).
    void onPlayPause(const PlayerEvents::PlayPause& event);
    void onTrackEnded(const PlayerEvents::TrackEnded& event);

private:
    void load(const QString& path);
    void togglePlay();
    void updateTrackAvailability(const std::shared_ptr<librarian::Track>& track, bool available);
    Property* headphonePreview();

    std::shared_ptr<veyFileFormats> m_fileFormats;
    QString m_currentPath;
    std::shared_ptr<EventManager> m_events;
    vey::refptr<SimplePlayer> m_player;
    std::shared_ptr<librarian::Librarian> m_librarian;
    QPointer<JobController> m_jobController;
    std::shared_ptr<librarian::Track> m_track;
    vey::refptr<TrimControl> m_trim;
    vey::refptr<VolumeControl> m_volume;
    bool m_playerOrConsole = false;
    vey::refptr<Property> m_enabled, m_playState, m_previewTrackPath, m_currentTime, m_percentageComplete;
    vey::refptr<Property> m_position, m_failedToLoad;
    // The engine's switch, looked up when first needed: the engine is built after the library.
    vey::refptr<Property> m_headphonePreview;
};
