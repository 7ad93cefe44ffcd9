/*
 * Joins decks, mixer, sync, timer and saved state behind two recurring passes. The audio thread's
 * processBlock completes deck copies, dispatches deck events, steps the sync groups, renders the
 * mixer and then moves the timer on; the idle pass, run from a QTimer, services the decks, updates
 * properties and logs failures. The set and add methods hand the parts in, and an unset mixer,
 * timer or sync control is skipped. Decks, track decks and instant doubles are separate lists
 * matched by index. Mixer and silence control reach the audio thread through atomic pointers, and
 * failed blocks come back through an atomic counter.
 */
#include "engine/root/TesselEngine.h"

#include "engine/audiofile/BeatGrid.h"
#include "engine/deck/controls/LoopControl.h"
#include "engine/deck/controls/PlayCueControl.h"
#include "engine/deck/controls/TimeDisplayControl.h"
#include "engine/deck/modifiers/PositionModifierStack.h"
#include "engine/deck/modifiers/SlipModeModifier.h"
#include "engine/deck/track/TrackDeck.h"
#include "engine/deck/track/TrackDeckControl.h"
#include "engine/host/veyDeviceManager.h"
#include "engine/mixer/Mixer.h"
#include "engine/mixer/MixerControl.h"
#include "engine/preferences/InstantDoubleControl.h"
#include "engine/preferences/LocationControl.h"
#include "engine/preferences/SilenceControl.h"
#include "engine/root/AutoPlayControl.h"
#include "engine/root/BeatInfoSenderControl.h"
#include "engine/root/DeckAudibleTimeCalculator.h"
#include "engine/root/DeckControl.h"
#include "engine/root/DeckDoubleControl.h"
#include "engine/root/GigTimerControl.h"
#include "engine/root/LegacyControl.h"
#include "engine/root/MasterControl.h"
#include "engine/root/SyncStep.h"
#include "engine/root/TesselTimer.h"
#include "engine/sampler/BPCControl.h"
#include "engine/sampler/DJSamplerControl.h"
#include "engine/scratch/ScratchControl.h"
#include "engine/services/BeatInfoSender.h"
#include "engine/services/NetworkTimeController.h"
#include "engine/sync/BeatGridControl.h"
#include "engine/sync/BeatKeeperControl.h"
#include "engine/sync/GlobalSyncControl.h"
#include "engine/sync/SyncControl.h"
#include "engine/sync/SyncUpdater.h"

#include "engine/deck/controls/PropertyAccess.h"

#include "core/statetree/StateDeSerializer.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateSerializer.h"
#include "core/statetree/StateValue.h"
#include "core/thread/HandOver.h"
#include "core/util/ApplicationProperties.h"
#include "core/util/LoggingCategories.h"
#include "core/util/OutsideJson.h"

#include <QDir>

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cmath>

// Leaves the engine without state map, properties or timer. The sync updater is created even here,
// because processBlock dereferences it without a check.
TesselEngine::TesselEngine()
    : RefcountedStateNode(nullptr, "Engine", {}), m_syncUpdater(vey::makeRefcounted<vey::SyncUpdater>())
{
}

TesselEngine::TesselEngine(const vey::refptr<StateMap>& stateMap, const vey::refptr<TesselTimer>& timer)
    : TesselEngine(stateMap, timer, nullptr)
{
}

TesselEngine::TesselEngine(const vey::refptr<StateMap>& stateMap, const vey::refptr<TesselTimer>& timer,
                           const vey::refptr<LocationControl>& locations)
    : RefcountedStateNode(nullptr, "Engine", stateMap),
      m_syncUpdater(vey::makeRefcounted<vey::SyncUpdater>()), m_locations(locations), m_stateMap(stateMap)
{
    m_timer = timer;
    // Without a state map the node creates no properties and does not attach to the timer; the
    // timer pointer set above is still kept, as both passes read it.
    if (!stateMap)
        return;

    // A missing, unreadable or broken file restores nothing, silently.
    StateDeSerializer* restorer = nullptr;
    QFile file(stateFilePath());
    if (!file.fileName().isEmpty() && file.open(QIODevice::ReadOnly)) {
        QJsonParseError error{};
        // This parse only checks that the file holds a JSON object. The restorer gets the path,
        // not the parsed document.
        const QJsonDocument document = parseOutsideJson(file.readAll(), &error);
        file.close();
        if (error.error == QJsonParseError::NoError && document.isObject())
            restorer = StateDeSerializer::fromJson(stateMap, applicationVersion(), stateFilePath());
    }

    // A file written under another device configuration restores nothing.
    const QString configurationName = deckprops::text(stateMap->findProperty("/Configuration/Name").get());
    m_configuration = createProperty("Configuration", StateValue::makeString(configurationName), Keep);
    // The property was created just now with the current name as its value, so a different text
    // can only have come from the restored file. The restore is then ended before the properties
    // below are created, and the current name replaces the old one.
    if (deckprops::text(m_configuration.get()) != configurationName) {
        if (restorer)
            stateMap->endRestore();
        deckprops::setText(m_configuration.get(), configurationName);
    }
    // Created while a restore may still be open; finishRestore ends it later, so that nodes built
    // after this constructor can still take their saved values.
    m_initialized = createProperty("TesselInitialized", StateValue::makeTwoStateValue("Yes", "No", false),
                                   Observe | Keep);
    m_midiPanic = createProperty("MidiPanic", StateValue::makeTwoStateValue("Yes", "No", false), 0);
    createProperty("BlockEffectUpdates", StateValue::makeTwoStateValue("Yes", "No", false), 0);
    m_saveState = createProperty("SaveState", StateValue::makeActionTriggerValue("", ""), Observe);

    // Owned by another node and only observed here, so the destructor has to remove the observer
    // again. The property must already exist in the state map, since it is used at once.
    m_quit = stateMap->findProperty("/Client/Quit");
    m_quit->addObserver(this);
    m_restartAudioDevice = stateMap->findProperty("/Host/RestartCurrentAudioDevice");
    if (m_timer) {
        m_timer->attachEngine(this);
        attachTo(m_timer.get());
    }
}

TesselEngine::~TesselEngine()
{
    // Held until the body ends, so a device-change task in the pool, which locks the same mutex,
    // cannot overlap the teardown.
    QMutexLocker lock(&m_guard->mutex);
    if (vey::refptr<veyDeviceManager> manager = m_deviceManager.lock())
        manager->removeObserver(this);
    if (m_idleTimer) {
        // The last reference may go on the collector thread: the QTimer dies on its own thread.
        if (m_idleTimer->thread() == QThread::currentThread())
            delete m_idleTimer;
        else
            m_idleTimer->deleteLater();
    }
    // Child nodes may outlive this node on the collector: they leave it now.
    for (const auto& node : {m_controlStates, m_controlStatesForFaders})
        if (node)
            node->detach(false);
    // Dropped only after the detach above, which needs the nodes alive.
    m_controlStates = nullptr;
    m_controlStatesForFaders = nullptr;
    detachFromTimer();
    if (m_quit)
        m_quit->removeObserver(this);
    // The sender reads the decks: it goes first, after the control that listens to it.
    if (m_beatInfoSenderControl)
        m_beatInfoSenderControl->detach(false);
    m_beatInfoSenderControl = nullptr;
    m_beatInfoSender = nullptr;
    m_timeController = nullptr;
    // Detached one by one and not just released, because other references may keep a control alive
    // after the engine is gone. Entries of the deck list must not be null; the single controls
    // below may be.
    for (const auto& deck : m_decks)
        deck->detach(false);
    if (m_master)
        m_master->detach(false);
    if (m_mixerControl)
        m_mixerControl->detach(false);
    if (m_legacy)
        m_legacy->detach(false);
    if (m_gigTimer)
        m_gigTimer->detach(false);
    if (m_deckDouble)
        m_deckDouble->detach(false);
    if (m_beatKeeper)
        m_beatKeeper->detach(false);
    if (m_autoPlay) {
        m_autoPlay->setTrackList(nullptr);
        m_autoPlay->detach(false);
    }
    if (m_sync)
        m_sync->detach(true);
}

void TesselEngine::setControlStates(const vey::refptr<RefcountedStateNode>& states,
                                    const vey::refptr<RefcountedStateNode>& faderStates)
{
    m_controlStates = states;
    m_controlStatesForFaders = faderStates;
}

void TesselEngine::setAutoPlayControl(const vey::refptr<AutoPlayControl>& autoPlay)
{
    m_autoPlay = autoPlay;
}

// Turns on the calculators' step in processBlock for good: the flag is never cleared here, and an
// empty list simply leaves nothing to step.
void TesselEngine::setAudibleTimeCalculators(
    const std::vector<vey::refptr<DeckAudibleTimeCalculator>>& calculators)
{
    m_calculators = calculators;
    m_useCalculators = true;
}

void TesselEngine::setMasterControl(const vey::refptr<MasterControl>& master)
{
    m_master = master;
}

void TesselEngine::setMixerControl(const vey::refptr<MixerControl>& mixer)
{
    m_mixerControl = mixer;
}

// Moves the engine's observer registration from the previous manager to the new one. The previous
// manager is held weakly and may already be gone; null just ends the observation.
void TesselEngine::setDeviceManager(const vey::refptr<veyDeviceManager>& manager)
{
    if (vey::refptr<veyDeviceManager> previous = m_deviceManager.lock())
        previous->removeObserver(this);
    m_deviceManager = manager;
    if (manager)
        manager->addObserver(this);
}

void TesselEngine::notify(veyDeviceListObserverEventType event,
                          veyObservable<veyDeviceListObserverEventType>*)
{
    if (event != MidiDeviceListChanged)
        return;
    // The host rebuilds its lists now; the pool task waits for the engine to be out of the way.
    m_guard->deviceChange.store(1);
    // The task captures the shared guard and not the engine, so it can still run after the engine
    // has been destroyed. The flag raised above drops once the task gets the mutex.
    std::shared_ptr<Guard> guard = m_guard;
    vey::startInPool(QThreadPool::globalInstance(), [guard] {
        // Through a reference: GCC 12 otherwise warns of a store through a null guard.
        Guard& shared = *guard;
        QMutexLocker lock(&shared.mutex);
        shared.deviceChange.store(0);
    });
}

void TesselEngine::setGigTimerControl(const vey::refptr<GigTimerControl>& gigTimer)
{
    m_gigTimer = gigTimer;
}

void TesselEngine::setDeckDoubleControl(const vey::refptr<DeckDoubleControl>& deckDouble)
{
    m_deckDouble = deckDouble;
}

void TesselEngine::setLegacyControl(const vey::refptr<LegacyControl>& legacy)
{
    m_legacy = legacy;
}

// The order matters: deck i here must be the deck of track deck i and instant double i, because
// prepareQuit and feedBeatKeeper pair them by index. The idle pass treats track decks past the end
// of this list as having no deck control.
void TesselEngine::setDecks(const std::vector<vey::refptr<DeckControl>>& decks)
{
    m_decks = decks;
}

void TesselEngine::setMixer(const vey::refptr<Mixer>& mixer)
{
    m_mixerRef = mixer;
    // Done before the pointer is published below: the release store pairs with the acquire load in
    // processBlock, so the audio thread sees a mixer that already has its sample rate and block
    // size. The size is at least 1024 frames.
    if (mixer)
        mixer->setSampleRate(m_sampleRate, std::max(1024u, m_largestBlock));
    m_mixer.store(mixer.get(), std::memory_order_release);
}

void TesselEngine::setSilenceControl(const vey::refptr<SilenceControl>& silence)
{
    m_silenceRef = silence;
    m_silence.store(silence.get(), std::memory_order_release);
}

// Holds a reference for as long as the engine lives, for properties that no other member here
// refers to; null is ignored.
void TesselEngine::keep(const vey::refptr<Property>& property)
{
    if (property)
        m_keptProperties.push_back(property);
}

// The QTimer is made on the first call and belongs to the calling thread, which therefore needs an
// event loop and becomes the thread of the idle pass. A later call only restarts it with the new
// interval.
void TesselEngine::startIdleTimer(int milliseconds)
{
    if (!m_idleTimer) {
        m_idleTimer = new QTimer;
        QObject::connect(m_idleTimer, &QTimer::timeout, [this] { idle(); });
    }
    m_idleTimer->start(milliseconds);
}

int TesselEngine::idleInterval() const
{
    return m_idleTimer ? m_idleTimer->interval() : 0;
}

bool TesselEngine::idleTimerActive() const
{
    return m_idleTimer && m_idleTimer->isActive();
}

// Empty when there is no state map or no folder is set. The constructor then restores nothing and
// saveState returns false.
QString TesselEngine::stateFilePath() const
{
    if (!m_stateMap)
        return {};
    const QString folder = deckprops::text(m_stateMap->findProperty("/Client/Locations/StatePath").get());
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QLatin1String(StateFileName));
}

// Ends a restore only if one is still pending, so a further call, or a start without a saved file,
// does nothing.
void TesselEngine::finishRestore()
{
    if (m_stateMap && StateDeSerializer::pending(m_stateMap.get()))
        m_stateMap->endRestore();
}

bool TesselEngine::saveState()
{
    const QString path = stateFilePath();
    if (path.isEmpty() || !m_stateMap)
        return false;
    // Passes this node's own path with a trailing slash as the prefix, so that a sibling whose
    // name merely starts with the same letters does not match.
    return StateSerializer(m_stateMap)
        .writeToFile(path, {QString::fromStdString(fullPath()) + "/"}, applicationVersion());
}

void TesselEngine::setBeatKeeperControl(const vey::refptr<BeatKeeperControl>& beatKeeper)
{
    m_beatKeeper = beatKeeper;
}

void TesselEngine::setNetworkBeatInfo(
    const vey::refptr<networkService::NetworkTimeController>& timeController,
    const vey::refptr<networkService::BeatInfoSender>& sender)
{
    m_timeController = timeController;
    m_beatInfoSender = sender;
}

void TesselEngine::setBeatInfoSenderControl(const vey::refptr<BeatInfoSenderControl>& control)
{
    m_beatInfoSenderControl = control;
}

void TesselEngine::setSyncControl(const vey::refptr<SyncControl>& sync)
{
    m_sync = sync;
}

// Handles the two observed triggers, quit and save. Properties are told apart by pointer, and only
// a switch to on has an effect.
void TesselEngine::stateChanged(Property* property)
{
    if (property == m_quit.get() && deckprops::isOn(property))
        prepareQuit();
    if (property == m_saveState.get() && deckprops::isOn(property)) {
        if (!saveState())
            qCWarning(lcEngine) << "The engine state could not be written to" << stateFilePath();
        // Switched off again even after a failed write, so the next request is seen as a change.
        // The call that this may cause ends at the isOn test.
        deckprops::setOn(property, false);
    }
}

// Releases each deck's live copy sources before its control prepares to quit, and marks the sync
// control as quitting last. The instant double list may be shorter than the deck list or hold null
// entries.
void TesselEngine::prepareQuit()
{
    for (size_t i = 0; i < m_decks.size(); ++i) {
        if (i < m_instantDoubles.size() && m_instantDoubles[i])
            m_instantDoubles[i]->releaseLiveSources();
        if (const auto& control = m_decks[i]->trackDeckControl())
            control->prepareQuit();
    }
    if (m_sync)
        m_sync->setQuitting(true);
}

void TesselEngine::onTime(TesselTimer*, double, double delta)
{
    // A running average that gives the newest interval a weight of 0.4, so one late tick alone
    // moves it only part of the way: after a steady 10, a single 20 gives 14, and a second one
    // 16.4. The panic flag compares this average, not the raw interval, with the limit.
    m_smoothedInterval = 0.6 * m_smoothedInterval + 0.4 * delta;
    deckprops::setOnIfChanged(m_midiPanic.get(), m_smoothedInterval >= MidiPanicInterval);
}

void TesselEngine::setAudioInfo(const TesselAudioInfo& info)
{
    // Nothing to do when the rate is unchanged and the largest block known so far already covers
    // the new size.
    if (double(info.sampleRate) == m_sampleRate && m_largestBlock >= info.bufferSize)
        return;
    m_sampleRate = info.sampleRate;
    m_largestBlock = 512;
    if (m_sync && m_sync->globalSyncControl())
        m_sync->globalSyncControl()->syncable()->setSampleRate(m_sampleRate);
    for (const auto& calculator : m_calculators)
        calculator->setSampleRate(m_sampleRate);
    for (const auto& deck : m_decks)
        if (const auto& scratch = deck->scratchControl())
            scratch->setSampleRate(float(m_sampleRate));
    // Small devices still get room for 1024 frames: a buffer size of 256 asks for 1024, one of
    // 4096 for 4096.
    if (m_mixerRef)
        m_mixerRef->setSampleRate(m_sampleRate, std::max<uint32_t>(1024u, info.bufferSize));
}

// Leaves the old timer before taking the new one, so the engine is never attached to two. Null
// leaves it without a timer.
void TesselEngine::attachTimer(const vey::refptr<TesselTimer>& timer)
{
    detachFromTimer();
    m_timer = timer;
    if (m_timer) {
        m_timer->attachEngine(this);
        attachTo(m_timer.get());
    }
}

// Changes only the map used for saving, finishing a restore and pending notifications. It creates
// no properties; those come from the constructor.
void TesselEngine::setStateMap(const vey::refptr<StateMap>& stateMap)
{
    m_stateMap = stateMap;
}

void TesselEngine::addTrackDeck(const vey::refptr<TrackDeck>& deck,
                                const vey::refptr<InstantDoubleControl>& instantDouble)
{
    if (!deck)
        return;
    // Both lists grow together, so an index always names a deck and its own instant double. A null
    // instant double is stored too, to keep the places aligned; processBlock checks for it.
    m_trackDecks.push_back(deck);
    m_instantDoubles.push_back(instantDouble);
}

// Finishes a pending deck copy on the audio thread: works out the source's sample position,
// carries it forward to this block, wraps it into the copied loop and sends the deck a jump. Each
// early return leaves the request as it is, so a later block tries again.
void TesselEngine::completeInstantDouble(TrackDeck& deck, InstantDoubleControl& request, int64_t blockTime)
{
    const int step = request.copyStep.load();
    if (step == 0)
        return;
    // Sources are counted from 1; anything else waits (a 0 must not read index -1).
    const int source = request.sourceDeck.load();
    if (source < 1)
        return;
    double target = 0.0;
    int64_t elapsed = 0;
    if (step == 2) {
        BeatRecord record{};
        if (!request.liveRecord(size_t(source - 1), record))
            return;
        // A live record is taken as current, so elapsed stays 0 and nothing is added for time
        // passed.
        target = record[3];
    } else if (step == 1) {
        BeatRecord record{};
        int64_t stamp = 0;
        if (!request.storedRecord(size_t(source - 1), record, stamp))
            return;
        target = record[3];
        // The stored stamp is shifted by the source's clock offset into this engine's time before
        // the difference is taken, in nanoseconds.
        elapsed = blockTime - (stamp + request.sourceClockOffset.load());
    } else {
        return;
    }
    // Written as a negation so that NaN is turned away along with zero and negative positions.
    if (!(target > 0.0))
        return;
    const vey::refptr<BeatGrid>& grid = deck.stack().beatGrid();
    if (!grid)
        return;
    // Elapsed nanoseconds become samples at the grid's rate, rounded up: 10 ms, or 10000000 ns, at
    // 44100 Hz add 441.
    target += std::ceil(double(elapsed) * grid->sampleRate / 1e9);
    const double loopStart = request.copiedLoopIn.load(), loopEnd = request.copiedLoopOut.load();
    if (loopEnd > 0.0) {
        // Wraps a position that ran past the loop end, as the source would have looped meanwhile.
        // With a loop from 500 to 1000, a target of 1100 becomes 500 + fmod(100, 500) = 600. The
        // second test keeps fmod from dividing by zero.
        if (target > loopEnd && loopEnd > loopStart)
            target = loopStart + std::fmod(target - loopEnd, loopEnd - loopStart);
        const double margin = request.margin.load();
        // Too close to a loop boundary: retried in a later block.
        if (std::fabs(target - loopStart) < margin || std::fabs(target - loopEnd) < margin)
            return;
    }
    // The jump is expressed in beats, so the sample position goes through this deck's own grid. It
    // is sent before the play event, so that playback is asked for at the new place.
    InstantDoubleEvents::Jump jump(grid->anchors.beatAtSamplePosition(target));
    deck.events().sendAudioSide(jump);
    if (request.play.load()) {
        PlaybackEvents::Play playEvent;
        deck.events().sendAudioSide(playEvent);
    }
    // Reached only after the events were sent; step 0 is what makes later blocks leave the request
    // alone.
    request.copyStep.store(0);
    request.play.store(false);
    request.pendingValue.store(0.0);
}

void TesselEngine::feedBeatKeeper(BeatKeeperControl& keeper)
{
    // Before the mix: no channel thread moves a deck's position now.
    const size_t decks = std::min(keeper.decks().size(), m_trackDecks.size());
    for (size_t i = 0; i < decks; ++i) {
        const PositionModifierStack& stack = m_trackDecks[i]->stack();
        const SlipModeModifier& slip = stack.slipModeModifier();
        // While slip mode is in action, the keeper follows the hidden slip position and not the
        // audible one.
        keeper.setDeckBeat(BeatKeeperControl::TrackKind, i,
                           slip.isInAction() ? slip.slipPosition() : stack.position());
        // The clip and drum decks report their instances' positions within the bar.
        if (keeper.modelFlag()) {
            const DeckControl* deck = i < m_decks.size() ? m_decks[i].get() : nullptr;
            const DJSamplerControl* sampler = deck ? deck->sampler().get() : nullptr;
            const BPCControl* drums = deck ? deck->drumDeck().get() : nullptr;
            // A bar is four beats here, so position 9.5 is reported as 1.5. A missing deck or
            // sampler reports 0.
            keeper.setDeckBeat(BeatKeeperControl::SamplerKind, i,
                               sampler ? double(std::fmod(float(sampler->instancePosition()), 4.0f)) : 0.0);
            keeper.setDeckBeat(BeatKeeperControl::DrumKind, i,
                               drums ? double(std::fmod(float(drums->instancePosition()), 4.0f)) : 0.0);
        }
    }
    // Needs both the keeper's wish and a global sync control; otherwise 0 is set, so no old value
    // stays behind. processBlock calls this after the sync step, so the beat read here belongs to
    // the current block.
    const bool global = keeper.usesGlobalBeat() && m_sync && m_sync->globalSyncControl();
    keeper.setGlobalBeat(global ? m_sync->globalSyncControl()->syncable()->info().currentBeat.load() : 0.0);
}

namespace {

// The tempo the platter turns at: the grid's; without a usable grid, 120 BPM.
double platterTempo(double bpm)
{
    // Zero, negative, infinite or NaN tempo is replaced, since platterAngle divides by a value
    // derived from it.
    return bpm > 0.0 && std::isfinite(bpm) ? bpm : 120.0;
}

// A platter turn is 1.8 s of playback.
double beatsPerDegree(double bpm)
{
    // At 120 BPM this is 0.01 beats per degree, so a full turn holds 3.6 beats.
    return bpm / 60.0 * 1.8 / 360.0;
}

} // namespace

// Returns the angle as a part of a turn, from 0 up to 1, with a fixed lead of 30 degrees. At 120
// BPM, one beat past the reference is 100 degrees, plus 30 gives 130 / 360, about 0.361.
double TesselEngine::platterAngle(double beat, double referenceBeat, double bpm)
{
    // 33 1/3 turns a minute: a turn is 1.8 s, so a degree holds bpm / 60 * 1.8 / 360 beats.
    double angle = std::fmod((beat - referenceBeat) / beatsPerDegree(bpm) + 30.0, 360.0) / 360.0;
    // fmod keeps the sign of its first operand, so beats before the reference come out negative:
    // one beat before it at 120 BPM gives -70 / 360, which becomes about 0.806.
    if (angle < 0.0)
        angle += 1.0;
    return angle;
}

void TesselEngine::updatePlatterAngles(TrackDeckControl& control)
{
    // The reference is held for the whole pass, so the deck cannot go away while its stack is
    // read.
    const vey::refptr<TrackDeck> deck = control.trackDeck();
    if (!deck)
        return;
    const PositionModifierStack& stack = deck->stack();
    // The grid is the audio side's: its tempo is published for this pass.
    const double gridBpm = stack.sharedGridBpm();
    const double bpm = platterTempo(gridBpm);
    // Without a grid the beat reference has no meaning, so the angle is counted from position 0.
    const double reference = gridBpm != 0.0 ? control.referenceBeat() : 0.0;
    const std::pair<Property*, double> angles[] = {
        {control.property(TrackDeckControl::NeedleAngle),
         platterAngle(stack.sharedPosition(), reference, bpm)},
        {control.property(TrackDeckControl::SlipModeAngle),
         platterAngle(stack.sharedSlipPosition(), reference, bpm)}};
    for (const auto& [property, angle] : angles) {
        // Narrowed to float before the comparison, so that a platter at rest compares equal and
        // writes nothing. A non-finite angle is skipped and the last value stays.
        const float degrees = float(angle * 360.0);
        if (property && std::isfinite(angle) && deckprops::unnormalized(property) != degrees)
            deckprops::setUnnormalized(property, degrees);
    }
}

// Moves one edge of the deck's loop by a signed number of beats. The loop itself is not changed
// here: an edited copy travels to the deck as an event.
void TesselEngine::moveLoopEdge(TrackDeckControl& control, bool loopIn, double beats)
{
    const veyDj::LoopRegion& loop = control.loopControl().loop();
    const vey::refptr<TrackDeck> deck = control.trackDeck();
    if (!deck || !loop.hasStart || !loop.hasEnd || !std::isfinite(beats))
        return;
    // An edge stops a 64th of a beat short of the other one.
    constexpr double Gap = 1.0 / 64.0;
    // With a loop from 4 to 8, moving the start by 5 gives min(9, 7.984375) = 7.984375, so the
    // edges can neither meet nor cross.
    double start = loop.start, end = loop.end;
    if (loopIn)
        start = std::min(start + beats, end - Gap);
    else
        end = std::max(end + beats, start + Gap);
    if (!veyDj::LoopRegion::canSet(start, end))
        return;
    auto* event = new LoopEvents::ChangeAutoLoop;
    event->loop = loop;
    event->loop.set(start, end);
    deck->events().post(event);
}

// The idle work of one deck: turns jog movement gathered in degrees into grid and loop shifts,
// then refreshes angles, phase and displays.
void TesselEngine::idleDeck(TrackDeckControl& control)
{
    control.playCueControl().servicePauseRequest();
    const vey::refptr<TrackDeck> deck = control.trackDeck();
    // One factor serves all three movements, at the tempo the platter angle uses: at 120 BPM, 100
    // degrees move a loop edge by one beat. A control without a track deck falls back to that same
    // tempo.
    const double perDegree = beatsPerDegree(platterTempo(deck ? deck->stack().sharedGridBpm() : 0.0));
    // The threshold ignores rounding residue, so a jog wheel at rest causes no grid change or loop
    // event.
    if (std::fabs(control.accumulatedDelta(TrackDeckControl::GridShiftDelta)) > 1e-12)
        control.beatGridControl().shiftGridByBeats(0, control.takeDelta(TrackDeckControl::GridShiftDelta) *
                                                          perDegree);
    if (std::fabs(control.accumulatedDelta(TrackDeckControl::LoopInDelta)) > 1e-12)
        moveLoopEdge(control, true, control.takeDelta(TrackDeckControl::LoopInDelta) * perDegree);
    if (std::fabs(control.accumulatedDelta(TrackDeckControl::LoopOutDelta)) > 1e-12)
        moveLoopEdge(control, false, control.takeDelta(TrackDeckControl::LoopOutDelta) * perDegree);
    control.checkChannelDspType();
    updatePlatterAngles(control);
    if (m_timer)
        control.beatGridControl().slidePhase(m_timer->estimatedTime());
    control.applyDeferredSwitchOn();
    control.timeDisplayControl().idleUpdate(control);
    control.idleUpdate();
}

namespace {

// Runs one stage of the block step; a throw ends only that stage, never the audio thread.
template <class Stage> void guarded(bool& failed, Stage&& stage)
{
    try {
        stage();
    } catch (...) {
        // Only ever raised here, so the stages of a block can share one flag without a later
        // success hiding an earlier failure.
        failed = true;
    }
}

} // namespace

// Runs one audio block in a fixed order. Deck events and the sync step come before the mix, so
// that it renders positions already agreed for this block; silence detection and the members'
// advance need the finished mix.
void TesselEngine::processBlock(const ChannelPair& master, float* const* deckOutputs, const ChannelPair& cue,
                                const ChannelPair& zone, const ChannelPair& input, float* const*,
                                float* const*, uint32_t frames)
{
    // Returns without writing to the output buffers, and without counting the block as failed.
    if (!isReady())
        return;
    m_blockStarted.store(true, std::memory_order_relaxed);
    Mixer* mixer = m_mixer.load(std::memory_order_acquire);
    bool failed = false;
    // The device's output pairs, two pointers per pair in the table.
    std::array<ChannelPair, Mixer::MaxChannels> pairs{};
    if (deckOutputs && mixer)
        for (unsigned i = 0; i < mixer->channelCount(); ++i)
            pairs[i] = {deckOutputs[2 * i], deckOutputs[2 * i + 1]};
    const ChannelPair none{nullptr, nullptr};
    // A device with inputs only runs the mixer and nothing else.
    if (!deckOutputs) {
        if (mixer) {
            mixer->render(master, nullptr, cue, zone, input, none, frames);
            failed = mixer->takeFailures() > 0;
        }
        if (failed)
            m_failedBlocks.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    TesselTimer* timer = m_timer.get();
    // Read once, so beat records and deck copies in this block share the same time. Without a
    // timer it is 0.
    const int64_t blockTime = timer ? int64_t(timer->hostTime()) : 0;
    // A busy sender keeps the previous records for this block.
    if (m_timeController)
        guarded(failed, [&] {
            m_timeController->setBlockTime(blockTime);
            if (m_beatInfoSender)
                m_beatInfoSender->fill(blockTime);
        });
    if (timer && timer->postingEnabled())
        guarded(failed, [&] { timer->runAudioThreadCalls(); });
    // Remembered so that setAudioInfo and setMixer can take the largest block seen into account.
    if (frames > m_largestBlock)
        m_largestBlock = frames;
    // Each deck is guarded on its own, so a throw in one leaves the others running. The copy comes
    // before the dispatch, but a throw in it also skips that deck's dispatch for this block.
    for (size_t i = 0; i < m_trackDecks.size(); ++i)
        guarded(failed, [&] {
            if (InstantDoubleControl* request =
                    i < m_instantDoubles.size() ? m_instantDoubles[i].get() : nullptr)
                completeInstantDouble(*m_trackDecks[i], *request, blockTime);
            m_trackDecks[i]->events().tryDispatch();
        });
    if (runSyncStep(*m_syncUpdater, int(frames), m_sampleRate) > 0)
        failed = true;
    // Both steps share one guard: if feeding the beat keeper throws, the calculators are not
    // stepped in this block.
    guarded(failed, [&] {
        if (m_beatKeeper)
            feedBeatKeeper(*m_beatKeeper);
        if (m_useCalculators && frames != 0)
            for (const auto& calculator : m_calculators)
                calculator->step(frames);
    });
    if (mixer) {
        mixer->render(master, pairs.data(), cue, zone, input, none, frames);
        if (mixer->takeFailures() > 0)
            failed = true;
    }
    if (SilenceControl* silence = m_silence.load(std::memory_order_acquire))
        silence->detect(master[0], master[1], frames);
    if (runSyncPostMix(*m_syncUpdater, int(frames)) > 0)
        failed = true;
    // Moved on last, so everything above worked with the time at the start of the block.
    if (timer)
        timer->advanceForBlock(frames, m_sampleRate);
    // Adds one per block however many stages failed. Logging is left to the idle pass, since it
    // could stall the audio thread.
    if (failed)
        m_failedBlocks.fetch_add(1, std::memory_order_relaxed);
}

void TesselEngine::idle()
{
    TesselTimer* timer = m_timer.get();
    // Comes before the ready test, so flashing properties keep going while the engine is still
    // starting.
    if (timer)
        timer->updateFlashProperties();
    if (!isReady())
        return;
    if (m_mixerControl)
        m_mixerControl->idle();
    for (const auto& deck : m_decks) {
        if (const auto& control = deck->trackDeckControl())
            idleDeck(*control);
        // The patch engine's idle pass of the clip deck: its read-backs, pads and rows.
        if (deck->sampler())
            deck->sampler()->idle();
        // The drum deck follows the clip deck's clock; then its own idle pass.
        if (deck->sampler() && deck->drumDeck())
            deck->drumDeck()->setClockRecord(deck->sampler()->clockRecord());
        if (deck->drumDeck())
            deck->drumDeck()->idle();
    }
    // Track decks the engine drives without a deck control (no control tree).
    for (size_t i = m_decks.size(); i < m_trackDecks.size(); ++i)
        m_trackDecks[i]->processEvents();
    if (m_stateMap)
        m_stateMap->processPendingNotifications();
    if (m_master)
        m_master->applyPendingMasterTempo();
    if (timer)
        timer->serviceMainThread();
    if (m_sync)
        m_sync->idle();
    if (m_beatKeeper) {
        m_beatKeeper->update();
        m_beatKeeper->updateOnBeatFlags();
    }
    if (SilenceControl* silence = m_silence.load(std::memory_order_acquire))
        silence->publish();
    if (m_beatInfoSender)
        m_beatInfoSender->sendToSubscribers();
    // The counter only grows, so the difference is what is new since the last message: 7 failures
    // after 4 reported logs 3. Blocks that fail after this read are logged by the next pass.
    const int failures = m_failedBlocks.load(std::memory_order_relaxed);
    if (failures != m_reportedFailures) {
        qCWarning(lcEngine) << "The audio block step failed in" << failures - m_reportedFailures << "blocks";
        m_reportedFailures = failures;
    }
}
