// The slice sequencer's edits on the control side: a variation's edit history and its
// randomiser, slices added, moved and deleted, and the variation and slice edits from the screen.

#include "dsp/units/sequencers/SliceSequencer.h"

#include "dsp/content/ContentLoading.h"
#include "dsp/content/SampleAnalysis.h"
#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiFile.h"
#include "dsp/units/blocks/Groove.h"
#include "dsp/units/sequencers/ChunkBytes.h"
#include "dsp/units/sequencers/SliceSequencerDetail.h"
#include "dsp/units/sequencers/StepTiming.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzParameterType.h>

#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// A variation that plays the loop's slices in their own order: event k plays slice k.
bool isStraight(const SliceSequencer::Variation& v)
{
    if (v.numSlices <= 0)
        return false;
    for (int i = 0; i < v.numSlices; ++i)
        if (v.slices[i].slice != i)
            return false;
    return true;
}

// The randomiser's rows: which of shuffle, repeat and rhythm each take uses.
const bool kReorderRows[10][3] = {{false, false, true}, {false, true, true},  {false, true, true},
                                  {true, false, false}, {false, false, true}, {true, false, true},
                                  {false, true, true},  {true, true, false},  {false, false, true},
                                  {true, true, true}};

// The settings the randomiser varies, with the range each is stored in.
struct SettingRange
{
    size_t offset;
    float low;
    float high;
};
const SettingRange kSettings[5] = {
    {offsetof(SliceSequencer::Slice, level), 0.0f, 1.0f},
    {offsetof(SliceSequencer::Slice, pitch), -1.0f, 1.0f},
    {offsetof(SliceSequencer::Slice, filter), -1.0f, 1.0f},
    {offsetof(SliceSequencer::Slice, decay), 0.0f, 1.0f},
    {offsetof(SliceSequencer::Slice, pan), 0.0f, 1.0f},
};

} // namespace

// --- edits, their history and the randomiser (control side) ---------------------------------

void SliceSequencer::beginVariationEdit(int v)
{
    // Each change is an edit of its own; the state before it goes in untimed, so that a first
    // change is always a step of its own (an equal state, the usual case, stores nothing).
    ++m_editCounter;
    m_history[v]->push(&m_variations[v], SnapshotHistory::FirstStateGroup, v, true);
}

void SliceSequencer::endVariationEdit(int v, const Variation& result)
{
    if (&result != &m_variations[v])
        std::memcpy(&m_variations[v], &result, sizeof result);
    m_history[v]->push(&m_variations[v], m_editCounter, v);
    // An edit by hand makes a new pattern to draw takes from.
    if (v == m_edit) {
        m_randomBaseTaken.store(false);
        m_changed.fetch_or(kChangedView, std::memory_order_relaxed);
    }
    if (m_running && v == m_play)
        m_pendingRealign.store(true);
}

// What undo and redo restored into m_work becomes the edit variation.
void SliceSequencer::installWork()
{
    std::memcpy(&m_variations[m_edit], &m_work, sizeof m_work);
    m_randomBaseTaken.store(false);
    m_changed.fetch_or(kChangedView, std::memory_order_relaxed);
    if (m_running && m_edit == m_play)
        m_pendingRealign.store(true);
}

bool SliceSequencer::undoVariation()
{
    SnapshotHistory& h = *m_history[m_edit];
    // What changed since the last edit (a take still running) is kept as part of that edit.
    if (h.depth() == 0)
        h.push(&m_variations[m_edit], m_editCounter, m_edit);
    if (!h.undo(&m_work))
        return false;
    installWork();
    return true;
}

bool SliceSequencer::redoVariation()
{
    if (!m_history[m_edit]->redo(&m_work))
        return false;
    installWork();
    return true;
}

bool SliceSequencer::revertVariation()
{
    beginVariationEdit(m_edit);
    endVariationEdit(m_edit, m_reference[m_edit]);
    m_randomBaseTaken.store(false);
    return true;
}

bool SliceSequencer::addLoopSlice(const uint8_t* data)
{
    const float number = x7ReadFloat(data);
    const float at = x7ReadFloat(data + 4);
    if (!finite(number) || !finite(at) || number < 0.0f || number >= float(MaxSlices) || at < 0.0f)
        return false;
    const int slice = static_cast<int>(number);
    // The loop gained a slice: the variations that play it straight gain its event, the others
    // keep their sound by following the renumbering.
    for (int v = 0; v < NumVariations; ++v) {
        const Variation& w = m_variations[v];
        const bool straight = isStraight(w);
        // A full variation has no room for the event; renumbering alone would break it.
        if (straight && w.numSlices >= MaxSlices)
            continue;
        bool touched = false;
        std::memcpy(&m_work, &w, sizeof w);
        for (int i = 0; i < m_work.numSlices; ++i)
            if (m_work.slices[i].slice >= slice) {
                ++m_work.slices[i].slice;
                touched = true;
            }
        if (straight && slice <= m_work.numSlices && at < m_work.end) {
            for (int k = m_work.numSlices; k > slice; --k)
                m_work.slices[k] = m_work.slices[k - 1];
            Slice& e = m_work.slices[slice];
            std::memset(&e, 0, sizeof e);
            e.position = at;
            e.slice = slice;
            e.carried = m_sliceTags[slice];
            e.level = DefaultLevel;
            e.filter = 1.0f;
            e.decay = 1.0f;
            e.pan = 0.5f;
            ++m_work.numSlices;
            sortByPosition(m_work.slices, m_work.numSlices);
            touched = true;
        }
        if (touched) {
            beginVariationEdit(v);
            endVariationEdit(v, m_work);
        }
    }
    return true;
}

bool SliceSequencer::moveSlice(const uint8_t* data, int size)
{
    if (!data || size != 8)
        return false;
    const float number = x7ReadFloat(data);
    const float to = x7ReadFloat(data + 4);
    if (!finite(number) || !finite(to) || number < 0.0f || number >= float(MaxSlices) || to < 0.0f)
        return false;
    const int slice = static_cast<int>(number);
    // The slice's start moved in the loop: the variations that play the loop as it is follow it,
    // as long as the move is a nudge and not a different beat.
    for (int v = 0; v < NumVariations; ++v) {
        Variation& w = m_variations[v];
        if (!isStraight(w) || slice >= w.numSlices || to >= w.end)
            continue;
        if (std::fabs(double(to) - double(w.slices[slice].position)) >= 0.25)
            continue;
        beginVariationEdit(v);
        std::memcpy(&m_work, &w, sizeof w);
        m_work.slices[slice].position = to;
        sortByPosition(m_work.slices, m_work.numSlices);
        endVariationEdit(v, m_work);
    }
    return true;
}

double SliceSequencer::editRandom()
{
    // xorshift32: the control side's own generator, apart from the audio side's groove.
    uint32_t x = m_editRandom;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    m_editRandom = x;
    return double(x >> 8) / 16777216.0;
}

void SliceSequencer::shuffle(Variation& w, const Variation& reference, double d2)
{
    const double referenceGap = tightestGap(reference.slices, reference.numSlices);
    const int bars = static_cast<int>((double(reference.end) + 0.1) / 4.0);
    // A shuffle that crowds the slices, throws the first one far off or hardly moves anything
    // is drawn again; after that many tries the pattern keeps its order.
    for (int attempt = 0; attempt < 24; ++attempt) {
        std::memcpy(&w, &reference, sizeof w);
        const int passes = static_cast<int>((0.5 + 2.5 * d2) * editRandom()) + 1;
        double moved = 0.0;
        for (int pass = 0; pass < passes; ++pass) {
            const double width = 2.0 * editRandom();
            const double r2 = editRandom(), r3 = editRandom();
            for (int x = 0; x < bars; ++x) {
                const double a = 4.0 * x + r2 * (2.0 - width);
                const double b = 4.0 * x + 2.0 + r3 * (2.0 - width);
                const double shift = (b - a) - std::fmod(b - a, 0.5);
                for (int i = 0; i < w.numSlices; ++i) {
                    const double p = w.slices[i].position;
                    double to = p;
                    if (p >= a && p <= a + width)
                        to = p + shift;
                    else if (p >= b && p <= b + width)
                        to = p - shift;
                    if (to != p && to >= 0.0 && to < w.end) {
                        w.slices[i].position = static_cast<float>(to);
                        moved += std::fabs(shift);
                    }
                }
            }
            sortByPosition(w.slices, w.numSlices);
        }
        for (int i = 0; i < w.numSlices; ++i)
            if (editRandom() > 0.2)
                w.slices[i].slice = reference.slices[i].slice;
        const double firstMove =
            w.numSlices > 0 ? std::fabs(double(w.slices[0].position) - double(reference.slices[0].position))
                            : 0.0;
        const bool nearStart = w.numSlices > 0 && w.slices[0].position - reference.start <= 1.0f;
        if (tightestGap(w.slices, w.numSlices) >= 0.7 * referenceGap && (firstMove <= 1.0 || nearStart) &&
            moved >= 0.6)
            return;
    }
    std::memcpy(&w, &reference, sizeof w);
}

void SliceSequencer::randomiseSettings(Variation& w, double depth)
{
    for (int k = 0; k < 5; ++k) {
        if (!m_randSwitch[k])
            continue;
        const SettingRange& r = kSettings[k];
        for (int i = 0; i < w.numSlices; ++i) {
            float value;
            uint8_t* field = reinterpret_cast<uint8_t*>(&w.slices[i]) + r.offset;
            std::memcpy(&value, field, 4);
            double v = (double(value) - r.low) / (r.high - r.low);
            v = v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
            const double s = 2.0 * editRandom() - 1.0;
            v = s >= 0.0 ? v + s * depth * (1.0 - v) : v + v * s * depth;
            value = static_cast<float>(r.low + v * (r.high - r.low));
            std::memcpy(field, &value, 4);
        }
    }
    if (!m_randSwitch[5])
        return;
    bool decided[MaxSlices] = {};
    for (int i = 0; i < w.numSlices; ++i) {
        if (decided[i])
            continue;
        const double s = 2.0 * editRandom() - 1.0;
        const bool reversed = s > 1.0 - depth;
        auto apply = [&](int k) {
            w.slices[k].flags = reversed ? (w.slices[k].flags | Reversed) : (w.slices[k].flags & ~Reversed);
            decided[k] = true;
        };
        apply(i);
        if (s <= -0.6)
            continue;
        // The same place in the other bars turns with it, so the figure stays a figure.
        const double place = x7PositiveMod(w.slices[i].position - 0.05, 4.0);
        for (int k = i + 1; k < w.numSlices; ++k) {
            const double d = x7PositiveMod(w.slices[k].position, 4.0) - place;
            if (d >= 0.0 && d <= 0.1)
                apply(k);
        }
    }
}

bool SliceSequencer::randomiseVariation()
{
    const Variation& current = m_variations[m_edit];
    if (current.numSlices <= 0)
        return true;
    if (!m_randomBaseTaken.load()) {
        std::memcpy(&m_randomBase, &current, sizeof current);
        m_randomBaseTaken.store(true);
    }
    beginVariationEdit(m_edit);
    Variation& w = m_work;
    std::memcpy(&w, &current, sizeof w);
    const double depth = m_randDepth < 0.0f ? 0.0 : m_randDepth > 1.0f ? 1.0 : m_randDepth;
    const double d2 = depth * depth;
    if (m_randReorder && depth > 0.0) {
        const bool* row = kReorderRows[m_reorderCounter];
        // Two takes in three start over from the pattern as it was, the third builds on the last.
        if (m_reorderCounter % 3 != 0)
            std::memcpy(&w, &m_randomBase, sizeof w);
        m_reorderCounter = (m_reorderCounter + 1) % 10;
        const int n = w.numSlices;
        if (row[0]) {
            std::memcpy(&m_shuffleFrom, &w, sizeof w);
            shuffle(w, m_shuffleFrom, d2);
        } else {
            // Slices drift back towards the order of the pattern the DJ made.
            for (int i = 0; i < n && i < m_randomBase.numSlices; ++i)
                if (editRandom() > 0.2)
                    w.slices[i].slice = m_randomBase.slices[i].slice;
        }
        if (row[1])
            for (int i = 1; i < n; ++i) {
                const double r = editRandom();
                if (r > 0.99 - 0.4 * d2) {
                    w.slices[i].slice = w.slices[i - 1].slice;
                    if (r > 0.99 - 0.15 * d2 && i + 1 < n)
                        w.slices[i + 1].slice = w.slices[i].slice;
                }
            }
        if (row[2])
            for (int i = 0; i < n; ++i) {
                if (editRandom() <= 0.95 - 0.3 * d2)
                    continue;
                auto gapAfter = [&](int e) {
                    return e + 1 < n ? double(w.slices[e + 1].position) - double(w.slices[e].position)
                                     : x7PositiveMod(16.0 - w.slices[e].position, 4.0);
                };
                const double g = gapAfter(i);
                int k = static_cast<int>((n - 0.1) * editRandom());
                // A wild take looks for a slice that fits the gap it lands in.
                for (int tries = 0; depth >= 0.7 && gapAfter(k) > 1.3 * g && tries < 16; ++tries)
                    k = static_cast<int>((n - 0.1) * editRandom());
                const int32_t slice = w.slices[k].slice;
                w.slices[i].slice = slice;
                const double position = w.slices[i].position;
                const double threshold = x7PositiveMod(position, 4.0) > 3.3 ? 0.92 : 0.85;
                if (editRandom() > threshold) {
                    const double p = x7PositiveMod(position - 0.05, 4.0);
                    for (int e = 0; e < n; ++e) {
                        const double q = x7PositiveMod(w.slices[e].position, 4.0);
                        if (q > p && q < p + g)
                            w.slices[e].slice = slice;
                    }
                }
            }
    }
    randomiseSettings(w, depth);
    endVariationEdit(m_edit, w);
    m_randomBaseTaken.store(true);
    return true;
}

// --- variation and slice edits from the screen (control side) ------------------------------

bool SliceSequencer::setRecording(bool on)
{
    ++m_takes;
    const bool was = m_recording.exchange(on);
    if (wzObserver* o = observer())
        o->notify(this, 5, static_cast<int>(x7Tag("tran")), 0.0f, 0, 0);
    if (on) {
        if (!was)
            m_erasing = false;
        // The take goes into the played variation (the editor is switched to it below): it is
        // one step of that variation's history, opened and closed there.
        m_takeVariation = m_play;
        beginVariationEdit(m_takeVariation);
    } else {
        if (m_running && !m_latch)
            m_pendingStop.store(true);
        if (was)
            m_history[m_takeVariation]->push(&m_variations[m_takeVariation], m_editCounter, m_takeVariation);
    }
    if (m_play != m_edit) {
        const wzParameterType* type = UnitTables::SliceSequencer.rows[11].type;
        setParameterValue(11, type ? type->fromIndex(m_play) : m_play / 11.0f);
    }
    return true;
}

bool SliceSequencer::triggerVariation(const uint8_t* data, int size)
{
    int w = m_lastTriggered.load();
    if (data && size >= 4) {
        const float v = x7ReadFloat(data);
        if (!finite(v))
            return true;
        const wzParameterType* type = UnitTables::SliceSequencer.rows[11].type;
        w = type ? type->toIndex(v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v) : int(v * 11.0f + 0.5f);
        w = w < 0 ? 0 : w >= NumVariations ? NumVariations - 1 : w;
    }
    m_lastTriggered = w;
    m_pendingVariation.store(w);
    m_pendingStart.store(true);
    if (m_recording.load())
        setRecording(false);
    return true;
}

bool SliceSequencer::copyVariation()
{
    std::memcpy(&m_clipboard, &m_variations[m_edit], sizeof m_clipboard);
    return true;
}

bool SliceSequencer::pasteVariation()
{
    // An empty clipboard would wipe the variation for nothing.
    if (m_clipboard.numSlices <= 0)
        return true;
    beginVariationEdit(m_edit);
    endVariationEdit(m_edit, m_clipboard);
    return true;
}

bool SliceSequencer::clearVariation()
{
    emptyVariation(m_work);
    beginVariationEdit(m_edit);
    endVariationEdit(m_edit, m_work);
    if (m_edit == m_play && m_running)
        m_pendingStop.store(true);
    return true;
}

bool SliceSequencer::deleteLoopSlice(const uint8_t* data, int size)
{
    if (!data || size != 4)
        return false;
    const int32_t slice = x7ReadInt32(data);
    if (slice < 0 || slice >= MaxSlices)
        return false;
    // The loop lost a slice: its events go from every variation and the slices after it move
    // down, so that each event keeps the sound it had.
    for (int v = 0; v < NumVariations; ++v) {
        const Variation& w = m_variations[v];
        bool touched = false;
        m_work.numSlices = 0;
        m_work.end = w.end;
        m_work.start = w.start;
        for (int i = 0; i < w.numSlices; ++i) {
            Slice e = w.slices[i];
            if (e.slice == slice) {
                touched = true;
                continue;
            }
            if (e.slice > slice) {
                --e.slice;
                touched = true;
            }
            m_work.slices[m_work.numSlices++] = e;
        }
        if (touched) {
            beginVariationEdit(v);
            endVariationEdit(v, m_work);
        }
    }
    if (slice + 1 < MaxSlices)
        std::memmove(m_sliceTags + slice, m_sliceTags + slice + 1, size_t(MaxSlices - slice - 1));
    m_sliceTags[MaxSlices - 1] = 0;
    return true;
}

namespace {

float* settingOf(SliceSequencer::Slice& s, int which)
{
    switch (which) {
    case 0:
        return &s.level;
    case 1:
        return &s.pitch;
    case 2:
        return &s.filter;
    case 3:
        return &s.decay;
    case 4:
        return &s.pan;
    default:
        return nullptr;
    }
}

// The stored range of a setting: pitch and filter are signed, the others 0..1.
float lowOf(int which)
{
    return which == 1 || which == 2 ? -1.0f : 0.0f;
}

float defaultOf(int which)
{
    return which == 0 ? SliceSequencer::DefaultLevel : which == 1 ? 0.0f : which == 4 ? 0.5f : 1.0f;
}

} // namespace

bool SliceSequencer::setSliceSetting(Variation& w, int index, float value, int32_t options)
{
    if (index < 0 || index >= w.numSlices || !finite(value))
        return false;
    const int which = m_viewParam;
    const bool all = options & 1;
    const int from = all ? 0 : index, to = all ? w.numSlices : index + 1;
    value = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
    const bool rose = value > m_lastSettingValue;
    m_lastSettingValue = value;
    if (which == 5) {
        const bool on = (options & 4) ? false : value > 0.5f;
        for (int i = from; i < to; ++i)
            w.slices[i].flags = on ? (w.slices[i].flags | Reversed) : (w.slices[i].flags & ~Reversed);
        return true;
    }
    const float low = lowOf(which);
    if (options & 4) {
        for (int i = from; i < to; ++i)
            *settingOf(w.slices[i], which) = defaultOf(which);
        return true;
    }
    const float target = low < 0.0f ? 2.0f * (value - 0.5f) : value;
    const float current = *settingOf(w.slices[index], which);
    const float delta = (options & 2) ? (rose ? 0.01f : -0.01f) : target - current;
    for (int i = from; i < to; ++i) {
        float& x = *settingOf(w.slices[i], which);
        const float y = (finite(x) ? x : defaultOf(which)) + delta;
        x = y < low ? low : y > 1.0f ? 1.0f : y;
    }
    return true;
}

bool SliceSequencer::resetSettings(Variation& w, int which)
{
    // 1 all, 2 the shown one, 3 level, 4 pitch and filter, 6 decay, 7 pan, 8 reverse.
    const auto reset = [&w](int k) {
        for (int i = 0; i < w.numSlices; ++i) {
            if (k == 5)
                w.slices[i].flags &= ~Reversed;
            else
                *settingOf(w.slices[i], k) = defaultOf(k);
        }
    };
    switch (which) {
    case 1:
        for (int k = 0; k <= 5; ++k)
            reset(k);
        return true;
    case 2:
        reset(m_viewParam);
        return true;
    case 3:
        reset(0);
        return true;
    case 4:
        reset(1);
        reset(2);
        return true;
    case 6:
        reset(3);
        return true;
    case 7:
        reset(4);
        return true;
    case 8:
        reset(5);
        return true;
    default:
        return false;
    }
}

bool SliceSequencer::extendVariation(Variation& w)
{
    const float loop = w.end - w.start;
    const float end = w.end + loop;
    if (2 * w.numSlices > MaxSlices || loop <= 0.0f || end < 4.0f || end > 16.0f)
        return false;
    // The looped part is played once more after the end.
    const int n = w.numSlices;
    for (int i = 0; i < n; ++i)
        if (w.slices[i].position >= w.start - 0.01f && w.slices[i].position < w.end) {
            Slice e = w.slices[i];
            e.position += loop;
            w.slices[w.numSlices++] = e;
        }
    w.end = end;
    sortByPosition(w.slices, w.numSlices);
    return true;
}

bool SliceSequencer::editSlices(const uint8_t* data, int size)
{
    if (!data || size < 20)
        return false;
    const int32_t command = x7ReadInt32(data);
    const int32_t index = x7ReadInt32(data + 4);
    const float value = x7ReadFloat(data + 8);
    const int32_t argument = x7ReadInt32(data + 12);
    const int32_t options = x7ReadInt32(data + 16);
    const Variation& v = m_variations[m_edit];
    const bool valid = index >= 0 && index < v.numSlices;
    std::memcpy(&m_work, &v, sizeof m_work);
    Variation& w = m_work;
    const double grid = m_editGrid;
    const auto snap = [grid](double x) { return grid > 0.0 ? std::floor(x / grid + 0.5) * grid : x; };
    bool changed = false;
    switch (command) {
    case 0:
        if (valid) {
            m_dragIndex = index;
            m_dragPosition = v.slices[index].position;
            m_dragSlice = v.slices[index].slice;
        }
        return true;
    case 1: {
        const int i = m_dragIndex;
        if (i < 0 || i >= w.numSlices || !finite(value) || argument < 0 || argument >= MaxSlices)
            return true;
        double p = double(m_dragPosition) + value;
        p = p < 0.0 ? 0.0 : p > 15.95 ? 15.95 : p;
        const double old = w.slices[i].position;
        const bool sliceChanged = argument != w.slices[i].slice;
        if (!(options & 2) && grid > 0.0) {
            // A drag snaps to the edit grid, and a hair's move leaves the slice where it was.
            const double snapped = snap(p);
            p = std::fabs(snapped - old) > std::fmax(grid / 2.0, 0.1) || sliceChanged ? snapped : old;
        }
        Slice e = w.slices[i];
        e.slice = argument;
        e.position = static_cast<float>(p);
        // Out, then in again at its place in time, following the dragged event.
        for (int k = i; k + 1 < w.numSlices; ++k)
            w.slices[k] = w.slices[k + 1];
        int at = w.numSlices - 1;
        while (at > 0 && w.slices[at - 1].position > e.position) {
            w.slices[at] = w.slices[at - 1];
            --at;
        }
        w.slices[at] = e;
        m_dragIndex = at;
        changed = true;
        break;
    }
    case 3:
        changed = setSliceSetting(w, index, value, options);
        break;
    case 4: {
        if (!finite(value) || value < 0.0f || value > w.end - 0.05f || argument < 0 || argument >= MaxSlices)
            return true;
        const double p = snap(value);
        const double tolerance = std::fmax(grid / 2.0, 0.02);
        // An event already at that place is replaced.
        int kept = 0;
        for (int i = 0; i < w.numSlices; ++i)
            if (std::fabs(double(w.slices[i].position) - p) > tolerance)
                w.slices[kept++] = w.slices[i];
        w.numSlices = kept;
        if (w.numSlices >= MaxSlices)
            return true;
        Slice e = defaultSlice(argument);
        e.position = static_cast<float>(p);
        e.carried = m_sliceTags[argument];
        w.slices[w.numSlices++] = e;
        sortByPosition(w.slices, w.numSlices);
        changed = true;
        break;
    }
    case 5:
        if (!valid)
            return true;
        for (int k = index; k + 1 < w.numSlices; ++k)
            w.slices[k] = w.slices[k + 1];
        --w.numSlices;
        changed = true;
        break;
    case 6:
        if (valid)
            m_pendingAuditionSlice.store(v.slices[index].slice);
        return true;
    case 7:
        if (index >= 0 && index < MaxSlices)
            m_pendingAuditionSlice.store(index);
        return true;
    case 9:
        if (index == 0)
            return revertVariation();
        changed = index == 9 ? extendVariation(w) : resetSettings(w, index);
        break;
    case 10:
        if (!valid)
            return true;
        w.slices[index].flags ^= Muted;
        changed = true;
        break;
    case 11:
    case 12: {
        if (!finite(value))
            return true;
        const float x = (value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value) * 16.0f;
        if (command == 11) {
            // Below 0.1 beat the loop starts from the beginning, as a stored one does.
            if (x >= w.end)
                return true;
            w.start = x < 0.1f ? 0.0f : x;
        } else {
            if (x <= w.start || x < 0.25f)
                return true;
            w.end = x;
        }
        changed = true;
        break;
    }
    case 13: // the end of a gesture: every step was recorded as it came
        return true;
    default:
        return true;
    }
    if (changed) {
        beginVariationEdit(m_edit);
        endVariationEdit(m_edit, w);
    }
    return true;
}
