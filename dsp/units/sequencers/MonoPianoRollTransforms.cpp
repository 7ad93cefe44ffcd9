// The piano roll's phrase transforms and generator: triads, tempo changes, and new
// phrases drawn from rhythm and pitch templates or mixed from two.

#include "dsp/units/sequencers/MonoPianoRoll.h"

#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/blocks/Groove.h"
#include "dsp/units/blocks/X7Random.h"
#include "dsp/units/sequencers/MonoPianoRollDetail.h"

#include <dsp/framework/wzParameterType.h>

#include <cmath>
#include <utility>

// Rewrites the whole edit phrase, by a fixed rule or at random. transform() picks a rule by
// number, while randomise() varies note values and can have randomizePhrase write new notes. That
// generator measures the phrase, picks rhythm and pitch templates near it, builds and mixes two
// bars, moves them to the phrase's key, repeats them over 16 beats and mixes them with the
// original. Notes are placed through sortNotes and resolveOverlaps, which moves m_selected, so
// several methods save and restore the selection. edit() takes the snapshots around transform(),
// but randomise() takes its own.
void MonoPianoRoll::transform(int which)
{
    Phrase& p = m_phrases[m_editPhrase];
    // The view shows 8 of the 16 beats: from 0, or from 8 when m_viewBar is set.
    const float half = m_viewBar ? 8.0f : 0.0f;
    auto inShown = [&](const Note& n) { return n.start >= half && n.start < half + 8.0f; };
    switch (which) {
    case SnapToTriad:
        snapToTriad(p, m_keyMode == 2);
        break;
    case DoubleTime:
    case HalfTime:
        changeTempo(p, which == DoubleTime);
        break;
    case 1:
    case 2:
        for (int k = 0; k < p.noteCount; ++k) {
            const int v = p.notes[k].pitch + (which == 1 ? 12 : -12);
            // Clamped note by note, so the shift is not always reversible: pitch 5 goes down to 0
            // and comes back up as 12.
            p.notes[k].pitch = v < 0 ? 0 : v > 127 ? 127 : v;
        }
        break;
    case 3:
        for (int k = 0; k < p.noteCount; ++k) {
            const int v = fitPitch(p.notes[k].pitch);
            p.notes[k].pitch = v < 0 ? 0 : v > 127 ? 127 : v;
        }
        m_transposition = 0;
        break;
    case 6:
    case 7: {
        // 6: the other half becomes a copy of the shown one; 7: the shown half is drawn
        // again from the copy buffer with notes of one grid unit.
        for (int k = p.noteCount - 1; k >= 0; --k) {
            const bool shown = inShown(p.notes[k]);
            if (which == 6 ? !shown : shown)
                removeNote(p, k);
        }
        // Both cases read the shown half of m_copyBuffer, which CopyPhrase fills, and not the
        // phrase itself. The half cleared above is the one filled here. Copying stops once the
        // phrase is full.
        for (int k = 0; k < m_copyBuffer.noteCount && p.noteCount < MaxNotes; ++k) {
            Note n = m_copyBuffer.notes[k];
            if (!inShown(n))
                continue;
            if (which == 6)
                n.start += m_viewBar ? -8.0f : 8.0f;
            else
                n.length = m_grid;
            int at = p.noteCount;
            p.notes[p.noteCount++] = n;
            sortNotes(p, at);
            resolveOverlaps(p, at);
        }
        break;
    }
    case 8:
        for (int k = 0; k < p.noteCount; ++k)
            p.notes[k].length = m_grid;
        // Notes closer together than one grid unit still overlap. One call may remove several
        // notes, so k is checked against the current count.
        for (int k = p.noteCount - 1; k >= 0; --k)
            if (k < p.noteCount)
                resolveOverlaps(p, k);
        break;
    case 9:
        for (int k = 0; k < p.noteCount; ++k) {
            Note& n = p.notes[k];
            switch (m_page) {
            case VelocityPage:
                // Mirrors the value but keeps velocity at 0.08 or more: 0.3 becomes 0.7, and 0.95
                // becomes 0.08 instead of 0.05.
                n.velocity = 1.0f - n.velocity < 0.08f ? 0.08f : 1.0f - n.velocity;
                break;
            case FilterPage:
                n.filter = 1.0f - n.filter;
                break;
            case DecayPage:
                n.decay = 1.0f - n.decay;
                break;
            case PanPage:
                n.pan = -n.pan;
                break;
            default:
                n.flags ^= 2;
                break;
            }
        }
        break;
    default:
        break;
    }
}

void MonoPianoRoll::randomise()
{
    Phrase& p = m_phrases[m_editPhrase];
    // The first press of a run stores the starting phrase, both as the base to vary and as the
    // first step of the randomiser's own history. The run stays open until another edit clears the
    // flag in edit().
    if (!m_randomRunOpen) {
        m_randomHistory->reset();
        m_randomHistory->pushStep(&p);
        m_randomBase = p;
        m_randomRunOpen = true;
    }
    // Has to come before the base is copied back, so that the history's first state is the phrase
    // as it stands.
    pushSnapshotOnce(m_editPhrase);
    // Every press of one run varies the same starting phrase.
    p = m_randomBase;
    // New notes come first, so the other aspects vary the notes that are kept.
    if (m_randomAspect[0])
        randomizePhrase(p);
    auto vary = [&](float v) {
        const float r = x7RandomUnit() * 2.0f - 1.0f;
        // Moves v by a share of the room on that side, so it cannot jump past 0 or 1 at ordinary
        // depths. With v at 0.6 and depth 0.5, r = 0.5 gives 0.7 and r = -0.5 gives 0.45.
        const float x = r >= 0.0f ? v + r * m_randomDepth * (1.0f - v) : v + v * r * m_randomDepth;
        return x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x;
    };
    for (int k = 0; k < p.noteCount; ++k) {
        Note& n = p.notes[k];
        if (m_randomAspect[1]) {
            const float v = vary(n.velocity);
            n.velocity = v < 0.008f ? 0.008f : v;
        }
        if (m_randomAspect[2])
            n.filter = vary(n.filter);
        if (m_randomAspect[3])
            n.decay = vary(n.decay);
        // Pan is varied on a scale of 0 to 1 and mapped back to -1 to 1.
        if (m_randomAspect[4])
            n.pan = vary((n.pan + 1.0f) * 0.5f) * 2.0f - 1.0f;
        if (m_randomAspect[5]) {
            const float r = x7RandomUnit() * 2.0f - 1.0f;
            // The depth sets the threshold: at 0 it is 1 and glide is hardly ever set, at 1 it is
            // 0 and positive draws set it. Notes that miss it lose their glide.
            n.flags = r > 1.0f - m_randomDepth ? (n.flags | 2) : (n.flags & ~2);
        }
    }
    // The result goes into both histories: the phrase's for undo, the randomiser's for stepping
    // back and forward through takes.
    pushSnapshot(m_editPhrase);
    m_randomHistory->pushStep(&p);
}

// ---- phrase transforms ----

void MonoPianoRoll::snapToTriad(Phrase& p, bool minor)
{
    if (p.noteCount == 0)
        return;
    // The lowest note is taken as the root of the triad, so it stays where it is.
    int b = p.notes[0].pitch;
    for (int k = 1; k < p.noteCount; ++k)
        b = p.notes[k].pitch < b ? p.notes[k].pitch : b;
    const int third = minor ? 3 : 4;
    for (int k = 0; k < p.noteCount; ++k) {
        Note& n = p.notes[k];
        const int c = pitchClass(n.pitch - b);
        int toThird = third - c;
        toThird = toThird > 6 ? toThird - 12 : toThird < -6 ? toThird + 12 : toThird;
        // The shortest way from c to each tone, up or down. With c at 5 in major the moves are -5,
        // -1 and 2, so the note drops a semitone to the third. With c at 2, root and third are
        // equally near and the root wins.
        const int moves[3] = {c > 6 ? 12 - c : -c, toThird, 7 - c > 6 ? -5 - c : 7 - c};
        // Root, third, fifth: a later tone must be strictly nearer.
        int best = moves[0];
        for (int m : {moves[1], moves[2]})
            if (std::abs(m) < std::abs(best))
                best = m;
        n.pitch = clampIndex(n.pitch + best, 0, 127);
    }
}

// ---- phrase generator ----

namespace {

// Both values are in beats.
struct TemplateNote
{
    float start, length;
};
// These counts size the tables and the arrays of measurements and distances. Raising one without
// adding its row leaves a row of zeros, and for a rhythm that has no negative start to end it.
constexpr int RhythmTemplates = 22;
constexpr int PitchTemplates = 32;

// One bar of 4 beats each, ended by a negative start.
const TemplateNote kRhythms[RhythmTemplates][17] = {
    {{0, .25f},
     {.25f, .25f},
     {.5f, .25f},
     {.75f, .25f},
     {1, .25f},
     {1.25f, .25f},
     {1.5f, .25f},
     {1.75f, .25f},
     {2, .25f},
     {2.25f, .25f},
     {2.5f, .25f},
     {2.75f, .25f},
     {3, .25f},
     {3.25f, .25f},
     {3.5f, .25f},
     {3.75f, .25f},
     {-1, 0}},
    {{0, .5f}, {.5f, .5f}, {1, .5f}, {1.5f, .5f}, {2, .5f}, {2.5f, .5f}, {3, .5f}, {3.5f, .5f}, {-1, 0}},
    {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {-1, 0}},
    {{0, .25f},
     {.5f, .25f},
     {1, .25f},
     {1.5f, .25f},
     {2, .25f},
     {2.5f, .25f},
     {3, .25f},
     {3.5f, .25f},
     {-1, 0}},
    {{.5f, .5f}, {1.5f, .5f}, {2.5f, .5f}, {3.5f, .5f}, {-1, 0}},
    {{0, 2}, {2, 2}, {-1, 0}},
    {{0, 4}, {-1, 0}},
    {{0, .75f}, {.75f, .75f}, {1.5f, .5f}, {2, .75f}, {2.75f, .75f}, {3.5f, .5f}, {-1, 0}},
    {{0, 1}, {2.5f, .5f}, {-1, 0}},
    {{0, .25f}, {.75f, .25f}, {1.5f, .25f}, {2, .25f}, {2.75f, .25f}, {3.5f, .25f}, {-1, 0}},
    {{0, .5f},
     {.75f, .25f},
     {1, .5f},
     {1.75f, .25f},
     {2, .5f},
     {2.75f, .25f},
     {3, .5f},
     {3.75f, .25f},
     {-1, 0}},
    {{0, 1.5f}, {1.5f, 1.5f}, {3, 1}, {-1, 0}},
    {{.25f, .25f},
     {.75f, .25f},
     {1.25f, .25f},
     {1.75f, .25f},
     {2.25f, .25f},
     {2.75f, .25f},
     {3.25f, .25f},
     {3.75f, .25f},
     {-1, 0}},
    {{0, .5f}, {1, .5f}, {1.5f, .5f}, {2.5f, .5f}, {3, .5f}, {-1, 0}},
    {{0, .25f},
     {.25f, .25f},
     {.5f, .5f},
     {1, .25f},
     {1.25f, .25f},
     {1.5f, .5f},
     {2, .25f},
     {2.25f, .25f},
     {2.5f, .5f},
     {3, 1},
     {-1, 0}},
    {{0, 3}, {3, .5f}, {3.5f, .5f}, {-1, 0}},
    {{0, .5f}, {.5f, .25f}, {.75f, .25f}, {1, 1}, {2, .5f}, {2.5f, .25f}, {2.75f, .25f}, {3, 1}, {-1, 0}},
    {{1, 1}, {3, 1}, {-1, 0}},
    {{0, .25f}, {1, .25f}, {1.75f, .25f}, {2.5f, .25f}, {3.25f, .25f}, {-1, 0}},
    {{0, .75f}, {1, .25f}, {1.5f, .5f}, {2, 1.5f}, {3.5f, .5f}, {-1, 0}},
    {{0, 2}, {2, .5f}, {2.5f, .5f}, {3, .5f}, {3.5f, .5f}, {-1, 0}},
    {{0, 1}, {1, .5f}, {1.5f, .5f}, {2.25f, .75f}, {3, .5f}, {-1, 0}},
};

// Semitones from the root, one per sixteenth of the bar.
const int kPitches[PitchTemplates][16] = {
    {0, 12, 0, 12, 0, 12, 0, 12, 0, 12, 0, 12, 0, 12, 0, 12},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 3, 0, 7, 0, 3, 0, 7, 0, 3, 0, 7, 0, 3, 0, 7},
    {0, 4, 7, 12, 0, 4, 7, 12, 0, 4, 7, 12, 0, 4, 7, 12},
    {0, 3, 7, 10, 0, 3, 7, 10, 0, 3, 7, 10, 0, 3, 7, 10},
    {0, 0, 12, 12, 0, 0, 12, 12, 0, 0, 12, 12, 0, 0, 12, 12},
    {0, 0, 3, 3, 7, 7, 5, 5, 0, 0, 3, 3, 7, 7, 5, 5},
    {0, 2, 3, 5, 7, 5, 3, 2, 0, 2, 3, 5, 7, 5, 3, 2},
    {0, 7, 0, 5, 0, 7, 0, 5, 0, 7, 0, 5, 0, 7, 0, 5},
    {0, 0, 0, 0, 3, 3, 3, 3, 5, 5, 5, 5, 7, 7, 7, 7},
    {12, 10, 7, 5, 3, 0, 3, 5, 12, 10, 7, 5, 3, 0, 3, 5},
    {0, 0, 7, 0, 0, 10, 0, 0, 0, 0, 7, 0, 0, 12, 0, 0},
    {0, 12, 10, 12, 0, 12, 7, 12, 0, 12, 5, 12, 0, 12, 3, 12},
    {0, -2, 0, 3, 0, -2, 0, 5, 0, -2, 0, 3, 0, -2, 0, 7},
    {0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 5, 5, 7, 7, 7, 7},
    {7, 5, 3, 0, 7, 5, 3, 0, 7, 5, 3, 0, 7, 5, 3, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4},
    {0, 3, 5, 6, 7, 6, 5, 3, 0, 3, 5, 6, 7, 6, 5, 3},
    {0, 0, 12, 0, 0, 12, 0, 12, 0, 0, 12, 0, 0, 12, 0, 12},
    {0, 7, 12, 7, 0, 7, 12, 7, 0, 7, 12, 7, 0, 7, 12, 7},
    {0, 5, 7, 12, 0, 5, 7, 12, 0, 5, 7, 12, 0, 5, 7, 12},
    {0, 0, 3, 0, 5, 0, 3, 0, 0, 0, 3, 0, 7, 0, 5, 0},
    {0, 2, 4, 5, 7, 9, 11, 12, 12, 11, 9, 7, 5, 4, 2, 0},
    {0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 7, 0, 0, 0, 10},
    {-12, 0, -12, 0, -12, 0, -12, 0, -12, 0, -12, 0, -12, 0, -12, 0},
    {0, 10, 0, 7, 0, 5, 0, 3, 0, 10, 0, 7, 0, 5, 0, 3},
    {0, 0, 0, 0, 12, 12, 12, 12, 7, 7, 7, 7, 3, 3, 3, 3},
    {3, 0, 3, 0, 5, 0, 5, 0, 7, 0, 7, 0, 10, 0, 10, 0},
    {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1},
    {0, 0, 7, 7, 10, 10, 12, 12, 0, 0, 7, 7, 10, 10, 12, 12},
    {-5, -5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 12, 7, 3, 0, 12, 7, 3, 0, 12, 7, 3, 0, 12, 7, 3},
};

// Two measurements per template, scaled to comparable sizes so that their squared differences can
// be added.
struct TemplateFeatures
{
    float rhythm[RhythmTemplates][2]; // density, mean length
    float pitch[PitchTemplates][2];   // step, range
};

const TemplateFeatures& templateFeatures()
{
    // Worked out on the first call and kept; the language guarantees that a static local is
    // initialised once even if several threads arrive together.
    static const TemplateFeatures f = [] {
        TemplateFeatures t = {};
        for (int r = 0; r < RhythmTemplates; ++r) {
            int n = 0;
            float sum = 0.0f;
            for (; n < 16 && kRhythms[r][n].start >= 0.0f; ++n)
                sum += kRhythms[r][n].length;
            // Notes per sixteenth of the bar, and the mean length in units of two beats. Eight
            // half-beat notes give 0.5 and 0.25.
            t.rhythm[r][0] = float(n) * 0.0625f;
            t.rhythm[r][1] = n ? sum / float(n) * 0.5f : 0.0f;
        }
        for (int q = 0; q < PitchTemplates; ++q) {
            const int* v = kPitches[q];
            int steps = 0, hi = 0, lo = 127;
            for (int i = 0; i < 16; ++i) {
                if (i < 15)
                    steps += std::abs(v[i + 1] - v[i]);
                hi = v[i] > hi ? v[i] : hi;
                lo = v[i] < lo ? v[i] : lo;
            }
            // The mean step in octaves and the range in units of 15 semitones. A line alternating
            // between 0 and 12 gives 1 and 0.8.
            t.pitch[q][0] = float(steps) / 15.0f / 12.0f;
            t.pitch[q][1] = float(hi - lo) / 15.0f;
        }
        return t;
    }();
    return f;
}

// Indices ordered by ascending distance; equal distances keep their order.
template <int N> void orderByDistance(int (&order)[N], const float (&distance)[N])
{
    for (int i = 0; i < N; ++i)
        order[i] = i;
    // After pass i the nearest of the remaining templates stands at place i, so order[0] is the
    // closest match.
    for (int i = 0; i < N; ++i)
        for (int j = i + 1; j < N; ++j)
            if (distance[order[j]] < distance[order[i]])
                std::swap(order[i], order[j]);
}

// A tie goes to the lower class, and an empty phrase gives 0.
int mostFrequentClass(const MonoPianoRoll::Phrase& p)
{
    int count[12] = {};
    for (int k = 0; k < p.noteCount; ++k)
        ++count[pitchClass(p.notes[k].pitch)];
    int best = 0;
    for (int c = 1; c < 12; ++c)
        if (count[c] > count[best])
            best = c;
    return best;
}

// Gives 0 for an empty phrase.
int lowestPitch(const MonoPianoRoll::Phrase& p)
{
    int low = p.noteCount ? p.notes[0].pitch : 0;
    for (int k = 1; k < p.noteCount; ++k)
        low = p.notes[k].pitch < low ? p.notes[k].pitch : low;
    return low;
}

} // namespace

// Inserts a note in order and lets it win its overlaps, without disturbing the selection. Returns
// its final index, or -1 when the phrase is full and nothing was added.
int MonoPianoRoll::appendNote(Phrase& p, const Note& n)
{
    if (p.noteCount >= MaxNotes)
        return -1;
    int at = p.noteCount;
    p.notes[p.noteCount++] = n;
    sortNotes(p, at);
    const int keep = m_selected;
    resolveOverlaps(p, at);
    // resolveOverlaps has left the note's index here, corrected for the notes it removed.
    at = m_selected;
    m_selected = keep;
    return at;
}

// Measures the phrase as the templates were measured and picks from those nearest to it. With x at
// 0 the nearest is taken; a larger x lets the draw reach further down the list.
int MonoPianoRoll::chooseRhythm(const Phrase& source, float x) const
{
    const TemplateFeatures& f = templateFeatures();
    const float L = source.loopEnd;
    int n = 0;
    float sum = 0.0f;
    for (int k = 0; k < source.noteCount; ++k) {
        n += source.notes[k].start < L;
        sum += source.notes[k].length;
    }
    // Notes per beat divided by 4, to match the templates' notes per sixteenth: 8 notes in 8 beats
    // give 0.25, the same as a bar of four notes.
    const float density = source.noteCount && L > 0.0f ? float(n) / L * 0.25f : 0.0f;
    const float meanLength = source.noteCount ? sum / float(source.noteCount) * 0.5f : 1.0f;
    float distance[RhythmTemplates];
    for (int t = 0; t < RhythmTemplates; ++t) {
        const float a = density - f.rhythm[t][0], b = meanLength - f.rhythm[t][1];
        distance[t] = a * a + b * b;
    }
    int order[RhythmTemplates];
    orderByDistance(order, distance);
    // The clamp is needed at both ends, since a Gaussian draw can be negative or large.
    return order[clampIndex(static_cast<int>(x * RhythmTemplates * x7GaussianRandom(0.6f)), 0,
                            RhythmTemplates - 1)];
}

int MonoPianoRoll::choosePitch(const Phrase& source, float x) const
{
    const TemplateFeatures& f = templateFeatures();
    int hi = 0, lo = 127, steps = 0;
    for (int k = 0; k < source.noteCount; ++k) {
        const int v = source.notes[k].pitch;
        hi = v > hi ? v : hi;
        lo = v < lo ? v : lo;
        if (k + 1 < source.noteCount)
            steps += std::abs(source.notes[k + 1].pitch - v);
    }
    const float range = float(hi - lo) / 15.0f;
    const float meanStep = source.noteCount ? float(steps) / float(source.noteCount) / 12.0f : 1.0f;
    float distance[PitchTemplates];
    for (int t = 0; t < PitchTemplates; ++t) {
        // The phrase's range is held against the template's step, and its step against the range.
        const float a = range - f.pitch[t][0], b = meanStep - f.pitch[t][1];
        distance[t] = a * a + b * b;
    }
    int order[PitchTemplates];
    orderByDistance(order, distance);
    // With x at 0.5 and a draw of 0.5 this takes place 8 in the order, counted from 0.
    return order[clampIndex(static_cast<int>(x * PitchTemplates * x7RandomUnit()), 0, PitchTemplates - 1)];
}

void MonoPianoRoll::buildFromTemplates(Phrase& out, const Phrase& source, int rhythm, int pitch) const
{
    emptyPhrase(out, 4.0f);
    int vote = 0;
    for (int k = 0; k < source.noteCount; ++k)
        vote += std::fmod(source.notes[k].start, 0.125f) > 0.0f ? 1 : -1;
    const bool triplets = vote > 0;
    // Rounds to thirds of a beat, so 0.25 becomes 0.3333 and 0.75 becomes 0.6667. Two template
    // notes can land on the same start; they are left that way here, and mixPhrases resolves them.
    auto toTriplet = [](float v) { return std::floor((v + 0.16667f) / 0.33333334f) * 0.33333334f; };
    const TemplateNote* t = kRhythms[clampIndex(rhythm, 0, RhythmTemplates - 1)];
    const int* q = kPitches[clampIndex(pitch, 0, PitchTemplates - 1)];
    for (int n = 0; n < 16 && t[n].start >= 0.0f; ++n) {
        Note note = kDefaultNote;
        note.start = triplets ? toTriplet(t[n].start) : t[n].start;
        note.length = triplets ? toTriplet(t[n].length) : t[n].length;
        // The pitch is read by position, not by note number: a note at beat 2.5 takes entry 10 of
        // the sixteen. It can be negative until randomizePhrase moves the phrase into its key.
        note.pitch = q[clampIndex(static_cast<int>(std::fmod(note.start, 4.0f) * 4.0f), 0, 15)];
        out.notes[out.noteCount++] = note;
    }
}

// Goes through the notes of a and swaps each for the note of b at the same place in its array when
// x beats a random draw. The result never has more notes than a, and an empty a gives an empty
// result. If b is empty, a's notes are used.
void MonoPianoRoll::mixPhrases(Phrase& out, const Phrase& a, const Phrase& b, float x)
{
    emptyPhrase(out, 4.0f);
    int j = 0;
    float shift = 0.0f;
    for (int i = 0; i < a.noteCount; ++i) {
        // When b runs out it starts over, with its notes placed four beats later.
        if (b.noteCount > 0 && j >= b.noteCount) {
            j = 0;
            shift = 4.0f;
        }
        Note n = a.notes[i];
        if (b.noteCount > 0 && x > x7RandomUnit()) {
            n = b.notes[j];
            n.start += shift;
        }
        ++j;
        appendNote(out, n);
    }
    // Notes were resolved one by one as they arrived, and this pass settles the finished phrase.
    // The selection belongs to the edit phrase, so it is put back.
    const int keep = m_selected;
    for (int k = 0; k < out.noteCount; ++k)
        resolveOverlaps(out, k);
    m_selected = keep;
}

// Keeps the notes that start before beat x and plays them once more x beats later. With x at 2,
// starts 0, 1.5 and 2.5 become 0, 1.5, 2 and 3.5. The notes must be sorted, and if none starts
// before x the phrase ends up empty.
void MonoPianoRoll::repeatHead(Phrase& p, float x)
{
    if (p.noteCount == 0 || p.notes[0].start >= x) {
        p.noteCount = 0;
        return;
    }
    int kept = 0;
    while (kept < p.noteCount && p.notes[kept].start < x)
        ++kept;
    p.noteCount = kept;
    // Copies start at x or later, so they sort behind the kept notes that are still to be copied.
    for (int k = 0; k < kept; ++k) {
        Note copy = p.notes[k];
        copy.start += x;
        if (appendNote(p, copy) < 0)
            break; // a full phrase takes no more copies
    }
}

// Replaces P with a mixture of its own notes and generated ones. P is read throughout for its
// rhythm, key and register, so it is not written until the last line.
void MonoPianoRoll::randomizePhrase(Phrase& P)
{
    const float depth = m_randomDepth;
    Phrase A, B, M, R;
    // A draws its pitches with at least 0.5, so it can stray further from the phrase than B, whose
    // choices stay near it when the depth is small.
    buildFromTemplates(A, P, chooseRhythm(P, depth * x7RandomUnit()),
                       choosePitch(P, 0.5f + 0.5f * depth * x7RandomUnit()));
    buildFromTemplates(B, P, chooseRhythm(P, depth * x7RandomUnit()), choosePitch(P, depth * x7RandomUnit()));
    mixPhrases(M, A, B, depth * x7RandomUnit());

    // The key of the phrase: its most frequent pitch class, major unless its thirds say minor.
    const int root = mostFrequentClass(P);
    const int low = lowestPitch(P);
    bool major = x7RandomUnit() > 0.7f;
    for (int k = 0; k < P.noteCount; ++k) {
        const int interval = pitchClass(P.notes[k].pitch - root);
        // The last third or sixth in the phrase decides. Without one, the random draw above
        // stands.
        if (interval == 3 || interval == 8)
            major = false;
        else if (interval == 4 || interval == 9)
            major = true;
    }
    if (major)
        for (int k = 0; k < M.noteCount; ++k) {
            const int c = pitchClass(M.notes[k].pitch);
            // The templates are written from a root of 0, so 3 and 8 are their minor third and
            // sixth; a semitone up makes them major. This must happen before the shift below moves
            // the root.
            if (c == 3 || c == 8)
                ++M.notes[k].pitch;
        }
    if (M.noteCount > 0) {
        // Moves M's commonest class to the root and its register to P's in whole octaves. With
        // root 2, P's lowest note 26, and M's lowest note and commonest class both 0, the shift is
        // 2 + 24 - 0 = 26.
        const int shift = root + (low - lowestPitch(M)) / 12 * 12 - mostFrequentClass(M);
        for (int k = 0; k < M.noteCount; ++k) {
            int v = M.notes[k].pitch + shift;
            if (v < 0)
                v += 12;
            M.notes[k].pitch = clampIndex(v, 0, 127);
        }
    }
    const float r = x7RandomUnit();
    // A draw above 0.8 passes both tests: one beat is repeated to fill two, and then those two to
    // fill four.
    if (r > 0.8f)
        repeatHead(M, 1.0f);
    if (r > 0.6f)
        repeatHead(M, 2.0f);
    // From one bar to two and then four, so that there are generated notes for the full 16 beats.
    repeatHead(M, 4.0f);
    repeatHead(M, 8.0f);

    // The chance of a generated note lies between the depth and 1. Because P is the phrase walked
    // through, the result has no more notes than P, and an empty P stays empty.
    mixPhrases(R, P, M, (1.0f - depth) * x7RandomUnit() + depth);
    // mixPhrases set the loop to 0 to 4, so P's own loop has to be put back before notes are cut
    // at its end.
    R.loopEnd = P.loopEnd;
    R.loopStart = P.loopStart;
    int kept = 0;
    // The notes are sorted, so cutting the count at the first one past the loop drops the rest.
    while (kept < R.noteCount && R.notes[kept].start < R.loopEnd)
        ++kept;
    R.noteCount = kept;
    P = R;
}

// Squeezes or stretches the loop's notes while the loop itself keeps its length. Works on a copy,
// because the faster case can add notes while p is still being read.
void MonoPianoRoll::changeTempo(Phrase& p, bool faster)
{
    const float from = p.loopStart;
    const float L = p.loopEnd - p.loopStart;
    // Also catches a loop length that is NaN.
    if (!(L > 0.0f))
        return;
    Phrase out = p;
    out.noteCount = 0;
    auto place = [&](Note n) {
        // A note that would start after the loop, has no length or finds the phrase full is
        // dropped. Those placed later win over earlier ones they overlap.
        if (out.noteCount >= MaxNotes || n.start >= out.loopEnd || n.length <= 0.0f)
            return;
        int at = out.noteCount;
        out.notes[out.noteCount++] = n;
        sortNotes(out, at);
        resolveOverlaps(out, at);
    };
    const int keep = m_selected;
    for (int k = 0; k < p.noteCount; ++k) {
        Note n = p.notes[k];
        if (n.start < from) {
            place(n); // the lead-in before the loop stays as it is
            continue;
        }
        if (faster) {
            // Twice as fast: the loop plays twice in its own length.
            n.start = from + (n.start - from) * 0.5f;
            // In a loop from 0 to 8, a note at 2 of length 1 is placed at 1 and again at 5, both
            // with length 0.5.
            n.length *= 0.5f;
            place(n);
            n.start += L * 0.5f;
            place(n);
        } else {
            // Half as fast: the first half of the loop fills it.
            n.start = from + (n.start - from) * 2.0f;
            // In the same loop a note at 2 moves to 4 with length 2, while one at 5 would start at
            // 10 and is dropped by place().
            n.length *= 2.0f;
            place(n);
        }
    }
    m_selected = keep;
    p = out;
}
