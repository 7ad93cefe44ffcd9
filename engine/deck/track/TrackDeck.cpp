/*
 * Runs one deck: process() renders a block on the audio thread, processEvents() drains the event
 * bus in the idle pass, and loadTrack() and unloadTrack() post ready-made readers that onLoad()
 * and onUnLoad() swap in on the audio side. Within a block the modifier stack turns frames into
 * beats, the beat reader turns beats into samples, and publishPosition() writes the resulting
 * movement to the rings. The sync calls work on the stack's sync modifier or through its events. A
 * master phase reset raised during a render or applySync() is only noted, and pendingPhaseReset()
 * carries it out later.
 */
#include "engine/deck/track/TrackDeck.h"

#include "dsp/framework/wzStreamInfo.h"
#include "engine/audiofile/veyAudioFormatReader.h"
#include "engine/deck/modifiers/JumpModifier.h"
#include "engine/deck/modifiers/LoopRollModifier.h"
#include "engine/deck/modifiers/MuteGuard.h"
#include "engine/deck/modifiers/PlaybackModifier.h"
#include "engine/deck/modifiers/PositionModifierStack.h"
#include "engine/deck/modifiers/SlipModeModifier.h"
#include "engine/deck/modifiers/SyncModifier.h"
#include "engine/deck/track/BeatAudioReader.h"
#include "engine/deck/track/ITrackData.h"
#include "engine/root/TesselTimer.h"
#include "engine/scratch/ScratchControlAudioInterface.h"
#include "engine/sync/DeckSyncControlInjection.h"
#include "engine/sync/SyncInfo.h"

#include "core/statetree/StateMap.h"
#include "translators/LockFreeRingBufferTranslator.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// One list serves both subscribing and unsubscribing, so a handler added here is also removed in
// the destructor.
const auto AudioSideHandlers = std::make_tuple(
    &TrackDeck::onRequestSwitchToTempoSync, &TrackDeck::onRequestDisableMaster,
    &TrackDeck::onRequestPhaseReset, &TrackDeck::onLoad, &TrackDeck::onUnLoad, &TrackDeck::onJump,
    &TrackDeck::onResetMasterPhase, &TrackDeck::onTransportRunning, &TrackDeck::onActiveSliceLoopChanged,
    &TrackDeck::onSlicerDeactivate, &TrackDeck::onKeyLockActive);
} // namespace

namespace {
// Copied bytewise because a record is a plain byte array: a cast to double* would assume an
// alignment and type it does not have.
void putDouble(uint8_t* record, int offset, double value)
{
    std::memcpy(record + offset, &value, sizeof(double));
}
double getDouble(const uint8_t* record, int offset)
{
    double value;
    std::memcpy(&value, record + offset, sizeof(double));
    return value;
}
} // namespace

// Subscribing comes last, since a handler may use the stack, reader and scratch hub as soon as the
// bus knows the deck. The placeholder reader and hub mean that neither is null before the first
// load.
TrackDeck::TrackDeck(int32_t deckIndex, void* ownerContext, const vey::refptr<StateMap>& stateMap,
                     TesselTimer* engineTimer, int32_t deckCount)
    : m_stateMap(stateMap), m_ownerContext(ownerContext),
      m_stack(vey::makeRefcounted<PositionModifierStack>(deckIndex, deckCount)),
      m_reader(dummyBeatAudioReader()), m_source(std::make_unique<DeckDirectAccessSource>()),
      m_deckIndex(deckIndex), m_deckCount(deckCount)
{
    if (engineTimer)
        vey::makeWeakRef(m_timer, engineTimer);
    m_defaultScratch = vey::makeRefcounted<DummyScratchControlAudioInterface>();
    m_scratchHeld = m_defaultScratch;
    m_scratch.store(m_defaultScratch.get());
    m_stack->replaceReader(m_reader);
    setTransportStopped(true);
    if (m_stateMap) {
        // Property paths count decks from 1: index 0 gives /Private/Deck1/SamplePosition.
        const QByteArray deck = QByteArray::number(deckIndex + 1);
        m_samplePositionProperty = m_stateMap->findProperty("/Private/Deck" + deck + "/SamplePosition");
        m_midiSamplePositionProperty =
            m_stateMap->findProperty("/Private/Deck" + deck + "/MidiSamplePosition");
    }
    EventManager& bus = events();
    bus.subscribeAudioSide(this, AudioSideHandlers);
}

TrackDeck::~TrackDeck()
{
    // Unsubscribed first, so that no event reaches a deck whose source is already gone.
    EventManager& bus = events();
    bus.unsubscribeAudioSide(this, AudioSideHandlers);
    // The source joins its streaming threads here, on the collector thread.
    m_source.reset();
}

EventManager& TrackDeck::events() const
{
    return m_stack->events();
}

void TrackDeck::setScratchInterface(const vey::refptr<ScratchControlAudioInterface>& hub)
{
    // The atomic holds a bare pointer, so ownership stays in the two refptrs: changing from A to B
    // to C keeps B as retired and lets go of A. The release store pairs with the acquire in
    // scratchInterface(), so the audio thread sees a finished hub behind the pointer.
    m_scratchRetired = m_scratchHeld;
    m_scratchHeld = hub ? hub : m_defaultScratch;
    m_scratch.store(m_scratchHeld.get(), std::memory_order_release);
}

void TrackDeck::setSyncControl(const vey::refptr<DeckSyncControlInjection>& control, bool isMaster)
{
    m_syncControl = control;
    setSyncMaster(isMaster);
}

void TrackDeck::onRequestSwitchToTempoSync(const SyncEvents::RequestSwitchToTempoSync&)
{
    if (!m_syncControl)
        return;
    // A master gives up that role before it asks to follow the tempo.
    if (m_isSyncMaster.load(std::memory_order_relaxed))
        m_syncControl->requestMasterRelease(false);
    m_syncControl->requestTempoSync();
}

void TrackDeck::onRequestDisableMaster(const SyncEvents::RequestDisableMaster& event)
{
    if (!m_syncControl)
        return;
    // A true value is passed on even when this deck is not the master; a false one only when it
    // is.
    if (m_isSyncMaster.load(std::memory_order_relaxed) || event.value)
        m_syncControl->requestMasterRelease(event.value);
}

void TrackDeck::onRequestPhaseReset(const SyncEvents::RequestPhaseReset& event)
{
    requestPhaseReset(event.value);
}

void TrackDeck::onResetMasterPhase(const SyncEvents::ResetMasterPhase&)
{
    // Resetting now would move the phase in the middle of a block or of the sync step. The flag
    // holds a single request, however many arrive before pendingPhaseReset().
    if (m_inRender || m_inSyncAs) {
        m_pendingPhaseReset = true;
        return;
    }
    SyncEvents::RequestPhaseReset reset(m_stack->syncModifier().deckSyncBeatPosition());
    events().sendAudioSide(reset);
}

void TrackDeck::onKeyLockActive(const TimeStretchingEvents::KeyLockActive& event)
{
    scratchInterface().keyLockChanged(event.keyLockActive);
}

void TrackDeck::onLoad(const TrackDeckEvents::Load& event)
{
    // The previous reader and track data leave in the event and die with it on the idle pass.
    std::swap(m_reader, event.reader);
    std::swap(m_trackData, event.trackData);
    event.swapped = true;
    event.loaded = m_reader;
    // The stack starts the track stopped; its sync modifier forgets that it ran.
    setTransportStopped(true);
    // The grid is lent to the Start event and moved back afterwards, so whatever its handlers
    // leave there goes out with the Load event instead of being released here on the audio side.
    StackEvents::Start start;
    start.reader = m_reader;
    start.beatGrid = event.beatGrid;
    events().sendAudioSide(start);
    event.beatGrid = std::move(start.beatGrid);
    event.loadedGrid = m_stack->beatGrid();
}

void TrackDeck::onUnLoad(const TrackDeckEvents::UnLoad& event)
{
    // Sent while the old reader and grid are still in place, so the handlers stop the track they
    // were playing.
    StackEvents::Stop stop;
    events().sendAudioSide(stop);
    std::swap(m_reader, event.reader);
    std::swap(m_trackData, event.trackData);
    event.swapped = true;
    event.loaded = m_reader;
    // The placeholder first: the old reader keeps the track's grid until the event dies.
    m_stack->replaceReader(m_reader);
    m_stack->setBeatGrid(nullptr);
    event.loadedGrid = m_stack->beatGrid();
    std::memset(m_frame, 0, sizeof(m_frame));
    m_sliceLoopActive = false;
}

void TrackDeck::process(int, float** inputs, int outputChannels, float** outputs, int frames, int*, float**)
{
    // Stays set until the end of the block, so a ResetMasterPhase raised by any step in between is
    // deferred.
    m_inRender = true;
    PositionModifierStack& stack = *m_stack;
    const double tempo = stack.playbackModifier().tempo();
    ScratchControlAudioInterface& hub = scratchInterface();
    if (hub.rate() != tempo)
        hub.setRate(tempo);
    // The platter's motor follows the transport; a hub put in since the last block hears the
    // state it joins.
    const uint32_t stops = m_stopsAtOnce.load(std::memory_order_relaxed);
    const int playState = m_deckPlayState.load(std::memory_order_relaxed);
    // The count catches a stop that the state alone would hide: with 1 and then 4 set between two
    // blocks, only 4 is read here, but the higher count makes the hub hear 1 first and 4 after it.
    if (stops != m_reportedStops) {
        m_reportedStops = stops;
        if (m_reportedPlayState != 1)
            hub.setPlayState(1);
        m_reportedPlayState = 1;
    }
    if (playState != m_reportedPlayState || &hub != m_reportedPlayStateTo) {
        m_reportedPlayState = playState;
        m_reportedPlayStateTo = &hub;
        hub.setPlayState(playState);
    }
    // Taken before the hub runs, so movement caused by scratching also counts as movement in
    // endBlock() below.
    const double startPosition = stack.position();
    hub.processBlock(inputs, frames, stack.position());
    stack.updatePlayableRange();

    JumpModifier& jump = stack.jumpModifier();
    // The jump lands inside the track, so that is where it must be pre-buffered.
    if (jump.beatJumpPending() && stack.reader()->isPreBufferedAt(
                                      2, stack.clampToPlayableRange(stack.position() + jump.beatsToJump()))) {
        double delta = jump.beatsToJump();
        stack.jumpBy(delta, jump);
        jump.clearBeatJump();
    }
    stack.updatePlayableRange();

    // Capped at the size of m_frame.
    const int channels = outputChannels < 8 ? outputChannels : 8;
    MuteGuard& guard = stack.muteGuard();
    // Frame by frame, the stack steps, the mute guard sees the motion and the reader reads; in
    // runs where only the speed moves the deck, the stack steps the run at once and the reader
    // reads it at once, broken where the guard turns the mute, so each frame reads as it would.
    for (int f = 0; f < frames;) {
        // Steps at most 256 frames and returns how many it did; a block of 1000 takes at least
        // four runs. The code below needs n to be at least 1, as it reads m_runBeats[n - 1] and
        // advances by n.
        const int n = stack.stepRun(m_runBeats, std::min(frames - f, RunFrames));
        // The reader writes two channels in any case; one the caller lacks goes to m_spare, which
        // holds a full run.
        float* l = channels > 0 ? outputs[0] + f : m_spare;
        float* r = channels > 1 ? outputs[1] + f : m_spare;
        int from = 0;
        // A deck standing still stays still through a run whose first and last positions are
        // its own: the positions of a run only move one way.
        const bool still =
            !guard.isMoving() && m_runBeats[0] == m_runBeats[n - 1] && !guard.changesMotion(m_runBeats[0]);
        if (still)
            guard.passMotion(m_runBeats[n - 1]);
        // The frames before a change are read first, under the old mute state, and only then does
        // testMotion() turn it. With n = 8 and a change at frame 3, frames 0 to 2 are read, the
        // guard is tested, and the call after the loop reads 3 to 7. A change at frame 0 has
        // nothing before it to read.
        for (int k = still ? n : 0; k < n; ++k) {
            if (!guard.changesMotion(m_runBeats[k])) {
                guard.passMotion(m_runBeats[k]);
                continue;
            }
            if (k > from)
                m_reader->readRun(m_runBeats + from, k - from, l + from, r + from);
            guard.testMotion(m_runBeats[k]);
            from = k;
        }
        m_reader->readRun(m_runBeats + from, n - from, l + from, r + from);
        m_frame[0] = l[n - 1];
        m_frame[1] = r[n - 1];
        // Entries of m_frame from 2 up are only ever zeroed, so the further outputs are silent.
        for (int c = 2; c < channels; ++c)
            std::fill_n(outputs[c] + f, n, m_frame[c]);
        f += n;
    }

    if (frames > 0) {
        // A 5 Hz high-pass against DC on the two main channels.
        for (int c = 0; c < 2 && c < channels; ++c) {
            // The state carries over from block to block, so the filter runs on without a step at
            // the boundary. For a constant input x it settles at -b0 * x, which brings the output
            // to zero.
            float s = m_dcState[c];
            float* out = outputs[c];
            // Silence through a settled filter stays silence.
            if (s == 0.0f && std::all_of(out, out + frames, [](float x) { return x == 0.0f; }))
                continue;
            for (int f = 0; f < frames; ++f) {
                const float x = out[f];
                const float y = m_b0 * x + s;
                s = m_b1 * x - m_a1 * y;
                out[f] = y;
            }
            // A state decaying in silence would otherwise take seconds of subnormal arithmetic
            // to reach zero.
            m_dcState[c] = std::fabs(s) < 1e-30f ? 0.0f : s;
        }
    }

    // Without a timer there is no host time to stamp a record with, so nothing is published.
    if (m_timer.isAlive())
        publishPosition(frames);

    stack.publishPositions();
    m_source->endBlock(frames, outputSampleRate(), stack.position() != startPosition);
    m_snapshot.position = stack.position();
    m_snapshot.lastPlayableBeat = m_reader->lastBeat();
    m_snapshot.tempo = tempo;
    m_snapshot.audibleSamplePosition = m_reader->currentSamplePosition();
    m_inRender = false;
}

std::array<double, 4> TrackDeck::beatRecord() const
{
    // At 128 BPM a beat lasts 60000 / 128 = 468.75 ms; a tempo of zero or less gives length 0
    // instead of a division by zero.
    const double tempo = m_snapshot.tempo;
    return {m_snapshot.position, tempo > 0.0 ? 60000.0 / tempo : 0.0, tempo,
            m_snapshot.audibleSamplePosition};
}

void TrackDeck::publishPosition(int frames)
{
    // Tried again on each block until both rings are there.
    if (!m_samplePositionRing || !m_midiSamplePositionRing) {
        // Fetched once the deck control has given the properties their rings.
        if (auto t = translatorAs<LockFreeRingBufferTranslator>(m_samplePositionProperty))
            m_samplePositionRing = t->ringBuffer();
        if (auto t = translatorAs<LockFreeRingBufferTranslator>(m_midiSamplePositionProperty))
            m_midiSamplePositionRing = t->ringBuffer();
    }
    PositionModifierStack& stack = *m_stack;
    const BeatGrid* grid = stack.beatGrid().get();
    // Without a grid, beats cannot be turned into samples: the positions stay 0 and the scale 1.
    double b = 1.0, e = 0.0, f = 0.0, d = 0.0, c = 0.0;
    const bool slipOn = stack.slipModeModifier().isSlipOn();
    const auto& roll = stack.loopRollModifier().region();
    if (grid) {
        // Scales track samples to 44.1 kHz for the MIDI ring: a 48 kHz track gives 0.91875, so
        // sample 96000 becomes 88200.
        b = 44100.0 / grid->sampleRate;
        e = grid->anchors.samplePositionOfBeatUnchecked(stack.position());
        f = slipOn ? grid->anchors.samplePositionOfBeatUnchecked(stack.slipModeModifier().slipPosition()) : e;
        d = grid->anchors.samplePositionOfBeatUnchecked(roll.start);
        c = grid->anchors.samplePositionOfBeatUnchecked(roll.end);
    }
    // Each record spans a movement, so this block starts where the last one ended: the old bytes 8
    // and 32 become the new bytes 0 and 24.
    double previousE = getDouble(m_lastRecord, 8);
    double previousF = getDouble(m_lastRecord, 32);
    // After a jump the span shrinks to the new position; otherwise a reader of the ring would see
    // the deck sweep across the whole distance.
    if (m_jumped) {
        m_jumped = false;
        previousE = e;
        previousF = f;
    }
    const double t = m_timer.get()->hostTime() * 1e-9;
    const double duration = double(frames) / 44100.0;

    // Zeroed because memcmp below also covers the unused bytes 59 to 63.
    uint8_t record[SamplePositionRecordSize] = {};
    putDouble(record, 0, previousE);
    putDouble(record, 8, e);
    putDouble(record, 16, duration);
    putDouble(record, 24, previousF);
    putDouble(record, 32, f);
    putDouble(record, 40, d);
    putDouble(record, 48, c);
    record[56] = roll.active ? 1 : 0;
    record[57] = slipOn ? 1 : 0;
    record[58] = m_sliceLoopActive ? 1 : 0;
    putDouble(record, 64, t);
    // The time at byte 64 is left out of the comparison, or a standing deck would write on every
    // block. After moving from 100 to 200 and stopping, the record 200 to 200 is written once, and
    // equal ones after it are skipped.
    if (std::memcmp(record, m_lastRecord, 64) != 0 && m_samplePositionRing) {
        // A full ring refuses the record; the next change brings a new one.
        if (m_samplePositionRing->write(record, SamplePositionRecordSize))
            m_ringNotice.store(true, std::memory_order_release);
    }
    // Kept even when nothing was written, since the next block takes its start positions from
    // here.
    std::memcpy(m_lastRecord, record, sizeof(record));

    // Unlike the other ring, this one gets a record on every block, moving or not.
    if (m_midiSamplePositionRing) {
        const double midi[6] = {previousE * b, e * b, previousF * b, f * b, duration, t};
        // Dropped when the ring is full.
        m_midiSamplePositionRing->write(midi, MidiSamplePositionRecordSize);
    }
}

void TrackDeck::processEvents()
{
    events().dispatch();
    m_stack->idle();
    // Several records written since the last pass give one notice. The written value is empty, as
    // the positions themselves are in the ring.
    if (m_ringNotice.exchange(false, std::memory_order_acq_rel)) {
        if (auto t = translatorAs<LockFreeRingBufferTranslator>(m_samplePositionProperty))
            t->writeValue(State());
    }
    // The exchange folds repeated requests into one event. A start and a stop requested within one
    // pass go out in that order.
    if (m_scratchStartFlag.exchange(0)) {
        ScratchEvents::Start start;
        events().send(start);
    }
    if (m_scratchStopFlag.exchange(0)) {
        ScratchEvents::Stop stop;
        events().send(stop);
    }
    SlipModeModifier& slip = m_stack->slipModeModifier();
    // While slip is on, the hidden position runs apart from the audible one, so its audio is
    // requested ahead of the return to it.
    if (slip.isSlipOn())
        m_stack->preBufferAt(48, m_stack->sharedSlipPosition());
    scratchInterface().afterEventsProcessed();
}

void TrackDeck::setDcFilter(double rate)
{
    // At 44100 Hz this gives a1 of about -0.998576 and b0 of about 0.999288, the defaults in the
    // header. With b1 = -b0 a constant input is cancelled, and b0 = (1 - a1) / 2 keeps the highest
    // frequencies at full level. The rate must not be zero.
    const double w = 10.0 * M_PI / rate;
    const double a1 = -std::sin(M_PI / 4 - w) / std::sin(M_PI / 4 + w);
    m_a1 = float(a1);
    m_b0 = float((1.0 - a1) / 2.0);
    m_b1 = -m_b0;
    // The old state belongs to the old coefficients.
    std::memset(m_dcState, 0, sizeof(m_dcState));
}

bool TrackDeck::setStreamInfo(wzStreamInfo* info)
{
    // Without stream info the rate, reader and filter stay as they are, but a waiting phase reset
    // is still dropped.
    if (info) {
        const double rate = info->sampleRate();
        m_outputRate.store(rate, std::memory_order_relaxed);
        m_stack->setSampleRate(rate);
        if (m_reader)
            m_reader->setSampleRate(rate);
        setDcFilter(rate);
    }
    m_pendingPhaseReset = false;
    return vey::Dsp::setStreamInfo(info);
}

double TrackDeck::tempo()
{
    return m_stack->playbackModifier().tempo();
}

void TrackDeck::applySync(const vey::refptr<vey::SyncInfo>& groupInfo, bool isMaster, int frames)
{
    m_inSyncAs = true;
    // The block's sync events have one receiver, the deck's own sync modifier: they go to it
    // straight, not through the bus's look-up and lock on every block.
    SyncModifier& sync = m_stack->syncModifier();
    if (isMaster) {
        SyncEvents::SyncAsMaster master;
        // The group's tempo wins; the deck's own stands in when there is no group. Each aspect has
        // its own member called value, so the qualifier picks which one is set.
        master.TempoAspect::value = groupInfo ? groupInfo->tempo.load() : tempo();
        master.NumSamplesAspect::value = unsigned(frames);
        sync.onSyncAsMaster(master);
    } else {
        SyncEvents::SyncAsSlave slave;
        slave.SyncInfoAspect::value = groupInfo;
        slave.SyncModeAspect::value = vey::SyncDefinitions::Mode(mode());
        slave.NumSamplesAspect::value = unsigned(frames);
        sync.onSyncAsSlave(slave);
    }
    m_inSyncAs = false;
}

void TrackDeck::provideSync(vey::refptr<vey::SyncInfo>& groupInfo)
{
    // With no track there is no beat to give: groupInfo is left alone and the clock advances by
    // tempo.
    if (!m_trackData) {
        setAdvanceByTempo(1);
        return;
    }
    SyncEvents::RequestMasterSyncInfo request;
    request.SyncInfoAspect::value = groupInfo;
    request.MasterPhaseStoppedAspect::value = isTransportStopped();
    m_stack->syncModifier().onRequestMasterSyncInfo(request);
    // While the deck gives the group its beat the group follows it; otherwise (stopped, past
    // the end) the group's clock runs on at the deck's tempo, so its followers keep time.
    setAdvanceByTempo(request.beatProvided ? 0 : 1);
}

void TrackDeck::resetPhaseTo(const double& beat)
{
    SyncEvents::ResetPhaseTo reset;
    reset.PhaseAspect::value = beat;
    events().sendAudioSide(reset);
}

void TrackDeck::pendingPhaseReset()
{
    if (!m_pendingPhaseReset)
        return;
    // Uses the slip position, whereas the immediate path in onResetMasterPhase() uses the sync
    // modifier's beat position.
    SyncEvents::RequestPhaseReset reset(m_stack->slipModeModifier().slipPosition());
    events().sendAudioSide(reset);
    m_pendingPhaseReset = false;
}

bool TrackDeck::loadTrack(const vey::refptr<ITrackData>& trackData, vey::refptr<BeatGrid> grid,
                          bool timeStretching)
{
    // Both refusals come before setSource(), so a failed load leaves the current source and reader
    // untouched.
    if (!trackData)
        return false;
    std::unique_ptr<veyAudioFormatReader> reader = trackData->reader(false);
    if (!reader)
        return false;
    m_source->setSource(std::move(reader));
    // The beat reader keeps a plain pointer to the deck's source, so the source must outlive its
    // use. Building it here keeps that work off the audio thread.
    auto beatReader = std::make_shared<BeatAudioReader>(m_source.get(), timeStretching, grid);
    beatReader->setSampleRate(outputSampleRate());
    auto* load = new TrackDeckEvents::Load;
    load->reader = std::move(beatReader);
    load->trackData = trackData;
    load->beatGrid = std::move(grid);
    events().post(load);
    return true;
}

void TrackDeck::unloadTrack()
{
    auto* unload = new TrackDeckEvents::UnLoad;
    // The event's track data stays null, so the swap in onUnLoad() also empties m_trackData, and
    // hasTrackData() then returns false.
    unload->reader = dummyBeatAudioReader();
    events().post(unload);
    m_source->setSource(nullptr);
}
