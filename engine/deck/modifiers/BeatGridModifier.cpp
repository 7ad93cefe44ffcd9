/*
 * Ties the deck's position to its beat grid. process() tests the position against the cached
 * bounds of one grid segment, and only outside them looks up the anchors and announces that
 * segment's tempo by a synchronous audio-side event. A grid update passes twice: the audio-side
 * handler swaps the grid, shifts the beat position and writes its answers into the event, then on
 * the idle pass the control-side handler hands the same grid on.
 */
#include "engine/deck/modifiers/BeatGridModifier.h"

#include "engine/deck/modifiers/PlaybackModifier.h"
#include "engine/deck/modifiers/PositionModifierStack.h"
#include "engine/deck/track/BeatAudioReader.h"

#include <cfloat>
#include <cmath>

namespace {
const auto AudioSideHandlers =
    std::make_tuple(&BeatGridModifier::onBeatGridUpdated, &BeatGridModifier::onInsertAnchor,
                    &BeatGridModifier::onDeleteAnchor, &BeatGridModifier::onAnalyzed);
} // namespace

BeatGridModifier::BeatGridModifier(PositionModifierStack& stack, int32_t deckCount)
    : PositionModifierBase(stack, ModifierId::BeatGrid), OtherStackListener(&stack.events(), deckCount),
      m_segmentStart(-DBL_MAX), m_segmentEnd(DBL_MAX)
{
    // The state is filled before the handlers enter the bus, as the audio thread may call them
    // from then on.
    reset();
    EventManager& bus = m_stack.events();
    bus.subscribeAudioSide(this, AudioSideHandlers);
    bus.subscribe(this, &BeatGridModifier::onBeatGridInstalled);
}

BeatGridModifier::~BeatGridModifier()
{
    EventManager& bus = m_stack.events();
    bus.unsubscribeAudioSide(this, AudioSideHandlers);
    bus.unsubscribe(this, &BeatGridModifier::onBeatGridInstalled);
}

void BeatGridModifier::listenAudioSide(EventManager& other)
{
    // Only grid updates are taken from another deck's bus; anchor edits and analysis are heard
    // from this deck's own.
    other.subscribeAudioSide(this, &BeatGridModifier::onBeatGridUpdated);
}

void BeatGridModifier::unlistenAudioSide(EventManager& other)
{
    other.unsubscribeAudioSide(this, &BeatGridModifier::onBeatGridUpdated);
}

void BeatGridModifier::listenControl(EventManager& other)
{
    other.subscribe(this, &BeatGridModifier::onBeatGridInstalled);
}

void BeatGridModifier::unlistenControl(EventManager& other)
{
    other.unsubscribe(this, &BeatGridModifier::onBeatGridInstalled);
}

bool BeatGridModifier::installs(const BeatGridEvents::BeatGridUpdated& event) const
{
    // Asked by the audio-side and the control-side handler alike, so that both apply one rule to
    // the same event. Bit 4 keeps another deck's update out even while this deck listens to it.
    return event.deckIndex == ownDeckIndex() || (isListeningTo(event.deckIndex) && !(event.options & 4));
}

void BeatGridModifier::reset()
{
    m_grid = m_stack.defaultBeatGrid();
    const auto& anchors = m_grid->anchors;
    if (anchors.anchors.size() == 2) {
        m_segmentTest = &BeatGridModifier::never;
        return;
    }
    // Brackets beat 0 without announcing a tempo: anchors at -4, 28 and 60 give the segment -4 to
    // 28.
    auto a = anchors.getAnchorIteratorBeforeBeatPosition(0.0);
    m_segmentStart = double(a->beatNumber);
    m_segmentEnd = a + 1 != anchors.anchors.end() ? double((a + 1)->beatNumber) : DBL_MAX;
    m_segmentTest = &BeatGridModifier::outside;
}

void BeatGridModifier::process(double& position)
{
    if ((this->*m_segmentTest)(position))
        updateTempoSegment(position);
}

void BeatGridModifier::updateTempoSegment(double position)
{
    const BeatGrid* grid = m_stack.beatGrid().get();
    // Two anchors are the least that form a segment; the step back and the look at the next anchor
    // below rely on it.
    if (!grid || grid->anchors.anchors.size() < 2)
        return;
    const auto& anchors = grid->anchors.anchors;
    auto a = grid->anchors.getAnchorIteratorBeforeBeatPosition(position);
    if (a + 1 == anchors.end())
        --a; // past the last anchor: the last segment's tempo holds
    auto n = a + 1;
    // Two anchors make a single segment with one tempo, so process() need not look again.
    if (anchors.size() == 2) {
        m_segmentTest = &BeatGridModifier::never;
    } else {
        m_segmentStart = double(a->beatNumber);
        m_segmentEnd = double(n->beatNumber);
        m_segmentTest = &BeatGridModifier::outside;
    }
    const double span = n->samplePosition - a->samplePosition;
    if (span == 0.0)
        return;
    // Beats per sample, scaled to beats per minute: 4 beats over 88200 samples at 44100 Hz give
    // 120.
    BeatGridEvents::OriginalTempoChanged changed(double(a->beatsToNext) / span * grid->sampleRate * 60.0);
    m_stack.events().sendAudioSide(changed);
}

void BeatGridModifier::onBeatGridUpdated(const BeatGridEvents::BeatGridUpdated& event)
{
    if (!installs(event))
        return;
    const bool own = event.deckIndex == ownDeckIndex();
    // The old grid and its tempo must be read before setBeatGrid replaces them.
    event.previousGrid = m_stack.beatGrid();
    const double oldBpm = m_stack.beatGrid() ? m_stack.beatGrid()->bpm() : 120.0;
    const double newBpm = event.newGrid ? event.newGrid->bpm() : m_stack.defaultBeatGrid()->bpm();
    m_stack.setBeatGrid(event.newGrid);

    // The audio sample under the play head stays; only its beat number changes.
    if (const auto& reader = m_stack.reader()) {
        const double s = reader->currentSamplePosition();
        // If the sample under the play head was beat 8 and is beat 16 in the new grid, delta is 8.
        double delta = m_stack.beatGrid()->anchors.beatAtSamplePosition(s) - m_stack.position();
        if (std::isfinite(delta))
            m_stack.moveBy(delta, *this);
    }

    double tempo = newBpm;
    bool writeBack = true;
    // Bit 4 wins over bit 2. Bit 2 keeps the relative speed: 126 on a 120 grid becomes 105 on a
    // 100 grid. That result depends on this deck's own tempo, so a listening deck must not write
    // it into the shared event.
    if (event.options & 4) {
        tempo = newBpm * event.tempoRatio;
    } else if (event.options & 2) {
        tempo = m_stack.playbackModifier().tempo() / oldBpm * newBpm;
        writeBack = own;
    }
    PlaybackEvents::PlaybackTempoChange change(tempo, newBpm);
    // Sent, not posted: post() would lock the queue mutex that this bus's tryDispatch holds while
    // it calls this handler.
    m_stack.events().sendAudioSide(change);
    if (writeBack)
        event.playbackTempo = tempo;
    m_grid = m_stack.beatGrid();
}

void BeatGridModifier::onBeatGridInstalled(const BeatGridEvents::BeatGridUpdated& event)
{
    // The control side's pre-buffers follow the grid the audio side now reads the reader through;
    // the event holds it until this delivery is over.
    if (installs(event))
        m_stack.handOverGrid(event.newGrid);
}

void BeatGridModifier::answerAnchorEdit(const Acceptable& request, double& position) const
{
    const auto& reader = m_stack.reader();
    // Without a reader, or outside the track, the request stays unaccepted and its position
    // untouched.
    if (!reader || !reader->isWithinTrack(m_stack.position()))
        return;
    position = m_stack.position();
    request.accepted = true;
}

void BeatGridModifier::onInsertAnchor(const BeatGridEvents::InsertAnchorAtPlayPosition& event)
{
    answerAnchorEdit(event, event.value);
}

void BeatGridModifier::onDeleteAnchor(const BeatGridEvents::DeleteAnchorAtPlayPosition& event)
{
    answerAnchorEdit(event, event.value);
}

void BeatGridModifier::onAnalyzed(const BeatGridEvents::Analyzed&)
{
    m_stack.quantizer().setEnabled(true);
}
