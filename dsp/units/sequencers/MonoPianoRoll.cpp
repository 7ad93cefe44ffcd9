#include "dsp/units/sequencers/MonoPianoRoll.h"

#include "dsp/units/sequencers/HostReport.h"
#include "dsp/units/sequencers/StepTiming.h"
#include "dsp/patch/X7Debug.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiFile.h"
#include "dsp/units/blocks/Groove.h"
#include "dsp/units/blocks/X7Random.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace {

const MonoPianoRoll::Note kDefaultNote = {0.0f, 0.25f, 60, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0};

void emptyPhrase(MonoPianoRoll::Phrase& p, float loopEnd)
{
    std::memset(&p, 0, sizeof p);
    p.loopEnd = loopEnd;
}

} // namespace

MonoPianoRoll::MonoPianoRoll(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPartArp(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::MonoPianoRoll);
    for (int i = 0; i < NumPhrases; ++i) {
        emptyPhrase(m_phrases[i], 8.0f);
        m_saved[i] = m_phrases[i];
        m_history[i] = std::make_unique<SnapshotHistory>(30, static_cast<int>(sizeof(Phrase)));
        m_firstNote[i] = -1;
    }
    m_editBuffer = m_phrases[0];
    m_copyBuffer = m_phrases[0];
    m_copyBuffer.noteCount = 0;
    m_randomBase = m_phrases[0];
    m_randomHistory = std::make_unique<SnapshotHistory>(10, static_cast<int>(sizeof(Phrase)));
}

void MonoPianoRoll::setParameterValue(int index, float v)
{
    wzDSP::setParameterValue(index, v);
    v = getParameterValue(index);
    const bool on = v > 0.5f;
    auto listOf = [&](int lo, int hi) {
        const wzParameterType* type = UnitTables::MonoPianoRoll.rows[index].type;
        const int i = type ? type->toIndex(v) : lo;
        return i < lo ? lo : i > hi ? hi : i;
    };
    switch (index) {
    case 0:
        m_active = on;
        break;
    case 1:
        m_latch = on;
        if (!on && m_playing && m_triggerKeys.count == 0 && !m_hostPlay)
            m_pendingStop.store(true);
        break;
    case 2: {
        static const double speeds[5] = {4.0, 2.0, 1.0, 0.5, 0.25};
        m_speed = speeds[listOf(0, 4)];
        readStream();
        break;
    }
    case 3:
        m_syncMode = listOf(0, 3);
        break;
    case 4:
        m_grooveDepth = v;
        m_grooveDirty.store(true);
        break;
    case 5:
        m_grooveMode = listOf(0, 7);
        m_grooveDirty.store(true);
        break;
    case 6:
        m_humanizeVelocity = v;
        break;
    case 8:
        applyScale(listOf(0, 24), !m_fromScal);
        break;
    case 11: {
        static const float grids[4] = {0.125f, 1.0f / 6.0f, 0.25f, 1.0f / 3.0f};
        m_grid = grids[listOf(0, 3)];
        break;
    }
    case 12:
        m_keyFollow = on;
        break;
    case 13:
        m_posFollow = on;
        break;
    case 14: {
        const int p = static_cast<int>(std::lround(v * 11.0f));
        m_editPhrase = p < 0 ? 0 : p > 11 ? 11 : p;
        if (!m_playing)
            m_playPhrase = m_editPhrase;
        markView();
        break;
    }
    case 16:
        m_viewBar = on ? 1 : 0;
        markView();
        break;
    case 17:
        m_page = listOf(0, 4);
        markView();
        break;
    case 20:
        m_randomDepth = v < 0.33f ? 0.1f : v < 0.66f ? 0.5f : 1.0f;
        break;
    case 21:
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
        m_randomAspect[index - 21] = on;
        break;
    case 18:
        m_noteRange = listOf(0, 2);
        if (m_noteRange != 1)
            m_transposition = 0;
        break;
    default:
        if (index >= 51 && index <= 62)
            m_fillMode[index - 51] = listOf(0, 2);
        break;
    }
}

bool MonoPianoRoll::setChunk(uint32_t id, const void* data, int size)
{
    markView();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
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
        if (!(p.loopEnd > 0.0f && p.loopEnd <= 16.0f))
            p.loopEnd = 8.0f;
        if (!(p.loopStart >= 0.0f && p.loopStart < p.loopEnd))
            p.loopStart = 0.0f;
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
        if (length > 125)
            return false;
        std::memcpy(m_names[id - 39], bytes, length);
        m_names[id - 39][length] = '\0';
        return true;
    }
    switch (id) {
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
        const int n = size / static_cast<int>(sizeof(NoteAttributes));
        m_attributeCount = n < MaxAttributes ? n : MaxAttributes;
        std::memcpy(m_attributes, bytes, sizeof(NoteAttributes) * static_cast<std::size_t>(m_attributeCount));
        return true;
    }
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
        const int phrase = static_cast<int>(std::lround((std::isfinite(x) ? x : 0.0f) * 11.0f));
        m_pendingTrigger.store(phrase < 0 ? 0 : phrase > 11 ? 11 : phrase);
        return true;
    }
    if (id == 77 || id == x7Tag("untr")) {
        if (!m_hostPlay)
            m_pendingRelease.store(m_lastTriggered);
        return true;
    }
    if (id == x7Tag("patt")) {
        if (!bytes || size != 4)
            return false;
        int32_t phrase;
        std::memcpy(&phrase, bytes, 4);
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

const void* MonoPianoRoll::getChunk(uint32_t id, int& size)
{
    if (id >= 27 && id <= 38) {
        const Phrase& p = m_phrases[id - 27];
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
        if (m_grooveDirty.exchange(false))
            for (int i = 0; i < 16; ++i)
                m_grooveTable[i] = static_cast<float>(m_grooveDepth * grooveOffset(0.25 * i));
        size = sizeof m_grooveTable;
        return m_grooveTable;
    }
    if (id == 80) {
        const Phrase& p = m_phrases[m_playPhrase];
        double y = m_playhead;
        if (y < p.loopStart)
            y += p.loopEnd - p.loopStart;
        m_position80 = m_playing ? static_cast<float>(y) : -1.0f;
        size = 4;
        return &m_position80;
    }
    size = 0;
    return nullptr;
}

void MonoPianoRoll::removeNote(Phrase& p, int index)
{
    std::memmove(&p.notes[index], &p.notes[index + 1],
                 sizeof(Note) * static_cast<std::size_t>(p.noteCount - index - 1));
    --p.noteCount;
}

void MonoPianoRoll::sortNotes(Phrase& p, int& follow)
{
    for (int i = 1; i < p.noteCount; ++i) {
        for (int j = i; j > 0 && p.notes[j].start < p.notes[j - 1].start; --j) {
            std::swap(p.notes[j], p.notes[j - 1]);
            if (follow == j)
                follow = j - 1;
            else if (follow == j - 1)
                follow = j;
        }
    }
}

int MonoPianoRoll::resolveOverlaps(Phrase& p, int changed)
{
    if (changed < 0 || changed >= p.noteCount)
        return changed;
    const float s = p.notes[changed].start;
    const float e = s + p.notes[changed].length;
    for (int i = p.noteCount - 1; i >= 0; --i) {
        if (i == changed)
            continue;
        Note& n = p.notes[i];
        const float c = n.start, d = c + n.length;
        bool remove = false;
        if (s <= c && e > c + 0.001f) // starts inside the note
            remove = true;
        else if ((s + 0.001f <= d && e >= d) || (e > c && s + 0.001f < d)) {
            // Ends inside it, or holds it: cut back to where it starts, unless under a grid unit remains.
            if (s - c < m_grid)
                remove = true;
            else
                n.length = s - c;
        }
        if (remove) {
            removeNote(p, i);
            if (i < changed)
                --changed;
        }
    }
    m_selected = changed;
    return changed;
}

void MonoPianoRoll::pushSnapshotOnce(int phrase)
{
    // The phrase as it was before its first edit, untimed so that the first edit after it is
    // always a step of its own.
    if (m_historyStarted[phrase])
        return;
    m_historyStarted[phrase] = true;
    m_history[phrase]->push(&m_phrases[phrase], SnapshotHistory::FirstStateGroup, 0, true);
}

void MonoPianoRoll::pushSnapshot(int phrase)
{
    m_history[phrase]->push(&m_phrases[phrase], m_editSerial);
}

void MonoPianoRoll::resetHistory(int phrase)
{
    m_history[phrase]->reset();
    m_historyStarted[phrase] = false;
}

void MonoPianoRoll::edit(int command, int index, int value, int flags)
{
    Phrase& p = m_phrases[m_editPhrase];
    // Every command is an edit of its own, save the moves of a gesture that is running: those
    // keep its number, so however long the gesture takes it comes back as one undo step.
    const bool continues = m_editRunning && (command == ResizeNote || command == MoveNote ||
                                             command == AddCopy || command == DragPageValues);
    if (!continues)
        ++m_editSerial;
    switch (command) {
    case AddNote: {
        if (p.noteCount >= MaxNotes || index < 0 || value < 0 || value > 127)
            return;
        pushSnapshotOnce(m_editPhrase);
        Note n = kDefaultNote;
        n.start = index * m_grid;
        n.pitch = value;
        n.length = m_grid;
        n.velocity = defaultVelocity();
        if (n.start >= 16.0f)
            return;
        int at = p.noteCount;
        p.notes[p.noteCount++] = n;
        sortNotes(p, at);
        resolveOverlaps(p, at);
        pushSnapshot(m_editPhrase);
        break;
    }
    case DeleteNote:
        if (index < 0 || index >= p.noteCount)
            return;
        pushSnapshotOnce(m_editPhrase);
        removeNote(p, index);
        m_selected = -1;
        pushSnapshot(m_editPhrase);
        break;
    case ResizeNote: {
        if (m_editRunning && !m_hold)
            p = m_editBuffer;
        if (index < 0 || index >= p.noteCount)
            return;
        pushSnapshotOnce(m_editPhrase);
        Note& n = p.notes[index];
        const float end = value * m_grid < 16.0f ? value * m_grid : 16.0f;
        if (end - n.start >= m_grid) {
            n.length = end - n.start;
            resolveOverlaps(p, index);
        }
        pushSnapshot(m_editPhrase);
        break;
    }
    case ToggleMute:
        if (index < 0 || index >= p.noteCount)
            return;
        pushSnapshotOnce(m_editPhrase);
        p.notes[index].flags ^= 1;
        m_selected = index;
        pushSnapshot(m_editPhrase);
        break;
    case AddCopy:
    case MoveNote: {
        const int source = command == AddCopy ? flags : index;
        if (m_editRunning && !m_hold)
            p = m_editBuffer;
        if (source < 0 || source >= p.noteCount || index < 0 ||
            (command == AddCopy && p.noteCount >= MaxNotes))
            return;
        const int pitch = command == AddCopy ? value : flags;
        const float start = (command == AddCopy ? index : value) * m_grid;
        if (pitch < 0 || pitch > 127 || !(start >= 0.0f && start < 16.0f))
            return;
        pushSnapshotOnce(m_editPhrase);
        int at = source;
        if (command == AddCopy) {
            p.notes[p.noteCount] = p.notes[source];
            at = p.noteCount++;
        }
        p.notes[at].start = start;
        p.notes[at].pitch = pitch;
        sortNotes(p, at);
        resolveOverlaps(p, at);
        pushSnapshot(m_editPhrase);
        break;
    }
    case SetPageValue: {
        if (index < 0 || index >= p.noteCount)
            return;
        m_selected = index;
        pushSnapshotOnce(m_editPhrase);
        Note& n = p.notes[index];
        const int v = value < 8 ? 8 : value > 100 ? 100 : value;
        switch (m_page) {
        case VelocityPage:
            n.velocity = v * 0.01f;
            break;
        case FilterPage:
            n.filter = v * 0.01f;
            break;
        case DecayPage:
            n.decay = v * 0.01f;
            break;
        case PanPage:
            n.pan = v * 0.02f - 1.0f;
            break;
        default:
            n.flags = value >= 51 ? (n.flags | 2) : (n.flags & ~2);
            break;
        }
        pushSnapshot(m_editPhrase);
        break;
    }
    case DragPageValues: {
        if (index < 0 || index >= p.noteCount)
            return;
        m_editRunning = true;
        pushSnapshotOnce(m_editPhrase);
        auto valueOf = [&](const Note& n) {
            switch (m_page) {
            case FilterPage:
                return n.filter;
            case DecayPage:
                return n.decay;
            case PanPage:
                return (n.pan + 1.0f) * 0.5f;
            default:
                return n.velocity;
            }
        };
        float d = value * 0.01f - valueOf(p.notes[index]);
        if (flags & 2)
            d = value > m_previousDrag ? 0.01f : -0.01f;
        const float defaultVelocityValue = (flags & 4) ? defaultVelocity() : 1.0f;
        const bool all = flags & 1;
        if (!all)
            m_selected = index;
        for (int k = 0; k < p.noteCount; ++k) {
            if (!all && k != index)
                continue;
            Note& n = p.notes[k];
            if (flags & 4) {
                n.velocity = defaultVelocityValue;
                n.filter = 1.0f;
                n.decay = 1.0f;
                n.pan = 0.0f;
                n.flags &= ~2;
                continue;
            }
            auto limited = [](float old, float x) { return x < 0.0f ? old : x > 1.0f ? 1.0f : x; };
            switch (m_page) {
            case FilterPage:
                n.filter = limited(n.filter, n.filter + d);
                break;
            case DecayPage:
                n.decay = limited(n.decay, n.decay + d);
                break;
            case PanPage: {
                const float old = (n.pan + 1.0f) * 0.5f;
                n.pan = limited(old, old + d) * 2.0f - 1.0f;
                break;
            }
            case GlidePage:
                break;
            default: {
                const float x = n.velocity + d;
                n.velocity = x < 0.008f ? 0.008f : x > 1.0f ? 1.0f : x;
                break;
            }
            }
        }
        m_previousDrag = value;
        pushSnapshot(m_editPhrase);
        break;
    }
    case EndMultiStep:
        m_editRunning = false;
        m_hold = false;
        return;
    case BeginMultiStep:
    case BeginEdit:
        m_editRunning = true;
        m_editBuffer = p;
        if (command == BeginMultiStep)
            m_selected = index;
        return;
    case ToggleGlide:
        if (m_selected < 0 || m_selected >= p.noteCount)
            return;
        pushSnapshotOnce(m_editPhrase);
        p.notes[m_selected].flags ^= 2;
        pushSnapshot(m_editPhrase);
        break;
    case Transform:
        pushSnapshotOnce(m_editPhrase);
        transform(index);
        pushSnapshot(m_editPhrase);
        break;
    case CopyPhrase:
        m_copyBuffer = p;
        return;
    case ClearPhrase:
        pushSnapshotOnce(m_editPhrase);
        emptyPhrase(p, 4.0f);
        pushSnapshot(m_editPhrase);
        if (m_editPhrase == m_playPhrase)
            m_pendingStop.store(true);
        break;
    case PastePhrase:
        if (m_copyBuffer.noteCount < 1)
            return;
        pushSnapshotOnce(m_editPhrase);
        p = m_copyBuffer;
        pushSnapshot(m_editPhrase);
        break;
    case Randomise:
        randomise();
        changed(m_editPhrase);
        return; // the run stays open
    case RandomBack:
    case RandomForward:
        if (command == RandomBack ? m_randomHistory->undo(&p) : m_randomHistory->redo(&p)) {
            // The take stepped to is an edit of the phrase: its undo comes back to it.
            pushSnapshot(m_editPhrase);
            changed(m_editPhrase);
        }
        return;
    case Audition:
        if (index >= 0 && index + 48 <= 127)
            m_pendingAudition.store(index);
        return;
    case AuditionRelease:
        m_pendingAuditionRelease.store(true);
        return;
    case ReleaseHold:
        m_hold = false;
        return;
    case HoldAndRestore:
        m_hold = true;
        if (m_editRunning)
            p = m_editBuffer;
        break;
    default:
        return;
    }
    m_randomRunOpen = false;
    changed(m_editPhrase);
}

void MonoPianoRoll::changed(int phrase)
{
    updateFirstNote(phrase);
    if (phrase == m_playPhrase)
        m_pendingRelocate.store(true);
}

float MonoPianoRoll::defaultVelocity()
{
    // The host's default velocity, asked of the instance above the patch.
    auto* parent = dynamic_cast<wzDSP*>(parentDsp());
    vey::INode* above = parent ? parent->parentDsp() : nullptr;
    auto* unit = dynamic_cast<wzDSP*>(above);
    veyPlugin::IDSPParentInterface* host =
        unit ? static_cast<veyPlugin::IDSPParentInterface*>(static_cast<wzDSP_Parent*>(unit))
             : dynamic_cast<veyPlugin::IDSPParentInterface*>(above);
    if (host) {
        int size = 0;
        const void* data = host->getChunk(x7Tag("dfvl"), size);
        if (data && size == 4) {
            int32_t v;
            std::memcpy(&v, data, 4);
            if (v >= 1 && v <= 127)
                return v / 127.0f;
        }
    }
    return 1.0f;
}

void MonoPianoRoll::transform(int which)
{
    Phrase& p = m_phrases[m_editPhrase];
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
        for (int k = p.noteCount - 1; k >= 0; --k)
            if (k < p.noteCount)
                resolveOverlaps(p, k);
        break;
    case 9:
        for (int k = 0; k < p.noteCount; ++k) {
            Note& n = p.notes[k];
            switch (m_page) {
            case VelocityPage:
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
    if (!m_randomRunOpen) {
        m_randomHistory->reset();
        m_randomHistory->pushStep(&p);
        m_randomBase = p;
        m_randomRunOpen = true;
    }
    pushSnapshotOnce(m_editPhrase);
    // Every press of one run varies the same starting phrase.
    p = m_randomBase;
    if (m_randomAspect[0])
        randomizePhrase(p);
    auto vary = [&](float v) {
        const float r = x7RandomUnit() * 2.0f - 1.0f;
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
        if (m_randomAspect[4])
            n.pan = vary((n.pan + 1.0f) * 0.5f) * 2.0f - 1.0f;
        if (m_randomAspect[5]) {
            const float r = x7RandomUnit() * 2.0f - 1.0f;
            n.flags = r > 1.0f - m_randomDepth ? (n.flags | 2) : (n.flags & ~2);
        }
    }
    pushSnapshot(m_editPhrase);
    m_randomHistory->pushStep(&p);
}

bool MonoPianoRoll::undoEditPhrase()
{
    // A gesture running across the undo must not rebuild on the phrase from before it.
    m_editRunning = false;
    return m_history[m_editPhrase]->undo(&m_phrases[m_editPhrase]);
}

bool MonoPianoRoll::redoEditPhrase()
{
    m_editRunning = false;
    return m_history[m_editPhrase]->redo(&m_phrases[m_editPhrase]);
}

// ---- playback ----

namespace {

constexpr int kTriggerRange = 12;
// Letters of the pitch classes, for fitting a note into a key.
constexpr int kLetters[12] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
constexpr float kSwing[2][32] = {
    {0.4f, 0.35f, 0.1f, 0.3f, 0.3f, 0.3f, 0.2f, 0.3f, 0.2f, 0.3f, 0.1f, 0.3f, 0.3f, 0.35f, 0.2f, 0.3f,
     0.4f, 0.35f, 0.1f, 0.3f, 0.3f, 0.3f, 0.2f, 0.3f, 0.2f, 0.3f, 0.1f, 0.3f, 0.3f, 0.35f, 0.2f, 0.3f},
    {0.4f, 0.3f, 0.15f, 0.25f, 0.3f, 0.2f, 0.0f, 0.2f, 0.4f, 0.3f, 0.15f, 0.25f, 0.3f, 0.2f, 0.0f, 0.2f,
     0.4f, 0.3f, 0.15f, 0.25f, 0.3f, 0.1f, 0.0f, 0.2f, 0.4f, 0.3f, 0.15f, 0.25f, 0.3f, 0.1f, 0.0f, 0.2f},
};

int clampIndex(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

int pitchClass(int p)
{
    return ((p % 12) + 12) % 12;
}

} // namespace

void MonoPianoRoll::readStream()
{
    wzStreamInfo* info = streamInfo();
    if (!info)
        return;
    if (info->sampleRate() > 0.0f)
        m_sampleRate = info->sampleRate();
    if (info->tempo() > 0.0 && info->beatsPerSample() > 0.0 && info->samplesPerBeat() > 0.0) {
        m_barBeats = x7FoldBar(info->barLength(), 4.0);
        m_samplesPerBeat = info->samplesPerBeat() / m_speed;
        m_beatsPerSample = info->beatsPerSample() * m_speed;
    }
}

bool MonoPianoRoll::setStreamInfo(wzStreamInfo* info)
{
    X7MidiPartArp::setStreamInfo(info);
    for (int i = 0; i < 64; ++i)
        if (i != 9 && i != 10)
            setParameterValue(i, getParameterValue(i));
    readStream();
    stop();
    return true;
}

void MonoPianoRoll::tempoChanged(unsigned flags)
{
    readStream();
    if (flags & 2u) {
        stop();
    } else if ((flags & 4u) && m_playing) {
        m_playhead = syncPosition(false);
        relocate();
    }
}

int MonoPianoRoll::fitPitch(int pitch) const
{
    int r = pitch + m_transposition;
    if (m_keyMode == 0)
        return r;
    const int c = (r - m_keyRoot) % 12;
    if (c <= 0)
        return r;
    const int here = kLetters[pitchClass(pitch)];
    const bool up = kLetters[pitchClass(pitch + 1)] == here;
    const bool down = kLetters[pitchClass(pitch - 1)] == here;
    if (m_keyMode == 1) {
        if (c == 1 || c == 3 || c == 6 || c == 8 || c == 10)
            r += up ? 1 : -1;
    } else {
        if (c == 1 || c == 6)
            r += up ? 1 : -1;
        else if (c == 4 || c == 9 || c == 11)
            r += down ? -1 : 1;
    }
    return r;
}

double MonoPianoRoll::syncPosition(bool atStart) const
{
    const Phrase& p = m_phrases[m_playPhrase];
    const double L = p.loopEnd - p.loopStart;
    wzStreamInfo* info = streamInfo();
    const double D = info ? (info->beatPosition() - info->startBeat()) * m_speed : 0.0;
    switch (m_syncMode) {
    case 0: { // bar
        const double a = (L >= m_barBeats && L <= 16.0) ? L : m_barBeats;
        double x = p.loopStart + std::fmod(D, a);
        if (x > a - 0.02)
            x -= a;
        return x;
    }
    case 1: { // beat
        if (atStart) {
            double x = p.loopStart + std::fmod(D, m_barBeats);
            if (x > m_barBeats - 0.02)
                x -= m_barBeats;
            return x;
        }
        return std::trunc(m_playhead / m_barBeats) * m_barBeats + std::fmod(D, m_barBeats);
    }
    case 2: { // sixteenths of the grid: whole beats
        if (atStart) {
            double x = p.loopStart + std::fmod(D, 1.0);
            if (x > 0.98)
                x -= 1.0;
            return x;
        }
        return std::trunc(m_playhead) + std::fmod(D, 1.0);
    }
    default:
        return atStart ? p.loopStart : m_playhead;
    }
}

double MonoPianoRoll::grooveOffset(double t) const
{
    double x = std::fmod(std::fmod(t, m_barBeats) * 4.0, 16.0);
    if (!(x >= 0.0))
        x = 0.0;
    const int i = clampIndex(static_cast<int>(x), 0, 15);
    const double f = x - i;
    switch (m_grooveMode) {
    case 0: {
        int size = 0;
        const void* data = m_patch ? m_patch->getChunk(x7Tag("mgrv"), size) : nullptr;
        if (!data || size != 64)
            return 0.0;
        float g[16];
        std::memcpy(g, data, sizeof g);
        return (1.0 - f) * g[i] + f * g[(i + 1) % 16];
    }
    case 1:
    case 2:
    case 3:
    case 4: {
        static const double grids[5] = {0.0, 0.125, 0.25, 0.5, 1.0};
        const double G = grids[m_grooveMode];
        const double m = std::fmod(t, 2.0 * G);
        const int j = static_cast<int>(m / G);
        if (j == 0)
            return 0.333333 * G * m / G;
        if (j == 1)
            return (1.0 - (m - G) / G) * 0.333333 * G;
        return 0.0;
    }
    case 5:
    case 6: {
        const float* c = kSwing[m_grooveMode == 5 ? 1 : 0];
        return 0.2 * ((1.0 - f) * c[i] + f * c[(i + 1) % 32]);
    }
    default:
        return 0.05 * x7RandomUnit();
    }
}

void MonoPianoRoll::updateFirstNote(int i)
{
    const Phrase& p = m_phrases[i];
    m_firstNote[i] = -1;
    for (int k = 0; k < p.noteCount; ++k)
        if (p.notes[k].start >= p.loopStart && p.notes[k].start < p.loopEnd - 0.05f) {
            m_firstNote[i] = k;
            return;
        }
}

void MonoPianoRoll::relocate()
{
    const Phrase& p = m_phrases[m_playPhrase];
    if (p.noteCount == 0) {
        if (!m_recording)
            stop();
        return;
    }
    const uint8_t cancel[3] = {PartEvent::kEventQueueControl, 2, 0};
    scheduleEvents(cancel);
    const double L = p.loopEnd - p.loopStart;
    if (L > 0.0) {
        while (m_playhead < p.loopStart - 0.02)
            m_playhead += L;
        while (m_playhead > p.loopEnd)
            m_playhead -= L;
    }
    m_nextNote = -1;
    for (int k = 0; k < p.noteCount; ++k)
        if (p.notes[k].start > m_playhead - 0.02 && p.notes[k].start < p.loopEnd) {
            m_nextNote = k;
            break;
        }
    if (m_nextNote < 0 && m_playhead >= 0.0) {
        m_nextNote = m_firstNote[m_playPhrase];
        m_playhead -= L;
    }
    if (m_playing)
        scheduleNote();
}

void MonoPianoRoll::scheduleNote()
{
    const Phrase& p = m_phrases[m_playPhrase];
    if (p.noteCount == 0) {
        if (!m_recording)
            stop();
        return;
    }
    m_waitForWrap = m_nextNote < 0;
    if (m_nextNote < 0 || m_nextNote >= p.noteCount)
        return;
    const int n = m_nextNote;
    const Note& note = p.notes[n];
    double t = grooved(note.start);
    if (m_playhead > t) {
        m_timingOffset = static_cast<float>(t - m_playhead);
        t = m_playhead;
    } else {
        m_timingOffset = 0.0f;
    }
    const int fitted = clampIndex(fitPitch(note.pitch), 0, 127 - 48);
    const double L = p.loopEnd - p.loopStart;
    const Note& next = n < p.noteCount - 1 ? p.notes[n + 1] : p.notes[0];
    double gap = (n < p.noteCount - 1 ? next.start : L + next.start) - (note.start + note.length);
    if (!(next.flags & 2))
        gap = 100.0;
    int velocity = 0;
    if (!(note.flags & 1)) {
        const float v = note.velocity;
        if (m_humanizeVelocity > 0.0f) {
            const float r1 = x7RandomUnit();
            const float r2 = x7RandomUnit();
            velocity = static_cast<int>(
                127.0f * (v * (1.0f - m_humanizeVelocity * r2) + m_humanizeVelocity * r2 * r1));
        } else {
            velocity = static_cast<int>(127.0f * v);
        }
        velocity = clampIndex(velocity, 0, 127);
    }
    uint8_t record[44] = {};
    record[0] = PartEvent::kEventSliceTrigger;
    record[1] = static_cast<uint8_t>(fitted);
    record[2] = static_cast<uint8_t>(velocity);
    const int32_t due = static_cast<int32_t>((t - m_playhead) * m_samplesPerBeat);
    const int32_t tag = n;
    std::memcpy(record + 32, &due, 4);
    std::memcpy(record + 36, &tag, 4);
    queueEvent(record);
    if (velocity == 0)
        return;
    double e = note.start + note.length;
    const int first = m_firstNote[m_playPhrase];
    if (e > p.loopEnd && first >= 0 && e - p.loopEnd > p.notes[first].start - p.loopStart)
        e = p.loopEnd;
    const int nextFitted = clampIndex(fitPitch(next.pitch), 0, 127 - 48);
    const bool legato = gap == 0.0 && nextFitted != fitted;
    int32_t offDue = static_cast<int32_t>((grooved(e) - m_playhead) * m_samplesPerBeat) + (legato ? 10 : -5);
    if (offDue < 0)
        offDue = 0;
    const uint8_t cancelOffs[3] = {PartEvent::kEventQueueControl, 5, static_cast<uint8_t>(fitted)};
    scheduleEvents(cancelOffs);
    uint8_t off[16] = {};
    off[0] = PartEvent::kEventDelayedMidi;
    off[1] = 0x80;
    off[2] = static_cast<uint8_t>(fitted);
    std::memcpy(off + 8, &offDue, 4);
    queueEvent(off);
}

void MonoPianoRoll::dispatchDueEvent(int offset)
{
    uint8_t event[SlotSize];
    if (!takeHeadEvent(event))
        return;
    if (event[0] == PartEvent::kEventDelayedMidi) {
        const int note = event[2] + 48;
        if (event[1] == 0x80 && note != m_recordedKey) {
            const uint8_t off[3] = {0x80, static_cast<uint8_t>(note), event[3]};
            X7MidiPart::midiEvent(off);
            m_sounding.remove(note);
        }
        return;
    }
    if (event[0] != PartEvent::kEventSliceTrigger)
        return;
    const Phrase& p = m_phrases[m_playPhrase];
    int32_t n;
    std::memcpy(&n, event + 36, 4);
    if (n < 0 || n >= p.noteCount)
        return;
    if (m_recording && m_replace && !(p.notes[n].flags & 4)) {
        Phrase& live = m_phrases[m_playPhrase];
        removeNote(live, n);
        if (m_recordedNote > n)
            --m_recordedNote;
        updateFirstNote(m_playPhrase);
        markView();
        relocate();
        return;
    }
    const Note& note = p.notes[n];
    const int midi = event[1] + 48;
    // The note being recorded sounds from its key already.
    if (n != m_recordedNote && event[2] > 0) {
        if (note.flags & 2) {
            const uint8_t portamento[20] = {0x30, 0x55, 0x80,
                                            0}; // a whole 0x30 record: receivers read 20 bytes
            X7MidiPart::midiEvent(portamento);
        }
        const int key = n + (m_timingOffset < -0.5f ? 1000 : 0);
        switch (m_guard.trigger(key, midi, offset / m_sampleRate)) {
        case TriggerGuard::Blocked: {
            const int w = m_blockedWritten.load(std::memory_order_relaxed);
            m_blocked[w % BlockedRing] = {m_playPhrase, n};
            m_blockedWritten.store(w + 1, std::memory_order_release);
            break;
        }
        case TriggerGuard::Retrigger:
        case TriggerGuard::New: {
            const uint8_t off[3] = {0x80, static_cast<uint8_t>(midi), 0};
            X7MidiPart::midiEvent(off);
            uint8_t start[48] = {};
            start[0] = PartEvent::kEventNoteStart;
            start[1] = static_cast<uint8_t>(midi);
            start[2] = event[2];
            start[3] = 1;
            const float level = 1.0f;
            const float pan = (note.pan + 1.0f) * 0.5f;
            std::memcpy(start + 12, &level, 4);
            std::memcpy(start + 32, &pan, 4);
            std::memcpy(start + 36, &note.filter, 4);
            std::memcpy(start + 40, &note.decay, 4);
            std::memcpy(start + 44, &m_timingOffset, 4);
            X7MidiPart::midiEvent(start);
            m_sounding.add(midi);
            break;
        }
        }
    }
    m_lastNote = n;
    m_nextNote = n + 1;
    if (m_nextNote >= p.noteCount || p.notes[m_nextNote].start >= p.loopEnd) {
        m_playhead -= p.loopEnd - p.loopStart;
        m_nextNote = m_firstNote[m_playPhrase];
        if (m_recording)
            for (int k = 0; k < p.noteCount; ++k)
                m_phrases[m_playPhrase].notes[k].flags &= ~4;
        endAutoFill();
    }
    scheduleNote();
}

bool MonoPianoRoll::endAutoFill()
{
    if (!m_autoFill || m_recording || m_mainPhrase < 0 || m_mainPhrase == m_playPhrase)
        return false;
    m_autoFill = false;
    // The playhead has just wrapped on the fill's loop: the main phrase's loop takes over at
    // the same moment.
    m_playhead += m_phrases[m_mainPhrase].loopStart - m_phrases[m_playPhrase].loopStart;
    m_playPhrase = m_mainPhrase;
    m_nextNote = m_firstNote[m_playPhrase];
    return true;
}

void MonoPianoRoll::toMainPhrase()
{
    m_autoFill = false;
    if (m_mainPhrase < 0 || m_mainPhrase == m_playPhrase || !m_playing)
        return;
    m_playPhrase = m_mainPhrase;
    m_playhead = syncPosition(false);
    relocate();
}

void MonoPianoRoll::reportPlay(uint8_t state)
{
    m_playReported = state;
    x7ReportToHost(*this, x7Tag("play"), &m_playReported, 1);
}

void MonoPianoRoll::startPlaying(int phrase)
{
    m_playPhrase = phrase;
    m_playhead = syncPosition(true);
    m_playing = true;
    m_guard.clear();
    reportPlay(1);
    if (m_patch) {
        const float position = static_cast<float>(m_playhead);
        m_patch->setChunk(x7Tag("strt"), &position, 4);
    }
    relocate();
}

void MonoPianoRoll::stop()
{
    const bool was = m_playing;
    m_playing = false;
    m_waitForWrap = false;
    m_stopAsked = false;
    m_recordedNote = -1;
    m_recordedKey = -1;
    const uint8_t flush[3] = {PartEvent::kEventQueueControl, 0, 0};
    scheduleEvents(flush);
    m_sounding.clear();
    const uint8_t off[3] = {0xB0, 123, 0};
    X7MidiPart::midiEvent(off);
    if (was)
        reportPlay(0);
}

void MonoPianoRoll::takePending()
{
    if (m_pendingStop.exchange(false))
        stop();
    if (m_pendingRelocate.exchange(false) && m_playing)
        relocate();
    const int trigger = m_pendingTrigger.exchange(-1);
    if (trigger >= 0) {
        const uint8_t on[3] = {0x90, static_cast<uint8_t>(m_baseNote + trigger),
                               static_cast<uint8_t>(m_lastVelocity)};
        m_lastTriggered = trigger;
        midiEvent(on);
    }
    const int audition = m_pendingAudition.exchange(-1);
    if (audition >= 0) {
        if (m_auditionNote >= 0) {
            const uint8_t off[3] = {0x80, static_cast<uint8_t>(m_auditionNote + 48), 100};
            X7MidiPart::midiEvent(off);
        }
        m_auditionNote = audition;
        const uint8_t on[3] = {0x90, static_cast<uint8_t>(audition + 48), 100};
        X7MidiPart::midiEvent(on);
    }
    if (m_pendingAuditionRelease.exchange(false) && m_auditionNote >= 0) {
        const uint8_t off[3] = {0x80, static_cast<uint8_t>(m_auditionNote + 48), 100};
        X7MidiPart::midiEvent(off);
        m_auditionNote = -1;
    }
    const int release = m_pendingRelease.exchange(-1);
    if (release >= 0) {
        const uint8_t off[3] = {0x80, static_cast<uint8_t>(m_baseNote + release), 0};
        midiEvent(off);
    }
}

void MonoPianoRoll::stretchRecordedNote(double y)
{
    Phrase& p = m_phrases[m_playPhrase];
    if (m_recordedNote < 0 || m_recordedNote >= p.noteCount)
        return;
    Note& n = p.notes[m_recordedNote];
    const double g = m_grid;
    const double length = std::floor((g * 0.5 + y) / g) * g - n.start;
    n.length = static_cast<float>(length > g ? length : g);
}

void MonoPianoRoll::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    takePending();
    X7MidiPartArp::process(inputs, outputs, frames, flags, offset);
    if (m_playing) {
        const Phrase& p = m_phrases[m_playPhrase];
        const double L = p.loopEnd - p.loopStart;
        if (m_recording || m_posFollow) {
            double y = m_playhead < 0.0 ? m_playhead + L : m_playhead;
            y = std::fmod(y, 16.0);
            if (y > 8.25 && m_viewBar == 0)
                m_viewBar = 1;
            else if (y < 7.75 && m_viewBar == 1)
                m_viewBar = 0;
            if (m_recording)
                stretchRecordedNote(y);
        }
        m_playhead += frames * m_beatsPerSample;
        if ((m_waitForWrap || p.noteCount == 0) && m_playhead >= p.loopEnd && L > 0.0) {
            m_playhead -= L;
            if (m_waitForWrap) {
                m_nextNote = m_firstNote[m_playPhrase];
                endAutoFill();
                scheduleNote();
            } else if (endAutoFill()) {
                scheduleNote();
            }
        }
    }
    m_guard.advance(frames / m_sampleRate);
}

void MonoPianoRoll::triggerKey(const uint8_t* event, int phrase)
{
    if (!m_hostPlay)
        m_triggerKeys.add(event[1]);
    m_lastVelocity = event[2];
    m_lastTriggered = phrase;
    switch (m_fillMode[phrase]) {
    case WhileHeld:
        m_fillKey = event[1];
        m_autoFill = false;
        break;
    case AutoFill:
        // With no main phrase yet, the fill is the phrase that plays on.
        m_autoFill = m_mainPhrase >= 0 && m_mainPhrase != phrase;
        if (!m_autoFill)
            m_mainPhrase = phrase;
        break;
    default:
        m_mainPhrase = phrase;
        m_autoFill = false;
        m_fillKey = -1;
        break;
    }
    if (m_keyFollow) {
        wzDSP::setParameterValue(14, phrase / 11.0f);
        m_editPhrase = phrase;
        markView();
    }
    if (!m_playing) {
        startPlaying(phrase);
        return;
    }
    m_playPhrase = phrase;
    // The same position in the new phrase when asked for (0x91), else the grid's place.
    if (event[0] != 0x91)
        m_playhead = syncPosition(false);
    relocate();
}

void MonoPianoRoll::releaseTriggerKey(int key)
{
    m_triggerKeys.remove(key);
    const bool fillReleased = key == m_fillKey;
    if (fillReleased)
        m_fillKey = -1;
    if (m_triggerKeys.count > 0 || (m_latch && !m_stopAsked) || m_hostPlay) {
        if (fillReleased)
            toMainPhrase();
        if (m_triggerKeys.count > 0)
            return;
    }
    if (m_latch ? m_stopAsked : (!m_hostPlay || m_stopAsked))
        m_pendingStop.store(true);
}

void MonoPianoRoll::recordNoteOn(int key, int velocity)
{
    Phrase& p = m_phrases[m_playPhrase];
    const double L = p.loopEnd - p.loopStart;
    double y = m_playhead < 0.0 ? m_playhead + L : m_playhead;
    y = std::fmod(y, 16.0);
    const float start = static_cast<float>(std::floor((y + m_grid * 0.5) / m_grid) * m_grid);
    if (p.noteCount >= MaxNotes || start >= p.loopEnd || key - 48 < 0)
        return; // a full phrase takes no more notes
    Note n = kDefaultNote;
    n.start = start;
    n.length = m_grid;
    n.pitch = key - 48;
    n.velocity = velocity / 127.0f;
    n.flags = 4;
    int at = p.noteCount;
    p.notes[p.noteCount++] = n;
    sortNotes(p, at);
    const int keep = m_selected;
    resolveOverlaps(p, at);
    m_recordedNote = m_selected;
    m_selected = keep;
    m_recordedKey = key;
    markView();
    updateFirstNote(m_playPhrase);
    if (m_playing)
        relocate();
}

int MonoPianoRoll::midiEvent(const uint8_t* event)
{
    if (!m_active)
        return X7MidiPart::midiEvent(event);
    const uint8_t status = event[0];
    const uint8_t kind = status & 0xF0;
    if (kind == 0xB0 && (event[1] == 120 || event[1] == 123)) {
        stop();
        return X7MidiPart::midiEvent(event);
    }
    const bool on = (kind == 0x90 || kind == 0x10) && event[2] > 0;
    const bool off = kind == 0x80 || ((kind == 0x90 || kind == 0x10) && event[2] == 0);
    if (!on && !off)
        return X7MidiPart::midiEvent(event);
    const int key = event[1];
    if (key < m_baseNote)
        return 1;
    if (key < m_baseNote + kTriggerRange) {
        if (on)
            triggerKey(event, key - m_baseNote);
        else
            releaseTriggerKey(key);
        return 1;
    }
    if (m_recording && m_pendingTrigger.load() < 0) {
        if (on) {
            if (!m_playing)
                startPlaying(m_playPhrase);
            recordNoteOn(key, event[2]);
        } else if (key == m_recordedKey) {
            m_recordedNote = -1;
            m_recordedKey = -1;
        }
        return X7MidiPart::midiEvent(event);
    }
    switch (m_noteRange) {
    case 1:
        if (on) {
            m_transposition = key - m_baseNote - 24;
            if (m_playing)
                relocate();
        }
        return 1;
    case 2:
        return X7MidiPart::midiEvent(event);
    default:
        if (on)
            triggerKey(event, m_playPhrase);
        else
            releaseTriggerKey(key);
        return 1;
    }
}

void MonoPianoRoll::forwardToObserver()
{
    if (m_viewDirty.exchange(false))
        refreshView();
    const int written = m_blockedWritten.load(std::memory_order_acquire);
    if (written - m_blockedRead > BlockedRing)
        m_blockedRead = written - BlockedRing;
    for (; m_blockedRead < written; ++m_blockedRead) {
        const Blocked& b = m_blocked[m_blockedRead % BlockedRing];
        x7DebugPrintf(X7DebugLevel::Sequencer,
                      "PhraseSeq: double trigger detected and blocked [ patt %d, eve %d ]", b.phrase, b.note);
    }
    X7MidiPartArp::forwardToObserver();
}

// ---- Standard MIDI files ----

namespace {

bool isNoteOn(const X7MidiFileEvent& e)
{
    return e.extra != X7MidiFile::MetaFlag && (e.status & 0xF0) == 0x90 && e.data2 > 0;
}

bool isNoteOff(const X7MidiFileEvent& e)
{
    return e.extra != X7MidiFile::MetaFlag &&
           ((e.status & 0xF0) == 0x80 || ((e.status & 0xF0) == 0x90 && e.data2 == 0));
}

} // namespace

bool MonoPianoRoll::importMidi(X7MidiFile& file, Phrase& out)
{
    file.mergeTracks();
    if (file.trackCount() == 0)
        return false;
    const auto& events = file.track(0);
    int noteOns = 0, vote = 0;
    double earliest = 0.0, latest = 0.0;
    for (const X7MidiFileEvent& e : events) {
        if (!isNoteOn(e) || !std::isfinite(e.time))
            continue;
        if (noteOns == 0 || e.time < earliest)
            earliest = e.time;
        if (noteOns == 0 || e.time > latest)
            latest = e.time;
        ++noteOns;
        vote += classifyStepGrid(e.time);
    }
    const bool matched = m_attributeCount > 0 && noteOns == m_attributeCount;
    const double origin = matched ? 0.0 : earliest - std::fmod(earliest, m_barBeats);
    const double length = latest - origin;
    double loopEnd = (std::trunc(length / 4.0) + (std::fmod(length, 4.0) > 0.5 ? 1.0 : 0.0)) * 4.0;
    loopEnd = loopEnd > 16.0 ? 16.0 : loopEnd <= 0.0 ? 4.0 : loopEnd;
    double G = vote <= 0 ? 0.125 : 1.0 / 6.0;
    if (matched) {
        const float g = m_attributes[0].grid;
        if (g >= 0.0625f && g <= 1.0f)
            G = g;
    }
    emptyPhrase(out, static_cast<float>(loopEnd));
    int open[128];
    for (int& o : open)
        o = -1;
    int ordinal = 0;
    for (const X7MidiFileEvent& e : events) {
        if (!std::isfinite(e.time))
            continue;
        const double t = G * std::floor((e.time - origin + G * 0.5) / G);
        if (isNoteOn(e)) {
            const int which = ordinal++;
            if (t < 0.0 || t >= loopEnd || out.noteCount >= MaxNotes)
                continue; // a full phrase takes no more notes
            Note n = kDefaultNote;
            n.start = static_cast<float>(t);
            n.length = m_grid;
            // Pitches count from note 48: lower notes come in octaves up.
            int pitch = (e.data1 & 0x7F) - 48;
            while (pitch < 0)
                pitch += 12;
            n.pitch = pitch;
            n.velocity = (e.data2 & 0x7F) / 127.0f;
            if (matched) {
                const NoteAttributes& a = m_attributes[which];
                auto unit = [](float v, float lo, float fallback) {
                    return std::isfinite(v) ? (v < lo ? lo : v > 1.0f ? 1.0f : v) : fallback;
                };
                n.decay = unit(a.decay, 0.0f, 1.0f);
                n.filter = unit(a.filter, 0.0f, 1.0f);
                n.pan = unit(a.pan, -1.0f, 0.0f);
                if (a.glide == 1.0f)
                    n.flags |= 2;
            }
            open[e.data1 & 0x7F] = out.noteCount;
            out.notes[out.noteCount++] = n;
        } else if (isNoteOff(e)) {
            int& k = open[e.data1 & 0x7F];
            if (k >= 0 && t <= loopEnd)
                out.notes[k].length = static_cast<float>(t - out.notes[k].start);
            k = -1;
        }
    }
    for (int k = out.noteCount - 1; k >= 0; --k)
        if (out.notes[k].length < G * 0.5)
            removeNote(out, k);
    const int keep = m_selected;
    for (int k = out.noteCount - 1; k >= 0; --k)
        if (k < out.noteCount)
            resolveOverlaps(out, k);
    m_selected = keep;
    m_attributeCount = 0;
    return true;
}

bool MonoPianoRoll::importChunk(uint32_t id, const void* data, int size)
{
    if (!data || size <= 0)
        return false;
    X7MidiFile file;
    if (id == 67 || id == 68) {
        // A path: its bytes up to the first zero, at most the payload.
        const std::string path(static_cast<const char*>(data),
                               strnlen(static_cast<const char*>(data), static_cast<std::size_t>(size)));
        if (path.empty() || !file.load(path.c_str()))
            return false;
    } else {
        file = X7MidiFile(static_cast<const uint8_t*>(data), size);
    }
    Phrase imported;
    // A file that does not parse changes nothing.
    if (!importMidi(file, imported))
        return false;
    Phrase& p = m_phrases[m_editPhrase];
    ++m_editSerial;
    pushSnapshotOnce(m_editPhrase);
    p = imported;
    pushSnapshot(m_editPhrase);
    m_saved[m_editPhrase] = p;
    m_selected = -1;
    changed(m_editPhrase);
    if (id == 66 || id == 68 || id == 70) {
        for (int i = 0; i < NumPhrases; ++i) {
            if (i == m_editPhrase)
                continue;
            m_phrases[i] = p;
            m_saved[i] = p;
            resetHistory(i);
            changed(i);
        }
    }
    return true;
}

const void* MonoPianoRoll::exportMidi(int& size)
{
    const Phrase& p = m_phrases[m_playPhrase];
    m_writer.begin("QM25 phrase", "QM25");
    const double bpm = streamInfo() && streamInfo()->tempo() > 0.0 ? streamInfo()->tempo() : 120.0;
    m_writer.tempo(bpm);
    m_writer.newTrack("PhraseSequencer exported MIDI");
    double c = 0.0;
    for (int k = 0; k < p.noteCount; ++k) {
        const Note& n = p.notes[k];
        if ((n.flags & 1) || n.start < p.loopStart || n.start >= p.loopEnd)
            continue;
        if (n.start > c)
            m_writer.advance(n.start - c);
        const int note = clampIndex(n.pitch + 48, 0, 127);
        m_writer.noteOn(note, clampIndex(static_cast<int>(n.velocity * 127.0f), 1, 127));
        m_writer.advance(n.length > 0.0f ? n.length : 0.0);
        m_writer.noteOff(note);
        c = n.start + (n.length > 0.0f ? n.length : 0.0f);
    }
    const uint8_t* file = m_writer.finish(size);
    if (!file)
        size = 0;
    return file;
}

// ---- phrase transforms ----

void MonoPianoRoll::snapToTriad(Phrase& p, bool minor)
{
    if (p.noteCount == 0)
        return;
    int b = p.notes[0].pitch;
    for (int k = 1; k < p.noteCount; ++k)
        b = p.notes[k].pitch < b ? p.notes[k].pitch : b;
    const int third = minor ? 3 : 4;
    for (int k = 0; k < p.noteCount; ++k) {
        Note& n = p.notes[k];
        const int c = pitchClass(n.pitch - b);
        int toThird = third - c;
        toThird = toThird > 6 ? toThird - 12 : toThird < -6 ? toThird + 12 : toThird;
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

struct TemplateNote
{
    float start, length;
};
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

struct TemplateFeatures
{
    float rhythm[RhythmTemplates][2]; // density, mean length
    float pitch[PitchTemplates][2];   // step, range
};

const TemplateFeatures& templateFeatures()
{
    static const TemplateFeatures f = [] {
        TemplateFeatures t = {};
        for (int r = 0; r < RhythmTemplates; ++r) {
            int n = 0;
            float sum = 0.0f;
            for (; n < 16 && kRhythms[r][n].start >= 0.0f; ++n)
                sum += kRhythms[r][n].length;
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
    for (int i = 0; i < N; ++i)
        for (int j = i + 1; j < N; ++j)
            if (distance[order[j]] < distance[order[i]])
                std::swap(order[i], order[j]);
}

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

int lowestPitch(const MonoPianoRoll::Phrase& p)
{
    int low = p.noteCount ? p.notes[0].pitch : 0;
    for (int k = 1; k < p.noteCount; ++k)
        low = p.notes[k].pitch < low ? p.notes[k].pitch : low;
    return low;
}

} // namespace

int MonoPianoRoll::appendNote(Phrase& p, const Note& n)
{
    if (p.noteCount >= MaxNotes)
        return -1;
    int at = p.noteCount;
    p.notes[p.noteCount++] = n;
    sortNotes(p, at);
    const int keep = m_selected;
    resolveOverlaps(p, at);
    at = m_selected;
    m_selected = keep;
    return at;
}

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
    const float density = source.noteCount && L > 0.0f ? float(n) / L * 0.25f : 0.0f;
    const float meanLength = source.noteCount ? sum / float(source.noteCount) * 0.5f : 1.0f;
    float distance[RhythmTemplates];
    for (int t = 0; t < RhythmTemplates; ++t) {
        const float a = density - f.rhythm[t][0], b = meanLength - f.rhythm[t][1];
        distance[t] = a * a + b * b;
    }
    int order[RhythmTemplates];
    orderByDistance(order, distance);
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
    return order[clampIndex(static_cast<int>(x * PitchTemplates * x7RandomUnit()), 0, PitchTemplates - 1)];
}

void MonoPianoRoll::buildFromTemplates(Phrase& out, const Phrase& source, int rhythm, int pitch) const
{
    emptyPhrase(out, 4.0f);
    int vote = 0;
    for (int k = 0; k < source.noteCount; ++k)
        vote += std::fmod(source.notes[k].start, 0.125f) > 0.0f ? 1 : -1;
    const bool triplets = vote > 0;
    auto toTriplet = [](float v) { return std::floor((v + 0.16667f) / 0.33333334f) * 0.33333334f; };
    const TemplateNote* t = kRhythms[clampIndex(rhythm, 0, RhythmTemplates - 1)];
    const int* q = kPitches[clampIndex(pitch, 0, PitchTemplates - 1)];
    for (int n = 0; n < 16 && t[n].start >= 0.0f; ++n) {
        Note note = kDefaultNote;
        note.start = triplets ? toTriplet(t[n].start) : t[n].start;
        note.length = triplets ? toTriplet(t[n].length) : t[n].length;
        note.pitch = q[clampIndex(static_cast<int>(std::fmod(note.start, 4.0f) * 4.0f), 0, 15)];
        out.notes[out.noteCount++] = note;
    }
}

void MonoPianoRoll::mixPhrases(Phrase& out, const Phrase& a, const Phrase& b, float x)
{
    emptyPhrase(out, 4.0f);
    int j = 0;
    float shift = 0.0f;
    for (int i = 0; i < a.noteCount; ++i) {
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
    const int keep = m_selected;
    for (int k = 0; k < out.noteCount; ++k)
        resolveOverlaps(out, k);
    m_selected = keep;
}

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
    for (int k = 0; k < kept; ++k) {
        Note copy = p.notes[k];
        copy.start += x;
        if (appendNote(p, copy) < 0)
            break; // a full phrase takes no more copies
    }
}

void MonoPianoRoll::randomizePhrase(Phrase& P)
{
    const float depth = m_randomDepth;
    Phrase A, B, M, R;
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
        if (interval == 3 || interval == 8)
            major = false;
        else if (interval == 4 || interval == 9)
            major = true;
    }
    if (major)
        for (int k = 0; k < M.noteCount; ++k) {
            const int c = pitchClass(M.notes[k].pitch);
            if (c == 3 || c == 8)
                ++M.notes[k].pitch;
        }
    if (M.noteCount > 0) {
        const int shift = root + (low - lowestPitch(M)) / 12 * 12 - mostFrequentClass(M);
        for (int k = 0; k < M.noteCount; ++k) {
            int v = M.notes[k].pitch + shift;
            if (v < 0)
                v += 12;
            M.notes[k].pitch = clampIndex(v, 0, 127);
        }
    }
    const float r = x7RandomUnit();
    if (r > 0.8f)
        repeatHead(M, 1.0f);
    if (r > 0.6f)
        repeatHead(M, 2.0f);
    repeatHead(M, 4.0f);
    repeatHead(M, 8.0f);

    mixPhrases(R, P, M, (1.0f - depth) * x7RandomUnit() + depth);
    R.loopEnd = P.loopEnd;
    R.loopStart = P.loopStart;
    int kept = 0;
    while (kept < R.noteCount && R.notes[kept].start < R.loopEnd)
        ++kept;
    R.noteCount = kept;
    P = R;
}

void MonoPianoRoll::changeTempo(Phrase& p, bool faster)
{
    const float from = p.loopStart;
    const float L = p.loopEnd - p.loopStart;
    if (!(L > 0.0f))
        return;
    Phrase out = p;
    out.noteCount = 0;
    auto place = [&](Note n) {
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
            n.length *= 0.5f;
            place(n);
            n.start += L * 0.5f;
            place(n);
        } else {
            // Half as fast: the first half of the loop fills it.
            n.start = from + (n.start - from) * 2.0f;
            n.length *= 2.0f;
            place(n);
        }
    }
    m_selected = keep;
    p = out;
}

// ---- view ----

void MonoPianoRoll::applyScale(int i, bool tellParent)
{
    m_keyMode = i == 0 ? 0 : (i % 2 ? 1 : 2);
    m_keyRoot = i == 0 ? 0 : (i - 1) / 2;
    markView();
    if (!tellParent)
        return;
    const int32_t pair[2] = {m_keyMode == 2 ? 1 : 0, m_keyRoot};
    if (auto* parent = dynamic_cast<wzDSP*>(parentDsp()))
        parent->setChunk(x7Tag("scal"), pair, sizeof pair);
}

void MonoPianoRoll::fillView()
{
    const Phrase& p = m_phrases[m_editPhrase];
    m_view.count = p.noteCount;
    m_view.loopEnd = p.loopEnd;
    m_view.loopStart = p.loopStart;
    m_view.viewBarOffset = m_viewBar ? 8.0f : 0.0f;
    m_view.viewPhrase = m_editPhrase;
    m_view.lastEdited = m_selected;
    for (int k = 0; k < p.noteCount; ++k) {
        const Note& n = p.notes[k];
        m_view.position[k] = n.start;
        m_view.length[k] = n.length;
        m_view.pitch[k] = n.pitch;
        m_view.fittedPitch[k] = fitPitch(n.pitch);
        float v;
        switch (m_page) {
        case FilterPage:
            v = n.filter * 100.0f;
            break;
        case DecayPage:
            v = n.decay * 100.0f;
            break;
        case PanPage:
            v = (n.pan + 1.0f) * 50.0f;
            break;
        case GlidePage:
            v = (n.flags & 2) ? 100.0f : 0.0f;
            break;
        default:
            v = n.velocity * 100.0f;
            break;
        }
        m_view.value[k] = v;
        m_view.flags[k] = n.flags;
    }
}

void MonoPianoRoll::refreshView()
{
    fillView();
    if (wzObserver* o = observer()) {
        o->notify(this, 5, static_cast<int>(x7Tag("vwpt")), 0.0f, 0, 0);
        o->notify(this, 5, static_cast<int>(x7Tag("rand")), 0.0f, 0, 0);
    }
}
