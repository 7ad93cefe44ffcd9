#include "MonoPianoRoll.h"

#include "tables/UnitTables.h"

#include <dsp/wzParameterType.h>

#include <cmath>
#include <cstring>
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
    }
}

void MonoPianoRoll::setParameterValue(int index, float v)
{
    wzDSP::setParameterValue(index, v);
    v = getParameterValue(index);
    if (index == 11) {
        static const float grids[4] = {0.125f, 1.0f / 6.0f, 0.25f, 1.0f / 3.0f};
        const wzParameterType* type = UnitTables::MonoPianoRoll.rows[11].type;
        int i = type ? type->toIndex(v) : 2;
        m_grid = grids[i < 0 ? 0 : i > 3 ? 3 : i];
    } else if (index == 14) {
        const int p = static_cast<int>(std::lround(v * 11.0f));
        m_editPhrase = p < 0 ? 0 : p > 11 ? 11 : p;
    }
}

bool MonoPianoRoll::setChunk(uint32_t id, const void* data, int size)
{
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
        m_history[id - 27]->reset();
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
                m_history[i]->reset();
            }
            m_editPhrase = 0;
        }
        return true;
    }
    default:
        return X7MidiPartArp::setChunk(id, data, size);
    }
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

void MonoPianoRoll::monophonicRule(Phrase& p, int changed)
{
    const float s = p.notes[changed].start;
    const float e = s + p.notes[changed].length;
    for (int i = p.noteCount - 1; i >= 0; --i) {
        if (i == changed)
            continue;
        Note& n = p.notes[i];
        bool remove = false;
        if (n.start >= s && n.start <= e - 0.001f)
            remove = true;
        else if (n.start < s && n.start + n.length > s) {
            if (s - n.start >= m_grid)
                n.length = s - n.start;
            else
                remove = true;
        }
        if (remove) {
            removeNote(p, i);
            if (i < changed)
                --changed;
        }
    }
    m_selected = changed;
}

void MonoPianoRoll::commit()
{
    m_history[m_editPhrase]->push(&m_phrases[m_editPhrase]);
}

void MonoPianoRoll::edit(int command, int index, int value, int flags)
{
    Phrase& p = m_phrases[m_editPhrase];
    (void)flags;
    switch (command) {
    case AddNote: {
        if (p.noteCount >= MaxNotes || index < 0 || value < 0 || value > 127)
            return;
        commit();
        Note n = kDefaultNote;
        n.start = index * m_grid;
        n.pitch = value;
        n.length = m_grid;
        if (n.start >= 16.0f)
            return;
        int at = p.noteCount;
        p.notes[p.noteCount++] = n;
        sortNotes(p, at);
        monophonicRule(p, at);
        commit();
        break;
    }
    case DeleteNote:
        if (index < 0 || index >= p.noteCount)
            return;
        commit();
        removeNote(p, index);
        m_selected = -1;
        commit();
        break;
    case ResizeNote: {
        if (index < 0 || index >= p.noteCount)
            return;
        commit();
        Note& n = p.notes[index];
        const float end = value * m_grid < 16.0f ? value * m_grid : 16.0f;
        if (end - n.start >= m_grid) {
            n.length = end - n.start;
            monophonicRule(p, index);
        }
        commit();
        break;
    }
    case ToggleMute:
        if (index < 0 || index >= p.noteCount)
            return;
        commit();
        p.notes[index].flags ^= 1;
        m_selected = index;
        commit();
        break;
    default:
        break;
    }
}

bool MonoPianoRoll::undoEditPhrase()
{
    return m_history[m_editPhrase]->undo(&m_phrases[m_editPhrase]);
}

bool MonoPianoRoll::redoEditPhrase()
{
    return m_history[m_editPhrase]->redo(&m_phrases[m_editPhrase]);
}
