// The step sequencer's pattern editing: editor commands, the selection, touches on the
// grid, velocity operations and the undo history.

#include "dsp/units/sequencers/PolyStepSequencer.h"

#include "dsp/content/X7ContentCache.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/blocks/X7Random.h"
#include "dsp/units/sequencers/PolyStepSequencerDetail.h"

#include <dsp/framework/wzParameterType.h>

#include <algorithm>
#include <cmath>

// Finishes an edit. Lane activity, thresholds and loop are brought up to date first, so the
// snapshot is taken from the finished pattern. Changes within a touch pass false, and touchUp
// passes true at the end.
void PolyStepSequencer::commitEdit(bool snapshot)
{
    PolyPattern& p = m_patterns[m_editPattern];
    updateLaneActivity(p);
    updateSimplifyThresholds(p);
    applyLoop(m_editPattern);
    // A gesture is one undo step: its snapshot is taken when the touch ends.
    if (snapshot)
        pushUndoStep(m_editPattern);
    if (m_playing && m_editPattern == m_playPattern)
        m_restartRequest.store(true);
}

// A new tag separates the following snapshots from the earlier ones, and clearing the marks lets
// beginUndoStep store a before state again for each pattern.
void PolyStepSequencer::newUndoStep()
{
    ++m_undoTag;
    for (bool& marked : m_undoMarked)
        marked = false;
}

void PolyStepSequencer::beginUndoStep(int pattern)
{
    // The state before the gesture's first change, untimed so that the change after it is
    // always a step of its own.
    if (m_undoMarked[pattern])
        return;
    m_undoMarked[pattern] = true;
    m_history[pattern]->push(&m_patterns[pattern], SnapshotHistory::FirstStateGroup, pattern, true);
}

void PolyStepSequencer::pushUndoStep(int pattern)
{
    m_history[pattern]->push(&m_patterns[pattern], m_undoTag, pattern);
}

bool PolyStepSequencer::undoEditPattern()
{
    if (!m_history[m_editPattern]->undo(&m_patterns[m_editPattern]))
        return false;
    // -8 lies outside the steps, so further drags are ignored and a release toggles nothing: the
    // step they captured belongs to the state just undone.
    m_cursorStep = -8;
    applyLoop(m_editPattern);
    if (m_playing && m_editPattern == m_playPattern)
        m_restartRequest.store(true);
    return true;
}

bool PolyStepSequencer::redoEditPattern()
{
    if (!m_history[m_editPattern]->redo(&m_patterns[m_editPattern]))
        return false;
    m_cursorStep = -8;
    applyLoop(m_editPattern);
    if (m_playing && m_editPattern == m_playPattern)
        m_restartRequest.store(true);
    return true;
}

void PolyStepSequencer::editorCommand(int command, int x, int y)
{
    PolyPattern& p = m_patterns[m_editPattern];
    // A drag and its release belong to the touch that began them; every other command is an
    // edit of its own, which merges with the last one only when it follows quickly.
    if (command != DragHorizontal && command != DragVertical && command != TouchUp)
        newUndoStep();
    switch (command) {
    case TouchUp:
        touchUp();
        break;
    case DragHorizontal:
        dragHorizontal(x);
        break;
    case DragVertical:
        dragVertical(y);
        break;
    case TouchDown:
        touchDown(x, y);
        break;
    case ClearPattern:
        beginUndoStep(m_editPattern);
        for (auto& lane : p.lanes) {
            lane.active = 0;
            for (auto& s : lane.steps)
                s = DefaultStep;
        }
        commitEdit(true);
        break;
    case FineAdjust:
        m_fineAdjust = true;
        break;
    case SetStepMode: {
        if (y < 0 || y > 3)
            break;
        beginUndoStep(m_editPattern);
        for (int l = 0; l < NumLanes; ++l) {
            if (x >= 0 && l != x)
                continue;
            // Bit 0 of y picks the grid and bit 1 allows in-between steps: 3 is straight with
            // fineSteps, 0 is triplet without. A negative x applies to all lanes.
            p.lanes[l].stepLength = (y & 1) ? 0.125f : kTripletStep;
            p.lanes[l].fineSteps = y >= 2;
        }
        commitEdit(true);
        break;
    }
    case Audition:
        if (x >= 0 && x < NumLanes)
            m_auditionNote.store(x);
        break;
    case SelectAll:
        // Selections are counted in ticks, 96 to a bar. A straight step is 3 ticks and a triplet
        // step 4, so 384 covers 128 straight steps or the first 96 triplet ones.
        selectOnly({0, 0, 384, NumLanes});
        break;
    case SelectBar:
        selectOnly({m_viewBar * 96, 0, m_viewBar * 96 + 96, NumLanes});
        break;
    case MergeSelection:
        mergeSelection();
        break;
    case ClearSelection:
    case ClearSelectionEdit:
        m_rectCount = 0;
        break;
    case SelectLaneAt: {
        // Lane rows are 26 high and start at y = 1, so y = 27 is the second row shown.
        const int lane = m_viewLane + (y - 1) / 26;
        if (y >= 1 && lane >= 0 && lane < NumLanes)
            selectOnly({0, lane, 384, lane + 1});
        break;
    }
    case MoveAndAdd:
        m_moveMode = true;
        m_addToSelection = true;
        break;
    case AddToSelection:
        m_addToSelection = true;
        break;
    case MoveSelectionMode:
        m_moveMode = true;
        break;
    case VelocitiesToMean:
    case RandomVelocities:
    case SpreadVelocities:
    case PullVelocities:
        velocityOperation(command);
        break;
    case RampVelocitiesUp:
    case RampVelocitiesDown:
        rampVelocities(command == RampVelocitiesDown);
        break;
    case KeepPattern:
        m_kept = p;
        // The loop bounds are also held as parameters, so they are kept beside the pattern.
        // RestorePattern sets them before commitEdit, which applies the loop.
        m_keptLoopStart = getParameterValue(16 + m_editPattern);
        m_keptLoopEnd = getParameterValue(28 + m_editPattern);
        m_haveKept = true;
        break;
    case RestorePattern:
        if (!m_haveKept)
            break;
        beginUndoStep(m_editPattern);
        p = m_kept;
        setParameterValue(16 + m_editPattern, m_keptLoopStart);
        setParameterValue(28 + m_editPattern, m_keptLoopEnd);
        commitEdit(true);
        break;
    case CopyBar:
        // The shown bar of every lane, at its own grid: 32 straight or 24 triplet steps.
        for (int l = 0; l < NumLanes; ++l) {
            const PolyLane& lane = p.lanes[l];
            const int per = lane.stepLength == 0.125f ? 32 : 24;
            // The whole lane is copied for its grid, then its steps are replaced by the bar's,
            // moved to start at 0. The clamp keeps a bar beyond the last step from reading outside
            // the array.
            m_barClipboard[l] = lane;
            for (int k = 0; k < NumSteps; ++k)
                m_barClipboard[l].steps[k] = DefaultStep;
            for (int k = 0; k < per; ++k)
                m_barClipboard[l].steps[k] = lane.steps[clampInt(m_viewBar * per + k, 0, NumSteps - 1)];
        }
        m_haveBar = true;
        break;
    case PasteBar:
        if (!m_haveBar)
            break;
        beginUndoStep(m_editPattern);
        for (int l = 0; l < NumLanes; ++l) {
            PolyLane& lane = p.lanes[l];
            // The lane takes the copied bar's grid first, since that decides where the bar lies:
            // with m_viewBar at 2 it starts at step 64 straight, or 48 triplet. Steps past the end
            // are dropped.
            lane.stepLength = m_barClipboard[l].stepLength;
            const int per = lane.stepLength == 0.125f ? 32 : 24;
            for (int k = 0; k < per; ++k) {
                const int at = m_viewBar * per + k;
                if (at < NumSteps)
                    lane.steps[at] = m_barClipboard[l].steps[k];
            }
        }
        commitEdit(true);
        break;
    case BeginMove: {
        // Marks the selected steps (bit 4) and takes them out of the copy they are dropped into.
        m_moveCopy = p;
        m_moveBar = m_viewBar;
        for (int l = 0; l < NumLanes; ++l)
            for (int k = 0; k < NumSteps; ++k)
                if ((p.lanes[l].steps[k].flags & 1) && stepSelected(l, k)) {
                    m_moveCopy.lanes[l].steps[k] = DefaultStep;
                    p.lanes[l].steps[k].flags |= 16;
                }
        break;
    }
    case DropMove: {
        beginUndoStep(m_editPattern);
        // Built on the copy without the marked steps, so their old places are empty. A moved step
        // replaces one already at its target.
        PolyPattern moved = m_moveCopy;
        const int ticks = (m_viewBar - m_moveBar) * 96;
        for (int l = 0; l < NumLanes; ++l) {
            const PolyLane& lane = p.lanes[l];
            // One bar is 96 ticks: 96 / 24 / 0.125 = 32 steps on a straight lane, 24 on a triplet
            // one. Rounding takes up the error of 1/6 held as a float.
            const int shift = static_cast<int>(std::lround(ticks / 24.0 / lane.stepLength));
            for (int k = 0; k < NumSteps; ++k) {
                PolyStep s = lane.steps[k];
                if (!(s.flags & 16))
                    continue;
                s.flags &= ~16;
                const int to = k + shift;
                if (to >= 0 && to < NumSteps) // a step moved off the pattern is dropped
                    moved.lanes[l].steps[to] = s;
            }
        }
        // The selection follows the steps. A rectangle moved off the end is squeezed to zero width
        // there and then selects nothing.
        for (int i = 0; i < m_rectCount; ++i) {
            m_rects[i].tickStart = clampInt(m_rects[i].tickStart + ticks, 0, 384);
            m_rects[i].tickEnd = clampInt(m_rects[i].tickEnd + ticks, 0, 384);
        }
        p = moved;
        commitEdit(true);
        break;
    }
    default:
        if (command >= SelectLane1 && command < SelectLane1 + NumLanes)
            selectOnly({0, command - SelectLane1, 384, command - SelectLane1 + 1});
        break;
    }
}

// Ranges are half open, and both edges are lowered by the same small margin: a tick just under an
// edge counts as on it, and where two rectangles touch, one of them holds the step.
bool PolyStepSequencer::stepSelected(int lane, int step) const
{
    const double tick = step * m_patterns[m_editPattern].lanes[lane].stepLength * 24.0;
    for (int i = 0; i < m_rectCount; ++i) {
        const TickRect& r = m_rects[i];
        if (lane >= r.laneStart && lane < r.laneEnd && tick >= r.tickStart - 1e-6 && tick < r.tickEnd - 1e-6)
            return true;
    }
    return false;
}

// Replaces the selection unless m_addToSelection is set, and that flag counts for one call. Once
// MaxRects rectangles are held, a further one is dropped.
void PolyStepSequencer::selectOnly(const TickRect& r)
{
    if (!m_addToSelection)
        m_rectCount = 0;
    m_addToSelection = false;
    if (m_rectCount < MaxRects)
        m_rects[m_rectCount++] = r;
}

void PolyStepSequencer::mergeSelection()
{
    // Drops rectangles inside another and joins neighbours of equal extent, until none change.
    bool changed = true;
    // A merge changes the indices, so both scans stop and begin again. Each merge also removes one
    // rectangle, so the loop ends.
    while (changed) {
        changed = false;
        for (int i = 0; i < m_rectCount && !changed; ++i)
            for (int j = 0; j < m_rectCount && !changed; ++j) {
                if (i == j)
                    continue;
                TickRect& a = m_rects[i];
                const TickRect& b = m_rects[j];
                const bool inside = b.tickStart >= a.tickStart && b.tickEnd <= a.tickEnd &&
                                    b.laneStart >= a.laneStart && b.laneEnd <= a.laneEnd;
                const bool sideBySide = a.laneStart == b.laneStart && a.laneEnd == b.laneEnd &&
                                        b.tickStart <= a.tickEnd && b.tickEnd >= a.tickStart;
                const bool stacked = a.tickStart == b.tickStart && a.tickEnd == b.tickEnd &&
                                     b.laneStart <= a.laneEnd && b.laneEnd >= a.laneStart;
                if (!inside && !sideBySide && !stacked)
                    continue;
                a.tickStart = std::min(a.tickStart, b.tickStart);
                a.tickEnd = std::max(a.tickEnd, b.tickEnd);
                a.laneStart = std::min(a.laneStart, b.laneStart);
                a.laneEnd = std::max(a.laneEnd, b.laneEnd);
                // The union is written before the last rectangle fills the gap at j, so nothing is
                // lost even when a is that last one.
                m_rects[j] = m_rects[--m_rectCount];
                changed = true;
            }
    }
}

// Works on switched-on, selected steps in two passes, because the mean must be known before any
// velocity changes. With none selected it returns before an undo step begins.
void PolyStepSequencer::velocityOperation(int command)
{
    PolyPattern& p = m_patterns[m_editPattern];
    double sum = 0.0;
    int count = 0;
    for (int l = 0; l < NumLanes; ++l)
        for (int k = 0; k < NumSteps; ++k)
            if ((p.lanes[l].steps[k].flags & 1) && stepSelected(l, k)) {
                sum += p.lanes[l].steps[k].velocity;
                ++count;
            }
    if (count == 0)
        return;
    beginUndoStep(m_editPattern);
    const double mean = sum / count;
    for (int l = 0; l < NumLanes; ++l)
        for (int k = 0; k < NumSteps; ++k) {
            PolyStep& s = p.lanes[l].steps[k];
            if (!(s.flags & 1) || !stepSelected(l, k))
                continue;
            switch (command) {
            case VelocitiesToMean:
                s.velocity = clampInt(static_cast<int>(mean), 1, 127);
                break;
            case RandomVelocities:
                s.velocity = clampInt(static_cast<int>(x7RandomUnit() * 128.0f), 0, 127);
                break;
            case SpreadVelocities:
                // Velocities 60 and 100 have the mean 80: spreading by 1.5 gives 50 and 110, and
                // pulling by 0.7 gives 66 and 94.
                s.velocity = clampInt(static_cast<int>(mean + (s.velocity - mean) * 1.5), 0, 127);
                break;
            default:
                s.velocity = clampInt(static_cast<int>(mean + (s.velocity - mean) * 0.7), 1, 127);
                break;
            }
        }
    commitEdit(true);
}

void PolyStepSequencer::rampVelocities(bool falling)
{
    PolyPattern& p = m_patterns[m_editPattern];
    // With no selection the ramp covers the whole pattern, where velocityOperation would do
    // nothing.
    const bool whole = m_rectCount == 0;
    auto inRamp = [&](int l, int k) {
        return (p.lanes[l].steps[k].flags & 1) && (whole || stepSelected(l, k));
    };
    int n = 0;
    for (int k = 0; k < NumSteps; ++k)
        for (int l = 0; l < NumLanes; ++l)
            n += inRamp(l, k);
    if (n == 0)
        return;
    beginUndoStep(m_editPattern);
    int i = 0;
    for (int k = 0; k < NumSteps; ++k)
        for (int l = 0; l < NumLanes; ++l) {
            if (!inRamp(l, k))
                continue;
            ++i;
            // Shares are equal by hit, not by time, in step order and then lane order. Three hits
            // rise 43, 85, 127 or fall 85, 43, 1. As i runs from 1 to n, values stay within 1 to
            // 127 without a clamp.
            const double step = 126.0 * i / n;
            p.lanes[l].steps[k].velocity = static_cast<int>(falling ? 127.0 - step : 1.0 + step);
        }
    commitEdit(true);
}

// Starts a gesture whose drags and release use the state stored here. The before state is saved
// ahead of any change, and m_cursorStep stays -8 unless a step is hit, so a touch elsewhere edits
// none.
void PolyStepSequencer::touchDown(int x, int y)
{
    PolyPattern& p = m_patterns[m_editPattern];
    beginUndoStep(m_editPattern);
    m_touchX = x;
    m_touchY = y;
    m_dragged = false;
    m_switchedOn = false;
    m_cursorStep = -8;
    if (x > 399) {
        // The lane-header column scrolls the lanes.
        if (y >= 142)
            setParameterValue(71, (m_viewLane + 1 > 6 ? 6 : m_viewLane + 1) / 6.0f);
        else if (y < 10)
            setParameterValue(71, (m_viewLane - 1 < 0 ? 0 : m_viewLane - 1) / 6.0f);
        return;
    }
    if (x < 0 || y < 1)
        return;
    const int lane = m_viewLane + (y - 1) / 26;
    if (lane < 0 || lane >= NumLanes)
        return;
    PolyLane& l = p.lanes[lane];
    const bool triplet = l.stepLength != 0.125f;
    // Widths are in half pixels, since a triplet cell is 33.5 wide, and a cell covers two steps.
    // On a straight lane with m_viewBar at 1, x = 60 gives 120 / 50 = cell 2 and step 2 * 2 + 32 =
    // 36.
    const int width = triplet ? 67 : 50;
    const int stepsPerBar = triplet ? 24 : 32;
    const int cell = x * 2 / width;
    const int inCell = (x * 2) % width;
    int step = cell * 2 + m_viewBar * stepsPerBar;
    // Outside the cell's centre zone the touch means the in-between step on that side.
    const int zoneLow = triplet ? 10 : 7;
    const int zoneHigh = triplet ? 28 * 67 / 36 : 43;
    // On that same lane x = 51 is 2 into cell 2, below 7, so it means step 35. At the left rim of
    // bar 0 the result is -1, which the range test rejects.
    if (inCell < zoneLow)
        step -= 1;
    else if (inCell > zoneHigh)
        step += 1;
    if (step < 0 || step >= NumSteps)
        return;
    m_cursorLane = lane;
    m_cursorStep = step;
    PolyStep& s = l.steps[step];
    if (!(s.flags & 1)) {
        s.flags |= 1;
        // A step that still has a velocity keeps it. m_switchedOn, set next, stops the release of
        // this touch from switching the step off again.
        if (s.velocity == 0)
            s.velocity = m_padVelocity;
        m_switchedOn = true;
        commitEdit(false);
    }
    m_captured = s;
}

void PolyStepSequencer::dragHorizontal(int x)
{
    // Timing is edited on page 1 and on even steps alone, because the odd ones are derived from
    // them below.
    if (m_cursorStep < 0 || m_cursorStep >= NumSteps || m_viewPage != 1 || (m_cursorStep & 1))
        return;
    m_dragged = true;
    PolyLane& l = m_patterns[m_editPattern].lanes[m_cursorLane];
    const int i = m_cursorStep;
    float t = m_captured.timing + (x - m_touchX) * 0.01f;
    l.steps[i].timing = t < -0.5f ? -0.5f : t > 0.5f ? 0.5f : t;
    auto mean = [&](int odd) {
        const int before = (odd + NumSteps - 1) % NumSteps;
        const int after = (odd + 1) % NumSteps;
        l.steps[odd].timing = (l.steps[before].timing + l.steps[after].timing) * 0.5f;
    };
    // Each odd neighbour takes the mean of the even steps around it, wrapping at the ends: with
    // 0.3 on step 4 and 0 on step 6, step 5 gets 0.15.
    mean((i + 1) % NumSteps);
    mean((i + NumSteps - 1) % NumSteps);
    commitEdit(false);
}

void PolyStepSequencer::dragVertical(int y)
{
    if (m_cursorStep < 0 || m_cursorStep >= NumSteps)
        return;
    // Set before the page is looked at, so a vertical drag on a page without such a value still
    // keeps the release from switching the step off.
    m_dragged = true;
    PolyStep& s = m_patterns[m_editPattern].lanes[m_cursorLane].steps[m_cursorStep];
    const float dy = static_cast<float>(m_touchY - y);
    auto limit = [](float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; };
    switch (m_viewPage) {
    case 0:
        s.velocity = static_cast<int32_t>(
            limit(m_captured.velocity + dy * (m_fineAdjust ? 0.5f : 2.0f), 0.0f, 127.0f));
        break;
    case 2:
        s.decay = limit(m_captured.decay + dy * (m_fineAdjust ? 0.005f : 0.02f), 0.0f, 1.0f);
        break;
    case 3:
        s.filter = limit(m_captured.filter + dy * (m_fineAdjust ? 0.005f : 0.02f), 0.0f, 1.0f);
        break;
    case 4:
        s.pitch = limit(m_captured.pitch + dy * (m_fineAdjust ? 0.01f : 0.04f), -1.0f, 1.0f);
        break;
    case 5:
        s.pan = limit(m_captured.pan + dy * (m_fineAdjust ? 0.01f : 0.04f), -1.0f, 1.0f);
        break;
    default:
        return;
    }
    commitEdit(false);
}

void PolyStepSequencer::touchUp()
{
    // A plain tap on a step that was already on switches it off. Just the on bit is cleared, so
    // the step's values return with the next touch.
    if (m_cursorStep >= 0 && m_cursorStep < NumSteps && !m_dragged && !m_switchedOn) {
        PolyStep& s = m_patterns[m_editPattern].lanes[m_cursorLane].steps[m_cursorStep];
        s.flags &= ~1;
    }
    commitEdit(true);
    m_cursorStep = -8;
    m_fineAdjust = false;
    m_dragged = false;
    m_switchedOn = false;
}

void PolyStepSequencer::quantiseOddSteps()
{
    for (int p = 0; p < NumPatterns; ++p) {
        for (auto& lane : m_patterns[p].lanes) {
            if (!lane.active)
                continue;
            bool oddLeft = false;
            for (int i = 1; i < NumSteps; i += 2) {
                PolyStep& odd = lane.steps[i];
                if (!(odd.flags & 1))
                    continue;
                // Timing decides which even neighbour takes the hit: step 5 at 0.3 goes to 6, at
                // -0.3 (4.7) to 4, and at 0 to 6. Step 127 can wrap to 0.
                const float position = i + odd.timing;
                const float fraction = position - std::floor(position);
                const int target = fraction > 0.5f ? i - 1 : (i + 1) % NumSteps;
                // A taken target is not overwritten: the hit stays on its odd step, and fineSteps
                // is then set so that it still counts.
                if (lane.steps[target].flags & 1) {
                    oddLeft = true;
                    continue;
                }
                lane.steps[target] = odd;
                odd = DefaultStep;
            }
            for (auto& step : lane.steps)
                step.timing = 0.0f;
            lane.fineSteps = oddLeft ? 1 : 0;
        }
    }
    m_restartRequest.store(true);
}

void PolyStepSequencer::copyEditToAll()
{
    const int from = m_editPattern;
    for (int q = 0; q < NumPatterns; ++q) {
        if (q == from)
            continue;
        // Both banks get the copy, and the loop parameters are set before applyLoop runs. The undo
        // histories of the overwritten patterns start afresh.
        m_patterns[q] = m_patterns[from];
        m_savedPatterns[q] = m_patterns[from];
        setParameterValue(16 + q, getParameterValue(16 + from));
        setParameterValue(28 + q, getParameterValue(28 + from));
        applyLoop(q);
        updateSimplifyThresholds(m_patterns[q]);
        m_history[q]->reset();
    }
}
