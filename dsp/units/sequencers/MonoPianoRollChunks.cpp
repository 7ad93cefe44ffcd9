// The piano roll's chunks: its phrases stored and restored, and the settings and
// commands the host sends.

#include "dsp/units/sequencers/MonoPianoRoll.h"

#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiFile.h"
#include "dsp/units/blocks/Groove.h"
#include "dsp/units/sequencers/HostReport.h"
#include "dsp/units/sequencers/MonoPianoRollDetail.h"

#include <dsp/framework/wzParameterType.h>

#include <cmath>
#include <cstring>

// Takes the host's payloads in by id and answers its queries by id, where an id is a plain number
// or a four-letter tag. Phrases and names are written straight into the unit, while note edits are
// handed to edit() and MIDI files to importChunk. Requests to play, stop or release are not
// carried out here: they are left in the m_pending atomics for other code to act on. Answers are
// mostly pointers into the unit's own members, so they should be read before the next query or
// change overwrites them.
bool MonoPianoRoll::setChunk(uint32_t id, const void* data, int size)
{
    // Called before the id is examined, so a payload that is then rejected marks the view as well.
    markView();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Ids 27 to 38 restore phrases 0 to 11. Bytes past the payload keep what the phrase held
    // before, so noteCount must not reach into them: a 12-byte payload has a head and no notes,
    // whatever count it claims.
    if (id >= 27 && id <= 38) {
        if (!bytes || size < 12 || size > static_cast<int>(sizeof(Phrase)))
            return false;
        Phrase& p = m_phrases[id - 27];
        std::memcpy(&p, bytes, static_cast<std::size_t>(size));
        // The count never reaches past the notes the payload carried.
        const int carried = (size - 12) / static_cast<int>(sizeof(Note));
        if (p.noteCount < 0)
            p.noteCount = 0;
        if (p.noteCount > carried)
            p.noteCount = carried;
        for (int k = 0; k < p.noteCount; ++k) {
            Note& n = p.notes[k];
            n.pitch = n.pitch < 0 ? 0 : n.pitch > 127 ? 127 : n.pitch;
        }
        // The ranges are tested negated so that a NaN fails them too and gets the default. The end
        // is settled first because the start is then checked against it.
        if (!(p.loopEnd > 0.0f && p.loopEnd <= 16.0f))
            p.loopEnd = 8.0f;
        if (!(p.loopStart >= 0.0f && p.loopStart < p.loopEnd))
            p.loopStart = 0.0f;
        // A restored phrase is a new baseline: it becomes the saved copy and its undo history is
        // emptied, so undo cannot lead back to the phrase it replaced.
        m_saved[id - 27] = p;
        resetHistory(int(id - 27));
        updateFirstNote(int(id - 27));
        if (int(id - 27) == m_playPhrase)
            m_pendingRelocate.store(true);
        return true;
    }
    if (id >= 39 && id <= 50) {
        if (!bytes || size < 0 || size > 126)
            return false;
        const std::size_t length = strnlen(static_cast<const char*>(data), static_cast<std::size_t>(size));
        // 125 characters and a terminator are the limit, so 126 bytes without a zero among them
        // are refused.
        if (length > 125)
            return false;
        std::memcpy(m_names[id - 39], bytes, length);
        m_names[id - 39][length] = '\0';
        return true;
    }
    switch (id) {
    // Four 32-bit integers in the order edit() takes them: command, index, value, flags. A short
    // payload is ignored, yet still reported as handled.
    case 78: {
        if (!bytes || size < 16)
            return true;
        int32_t m[4];
        std::memcpy(m, bytes, sizeof m);
        edit(m[0], m[1], m[2], m[3]);
        return true;
    }
    case 88:
    case 89: {
        if (!bytes || size < 4)
            return true;
        float x;
        std::memcpy(&x, bytes, 4);
        if (!std::isfinite(x))
            return true;
        Phrase& p = m_phrases[m_editPhrase];
        // The payload is a fraction of 16 beats, rounded to whole beats: 0.3 gives 4.8 and so 5.
        // The moved edge stays at least one beat from the other, so with loopStart at 4 an end
        // asked for at beat 3 lands on 5.
        float beats = std::floor(x * 16.0f + 0.5f);
        if (id == 88) {
            beats = beats > 16.0f ? 16.0f : beats;
            p.loopEnd = beats < p.loopStart + 1.0f ? p.loopStart + 1.0f : beats;
        } else {
            beats = beats < 0.0f ? 0.0f : beats;
            p.loopStart = beats > p.loopEnd - 1.0f ? p.loopEnd - 1.0f : beats;
        }
        updateFirstNote(m_editPhrase);
        return true;
    }
    case 90: {
        if (bytes && size >= 4) {
            float l;
            std::memcpy(&l, bytes, 4);
            if (!std::isfinite(l))
                l = 8.0f;
            // Rounds to multiples of four beats, going up once more than half a beat is left over:
            // 9 becomes 12, 8.25 becomes 8. The clamp then keeps the result from 4 to 16.
            float length = (std::trunc(l / 4.0f) + (std::fmod(l, 4.0f) > 0.5f ? 1.0f : 0.0f)) * 4.0f;
            length = length < 4.0f ? 4.0f : length > 16.0f ? 16.0f : length;
            for (int i = 0; i < NumPhrases; ++i) {
                emptyPhrase(m_phrases[i], length);
                Note n = kDefaultNote;
                n.pitch = 12;
                n.length = m_grid;
                m_phrases[i].notes[0] = n;
                m_phrases[i].noteCount = 1;
                m_saved[i] = m_phrases[i];
                resetHistory(i);
                updateFirstNote(i);
            }
            m_editPhrase = 0;
        }
        // Playback is asked to stop even when the payload was missing or short and the phrases
        // were left alone.
        m_pendingStop.store(true);
        return true;
    }
    case 65:
    case 66:
    case 67:
    case 68:
    case 70:
        return importChunk(id, data, size);
    case 71: {
        if (!bytes || size < 0)
            return false;
        // A trailing partial entry is dropped, as are entries past MaxAttributes. The rest wait
        // for the next import, where importMidi applies them if their count equals the file's
        // note-ons.
        const int n = size / static_cast<int>(sizeof(NoteAttributes));
        m_attributeCount = n < MaxAttributes ? n : MaxAttributes;
        std::memcpy(m_attributes, bytes, sizeof(NoteAttributes) * static_cast<std::size_t>(m_attributeCount));
        return true;
    }
    // These ids leave the switch for the command blocks below, where most of them share a block
    // with a tag.
    case 72:
    case 73:
    case 74:
    case 76:
    case 77:
        break;
    default:
        if (id == x7Tag("imai"))
            return importChunk(66, data, size);
        if (id == x7Tag("keyr")) {
            int32_t value = 127;
            if (bytes && size >= 4)
                std::memcpy(&value, bytes, 4);
            m_keyRange = value;
            return true;
        }
        if (id == x7Tag("nwgr")) {
            // Just marks the groove table stale; getChunk rebuilds it when it is next asked for.
            m_grooveDirty.store(true);
            return true;
        }
        if (id == x7Tag("scal")) {
            if (!bytes || size != 8)
                return false;
            int32_t pair[2];
            std::memcpy(pair, bytes, 8);
            if (pair[1] < 0 || pair[1] > 11)
                return false;
            // The second integer, 0 to 11, and the first as a flag make an index from 1 to 24. The
            // pair {1, 2} gives 1 + 4 + 1 = 6, which is 0.25 when there is no type to convert it.
            const int index = 1 + 2 * pair[1] + (pair[0] ? 1 : 0);
            const float value = UnitTables::MonoPianoRoll.rows[8].type
                                    ? UnitTables::MonoPianoRoll.rows[8].type->fromIndex(index)
                                    : index / 24.0f;
            // Set from the parent: not echoed back, but shown as this unit's change.
            m_fromScal = true;
            setParameterValue(8, value);
            m_fromScal = false;
            if (auto* parent = dynamic_cast<wzDSP*>(parentDsp()))
                parent->setChildParameterValue(this, 8, value);
            return true;
        }
        // X7zz has no block of its own below: it is the one tag that runs through to the stop
        // request at the end.
        if (id == x7Tag("reco") || id == x7Tag("play") || id == x7Tag("stop") || id == x7Tag("untr") ||
            id == x7Tag("patt") || id == x7Tag("X7zz"))
            break;
        return X7MidiPartArp::setChunk(id, data, size);
    }
    if (id == 72 || id == x7Tag("reco")) {
        if (!bytes || size < 1)
            return false;
        // Notes of the current pass are marked as they are written.
        for (int k = 0; k < m_phrases[m_playPhrase].noteCount; ++k)
            m_phrases[m_playPhrase].notes[k].flags &= ~4;
        m_recording = bytes[0] != 0;
        // 2: what plays is replaced by what is played in each pass.
        m_replace = bytes[0] == 2;
        m_selected = -1;
        // Starting opens a new edit number and makes sure the history holds a first state.
        // Stopping pushes the result under the current number, so a take without other edits in
        // between is one undo step.
        if (m_recording) {
            ++m_editSerial;
            pushSnapshotOnce(m_playPhrase);
        } else {
            pushSnapshot(m_playPhrase);
            m_recordedNote = -1;
            m_recordedKey = -1;
            if (!m_latch && !m_hostPlay)
                m_pendingStop.store(true);
        }
        return true;
    }
    if (id == 73 || id == x7Tag("play")) {
        m_hostPlay = true;
        m_pendingTrigger.store(m_editPhrase);
        return true;
    }
    if (id == 74 || id == x7Tag("stop")) {
        m_hostPlay = false;
        m_recording = false;
        m_pendingStop.store(true);
        return true;
    }
    if (id == 76) {
        if (!bytes || size != 4)
            return false;
        float x;
        std::memcpy(&x, bytes, 4);
        // Spreads 0 to 1 over the twelve phrases: 0.5 gives 5.5, which lround takes to phrase 6. A
        // value that is not finite counts as 0.
        const int phrase = static_cast<int>(std::lround((std::isfinite(x) ? x : 0.0f) * 11.0f));
        m_pendingTrigger.store(phrase < 0 ? 0 : phrase > 11 ? 11 : phrase);
        return true;
    }
    if (id == 77 || id == x7Tag("untr")) {
        // While the host's own play is on, a release is accepted but does nothing.
        if (!m_hostPlay)
            m_pendingRelease.store(m_lastTriggered);
        return true;
    }
    if (id == x7Tag("patt")) {
        if (!bytes || size != 4)
            return false;
        int32_t phrase;
        std::memcpy(&phrase, bytes, 4);
        // Here the payload is the phrase index itself, and one out of range is refused instead of
        // clamped.
        if (phrase < 0 || phrase >= NumPhrases)
            return false;
        m_pendingTrigger.store(phrase);
        return true;
    }
    // The stop request: later releases stop even when latched.
    if (m_triggerKeys.count > 0)
        m_stopAsked = true;
    m_pendingStop.store(true);
    return true;
}

// Sets size to the bytes behind the returned pointer; an unknown id gives null and a size of 0.
const void* MonoPianoRoll::getChunk(uint32_t id, int& size)
{
    if (id >= 27 && id <= 38) {
        const Phrase& p = m_phrases[id - 27];
        // The answer ends after the last used note, which is the layout setChunk reads, so it can
        // be sent back unchanged.
        size = 12 + static_cast<int>(sizeof(Note)) * p.noteCount;
        return &p;
    }
    if (id >= 39 && id <= 50) {
        size = static_cast<int>(std::strlen(m_names[id - 39])) + 1;
        return m_names[id - 39];
    }
    if (id == 71) {
        // The edit phrase's sounding notes inside its loop, in order.
        const Phrase& p = m_phrases[m_editPhrase];
        int n = 0;
        for (int k = 0; k < p.noteCount; ++k) {
            const Note& note = p.notes[k];
            // Muted notes are passed over just as in exportMidi, so when the edit phrase is also
            // the play phrase the nth entry belongs to the nth exported note.
            if ((note.flags & 1) || note.start < p.loopStart || note.start >= p.loopEnd)
                continue;
            NoteAttributes& a = m_attributesOut[n++];
            a = {};
            a.decay = note.decay;
            a.filter = note.filter;
            a.one = 1.0f;
            a.pan = note.pan;
            a.grid = m_grid;
            a.glide = (note.flags & 2) ? 1.0f : 0.0f;
        }
        size = n * static_cast<int>(sizeof(NoteAttributes));
        return m_attributesOut;
    }
    if (id == 85)
        return exportMidi(size);
    if (id == 79) {
        // The flag is cleared before the view is filled, so a mark set during the fill is kept for
        // the next query.
        if (m_viewDirty.exchange(false))
            fillView();
        size = sizeof m_view;
        return &m_view;
    }
    if (id == x7Tag("keyr")) {
        // The key range of the patch above when it has one, else this unit's own.
        m_keyRangeAnswer = m_keyRange;
        if (auto* parent = dynamic_cast<wzDSP*>(parentDsp())) {
            int answered = 0;
            const void* value = parent->getChunk(x7Tag("keyr"), answered);
            if (value && answered == 4)
                std::memcpy(&m_keyRangeAnswer, value, 4);
        }
        return &m_keyRangeAnswer;
    }
    if (id == x7Tag("grve")) {
        // Sixteen entries, a quarter beat apart. Without a mark the table from the last rebuild is
        // returned as it stands.
        if (m_grooveDirty.exchange(false))
            for (int i = 0; i < 16; ++i)
                m_grooveTable[i] = static_cast<float>(m_grooveDepth * grooveOffset(0.25 * i));
        size = sizeof m_grooveTable;
        return m_grooveTable;
    }
    if (id == 84) {
        // The view gets bare pointers; the histories stay owned by the unit.
        for (int i = 0; i < NumPhrases; ++i)
            m_historyView.histories[i] = m_history[i].get();
        for (int i = 0; i < 8; ++i)
            m_historyView.started[i] = m_historyStarted[i] ? 1 : 0;
        size = sizeof m_historyView;
        return &m_historyView;
    }
    if (id == 92) {
        // The randomiser's ten steps: 1 while its ring has moved on from the first slot, 2 while
        // it holds a snapshot.
        m_historyFlags =
            (m_randomHistory->writePosition() > 0 ? 1 : 0) | (m_randomHistory->count() > 0 ? 2 : 0);
        size = 4;
        return &m_historyFlags;
    }
    if (id == 80) {
        const Phrase& p = m_phrases[m_playPhrase];
        double y = m_playhead;
        // A playhead before the loop is shown at the matching place inside it: with a loop from 2
        // to 6, position 1 is reported as 5. When nothing plays the answer is -1.
        if (y < p.loopStart)
            y += p.loopEnd - p.loopStart;
        m_position80 = m_playing ? static_cast<float>(y) : -1.0f;
        size = 4;
        return &m_position80;
    }
    size = 0;
    return nullptr;
}
