/*
 * Owns a deck's play position and the modifiers that move it. In each step the modifiers that take
 * part in frames run in slot order on the same position, and jumps pass through moveBy() or
 * jumpBy(), which notify the modifiers concerned around the change. The audio side publishes
 * position, end flags and grid state in atomics, from which idle() sends beat and track-end
 * events. onStart() installs a reader and grid and switches stepping on, and onStop() switches it
 * off. The control side keeps its own reader and grid for pre-buffering.
 */
#include "engine/deck/modifiers/PositionModifierStack.h"

#include "engine/deck/modifiers/BeatGridModifier.h"
#include "engine/deck/modifiers/CueModifiers.h"
#include "engine/deck/modifiers/JumpModifier.h"
#include "engine/deck/modifiers/LoopModifier.h"
#include "engine/deck/modifiers/LoopRollModifier.h"
#include "engine/deck/modifiers/MuteFadeOutModifier.h"
#include "engine/deck/modifiers/MuteGuard.h"
#include "engine/deck/modifiers/PlayStateGuard.h"
#include "engine/deck/modifiers/PlaybackModifier.h"
#include "engine/deck/modifiers/RampDownModifier.h"
#include "engine/deck/modifiers/ScratchModifier.h"
#include "engine/deck/modifiers/SeekModifier.h"
#include "engine/deck/modifiers/SlicerModifier.h"
#include "engine/deck/modifiers/SlipModeModifier.h"
#include "engine/deck/modifiers/SyncModifier.h"
#include "engine/deck/modifiers/TimeStretchingModifier.h"
#include "engine/deck/track/BeatAudioReader.h"

// The slot in m_modifiers owns the object and the destructor deletes it; the typed pointer
// returned is only a shortcut to it. The index sets the place in the frame order, while the order
// of the calls sets the event order.
template <class T, class... Args> T* PositionModifierStack::build(int index, Args&&... args)
{
    T* modifier = new T(*this, std::forward<Args>(args)...);
    m_modifiers[size_t(index)] = modifier;
    return modifier;
}

PositionModifierStack::PositionModifierStack(int32_t deckIndex, int32_t deckCount) : m_deckIndex(deckIndex)
{
    // Stands in wherever no grid is given, so m_beatGrid is not null, and comparing against it
    // tells whether the deck has a grid of its own.
    m_defaultBeatGrid = BeatGrid::makeDefault();
    m_beatGrid = m_defaultBeatGrid;
    m_idleGrid = m_defaultBeatGrid;
    publishGrid();
    // Created before the modifiers, whose constructors subscribe to it through events().
    m_events = std::make_unique<EventManager>();
    // The calls below have to fill each slot, since the loops over m_modifiers dereference the
    // pointers without a null test.
    m_modifiers.resize(ModifierCount, nullptr);
    // Handlers of one event run in subscription order, so this order is the order in which the
    // modifiers hear a shared event.
    m_muteFadeOut = build<MuteFadeOutModifier>(0);
    m_beatGridModifier = build<BeatGridModifier>(1, deckCount);
    m_jump = build<JumpModifier>(2);
    m_playback = build<PlaybackModifier>(3);
    // Built ahead of slot 4, so the slicer hears shared events before slip mode although its slot
    // comes later in the frame order.
    m_slicer = build<SlicerModifier>(6);
    m_slipMode = build<SlipModeModifier>(4);
    m_loopRoll = build<LoopRollModifier>(7);
    m_loop = build<LoopModifier>(8);
    m_cue = build<CueModifier>(9);
    m_quickCue = build<QuickCueModifier>(5);
    m_sync = build<SyncModifier>(10, deckCount);
    m_scratch = build<ScratchModifier>(11);
    m_seek = build<SeekModifier>(12);
    m_rampDown = build<RampDownModifier>(14);
    m_instantDouble = build<InstantDoubleModifier>(15);
    // ModifierId::TimeStretching is 2, the same as Jump, so an id cannot serve as a slot number.
    m_timeStretching = build<TimeStretchingModifier>(13);
    for (PositionModifierBase* modifier : m_modifiers)
        if (modifier->stepsFrames())
            m_stepped.push_back(modifier);
    // The guards hear shared events after the modifiers.
    m_muteGuard = std::make_unique<MuteGuard>(*this);
    m_playStateGuard = std::make_unique<PlayStateGuard>(*this);
    m_events->subscribeAudioSide(this, &PositionModifierStack::onStart);
    m_events->subscribeAudioSide(this, &PositionModifierStack::onStop);
    m_events->subscribe(this, &PositionModifierStack::onLoaded);
    m_events->subscribe(this, &PositionModifierStack::onUnloaded);
}

PositionModifierStack::~PositionModifierStack()
{
    m_events->unsubscribeAudioSide(this, &PositionModifierStack::onStart);
    m_events->unsubscribeAudioSide(this, &PositionModifierStack::onStop);
    m_events->unsubscribe(this, &PositionModifierStack::onLoaded);
    m_events->unsubscribe(this, &PositionModifierStack::onUnloaded);
    // Modifiers and guards unsubscribe as they are destroyed, so the bus has to go last.
    for (PositionModifierBase*& modifier : m_modifiers) {
        delete modifier;
        modifier = nullptr;
    }
    m_muteGuard.reset();
    m_playStateGuard.reset();
    m_events.reset();
}

void PositionModifierStack::publishPositions()
{
    const double slip = m_slipMode->slipPosition();
    m_sharedPosition.store(m_position, std::memory_order_relaxed);
    m_sharedSlipPosition.store(slip, std::memory_order_relaxed);
    // The idle pass tells the ends from these: the reader is this side's own.
    bool slipEnd = false, posEnd = false;
    if (m_reader) {
        // Direction 1 is reverse, where the track ends at its start. Without a reader both flags
        // stay false.
        if (m_playback->direction() == 1) {
            slipEnd = m_reader->isAtOrBeforeStart(slip);
            posEnd = m_reader->isAtOrBeforeStart(m_position);
        } else {
            slipEnd = m_reader->isAtOrPastEnd(slip);
            posEnd = m_reader->isAtOrPastEnd(m_position);
        }
    }
    m_sharedAtEnd.store(posEnd, std::memory_order_relaxed);
    m_sharedSlipAtEnd.store(slipEnd, std::memory_order_relaxed);
}

void PositionModifierStack::publishGrid()
{
    m_sharedGridBpm.store(m_beatGrid ? m_beatGrid->bpm() : 0.0, std::memory_order_relaxed);
    m_sharedOwnGrid.store(m_beatGrid != m_defaultBeatGrid, std::memory_order_relaxed);
}

void PositionModifierStack::stepModifiers()
{
    // Each modifier gets a reference to m_position itself, so a jump it makes through the stack
    // during process() shows in its own argument at once.
    for (PositionModifierBase* modifier : m_stepped)
        modifier->process(m_position);
    publishPositions();
}

// Fills positions and returns how many entries are valid. While running that is either 1 or the
// full count: for 64 frames a quiet deck returns 64, and a busy one returns 1 and has to be called
// again for the rest.
int PositionModifierStack::stepRun(double* positions, int frames)
{
    if (frames <= 0)
        return 0;
    if (!isRunning()) {
        std::fill(positions, positions + frames, m_position);
        return frames;
    }
    // The first frame is always stepped in full, so pending plays and jumps are dealt with before
    // the rest is tried as a run.
    stepModifiers();
    positions[0] = m_position;
    if (frames == 1 || !m_playback->isSteady())
        return 1;
    // As the playback modifier steps, frame by frame.
    const double speed = m_playback->speed();
    double p = m_position;
    // Added up one frame at a time with the clamp, because a single multiplication could round
    // differently from process().
    for (int f = 1; f < frames; ++f) {
        p = clampToPlayableRange(p + speed);
        positions[f] = p;
    }
    // The speed keeps one sign through the run, so the second and last positions bound it; min and
    // max cover reverse play, where the last is the lower.
    const double low = std::min(positions[1], p);
    const double high = std::max(positions[1], p);
    // One refusal is enough to give up the run. Nothing has been committed yet: m_position still
    // holds the first frame, and the later entries are not counted in the result.
    for (const PositionModifierBase* modifier : m_stepped)
        if (modifier != m_playback && !modifier->passesRun(low, high))
            return 1;
    // Committed only after all have agreed, and before passRun(), so the modifiers keep their
    // books with the stack already at the last position.
    m_position = p;
    for (PositionModifierBase* modifier : m_stepped)
        modifier->passRun(p);
    publishPositions();
    return frames;
}

void PositionModifierStack::onStart(const StackEvents::Start& event)
{
    // Taken first, because the event's grid is replaced below by the reader's former one.
    m_beatGrid = event.beatGrid ? event.beatGrid : m_defaultBeatGrid;
    publishGrid();
    m_reader = event.reader;
    if (m_reader) {
        // The reader's former grid leaves in the event, to be released with it.
        vey::refptr<BeatGrid> former = m_reader->beatGrid();
        m_reader->setBeatGrid(m_beatGrid);
        event.beatGrid = std::move(former);
        m_reader->setSampleRate(m_sampleRate);
    }
    m_muteGuard->setReader(m_reader);
    m_muteGuard->reset();
    m_position = 0.0;
    // Both end flags are cleared without an event, so the next idle pass compares against a track
    // that has not ended.
    m_reachedEnd.store(false, std::memory_order_relaxed);
    m_slipReachedEnd.store(false, std::memory_order_relaxed);
    m_playStateGuard->reset();
    m_quantizer.setEnabled(false);
    for (PositionModifierBase* modifier : m_modifiers)
        modifier->reset();
    // Computed after the reader has received the new grid, since the range is in beats and changes
    // with it.
    updatePlayableRange();
    m_timeStretching->setSource(m_reader ? m_reader->timeStretchSource() : nullptr);
    // Switched on after the reader, grid and modifiers hold the new track's state, so the first
    // step finds them ready.
    m_step = &PositionModifierStack::stepModifiers;
    publishPositions();
}

void PositionModifierStack::onStop(const StackEvents::Stop&)
{
    // Only the step function changes; position, grid and reader remain as they were.
    m_step = &PositionModifierStack::stepIdle;
}

void PositionModifierStack::onLoaded(const TrackDeckEvents::Load& event)
{
    if (!event.swapped)
        return;
    // The control side's own references, which let preBufferAt() work without touching the members
    // the audio side replaces.
    m_idleReader = event.loaded;
    m_idleGrid = event.loadedGrid ? event.loadedGrid : m_defaultBeatGrid;
}

void PositionModifierStack::onUnloaded(const TrackDeckEvents::UnLoad& event)
{
    // Takes the same path as a load: a swapped event replaces both idle references, and one
    // without a grid brings back the default.
    onLoaded(event);
}

void PositionModifierStack::handOverGrid(const vey::refptr<BeatGrid>& grid)
{
    m_idleGrid = grid ? grid : m_defaultBeatGrid;
}

void PositionModifierStack::preBufferAt(int purpose, double beat) const
{
    if (m_idleReader)
        m_idleReader->createPreBufferThrough(m_idleGrid.get(), purpose, beat);
}

void PositionModifierStack::notifyJump(const double& delta, const PositionModifierBase& source)
{
    // Runs while m_position is still the old one, so the hooks and Jump listeners get or compute
    // the target themselves. At 12 with a delta of -4 the target is 8, yet the stack still stands
    // at 12.
    const double target = m_position + delta;
    m_beatGridModifier->updateTempoSegment(target);
    if (m_reader)
        m_reader->jumpTo(target);
    m_timeStretching->checkShortLoop(target);
    m_timeStretching->checkDiscontinuity(source, target);
    m_loop->onStackJump(delta, source);
    m_quickCue->onStackJump(delta, source);
    m_scratch->setJumpTarget(target);
    // Tells the idle pass of a jump that ends on the beat it last published, which a comparison of
    // positions would miss.
    m_jumpedSincePublished.store(true, std::memory_order_relaxed);
    StackEvents::Jump jump;
    m_events->sendAudioSide(jump);
}

// The relative jump. Unlike jumpBy() it hands slip mode the delta, leaves the loop roll alone and
// does not make the playback modifier skip its next step.
void PositionModifierStack::moveBy(double& delta, const PositionModifierBase& source)
{
    notifyJump(delta, source);
    const double target = m_position + delta;
    m_slipMode->onMove(delta, source);
    m_rampDown->onJump(target, source);
    // The hooks above got the unclamped target; only the deck itself is held inside the playable
    // range.
    m_position = clampToPlayableRange(target);
    m_sync->onJump(delta, source);
    publishPositions();
}

// The absolute jump: the loop roll and slip mode receive the target itself, and playback skips a
// step so that the deck stays on it.
void PositionModifierStack::jumpBy(double& delta, const PositionModifierBase& source)
{
    notifyJump(delta, source);
    const double target = m_position + delta;
    m_loopRoll->onStackJump(target, source);
    m_slipMode->onJump(target, source);
    m_playback->onJump();
    m_rampDown->onJump(target, source);
    m_position = clampToPlayableRange(target);
    m_sync->onJump(delta, source);
    publishPositions();
}

void PositionModifierStack::setBeatGrid(vey::refptr<BeatGrid> grid)
{
    // The old grid stays held here until the loop has moved, so no last release on this thread.
    vey::refptr<BeatGrid> old = m_beatGrid;
    // A null grid falls back to the default, which publishGrid() then reports as having no grid of
    // its own.
    m_beatGrid = grid ? std::move(grid) : m_defaultBeatGrid;
    publishGrid();
    if (m_reader)
        m_reader->setBeatGrid(m_beatGrid);
    updatePlayableRange();
    m_loop->onBeatGridChanged(*m_beatGrid, *old);
}

void PositionModifierStack::updatePlayableRange()
{
    if (!m_reader) {
        // An empty range at beat 0 for a deck with no reader.
        m_playableRange = {0.0, 0.0};
        return;
    }
    m_reader->computePlayableRange();
    m_playableRange = m_reader->playableRange();
}

// Exchanges the reader under the current track: position and grid stay, and the new reader is
// given that grid and the sample rate. Time stretching starts over with its stretcher, or with
// none if the reader is null.
void PositionModifierStack::replaceReader(const std::shared_ptr<BeatAudioReaderBase>& reader)
{
    m_reader = reader;
    if (m_reader) {
        m_reader->setBeatGrid(m_beatGrid);
        m_reader->setSampleRate(m_sampleRate);
    }
    m_timeStretching->setSource(m_reader ? m_reader->timeStretchSource() : nullptr);
    m_muteGuard->setReader(m_reader);
}

void PositionModifierStack::setSampleRate(double rate)
{
    // Kept as well as passed on, so that a reader arriving later gets the same rate.
    m_sampleRate = rate;
    for (PositionModifierBase* modifier : m_modifiers)
        modifier->setSampleRate(rate);
    if (m_reader)
        m_reader->setSampleRate(rate);
}

void PositionModifierStack::idle()
{
    for (PositionModifierBase* modifier : m_modifiers)
        modifier->idle();

    // Read once, so the comparison, the event and the remembered value agree even if the audio
    // thread moves on meanwhile.
    const double position = sharedPosition();
    const bool slipEnd = m_sharedSlipAtEnd.load(std::memory_order_relaxed);
    const bool posEnd = m_sharedAtEnd.load(std::memory_order_relaxed);
    // The slip position has to be at its end too, so a deck whose slip position still has track
    // ahead has not finished. The exchange below updates the flag even when the grid test then
    // holds back the event.
    const bool newReachedEnd = slipEnd && posEnd;
    // Only a loaded track (a grid of its own) reports its end, and leaving it.
    if (m_reachedEnd.exchange(newReachedEnd, std::memory_order_relaxed) != newReachedEnd &&
        m_sharedOwnGrid.load(std::memory_order_relaxed)) {
        StackEvents::ReachedEndEvent reached(newReachedEnd);
        m_events->send(reached);
    }
    // Reported on each change, whether or not the deck has a grid of its own.
    if (m_slipReachedEnd.exchange(slipEnd, std::memory_order_relaxed) != slipEnd) {
        m_events->post(new SlipModeEvents::SlipModeEnd(slipEnd));
    }
    // Exchanging clears the flag in the same operation, so several jumps between two idle passes
    // lead to a single BeatChanged.
    const bool jumped = m_jumpedSincePublished.exchange(false, std::memory_order_relaxed);
    if (position != m_publishedPosition || jumped) {
        StackEvents::BeatChanged changed(position);
        m_events->send(changed);
        m_publishedPosition = position;
    }
}
