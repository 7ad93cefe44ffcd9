#include "SliceSequencer.h"

#include "ChunkBytes.h"
#include "HostReport.h"
#include "tables/UnitTables.h"
#include "units/X7MidiFile.h"
#include "units/blocks/Groove.h"

#include <dsp/wzParameterType.h>
#include <dsp/wzStreamInfo.h>

#include <cmath>
#include <cstring>

namespace {

// Frames to a due time; a hair above the product, so that a step on the grid lands on its
// sample whatever rounding the running position has gathered.
int32_t framesFor(double frames)
{
    return static_cast<int32_t>(frames + 1e-4);
}

const float kLaidBack[17] = {0.4f, 0.3f,  0.15f, 0.25f, 0.3f, 0.2f, 0.0f, 0.2f, 0.4f,
                             0.3f, 0.15f, 0.25f, 0.3f,  0.2f, 0.0f, 0.2f, 0.4f};
const float kAhead[17] = {0.4f, 0.35f, 0.1f, 0.3f, 0.3f,  0.3f, 0.2f, 0.3f, 0.2f,
                          0.3f, 0.1f,  0.3f, 0.3f, 0.35f, 0.2f, 0.3f, 0.4f};
const double kSpeeds[5] = {4.0, 2.0, 1.0, 0.5, 0.25};
const double kGrids[4] = {0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0};
const double kSwingUnits[5] = {0.0, 0.125, 0.25, 0.5, 1.0};

int indexOf(int parameter, float v, int count)
{
    const wzParameterType* type = UnitTables::SliceSequencer.rows[parameter].type;
    const int i = type ? type->toIndex(v) : 0;
    return i < 0 ? 0 : i >= count ? count - 1 : i;
}

// A 16-entry curve over one 4-beat cycle, read between entries.
float curveAt(const float* curve, double position)
{
    const double t = x7PositiveMod(position, 4.0) * 4.0;
    const int i = static_cast<int>(t) % 16;
    const float f = static_cast<float>(t - std::floor(t));
    return curve[i] + (curve[(i + 1) % 16] - curve[i]) * f;
}

constexpr uint32_t kChangedSlice = 1;     // 'crev'
constexpr uint32_t kChangedTransport = 2; // 'tran'
constexpr uint32_t kChangedVariation = 4; // 'patt'

bool finite(float v)
{
    return std::isfinite(v);
}

void emptyVariation(SliceSequencer::Variation& v)
{
    std::memset(&v, 0, sizeof v);
    v.end = 4.0f;
}

} // namespace

SliceSequencer::SliceSequencer(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7MidiPartArp(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::SliceSequencer);
    for (Variation& v : m_variations)
        emptyVariation(v);
    // The defaults reach the unit's own state, as a restore would.
    for (int i = 0; i <= 28; ++i)
        if (i != 9 && i != 10)
            setParameterValue(i, getParameterValue(i));
    readStream();
}

void SliceSequencer::readStream()
{
    wzStreamInfo* info = streamInfo();
    if (!info)
        return;
    if (info->sampleRate() > 0.0f)
        m_sampleRate = info->sampleRate();
    if (info->samplesPerBeat() > 0.0)
        m_samplesPerBeat = info->samplesPerBeat() / m_speed;
    m_beatsPerBar = x7FoldBar(info->barLength(), m_beatsPerBar);
}

bool SliceSequencer::setStreamInfo(wzStreamInfo* info)
{
    const bool ok = X7MidiPartArp::setStreamInfo(info);
    for (int i = 0; i <= 28; ++i)
        if (i != 9 && i != 10)
            setParameterValue(i, getParameterValue(i));
    readStream();
    if (m_running)
        stop();
    if (wzStreamInfo* s = streamInfo())
        m_expectedBeat = s->beatPosition();
    return ok;
}

void SliceSequencer::tempoChanged(unsigned flags)
{
    const double before = m_samplesPerBeat;
    readStream();
    if (flags & PositionJump)
        m_relocate = true;
    // Queued triggers were timed with the old tempo.
    if (m_running && before != m_samplesPerBeat)
        m_relocate = true;
}

void SliceSequencer::setParameterValue(int index, float v)
{
    wzDSP::setParameterValue(index, v);
    v = getParameterValue(index);
    const bool on = v > 0.5f;
    switch (index) {
    case 0:
        m_active = on;
        break;
    case 1:
        m_latch = on;
        if (m_running && !on && !m_keyHeld)
            m_pendingStop.store(true);
        updateTransportState();
        break;
    case 2: {
        const double speed = kSpeeds[indexOf(index, v, 5)];
        if (speed != m_speed) {
            m_speed = speed;
            readStream();
            if (m_running)
                m_pendingRealign.store(true);
        }
        break;
    }
    case 3:
        m_syncMode = indexOf(index, v, 4);
        break;
    case 4:
        m_keytrack = v;
        break;
    case 5:
        m_grooveDepth = v;
        break;
    case 6:
        m_grooveMode = indexOf(index, v, 8);
        m_swingUnit = m_grooveMode >= 1 && m_grooveMode <= 4 ? kSwingUnits[m_grooveMode] : 0.0;
        break;
    case 7:
        m_quantizeDepth = v;
        break;
    case 8:
        m_quantizeGrid = kGrids[indexOf(index, v, 4)];
        break;
    case 11: {
        const wzParameterType* type = UnitTables::SliceSequencer.rows[11].type;
        int edit = type ? type->toIndex(v) : 0;
        edit = edit < 0 ? 0 : edit >= NumVariations ? NumVariations - 1 : edit;
        m_edit = edit;
        if (!m_running)
            m_pendingVariation.store(edit);
        break;
    }
    case 28: {
        const int range = indexOf(index, v, 3);
        if (range != m_noteRange && range == PlaySlices && m_running && !m_latch && !m_keyHeld)
            m_pendingStop.store(true);
        m_noteRange = range;
        break;
    }
    default:
        if (m_running && (index == 12 || index == 14 || (index >= 29 && index <= 55)))
            m_pendingRealign.store(true);
        break;
    }
}

bool SliceSequencer::loadVariation(int index, const uint8_t* data, int size)
{
    if (!data || size < 8)
        return false;
    // Decoded aside, so that a short or damaged image never leaves half a variation playing.
    Variation& scratch = *reinterpret_cast<Variation*>(m_chunk);
    emptyVariation(scratch);
    int32_t count = x7ReadInt32(data);
    const int fits = (size - 8) / 48;
    if (count < 0)
        count = 0;
    if (count > MaxSlices)
        count = MaxSlices;
    if (count > fits)
        count = fits;
    const float end = x7ReadFloat(data + 4);
    float start = 0.0f;
    if (8 + count * 48 + 4 <= size)
        start = x7ReadFloat(data + 8 + count * 48);
    if (!finite(start) || start < 0.0f)
        start = 0.0f;
    scratch.start = start;
    // A loop shorter than a 1/64 note would have the sequencer spin within one block.
    scratch.end = finite(end) && end >= start + 0.0625f && end <= start + 64.0f ? end : start + 4.0f;
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        Slice s;
        std::memcpy(&s, data + 8 + i * 48, sizeof s);
        if (!finite(s.position) || !finite(s.level) || !finite(s.pitch) || !finite(s.filter) ||
            !finite(s.decay) || !finite(s.pan))
            continue;
        scratch.slices[kept++] = s;
    }
    scratch.numSlices = kept;
    std::memcpy(&m_variations[index], &scratch, sizeof scratch);
    if (m_running && index == m_play)
        m_pendingRealign.store(true);
    return true;
}

bool SliceSequencer::addSlice(const uint8_t* data, int size)
{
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
    int at = v.numSlices;
    while (at > 0 && v.slices[at - 1].position > s.position) {
        v.slices[at] = v.slices[at - 1];
        --at;
    }
    v.slices[at] = s;
    ++v.numSlices;
    if (m_running && m_edit == m_play)
        m_pendingRealign.store(true);
    return true;
}

bool SliceSequencer::deleteSlice(const uint8_t* data, int size)
{
    if (!data || size < 4)
        return false;
    Variation& v = m_variations[m_edit];
    const int32_t i = x7ReadInt32(data);
    if (i < 0 || i >= v.numSlices)
        return false;
    for (int k = i; k + 1 < v.numSlices; ++k)
        v.slices[k] = v.slices[k + 1];
    --v.numSlices;
    if (m_running && m_edit == m_play)
        m_pendingRealign.store(true);
    return true;
}

bool SliceSequencer::setChunk(uint32_t id, const void* data, int size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (id >= 29 && id <= 40)
        return loadVariation(static_cast<int>(id - 29), bytes, size);
    if (id >= 42 && id <= 53) {
        char* name = m_names[id - 42];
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
        std::memcpy(m_sliceTags, bytes, static_cast<size_t>(size < MaxSlices ? size : MaxSlices));
        return true;
    case 55:
        return true;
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
            if (p >= 0 && p < NumVariations) {
                m_pendingVariation.store(p);
                return true;
            }
        }
        return false;
    case x7Tag("prer"):
        if (bytes && size == 1 && bytes[0] == 0)
            m_pendingRealign.store(true);
        return bytes && size == 1;
    case 57:
        return importMidiFile(bytes, size);
    case x7Tag("adds"):
        return addSlice(bytes, size);
    case x7Tag("dels"):
        return deleteSlice(bytes, size);
    case x7Tag("aush"):
        if (bytes && size == 4) {
            const int32_t i = x7ReadInt32(bytes);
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

const void* SliceSequencer::getChunk(uint32_t id, int& size)
{
    if (id >= 29 && id <= 40) {
        const Variation& v = m_variations[id - 29];
        std::memcpy(m_chunk, &v, 8 + static_cast<size_t>(v.numSlices) * 48);
        std::memcpy(m_chunk + 8 + v.numSlices * 48, &v.start, 4);
        size = v.numSlices * 48 + 12;
        return m_chunk;
    }
    if (id >= 42 && id <= 53) {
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
        std::memset(m_words, 0, sizeof m_words);
        m_words[0] = m_running;
        m_words[1] = m_play;
        m_words[2] = m_latch;
        m_words[3] = m_transportState;
        size = 28;
        return m_words;
    case 81:
        m_floats[0] = m_running ? static_cast<float>(m_position + 8.0) : -1.0f;
        size = 4;
        return m_floats;
    case 82: {
        float r = -1.0f;
        const double len = play.end - play.start;
        if (m_running && len > 0.0) {
            double p = m_position;
            if (p < play.start)
                p += len;
            r = static_cast<float>((p - play.start) / len);
        }
        m_floats[0] = r;
        size = 4;
        return m_floats;
    }
    case 83:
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
        for (int i = 0; i < 16; ++i)
            m_floats[i] = static_cast<float>(m_grooveDepth * grooveOffset(i * 0.25));
        size = 64;
        return m_floats;
    case 88:
        return exportMidiFile(size);
    case x7Tag("keyr"): {
        int n = 0;
        const void* answer = askParent(x7Tag("keyr"), n);
        m_words[0] = answer && n == 4 ? x7ReadInt32(static_cast<const uint8_t*>(answer)) : 127;
        size = 4;
        return m_words;
    }
    default:
        break;
    }
    size = 0;
    return nullptr;
}

void SliceSequencer::readSliceTags()
{
    int size = 0;
    const void* image = askParent(x7Tag("dmf2"), size);
    if (!image || size <= 0)
        return;
    // An answer that does not parse as a MIDI file leaves the tags as they were.
    X7MidiFile file(static_cast<const uint8_t*>(image), size);
    file.mergeTracks();
    if (file.trackCount() == 0)
        return;
    int next = 0;
    for (const X7MidiFileEvent& e : file.track(0)) {
        if (next >= MaxSlices)
            break;
        if (e.extra != X7MidiFile::MetaFlag && (e.status & 0xF0) == 0xB0 && e.data1 == 119)
            m_sliceTags[next++] = e.data2;
    }
}

bool SliceSequencer::importMidiFile(const uint8_t* image, int size)
{
    X7MidiFile file(image, size);
    file.mergeTracks();
    if (file.trackCount() == 0)
        return false;
    const auto& events = file.track(0);
    double origin = -1.0, last = 0.0;
    for (const X7MidiFileEvent& e : events)
        if (e.extra != X7MidiFile::MetaFlag && (e.status & 0xF0) == 0x90 && e.data2 > 0) {
            if (origin < 0.0 || e.time < origin)
                origin = e.time;
            last = std::fmax(last, e.time);
        }
    if (origin < 0.0)
        return false;
    // Built aside and published whole, as a stored variation is.
    Variation& v = *reinterpret_cast<Variation*>(m_chunk);
    emptyVariation(v);
    const double bars = std::floor((last - origin) / 4.0) + 1.0;
    v.end = static_cast<float>(std::fmin(16.0, bars * 4.0));
    int tag = -1;
    double previous = -1.0;
    for (const X7MidiFileEvent& e : events) {
        if (e.extra == X7MidiFile::MetaFlag)
            continue;
        const int kind = e.status & 0xF0;
        if (kind == 0xB0 && e.data1 == 119) {
            tag = e.data2;
            continue;
        }
        if (kind != 0x90 || e.data2 == 0)
            continue;
        const double at = e.time - origin;
        const int slice = e.data1 - 48;
        if (v.numSlices >= MaxSlices - 1 || at >= v.end || slice < 0 ||
            (previous >= 0.0 && at - previous < 0.02))
            continue;
        Slice& s = v.slices[v.numSlices++];
        s.position = static_cast<float>(at);
        s.slice = slice;
        s.level = e.data2 / 127.0f;
        s.filter = 1.0f;
        s.decay = 1.0f;
        s.pan = 0.5f;
        if (tag >= 0 && slice < MaxSlices)
            m_sliceTags[slice] = static_cast<uint8_t>(tag);
        tag = -1;
        previous = at;
    }
    std::memcpy(&m_variations[m_edit], &v, sizeof v);
    if (m_running && m_edit == m_play)
        m_pendingRealign.store(true);
    return true;
}

const void* SliceSequencer::exportMidiFile(int& size)
{
    readSliceTags();
    const Variation& v = m_variations[m_play];
    for (int i = 0; i < v.numSlices; ++i) {
        const Slice& s = v.slices[i];
        m_export[i] = {s.position, s.slice, static_cast<uint32_t>(s.flags), s.level};
    }
    wzStreamInfo* info = streamInfo();
    const double bpm = info && info->tempo() > 0.0 ? info->tempo() : 120.0;
    const void* file = exportSlices(m_writer, m_export, v.numSlices, v.start, v.end, bpm, m_sliceTags, size);
    if (!file)
        size = 0;
    return file;
}

const void* SliceSequencer::askParent(uint32_t id, int& size) const
{
    size = 0;
    auto* parent = dynamic_cast<wzDSP*>(parentDsp());
    return parent ? parent->getChunk(id, size) : nullptr;
}

double SliceSequencer::grooveOffset(double x)
{
    switch (m_grooveMode) {
    case 0: {
        int n = 0;
        const void* curve = askParent(x7Tag("mgrv"), n);
        if (!curve || n != 64)
            return 0.0;
        float values[16];
        std::memcpy(values, curve, sizeof values);
        return curveAt(values, x);
    }
    case 1:
    case 2:
    case 3:
    case 4:
        return x7SwingOffset(x, m_swingUnit);
    case 5:
    case 6: {
        const float* table = m_grooveMode == 5 ? kLaidBack : kAhead;
        const double t = x7PositiveMod(x7PositiveMod(x, m_beatsPerBar) * 4.0, 16.0);
        const int i = static_cast<int>(t) % 16;
        const double f = t - std::floor(t);
        return 0.2 * (table[i] + (table[i + 1] - table[i]) * f);
    }
    case 7:
        m_random = m_random * 1664525u + 1013904223u;
        return 0.05 * static_cast<double>(m_random >> 8) / 16777216.0;
    default:
        return 0.0;
    }
}

double SliceSequencer::quantisedPosition(const Variation& v, int i) const
{
    const double x = v.slices[i].position;
    if (m_quantizeGrid < 0.1)
        return x;
    const double line = std::floor(x / m_quantizeGrid + 0.5) * m_quantizeGrid;
    return x + m_quantizeDepth * (line - x);
}

double SliceSequencer::loopLength(const Variation& v) const
{
    const double l = v.end - v.start;
    return l >= m_beatsPerBar && l <= 16.0 ? l : m_beatsPerBar;
}

double SliceSequencer::computePhase(bool restart) const
{
    const Variation& v = m_variations[m_play];
    wzStreamInfo* info = streamInfo();
    const double t = info ? (info->beatPosition() - info->startBeat()) * m_speed : 0.0;
    const double start = v.start;
    switch (m_syncMode) {
    case SyncBar: {
        const double l = loopLength(v);
        double x = start + x7PositiveMod(t, l);
        if (x > start + l - 0.02)
            x -= l;
        return x;
    }
    case SyncBeat: {
        const double bar = m_beatsPerBar;
        double phase = x7PositiveMod(t, bar);
        if (restart) {
            if (phase > bar - 0.02)
                phase -= bar;
            return start + phase;
        }
        return start + std::floor((m_position - start) / bar) * bar + phase;
    }
    case SyncSixteenth: {
        double phase = x7PositiveMod(t, 1.0);
        if (restart) {
            if (phase > 0.98)
                phase -= 1.0;
            return start + phase;
        }
        return std::floor(m_position) + phase;
    }
    default:
        return restart ? start : m_position;
    }
}

int SliceSequencer::startIndex(const Variation& v) const
{
    for (int i = 0; i < v.numSlices; ++i)
        if (v.slices[i].position >= v.start - 0.01f && v.slices[i].position < v.end)
            return i;
    return -1;
}

void SliceSequencer::realignPosition()
{
    const Variation& v = m_variations[m_play];
    if (v.numSlices <= 0) {
        stop();
        return;
    }
    const uint8_t flush[3] = {PartEvent::kEventQueueControl, 0, 0};
    scheduleEvents(flush);
    const double len = v.end - v.start;
    if (m_position >= v.end || m_position < v.start - 0.02)
        m_position = v.start + x7PositiveMod(m_position - v.start, len);
    m_next = -1;
    for (int i = 0; i < v.numSlices; ++i) {
        const double q = quantisedPosition(v, i);
        if (q > m_position - 0.02 && q < v.end) {
            m_next = i;
            break;
        }
    }
    if (m_next < 0) {
        m_next = startIndex(v);
        if (m_next >= 0)
            m_position -= len;
    }
    triggerSlice();
}

float SliceSequencer::accentAt(double position) const
{
    int n = 0;
    const void* curve = askParent(x7Tag("acnt"), n);
    if (!curve || n != 64)
        return 1.0f;
    float values[16];
    std::memcpy(values, curve, sizeof values);
    const float a = curveAt(values, position);
    return a < 0.0f ? 0.0f : a > 1.0f ? 1.0f : a;
}

void SliceSequencer::triggerSlice()
{
    if (!m_running)
        return;
    const Variation& v = m_variations[m_play];
    if (v.numSlices <= 0) {
        stop();
        return;
    }
    const int a = m_next;
    if (a < 0 || a >= v.numSlices) {
        m_waiting = true;
        return;
    }
    m_waiting = false;
    m_current = a;
    const double c = quantisedPosition(v, a);
    int32_t due = framesFor(((c + m_grooveDepth * grooveOffset(c)) - m_position) * m_samplesPerBeat);
    if (due < 0)
        due = 0;
    int velocity = static_cast<int>(accentAt(m_position) * 127.0f);
    velocity = velocity < 1 ? 1 : velocity > 127 ? 127 : velocity;
    uint8_t event[44] = {};
    event[0] = PartEvent::kEventSliceTrigger;
    event[2] = static_cast<uint8_t>(velocity);
    std::memcpy(event + 32, &due, 4);
    const int32_t tag = a;
    std::memcpy(event + 36, &tag, 4);
    const int32_t variation = m_play;
    std::memcpy(event + 40, &variation, 4);
    X7MidiPartArp::midiEvent(event);
}

void SliceSequencer::sendSlice(const Slice& s, int velocity)
{
    // Note bytes above 127 would reach the instrument as status bytes: such a slice is not
    // sent, and the pattern's time goes on.
    if (s.slice < 0 || s.slice > 79)
        return;
    if (s.flags & Muted)
        return;
    velocity = static_cast<int>(velocity * (s.level < 0.0f ? 0.0f : s.level > 1.0f ? 1.0f : s.level) + 0.5f);
    if (velocity <= 0)
        return;
    velocity = velocity > 127 ? 127 : velocity;
    uint8_t event[44] = {};
    event[0] = PartEvent::kEventSliceTrigger;
    event[1] = static_cast<uint8_t>(48 + s.slice);
    event[2] = static_cast<uint8_t>(velocity);
    const int32_t pitch = static_cast<int32_t>(s.pitch * 24.0f + 0.5f) + m_transpose;
    std::memcpy(event + 8, &pitch, 4);
    const float one = 1.0f;
    std::memcpy(event + 12, &one, 4);
    const float filter = (s.filter + 1.0f) / 2.0f;
    std::memcpy(event + 32, &filter, 4);
    std::memcpy(event + 36, &s.decay, 4);
    std::memcpy(event + 40, &s.pan, 4);
    X7MidiPart::midiEvent(event);
}

void SliceSequencer::dispatchDueEvent(int offset)
{
    if (numEvents() <= 0)
        return;
    if (slot(0)[0] != PartEvent::kEventSliceTrigger) {
        X7MidiPartArp::dispatchDueEvent(offset);
        return;
    }
    uint8_t event[SlotSize];
    takeHeadEvent(event);
    const int32_t tag = x7ReadInt32(event + 36);
    const int32_t variation = x7ReadInt32(event + 40);
    if (!m_running || variation != m_play)
        return;
    const Variation& v = m_variations[m_play];
    if (tag < 0 || tag >= v.numSlices) {
        realignPosition();
        return;
    }
    if (m_guard.trigger(tag, variation, offset / m_sampleRate) != TriggerGuard::Blocked)
        sendSlice(v.slices[tag], event[2]);
    int next = tag + 1;
    if (next >= v.numSlices || quantisedPosition(v, next) >= v.end) {
        next = startIndex(v);
        m_position -= v.end - v.start;
    }
    m_next = next;
    triggerSlice();
}

void SliceSequencer::allNotesOff()
{
    const uint8_t off[3] = {0xB0, 123, 0};
    X7MidiPart::midiEvent(off);
}

void SliceSequencer::reportPlay(uint8_t state)
{
    x7ReportToHost(*this, x7Tag("play"), &state, 1);
}

void SliceSequencer::updateTransportState()
{
    m_transportState = m_latch ? 2 : m_keyHeld ? 1 : 0;
}

void SliceSequencer::start()
{
    if (m_variations[m_play].numSlices <= 0)
        return;
    m_running = true;
    m_guard.clear();
    m_position = computePhase(true);
    reportPlay(1);
    realignPosition();
    updateTransportState();
    m_changed.fetch_or(kChangedTransport, std::memory_order_relaxed);
}

void SliceSequencer::stop()
{
    if (m_running) {
        m_running = false;
        reportPlay(0);
    }
    const uint8_t flush[3] = {PartEvent::kEventQueueControl, 0, 0};
    scheduleEvents(flush);
    allNotesOff();
    m_current = -1;
    m_next = -1;
    m_waiting = false;
    updateTransportState();
    m_changed.fetch_or(kChangedSlice | kChangedTransport, std::memory_order_relaxed);
}

void SliceSequencer::handleNotes()
{
    const int variation = m_pendingVariation.exchange(-1);
    if (variation >= 0 && variation != m_play) {
        m_play = variation;
        m_changed.fetch_or(kChangedVariation, std::memory_order_relaxed);
        if (m_running)
            realignPosition();
    }
    if (m_pendingStop.exchange(false) && m_running) {
        m_held.clear();
        m_keyHeld = false;
        stop();
    }
    if (m_pendingStart.exchange(false) && !m_running)
        start();
    if (m_pendingRealign.exchange(false) && m_running)
        m_relocate = true;
    const int audition = m_pendingAudition.exchange(-1);
    if (audition >= 0 && audition < m_variations[m_edit].numSlices)
        sendSlice(m_variations[m_edit].slices[audition], 127);
}

void SliceSequencer::forwardToObserver()
{
    const uint32_t changed = m_changed.exchange(0, std::memory_order_relaxed);
    if (wzObserver* o = changed ? observer() : nullptr) {
        if (changed & kChangedSlice)
            o->notify(this, 5, static_cast<int>(x7Tag("crev")), 0.0f, 0, 0);
        if (changed & kChangedTransport)
            o->notify(this, 5, static_cast<int>(x7Tag("tran")), 0.0f, 0, 0);
        if (changed & kChangedVariation)
            o->notify(this, 5, static_cast<int>(x7Tag("patt")), 0.0f, 0, 0);
    }
    X7MidiPartArp::forwardToObserver();
}

int SliceSequencer::midiEvent(const uint8_t* event)
{
    if (!event)
        return 0;
    // Keys come from the patch as note starts (0x10) and as plain note-offs.
    const int kind = event[0] & 0xF0;
    if (!m_active || (kind != 0x10 && kind != 0x90 && kind != 0x80 && kind != 0xB0))
        return X7MidiPartArp::midiEvent(event);
    const int note = event[1] & 0x7F;
    const int velocity = event[2] & 0x7F;
    if (kind == 0xB0) {
        if (note == 120 || note == 123) {
            m_held.clear();
            m_keyHeld = false;
            if (m_running)
                stop();
        }
        return X7MidiPartArp::midiEvent(event);
    }
    const bool on = (kind == 0x90 || kind == 0x10) && velocity > 0;
    if (m_noteRange == PlaySlices && note >= 48) {
        // Single slices: key 48 + n plays slice n of the loop as it stands.
        if (on) {
            Slice s = {};
            s.slice = note - 48;
            s.level = 1.0f;
            sendSlice(s, velocity);
        }
        return 1;
    }
    if (on) {
        m_held.add(note);
        m_keyHeld = true;
        m_velocity = velocity;
        if (m_noteRange == TransposeLoop)
            m_transpose = static_cast<int>(std::lround((note - 60) * m_keytrack));
        if (!m_running)
            start();
        updateTransportState();
        return 1;
    }
    m_held.remove(note);
    if (m_held.count == 0) {
        m_keyHeld = false;
        if (m_running && !m_latch)
            stop();
        updateTransportState();
    }
    return 1;
}

void SliceSequencer::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    readStream();
    handleNotes();
    wzStreamInfo* info = streamInfo();
    if (m_running && info) {
        const double jump = info->beatPosition() - m_expectedBeat;
        if (m_relocate || std::fabs(jump) > 0.01) {
            m_position = computePhase(false);
            realignPosition();
        } else if (m_waiting) {
            triggerSlice();
        }
    }
    m_relocate = false;
    X7MidiPartArp::process(inputs, outputs, frames, flags, offset);
    if (m_running)
        m_position += frames / m_samplesPerBeat;
    if (info)
        m_expectedBeat = info->beatPosition() + frames * info->beatsPerSample();
    m_guard.advance(frames / m_sampleRate);
}
