/*
 * Turns MIDI file images into flat lists of 44-byte events and holds them in slots that can be
 * replaced while another thread plays from them. setFile builds a complete list, swaps it into its
 * slot and puts the old one on a retired list tagged with a generation number. The playing side
 * copies the current generation in blockStarted, and collect frees a retired list once that copy
 * has reached its tag. setChunk and chunk map a run of ids onto the same slots, files first and
 * names after them.
 */
#include "dsp/units/sequencers/PhraseBank.h"

#include "dsp/patch/X7Debug.h"
#include "dsp/units/X7MidiFile.h"

#include <cmath>
#include <cstring>

// The bytes are copied out because the byte array has no float alignment and may not be read
// through a float pointer.
float PhraseEvent::time() const
{
    float t;
    std::memcpy(&t, bytes + 40, 4);
    return t;
}

// Works on track 0 after merging, so the events of several tracks end up in one list. The list is
// taken in the order given and its last event sets the loop length, so the merged track has to be
// in time order. barBeats is a divisor and must be above zero.
void buildPhraseList(const uint8_t* file, int size, bool notesOnly, double barBeats, PhraseList& out)
{
    out.events.clear();
    X7MidiFile midi(file, size);
    midi.mergeTracks();
    if (midi.trackCount() > 0) {
        for (const X7MidiFileEvent& e : midi.track(0)) {
            // A time that is not finite would spoil the loop length and the later search by time.
            if (e.extra == X7MidiFile::MetaFlag || !std::isfinite(e.time))
                continue;
            const int kind = e.status & 0xF0;
            PhraseEvent p = {};
            // A note-on with velocity 0 fails this test and falls through to the next branch,
            // which stores it as a note-off, as MIDI defines it.
            if (kind == 0x90 && e.data2 > 0) {
                p.bytes[0] = 0x10;
                p.bytes[1] = e.data1;
                p.bytes[2] = e.data2;
                const float one = 1.0f;
                std::memcpy(p.bytes + 12, &one, 4);
            } else if (kind == 0x80 || kind == 0x90) {
                p.bytes[0] = 0x80;
                p.bytes[1] = e.data1;
                p.bytes[2] = e.data2;
                p.bytes[3] = e.extra;
            } else if (notesOnly) {
                continue;
            } else if (kind == 0xB0) {
                p.bytes[0] = 0xB0;
                p.bytes[1] = e.data1;
                p.bytes[2] = e.data2;
                p.bytes[3] = e.extra;
            } else if (kind == 0xE0) {
                // The 14-bit bend is centred on 8192: 0 gives -1, 8192 gives 0. Above the centre
                // the scale is steeper, so 16256 (high byte 127, low byte 0) already gives 8064 *
                // 0.000124008 = 1, and larger values are held at 1.
                const int v = e.data1 + 128 * e.data2;
                const float bend = v <= 8192    ? (v - 8192) / 8192.0f
                                   : v <= 16256 ? (v - 8192) * 0.00012400794f
                                                : 1.0f;
                p.bytes[0] = 0x30;
                p.bytes[1] = 12;
                p.bytes[2] = 12;
                std::memcpy(p.bytes + 4, &bend, 4);
            } else {
                continue;
            }
            const float t = static_cast<float>(e.time);
            std::memcpy(p.bytes + 40, &t, 4);
            out.events.push_back(p);
        }
    }
    const double last = out.events.empty() ? 0.0 : out.events.back().time();
    // Rounds up to whole bars, counting the bar the last event falls in: with 4-beat bars a last
    // event at 3.5 gives 4 beats, and one exactly at 4.0 gives 8.
    out.loopLength = static_cast<float>((std::trunc(last / barBeats) + 1.0) * barBeats);
}

PhraseBank::PhraseBank()
{
    for (auto& l : m_lists)
        l.store(nullptr);
}

// Frees current and retired lists without looking at the generations, so no block may still be
// running.
PhraseBank::~PhraseBank()
{
    for (auto& l : m_lists)
        delete l.load();
    for (const Retired& r : m_retired)
        delete r.list;
}

// Frees the retired lists whose replacement the audio side has acknowledged and packs the others
// to the front, keeping their order. It runs only from setFile, so a retired list can wait until
// the next file is set or the bank is destroyed.
void PhraseBank::collect()
{
    const uint32_t seen = m_seen.load(std::memory_order_acquire);
    size_t kept = 0;
    for (const Retired& r : m_retired) {
        // The signed difference keeps the comparison right when the counter wraps: seen 2 against
        // generation 0xFFFFFFFF gives 3, so that list is released.
        if (static_cast<int32_t>(seen - r.generation) >= 0)
            delete r.list;
        else
            m_retired[kept++] = r;
    }
    m_retired.resize(kept);
}

// An index out of range is ignored. Null or empty data still publishes a new list, one without a
// stored file.
void PhraseBank::setFile(int index, const uint8_t* data, int size, bool notesOnly, double barBeats)
{
    if (index < 0 || index >= Count)
        return;
    collect();
    auto* fresh = new PhraseList;
    if (data && size > 0)
        fresh->file.assign(data, data + size);
    buildPhraseList(data, size, notesOnly, barBeats, *fresh);
    x7DebugPrintf(X7DebugLevel::Sequencer, "eveNum = %d", static_cast<int>(fresh->events.size()));
    // The swap must come before the generation is raised. A block that reads the new generation
    // then also finds the new list, so once m_seen reaches that number no later block can pick up
    // the old pointer.
    const PhraseList* old = m_lists[index].exchange(fresh, std::memory_order_acq_rel);
    const uint32_t generation = m_generation.fetch_add(1, std::memory_order_acq_rel) + 1;
    if (old)
        m_retired.push_back({old, generation});
}

// Takes at most MaxName bytes and stops at the first zero byte. The rest of the buffer is cleared,
// so the name stays terminated and leaves no trace of a longer one before it. Size 0 clears the
// name.
bool PhraseBank::setName(int index, const uint8_t* data, int size)
{
    if (index < 0 || index >= Count || size < 0 || size > MaxName || (size > 0 && !data))
        return false;
    const size_t n = size > 0 ? strnlen(reinterpret_cast<const char*>(data), static_cast<size_t>(size)) : 0;
    if (n > 0)
        std::memcpy(m_names[index], data, n);
    std::memset(m_names[index] + n, 0, NameSize - n);
    return true;
}

// The pointer leads into the current list itself: it goes stale after the slot is replaced and
// collect frees the list.
const void* PhraseBank::file(int index, int& size) const
{
    size = 0;
    const PhraseList* l = index >= 0 && index < Count ? list(index) : nullptr;
    if (!l || l->file.empty())
        return nullptr;
    size = static_cast<int>(l->file.size());
    return l->file.data();
}

bool PhraseBank::setChunk(uint32_t id, uint32_t first, const void* data, int size, bool notesOnly,
                          double barBeats)
{
    if (!holdsChunk(id, first))
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // With first = 5, id 5 is file 0, id 16 is file 11 and id 18 gives index 13, which is name 1.
    const int index = static_cast<int>(id - first);
    if (index < Count) {
        setFile(index, bytes, size, notesOnly, barBeats);
        return true;
    }
    return setName(index - Count, bytes, size);
}

const void* PhraseBank::chunk(uint32_t id, uint32_t first, int& size) const
{
    if (holdsChunk(id, first)) {
        const int index = static_cast<int>(id - first);
        if (index < Count)
            return file(index, size);
        size = NameSize;
        return name(index - Count);
    }
    size = 0;
    return nullptr;
}
