// The slice sequencer's chunks: variations and slices stored and restored, the slice
// settings and the import settings.

#include "dsp/units/sequencers/SliceSequencer.h"

#include "dsp/content/ContentLoading.h"
#include "dsp/content/SampleAnalysis.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiFile.h"
#include "dsp/units/blocks/Groove.h"
#include "dsp/units/sequencers/ChunkBytes.h"
#include "dsp/units/sequencers/HostReport.h"
#include "dsp/units/sequencers/SliceSequencerDetail.h"
#include "dsp/units/sequencers/StepTiming.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzParameterType.h>

#include <cstddef>
#include <cstring>

// Moves the sequencer's patterns, settings and status in and out as chunks: setChunk takes them in
// by id, getChunk answers by id. Stored data is changed directly or through helper methods, while
// transport requests only raise atomic flags that the audio thread picks up. Answers live in
// buffers the object owns, and m_chunk is also the scratch space loadVariation decodes into. An
// answer must therefore be used before the next request, and never handed back as the image to
// load. loadVariation reads the layout getChunk writes, and sliceSettings produces the same
// 44-byte records that setImportSettings takes.
bool SliceSequencer::loadVariation(int index, const uint8_t* data, int size)
{
    if (!data || size < 8)
        return false;
    // Decoded aside, so that a short or damaged image never leaves half a variation playing.
    Variation& scratch = *reinterpret_cast<Variation*>(m_chunk);
    emptyVariation(scratch);
    int32_t count = x7ReadInt32(data);
    // Whole slices that follow the eight bytes of count and end. An image of 60 bytes has room for
    // (60 - 8) / 48 = 1 slice, and its last four bytes are the loop start.
    const int fits = (size - 8) / 48;
    if (count < 0)
        count = 0;
    if (count > MaxSlices)
        count = MaxSlices;
    // The count comes from the image, so it is bounded by the bytes really present as well as by
    // the table; otherwise the copy loop would read past the data.
    if (count > fits)
        count = fits;
    const float end = x7ReadFloat(data + 4);
    float start = 0.0f;
    // The start sits right behind the last slice, not at its place in the struct. An image that
    // ends with the slices has no start and keeps 0.
    if (8 + count * 48 + 4 <= size)
        start = x7ReadFloat(data + 8 + count * 48);
    // A loop start far out would leave no room for the loop in a float; past 16 beats no
    // stored variation has one.
    if (!finite(start) || start < 0.1f || start > 16.0f)
        start = 0.0f;
    scratch.start = start;
    // A loop shorter than a 1/64 note would have the sequencer spin within one block.
    scratch.end = finite(end) && end >= start + 0.0625f && end <= start + 64.0f ? end : start + 4.0f;
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        Slice s;
        std::memcpy(&s, data + 8 + i * 48, sizeof s);
        // A slice with a non-finite field is dropped and later ones close the gap, so numSlices is
        // the number kept, not the number stored. The order of the image is retained.
        if (!finite(s.position) || !finite(s.level) || !finite(s.pitch) || !finite(s.filter) ||
            !finite(s.decay) || !finite(s.pan))
            continue;
        scratch.slices[kept++] = s;
    }
    scratch.numSlices = kept;
    std::memcpy(&m_variations[index], &scratch, sizeof scratch);
    // A restored variation is a new starting point: revert returns to it, and its edits begin
    // a history of their own.
    std::memcpy(&m_reference[index], &scratch, sizeof scratch);
    m_history[index]->reset();
    // The randomiser's base pattern belongs to the old content of the edit variation, so it is
    // given up. The bit is or-ed in so that other pending view changes survive.
    if (index == m_edit) {
        m_randomBaseTaken.store(false);
        m_changed.fetch_or(kChangedView, std::memory_order_relaxed);
    }
    // The play position and next slice were worked out for the replaced pattern, so a variation
    // that is sounding has to be lined up again.
    if (m_running && index == m_play)
        m_pendingRealign.store(true);
    return true;
}

// Inserts one full slice record into the edit variation, keeping the slices ordered by position.
// An eight-byte payload is a different request and goes to addLoopSlice.
bool SliceSequencer::addSlice(const uint8_t* data, int size)
{
    if (data && size == 8)
        return addLoopSlice(data);
    if (!data || size < 48)
        return false;
    Variation& v = m_variations[m_edit];
    // A full variation takes no more slices; the others stay as they were.
    if (v.numSlices >= MaxSlices)
        return false;
    Slice s;
    std::memcpy(&s, data, sizeof s);
    if (!finite(s.position) || s.position < 0.0f)
        return false;
    // The history must see the variation before the insertion, so this comes ahead of the first
    // write and after the last check that can refuse.
    beginVariationEdit(m_edit);
    int at = v.numSlices;
    // Later slices move up one place, starting from the end so that none is overwritten. The
    // strict comparison puts a slice behind those at the same position: adding 0.5 to 0, 0.5, 1
    // moves the 1 to index 3 and lands at index 2.
    while (at > 0 && v.slices[at - 1].position > s.position) {
        v.slices[at] = v.slices[at - 1];
        --at;
    }
    v.slices[at] = s;
    ++v.numSlices;
    endVariationEdit(m_edit, v);
    return true;
}

// Returns true when the request was accepted, which for transport requests means queued, not yet
// carried out. Ids not handled here go to the base class.
bool SliceSequencer::setChunk(uint32_t id, const void* data, int size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (id >= 29 && id <= 40)
        return loadVariation(static_cast<int>(id - 29), bytes, size);
    if (id >= 42 && id <= 53) {
        char* name = m_names[id - 42];
        // The text needs no terminator of its own: the scan stops at size or at 127 characters,
        // which leaves room for the zero written below. Null data gives an empty name.
        const int n =
            bytes ? static_cast<int>(strnlen(reinterpret_cast<const char*>(bytes),
                                             static_cast<size_t>(size < NameSize ? size : NameSize - 1)))
                  : 0;
        if (n > 0)
            std::memcpy(name, bytes, static_cast<size_t>(n));
        name[n] = 0;
        return true;
    }
    switch (id) {
    case 41:
        if (!bytes || size <= 0)
            return false;
        // A list shorter than 208 bytes replaces only the leading tags; the rest keep their
        // values.
        std::memcpy(m_sliceTags, bytes, static_cast<size_t>(size < MaxSlices ? size : MaxSlices));
        return true;
    case 0:
        return revertVariation();
    case 54:
        return importRexFile(bytes, size);
    case 55:
        return true;
    case 69:
        return randomiseVariation();
    case 86:
        fitZoomToLength();
        return true;
    case 70:
        return undoVariation();
    case 71:
        return redoVariation();
    case x7Tag("movs"):
        return moveSlice(bytes, size);
    case x7Tag("play"):
        m_pendingStart.store(true);
        return true;
    case x7Tag("stop"):
    case x7Tag("X7zz"):
        m_pendingStop.store(true);
        return true;
    case x7Tag("patt"):
        if (bytes && size == 4) {
            const int32_t p = x7ReadInt32(bytes);
            // The number later selects one of the twelve variations, and -1 is the mark for
            // nothing pending, so anything outside 0 to 11 is refused here.
            if (p >= 0 && p < NumVariations) {
                m_pendingVariation.store(p);
                return true;
            }
        }
        return false;
    case x7Tag("prer"):
        if (bytes && size == 1) {
            // Pre-roll: 0 lines the loop up now; any other value holds it stopped with
            // nothing pending, ready for the count-in.
            if (bytes[0] == 0) {
                m_pendingRealign.store(true);
            } else {
                m_pendingStart.store(false);
                m_pendingVariation.store(-1);
                m_pendingRelease.store(false);
                m_pendingStop.store(true);
            }
        }
        return bytes && size == 1;
    case 57:
        return importMidiFile(bytes, size);
    case 60:
        return importMidiPath(bytes, size);
    case 58:
    case 61:
        // The file becomes the first variation of the patch's edit variation and then all twelve.
        if (!(id == 58 ? importMidiFile(bytes, size) : importMidiPath(bytes, size)))
            return false;
        // The import wrote to the edit variation, but copyFirstToAll spreads variation 0, so the
        // result has to be put there first. When variation 0 is being edited it is already in
        // place.
        if (m_edit != 0)
            endVariationEdit(0, m_variations[m_edit]);
        copyFirstToAll();
        return true;
    case 59:
    case x7Tag("imai"):
        // The explicit target 0 imports straight into the variation that is then spread, whichever
        // one is being edited.
        if (!importMidiFile(bytes, size, 0))
            return false;
        copyFirstToAll();
        return true;
    case 64:
        m_pendingStart.store(true);
        return true;
    case 65:
        m_pendingStop.store(true);
        return true;
    case x7Tag("adds"):
        return addSlice(bytes, size);
    case x7Tag("dels"):
        return deleteLoopSlice(bytes, size);
    case 62:
        return setImportSettings(bytes, size);
    case 63:
    case x7Tag("reco"):
        // The order of the tests matters: the byte is read only once the pointer and the size have
        // been checked.
        return bytes && size == 1 && setRecording(bytes[0] != 0);
    case 67:
        return triggerVariation(bytes, size);
    case 68:
    case x7Tag("untr"):
        // With latch on, letting go of the trigger is accepted but has no effect, so no release is
        // queued.
        if (!m_latch)
            m_pendingRelease.store(true);
        return true;
    case 73:
        return copyVariation();
    case 74:
        return pasteVariation();
    case 75:
        return clearVariation();
    case 79:
        return editSlices(bytes, size);
    case x7Tag("nwgr"):
        m_grooveChanged.store(true);
        return true;
    case x7Tag("aush"):
        // Without a payload: the editor changed its zoom and asks to keep its view in place.
        if (!bytes || size == 0) {
            followZoom();
            return true;
        }
        if (bytes && size == 4) {
            const int32_t i = x7ReadInt32(bytes);
            // The index counts slices of the edit variation, so it is checked against that
            // variation's current length before being queued.
            if (i >= 0 && i < m_variations[m_edit].numSlices) {
                m_pendingAudition.store(i);
                return true;
            }
        }
        return false;
    default:
        return X7MidiPartArp::setChunk(id, data, size);
    }
}

// Answers with a pointer into a member buffer and sets size to its length in bytes. Requests that
// share a buffer overwrite each other's answers. Where there is nothing to report, the result is
// null with size 0.
const void* SliceSequencer::getChunk(uint32_t id, int& size)
{
    if (id >= 29 && id <= 40) {
        const Variation& v = m_variations[id - 29];
        // Only the slices in use are written, with the start directly behind them. Two slices take
        // 8 + 96 + 4 = 108 bytes, with the start at offset 104.
        std::memcpy(m_chunk, &v, 8 + static_cast<size_t>(v.numSlices) * 48);
        std::memcpy(m_chunk + 8 + v.numSlices * 48, &v.start, 4);
        size = v.numSlices * 48 + 12;
        return m_chunk;
    }
    if (id >= 42 && id <= 53) {
        // The terminator is counted, so an empty name is an answer of one byte.
        size = static_cast<int>(std::strlen(m_names[id - 42])) + 1;
        return m_names[id - 42];
    }
    const Variation& play = m_variations[m_play];
    const Variation& edit = m_variations[m_edit];
    switch (id) {
    case 41:
        size = MaxSlices;
        return m_sliceTags;
    case 55:
        size = 1;
        return &m_zero;
    case 66:
    case x7Tag("tran"):
        // The buffer is shared with other requests and only five of the seven words are set below,
        // so old values must be cleared first.
        std::memset(m_words, 0, sizeof m_words);
        m_words[0] = m_running;
        m_words[1] = m_play;
        m_words[2] = m_latch;
        m_words[3] = m_transportState;
        m_words[4] = m_recording.load();
        size = 28;
        return m_words;
    case 81:
        // The offset of 8 keeps a position slightly before zero apart from the stopped answer:
        // position -1 reads as 7, while -1 means stopped.
        m_floats[0] = m_running ? static_cast<float>(m_position + 8.0) : -1.0f;
        size = 4;
        return m_floats;
    case 82: {
        float r = -1.0f;
        const double len = play.end - play.start;
        if (m_running && len > 0.0) {
            double p = m_position;
            // A position ahead of the loop start counts as one loop length later. With a loop from
            // 4 to 8, position 3 becomes 7 and reads as 0.75 of the loop.
            if (p < play.start)
                p += len;
            r = static_cast<float>((p - play.start) / len);
        }
        m_floats[0] = r;
        size = 4;
        return m_floats;
    }
    case 83:
        // The current slice is an index into the play variation, so it means something to the
        // editor only when that same variation is being edited.
        m_words[0] = m_running && m_edit == m_play ? m_current : -1;
        size = 4;
        return m_words;
    case 85:
        m_floats[0] = edit.start / 16.0f;
        m_floats[1] = edit.end / 16.0f;
        size = 8;
        return m_floats;
    case x7Tag("patt"):
        m_words[0] = m_play;
        size = 4;
        return m_words;
    case x7Tag("beat"):
        m_floats[0] = m_running ? static_cast<float>(x7PositiveMod(m_position + 4.0, 4.0)) : 0.0f;
        size = 4;
        return m_floats;
    case x7Tag("curp"):
        // A stopped sequencer has no position to give, so this leaves the switch for the null
        // answer rather than returning a zero that would look like the loop start.
        if (!m_running)
            break;
        m_floats[0] = static_cast<float>(m_position - play.start);
        size = 4;
        return m_floats;
    case x7Tag("lpfr"):
        if (!m_running)
            break;
        m_words[0] = framesFor((play.end - m_position) * m_samplesPerBeat);
        size = 4;
        return m_words;
    case x7Tag("CADs"): {
        std::memset(m_words, 0, 12);
        if (m_running && play.end > 0.0f) {
            // Counted from beat zero, not from the loop start. In a loop ending at 8, position
            // 5.75 is sixteenth 23, which gives 2, 2 and 4, all counted from one; stopped, the
            // three words stay 0.
            const int sixteenths = static_cast<int>(x7PositiveMod(m_position, play.end) * 4.0);
            m_words[0] = sixteenths / 16 % 4 + 1;
            m_words[1] = sixteenths / 4 % 4 + 1;
            m_words[2] = sixteenths % 4 + 1;
        }
        size = 12;
        return m_words;
    }
    case x7Tag("CADi"): {
        const int32_t format[5] = {5, 4, 1, 3, 0};
        std::memcpy(m_words, format, sizeof format);
        size = 20;
        return m_words;
    }
    case x7Tag("grve"):
        // Redrawn only when the groove changed, so that the master curve and the random groove
        // hold still between the editor's reads.
        if (m_grooveChanged.exchange(false))
            for (int i = 0; i < 16; ++i)
                m_grooveTable[i] = static_cast<float>(m_grooveDepth * grooveOffset(i * 0.25));
        size = 64;
        return m_grooveTable;
    case 80:
        return displayData(size);
    case 88:
        return exportMidiFile(size);
    case x7Tag("keyr"): {
        int n = 0;
        const void* answer = askParent(x7Tag("keyr"), n);
        // The parent's length goes into a local variable, because this answer is four bytes
        // whatever the parent returns. Without a four-byte reply the value is 127.
        m_words[0] = answer && n == 4 ? x7ReadInt32(static_cast<const uint8_t*>(answer)) : 127;
        size = 4;
        return m_words;
    }
    case 62:
        return sliceSettings(size);
    case 72:
        m_words[0] = m_running;
        size = 4;
        return m_words;
    case 87:
        m_words[0] = m_edit;
        m_words[1] = m_play;
        size = 8;
        return m_words;
    case x7Tag("trig"):
        m_words[0] = m_lastTriggered;
        size = 4;
        return m_words;
    case x7Tag("seve"):
        m_words[0] = m_running ? m_current : -1;
        size = 4;
        return m_words;
    default:
        break;
    }
    size = 0;
    return nullptr;
}

const void* SliceSequencer::sliceSettings(int& size)
{
    // The settings of the slices the edit variation plays, for the slice player's own table:
    // pitch, pan, decay, 1, filter, reverse, 0, unused, the edit grid, 0, 0.
    const Variation& v = m_variations[m_edit];
    static_assert(MaxSlices * 44 <= sizeof m_chunk, "the settings fit the chunk buffer");
    int n = 0;
    for (int i = 0; i < v.numSlices; ++i) {
        const Slice& s = v.slices[i];
        // Skipped slices leave no empty row, so a row number is not a slice index. The loop is
        // half open: a slice exactly at the end is left out, one exactly at the start is included.
        if ((s.flags & Muted) || s.position < v.start || s.position >= v.end)
            continue;
        const float words[11] = {s.pitch, s.pan,    s.decay,
                                 1.0f,    s.filter, (s.flags & Reversed) ? 1.0f : 0.0f,
                                 0.0f,    0.0f,     static_cast<float>(m_editGrid),
                                 0.0f,    0.0f};
        std::memcpy(m_chunk + n * 44, words, sizeof words);
        ++n;
    }
    size = n * 44;
    return m_chunk;
}

// Fills the tags from the MIDI image the parent supplies, one tag for each matching controller
// event in the order met. Tags beyond the last match are not cleared.
void SliceSequencer::readSliceTags()
{
    int size = 0;
    const void* image = askParent(x7Tag("dmf2"), size);
    if (!image || size <= 0)
        return;
    // An answer that does not parse as a MIDI file leaves the tags as they were.
    X7MidiFile file(static_cast<const uint8_t*>(image), size);
    // Merging first lets the single pass over track 0 meet the events of every track.
    file.mergeTracks();
    if (file.trackCount() == 0)
        return;
    int next = 0;
    for (const X7MidiFileEvent& e : file.track(0)) {
        if (next >= MaxSlices)
            break;
        // Masking the status ignores the channel: bytes B3, 119, 64 on channel 4 give tag 64 just
        // as B0 would. Meta events are ruled out first, since their status is not a channel
        // message.
        if (e.extra != X7MidiFile::MetaFlag && (e.status & 0xF0) == 0xB0 && e.data1 == 119)
            m_sliceTags[next++] = e.data2;
    }
}

bool SliceSequencer::setImportSettings(const uint8_t* data, int size)
{
    // Records as the settings chunk lists them; what does not fit the table is left out.
    int n = data && size > 0 ? size / 44 : 0;
    n = n > MaxSlices ? MaxSlices : n;
    if (n > 0)
        std::memcpy(m_importSettings, data, size_t(n) * 44);
    m_importSettingsCount = n;
    return true;
}

// Gives record i to slice i, purely by order. Level, position and the muted flag are not touched.
void SliceSequencer::applyImportSettings(Variation& v, int count) const
{
    // Given for another file: the records would land on the wrong notes.
    if (count != v.numSlices)
        return;
    // A non-finite word leaves the slice's own value standing, so one bad field does not spoil the
    // rest of its record.
    const auto take = [](float& field, float value) {
        if (finite(value))
            field = value;
    };
    for (int i = 0; i < v.numSlices; ++i) {
        const float* w = m_importSettings[i];
        Slice& s = v.slices[i];
        take(s.pitch, w[0]);
        take(s.pan, w[1]);
        take(s.decay, w[2]);
        take(s.filter, w[4]);
        // Only the reverse bit changes. Flags of 5, muted and reversed, become 1 when the word is
        // 0, so the slice stays muted.
        if (finite(w[5]))
            s.flags = w[5] > 0.0f ? (s.flags | Reversed) : (s.flags & ~Reversed);
    }
}
