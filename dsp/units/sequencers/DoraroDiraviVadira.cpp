/*
 * Keeps a table of sixteen timing offsets and a copy of it scaled by a depth parameter. Messages
 * to setChunk() replace, edit or name the table, or measure a new one from recorded notes.
 * m_groove is the table being worked on, m_base the one that shifts are measured from, and
 * m_applied the scaled result that applied() hands out. A change to m_groove has to be followed by
 * applyDepth(), or readers of m_applied stay on the old values.
 */
#include "dsp/units/sequencers/DoraroDiraviVadira.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/ModulatorParams.h"
#include "dsp/units/X7MidiPart.h"

#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct PresetTable
{
    const char* name;
    float scale;
    float steps[16];
};

// Entries are multiplied by their preset's scale to give beats: step 1 of the first preset is
// 0.333 * 0.25, about 0.083 of a beat or a third of a sixteenth.
const PresetTable kPresets[5] = {
    {"1/16 Swing",
     0.25f,
     {0, 0.333f, 0, 0.333f, 0, 0.333f, 0, 0.333f, 0, 0.333f, 0, 0.333f, 0, 0.333f, 0, 0.333f}},
    {"1/8 Swing",
     0.55f,
     {0, 0.167f, 0.333f, 0.167f, 0, 0.167f, 0.333f, 0.167f, 0, 0.167f, 0.333f, 0.167f, 0, 0.167f, 0.333f,
      0.167f}},
    {"1/4 Swing",
     1.0f,
     {0, 0.082f, 0.167f, 0.247f, 0.333f, 0.247f, 0.167f, 0.082f, 0, 0.082f, 0.167f, 0.247f, 0.333f, 0.247f,
      0.167f, 0.082f}},
    {"Laid Back",
     0.25f,
     {0.4f, 0.35f, 0.1f, 0.3f, 0.3f, 0.3f, 0.2f, 0.3f, 0.2f, 0.3f, 0.1f, 0.3f, 0.3f, 0.35f, 0.2f, 0.3f}},
    {"Ahead",
     0.25f,
     {-0.4f, -0.3f, -0.15f, -0.25f, -0.3f, -0.2f, 0, -0.2f, -0.4f, -0.3f, -0.15f, -0.25f, -0.3f, -0.2f, 0,
      -0.2f}},
};

// Shared by every unit: callers copy the answer at once.
float g_sixteenth = 0.0f;

int32_t readInt32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The low 32 bits of a 64-bit time in the record's byte order.
int32_t readTime(const uint8_t* p, bool bigEndian)
{
    uint8_t b[8];
    std::memcpy(b, p, 8);
    if (bigEndian)
        x7ReverseBytes(b, 8);
    // At 960000 units to the beat, 32 bits reach about 2236 beats.
    return readInt32(b);
}

// The node above the patch that holds this unit.
veyPlugin::IDSPParentInterface* abovePatch(wzDSP& unit)
{
    // The patch is this unit's parent, so the wanted node is two levels up. Either cast can give
    // null, which callers must check.
    auto* patch = dynamic_cast<wzDSP*>(unit.parentDsp());
    return patch ? dynamic_cast<veyPlugin::IDSPParentInterface*>(patch->parentDsp()) : nullptr;
}

} // namespace

DoraroDiraviVadira::DoraroDiraviVadira(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Part(parent, streamInfo)
{
    for (int i = 0; i < Steps; ++i)
        m_groove[i] = i % 2 ? 0.083333f : 0.0f;
    std::copy(std::begin(m_groove), std::end(m_groove), std::begin(m_base));
    installUnitTable(*this, UnitTables::DoraroDiraviVadira);
    // Passing the stored values through setParameterValue() fills m_lastDepth and m_applied for
    // the first time.
    for (int index : {0, 1})
        setParameterValue(index, getParameterValue(index));
}

void DoraroDiraviVadira::setParameterValue(int index, float v)
{
    wzDSP::setParameterValue(index, v);
    if (index != GrooveDepth)
        return;
    m_lastDepth = getParameterValue(index);
    applyDepth();
    notify();
    if (auto* above = abovePatch(*this))
        above->setChunk(x7Tag("nwgr"), nullptr, 0);
}

void DoraroDiraviVadira::applyDepth()
{
    // Maps 0..1 onto -1..1: a depth of 0.75 gives 0.5, which turns an offset of 0.2 into 0.1.
    const float factor = (m_lastDepth - 0.5f) * 2.0f;
    for (int i = 0; i < Steps; ++i)
        m_applied[i] = m_groove[i] * factor;
}

void DoraroDiraviVadira::notify()
{
    if (wzObserver* o = observer())
        o->notify(this, 5, static_cast<int>(x7Tag("updt")), 0.0f, 0, 0);
}

void DoraroDiraviVadira::markModified()
{
    if (m_modified)
        return;
    m_modified = true;
    m_name += "*";
}

// Step i sounds at i * 0.25 + m_groove[i] beats. A late step pushes the steps after it later, and
// an early one pulls the steps before it earlier, just far enough to keep their order: with 0.3 on
// step 0, step 1 is raised to at least 0.05. Four neighbours cover offsets of up to a whole beat,
// and indexes wrap because the bar repeats. Pass -1 to exempt no step.
void DoraroDiraviVadira::orderSteps(int exempt)
{
    for (int i = 0; i < Steps; ++i) {
        const float g = m_groove[i];
        if (g > 0.0f) {
            for (int k = 1; k <= 4; ++k) {
                const int j = (i + k) % Steps;
                if (j != exempt && m_groove[j] < g - 0.25f * k)
                    m_groove[j] = g - 0.25f * k;
            }
        } else if (g < 0.0f) {
            for (int k = 1; k <= 4; ++k) {
                const int j = (i - k + Steps) % Steps;
                if (j != exempt && m_groove[j] > g + 0.25f * k)
                    m_groove[j] = g + 0.25f * k;
            }
        }
    }
}

bool DoraroDiraviVadira::setChunk(uint32_t id, const void* data, int size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    switch (id) {
    case GrooveTable: {
        if (!bytes || size != 64)
            return true;
        float table[Steps];
        std::memcpy(table, bytes, sizeof table);
        bool outside = false;
        // The negated range test makes NaN count as outside too. One such value has all sixteen
        // swapped, since a table has a single byte order.
        for (float v : table)
            outside = outside || !(v >= -1.0f && v <= 1.0f);
        // Stored tables of the other byte order read as huge or tiny numbers.
        if (outside)
            for (float& v : table)
                x7ReverseBytes(&v, 4);
        std::copy(std::begin(table), std::end(table), std::begin(m_groove));
        std::copy(std::begin(table), std::end(table), std::begin(m_base));
        applyDepth();
        notify();
        return true;
    }
    case AccentText:
        m_accent.assign(bytes ? reinterpret_cast<const char*>(bytes) : "", bytes && size > 0 ? size : 0);
        // Cuts the text at its first zero byte, so padding in the payload is not kept.
        m_accent.resize(std::strlen(m_accent.c_str()));
        return true;
    case GrooveName:
        m_name.assign(bytes ? reinterpret_cast<const char*>(bytes) : "", bytes && size > 0 ? size : 0);
        m_name.resize(std::strlen(m_name.c_str()));
        // A name saved after an edit already ends in a star; taking the flag from it stops
        // markModified() adding another.
        m_modified = !m_name.empty() && m_name.back() == '*';
        notify();
        return true;
    case RecordedSequence:
        grooveFromSequence(bytes, size);
        applyDepth();
        return true;
    case Preset: {
        if (!bytes || size != 4)
            return true;
        const int32_t preset = readInt32(bytes);
        if (preset < 0 || preset > 4)
            return true;
        for (int i = 0; i < Steps; ++i)
            m_groove[i] = kPresets[preset].steps[i] * kPresets[preset].scale;
        std::copy(std::begin(m_groove), std::end(m_groove), std::begin(m_base));
        applyDepth();
        m_name = kPresets[preset].name;
        m_modified = false;
        notify();
        return true;
    }
    case Edit: {
        if (!bytes || size != 20)
            return true;
        // The payload holds operation, step index, flags and a float value, four bytes each; the
        // last four of the twenty are not read.
        const int32_t operation = readInt32(bytes);
        const int32_t index = readInt32(bytes + 4);
        const int32_t flags = readInt32(bytes + 8);
        float value;
        std::memcpy(&value, bytes + 12, 4);
        const bool all = flags & 1;
        const bool fine = flags & 2;
        const bool clear = flags & 4;
        const bool valid = index >= 0 && index < Steps;
        // Operation 0 sets one step outright and makes the reordered table the new reference for
        // shifts.
        if (operation == 0 && valid) {
            m_groove[index] = clear ? 0.0f : value;
            orderSteps(index);
            std::copy(std::begin(m_groove), std::end(m_groove), std::begin(m_base));
        } else if (operation == 1 && (all || valid)) {
            for (int i = 0; i < Steps; ++i) {
                if (!all && i != index)
                    continue;
                // Shifts start from m_base, not from the current table, so successive messages do
                // not add up: with 0.1 in m_base, values of 0.1 and then 0.15 give 0.2 and then
                // 0.25.
                const float shifted = m_base[i] + value * (fine ? 0.2f : 1.0f);
                m_groove[i] = clear ? 0.0f : std::min(std::max(shifted, -1.0f / 3.0f), 1.0f / 3.0f);
            }
            orderSteps(valid ? index : -1);
        }
        markModified();
        notify();
        applyDepth();
        return true;
    }
    default:
        return true;
    }
}

void DoraroDiraviVadira::grooveFromSequence(const uint8_t* data, int size)
{
    // The header runs to byte 86 plus the skip at byte 72; a record that does not hold it
    // is ignored, and only the events inside the payload are read.
    if (!data || size < 87)
        return;
    // A nonzero byte 68 marks big-endian data and is itself the event count; otherwise the count
    // is byte 61.
    const bool bigEndian = data[68] != 0;
    const int count = bigEndian ? data[68] : data[61];
    if (count == 0)
        return;
    const int first = 86 + data[72];
    if (first > size)
        return;
    // Whole 43-byte events are counted: 300 bytes with no skip leave 214 after the header, room
    // for 4.
    const int usable = std::min(count, (size - first) / 43);
    uint8_t lengthBytes[8];
    std::memcpy(lengthBytes, data + 53, 8);
    if (bigEndian)
        x7ReverseBytes(lengthBytes, 8);
    int64_t rawLength;
    std::memcpy(&rawLength, lengthBytes, 8);
    const double length = static_cast<double>(rawLength) / 960000.0;
    // Keeps a zero length away from the division and fmod() below.
    if (!(length > 0.0))
        return;
    // Above three notes to the beat, each sixteenth is measured: 16 notes in 4 beats give 4. With
    // 8 notes the rate is 2, so the even steps are measured and the odd ones filled in afterwards.
    const bool everyStep = count / length > 3.0;
    for (int i = 0; i < Steps; i += everyStep ? 1 : 2) {
        // A sequence shorter than four beats repeats: with a length of 2, step 9 at beat 2.25
        // looks at beat 0.25.
        const double u = std::fmod(i * 0.25, length);
        float offset = 0.0f;
        for (int e = 0; e < usable; ++e) {
            const uint8_t* event = data + first + 43 * e;
            const double start = readTime(event, bigEndian) / 960000.0;
            const double end = readTime(event + 8, bigEndian) / 960000.0;
            // The first event whose span holds the step decides; a step with none gets 0.
            if (start <= u && u < end) {
                const double played = readTime(event + 16, bigEndian) / 960000.0;
                const double d = played - u;
                // A note 0.24 beat or more away, almost a whole sixteenth, is not taken as this
                // step's timing. One played at 1.05 for the step at 1.0 gives 0.05.
                offset = std::fabs(d) < 0.24 ? static_cast<float>(d) : 0.0f;
                break;
            }
        }
        m_groove[i] = offset;
    }
    // Averages the measured neighbours, wrapping from step 15 to step 0; this has to wait until
    // the even steps are all set.
    if (!everyStep)
        for (int i = 1; i < Steps; i += 2)
            m_groove[i] = 0.5f * (m_groove[i - 1] + m_groove[(i + 1) % Steps]);
    orderSteps(-1);
}

const void* DoraroDiraviVadira::getChunk(uint32_t id, int& size)
{
    switch (id) {
    case GrooveTable:
        // Answers from a copy, so later edits leave it alone until this chunk is asked for again;
        // OwnTable below points at the live table.
        std::copy(std::begin(m_groove), std::end(m_groove), std::begin(m_export));
        size = 64;
        return m_export;
    case AccentText:
        size = m_accent.empty() ? 0 : static_cast<int>(m_accent.size()) + 1;
        return size ? m_accent.c_str() : nullptr;
    case GrooveName:
        size = m_name.empty() ? 0 : static_cast<int>(m_name.size()) + 1;
        return size ? m_name.c_str() : nullptr;
    case OwnTable:
        size = 64;
        return m_groove;
    case AppliedTable:
        size = 64;
        return m_applied;
    case CurrentSixteenth: {
        size = 0;
        auto* above = abovePatch(*this);
        if (!above)
            return nullptr;
        int answerSize = 0;
        const void* answer = above->getChunk(x7Tag("carp"), answerSize);
        if (!answer || answerSize != 4 || *static_cast<const int32_t*>(answer) <= 0 || !streamInfo())
            return nullptr;
        // Counts sixteenths since the start beat within a 16-step bar: 5.5 beats give 22, which
        // wraps to 6.
        const double s = std::fmod((streamInfo()->beatPosition() - streamInfo()->startBeat()) * 4.0, 16.0);
        g_sixteenth = static_cast<float>(s);
        size = 4;
        return &g_sixteenth;
    }
    default:
        size = 0;
        return nullptr;
    }
}
