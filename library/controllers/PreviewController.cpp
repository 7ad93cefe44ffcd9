/*
 * Plays one track at a time through a small player, steered by state properties instead of direct
 * calls. Writing a path to PreviewTrackPath brings stateChanged to load, which pauses and unloads
 * the old track, opens the new file and starts it. Stopping takes the same road with an empty
 * path, whether stopPreview or the end of the track clears the property. PlayState is the record
 * of what runs: load and togglePlay decide by it, so it has to change together with the events
 * sent to the player.
 */
#include "library/controllers/PreviewController.h"

#include "Librarian/library/Librarian.h"
#include "Librarian/tables/Track.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/util/ConfigAccessors.h"
#include "engine/audiofile/veyAudioFormatReader.h"
#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/track/TrackDeckControlLoadWorker.h"
#include "engine/mixer/ChannelSubControls.h"
#include "engine/mixer/SimplePlayer.h"
#include "library/jobs/JobController.h"
#include "library/jobs/LibrarianJob.h"
#include "library/trackdata/LibrarianTrackDataFactory.h"
#include "network/nfs/NfsPath.h"
#include "translators/TimeTranslator.h"

#include <QFileInfo>

#include <cmath>
#include <tuple>

namespace {

// One tuple serves both subscribe and unsubscribe, so the two calls cannot drift apart when a
// handler is added.
const auto previewHandlers =
    std::make_tuple(&PreviewController::onTrackEnded, &PreviewController::onPlayPause);

// A track without a stored availability counts as available.
bool isAvailable(const librarian::Track& track)
{
    // The null test comes first, so the value is read only when one is stored; only a stored false
    // makes a track unavailable.
    return track.m_metaDataFlag16.isNull() || track.m_metaDataFlag16.value();
}

} // namespace

// The player is built on the event bus, so m_events must stay declared before m_player in the
// class.
PreviewController::PreviewController(vey::INode* parent, const std::string& name,
                                     const vey::refptr<StateMap>& stateMap,
                                     const vey::refptr<ITrackDataFactory>& trackDataFactory,
                                     std::shared_ptr<librarian::Librarian> librarian,
                                     JobController* jobController)
    : QObject(nullptr), RefcountedStateNode(parent, name, stateMap),
      m_fileFormats(
          std::make_shared<veyFileFormats>(LibrarianTrackDataFactory::fileFactoryOf(trackDataFactory.get()))),
      m_events(std::make_shared<EventManager>()), m_player(vey::makeRefcounted<SimplePlayer>(m_events)),
      m_librarian(std::move(librarian)), m_jobController(jobController),
      m_playerOrConsole(stateMap && isPlayerOrConsole(stateMap))
{
    // Enabled, PreviewTrackPath and Position, the properties stateChanged answers to, are created
    // with Observe; the ones this class only writes are created without it.
    m_enabled = createProperty("Enabled", StateValue::makeTwoStateValue("Off", "On", false), Observe | Keep);
    m_playState = createProperty("PlayState", StateValue::makeTwoStateValue("Paused", "Playing", false));
    m_previewTrackPath = createProperty("PreviewTrackPath", StateValue::makeEmptyString(), Observe);
    m_currentTime = createProperty("CurrentTime", StateValue::makeTime());
    m_percentageComplete = createProperty(
        "PercentageComplete", StateValue::makeNormalizedFloat("%d", 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0.00001f));
    m_position = createProperty(
        "Position", StateValue::makeNormalizedFloat("%d", 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0.00001f), Observe);
    m_failedToLoad = createProperty("FailedToLoad", StateValue::makeTwoStateValue("", "", false));
    // Outside a console configuration both controls stay null, and trimNode and volumeNode then
    // return null.
    if (stateMap && configConsole(stateMap)) {
        m_trim = vey::makeRefcounted<TrimControl>(this, stateMap, Observe | Keep);
        m_volume = vey::makeRefcounted<VolumeControl>(this, stateMap, 127, 1.0f);
        addChild(m_trim.get());
        addChild(m_volume.get());
    }
    // Subscribing comes last, because onTrackEnded writes to a property created above.
    m_events->subscribe(this, previewHandlers);
}

PreviewController::~PreviewController()
{
    m_events->unsubscribe(this, previewHandlers);
    // Either pointer may be null, hence the test. The casts give both the one type that the braced
    // list needs.
    for (StateNode* child : {static_cast<StateNode*>(m_trim.get()), static_cast<StateNode*>(m_volume.get())})
        if (child)
            child->detach(false);
}

vey::Dsp* PreviewController::playerNode() const
{
    return m_player.get();
}

double PreviewController::playerSampleRate() const
{
    return m_player->mainStream().source().sampleRate();
}

double PreviewController::playerPosition() const
{
    return m_player->mainStream().position();
}

double PreviewController::playerLength() const
{
    return double(m_player->mainStream().length());
}

vey::Dsp* PreviewController::trimNode() const
{
    return m_trim ? &m_trim->fader() : nullptr;
}

vey::Dsp* PreviewController::volumeNode() const
{
    return m_volume ? &m_volume->fader() : nullptr;
}

QString PreviewController::previewTrackPath() const
{
    return m_previewTrackPath ? StateValue::stringText(m_previewTrackPath->currentValue()) : QString();
}

void PreviewController::stopPreview()
{
    // The empty text reaches load through stateChanged, and that is what pauses and unloads. With
    // no path set there is nothing to end, so nothing is written.
    if (!previewTrackPath().isEmpty())
        deckprops::setText(m_previewTrackPath.get(), QString());
}

void PreviewController::stopPreviewOfTracks(const QStringList& paths)
{
    if (m_playerOrConsole)
        return;
    // The comparison is by exact text: the same file spelled another way, or in other letter case,
    // does not end the preview.
    const QString previewed = previewTrackPath();
    if (!previewed.isEmpty() && paths.contains(previewed))
        stopPreview();
}

Property* PreviewController::headphonePreview()
{
    // The property is kept once found. Until the engine has created it the result is null, and the
    // next call looks again.
    if (!m_headphonePreview && stateMap() &&
        stateMap()->hasProperty(QByteArray("/Engine/Mixer/HeadphoneChannel/Preview")))
        m_headphonePreview = stateMap()->findProperty(QByteArray("/Engine/Mixer/HeadphoneChannel/Preview"));
    return m_headphonePreview.get();
}

void PreviewController::stateChanged(Property* property)
{
    if (!property || deckprops::isBookkeepingChange(property))
        return;
    if (property == m_enabled.get()) {
        // Turning the switch either way ends a running preview; load with an empty path pauses and
        // goes no further than the unload.
        if (deckprops::isOn(m_playState.get()))
            load(QString());
    } else if (property == m_previewTrackPath.get()) {
        load(previewTrackPath());
    } else if (property == m_position.get()) {
        // A length of zero leaves no frame to seek to.
        const int64_t length = m_player->mainStream().length();
        if (length == 0)
            return;
        // The range ends at the last frame: with 1001 frames, 0.5 gives frame 500 and 1.0 gives
        // frame 1000. Float cannot hold every large count, though: with 16777220 frames, length -
        // 1 rounds up to 16777220, so 1.0 lands one past the end and the test below drops the
        // seek.
        const auto frame = int64_t(float(length - 1) * deckprops::normalized(property));
        if (frame < length)
            m_player->mainStream().setPosition(double(frame));
    }
}

void PreviewController::togglePlay()
{
    // The direction comes from PlayState, not from the caller, so a caller that wants a definite
    // result must know the state first, as load does.
    const bool on = !deckprops::isOn(m_playState.get());
    deckprops::setOn(m_playState.get(), on);
    deckprops::setOn(headphonePreview(), on);
    m_events->post(new PlayerEvents::PlayPause);
}

void PreviewController::load(const QString& path)
{
    // Pausing first leaves PlayState off, which the toggle at the end of this method relies on.
    if (deckprops::isOn(m_playState.get()))
        togglePlay();
    deckprops::setNormalized(m_percentageComplete.get(), 0.0f);
    // An empty path returns before m_currentPath is set, so the last real path stays. After A and
    // then an empty path, A is still current: loading A again sends no unload, while loading B
    // does.
    if (path != m_currentPath) {
        PlayerEvents::UnLoad unload;
        m_events->send(unload);
    }
    if (path.isEmpty())
        return;
    m_currentPath = path;
    // The browser shows tracks of every drive's library, and files outside any of them.
    m_track = m_librarian ? m_librarian->trackByPath(path.toStdString()) : nullptr;
    if (!m_track && m_librarian)
        m_track = m_librarian->trackByPathOnDevices(path.toStdString());
    // An oversize remote file is refused without a word about its availability: the file is
    // there, only too large to fetch.
    const bool refused =
        isNfsPath(path) && QFileInfo(path).size() > TrackDeckControlLoadWorker::MaxNetworkFileBytes;
    std::unique_ptr<veyAudioFormatReader> reader;
    if (!refused) {
        // Running out of memory while opening counts as a failed load, like a null reader; other
        // exceptions pass through.
        try {
            reader = createAudioReader(*m_fileFormats, path);
        } catch (const std::bad_alloc&) {
            reader.reset();
        }
    }
    if (!reader) {
        // On and straight off again makes a pulse, so the next failure shows as a change too.
        deckprops::setOn(m_failedToLoad.get(), true);
        deckprops::setOn(m_failedToLoad.get(), false);
        // The job is queued only when the stored flag would change.
        if (!refused && m_track && isAvailable(*m_track))
            updateTrackAvailability(m_track, false);
        return;
    }
    PlayerEvents::Load event(std::move(reader));
    m_events->send(event);
    // The reverse correction: a track marked unavailable has just opened, so its flag is put
    // right.
    if (m_track && !isAvailable(*m_track))
        updateTrackAvailability(m_track, true);
    // PlayState is off since the top of the method, so this toggle starts playback.
    togglePlay();
}

void PreviewController::updateTrackAvailability(const std::shared_ptr<librarian::Track>& track,
                                                bool available)
{
    if (!m_jobController || !m_librarian)
        return;
    // The job holds its own reference to the track, since m_track may already belong to another
    // preview when it runs.
    auto* job =
        new LibrarianJob(m_librarian, [track, available](librarian::Librarian& library, LibrarianJob& self) {
            self.setStatus(library.setTracksAvailability({track}, available) == 0
                               ? ThreadWeaver::JobInterface::Status_Success
                               : ThreadWeaver::JobInterface::Status_Failed);
        });
    m_jobController->enqueueJob(job, QStringLiteral("Updating Track Availability"));
}

void PreviewController::onPlayPause(const PlayerEvents::PlayPause& event)
{
    // A pause lets go of the file, unless a new track already plays in its place (a new path
    // pauses and starts again before this answer comes).
    if (!event.playing && !m_player->playing()) {
        PlayerEvents::UnLoad unload;
        m_events->send(unload);
    }
}

void PreviewController::onTrackEnded(const PlayerEvents::TrackEnded&)
{
    // Clearing the path leads through stateChanged to load, which also switches PlayState and the
    // headphone preview off.
    deckprops::setText(m_previewTrackPath.get(), QString());
}
