/*
 * Turns held keys into a looping chain of slice events with one event waiting at a time. Locating
 * picks the first slice at or after a loop position and queues it; when it falls due it is sent
 * on, and the next one is queued. The chain rests on two shared values, the position in beats and
 * the index of the waiting slice, which have to move together when the loop wraps. Parameter
 * changes, edits and play or stop messages mostly just raise atomic flags, which the next audio
 * block takes up before it renders. Edits change the working variations, while the backups keep
 * them as last loaded.
 */
#include "dsp/units/sequencers/RexPlayer.h"

#include "dsp/units/sequencers/ChunkBytes.h"
#include "dsp/units/sequencers/StepTiming.h"
#include "dsp/content/ContentLoading.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/blocks/Groove.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

const double kSpeeds[3] = {0.5, 1.0, 2.0};
// A loop key is one at or above the split, so 0 makes the whole keyboard play the loop and 128
// leaves no key for it.
const int kSplits[8] = {0, 24, 36, 48, 60, 72, 84, 128};
const double kSwingUnits[4] = {0.125, 0.25, 0.5, 1.0};
const double kGrids[4] = {0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0};

// Clamps to the table's range, so the result can index the constant arrays directly; a parameter
// without a type gives entry 0.
int indexOf(int parameter, float v, int count)
{
    const wzParameterType* type = UnitTables::RexPlayer.rows[parameter].type;
    const int i = type ? type->toIndex(v) : 0;
    return i < 0 ? 0 : i >= count ? count - 1 : i;
}

// Names the slice a trigger plays by its number + 1 (0: none, the note decides).
void markSlice(uint8_t* event)
{
    // Note 24 gives number 1 and note 30 gives 7, while a note below 24 gives 0. The event buffer
    // needs at least 40 bytes, since the number is written at offset 36.
    const int note = event[1];
    const int32_t number =
        note >= RexPlayer::FirstSliceNote && note < 128 ? note - RexPlayer::FirstSliceNote + 1 : 0;
    std::memcpy(event + RexPlayer::SliceNumberAt, &number, 4);
}

} // namespace

RexPlayer::RexPlayer(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPartArp(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::RexPlayer);
    std::memset(m_variations, 0, sizeof m_variations);
    std::memset(m_backups, 0, sizeof m_backups);
    if (X7Patch* patch = x7PatchOf(parent))
        m_cache = patch->contentCache();
    std::memset(&m_clipboard, 0, sizeof m_clipboard);
    // Has to come before the parameters are applied: the variation and length parameters work out
    // the loop length from these values.
    for (float& l : m_ownLength)
        l = 4.0f;
    // Writing every parameter back to itself runs the switch in setParameterValue, which brings
    // the derived members into line with the stored values.
    for (int i = 0; i <= 11; ++i)
        setParameterValue(i, getParameterValue(i));
    readStream();
}

void RexPlayer::readStream()
{
    wzStreamInfo* info = streamInfo();
    // Without a running tempo the earlier values stay, at first 22050 samples per beat. The
    // negated test also turns away a NaN.
    if (!info || !(info->beatsPerSample() > 0.0))
        return;
    if (info->sampleRate() > 0.0f)
        m_sampleRate = info->sampleRate();
    // Speed is folded into the beat scale, so the rest of the player counts in loop beats: at
    // speed 2, 22050 samples per beat become 11025 and the loop runs twice as fast.
    m_samplesPerBeat = info->samplesPerBeat() / m_speed;
    m_beatsPerSample = info->beatsPerSample() * m_speed;
    m_beatsPerBar = x7FoldBar(info->barLength(), m_beatsPerBar);
}

void RexPlayer::updateLoopLength()
{
    const double own = m_ownLength[m_current];
    // The bar setting can shorten a loop but not stretch it, and 0 means the loop's own length.
    // With 4-beat bars and a setting of 2, a 16-beat loop plays 8 beats and a 4-beat loop still
    // plays 4.
    m_loopLength = m_lengthBars > 0 ? std::fmin(own, m_lengthBars * m_beatsPerBar) : own;
}

double RexPlayer::slicePosition(const Slice& s) const
{
    double x = s.position;
    // The position is pulled towards the nearest grid line by the depth, and swing is then taken
    // from the moved position. On a 0.25 grid, 1.1 has its line at 1.0, so depth 0.5 gives 1.05.
    // The threshold also keeps the division away from zero.
    if (m_quantizeGrid >= 0.1) {
        const double line = std::floor(x / m_quantizeGrid + 0.5) * m_quantizeGrid;
        x += m_quantizeDepth * (line - x);
    }
    return x + m_swingDepth * x7SwingOffset(x, m_swingUnit);
}

void RexPlayer::setParameterValue(int index, float v)
{
    wzDSP::setParameterValue(index, v);
    // Read back so that the derived members follow the value the base holds rather than the
    // argument.
    v = getParameterValue(index);
    switch (index) {
    case 0:
        m_latch = v > 0.5f;
        // With latch off a loop needs a held key, so one that was running on latch alone is
        // stopped at the next block.
        if (!m_latch && m_running && m_held.count == 0)
            m_pendingStop.store(true);
        break;
    case 1:
        m_speed = kSpeeds[indexOf(index, v, 3)];
        readStream();
        // The waiting event was timed with the old beat scale and has to be queued again.
        m_pendingRelocate.store(true);
        break;
    case 2:
        m_splitNote = kSplits[indexOf(index, v, 8)];
        break;
    case 3:
        m_keytrack = v;
        break;
    case 4:
        m_retrigger = v > 0.5f;
        break;
    case 5:
        // No relocation here: the slice already waiting keeps its time, and the new depth counts
        // from the next one queued.
        m_swingDepth = v;
        break;
    case 6:
        m_swingUnit = kSwingUnits[indexOf(index, v, 4)];
        break;
    case 7:
        // The loop length depends on the chosen variation, and the slice index may not fit the new
        // one, hence both steps that follow.
        m_current = indexOf(index, v, NumVariations);
        updateLoopLength();
        m_pendingRelocate.store(true);
        break;
    case 8:
        m_quantizeDepth = v;
        break;
    case 9:
        m_quantizeGrid = kGrids[indexOf(index, v, 4)];
        m_pendingRelocate.store(true);
        break;
    case 10:
        m_hostSync = indexOf(index, v, 2);
        break;
    case 11:
        m_lengthBars = indexOf(index, v, 5);
        updateLoopLength();
        m_pendingRelocate.store(true);
        break;
    default:
        break;
    }
}

bool RexPlayer::setChunk(uint32_t id, const void* data, int size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (id >= 12 && id <= 15) {
        if (!bytes || size < 8)
            return false;
        const int index = static_cast<int>(id - 12);
        // Built in a zeroed scratch buffer and copied over whole, so slots past the count hold
        // zeros instead of slices of the previous loop.
        Variation& scratch = *reinterpret_cast<Variation*>(m_chunk);
        std::memset(&scratch, 0, sizeof scratch);
        int32_t count = x7ReadInt32(bytes);
        // The stored count is not taken on its word: a chunk of 88 bytes has room for (88 - 8) /
        // 40 = 2 slices, so a count of 5 is cut to 2.
        const int fits = (size - 8) / 40;
        count = count < 0 ? 0 : count > MaxSlices ? MaxSlices : count;
        count = count > fits ? fits : count;
        std::memcpy(&scratch.length, bytes + 4, 4);
        int kept = 0;
        float last = 0.0f;
        for (int i = 0; i < count; ++i) {
            Slice s;
            std::memcpy(&s, bytes + 8 + i * 40, sizeof s);
            // Slices with an unusable position are dropped and the rest close up, so the count can
            // end below the stored one.
            if (!std::isfinite(s.position) || s.position < 0.0f || s.position > 256.0f)
                continue;
            last = std::fmax(last, s.position);
            scratch.slices[kept++] = s;
        }
        scratch.count = kept;
        // The loop's own length as stored; an unusable one is taken as the whole beats up to
        // past its last slice.
        const float stored = scratch.length;
        // A stored length of 0 with the last slice at 3.5 becomes 4, and with the last slice at
        // 4.0 becomes 5, so the loop always ends after its last slice. With no slices it is 4.
        m_ownLength[index] = std::isfinite(stored) && stored > last && stored <= 256.0f ? stored
                             : kept > 0 ? std::floor(last) + 1.0f
                                        : 4.0f;
        scratch.length = m_ownLength[index];
        std::memcpy(&m_variations[index], &scratch, sizeof scratch);
        // The backup is renewed along with the variation, so revert and the randomiser go back to
        // this load.
        std::memcpy(&m_backups[index], &scratch, sizeof scratch);
        updateLoopLength();
        if (index == m_current)
            m_pendingRelocate.store(true);
        return true;
    }
    if (id >= 16 && id <= 19) {
        char* name = m_names[id - 16];
        // Reads at most 127 bytes, which leaves room for the terminator, and does not rely on the
        // data having one. Null or empty data clears the name.
        const size_t n = bytes && size > 0 ? strnlen(reinterpret_cast<const char*>(bytes),
                                                     size < NameSize ? size : NameSize - 1)
                                           : 0;
        if (n > 0)
            std::memcpy(name, bytes, n);
        name[n] = 0;
        return true;
    }
    switch (id) {
    case 23:
        std::memcpy(&m_variations[m_current], &m_backups[m_current], sizeof(Variation));
        m_pendingRelocate.store(true);
        return true;
    case 24:
        std::memcpy(&m_clipboard, &m_variations[m_current], sizeof(Variation));
        return true;
    case 25:
        // An empty clipboard would wipe the variation for nothing.
        if (m_clipboard.count > 0) {
            std::memcpy(&m_variations[m_current], &m_clipboard, sizeof(Variation));
            m_pendingRelocate.store(true);
        }
        return true;
    case 26:
        return editStep(bytes, size);
    case 20:
        importLoop(bytes, size);
        return true;
    case 22:
        return randomise();
    case x7Tag("play"):
        // Starting and stopping send events, so they are left to process() instead of being done
        // in this call.
        m_pendingStart.store(true);
        return true;
    case x7Tag("stop"):
    case x7Tag("X7zz"):
        m_pendingStop.store(true);
        return true;
    default:
        return X7MidiPartArp::setChunk(id, data, size);
    }
}

namespace {

// Which of shuffle, repeat and rhythm each take uses, as the slice sequencer's randomiser.
const bool kReorderRows[10][3] = {{false, false, true}, {false, true, true},  {false, true, true},
                                  {true, false, false}, {false, false, true}, {true, false, true},
                                  {false, true, true},  {true, true, false},  {false, false, true},
                                  {true, true, true}};

} // namespace

double RexPlayer::editRandom()
{
    // A xorshift generator: a state of 0 would stay 0 for good, which is why seeding replaces 0 by
    // 1. The upper 24 bits divided by 2^24 give a value from 0 up to but not including 1.
    uint32_t x = m_editRandom;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    m_editRandom = x;
    return double(x >> 8) / 16777216.0;
}

void RexPlayer::shuffle(Variation& w, const Variation& from)
{
    const double fromGap = tightestGap(from.slices, from.count);
    // Counts whole 4-beat bars, with 0.1 of slack for a length just short of one: 3.95 still
    // counts as 1. A 3-beat loop has 0 bars, so nothing moves and it comes out unchanged.
    const int bars = static_cast<int>((double(from.length) + 0.1) / 4.0);
    // A shuffle that crowds the steps or hardly moves anything is drawn again; after that many
    // tries the loop keeps its order.
    for (int attempt = 0; attempt < 24; ++attempt) {
        // Each try starts again from the source, so the two arguments must not be the same object.
        std::memcpy(&w, &from, sizeof w);
        const int passes = static_cast<int>(1.5 * editRandom()) + 1;
        double moved = 0.0;
        for (int pass = 0; pass < passes; ++pass) {
            const double width = 2.0 * editRandom();
            const double r2 = editRandom(), r3 = editRandom();
            for (int x = 0; x < bars; ++x) {
                // One window lies in the first half of the bar and the other in the second, so
                // they cannot overlap. The draws are made once per pass, which makes every bar
                // swap the same stretches.
                const double a = 4.0 * x + r2 * (2.0 - width);
                const double b = 4.0 * x + 2.0 + r3 * (2.0 - width);
                // Rounding the distance down to half beats keeps the slices on the groove. With a
                // = 0.5, b = 2.8 and width 1 the shift is 2.0, so a slice at 1.0 goes to 3.0 and
                // one at 3.0 goes to 1.0.
                const double shift = (b - a) - std::fmod(b - a, 0.5);
                for (int i = 0; i < w.count; ++i) {
                    const double p = w.slices[i].position;
                    const double to = p >= a && p <= a + width   ? p + shift
                                      : p >= b && p <= b + width ? p - shift
                                                                 : p;
                    if (to != p && to >= 0.0 && to < w.length) {
                        w.slices[i].position = static_cast<float>(to);
                        moved += std::fabs(shift);
                    }
                }
            }
            // The next pass, the gap test and playback all go through the slices in time order.
            sortByPosition(w.slices, w.count);
        }
        // Most steps take the loop's own slice of their place again.
        for (int i = 0; i < w.count; ++i)
            if (editRandom() > 0.2)
                w.slices[i].kind[1] = from.slices[i].kind[1];
        if (tightestGap(w.slices, w.count) >= 0.7 * fromGap && moved >= 0.6)
            return;
    }
    std::memcpy(&w, &from, sizeof w);
}

bool RexPlayer::randomise()
{
    Variation& w = m_work;
    const Variation& base = m_backups[m_current];
    std::memcpy(&w, &m_variations[m_current], sizeof w);
    // An empty variation returns before the counter moves, so no take is used up.
    if (w.count <= 0)
        return true;
    const bool* row = kReorderRows[m_reorderCounter];
    // Two takes in three start over from the loop as loaded, the third builds on the last.
    if (m_reorderCounter % 3 != 0 && base.count > 0)
        std::memcpy(&w, &base, sizeof w);
    m_reorderCounter = (m_reorderCounter + 1) % 10;
    // Read after the backup may have been copied in, since its count can differ from the edited
    // variation's.
    const int n = w.count;
    if (row[0]) {
        static_assert(sizeof(Variation) <= sizeof(m_chunk), "the shuffle's source fits the buffer");
        // shuffle() overwrites its target from the source on each try, so it needs a copy outside
        // the work variation.
        std::memcpy(m_chunk, &w, sizeof w);
        shuffle(w, *reinterpret_cast<const Variation*>(m_chunk));
    }
    // Starts at 1 because a step repeats the one before it. About one step in twenty does so, and
    // above 0.98 the step after it joins in, for three alike in a row.
    if (row[1])
        for (int i = 1; i < n; ++i) {
            const double r = editRandom();
            if (r > 0.95) {
                w.slices[i].kind[1] = w.slices[i - 1].kind[1];
                if (r > 0.98 && i + 1 < n)
                    w.slices[i + 1].kind[1] = w.slices[i].kind[1];
            }
        }
    if (row[2])
        for (int i = 0; i < n; ++i) {
            if (editRandom() <= 0.8)
                continue;
            // Taking 0.1 off keeps the index below n: with 16 slices the largest result is 15,
            // with a single slice it is 0.
            const int k = static_cast<int>((n - 0.1) * editRandom());
            const uint8_t note = w.slices[k].kind[1];
            w.slices[i].kind[1] = note;
            const double position = w.slices[i].position;
            // Sometimes the new note is also given to steps at the same place in other bars: a 15%
            // chance, or 8% in the last 0.7 beats of a bar. For a step at 5.0 the window runs from
            // 0.95 to 1.05 within the bar, so steps at 1.0 and 9.0 follow.
            if (editRandom() > (x7PositiveMod(position, 4.0) > 3.3 ? 0.92 : 0.85)) {
                const double p = x7PositiveMod(position - 0.05, 4.0);
                for (int e = 0; e < n; ++e) {
                    const double q = x7PositiveMod(w.slices[e].position, 4.0);
                    if (q > p && q < p + 0.1)
                        w.slices[e].kind[1] = note;
                }
            }
        }
    std::memcpy(&m_variations[m_current], &w, sizeof w);
    m_pendingRelocate.store(true);
    return true;
}

bool RexPlayer::importLoop(const uint8_t* path, int size)
{
    if (!path || size <= 0 || !m_cache)
        return false;
    // The length is bounded by the chunk size, so the path need not be terminated.
    const std::string file(reinterpret_cast<const char*>(path),
                           strnlen(reinterpret_cast<const char*>(path), static_cast<size_t>(size)));
    X7ContentItem* item = file.empty() ? nullptr : content::load(m_cache, file.c_str(), true, false);
    if (!item)
        return false;
    // Only the loop's timing is kept: one step per slice, each playing its own slice.
    Sample* sample = item->isSample ? static_cast<Sample*>(item) : nullptr;
    const int n = sample ? sample->markerCount : 0;
    // A usable loop has one marker more than it has slices; the extra one marks the end, and its
    // beat is the loop's length. With at most 92 slices the notes stop at 115, inside the MIDI
    // range.
    const bool sliced =
        sample && n > 0 && n <= MaxSlices && static_cast<int>(sample->markers.size()) == n + 1;
    double length = sliced ? sample->markers[static_cast<size_t>(n)].beat : 0.0;
    bool usable = sliced && std::isfinite(length) && length > 0.0 && length <= 256.0;
    Variation& v = *reinterpret_cast<Variation*>(m_chunk);
    std::memset(&v, 0, sizeof v);
    for (int k = 0; usable && k < n; ++k) {
        const double p = sample->markers[static_cast<size_t>(k)].beat;
        if (!std::isfinite(p) || p < 0.0 || p > length) {
            usable = false;
            break;
        }
        Slice& s = v.slices[k];
        s.kind[0] = PartEvent::kEventSliceTrigger;
        s.kind[1] = static_cast<uint8_t>(k + 24);
        s.kind[2] = 100;
        s.position = static_cast<float>(p);
    }
    // The markers belong to the item, so everything needed from them is taken before this point,
    // and the item is released on the failing path too.
    X7ContentItem::release(item);
    if (!usable)
        return false;
    // Rounds up to whole 4-beat bars, with a tolerance of 0.1 above a bar line: 6 becomes 8, while
    // 8.05 stays as it is.
    if (std::fmod(length, 4.0) > 0.1)
        length = (std::floor(length / 4.0) + 1.0) * 4.0;
    v.count = n;
    v.length = static_cast<float>(length);
    // An import replaces all four variations and their backups. Up to here just the scratch buffer
    // was written, so a failed import leaves the old loops alone.
    for (int i = 0; i < NumVariations; ++i) {
        std::memcpy(&m_variations[i], &v, sizeof v);
        std::memcpy(&m_backups[i], &v, sizeof v);
        m_ownLength[i] = v.length;
    }
    updateLoopLength();
    m_pendingRelocate.store(true);
    return true;
}

bool RexPlayer::editStep(const uint8_t* data, int size)
{
    if (!data || size < 16)
        return false;
    const int32_t index = x7ReadInt32(data);
    const int32_t command = x7ReadInt32(data + 4);
    const int32_t value = x7ReadInt32(data + 8);
    Variation& v = m_variations[m_current];
    // An index outside the loop counts as handled and changes nothing.
    if (index < 0 || index >= v.count)
        return true;
    Slice& s = v.slices[index];
    switch (command) {
    case 0:
        // The step's note names its slice, and has to stay a data byte.
        if (value < 0 || value + 24 > 127)
            return true;
        s.kind[1] = static_cast<uint8_t>(value + 24);
        m_pendingRelocate.store(true);
        return true;
    case 1:
        s.flags ^= 1;
        m_pendingRelocate.store(true);
        return true;
    case 2:
        // Sounding the step is left to the next audio block; just its note is handed over.
        m_pendingAudition.store(s.kind[1]);
        return true;
    default:
        return true;
    }
}

void RexPlayer::buildDisplay()
{
    const Variation& v = m_variations[m_current];
    std::memset(m_display, 0, sizeof m_display);
    // The count goes in as the raw bits of an integer, so a reader must not take the first element
    // as a float.
    std::memcpy(m_display, &v.count, 4);
    m_display[1] = static_cast<float>(m_loopLength);
    float* positions = m_display + 2;
    float* lengths = positions + MaxSlices;
    float* notes = lengths + MaxSlices;
    float* audible = notes + MaxSlices;
    for (int i = 0; i < v.count; ++i) {
        const double p = slicePosition(v.slices[i]);
        // A step lasts until the next one that is not muted, or to the loop's end. With steps at
        // 0, 1 and 2 and the middle one muted, the first is shown 2 beats long.
        double next = m_loopLength;
        for (int j = i + 1; j < v.count; ++j)
            if (!(v.slices[j].flags & 1)) {
                next = slicePosition(v.slices[j]);
                break;
            }
        positions[i] = static_cast<float>(p);
        lengths[i] = static_cast<float>(next - p);
        notes[i] = static_cast<float>(v.slices[i].kind[1] - 24);
        audible[i] = (v.slices[i].flags & 1) ? 0.0f : 1.0f;
    }
}

const void* RexPlayer::getChunk(uint32_t id, int& size)
{
    if (id >= 12 && id <= 15) {
        const Variation& v = m_variations[id - 12];
        size = 8 + v.count * 40;
        return &v;
    }
    if (id >= 16 && id <= 19) {
        size = static_cast<int>(std::strlen(m_names[id - 16])) + 1;
        return m_names[id - 16];
    }
    switch (id) {
    case 27:
        buildDisplay();
        size = sizeof m_display;
        return m_display;
    case 28:
        // The position is below zero while the loop waits for its first slice after a wrap, so 8
        // is added to set it apart from the idle value: -0.5 is reported as 7.5.
        m_float = m_running ? static_cast<float>(m_position + 8.0) : -1.0f;
        size = 4;
        return &m_float;
    case 29: {
        const int count = m_variations[m_current].count;
        // The stored index is the slice waiting to play, so the one last reached is the one before
        // it: with 8 slices, 3 reports 2 and 0 reports 7.
        m_word = !m_running || count <= 0 ? -1 : m_slice <= 0 ? count - 1 : m_slice - 1;
        size = 4;
        return &m_word;
    }
    case x7Tag("trig"):
        m_word = m_splitNote;
        size = 4;
        return &m_word;
    default:
        size = 0;
        return nullptr;
    }
}

bool RexPlayer::setStreamInfo(wzStreamInfo* info)
{
    const bool ok = X7MidiPartArp::setStreamInfo(info);
    for (int i = 0; i <= 11; ++i)
        setParameterValue(i, getParameterValue(i));
    readStream();
    updateLoopLength();
    // Events already queued were timed for the old stream, so the loop does not carry on across
    // the change.
    if (m_running)
        stop();
    return ok;
}

void RexPlayer::tempoChanged(unsigned flags)
{
    // Kept before readStream() overwrites it, so that a call which changes neither tempo nor place
    // leaves the waiting event alone.
    const double before = m_samplesPerBeat;
    readStream();
    updateLoopLength();
    if (m_running && ((flags & PositionJump) || before != m_samplesPerBeat))
        m_pendingRelocate.store(true);
}

double RexPlayer::hostPosition() const
{
    wzStreamInfo* info = streamInfo();
    if (!info || m_hostSync == 0)
        return 0.0;
    // Beats since the host's start, scaled by the speed and folded into the loop: 5 beats at speed
    // 2 make 10, which is beat 2 of a 4-beat loop. Without host sync a start is at beat 0.
    return x7PositiveMod((info->beatPosition() - info->startBeat()) * m_speed, m_loopLength);
}

void RexPlayer::stop()
{
    m_running = false;
    // The queue is emptied first so that no waiting slice sounds after the all-notes-off, which is
    // controller 123. These messages go straight to X7MidiPart, past this class's own key
    // handling.
    const uint8_t flush[3] = {PartEvent::kEventQueueControl, 0, 0};
    scheduleEvents(flush);
    const uint8_t off[3] = {0xB0, 123, 0};
    X7MidiPart::midiEvent(off);
    m_slice = -1;
    m_lastNote = 255;
    // Sends the last slice pitch event received, or the initial one, again after the reset.
    X7MidiPart::midiEvent(m_pitch);
}

void RexPlayer::relocate(double position)
{
    // The callers have already marked the player as running, so an empty variation has to go
    // through stop() to clear that.
    if (m_variations[m_current].count > 0)
        locate(position);
    else
        stop();
}

void RexPlayer::locate(double x)
{
    const uint8_t flush[3] = {PartEvent::kEventQueueControl, 0, 0};
    scheduleEvents(flush);
    const Variation& v = m_variations[m_current];
    // A negative position is left as it is: it means the wait between the wrap and the first
    // slice, and folding it would jump back to the loop's end.
    if (x >= 0.0)
        x = x7PositiveMod(x, m_loopLength);
    m_position = x;
    m_slice = -1;
    for (int i = 0; i < v.count; ++i)
        if (slicePosition(v.slices[i]) > x - 0.001 && v.slices[i].position < m_loopLength) {
            m_slice = i;
            break;
        }
    if (m_slice < 0) {
        if (x >= 0.0) {
            // Nothing is left before the loop's end, so the first slice of the next round is taken
            // and the position goes back by one loop. In a 4-beat loop at 3.8 it becomes -0.2,
            // which puts a slice at 0 the right 0.2 beats ahead.
            m_position -= m_loopLength;
            m_slice = 0;
        }
    }
    queueSlice();
}

void RexPlayer::queueSlice()
{
    const Variation& v = m_variations[m_current];
    if (!m_running || v.count <= 0) {
        stop();
        return;
    }
    if (m_slice < 0 || m_slice >= v.count)
        return;
    const Slice& s = v.slices[m_slice];
    // The distance in beats becomes a delay: from position 0.5 to a slice at 1.0 is 11025 samples
    // at 22050 per beat. A slice already passed is played at once rather than with a negative
    // delay.
    int32_t due = framesFor((slicePosition(s) - m_position) * m_samplesPerBeat);
    if (due < 0)
        due = 0;
    uint8_t event[44] = {};
    // The due time sits at a different offset for each kind of event: 32 for a slice trigger, 8
    // for delayed MIDI and 4 for the silent mark.
    if (s.kind[0] == PartEvent::kEventSliceTrigger) {
        std::memcpy(event, s.kind, 4);
        event[2] = static_cast<uint8_t>(m_velocity);
        std::memcpy(event + 4, &s.word4, 4);
        // Key tracking scales the distance from the reference key: 4 keys above it at 0.5 shifts
        // by 2.
        const float shift = m_keytrack * m_keyOffset;
        std::memcpy(event + 8, &shift, 4);
        const float one = 1.0f;
        std::memcpy(event + 12, &one, 4);
        const int32_t w16 = s.word16 & ~0xFF, w24 = s.word24 & ~0xFF;
        std::memcpy(event + 16, &w16, 4);
        std::memcpy(event + 24, &w24, 4);
        std::memcpy(event + 32, &due, 4);
    } else if (s.kind[0] == PartEvent::kEventDelayedMidi) {
        event[0] = PartEvent::kEventDelayedMidi;
        event[1] = s.kind[1];
        event[2] = s.kind[2] & 0x7F;
        event[3] = s.kind[3] & 0x7F;
        std::memcpy(event + 8, &due, 4);
    } else {
        // Not a kind this player sends: a silent mark keeps the loop's time.
        event[0] = PartEvent::kEventTimedPrivate;
        std::memcpy(event + 4, &due, 4);
    }
    queueEvent(event);
}

void RexPlayer::dispatchDueEvent(int offset)
{
    uint8_t event[SlotSize];
    if (!takeHeadEvent(event))
        return;
    const Variation& v = m_variations[m_current];
    // The variation may have been replaced by a shorter one since the event was queued, so the
    // index is checked again before use.
    if (!m_running || m_slice < 0 || m_slice >= v.count)
        return;
    // Muting is read when the slice falls due, so it also works on one already waiting. Muted
    // slices are queued like the others, because each event is what brings on the next.
    const bool muted = v.slices[m_slice].flags & 1;
    if (!muted) {
        if (event[0] == PartEvent::kEventSliceTrigger) {
            // The slice's note is a stored byte: one that is not a MIDI note is not sent.
            if (event[1] < 128) {
                // The loop plays one note at a time: the previous slice is released before the
                // next is triggered. 255 stands for no note.
                if (m_lastNote < 128) {
                    const uint8_t off[3] = {0x80, static_cast<uint8_t>(m_lastNote), 0};
                    X7MidiPart::midiEvent(off);
                }
                // The due time shares its bytes with the receiver's cut flag: it is spent now.
                std::memset(event + 32, 0, 4);
                markSlice(event);
                X7MidiPart::midiEvent(event);
                m_lastNote = event[1];
            }
        } else if (event[0] == PartEvent::kEventDelayedMidi && event[1] >= 0x80 && event[1] < 0xF0) {
            X7MidiPart::midiEvent(event + 1);
        }
    }
    (void)offset;
    // Wraps at the last slice or at the first one beyond a shortened loop. Taking a loop length
    // off the position keeps the next delay right: at 3.5 in a 4-beat loop it becomes -0.5, half a
    // beat before a slice at 0.
    if (++m_slice >= v.count || v.slices[m_slice].position >= m_loopLength) {
        m_slice = 0;
        m_position -= m_loopLength;
    }
    queueSlice();
}

void RexPlayer::start(int key, int velocity)
{
    m_velocity = velocity;
    // Pitch counts from the split note, or from key 60 when the split is at 0 or 128. Both values
    // are stored before the retrigger test, so a loop left running takes them from the next slice
    // it queues.
    m_keyOffset = key - (m_splitNote > 0 && m_splitNote < 128 ? m_splitNote : 60);
    if (m_running && !m_retrigger)
        return;
    m_running = true;
    relocate(hostPosition());
}

void RexPlayer::playSingle(int key, int velocity)
{
    const Variation& v = m_variations[m_current];
    for (int i = 0; i < v.count; ++i) {
        const Slice& s = v.slices[i];
        // Plays the first slice carrying the key's own note and ignores its mute flag; a key that
        // matches no slice makes no sound.
        if (s.kind[0] != PartEvent::kEventSliceTrigger || s.kind[1] != key)
            continue;
        uint8_t event[44] = {};
        std::memcpy(event, s.kind, 4);
        event[2] = static_cast<uint8_t>(velocity);
        std::memcpy(event + 4, &s.word4, 4);
        const float one = 1.0f;
        std::memcpy(event + 12, &one, 4);
        markSlice(event);
        X7MidiPart::midiEvent(event);
        return;
    }
}

int RexPlayer::midiEvent(const uint8_t* event)
{
    if (!event)
        return 0;
    const uint8_t status = event[0];
    const int kind = status & 0xF0;
    if (status == PartEvent::kEventSlicePitch) {
        // Kept so that stop() can send it again.
        std::memcpy(m_pitch, event, 12);
        return X7MidiPart::midiEvent(event);
    }
    const bool on = (status == PartEvent::kEventSliceTrigger || kind == 0x90) && event[2] > 0;
    // By MIDI convention a note-on with velocity 0 is a release.
    const bool off = kind == 0x80 || (kind == 0x90 && event[2] == 0);
    if (!on && !off)
        return kind == 0xB0 || status >= 0x80 ? X7MidiPart::midiEvent(event)
                                              : X7MidiPartArp::midiEvent(event);
    const int key = event[1] & 0x7F;
    const bool loopKey = key >= m_splitNote;
    if (on) {
        if (loopKey) {
            m_held.add(key);
            start(key, event[2] & 0x7F);
        } else {
            playSingle(key, event[2] & 0x7F);
        }
        return 1;
    }
    if (loopKey) {
        m_held.remove(key);
        // The loop ends with the last held loop key unless latch is on; releasing one of several
        // keys changes nothing.
        if (m_held.count == 0 && !m_latch && m_running)
            stop();
    } else {
        const uint8_t noteOff[3] = {0x80, static_cast<uint8_t>(key), 0};
        X7MidiPart::midiEvent(noteOff);
    }
    return 1;
}

void RexPlayer::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    // Stop is taken before start, so both arriving within one block restart the loop. The exchange
    // stands first in each test so that a request is cleared even when it does not apply and
    // cannot take effect later.
    if (m_pendingStop.exchange(false) && m_running) {
        m_held.clear();
        stop();
    }
    if (m_pendingStart.exchange(false) && !m_running) {
        m_running = true;
        relocate(hostPosition());
    }
    if (m_pendingRelocate.exchange(false) && m_running)
        relocate(m_hostSync ? hostPosition() : m_position);
    const int audition = m_pendingAudition.exchange(-1);
    // Sounds whether or not the loop is running, and goes straight to the part instead of through
    // the queue.
    if (audition >= 0) {
        uint8_t event[44] = {PartEvent::kEventSliceTrigger, static_cast<uint8_t>(audition), 100};
        const float one = 1.0f;
        std::memcpy(event + 12, &one, 4);
        event[16] = 1;
        markSlice(event);
        X7MidiPart::midiEvent(event);
    }
    X7MidiPartArp::process(inputs, outputs, frames, flags, offset);
    if (m_running)
        m_position += frames * m_beatsPerSample;
}
