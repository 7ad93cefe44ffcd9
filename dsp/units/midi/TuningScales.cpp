/*
 * Each note start is mapped to a degree of a repeating scale, and that degree's deviation in
 * semitones, scaled by the depth, is added to the pitch of a copy sent to the children. Two tables
 * hold the deviations; they are filled from raw chunks or tuning files, and can be rotated in
 * place. Slot 0 of a table is a 1.0 marker that reveals the byte order of stored data, so degrees
 * start at slot 1. Parameters are decoded in apply(), which also keeps the length within the
 * tables.
 */
#include "dsp/units/midi/TuningScales.h"

#include "dsp/content/ContentLoading.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7PatchServices.h"

#include <dsp/framework/wzParameterType.h>

#include <cctype>
#include <cmath>
#include <cstring>

namespace {
enum Row
{
    Length,
    Root,
    Depth,
    Mode,
    Select,
    Rows
};
// The ids of a pair are consecutive, so subtracting the first one gives the table index 0 or 1.
// Keep them adjacent.
enum Tag : uint32_t
{
    ScaleA = 5,
    ScaleB = 6,
    CommentA = 7,
    CommentB = 8,
    FileA = 10,
    FileB = 11,
    LoadedLength = 12,
    DegreeMarker = 13,
    RotateDown = 14,
    RotateUp = 15
};

// Reverses the four bytes: 0x3F800000, which is 1.0f, becomes 0x0000803F.
uint32_t swapped(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
} // namespace

TuningScales::TuningScales(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPart(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::TuningScales);
    // The marker has to be there from the start, because getChunk() hands out the table from slot
    // 0 and loadTable() refuses data without it.
    for (auto& table : m_tables)
        table[0] = 1.0f;
    // Counted from the root, the five black keys of an octave are lowered by one semitone at depth
    // 1; the other table starts flat at zero.
    for (int black : {1, 3, 6, 8, 10})
        m_tables[0][1 + black] = -1.0f;
    for (int i = 0; i < Rows; ++i)
        apply(i);
    m_loadedLength = value(Length);
}

void TuningScales::apply(int index)
{
    if (!descriptors())
        return;
    const float x = value(index);
    const wzParameterType* type = descriptors()[index].type;
    // Gives a list choice counted from zero, or 0 when the parameter has no type.
    auto step = [type, x] { return type ? type->toIndex(x) - type->indexOffset() : 0; };
    switch (index) {
    case Length: {
        const long n = type ? std::lround(type->fromNormalized(x)) : 12;
        // midiEvent() divides by the length and indexes the tables with the remainder, so it must
        // stay between 1 and Degrees.
        m_length = n < 1 ? 1 : n > Degrees ? Degrees : static_cast<int>(n);
        break;
    }
    case Root: {
        const long n = type ? std::lround(type->fromNormalized(x)) : 0;
        m_root = n < 0 ? 0 : n > 127 ? 127 : static_cast<int>(n);
        break;
    }
    case Depth:
        // The middle position, 0.5, applies the deviations as stored; 1 doubles them and 0 turns
        // them off.
        m_depth = 2.0f * x;
        break;
    case Mode:
        m_repitchOnly = step() != 0;
        break;
    case Select: {
        const int s = step();
        // 0 and 1 name a table; 2 lets the melody's direction choose in midiEvent().
        m_select = s < 0 ? 0 : s > 2 ? 2 : s;
        break;
    }
    default:
        break;
    }
}

void TuningScales::setParameterValue(int index, float value)
{
    X7MidiPart::setParameterValue(index, value);
    if (index >= 0 && index < Rows)
        apply(index);
}

bool TuningScales::setStreamInfo(wzStreamInfo* info)
{
    const bool ok = X7MidiPart::setStreamInfo(info);
    for (int i = 0; i < Rows; ++i)
        apply(i);
    // With the last note at 0, the first note after a reset counts as rising. The loaded scales
    // are kept.
    m_lastNote = 0;
    m_degreeMarker = 0;
    m_current = 0;
    return ok;
}

const void* TuningScales::getChunk(uint32_t id, int& size)
{
    switch (id) {
    case ScaleA:
    case ScaleB:
        // Only the marker and the degrees in use are given out, and the pointer is to the live
        // table, not a copy.
        size = (m_length + 1) * 4;
        return m_tables[id - ScaleA];
    case CommentA:
    case CommentB: {
        const std::string& text = m_comments[id - CommentA];
        // The size includes the terminating zero; an empty comment is reported as null with size
        // 0.
        size = text.empty() ? 0 : static_cast<int>(text.size()) + 1;
        return text.empty() ? nullptr : text.c_str();
    }
    case LoadedLength:
        size = 4;
        return &m_loadedLength;
    case DegreeMarker:
        size = 4;
        return &m_degreeMarker;
    default:
        size = 0;
        return nullptr;
    }
}

bool TuningScales::loadTable(int table, const void* data, int size)
{
    // Eight bytes are the least that hold the marker and one degree.
    if (!data || size < 8)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t marker;
    std::memcpy(&marker, bytes, 4);
    uint32_t one;
    const float unity = 1.0f;
    std::memcpy(&one, &unity, 4);
    bool reversed;
    // The marker must read as 1.0 in one of the two byte orders. Anything else is refused before
    // the table is touched.
    if (marker == one)
        reversed = false;
    else if (swapped(marker) == one)
        reversed = true;
    else
        return false;
    // Surplus words are dropped, and a short chunk leaves the later degrees as they were.
    int words = size / 4;
    if (words > 1 + Degrees)
        words = 1 + Degrees;
    for (int w = 0; w < words; ++w) {
        uint32_t v;
        std::memcpy(&v, bytes + 4 * w, 4);
        if (reversed)
            v = swapped(v);
        std::memcpy(&m_tables[table][w], &v, 4);
    }
    return true;
}

bool TuningScales::loadFile(int table, const void* data, int size)
{
    if (!data || size <= 0)
        return false;
    // The path as sent, up to its terminator: never read past what the sender gave.
    const char* chars = static_cast<const char*>(data);
    const std::string path(chars, strnlen(chars, static_cast<std::size_t>(size)));
    X7PatchServices* patch = x7ServicesOf(m_parentDsp);
    X7ContentCache* cache = patch ? patch->contentCache() : nullptr;
    X7ContentItem* item = cache && !path.empty() ? content::load(cache, path.c_str(), true, false) : nullptr;
    if (!item)
        return false;
    // Only a tuning file makes a scale; any other content is refused rather than read as one.
    const std::string name = item->path() ? item->path() : "";
    const std::string extension = name.size() >= 4 ? name.substr(name.size() - 4) : std::string();
    auto lower = [](std::string t) {
        for (char& c : t)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return t;
    };
    // The exact size is checked because the data is copied below as a whole X7TuningTable.
    const bool tuning = !item->isSample && item->data && item->dataSize == int32_t(sizeof(X7TuningTable)) &&
                        (lower(extension) == ".scl" || lower(extension) == ".tun");
    if (!tuning) {
        X7ContentItem::release(item);
        return false;
    }
    X7TuningTable scale;
    std::memcpy(&scale, item->data, sizeof scale);
    // The scale is a local copy by now, so the item can be released before the values are used.
    // The refusal path above releases it too.
    X7ContentItem::release(item);
    if (scale.count < 1 || scale.count > Degrees)
        return true; // a scale this unit cannot hold changes nothing
    std::memcpy(&m_tables[table][1], scale.deviation, sizeof(float) * static_cast<std::size_t>(scale.count));
    m_comments[table].assign(scale.description, strnlen(scale.description, sizeof scale.description));
    const wzParameterType* type = descriptors() ? descriptors()[Length].type : nullptr;
    // The active length is not changed here; the scale's length is only offered through
    // LoadedLength, as a normalized value. Without a type, 12 degrees give 11 / 127.
    m_loadedLength = type ? type->fromIndex(scale.count) : static_cast<float>(scale.count - 1) / 127.0f;
    return true;
}

// Turns both tables by one step, within the current length only, and leaves the marker alone. With
// length 3, down makes a, b, c into b, c, a. With length 1 nothing moves.
void TuningScales::rotate(bool down)
{
    const int n = m_length;
    for (auto& table : m_tables) {
        float* degrees = table + 1;
        if (down) {
            const float first = degrees[0];
            std::memmove(degrees, degrees + 1, sizeof(float) * static_cast<std::size_t>(n - 1));
            degrees[n - 1] = first;
        } else {
            const float last = degrees[n - 1];
            std::memmove(degrees + 1, degrees, sizeof(float) * static_cast<std::size_t>(n - 1));
            degrees[0] = last;
        }
    }
}

bool TuningScales::setChunk(uint32_t id, const void* data, int size)
{
    switch (id) {
    case ScaleA:
    case ScaleB:
        return loadTable(static_cast<int>(id - ScaleA), data, size);
    case CommentA:
    case CommentB: {
        std::string& text = m_comments[id - CommentA];
        if (!data || size <= 0) {
            text.clear();
        } else {
            const char* chars = static_cast<const char*>(data);
            text.assign(chars, strnlen(chars, static_cast<std::size_t>(size)));
        }
        return true;
    }
    case FileA:
    case FileB:
        return loadFile(static_cast<int>(id - FileA), data, size);
    case RotateDown:
    case RotateUp:
        rotate(id == RotateDown);
        return true;
    default:
        return X7MidiPart::setChunk(id, data, size);
    }
}

int TuningScales::midiEvent(const uint8_t* event)
{
    if (!event || (event[0] & 0xF0) != PartEvent::kEventSliceTrigger)
        return event ? X7MidiPart::midiEvent(event) : 0;
    const int note = event[1];
    // A rising note takes the first table and a falling one the second; a repeated note keeps the
    // table in use.
    if (m_select == 2) {
        if (note < m_lastNote)
            m_current = 1;
        else if (note > m_lastNote)
            m_current = 0;
    } else {
        m_current = m_select;
    }
    m_lastNote = note;

    int32_t semitones;
    float fine;
    std::memcpy(&semitones, event + 4, 4);
    std::memcpy(&fine, event + 8, 4);
    // The added multiple of the length does not alter the degree but offsets the root, and the
    // second modulo covers sums that are still negative. Note 60 with root 62 and length 12 gives
    // 3070, degree 10. The 64-bit sum cannot overflow.
    const int64_t n = static_cast<int64_t>(note) + semitones + 256 * static_cast<int64_t>(m_length) - m_root;
    int degree = static_cast<int>(((n % m_length) + m_length) % m_length);
    const float amount = m_tables[m_current][1 + degree] * m_depth;
    // The sign tells the table and 0 means no note yet: degree 4 shows as 5 from the first table
    // and -5 from the second.
    m_degreeMarker = m_current == 0 ? degree + 1 : -1 - degree;

    // The sender's record stays as it came: the retuned note goes on as a copy.
    uint8_t copy[32];
    // Copies the full 32 bytes, so a note start must arrive at least that long.
    std::memcpy(copy, event, sizeof copy);
    int32_t s = semitones;
    float f = fine;
    // In this mode the semitone field stays as sent and the whole deviation goes into the fine
    // tuning. Otherwise it is split at the nearest semitone: -1.3 becomes -1 semitone and -0.3
    // fine.
    if (m_repitchOnly) {
        f += amount;
    } else {
        const float r = std::floor(amount + 0.5f);
        s += static_cast<int32_t>(r);
        f += amount - r;
    }
    std::memcpy(copy + 4, &s, 4);
    std::memcpy(copy + 8, &f, 4);
    return X7MidiPart::midiEvent(copy);
}
