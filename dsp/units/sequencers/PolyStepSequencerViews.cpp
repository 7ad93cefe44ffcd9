// The step sequencer's views: the pad display and the sprites of the step grid, its
// markers and its playhead.

#include "dsp/units/sequencers/PolyStepSequencer.h"

#include "dsp/content/SampleAnalysis.h"
#include "dsp/patch/X7File.h"
#include "dsp/units/X7MidiFile.h"

#include <dsp/framework/wzParameterType.h>

// ---- pad display ----

const void* PolyStepSequencer::padDisplay(int& size)
{
    // Hits come from the pattern being played, and a cell holds 0 for no hit, 2 for a hit and 1
    // for the column now playing. The caller gets a pointer to the member array, so the next call
    // overwrites what it reads.
    const PolyPattern& play = m_patterns[m_playPattern];
    const PolyPattern& edit = m_patterns[m_editPattern];
    for (int j = 0; j < 5; ++j) {
        const PolyLane& lane = play.lanes[j];
        const bool straight = lane.stepLength == 0.125f;
        // Eight columns span a bar in either step length: 8 * 4 = 32 straight steps or 8 * 3 = 24
        // triplet steps.
        const int per = straight ? 4 : 3;
        const int last = m_lastStep[j] > 0 ? m_lastStep[j] : 0;
        // The bar shown follows the lane's own last step, so lanes can be in different bars.
        // Straight step 37 gives bar 1, whose columns start at step 32; the play mark below lands
        // on (37 / 4) % 8 = column 1, steps 36 to 39.
        const int bar = last / (straight ? 32 : 24);
        for (int c = 0; c < 8; ++c) {
            // A column of the bar with a hit in it.
            const int first = (bar * 8 + c) * per;
            int cell = 0;
            for (int k = first; k < first + per && k < (straight ? NumSteps : 96); ++k)
                if (lane.steps[k].flags & 1)
                    cell = 2;
            m_padCells[j][c] = cell;
        }
        bool hits = false;
        for (const auto& st : edit.lanes[j].steps)
            hits = hits || (st.flags & 1);
        // Written after the hit cells, so the play mark replaces a 2 in its column.
        if (m_playing && m_nextStep[j] >= -1 && hits)
            m_padCells[j][(last / per) % 8] = 1;
    }
    size = sizeof m_padCells;
    return m_padCells;
}

// ---- step views ----

namespace {

constexpr int kRowHeight = 26;
constexpr int kStraightCell = 25;
// Fractional so that both kinds of row end together: 12 triplet cells * 33.4 is about 400 pixels,
// as is 16 * 25.
constexpr double kTripletCell = 33.4;

// Where the cell of a step pair starts on the row, and how many steps a bar holds.
int cellX(int pair, bool straight)
{
    // The product is truncated, not the width, so the error does not add up: triplet pair 11
    // starts at 367, where whole 33-pixel cells would put it at 363.
    return straight ? pair * kStraightCell : static_cast<int>(pair * kTripletCell);
}

} // namespace

void PolyStepSequencer::buildGridSprites()
{
    const PolyPattern& p = m_patterns[m_editPattern];
    const int so = m_skinOffset;
    int used = 0;
    // Each record is a source rectangle followed by a screen position, and the skin offset moves
    // the source sideways only. One slot is held back so that the closing -1 record fits however
    // many sprites are asked for.
    auto add = [&](int x0, int y0, int x1, int y1, int x, int y) {
        if (used < GridSprites - 1)
            m_gridSprites[used++] = {so + x0, y0, so + x1, y1, x, y};
    };
    for (int m = 0; m < 6; ++m) {
        const int l = m_viewLane + m;
        if (l >= NumLanes)
            break;
        const PolyLane& lane = p.lanes[l];
        const bool straight = lane.stepLength == 0.125f;
        const int w = straight ? 32 : 24;
        const int y = m * kRowHeight;
        for (int pair = 0; pair < w / 2; ++pair) {
            // A cell stands for two steps, so k is the even step of the pair and k + 1 the odd one
            // drawn as a thin strip over it.
            const int k = m_viewBar * w + 2 * pair;
            if (k >= NumSteps)
                break;
            const int x = cellX(pair, straight);
            const PolyStep& st = lane.steps[k];
            // The loop's end is exclusive. This test comes before the Simplify one, so a hit
            // outside the loop shows dimmed even if Simplify would mute it too.
            const bool inLoop = k >= lane.loopStart && k < lane.loopEnd;
            const bool on = (st.flags & 1) != 0;
            // The cell: off, on, outside the loop (dimmed), or a hit Simplify mutes (faded).
            if (!inLoop)
                add(on ? 25 : 0, 300, on ? 50 : 25, 326, x, y);
            else if (on && !passesSimplify(p, l, k))
                add(25, 326, 50, 352, x, y);
            else
                add(on ? 25 : 0, 0, on ? 50 : 25, 26, x, y);
            const PolyStep& odd = lane.steps[k + 1];
            // Drawn before the check on the even step, because an odd step can have a hit while
            // its even partner is off.
            if (lane.fineSteps && (odd.flags & 1))
                add(50, 0, 55, 26, x + (straight ? 20 : 25), y);
            if (!on)
                continue;
            // The shown page's value: a bar for levels, an offset mark for signed values.
            switch (m_viewPage) {
            case 0: {
                // Scaled to at most 19 pixels for velocity 127; velocity 64 gives 9.
                const int length = st.velocity * 19 / 127;
                add(60, 0, 60 + length, 3, x + 3, y + 22);
                break;
            }
            case 1:
                // Zero sits at x + 11, the middle of the cell for a mark two pixels wide. The cast
                // truncates towards zero, so 0.25 and -0.25 move it 4 pixels to either side.
                add(80, 0, 82, 3, x + 11 + static_cast<int>(st.timing * 18.0f), y + 22);
                break;
            case 2:
                add(60, 0, 60 + static_cast<int>(st.decay * 19.0f), 3, x + 3, y + 22);
                break;
            case 3:
                add(60, 0, 60 + static_cast<int>(st.filter * 19.0f), 3, x + 3, y + 22);
                break;
            case 4:
                add(80, 0, 82, 3, x + 11 + static_cast<int>(st.pitch * 18.0f), y + 22);
                break;
            case 5:
                add(80, 0, 82, 3, x + 11 + static_cast<int>(st.pan * 18.0f), y + 22);
                break;
            default:
                break;
            }
        }
    }
    // A first field of -1 ends the list, so it has to be rewritten on every build or sprites of a
    // longer earlier list would still show.
    m_gridSprites[used] = {-1, 0, 0, 0, 0, 0};
}

void PolyStepSequencer::buildMarkerSprites()
{
    // The loop range of each shown lane inside the shown bar.
    const PolyPattern& p = m_patterns[m_editPattern];
    const int so = m_skinOffset;
    int used = 0;
    // A row adds at most a start and an end marker, so six rows need room for 12 records plus the
    // closing one.
    for (int m = 0; m < 6; ++m) {
        const int l = m_viewLane + m;
        if (l >= NumLanes)
            break;
        const PolyLane& lane = p.lanes[l];
        const bool straight = lane.stepLength == 0.125f;
        const int w = straight ? 32 : 24;
        const int from = m_viewBar * w;
        if (lane.loopStart >= from && lane.loopStart < from + w)
            m_markerSprites[used++] = {
                so + 100, 0, so + 103, 26, cellX((lane.loopStart - from) / 2, straight), m * kRowHeight};
        // An end exactly on a bar line belongs to the bar before it: with 32 steps a bar, loopEnd
        // 32 is drawn in bar 0 at 400 - 3 = 397 and not in bar 1. The + 1 rounds an odd end up, so
        // the marker closes the whole cell that holds the last step.
        if (lane.loopEnd > from && lane.loopEnd <= from + w)
            m_markerSprites[used++] = {
                so + 103,      0, so + 106, 26, cellX((lane.loopEnd - from + 1) / 2, straight) - 3,
                m * kRowHeight};
    }
    m_markerSprites[used] = {-1, 0, 0, 0, 0, 0};
}

void PolyStepSequencer::buildPlayheadSprites()
{
    int used = 0;
    const int so = m_skinOffset;
    // The grid shows the edited pattern, so a playhead makes sense there only while that same
    // pattern is the one playing.
    if (m_playing && m_viewPage <= 5 && m_editPattern == m_playPattern) {
        const PolyPattern& p = m_patterns[m_playPattern];
        for (int m = 0; m < 6; ++m) {
            const int l = m_viewLane + m;
            if (l >= NumLanes)
                break;
            const PolyLane& lane = p.lanes[l];
            int s = m_lastStep[l];
            if (!lane.active || s < 0)
                continue;
            // Without fine steps the odd step has no strip of its own, so the playhead stays on
            // the even step until the next pair.
            if ((s & 1) && !lane.fineSteps)
                --s;
            const bool straight = lane.stepLength == 0.125f;
            const int w = straight ? 32 : 24;
            if (s < m_viewBar * w || s >= (m_viewBar + 1) * w)
                continue;
            // Straight step 37 in bar 1 falls in pair (37 - 32) / 2 = 2, at x = 50. With fine
            // steps on, it is odd and takes the narrow sprite at x = 70, over the odd step's
            // strip.
            const int x = cellX((s - m_viewBar * w) / 2, straight);
            if (m_viewPage == 1)
                m_playheadSprites[used++] = {so + 73, 237, so + 94, 251, x + 4, m * kRowHeight + 9};
            else if ((s & 1) == 0)
                m_playheadSprites[used++] = {so + 80, 258, so + 93, 283, x + 3, m * kRowHeight + 2};
            else
                m_playheadSprites[used++] = {so + 94,           258, so + 99, 283, x + (straight ? 20 : 25),
                                             m * kRowHeight + 2};
        }
    }
    m_playheadSprites[used] = {-1, 0, 0, 0, 0, 0};
}
