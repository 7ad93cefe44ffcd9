#include "dsp/units/sequencers/SliceSequencer.h"

#include "dsp/units/sequencers/ChunkBytes.h"
#include "dsp/units/sequencers/HostReport.h"
#include "dsp/units/sequencers/StepTiming.h"
#include "dsp/content/ContentLoading.h"
#include "dsp/content/SampleAnalysis.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/patch/UnitRegistry.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiFile.h"
#include "dsp/units/blocks/Groove.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

const float kLaidBack[17] = {0.4f, 0.3f,  0.15f, 0.25f, 0.3f, 0.2f, 0.0f, 0.2f, 0.4f,
                             0.3f, 0.15f, 0.25f, 0.3f,  0.2f, 0.0f, 0.2f, 0.4f};
const float kAhead[17] = {0.4f, 0.35f, 0.1f, 0.3f, 0.3f,  0.3f, 0.2f, 0.3f, 0.2f,
                          0.3f, 0.1f,  0.3f, 0.3f, 0.35f, 0.2f, 0.3f, 0.4f};
const double kSpeeds[5] = {4.0, 2.0, 1.0, 0.5, 0.25};
const double kGrids[4] = {0.125, 1.0 / 6.0, 0.25, 1.0 / 3.0};
const double kEditGrids[7] = {0.0, 0.0625, 0.125, 0.25, 1.0 / 12.0, 1.0 / 6.0, 1.0 / 3.0};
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
constexpr uint32_t kChangedView = 8;      // 'vwpt' and 'rand': the edit variation's events

bool finite(float v)
{
    return std::isfinite(v);
}

void emptyVariation(SliceSequencer::Variation& v)
{
    std::memset(&v, 0, sizeof v);
    v.end = 4.0f;
}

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

SliceSequencer::SliceSequencer(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7MidiPartArp(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::SliceSequencer);
    for (int i = 0; i < NumVariations; ++i) {
        emptyVariation(m_variations[i]);
        emptyVariation(m_reference[i]);
        m_history[i] = std::make_unique<SnapshotHistory>(HistorySteps, static_cast<int>(sizeof(Variation)));
    }
    emptyVariation(m_randomBase);
    emptyVariation(m_work);
    // Pasting before any copy finds an empty clipboard, not whatever the memory held.
    emptyVariation(m_clipboard);
    std::memset(m_display, 0, sizeof m_display);
    if (X7Patch* patch = x7PatchOf(parent))
        m_cache = patch->contentCache();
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
        m_grooveChanged.store(true);
        break;
    case 6:
        m_grooveMode = indexOf(index, v, 8);
        m_swingUnit = m_grooveMode >= 1 && m_grooveMode <= 4 ? kSwingUnits[m_grooveMode] : 0.0;
        m_grooveChanged.store(true);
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
        if (edit != m_edit) {
            m_randomBaseTaken.store(false);
            m_changed.fetch_or(kChangedView, std::memory_order_relaxed);
        }
        m_edit = edit;
        if (!m_running)
            m_pendingVariation.store(edit);
        break;
    }
    case 13:
        m_previousZoom = m_zoom;
        m_zoom = v;
        break;
    case 15:
        m_viewParam = indexOf(index, v, 6);
        break;
    case 16:
        m_editGrid = kEditGrids[indexOf(index, v, 7)];
        break;
    case 17:
        m_keyFollow = on;
        break;
    case 18:
        m_posFollow = on;
        break;
    case 20:
        m_randDepth = v;
        break;
    case 21:
        m_randReorder = on;
        break;
    case 22:
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
        m_randSwitch[index - 22] = on;
        break;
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
    if (index == m_edit) {
        m_randomBaseTaken.store(false);
        m_changed.fetch_or(kChangedView, std::memory_order_relaxed);
    }
    if (m_running && index == m_play)
        m_pendingRealign.store(true);
    return true;
}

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
    beginVariationEdit(m_edit);
    int at = v.numSlices;
    while (at > 0 && v.slices[at - 1].position > s.position) {
        v.slices[at] = v.slices[at - 1];
        --at;
    }
    v.slices[at] = s;
    ++v.numSlices;
    endVariationEdit(m_edit, v);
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
        if (m_edit != 0)
            endVariationEdit(0, m_variations[m_edit]);
        copyFirstToAll();
        return true;
    case 59:
    case x7Tag("imai"):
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
        return bytes && size == 1 && setRecording(bytes[0] != 0);
    case 67:
        return triggerVariation(bytes, size);
    case 68:
    case x7Tag("untr"):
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
        m_words[4] = m_recording.load();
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

void SliceSequencer::applyImportSettings(Variation& v, int count) const
{
    // Given for another file: the records would land on the wrong notes.
    if (count != v.numSlices)
        return;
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
        if (finite(w[5]))
            s.flags = w[5] > 0.0f ? (s.flags | Reversed) : (s.flags & ~Reversed);
    }
}

bool SliceSequencer::importMidiFile(const uint8_t* image, int size, int target)
{
    const int into = target >= 0 ? target : m_edit;
    // The settings given for an import serve this one only, whatever comes of it.
    const int settings = m_importSettingsCount;
    m_importSettingsCount = 0;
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
    applyImportSettings(v, settings);
    beginVariationEdit(into);
    std::memcpy(&m_reference[into], &v, sizeof v);
    endVariationEdit(into, v);
    fitZoomToLength();
    return true;
}

bool SliceSequencer::importMidiPath(const uint8_t* path, int size, int target)
{
    if (!path || size <= 0)
        return false;
    const std::string name(reinterpret_cast<const char*>(path),
                           strnlen(reinterpret_cast<const char*>(path), static_cast<size_t>(size)));
    std::ifstream in(name, std::ios::binary);
    if (name.empty() || !in)
        return false;
    // A variation's file is a few kilobytes; anything past this is not one.
    constexpr std::streamsize Largest = 4 << 20;
    std::vector<uint8_t> image(static_cast<size_t>(Largest));
    in.read(reinterpret_cast<char*>(image.data()), Largest);
    const std::streamsize n = in.gcount();
    if (n <= 0 || (n == Largest && in.peek() != EOF))
        return false;
    return importMidiFile(image.data(), static_cast<int>(n), target);
}

void SliceSequencer::copyFirstToAll()
{
    for (int v = 1; v < NumVariations; ++v) {
        std::memcpy(&m_reference[v], &m_variations[0], sizeof(Variation));
        beginVariationEdit(v);
        endVariationEdit(v, m_variations[0]);
    }
    std::memcpy(&m_reference[0], &m_variations[0], sizeof(Variation));
    std::memcpy(&m_clipboard, &m_variations[0], sizeof(Variation));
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

void SliceSequencer::sendSlice(const Slice& s, int velocity, float reverseBeats)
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
    // The slice player reads a slice's own settings only from a note with step values, in the
    // engine's note record: fine tune, gain, pan, cutoff factor, decay factor, duration (beats
    // to the end of a reversed slice, 0 forward) and the slice number + 1, which picks the
    // slice whatever the note.
    uint8_t event[NoteRecordBytes] = {};
    event[0] = PartEvent::kEventNoteStart;
    event[1] = static_cast<uint8_t>(48 + s.slice);
    event[2] = static_cast<uint8_t>(velocity);
    const auto put = [&event](int at, float v) { std::memcpy(event + at, &v, 4); };
    const auto clamp = [](float v, float lo, float hi) {
        return finite(v) ? (v < lo ? lo : v > hi ? hi : v) : hi;
    };
    const int32_t semitones = static_cast<int32_t>(clamp(s.pitch, -1.0f, 1.0f) * 24.0f + 0.5f) + m_transpose;
    put(NoteEvent::FineAt, static_cast<float>(semitones));
    put(NoteEvent::GainAt, 1.0f);
    put(NoteEvent::PanAt, finite(s.pan) ? clamp(s.pan, 0.0f, 1.0f) : 0.5f);
    put(NoteEvent::CutoffAt, (clamp(s.filter, -1.0f, 1.0f) + 1.0f) / 2.0f);
    put(NoteEvent::DecayAt, clamp(s.decay, 0.0f, 1.0f));
    put(NoteEvent::DurationAt, reverseBeats > 0.0f ? reverseBeats : 0.0f);
    const int32_t number = s.slice + 1;
    std::memcpy(event + SliceNumberAt, &number, 4);
    X7MidiPart::midiEvent(event);
}

SliceSequencer::Slice SliceSequencer::defaultSlice(int slice)
{
    Slice s = {};
    s.slice = slice;
    s.level = DefaultLevel;
    s.filter = 1.0f;
    s.decay = 1.0f;
    s.pan = 0.5f;
    return s;
}

float SliceSequencer::reverseBeats(const Variation& v, int index, int offset)
{
    if (!(v.slices[index].flags & Reversed))
        return 0.0f;
    // A reversed slice ends where the next one starts, as the pattern's groove and quantize
    // place it; the last one ends at the first of the next cycle.
    double t = index + 1 < v.numSlices ? double(v.slices[index + 1].position)
                                       : double(v.slices[0].position) + (v.end - v.start);
    t += m_grooveDepth * grooveOffset(t);
    if (m_quantizeGrid >= 0.1)
        t += m_quantizeDepth * (std::floor(t / m_quantizeGrid + 0.5) * m_quantizeGrid - t);
    const double beats = t - (m_position + offset / m_samplesPerBeat);
    return beats > 0.0 ? static_cast<float>(beats) : 0.0f;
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
    if (eraseSlice(tag))
        return;
    if (m_guard.trigger(tag, variation, offset / m_sampleRate) != TriggerGuard::Blocked)
        sendSlice(v.slices[tag], event[2], reverseBeats(v, tag, offset));
    m_lastPlayed = tag;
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
    m_randomBaseTaken.store(false);
    if (m_running) {
        m_running = false;
        reportPlay(0);
    }
    const uint8_t flush[3] = {PartEvent::kEventQueueControl, 0, 0};
    scheduleEvents(flush);
    allNotesOff();
    m_current = -1;
    m_lastPlayed = -1;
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
    if (m_pendingRelease.exchange(false) && m_running && !m_latch && m_held.count == 0) {
        m_keyHeld = false;
        stop();
    }
    const int sliceNumber = m_pendingAuditionSlice.exchange(-1);
    if (sliceNumber >= 0)
        sendSlice(defaultSlice(sliceNumber), 127);
    const int audition = m_pendingAudition.exchange(-1);
    if (audition >= 0 && audition < m_variations[m_edit].numSlices)
        sendSlice(m_variations[m_edit].slices[audition], 127);
}

void SliceSequencer::followPosition()
{
    const Variation& v = m_variations[m_play];
    const double len = v.end - v.start;
    double q = m_position < 0.0 ? m_position + len : m_position;
    q = x7PositiveMod(q, 16.0);
    const double z = m_zoom;
    const double s = getParameterValue(12);
    const double w = 0.050416667 + 0.94958335 * z * z;
    const double left = (1.0 - 0.050416667 / w) * 16.0 * s;
    const double span = 0.8066667 / w;
    double shift = s;
    if (q > left + span + 0.1)
        shift = s + span * 0.0625 > 1.0 ? 1.0 : s + span * 0.0625;
    else if (q < left - 0.1)
        shift = s - span * 0.0625 < 0.0 ? 0.0 : s - span * 0.0625;
    if (shift != s)
        m_followShift.store(static_cast<float>(shift));
}

void SliceSequencer::forwardToObserver()
{
    const int edit = m_followEdit.exchange(-1);
    if (edit >= 0) {
        const wzParameterType* type = UnitTables::SliceSequencer.rows[11].type;
        setParameterValue(11, type ? type->fromIndex(edit) : edit / 11.0f);
    }
    // Straight to the stored value: scrolling the view along must not realign the loop.
    const float shift = m_followShift.exchange(-1.0f);
    if (shift >= 0.0f)
        wzDSP::setParameterValue(12, shift);
    const uint32_t changed = m_changed.exchange(0, std::memory_order_relaxed);
    if (wzObserver* o = changed ? observer() : nullptr) {
        if (changed & kChangedSlice)
            o->notify(this, 5, static_cast<int>(x7Tag("crev")), 0.0f, 0, 0);
        if (changed & kChangedTransport)
            o->notify(this, 5, static_cast<int>(x7Tag("tran")), 0.0f, 0, 0);
        if (changed & kChangedVariation)
            o->notify(this, 5, static_cast<int>(x7Tag("patt")), 0.0f, 0, 0);
        if (changed & kChangedView) {
            o->notify(this, 5, static_cast<int>(x7Tag("vwpt")), 0.0f, 0, 0);
            o->notify(this, 5, static_cast<int>(x7Tag("rand")), 0.0f, 0, 0);
        }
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
    if (m_recording.load(std::memory_order_relaxed) && kind != 0xB0 && note >= BaseNote) {
        recordKey(note, on);
        return 1;
    }
    if (m_noteRange == PlaySlices && note >= 48) {
        // Single slices: key 48 + n plays slice n of the loop as it stands.
        if (on) {
            Slice s = defaultSlice(note - 48);
            s.level = 1.0f;
            sendSlice(s, velocity);
        }
        return 1;
    }
    if (on && note >= BaseNote && note < BaseNote + NumVariations) {
        // The twelve keys from the base note pick the variation to play; a switch while
        // playing keeps the loop's phase.
        const int w = note - BaseNote;
        m_held.add(note);
        m_keyHeld = true;
        m_velocity = velocity;
        m_lastTriggered = w;
        // The key is the newest choice: an older one from the screen does not undo it.
        m_pendingVariation.store(-1);
        // The editor shows what the key picked; its parameter is set on the control side.
        if (m_keyFollow && w != m_edit)
            m_followEdit.store(w);
        if (w != m_play) {
            m_play = w;
            m_changed.fetch_or(kChangedVariation, std::memory_order_relaxed);
            if (m_running) {
                m_position = computePhase(false);
                realignPosition();
            }
        }
        if (!m_running)
            start();
        updateTransportState();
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

void SliceSequencer::recordKey(int note, bool on)
{
    // The last variation key erases while held: its release has to end that, or every slice
    // passing the play position after it would go.
    if (note == BaseNote + NumVariations - 1) {
        m_erasing = on;
        return;
    }
    const int number = note - 48;
    if (!on || number < 0 || number >= MaxSlices)
        return;
    Variation& w = m_variations[m_edit];
    const double len = w.end - w.start;
    double p = m_running ? m_position : computePhase(true);
    if (p < w.start)
        p += len;
    p = p < w.start ? w.start : p > w.end - 0.05 ? w.end - 0.05 : p;
    if (m_editGrid > 0.0) {
        p = m_editGrid * std::floor((p + m_editGrid / 2.0) / m_editGrid);
        // Snapped onto the loop's end, the note belongs to the start of the next turn.
        if (p >= w.end - 0.02)
            p -= len;
        if (p < w.start)
            p = w.start;
    }
    Slice s = defaultSlice(number);
    s.position = static_cast<float>(p);
    s.carried = m_sliceTags[number];
    // The slice sounds at once; the pattern plays it from the next turn on.
    sendSlice(s, 127);
    if (w.numSlices >= MaxSlices)
        return;
    int at = w.numSlices;
    while (at > 0 && w.slices[at - 1].position > s.position)
        --at;
    for (int i = w.numSlices; i > at; --i)
        w.slices[i] = w.slices[i - 1];
    w.slices[at] = s;
    ++w.numSlices;
    m_changed.fetch_or(kChangedView | kChangedSlice, std::memory_order_relaxed);
    if (m_edit != m_play)
        return;
    if (!m_running)
        start();
    else
        realignPosition();
    if (m_running && m_current == at)
        skipPast(at);
}

void SliceSequencer::skipPast(int index)
{
    const Variation& v = m_variations[m_play];
    const uint8_t flush[3] = {PartEvent::kEventQueueControl, 0, 0};
    scheduleEvents(flush);
    int next = index + 1;
    if (next >= v.numSlices || quantisedPosition(v, next) >= v.end) {
        next = startIndex(v);
        m_position -= v.end - v.start;
    }
    m_next = next;
    triggerSlice();
}

bool SliceSequencer::eraseSlice(int index)
{
    Variation& v = m_variations[m_play];
    if (!m_recording.load(std::memory_order_relaxed) || !m_erasing || m_play != m_edit || index < 0 ||
        index >= v.numSlices)
        return false;
    for (int i = index; i + 1 < v.numSlices; ++i)
        v.slices[i] = v.slices[i + 1];
    --v.numSlices;
    m_changed.fetch_or(kChangedView | kChangedSlice, std::memory_order_relaxed);
    if (v.numSlices <= 0) {
        stop();
        return true;
    }
    // The slice that followed the erased one now holds its index.
    if (index >= v.numSlices || quantisedPosition(v, index) >= v.end) {
        m_next = startIndex(v);
        m_position -= v.end - v.start;
    } else {
        m_next = index;
    }
    triggerSlice();
    return true;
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
    if (m_running) {
        m_position += frames / m_samplesPerBeat;
        // Not while the DJ drags a slice: the lane would move under the finger.
        if (m_posFollow && m_dragIndex < 0)
            followPosition();
    }
    if (info)
        m_expectedBeat = info->beatPosition() + frames * info->beatsPerSample();
    m_guard.advance(frames / m_sampleRate);
}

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

// The edit variation as the screen draws it: a header of five words (count, end, start, the
// setting shown, the slice playing in it or -1) and 208 rows of five words (position, slice,
// flags with bit 8 set outside the loop, the shown setting from 0 to 1, the length up to the
// next event).
const void* SliceSequencer::displayData(int& size)
{
    const Variation& v = m_variations[m_edit];
    std::memset(m_display, 0, sizeof m_display);
    const int count = v.numSlices < 0 ? 0 : v.numSlices > MaxSlices ? MaxSlices : v.numSlices;
    const int32_t playing = m_running && m_edit == m_play ? m_lastPlayed : -1;
    const int32_t shown = m_viewParam;
    std::memcpy(m_display, &count, 4);
    std::memcpy(m_display + 4, &v.end, 4);
    std::memcpy(m_display + 8, &v.start, 4);
    std::memcpy(m_display + 12, &shown, 4);
    std::memcpy(m_display + 16, &playing, 4);
    for (int i = 0; i < count; ++i) {
        const Slice& s = v.slices[i];
        uint8_t* row = m_display + 20 + i * 20;
        int32_t flags = s.flags & (Muted | Reversed);
        if (s.position < v.start - 0.01f || s.position >= v.end)
            flags |= 0x100;
        float value;
        switch (m_viewParam) {
        case 0:
            value = s.level;
            break;
        case 1:
            value = (s.pitch + 1.0f) / 2.0f;
            break;
        case 2:
            value = (s.filter + 1.0f) / 2.0f;
            break;
        case 3:
            value = s.decay;
            break;
        case 4:
            value = s.pan;
            break;
        default:
            value = s.flags & Reversed ? 1.0f : 0.0f;
            break;
        }
        value = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
        const float length = std::fmax(0.0f, (i + 1 < count ? v.slices[i + 1].position : v.end) - s.position);
        std::memcpy(row, &s.position, 4);
        std::memcpy(row + 4, &s.slice, 4);
        std::memcpy(row + 8, &flags, 4);
        std::memcpy(row + 12, &value, 4);
        std::memcpy(row + 16, &length, 4);
    }
    size = DisplayBytes;
    return m_display;
}

// "Import RexFile": the slices of a sliced loop, as the loop's own slice list places them in
// beats, become the edit variation. A loop that cannot be read, carries no slice list or has
// more slices than a variation holds changes nothing.
bool SliceSequencer::importRexFile(const uint8_t* path, int size)
{
    if (!path || size <= 0 || !m_cache)
        return false;
    const std::string file(reinterpret_cast<const char*>(path),
                           strnlen(reinterpret_cast<const char*>(path), static_cast<size_t>(size)));
    if (file.empty())
        return false;
    X7ContentItem* item = content::load(m_cache, file.c_str(), true, false);
    if (!item)
        return false;
    Sample* sample = item->isSample ? static_cast<Sample*>(item) : nullptr;
    const int n = sample ? sample->markerCount : 0;
    bool sliced = sample && n > 0 && static_cast<int>(sample->markers.size()) == n + 1 &&
                  sample->markers[static_cast<size_t>(n)].beat > 0.0f;
    // A slice that starts past the audio the file holds marks a cut-off file.
    for (int i = 0; sliced && i < n; ++i)
        sliced = sample->markers[static_cast<size_t>(i)].frame < sample->frames;
    if (!sliced || n > MaxSlices) {
        X7ContentItem::release(item);
        return false;
    }
    auto* analysis = dynamic_cast<BeatAnalysis*>(sample->findMetadata(x7Tag("B3ta")));
    if (!analysis && sample->data && sample->frames > 0 && sample->channels > 0 &&
        (sample->bitDepth == 16 || sample->bitDepth == 32)) {
        const std::vector<float> mono =
            mixToMono(sample->data, sample->bitDepth, sample->channels, sample->frames);
        analysis = new BeatAnalysis(mono.data(), *sample, sample->metadata, false);
        sample->metadata = analysis;
    }
    double last = -1.0;
    for (int i = 0; i < n; ++i) {
        const double p = sample->markers[static_cast<size_t>(i)].beat;
        if (std::isfinite(p) && p >= 0.0 && p <= 16.0)
            last = p;
    }
    double length = 4.0 * std::floor(last / 4.0);
    if (std::fmod(last, 4.0) > 0.5)
        length += 4.0;
    // A loop whose last slice starts in its first half beat still plays as one bar.
    if (length < 4.0)
        length = 4.0;
    Variation& v = m_work;
    emptyVariation(v);
    v.end = static_cast<float>(length);
    uint8_t tags[MaxSlices];
    std::memcpy(tags, m_sliceTags, sizeof tags);
    for (int i = 0; i < n; ++i) {
        const double p = sample->markers[static_cast<size_t>(i)].beat;
        if (!std::isfinite(p) || p < 0.0 || p > 16.0 || p + 0.1 >= length)
            continue;
        const int32_t tag =
            analysis && i < static_cast<int>(analysis->slices.size()) && i < analysis->sliceCount
                ? analysis->slices[static_cast<size_t>(i)].flags & 0xFF
                : 0;
        Slice& s = v.slices[v.numSlices++];
        s.position = static_cast<float>(p);
        s.slice = i;
        s.carried = tag;
        s.level = DefaultLevel;
        s.filter = 1.0f;
        s.decay = 1.0f;
        s.pan = 0.5f;
        tags[i] = static_cast<uint8_t>(tag);
    }
    X7ContentItem::release(item);
    if (v.numSlices == 0)
        return false;
    std::memcpy(m_sliceTags, tags, sizeof tags);
    beginVariationEdit(m_edit);
    std::memcpy(&m_reference[m_edit], &v, sizeof v);
    endVariationEdit(m_edit, v);
    fitZoomToLength();
    return true;
}

void SliceSequencer::followZoom()
{
    // The lane shows span = 0.8066667 / w beats from left = 16 (1 - 0.050416667 / w) x shift,
    // w = 0.050416667 + 0.94958335 zoom^2: the new shift keeps the middle of the view where it was.
    const auto w = [](double z) { return 0.050416667 + 0.94958335 * z * z; };
    const auto e = [&w](double z) { return 16.0 * (1.0 - 0.050416667 / w(z)); };
    const double z0 = m_previousZoom;
    const double z1 = m_zoom == 0.0f ? 1e-5 : m_zoom;
    const double s = getParameterValue(12);
    if (e(z1) <= 0.0)
        return;
    double shift = (e(z0) * s + 0.40333334 / w(z0) - 0.40333334 / w(z1)) / e(z1);
    shift = shift < 0.0 ? 0.0 : shift > 1.0 ? 1.0 : shift;
    setParameterValue(12, static_cast<float>(shift));
}

void SliceSequencer::fitZoomToLength()
{
    // The zoom at which the whole edit variation fits the editor's lane.
    const double end = m_variations[m_edit].end;
    const double a = end > 0.0 ? 484.0 / (end * 600.0) : 1.0;
    const double zoom = a < 0.050416667 ? 0.01 : std::sqrt((a - 0.050416667) / 0.94958335);
    setParameterValue(13, static_cast<float>(zoom < 0.01 ? 0.01 : zoom > 1.0 ? 1.0 : zoom));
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
        beginVariationEdit(m_edit);
    } else {
        if (m_running && !m_latch)
            m_pendingStop.store(true);
        // The take is one step of the played variation's history.
        if (was)
            m_history[m_play]->push(&m_variations[m_play], m_editCounter, m_play);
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
