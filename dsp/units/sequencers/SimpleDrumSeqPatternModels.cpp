/*
 * Gives an editor two views onto a drum sequencer it does not own: the current pattern as a grid
 * of cells, and the bank of pattern slots. Grid and playhead reads go through cached copies,
 * rebuilt when a dirty flag is set, when the current pattern has changed or, for the playhead,
 * while the sequencer runs. Edits write straight into the sequencer's stored patterns, then mark
 * the grid stale and tell the observer. Edits that affect running playback only raise a flag,
 * which the sequencer consumes at its next block.
 */
#include "dsp/units/sequencers/SimpleDrumSeqPatternModels.h"

#include "dsp/units/sequencers/SimpleDrumSequencer.h"

#include "dsp/units/X7MidiPart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// --- bases --------------------------------------------------------------------------------

void AbstractPatternDataModel::addListener(PatternModelListener callback, void* context)
{
    // Duplicates are kept: a pair added twice is called twice and needs two removals.
    m_listeners.push_back({callback, context});
}

void AbstractPatternDataModel::removeListener(PatternModelListener callback, void* context)
{
    // Only the first match goes. Returning right after the erase matters, since erase invalidates
    // the iterator the loop would advance.
    for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it)
        if (it->callback == callback && it->context == context) {
            m_listeners.erase(it);
            return;
        }
}

void AbstractPatternDataModel::notifyListeners(int begin) const
{
    // This walks the live vector, so a callback must not add or remove listeners: that would
    // invalidate the loop's iterators.
    for (const Listener& l : m_listeners)
        if (l.callback)
            l.callback(l.context, begin);
}

void AbstractMultiPatternModel::addListener(PatternModelListener callback, void* context)
{
    m_listeners.push_back({callback, context});
}

void AbstractMultiPatternModel::removeListener(PatternModelListener callback, void* context)
{
    // Both callback and context must match, so one function can serve several objects and each can
    // be removed alone.
    for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it)
        if (it->callback == callback && it->context == context) {
            m_listeners.erase(it);
            return;
        }
}

void AbstractMultiPatternModel::notifyEnd()
{
    // Callbacks must leave the listener list alone here too, as in notifyListeners.
    for (const Listener& l : m_listeners)
        if (l.callback)
            l.callback(l.context, 0);
}

void AbstractMultiPatternModel::notifyBegin()
{
    for (const Listener& l : m_listeners)
        if (l.callback)
            l.callback(l.context, 1);
}

// --- the grid -------------------------------------------------------------------------------

SimpleDrumSeqPatternModel::SimpleDrumSeqPatternModel(SimpleDrumSequencer& sequencer) : m_sequencer(sequencer)
{
}

int SimpleDrumSeqPatternModel::currentPattern() const
{
    return m_sequencer.m_current;
}

// Each grid getter calls this first, so a burst of reads costs one rebuild and the rest hit the
// cache.
void SimpleDrumSeqPatternModel::refreshGrid()
{
    const int current = m_sequencer.m_current;
    // The flag is cleared before the data is read, so a change marked during the rebuild sets it
    // again and is caught next time. The index comparison covers pattern switches made by keys or
    // by the chain, which do not set the flag.
    if (!m_gridDirty.exchange(false) && current == m_cachedPattern)
        return;
    m_cachedPattern = current;
    m_steps = std::clamp(m_sequencer.m_stepsPerPattern, 1, Steps);
    const float stepLength = static_cast<float>(m_sequencer.m_stepLength);
    const SimpleDrumSequencer::Pattern& p = m_sequencer.m_patterns[current];
    for (int l = 0; l < Lanes; ++l) {
        const SimpleDrumSequencer::Lane& lane = p.lanes[l];
        m_lanes[l] = PatternLaneInfo{};
        m_lanes[l].stepLength = stepLength;
        m_lanes[l].hasSteps = lane.levelsOn != 0 ? 1 : 0;
        for (int j = 0; j < Steps; ++j) {
            PatternNote& n = m_grid[l][j];
            // Cells past the step count are blanked, so in triplet mode columns 12 to 15 do not
            // show steps still stored in the pattern.
            if (j >= m_steps) {
                n = PatternNote{};
                continue;
            }
            n.start = float(j) * stepLength;
            n.length = stepLength;
            // Bit 0 alone says whether a step is on; setStep leaves the other bits untouched.
            n.on = lane.steps[j].on & 1;
            // Levels -1 to 2 become 0 to 1 in thirds: level 0 reads as 0.33 and level 2 as 1.
            // setLevel converts back.
            n.values.assign(1, float(lane.steps[j].level + 1) / 3.0f);
        }
    }
}

void SimpleDrumSeqPatternModel::refreshPlayhead()
{
    // While it plays the playhead moves on every step: read it afresh.
    if (!m_playheadDirty.exchange(false) && !m_sequencer.m_running)
        return;
    const float stepLength = static_cast<float>(m_sequencer.m_stepLength);
    const SimpleDrumSequencer::Pattern& p = m_sequencer.m_patterns[m_sequencer.m_current];
    for (int l = 0; l < Lanes; ++l) {
        PatternNote& n = m_playheads[l];
        if (m_sequencer.m_running) {
            // The last step is -1 until a lane has played, so it is clamped before it indexes the
            // steps.
            const int d = std::clamp(int(m_sequencer.m_lastStep[l]), 0, Steps - 1);
            n.start = float(d) * stepLength;
            n.length = stepLength;
            n.on = p.lanes[l].steps[d].on & 1;
            n.values.assign(1, 100.0f);
        } else {
            // When stopped, the marker gets a start before the first cell and no length, so it
            // coincides with no step.
            n.start = -1.0f;
            n.length = 0.0f;
            n.on = 0;
            n.values.assign(1, 0.0f);
        }
    }
}

int SimpleDrumSeqPatternModel::laneCount()
{
    refreshGrid();
    return Lanes;
}

PatternLaneInfo SimpleDrumSeqPatternModel::laneInfo(int lane)
{
    refreshGrid();
    return lane >= 0 && lane < Lanes ? m_lanes[lane] : PatternLaneInfo{};
}

int SimpleDrumSeqPatternModel::numSteps()
{
    refreshGrid();
    return m_steps;
}

PatternNote SimpleDrumSeqPatternModel::noteAt(int lane, int step)
{
    refreshGrid();
    // The limit is the full 16 columns, not the current step count; the unused columns answer
    // blank notes.
    if (lane < 0 || lane >= Lanes || step < 0 || step >= Steps)
        return {};
    return m_grid[lane][step];
}

PatternNote SimpleDrumSeqPatternModel::playhead(int lane)
{
    refreshPlayhead();
    return lane >= 0 && lane < Lanes ? m_playheads[lane] : PatternNote{};
}

// A nonzero flag is acknowledged with 1 and changes nothing. Otherwise 0 means the input was
// rejected and 1 that the level was stored.
int SimpleDrumSeqPatternModel::setLevel(int lane, int step, int flag, float value)
{
    if (flag)
        return 1;
    // NaN and infinity must be stopped here, because converting them to int below is undefined.
    if (lane < 0 || lane >= Lanes || step < 0 || step >= Steps || !std::isfinite(value))
        return 0;
    // The cast truncates toward zero before the clamp: 0 gives -1, 0.5 gives 0, 0.7 gives 1 and
    // 1.0 gives 2.
    const int level = std::clamp(static_cast<int>(value * 3.0f - 1.0f), -1, 2);
    m_sequencer.m_patterns[m_sequencer.m_current].lanes[lane].steps[step].level = level;
    m_sequencer.patternChanged();
    return 1;
}

int SimpleDrumSeqPatternModel::setStep(int lane, int step, int mode, int on)
{
    if (mode != 1 || lane < 0 || lane >= Lanes || step < 0 || step >= Steps)
        return 0;
    SimpleDrumSequencer::Pattern& p = m_sequencer.m_patterns[m_sequencer.m_current];
    SimpleDrumSequencer::Lane& l = p.lanes[lane];
    // Taken before the edit, so that the first step placed in an empty lane can be recognised
    // below.
    const bool wasEmpty = l.levelsOn == 0;
    SimpleDrumSequencer::Step& cell = l.steps[step];
    cell.on = on ? (cell.on | 1) : (cell.on ^ 1);
    // Recomputed from the whole lane, since removing one step may or may not empty it. velocityFor
    // ignores step levels in a lane where this is 0.
    l.levelsOn =
        std::any_of(std::begin(l.steps), std::end(l.steps), [](const auto& s) { return s.on & 1; }) ? 1 : 0;
    // A lane that wakes during playback is put on the current raster: 12 steps of a third or 16 of
    // a quarter, both 4 beats. Without the new step count, emitLaneStep would keep silent any step
    // at or beyond the old one.
    if (wasEmpty && l.levelsOn && m_sequencer.m_running) {
        const bool triplets = m_sequencer.m_stepsPerPattern == 12;
        p.length = 4.0f;
        l.numSteps = triplets ? 12 : 16;
        l.stepLength = triplets ? 1.0f / 3.0f : 0.25f;
    }
    m_sequencer.patternChanged();
    // The lanes are realigned by the audio thread at its next block.
    if (m_sequencer.m_running)
        m_sequencer.m_pendingRealign.store(true);
    return 1;
}

// --- the bank -------------------------------------------------------------------------------

SimpleDrumSeqMultiPatternModel::SimpleDrumSeqMultiPatternModel(SimpleDrumSequencer& sequencer)
    : m_sequencer(sequencer)
{
}

int SimpleDrumSeqMultiPatternModel::currentPattern() const
{
    return m_sequencer.m_current;
}

// Lists chained slots in slot order, not in playing order, and falls back to the current slot so
// the list is never empty. The array belongs to the model and is overwritten by the next call.
const int32_t* SimpleDrumSeqMultiPatternModel::usedPatterns(int& count)
{
    count = 0;
    if (m_sequencer.m_chaining)
        for (int i = 0; i < SimpleDrumSequencer::NumPatterns; ++i)
            if (m_sequencer.m_chainOrder[i] >= 0)
                m_used[count++] = i;
    if (count == 0) {
        m_used[0] = m_sequencer.m_current;
        count = 1;
    }
    return m_used;
}

const char* SimpleDrumSeqMultiPatternModel::padName(int index)
{
    static const char* const notes[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (index < 0 || index > 15) {
        m_name[0] = '\0';
        return m_name;
    }
    // Index 0 gives "1 - C3" and index 15 gives "16 - D#4". The text sits in a member buffer, so
    // the next call replaces it.
    std::snprintf(m_name, sizeof m_name, "%d - %s%d", index + 1, notes[index % 12], 3 + index / 12);
    return m_name;
}

int SimpleDrumSeqMultiPatternModel::selectPad(int index, int flags)
{
    if (flags & 1)
        index += 16;
    // With a single pad bank the index wraps into 0 to 15, which also cancels the 16 added above.
    // The second modulo is for negative input: -1 becomes 15, where one % would leave -1.
    if (!m_sequencer.m_secondPadBank)
        index = ((index % 16) + 16) % 16;
    m_sequencer.m_selectedPad = index;
    return index;
}

// Copies the slot over the current pattern; the current index does not move, so the previous
// content of that slot is lost.
void SimpleDrumSeqMultiPatternModel::loadPattern(int slot)
{
    if (slot < 0 || slot >= SimpleDrumSequencer::NumPatterns)
        return;
    const int current = m_sequencer.m_current;
    if (slot != current)
        m_sequencer.m_patterns[current] = m_sequencer.m_patterns[slot];
    m_sequencer.m_patternModel->markGridDirty();
    notifyBegin();
    if (wzObserver* o = m_sequencer.observer())
        o->notify(&m_sequencer, 5, static_cast<int>(x7Tag("ptch")), 0.0f, 0, 0);
}

// The reverse of loadPattern: the current pattern overwrites the given slot, and storing onto
// itself only sends the notifications.
void SimpleDrumSeqMultiPatternModel::storePattern(int slot)
{
    if (slot < 0 || slot >= SimpleDrumSequencer::NumPatterns)
        return;
    const int current = m_sequencer.m_current;
    if (slot != current)
        m_sequencer.m_patterns[slot] = m_sequencer.m_patterns[current];
    if (m_sequencer.m_running)
        m_sequencer.m_pendingRealign.store(true);
    m_sequencer.patternChanged();
}

// Works on any slot, current or not, and does not touch the current index.
void SimpleDrumSeqMultiPatternModel::clearPattern(int slot)
{
    if (slot < 0 || slot >= SimpleDrumSequencer::NumPatterns)
        return;
    SimpleDrumSequencer::Pattern& p = m_sequencer.m_patterns[slot];
    const bool triplets = m_sequencer.m_stepsPerPattern == 12;
    p.length = 4.0f;
    p.spare = 0;
    for (SimpleDrumSequencer::Lane& l : p.lanes) {
        l.stepLength = 0.25f;
        l.numSteps = triplets ? 12 : 16;
        l.levelsOn = 0;
        // Off at level 2 is the resting state that encodePattern leaves out, so a cleared lane
        // needs no step records in a chunk.
        for (SimpleDrumSequencer::Step& s : l.steps)
            s = {0, 2};
    }
    m_sequencer.m_patternModel->markGridDirty();
    if (wzObserver* o = m_sequencer.observer())
        o->notify(&m_sequencer, 5, static_cast<int>(x7Tag("pdch")), 0.0f, 0, 0);
    notifyBegin();
    notifyEnd();
    if (wzObserver* o = m_sequencer.observer())
        o->notify(&m_sequencer, 5, static_cast<int>(x7Tag("ptch")), 0.0f, 0, 0);
}
