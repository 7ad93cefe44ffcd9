/*
 * Plays a snapshot of a track list through the zone player, one row after another. State changes
 * and track-end events lead to stepIndex and loadSelectedTrack on the controller's thread; the
 * file is opened on a pool thread and sent over the event bus, and onLoadTrackFinished then
 * resumes, crossfades or tries the next row. The m_loading flag spans that trip and turns away
 * further steps and loads until a load handler or a failure clears it. Bus handlers may run on
 * other threads, so the flag and the retry counter they reset are atomic.
 */
#include "library/controllers/ZonePlayerController.h"

#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Device.h"
#include "core/notifier/FutureForward.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "engine/audiofile/veyAudioFormatReader.h"
#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/track/TrackDeckControlLoadWorker.h"
#include "engine/mixer/MixerControl.h"
#include "engine/mixer/ZonePlayer.h"
#include "library/analysis/AnalysisController.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/jobs/DriveRelease.h"
#include "library/trackdata/LibrarianTrackDataFactory.h"
#include "network/nfs/NfsPath.h"
#include "translators/TimeTranslator.h"

#include <QFileInfo>
#include <QQmlEngine>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <tuple>

namespace {

// One tuple serves both subscribe and unsubscribe, so the two cannot drift apart when a handler is
// added.
const auto zoneHandlers =
    std::make_tuple(&ZonePlayerController::onDeactivate, &ZonePlayerController::onTrackEnded,
                    &ZonePlayerController::onPlayPause, &ZonePlayerController::onLoad,
                    &ZonePlayerController::onLoadIdleTrack, &ZonePlayerController::onLoadTrackToFade);

// The load on a pool thread: pauses a playing zone unless the track is to be crossfaded into,
// then hands the opened file to the player.
ZonePlayerControllerLoadResult loadZoneTrack(EventManager& events, const veyFileFormats& formats,
                                             Property* playState, bool crossfade, const QString& path)
{
    ZonePlayerControllerLoadResult result;
    result.path = path;
    // An oversized network file fails before anything is paused, so the zone plays on while the
    // controller tries the next row.
    if (isNfsPath(path) && QFileInfo(path).size() > TrackDeckControlLoadWorker::MaxNetworkFileBytes)
        return result;
    // Anything that goes wrong ends as a failed load: a task without a result would leave the
    // zone loading for good.
    try {
        // Read ahead of the pause and carried in the result: onLoadTrackFinished decides by it
        // whether the zone has to be started again.
        result.wasPlaying = deckprops::isOn(playState);
        if (result.wasPlaying && !crossfade) {
            auto* pause = new PlayerEvents::PlayPause;
            // Marked internal so that onPlayPause leaves PlayState alone. The property stays on
            // through the load, and if this file fails, the load of the next row still reads the
            // zone as playing.
            pause->internal = true;
            events.post(pause);
        }
        std::unique_ptr<veyAudioFormatReader> reader = createAudioReader(formats, path);
        // A file that does not open counts as a failed load, so that the skip to the next row
        // stays bounded.
        if (!reader)
            return result;
        // A crossfade needs both tracks at once, so the new one goes to the idle stream while the
        // main stream keeps sounding.
        if (crossfade) {
            ZonePlayerEvents::LoadIdleTrack load(std::move(reader));
            events.send(load);
        } else {
            PlayerEvents::Load load(std::move(reader));
            events.send(load);
        }
        result.success = true;
    } catch (...) {
        result.success = false;
    }
    return result;
}

} // namespace

ZonePlayerController::ZonePlayerController(
    vey::INode* parent, const std::string& name, const vey::refptr<StateMap>& stateMap,
    const vey::refptr<TesselTimer>&, const vey::refptr<AnalysisController>& analysisController,
    const vey::refptr<ITrackDataFactory>& trackDataFactory, std::shared_ptr<librarian::Librarian> librarian,
    LibrarianController* libraryController, JobController* jobController)
    : QObject(nullptr), RefcountedStateNode(parent, name, stateMap), m_librarian(librarian),
      m_fileFormats(
          std::make_shared<veyFileFormats>(LibrarianTrackDataFactory::fileFactoryOf(trackDataFactory.get()))),
      m_events(std::make_shared<EventManager>()), m_player(vey::makeRefcounted<ZonePlayer>(m_events))
{
    // A queued Qt call can carry a custom type only once it is registered.
    qRegisterMetaType<ZonePlayerControllerLoadResult>("ZonePlayerControllerLoadResult");
    m_collection = vey::makeRefcounted<LibrarianCollectionController>(
        this, "Collection", stateMap, QString::fromUtf8(propertyPath("Active")), analysisController,
        std::move(librarian), libraryController, jobController);
    // The reference count decides this object's lifetime; the QML engine must not delete it.
    QQmlEngine::setObjectOwnership(m_collection.get(), QQmlEngine::CppOwnership);

    m_active = createProperty("Active", StateValue::makeTwoStateValue("Off", "On", false), Observe);
    m_previous = createProperty("PreviousTrack", StateValue::makeActionTriggerValue("", ""), Observe);
    m_next = createProperty("NextTrack", StateValue::makeActionTriggerValue("", ""), Observe);
    m_play = createProperty("Play", StateValue::makeActionTriggerValue("", ""), Observe);
    m_playState = createProperty("PlayState", StateValue::makeTwoStateValue("Paused", "Playing", false));
    m_crossfadeTime = createProperty(
        "ZoneCrossfadeTime",
        StateValue::makeNormalizedFloat("%.0f Sec", 0, 0, 0.25f, 0.25f, 0.0f, 12.0f, 1.0f), Observe | Keep);
    m_timeViewMode = createProperty(
        "TimeViewMode", StateValue::makeTwoStateValue("RemainingTime", "ElapsedTime", false), Keep);
    m_currentTime = createProperty("CurrentTime", StateValue::makeTime(), Observe | Keep);
    m_remainingTime = createProperty("RemainingTime", StateValue::makeTime(), Observe | Keep);
    m_trackLength = createProperty("ZoneTrackLength", StateValue::makeTime(), Observe | Keep);
    MixerControl::setPlayerTime(m_currentTime.get(), 0.0);
    MixerControl::setPlayerTime(m_remainingTime.get(), 0.0);
    // The triggers stay locked until setTrackCollection brings a list with at least one row.
    setControlsEditable(false);
    // Subscribed last, because the handlers use the player and the properties created above.
    m_events->subscribe(this, zoneHandlers);
}

ZonePlayerController::~ZonePlayerController()
{
    // A running load task also holds the bus, which can therefore outlive the controller; a
    // subscription left behind would point at a destroyed object.
    m_events->unsubscribe(this, zoneHandlers);
    if (m_collection)
        m_collection->detach(true);
}

QObject* ZonePlayerController::collectionControllerObject() const
{
    return m_collection.get();
}

QString ZonePlayerController::currentTrackPath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_currentPath;
}

Property* ZonePlayerController::found(vey::refptr<Property>& cache, const char* path)
{
    // A property that does not exist yet gives null and is not remembered, so the next call looks
    // again; once found, the map is not asked any more.
    if (!cache && stateMap() && stateMap()->hasProperty(QByteArray(path)))
        cache = stateMap()->findProperty(QByteArray(path));
    return cache.get();
}

void ZonePlayerController::setControlsEditable(bool editable)
{
    for (Property* trigger : {m_previous.get(), m_next.get(), m_play.get()})
        deckprops::setEditable(trigger, editable);
}

vey::Dsp* ZonePlayerController::playerNode() const
{
    return m_player.get();
}

double ZonePlayerController::playerSampleRate() const
{
    return m_player->mainStream().source().sampleRate();
}

double ZonePlayerController::playerPosition() const
{
    return m_player->mainStream().position();
}

double ZonePlayerController::playerLength() const
{
    return double(m_player->mainStream().length());
}

void ZonePlayerController::stateChanged(Property* property)
{
    if (!property || deckprops::isBookkeepingChange(property))
        return;
    if (QThread::currentThread() != thread()) {
        // Held weakly: a change still queued when the controller goes must not keep it, and
        // the library behind it, alive past its owner.
        const vey::WeakRef<ZonePlayerController> weak(this);
        // The counted reference keeps the property alive until the queued call has run.
        vey::refptr<Property> changed(property);
        QMetaObject::invokeMethod(
            this,
            [weak, changed] {
                if (const vey::refptr<ZonePlayerController> self = weak.lock())
                    self->stateChanged(changed.get());
            },
            Qt::QueuedConnection);
        return;
    }
    if (property == m_previous.get() || property == m_next.get()) {
        // Only switching on counts as a press; the reset to off at the end of the branch must not
        // step a second time.
        if (!deckprops::isOn(property))
            return;
        stepIndex(property == m_next.get() ? 1 : -1);
        loadSelectedTrack();
        deckprops::setOn(property, false);
    } else if (property == m_play.get()) {
        if (!deckprops::isOn(property))
            return;
        // PlayState is not touched here: onPlayPause sets it from the state the event carries.
        m_events->post(new PlayerEvents::PlayPause);
        deckprops::setOn(property, false);
    } else if (property == m_active.get()) {
        const bool on = deckprops::isOn(property);
        // Deck 4 shares the zone's output: it may not step through its list meanwhile.
        deckprops::setEditable(found(m_deckPrevious, "/Engine/Deck4/Track/PreviousTrack"), !on);
        deckprops::setEditable(found(m_deckNext, "/Engine/Deck4/Track/NextTrack"), !on);
        if (on) {
            deckprops::setOn(found(m_deckUnload, "/Engine/Deck4/Unload"), true);
            loadSelectedTrack();
            deckprops::setOn(found(m_zoneActive, "/Engine/Mixer/Zone/Active"), true);
        } else {
            // The mixer's zone switch is not turned off here; onDeactivate sets it from whether
            // the player is still playing.
            m_events->post(new PlayerEvents::Deactivate);
            unload();
        }
    } else if (property == m_crossfadeTime.get()) {
        const float seconds = deckprops::unnormalized(property);
        m_crossfadeSeconds.store(seconds);
        // Seconds become frames at the output rate, a fraction rounded up: 3 s at 44100 Hz are
        // 132300 frames.
        m_player->setCrossfadeLength(
            unsigned(std::ceil(m_player->mainStream().outputRate() * double(seconds))));
    }
}

void ZonePlayerController::stepIndex(int step)
{
    // The current row stays put during a load, so that it keeps naming the track being loaded.
    if (m_loading.load())
        return;
    const auto shown = m_collection->displayedCollection();
    const int rows = shown ? int(shown->count()) : 0;
    if (rows <= 0)
        return;
    // Wraps at both ends. The added row count is needed because % keeps the sign: with 5 rows, a
    // step of -1 from row 0 gives -1, then 4; a step of 1 from row 4 gives 0.
    m_collection->setCurrentIndex(((m_collection->currentItemIndex() + step) % rows + rows) % rows);
}

void ZonePlayerController::loadSelectedTrack()
{
    // The test and the store below are two separate steps, so calls belong on the controller's
    // thread, where no other load can start in between.
    if (m_loading.load())
        return;
    const QString path = m_collection->trackPathAt(m_collection->currentItemIndex());
    if (path.isEmpty())
        return;
    // Set before the task starts. On success onLoad or onLoadIdleTrack clears it, on failure
    // onLoadTrackFinished does.
    m_loading.store(true);
    {
        // The path is stored before the file is opened, so deviceRemoved also recognises a track
        // that is still loading.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_currentPath = path;
    }
    // The task holds what it touches, not the controller: the controller may go first, and the
    // forwarder then drops the result.
    const std::shared_ptr<EventManager> events = m_events;
    const std::shared_ptr<veyFileFormats> formats = m_fileFormats;
    const vey::refptr<Property> playState = m_playState;
    // Only read here, not cleared: if this file fails, the next row is loaded for the same
    // crossfade.
    const bool crossfade = m_crossfadePending.load();
    veyUtils::future::forward(
        this, "onLoadTrackFinished(ZonePlayerControllerLoadResult)",
        QtConcurrent::run(vey::handedOver([events, formats, playState, crossfade, path] {
            return loadZoneTrack(*events, *formats, playState.get(), crossfade, path);
        })));
}

void ZonePlayerController::onLoadTrackFinished(ZonePlayerControllerLoadResult result)
{
    if (!result.success) {
        qWarning() << "ZonePlayer: Not able to load the file:" << result.path;
        // Has to be cleared first, since stepIndex and loadSelectedTrack both return at once while
        // it is set.
        m_loading.store(false);
        const auto shown = m_collection->displayedCollection();
        // The retries stop one short of the row count, so a list of unreadable files is tried once
        // round: with 5 rows, the first load and 4 retries. A single row is not retried.
        const int maximum = shown ? int(shown->count()) - 1 : 0;
        if (m_loadRetries < maximum) {
            stepIndex(1);
            ++m_loadRetries;
            loadSelectedTrack();
        }
        return;
    }
    // A track loaded while the zone stood still waits for Play.
    if (!result.wasPlaying)
        return;
    // Taking and clearing the request in one step lets it start one crossfade only. Without a
    // request, the pool thread has paused the zone, and the internal event below undoes that
    // pause.
    if (m_crossfadePending.exchange(false)) {
        m_events->post(new ZonePlayerEvents::TriggerCrossfade);
    } else {
        auto* resume = new PlayerEvents::PlayPause;
        resume->internal = true;
        m_events->post(resume);
    }
}

void ZonePlayerController::setTrackCollection(const std::shared_ptr<librarian::TrackCollection>& collection)
{
    // Without a collection only the triggers are locked; the list and the track playing now stay.
    if (!collection) {
        setControlsEditable(false);
        return;
    }
    m_collection->setEmptyCollection(0);
    // A snapshot: the zone keeps playing its programme while the user edits the source list.
    std::shared_ptr<librarian::TrackCollection> copy =
        librarian::TrackCollection::create(m_librarian, collection->flags(), false);
    copy->setSortOrder(collection->sortOrder());
    copy->setSourceDevice(collection->sourceDevice());
    // A list is copied entry by entry, any other collection by its track ids.
    if (collection->list())
        copy->appendListEntries(collection->entries());
    else
        copy->setTrackIds(collection->ids());
    m_collection->setTrackCollection(copy);
    m_collection->setCurrentIndex(0);
    m_loadRetries = 0;
    // Must precede loadSelectedTrack below, which would otherwise turn the new list's first track
    // away.
    m_loading.store(false);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_currentPath.clear();
    }
    loadSelectedTrack();
    setControlsEditable(copy->count() > 0);
}

void ZonePlayerController::unload()
{
    {
        // Cleared on the calling thread, so whoever reads currentTrackPath after unload returns no
        // longer sees the old track.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_currentPath.clear();
    }
    // From a drive release on a job thread the list follows later: the release does not wait
    // for the GUI thread.
    const vey::WeakRef<ZonePlayerController> weak(this);
    QMetaObject::invokeMethod(
        this,
        [weak] {
            const vey::refptr<ZonePlayerController> self = weak.lock();
            if (!self)
                return;
            self->m_collection->setEmptyCollection(0);
            self->m_loadRetries = 0;
            self->m_loading.store(false);
        },
        QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::QueuedConnection);
    PlayerEvents::UnLoad event;
    // Sent rather than posted, unlike the events that may wait for the bus: the caller counts on
    // the track being gone when unload returns.
    m_events->send(event);
}

void ZonePlayerController::deviceRemoved(const QString& path)
{
    // Three places can tie the zone to the drive: the current track, the device of the last
    // request and the device of the shown collection. The track alone would miss a list from the
    // drive with nothing loaded.
    const std::shared_ptr<librarian::Device> listDevice = m_collection->lastRequest().device.lock();
    const std::shared_ptr<librarian::TrackCollection> shown = m_collection->displayedCollection();
    const std::shared_ptr<librarian::Device> shownDevice = shown ? shown->sourceDevice() : nullptr;
    const auto drivePath = [](const std::shared_ptr<librarian::Device>& device) {
        return device ? QString::fromStdString(device->path()) : QString();
    };
    if (isPathOnDrive(currentTrackPath(), path) || isPathOnDrive(drivePath(listDevice), path) ||
        isPathOnDrive(drivePath(shownDevice), path))
        unload();
}

void ZonePlayerController::updateTrackLength()
{
    const double rate = playerSampleRate();
    // Frames divided by the track's own rate: 13230000 at 44100 Hz are 300 s. A rate of 0 shows 0
    // instead of dividing by it.
    MixerControl::setPlayerTime(m_trackLength.get(), rate > 0.0 ? playerLength() / rate : 0.0);
}

void ZonePlayerController::advanceAndLoad(bool crossfade)
{
    // Set before loadSelectedTrack, which reads it to choose between the main and the idle stream.
    if (crossfade)
        m_crossfadePending.store(true);
    stepIndex(1);
    loadSelectedTrack();
}

void ZonePlayerController::onDeactivate(const PlayerEvents::Deactivate&)
{
    // The event was posted, so the zone may have been switched on again before it arrives; it is
    // then out of date and ignored.
    if (deckprops::isOn(m_active.get()))
        return;
    deckprops::setOn(m_playState.get(), m_player->playing());
    deckprops::setOn(found(m_zoneActive, "/Engine/Mixer/Zone/Active"), m_player->playing());
}

void ZonePlayerController::onPlayPause(const PlayerEvents::PlayPause& event)
{
    // Internal pauses and resumes around a load stay out of PlayState, which holds what the user
    // asked for and is what the next load reads as wasPlaying.
    if (!event.internal)
        deckprops::setOn(m_playState.get(), event.playing);
}

void ZonePlayerController::onLoad(const PlayerEvents::Load&)
{
    // One file that opens ends the run of failures, so a later bad file gets the full number of
    // retries again.
    m_loadRetries = 0;
    m_loading.store(false);
    updateTrackLength();
}

void ZonePlayerController::onLoadIdleTrack(const ZonePlayerEvents::LoadIdleTrack&)
{
    m_loadRetries = 0;
    m_loading.store(false);
    // The new track still sits in the idle stream; the main stream would give the length of the
    // one fading out.
    const double rate = m_player->idleStream().source().sampleRate();
    MixerControl::setPlayerTime(m_trackLength.get(),
                                rate > 0.0 ? double(m_player->idleStream().length()) / rate : 0.0);
}

// The list lives on the controller's thread: the step and the load go there.
void ZonePlayerController::onTrackEnded(const ZonePlayerEvents::TrackEnded&)
{
    QMetaObject::invokeMethod(this, "advanceAndLoad", Qt::QueuedConnection, Q_ARG(bool, false));
}

void ZonePlayerController::onLoadTrackToFade(const ZonePlayerEvents::LoadTrackToFade&)
{
    QMetaObject::invokeMethod(this, "advanceAndLoad", Qt::QueuedConnection, Q_ARG(bool, true));
}
