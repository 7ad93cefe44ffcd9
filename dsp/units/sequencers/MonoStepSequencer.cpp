/*
 * Runs the step lanes of a pattern from a held or latched trigger key and turns their steps into
 * queued events. midiEvent picks the pattern and starts it, resyncLanes places the lanes on their
 * clocks, and scheduleStep queues one event for a lane's next step. When that event falls due,
 * dispatchDueEvent plays it and calls advanceLane, which queues the following one, so a lane lives
 * as a chain of single events. process moves the clocks, counted in beats, after each block. Edits
 * write to the patterns directly and leave request bits where timing is affected; takeRequests
 * carries these out at the start of the next block.
 */
#include "dsp/units/sequencers/MonoStepSequencer.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/blocks/Groove.h"
#include "dsp/units/blocks/X7Random.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <cmath>
#include <cstdio>
#include <cstring>

// Before C++17 a static constexpr member that is bound to a reference, as the step copies below
// do, needs this definition outside the class.
constexpr MonoStepSequencer::MonoStep MonoStepSequencer::DefaultStep;

namespace {

using Mono = MonoStepSequencer;

// Step durations in beats, in the order of kRateNames: index 2 is 0.25 beat, a sixteenth. The T
// entries are two thirds of the plain value before them.
constexpr double kRates[6] = {0.125, 0.1666667, 0.25, 0.3333333, 0.5, 0.6666667};
// Gate lengths in beats, in the order of kLengthNames; the two tables must keep the same 25 rows,
// because a step stores the row number.
constexpr double kLengths[25] = {0.0625, 0.09375, 0.0833333, 0.125, 0.1875, 0.1666667, 0.25, 0.375, 0.3333333,
                                 0.5,    0.75,    0.6666667, 1.0,   1.5,    1.3333333, 2.0,  3.0,   2.6666667,
                                 4.0,    5.0,     6.0,       7.0,   8.0,    12.0,      16.0};
// Rows follow kChordNames. playStep adds each value less 12 to the step's base, so the leading 36
// lands on base + 24, the same note that a step without a chord plays. Row 0 stands for no chord
// and playStep branches off before reading it.
constexpr int kChords[27][6] = {
    {0, 0, 0, 0, 0, 0},       {36, 43, 48, 52, 55, 60}, {36, 43, 48, 51, 55, 60}, {36, 43, 46, 52, 55, 60},
    {36, 43, 46, 51, 55, 60}, {36, 43, 45, 52, 55, 60}, {36, 43, 45, 51, 55, 60}, {36, 43, 47, 52, 55, 60},
    {36, 43, 47, 51, 55, 60}, {36, 44, 48, 52, 56, 60}, {36, 44, 46, 52, 56, 60}, {36, 42, 48, 52, 54, 60},
    {36, 42, 46, 51, 54, 60}, {36, 42, 47, 52, 54, 60}, {36, 42, 48, 51, 54, 60}, {36, 42, 45, 51, 54, 60},
    {36, 43, 48, 53, 55, 60}, {36, 43, 46, 53, 55, 60}, {36, 43, 48, 50, 55, 60}, {36, 43, 46, 52, 55, 62},
    {36, 43, 46, 51, 55, 62}, {36, 43, 48, 52, 55, 62}, {36, 43, 48, 51, 55, 62}, {36, 43, 45, 52, 55, 62},
    {36, 43, 45, 51, 55, 62}, {36, 43, 47, 52, 55, 62}, {36, 43, 46, 52, 55, 61},
};
// Semitones to add to a note, indexed by its distance above the scale root. Row 0 changes nothing;
// in row 1 a note one semitone above the root gets +1 and moves to two semitones.
constexpr int kScales[5][12] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},    {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 1, 0},
    {0, 1, 0, 0, -1, 0, 1, 0, 0, -1, 0, -1}, {0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0, -1},
    {0, 2, 1, 0, -1, 0, 0, 0, 2, 1, 0, -1},
};
// Laid-back (A) and ahead (B) feel over the sixteenths of a bar.
constexpr float kSwingTable[2][32] = {
    {0.4f, 0.35f, 0.1f, 0.3f, 0.3f, 0.3f, 0.2f, 0.3f, 0.2f, 0.3f, 0.1f, 0.3f, 0.3f, 0.35f, 0.2f, 0.3f,
     0.4f, 0.35f, 0.1f, 0.3f, 0.3f, 0.3f, 0.2f, 0.3f, 0.2f, 0.3f, 0.1f, 0.3f, 0.3f, 0.35f, 0.2f, 0.3f},
    {0.4f, 0.3f, 0.15f, 0.25f, 0.3f, 0.2f, 0.0f, 0.2f, 0.4f, 0.3f, 0.15f, 0.25f, 0.3f, 0.2f, 0.0f, 0.2f,
     0.4f, 0.3f, 0.15f, 0.25f, 0.3f, 0.1f, 0.0f, 0.2f, 0.4f, 0.3f, 0.15f, 0.25f, 0.3f, 0.1f, 0.0f, 0.2f},
};

const char* const kRateNames[6] = {"1/32", "1/32T", "1/16", "1/16T", "1/8", "1/8T"};
const char* const kLengthNames[25] = {"1/64",  "1/64P", "1/64T", "1/32", "1/32P", "1/32T", "1/16",
                                      "1/16P", "1/16T", "1/8",   "1/8P", "1/8T",  "1/4",   "1/4P",
                                      "1/4T",  "1/2",   "1/2P",  "1/2T", "4/4",   "5/4",   "6/4",
                                      "7/4",   "8/4",   "12/4",  "16/4"};
const char* const kOctaveNames[6] = {"C0", "C1", "C2", "C3", "C4", "C5"};
const char* const kChordNames[27] = {
    "-",          "Major",      "minor",     "Major 7",   "minor 7",    "Major 6",   "minor 6",
    "Major Maj7", "minor Maj7", "Aug",       "Aug 7",     "Major b5",   "minor 7b5", "Major 7b5",
    "dim",        "dim 7",      "sus4",      "7sus4",     "sus2",       "Major 9",   "minor 9",
    "Major add9", "minor add9", "Major 6/9", "minor 6/9", "Major maj9", "Major 7b9"};
// Widths in the skin of the digits 0 to 9.
constexpr int kDigitWidths[10] = {4, 4, 5, 5, 5, 4, 5, 4, 4, 4};

// The target must hold ListNameSize bytes. A longer name is cut to leave room for the closing
// zero, and the source is not read past that limit even if it has no zero of its own.
void copyName(char* to, const char* from)
{
    const std::size_t length = strnlen(from, Mono::ListNameSize - 1);
    std::memcpy(to, from, length);
    to[length] = 0;
}

int clampInt(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Turns a stored parameter value into a list index through the type of its table row. A row
// without a type gives 0. The callers clamp the result before they index with it.
int indexOf(int parameter, float v)
{
    const wzParameterType* type = UnitTables::MonoStepSequencer.rows[parameter].type;
    return type ? type->toIndex(v) : 0;
}

// Lane 0 starts as a note lane and the others as value lanes. The loop is half open: 0 to 16 plays
// steps 0 to 15, which at rate 2 is 16 x 0.25 = 4 beats.
void defaultLane(Mono::MonoLane& lane, int n)
{
    lane.hasSteps = 0;
    lane.type = n == 0 ? 0 : 1;
    lane.rate = 2;
    lane.pingPong = 0;
    lane.loopStart = 0;
    lane.loopEnd = 16;
    for (auto& s : lane.steps)
        s = Mono::DefaultStep;
}

// Keeps every index a stored lane carries inside the tables and the 64 steps it reaches.
void sanitiseLane(Mono::MonoLane& lane)
{
    lane.rate = clampInt(lane.rate, 0, 5);
    lane.pingPong = lane.pingPong ? 1 : 0;
    // The start must be settled first, since the end is clamped against it. A stored start of 90
    // becomes 63 and then forces the end to 64, so a loop keeps at least one step and resyncLanes
    // can divide by its length.
    lane.loopStart = clampInt(lane.loopStart, 0, Mono::NumSteps - 1);
    lane.loopEnd = clampInt(lane.loopEnd, lane.loopStart + 1, Mono::NumSteps);
    bool any = false;
    for (auto& s : lane.steps) {
        s.pitch = clampInt(s.pitch, -24, 24);
        s.velocity = clampInt(s.velocity, 1, 127);
        s.chord = clampInt(s.chord, 0, 26);
        s.length = clampInt(s.length, 0, 24);
        // Written as a negated comparison so that NaN gets in here as well: NaN fails the inner
        // test and becomes 0, while a number below -1 becomes -1.
        if (!(s.value >= -1.0f))
            s.value = s.value < -1.0f ? -1.0f : 0.0f;
        if (s.value > 1.0f)
            s.value = 1.0f;
        any = any || (s.flags & 1u);
    }
    // The editor keeps the word; an image that says otherwise would run an empty lane.
    lane.hasSteps = any ? 1 : 0;
}

} // namespace

MonoStepSequencer::MonoStepSequencer(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7MidiPartArp(parent, streamInfo)
{
    for (auto& p : m_patterns)
        for (int n = 0; n < NumLanes; ++n)
            defaultLane(p.lanes[n], n);
    // The saved copies and both clipboards start as defaults, so a revert or paste before any load
    // or copy gives an empty lane or pattern.
    std::memcpy(m_saved, m_patterns, sizeof m_saved);
    std::memcpy(&m_patternClipboard, &m_patterns[0], sizeof m_patternClipboard);
    std::memcpy(&m_laneClipboard, &m_patterns[0].lanes[0], sizeof m_laneClipboard);
    std::memset(m_names, 0, sizeof m_names);
    for (int i = 0; i < NumPatterns; ++i)
        std::snprintf(m_names[i], NameSize, "Pattern %d", i + 1);
    for (int n = 0; n < NumLanes; ++n) {
        // -100 marks a lane without a clock; the tests elsewhere compare with -99 so that they do
        // not depend on exact equality.
        m_position[n] = -100.0;
        m_laneActive[n] = true;
    }
    // No real distance between a step and the page can be -1000, so the first overlay that shows a
    // lane counts as a change.
    for (int32_t& d : m_lastDrawnStep)
        d = -1000;
    m_destinations = &builtInDestinations();
    std::memset(&m_popup, 0, sizeof m_popup);
    std::memset(m_outputLists, 0, sizeof m_outputLists);
    installUnitTable(*this, UnitTables::MonoStepSequencer);
    updateLaneBounds(-1);
    rebuildDisplay();
}

// Built once, on the first call, and kept for the life of the program, so m_destinations may point
// at it without owning anything.
const MonoStepSequencer::DestinationTable& MonoStepSequencer::builtInDestinations()
{
    static const DestinationTable* table = [] {
        static DestinationTable t;
        // Zeroing the table leaves an empty name after the last filled one, which is how the name
        // lists end.
        std::memset(&t, 0, sizeof t);
        struct Entry
        {
            const char* name;
            const char* prefix;
            int count;
        } entries[3] = {{"Electric Piano", "Param", 5}, {"Bass Synth", "Prm", 3}, {"Drum Module", "P", 4}};
        t.count = 3;
        for (int d = 0; d < 3; ++d) {
            copyName(t.names[d], entries[d].name);
            t.subCounts[d] = entries[d].count;
            for (int i = 0; i < entries[d].count; ++i)
                std::snprintf(t.subNames[d][i], ListNameSize, "%s %d", entries[d].prefix, i + 1);
        }
        return &t;
    }();
    return *table;
}

// Length of one step of the lane in beats, for the pattern being played. It does not include
// m_speed, which readStream folds into the conversion between beats and samples instead.
double MonoStepSequencer::stepDuration(int n) const
{
    return kRates[clampInt(m_patterns[m_playPattern].lanes[n].rate, 0, 5)];
}

// Takes over timing from the stream. Values that are zero or negative are ignored, so the last
// usable rate and tempo stay in force.
void MonoStepSequencer::readStream()
{
    wzStreamInfo* info = streamInfo();
    if (!info)
        return;
    if (info->sampleRate() > 0.0f)
        m_sampleRate = info->sampleRate();
    if (info->tempo() > 0.0 && info->beatsPerSample() > 0.0 && info->samplesPerBeat() > 0.0) {
        m_barBeats = x7FoldBar(info->barLength(), 4.0);
        // Speed scales both conversions in opposite directions, so they remain reciprocal. At
        // speed 2 a beat of 24000 samples becomes 12000, and each sample advances the clocks twice
        // as far.
        m_samplesPerBeat = info->samplesPerBeat() / m_speed;
        m_beatsPerSample = info->beatsPerSample() * m_speed;
        m_tempo = info->tempo();
    }
}

bool MonoStepSequencer::setStreamInfo(wzStreamInfo* info)
{
    X7MidiPartArp::setStreamInfo(info);
    // Storing each parameter again runs it through setParameterValue and so refreshes the fields
    // derived from it.
    for (int i = 0; i < 55; ++i)
        setParameterValue(i, getParameterValue(i));
    // Needed in its own right, because the loop above reads the stream only if the speed has
    // changed. Playback then stops, as queued events carry times in frames worked out under the
    // old stream.
    readStream();
    stop();
    return true;
}

// The new conversion applies to steps scheduled from here on. Flag bit 2 additionally ends
// playback.
void MonoStepSequencer::tempoChanged(unsigned flags)
{
    readStream();
    if (flags & 2u)
        stop();
}

void MonoStepSequencer::setParameterValue(int index, float v)
{
    wzDSP::setParameterValue(index, v);
    // Read back after the base class has stored it, so that the derived fields follow the value
    // actually held.
    v = getParameterValue(index);
    const bool on = v > 0.5f;
    switch (index) {
    case 0:
        m_active = on;
        break;
    case 1:
        m_latch = on;
        // Left as a request, so that the check for held keys is made at the next block and not in
        // the middle of a parameter change.
        if (!on)
            request(StopUnlessHeld);
        break;
    case 2:
        m_masterGrooveDepth = v;
        break;
    case 3: {
        // Modes 0 to 3 swing on a grid of this many beats. Modes 4 and 5 use the rows of
        // kSwingTable and have no grid, so it is set to 0.
        static const double grids[4] = {0.125, 0.25, 0.5, 1.0};
        m_grooveMode = clampInt(indexOf(index, v), 0, 5);
        m_grooveGrid = m_grooveMode < 4 ? grids[m_grooveMode] : 0.0;
        break;
    }
    case 4:
        m_grooveDepth = v;
        break;
    case 5:
        m_humanizeDepth = v;
        break;
    // Index 0 and index 1 both give root 0; from there each index is one semitone higher, up to
    // 11.
    case 7:
        // "From Master": this unit's master root is A.
        m_scaleRoot = clampInt(indexOf(index, v) - 1, 0, 11);
        break;
    // Index 0 and index 1 both select the scale row that leaves notes alone.
    case 8:
        m_scaleType = clampInt(indexOf(index, v) - 1, 0, 4);
        break;
    case 25: {
        static const double speeds[3] = {0.5, 1.0, 2.0};
        const double speed = speeds[clampInt(indexOf(index, v), 0, 2)];
        // An unchanged speed causes no resync. When it does change, the beat conversions must be
        // renewed before the pending steps are scheduled again, since their times were computed
        // with the old ones.
        if (speed != m_speed) {
            m_speed = speed;
            readStream();
            request(Resync);
        }
        break;
    }
    // Four pages of 16 columns cover the 64 steps: index 2 shows steps 32 to 47.
    case 50:
        m_firstVisibleStep = 16 * clampInt(indexOf(index, v), 0, 3);
        displayChanged();
        break;
    case 51:
        m_firstVisibleLane = clampInt(indexOf(index, v), 0, 4);
        displayChanged();
        break;
    case 52:
        m_viewPattern = clampInt(indexOf(index, v), 0, 12);
        displayChanged();
        break;
    default:
        // Parameters 9 to 16 switch lanes on and off. scheduleStep reads the switch, so an event
        // that is already queued still plays.
        if (index >= 9 && index <= 16)
            m_laneActive[index - 9] = on;
        else if (index >= 17 && index <= 24) {
            // Parameters 17 to 24 set the type in the playing pattern itself. The copy used for
            // reverting keeps the old type.
            m_patterns[m_playPattern].lanes[index - 17].type = on ? 1 : 0;
            displayChanged();
        }
        break;
    }
}

// Rebuilds the picture once, after the whole chunk has been applied, however many changes were
// marked on the way.
bool MonoStepSequencer::setChunk(uint32_t id, const void* data, int size)
{
    const bool handled = applyChunk(id, data, size);
    rebuildIfStale();
    return handled;
}

// Applies one block of host data by its id. Ranges of ids address patterns and names, single
// numbers the other data, and four-letter tags the editor's messages. What matches none of these
// goes to the base class.
bool MonoStepSequencer::applyChunk(uint32_t id, const void* data, int size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (id >= 26 && id <= 37) {
        // A longer image is cut at the pattern; a shorter one cannot be a pattern.
        if (!bytes || size < int(sizeof(MonoPattern)))
            return false;
        MonoPattern& p = m_patterns[id - 26];
        // The bytes are copied in first and limited in place. The saved copy is taken after that,
        // so a later revert also brings back limited values.
        std::memcpy(&p, bytes, sizeof p);
        for (auto& lane : p.lanes)
            sanitiseLane(lane);
        std::memcpy(&m_saved[id - 26], &p, sizeof p);
        // Other patterns need no resync, because midiEvent recomputes the lane bounds when it
        // switches to one.
        if (int(id - 26) == m_playPattern)
            request(Resync);
        displayChanged();
        return true;
    }
    if (id >= 38 && id <= 49) {
        if (bytes && size > 0 && size <= 61) {
            // The text may arrive without a closing zero, so the search is bounded by the chunk
            // size and the zero is added here.
            const auto length = strnlen(reinterpret_cast<const char*>(bytes), std::size_t(size));
            if (length <= 61) {
                std::memcpy(m_names[id - 38], bytes, length);
                m_names[id - 38][length] = 0;
            }
        }
        return true;
    }
    switch (id) {
    case 53:
        if (!bytes || size < int(sizeof m_outputs))
            return false;
        std::memcpy(m_outputs, bytes, sizeof m_outputs);
        // subChoice becomes an octave factor in playStep, so it is limited on entry. A destination
        // is checked where fillOutputList uses it.
        for (Output& o : m_outputs)
            o.subChoice = clampInt(o.subChoice, 0, 127);
        return true;
    case 54:
        m_resetRequested = true;
        return true;
    case 56:
    case 57:
        displayChanged();
        return true;
    case 59:
        if (!bytes || size < 64)
            return false;
        // The values are copied raw and then limited in place. NaN and infinity become 0, as they
        // would otherwise run on into the step times of scheduleStep.
        std::memcpy(m_masterGroove, bytes, sizeof m_masterGroove);
        // A groove shifts a step by parts of a beat.
        for (float& g : m_masterGroove)
            g = std::isfinite(g) ? (g < -1.0f ? -1.0f : g > 1.0f ? 1.0f : g) : 0.0f;
        return true;
    case 60:
        if (bytes && size >= 12) {
            int32_t e[3];
            // Copied out instead of read through a cast pointer, because the chunk need not be
            // aligned for integers. The three values are the command, x and y.
            std::memcpy(e, bytes, sizeof e);
            editCommand(e[0], e[1], e[2]);
        }
        return true;
    case 61:
        // The host keeps its table alive; a null pointer brings the built-in one back.
        if (!bytes) {
            m_destinations = &builtInDestinations();
            return true;
        }
        // Only the pointer is stored after this check, so the lists shown later follow whatever
        // the host's table holds at that time.
        if (size < int(sizeof(DestinationTable)))
            return false;
        m_destinations = static_cast<const DestinationTable*>(data);
        return true;
    default:
        break;
    }
    if (id == x7Tag("edit"))
        return applyChunk(60, data, size);
    if (id == x7Tag("X7zz")) {
        // Playback is not stopped here: takeRequests does it, or puts it off while trigger keys
        // are held.
        request(StopRequest);
        return true;
    }
    // The order matters: the index modulo 4 is the output, and the first four tags set its
    // destination, the last four its second choice. slB2 is index 5 and so sets subChoice of
    // output 1.
    static const uint32_t lists[8] = {x7Tag("slA1"), x7Tag("slA2"), x7Tag("slA3"), x7Tag("slA4"),
                                      x7Tag("slB1"), x7Tag("slB2"), x7Tag("slB3"), x7Tag("slB4")};
    for (int i = 0; i < 8; ++i) {
        if (id != lists[i])
            continue;
        if (!bytes || size < 4)
            return false;
        int32_t value;
        std::memcpy(&value, bytes, 4);
        // Sounding notes are ended before the output changes under them.
        allNotesOff();
        Output& o = m_outputs[i % 4];
        (i < 4 ? o.destination : o.subChoice) = clampInt(value, 0, 127);
        return true;
    }
    return X7MidiPartArp::setChunk(id, data, size);
}

// Hands out pointers to the object's own storage, not copies, so the contents change with the next
// edit, rebuild or list request. The stale picture is rebuilt before it is returned.
const void* MonoStepSequencer::getChunk(uint32_t id, int& size)
{
    if (id >= 26 && id <= 37) {
        size = sizeof(MonoPattern);
        return &m_patterns[id - 26];
    }
    if (id >= 38 && id <= 49) {
        size = int(std::strlen(m_names[id - 38])) + 1;
        return m_names[id - 38];
    }
    if (id == 53) {
        size = sizeof m_outputs;
        return m_outputs;
    }
    if (id == 54) {
        size = 1;
        return &m_resetAnswer;
    }
    if (id == x7Tag("CADi")) {
        size = sizeof m_cadi;
        return m_cadi;
    }
    if (id == x7Tag("ele1")) {
        rebuildIfStale();
        size = sizeof m_display;
        return m_display;
    }
    if (id == x7Tag("ele2")) {
        rebuildIfStale();
        buildOverlay();
        size = sizeof m_overlay;
        return m_overlay;
    }
    if (id == x7Tag("redr")) {
        // The rebuild comes first because it raises the counter; otherwise the editor would be
        // told that nothing is new.
        rebuildIfStale();
        return &m_redraw;
    }
    if (id == x7Tag("menu"))
        return m_popupOpen ? &m_popup : nullptr;
    static const uint32_t lists[8] = {x7Tag("slA1"), x7Tag("slA2"), x7Tag("slA3"), x7Tag("slA4"),
                                      x7Tag("slB1"), x7Tag("slB2"), x7Tag("slB3"), x7Tag("slB4")};
    for (int i = 0; i < 8; ++i) {
        if (id == lists[i]) {
            // The list is filled on request, so it reflects the current lane type and destination
            // table.
            fillOutputList(i);
            return &m_outputLists[i];
        }
    }
    size = 0;
    return nullptr;
}

void MonoStepSequencer::fillOutputList(int i)
{
    ChoiceList& list = m_outputLists[i];
    // kind has to survive the clearing below, which empties old names and provides the empty name
    // that ends the list.
    const int32_t kind = list.kind;
    std::memset(&list, 0, sizeof list);
    list.kind = kind;
    const int n = i % 4;
    const Output& o = m_outputs[n];
    const DestinationTable& table = *m_destinations;
    // One name is kept free for the empty name that ends the list.
    const int count = clampInt(table.count, 0, ListNames - 1);
    if (i < 4) {
        for (int d = 0; d < count; ++d)
            copyName(list.names[d], table.names[d]);
        list.selected = o.destination;
        return;
    }
    list.selected = o.subChoice;
    // For a note lane the second choice is an octave, which playStep multiplies by 12. For a value
    // lane it picks an entry of the chosen destination.
    if (m_patterns[m_playPattern].lanes[n].type == 0) {
        for (int k = 0; k < 6; ++k)
            copyName(list.names[k], kOctaveNames[k]);
        return;
    }
    const int d = o.destination;
    // With a destination outside the table the list stays empty but keeps its selection.
    if (d < 0 || d >= count)
        return;
    const int subs = clampInt(table.subCounts[d], 0, ListNames - 1);
    for (int k = 0; k < subs; ++k)
        copyName(list.names[k], table.subNames[d][k]);
}

// Fills the shared list and opens it. The kind and the chosen row come back through command 18 of
// editCommand, which relies on the row order used here.
void MonoStepSequencer::openPopup(int kind, int selected)
{
    std::memset(&m_popup, 0, sizeof m_popup);
    m_popup.kind = kind;
    m_popup.selected = selected;
    switch (kind) {
    case LengthPopup:
        for (int i = 0; i < 25; ++i)
            copyName(m_popup.names[i], kLengthNames[i]);
        break;
    case PitchPopup:
        // The highest pitch is on top: row 0 is +24, row 24 is 0 and row 48 is -24. editCommand
        // reverses this with 24 minus the row.
        for (int r = 0; r <= 48; ++r) {
            const int pitch = 24 - r;
            if (pitch > 0)
                std::snprintf(m_popup.names[r], ListNameSize, "+%d", pitch);
            else
                std::snprintf(m_popup.names[r], ListNameSize, "%d", pitch);
        }
        break;
    case ChordPopup:
        for (int i = 0; i < 27; ++i)
            copyName(m_popup.names[i], kChordNames[i]);
        break;
    default:
        for (int i = 0; i < 6; ++i)
            copyName(m_popup.names[i], kRateNames[i]);
        break;
    }
    // Set after the list is complete, since getChunk hands the list out as soon as this is true.
    m_popupOpen = true;
}

void MonoStepSequencer::rebuildIfStale()
{
    // The exchange tests and clears in one step, so two callers do not both rebuild for the same
    // change.
    if (m_displayStale.exchange(false, std::memory_order_acq_rel))
        rebuildDisplay();
}

void MonoStepSequencer::rebuildDisplay()
{
    // Cleared before the patterns are read. A change made during the rebuild marks the picture
    // stale again and is picked up next time.
    m_displayStale.store(false, std::memory_order_release);
    ++m_redraw;
    int used = 0;
    // An entry is a source rectangle in the skin and a target point. One slot is held back for the
    // end mark, and entries beyond the capacity are dropped.
    auto add = [&](int l, int t, int r, int b, int x, int y) {
        if (used < DisplayCapacity - 1)
            m_display[used++] = {l, t, r, b, x, y};
    };
    const MonoPattern& pattern = m_patterns[m_playPattern];
    const int fvs = m_firstVisibleStep;
    for (int r = 0; r < 4; ++r) {
        const int n = m_firstVisibleLane + r;
        if (n >= NumLanes)
            break;
        const MonoLane& lane = pattern.lanes[n];
        const int f = 53 * r + 4;
        const int top = 53 * r;
        if (lane.hasSteps) {
            // Loop edges as columns of the visible page, the end exclusive. A loop of steps 8 to
            // 24 seen from page 16 gives a = -8 and z = 8, so the start marker is left out and the
            // bar covers columns 0 to 7.
            const int a = lane.loopStart - fvs;
            const int z = lane.loopEnd - fvs;
            if (a <= 15 && z > 0) {
                // Columns are shaded in alternating groups of four; bit 4 of the column number
                // picks the shade, here and for the cells below.
                auto band = [](int column) { return (column & 4) ? 438 : 423; };
                if (z <= 16) {
                    const int T = band(z - 1);
                    add(100, T, 104, T + 9, 26 * z - 4, f);
                }
                if (a >= 0) {
                    const int T = band(a);
                    add(0, T, 4, T + 9, 26 * a, f);
                }
                for (int c = a > 0 ? a : 0; c < (z < 16 ? z : 16); ++c) {
                    const int T = band(c);
                    add(0, T, 26, T + 1, 26 * c, f);
                }
            }
        }
        add(29, 10 * lane.rate + 247, 57, 10 * lane.rate + 258, 422, f);
        add(29, 8 * lane.pingPong + 311, 57, 8 * lane.pingPong + 320, 422, top + 17);
        // The scroll bar has 26.5 pixels for each lane. With lane 2 on top the handle runs from 53
        // to 160.
        const int M = static_cast<int>(26.5 * m_firstVisibleLane);
        const int N = static_cast<int>(26.5 * (m_firstVisibleLane + 4)) + 1;
        add(176, M, 190, N, 454, M);
        for (int c = 0; c < 16; ++c) {
            const MonoStep& step = lane.steps[fvs + c];
            const bool on = (step.flags & 1u) != 0;
            const int x0 = 26 * c + 2;
            const int h = (c & 4) ? 90 : 0;
            if (lane.type == 1) {
                if (!(on && lane.hasSteps)) {
                    add(h, 325, h + 15, 351, x0 + 4, top + 11);
                    continue;
                }
                add(h, 299, h + 15, 325, x0 + 4, top + 11);
                // The value bar is at most 12 pixels long and grows from the middle of the cell. A
                // value of 0.5 gives 6 and is drawn upwards; a negative one uses the other branch
                // and hangs down.
                const int g = static_cast<int>(12.0f * step.value);
                if (g < 0)
                    add(h, 390, h + 15, 390 - g, x0 + 4, top + 24);
                else
                    add(h, 389 - g, h + 15, 390, x0 + 4, top + 23 - g);
                const int S = step.value < 0.0f ? 66 : 61;
                add(h + 25, S, h + 30, S + 4, x0, top + 43);
                const int percent = static_cast<int>(100.0f * std::fabs(step.value));
                // Three digits are drawn with leading zeros: 0.75 shows as 075. The sign is drawn
                // separately, so the digits come from the absolute value.
                const int digits[3] = {percent / 100 % 10, percent / 10 % 10, percent % 10};
                int x = x0 + 4;
                for (int digit : digits) {
                    add(h + 25, 6 * digit, h + 29, 6 * digit + 5, x, top + 42);
                    x += kDigitWidths[digit];
                }
                add(h + 25, 78, h + 30, 83, x, top + 42);
            } else if (!on || !lane.hasSteps) {
                add(h, 0, h + 22, 13, x0, top + 18);
            } else {
                add(h + 57, 9 * step.length, h + 80, 9 * step.length + 9, x0 - 1, top + 8);
                // Rounds up to picture rows 1 to 19: velocity 1 gives 1 and 127 gives 19. Row 0 is
                // the empty cell drawn for a step that is off.
                const int v = (step.velocity + 6) / 7;
                add(h, 13 * v, h + 22, 13 * v + 13, x0, top + 18);
                const int S = step.pitch < 0 ? 66 : 61;
                add(h + 25, S, h + 30, S + 4, x0 + 3, top + 37);
                const int magnitude = step.pitch < 0 ? -step.pitch : step.pitch;
                const int t = magnitude / 10 % 10, u = magnitude % 10;
                add(h + 25, 6 * t, h + 29, 6 * t + 5, x0 + 8, top + 36);
                add(h + 25, 6 * u, h + 29, 6 * u + 5, x0 + 13, top + 36);
                add(h + 33, 9 * step.chord + 2, h + 55, 9 * step.chord + 11, x0 + 1, top + 44);
            }
        }
    }
    // There is room for this end mark because add stops one entry short of the capacity.
    m_display[used] = {-1, 0, 0, 0, 0, 0};
}

// Builds the highlights of the current steps apart from the main picture, so a moving step does
// not force a full rebuild.
void MonoStepSequencer::buildOverlay()
{
    int used = 0;
    bool changed = false;
    if (m_running) {
        const MonoPattern& pattern = m_patterns[m_playPattern];
        for (int b = 0; b < 4; ++b) {
            const int n = m_firstVisibleLane + b;
            if (n >= NumLanes)
                break;
            const MonoLane& lane = pattern.lanes[n];
            if (!lane.hasSteps || !m_laneActive[n])
                continue;
            const int diff = m_stepIndex[n] - m_firstVisibleStep;
            // Compared before the page test, so a step that leaves the visible page also counts as
            // a change and its old highlight disappears.
            changed = changed || diff != m_lastDrawnStep[n];
            m_lastDrawnStep[n] = diff;
            if (diff < 0 || diff > 15)
                continue;
            const int g = (diff & 4) ? 90 : 0;
            if (lane.type == 1)
                m_overlay[used++] = {g, 351, g + 15, 377, 26 * diff + 6, 53 * b + 11};
            else
                m_overlay[used++] = {g, 260, g + 22, 273, 26 * diff + 2, 53 * b + 18};
        }
    } else {
        // While stopped the list is empty but counts as changed, which clears highlights left from
        // playing.
        changed = true;
    }
    m_overlay[used] = {-1, 0, 0, 0, 0, 0};
    // -2 in the first entry says that nothing moved since the last call, as opposed to -1, which
    // is an empty list.
    if (!changed)
        m_overlay[0].srcLeft = -2;
}

void MonoStepSequencer::forwardToObserver()
{
    m_resetRequested = false;
    rebuildIfStale();
    X7MidiPartArp::forwardToObserver();
}

void MonoStepSequencer::stop()
{
    // Cleared first, because scheduleStep and dispatchDueEvent test it before they queue anything
    // further. The queue is then flushed, pending note ends included, which is why allNotesOff has
    // to come last.
    m_running = false;
    for (double& p : m_position)
        p = -100.0;
    const uint8_t flush[3] = {PartEvent::kEventQueueControl, 0, 0};
    scheduleEvents(flush);
    allNotesOff();
}

void MonoStepSequencer::allNotesOff()
{
    const uint8_t off[3] = {0xB0, 123, 0};
    // Goes straight to the part, past this class's own midiEvent, which deals with incoming keys.
    // Controller 123 is the MIDI message for all notes off.
    X7MidiPart::midiEvent(off);
}

// Caches the loop of a lane in beats; a negative number does all lanes. It has to run after a
// change of rate, loop or pattern, since advanceLane wraps the clock by the cached length.
void MonoStepSequencer::updateLaneBounds(int n)
{
    if (n < 0) {
        for (int i = 0; i < NumLanes; ++i)
            updateLaneBounds(i);
        return;
    }
    const MonoLane& lane = m_patterns[m_playPattern].lanes[n];
    const double d = stepDuration(n);
    m_loopLength[n] = (lane.loopEnd - lane.loopStart) * d;
    m_loopStartBeats[n] = lane.loopStart * d;
    m_loopEndBeats[n] = lane.loopEnd * d;
}

// Finds each lane's next step from its clock and queues it anew. It is used at start, on a pattern
// change and after edits that move steps in time.
void MonoStepSequencer::resyncLanes()
{
    // Pending step events must go first: a lane with an old event and a new one would run as two
    // chains and advance twice as fast.
    const uint8_t cancel[3] = {PartEvent::kEventQueueControl, 2, 0};
    scheduleEvents(cancel);
    const MonoPattern& pattern = m_patterns[m_playPattern];
    for (int n = 0; n < NumLanes; ++n) {
        const MonoLane& lane = pattern.lanes[n];
        if (!lane.hasSteps) {
            m_position[n] = -100.0;
            continue;
        }
        // A lane without a clock takes the position of the first running lane, so that it enters
        // in time with the others. If there is no such lane, playback ends.
        if (m_position[n] < -99.0) {
            if (!m_running)
                continue;
            for (int o = 0; o < NumLanes; ++o) {
                if (pattern.lanes[o].hasSteps && m_position[o] > -99.0) {
                    m_position[n] = m_position[o];
                    break;
                }
            }
            if (m_position[n] < -99.0) {
                stop();
                return;
            }
        }
        // The cached loop length must be current before the folding below uses it.
        updateLaneBounds(n);
        const double d = stepDuration(n);
        double p = m_position[n];
        // Forward, this is the first step at or after q, where a step passed by up to a hundredth
        // of its duration still counts. With d = 0.25, q = 0.3 gives step 2, at 0.5. In reverse it
        // is the last step at or before q, here step 1.
        auto stepAt = [&](double q) {
            return static_cast<int>(m_reverse[n] ? std::trunc(q / d) : std::trunc((q + 0.99 * d) / d));
        };
        // Fold the position into the loop by whole loop lengths (a far jump after a tempo
        // or rate change, or a loop that starts many loop lengths after step 0).
        const int loopSteps = lane.loopEnd - lane.loopStart;
        int k = stepAt(p);
        if (k >= lane.loopEnd) {
            // Takes off as many whole loops as it needs in one go. For a loop of 0 to 16 and k =
            // 40 that is 25 / 16 rounded up, or 2, which leads to step 8.
            p -= std::ceil((k - lane.loopEnd + 1) / double(loopSteps)) * m_loopLength[n];
            k = stepAt(p);
        }
        if (k < lane.loopStart) {
            // The same upwards: with a loop of 32 to 48 and k = 5, two loops are added and step 37
            // follows.
            p += std::ceil((lane.loopStart - k) / double(loopSteps)) * m_loopLength[n];
            k = stepAt(p);
        }
        // If the result still lies outside the 64 steps, playback ends before the index is used.
        if (k < 0 || k >= NumSteps) {
            stop();
            return;
        }
        m_position[n] = p;
        m_stepIndex[n] = k;
        scheduleStep(n);
    }
}

// Works out when the lane's current step is due and queues one event for it. Time is built up in
// beats: nominal step time, master groove, the unit's own groove, then humanizing. At the end it
// is turned into frames from the block start.
void MonoStepSequencer::scheduleStep(int n)
{
    if (!m_running)
        return;
    const MonoLane& lane = m_patterns[m_playPattern].lanes[n];
    if (!lane.hasSteps)
        return;
    const int k = clampInt(m_stepIndex[n], 0, NumSteps - 1);
    const double d = stepDuration(n);
    const double p = m_position[n];
    double t = k * d;

    // Position in the bar counted in sixteenths. A step at beat 1.125 gives 4.5, so the groove is
    // the mean of entries 4 and 5. The last entry blends back into the first.
    double x = std::fmod(std::fmod(t, m_barBeats) * 4.0, 16.0);
    int i = clampInt(static_cast<int>(x), 0, 15);
    double f = x - i;
    t += m_masterGrooveDepth * ((1.0 - f) * m_masterGroove[i] + f * m_masterGroove[(i + 1) % 16]);

    double g = 0.0;
    if (m_grooveMode < 4) {
        const double G = m_grooveGrid;
        // The delay rises over one grid length and falls over the next. Its peak, a third of the
        // grid, is on every second grid point: with a grid of 0.25, a step at 0.25 is delayed by
        // about 0.083 beat at full depth and a step at 0.5 not at all.
        const double m = std::fmod(t, 2.0 * G);
        const int j = static_cast<int>(m / G);
        if (j == 0)
            g = 0.333333 * G * m / G;
        else if (j == 1)
            g = (1.0 - (m - G) / G) * 0.333333 * G;
    } else {
        x = std::fmod(std::fmod(t, m_barBeats) * 4.0, 16.0);
        // The master groove may have pulled the first step below zero; the lookup then starts at
        // the beginning of the bar.
        if (!(x >= 0.0))
            x = 0.0;
        i = clampInt(static_cast<int>(x), 0, 15);
        f = x - i;
        const float* curve = kSwingTable[m_grooveMode == 5 ? 1 : 0];
        g = 0.2 * ((1.0 - f) * curve[i] + f * curve[(i + 1) % 32]);
    }
    t += m_grooveDepth * g;
    // Scaled by the step duration, so fast lanes are shifted by less than slow ones.
    if (m_humanizeDepth > 0.0f)
        t += m_humanizeDepth * 0.7 * d * x7RandomUnit();

    // Distance from the clock to the step in the direction of travel; in reverse the step lies
    // below the clock. A negative value means that the step is already late.
    double beats = m_reverse[n] ? p - t : t - p;
    // A lane whose steps keep falling behind its clock (a far jump of the loop or the groove)
    // would queue them all inside one block: past a limit, the clock is set one step
    // before the step instead.
    if (beats < 0.0 && ++m_lateSteps[n] > 64) {
        // The step then falls due one full step from now. process clears the count at every block,
        // so the limit applies to a single block.
        m_position[n] = m_reverse[n] ? t + d : t - d;
        beats = d;
    }
    const double frames = beats * m_samplesPerBeat;
    // A late step is due at once. The upper cap is applied before the conversion, since a larger
    // value would not fit into the integer.
    const int32_t due = frames <= 0.0 ? 0 : frames >= 1e8 ? 100000000 : static_cast<int32_t>(frames);
    // The tag carries the lane number, which tells dispatchDueEvent whose clock to advance.
    const int32_t tag = n;
    const MonoStep& step = lane.steps[k];
    const bool sounding = (step.flags & 1u) && m_laneActive[n];
    if (sounding && lane.type == 0) {
        // The offsets of due time and tag differ between the three kinds of record and must agree
        // with those read in dispatchDueEvent: here the tag is at 36, below at 8 and at 12.
        uint8_t record[44] = {};
        record[0] = PartEvent::kEventSliceTrigger;
        record[1] = static_cast<uint8_t>(k);
        std::memcpy(record + 32, &due, 4);
        std::memcpy(record + 36, &tag, 4);
        queueEvent(record);
    } else if (sounding && lane.type == 1) {
        uint8_t record[24] = {};
        record[0] = PartEvent::kEventTimedPrivate;
        std::memcpy(record + 4, &due, 4);
        std::memcpy(record + 8, &tag, 4);
        std::memcpy(record + 16, &step.pitch, 4);
        std::memcpy(record + 20, &step.value, 4);
        queueEvent(record);
    } else if (!sounding) {
        // An empty message keeps the lane's clock going.
        uint8_t record[16] = {};
        record[0] = PartEvent::kEventDelayedMidi;
        std::memcpy(record + 8, &due, 4);
        std::memcpy(record + 12, &tag, 4);
        queueEvent(record);
    }
}

// Plays one step of a note lane: builds its notes, fits them to the scale, starts them and queues
// their ends. The offset is the step's own frame within the block.
void MonoStepSequencer::playStep(int n, int k, int offset)
{
    const MonoStep& step = m_patterns[m_playPattern].lanes[n].steps[k];
    // The octave choice adds 12 for each row. With transpose 0, octave row 3 and pitch 0 the base
    // is 36, and a step without a chord plays 60.
    const int base = m_transpose + 12 * m_outputs[n].subChoice + step.pitch;
    // Gate in frames: length row 6 is 0.25 beat, which makes 6000 frames at 24000 samples to the
    // beat.
    const int gate = static_cast<int>(kLengths[clampInt(step.length, 0, 24)] * m_samplesPerBeat);
    int notes[6];
    int count = 0;
    const int chord = clampInt(step.chord, 0, 26);
    if (chord == 0) {
        notes[count++] = base + 24;
    } else {
        for (int v : kChords[chord])
            if (v > 0)
                notes[count++] = v - 12 + base;
    }
    const int* scale = kScales[clampInt(m_scaleType, 0, 4)];
    int sent = 0;
    for (int i = 0; i < count; ++i) {
        // A negative note wraps to a high value, -5 to 251 for example, and is then dropped by the
        // range test below.
        int note = notes[i] & 0xFF;
        // Octaves of the transpose note are left as they are; other notes go through the scale
        // table. The 147 makes root 0 stand for A: note 69 gives 216 % 12 = 0, the first column.
        if ((note - m_transpose) % 12 != 0)
            note = (note + scale[(note + 147 - m_scaleRoot) % 12]) & 0xFF;
        // Out of the MIDI range there is nothing to play.
        if (note > 127)
            continue;
        notes[sent++] = note;
        // Ends the same pitch if it is still sounding, so that the new note starts afresh. It is
        // sent directly to the part, since this class's midiEvent would take a note end as a
        // released key.
        const uint8_t off[3] = {0x80, static_cast<uint8_t>(note), 0};
        X7MidiPart::midiEvent(off);
        uint8_t start[48] = {};
        start[0] = PartEvent::kEventNoteStart;
        start[1] = static_cast<uint8_t>(note);
        start[2] = static_cast<uint8_t>(clampInt(step.velocity, 1, 127));
        start[3] = 1;
        const float level = 1.0f, pan = 0.5f, open = 1.0f;
        std::memcpy(start + 12, &level, 4);
        std::memcpy(start + 32, &pan, 4);
        std::memcpy(start + 36, &open, 4);
        std::memcpy(start + 40, &open, 4);
        X7MidiPart::midiEvent(start);
        // Withdraws the end still queued for an earlier note of this pitch; it would otherwise cut
        // the new note short.
        const uint8_t cancel[3] = {PartEvent::kEventQueueControl, 3, static_cast<uint8_t>(note)};
        scheduleEvents(cancel);
    }
    // The gate runs from the note's own start, not from the block start.
    const int32_t due = offset + gate;
    // With no lane in the tag, the end of a note does not advance any clock.
    const int32_t none = -1;
    // A second loop, so that the cancels above have all been made before new ends are queued. If
    // the scale moves two chord notes onto one pitch, cancelling in the same loop would remove the
    // end just queued for the first.
    for (int i = 0; i < sent; ++i) {
        uint8_t record[16] = {};
        record[0] = PartEvent::kEventDelayedMidi;
        record[1] = 0x80;
        record[2] = static_cast<uint8_t>(notes[i]);
        std::memcpy(record + 8, &due, 4);
        std::memcpy(record + 12, &none, 4);
        queueEvent(record);
    }
}

// Handles the event at the head of the queue. It works on a local copy, because playing and
// advancing queue further events.
void MonoStepSequencer::dispatchDueEvent(int offset)
{
    uint8_t event[SlotSize];
    if (!takeHeadEvent(event))
        return;
    int32_t tag = -1;
    switch (event[0]) {
    case PartEvent::kEventDelayedMidi:
        std::memcpy(&tag, event + 12, 4);
        // The empty message that scheduleStep queues for a silent step has zeros here and is not
        // passed on; it still advances its lane.
        if (event[1] != 0 && event[2] != 0)
            X7MidiPart::midiEvent(event + 1);
        break;
    case PartEvent::kEventTimedPrivate:
        std::memcpy(&tag, event + 8, 4);
        break;
    case PartEvent::kEventSliceTrigger:
        std::memcpy(&tag, event + 36, 4);
        if (tag >= 0 && tag < NumLanes)
            playStep(tag, event[1] % NumSteps, offset);
        break;
    default:
        return;
    }
    // This is the link that keeps a lane going. If the lane has lost its steps or playback has
    // ended, nothing more is queued and the chain breaks off until the next resync.
    if (tag >= 0 && tag < NumLanes && m_running && m_patterns[m_playPattern].lanes[tag].hasSteps)
        advanceLane(tag);
}

void MonoStepSequencer::advanceLane(int n)
{
    const MonoLane& lane = m_patterns[m_playPattern].lanes[n];
    const double d = stepDuration(n);
    // The position is kept against the block start. A turn mirrors the timeline about the
    // turning step's own time, so that the step plays again exactly one step later however
    // far into the block the turn fell.
    if (!m_reverse[n]) {
        // Inside the loop the clock is not touched, just the step number. Only at a loop edge are
        // both changed together, so that the distance to the next step remains one step.
        if (++m_stepIndex[n] >= lane.loopEnd) {
            if (lane.pingPong) {
                const double t = (lane.loopEnd - 1) * d;
                m_reverse[n] = 1;
                // For a loop of 0 to 16 at 0.25, the last step is at 3.75. If the clock is there
                // too, it becomes 7.5 + 0.25 - 3.75 = 4.0, and in reverse step 15 comes again
                // after 0.25 beat.
                m_position[n] = 2.0 * t + d - m_position[n];
                m_stepIndex[n] = lane.loopEnd - 1;
            } else {
                // A plain loop moves the clock back by its length: from 3.75 to -0.25 in a loop of
                // 4 beats, which puts step 0 one step ahead.
                m_position[n] -= m_loopLength[n];
                m_stepIndex[n] = lane.loopStart;
            }
        }
    } else if (--m_stepIndex[n] < lane.loopStart) {
        // The turn at the loop start does not look at pingPong, so a lane switched to plain
        // looping while in reverse still runs down to the start before it goes forward.
        const double t = lane.loopStart * d;
        m_reverse[n] = 0;
        m_stepIndex[n] = lane.loopStart;
        m_position[n] = 2.0 * t - d - m_position[n];
    }
    m_stepIndex[n] = clampInt(m_stepIndex[n], 0, NumSteps - 1);
    scheduleStep(n);
}

// Adds bits to an atomic word, so several requests made before the next block are combined and
// none is lost.
void MonoStepSequencer::request(int bits)
{
    m_requests.fetch_or(bits, std::memory_order_acq_rel);
}

void MonoStepSequencer::takeRequests()
{
    // Reads and clears in one step; a request made after this waits for the next block.
    const int r = m_requests.exchange(0, std::memory_order_acq_rel);
    if (r == 0)
        return;
    if (r & StopRequest) {
        // While a trigger key is down the stop is put off, and releaseKey carries it out even when
        // latch is on.
        if (m_held.count > 0)
            m_stopOnRelease = true;
        else
            stop();
    }
    // Checked again here, since latch, playback and held keys may have changed after the request
    // was made.
    if ((r & StopUnlessHeld) && !m_latch && m_running && m_held.count == 0)
        stop();
    // Bits 8 to 15 name the lanes that have just gained their first step. They lose their clock,
    // so resyncLanes gives them that of a running lane.
    const int joining = (r >> 8) & 0xFF;
    for (int n = 0; n < NumLanes; ++n)
        if (joining & (1 << n))
            m_position[n] = -100.0;
    // Done even while stopped, so edited loops and rates are in place for the next start.
    updateLaneBounds(-1);
    if (m_running && (joining || (r & Resync)))
        resyncLanes();
}

void MonoStepSequencer::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    for (int32_t& late : m_lateSteps)
        late = 0;
    const int holdOff = m_holdOff.load(std::memory_order_relaxed);
    // Counts down in frames the pause that follows a page change during a marker drag, and stops
    // at 0.
    if (holdOff > 0)
        m_holdOff.store(holdOff > frames ? holdOff - frames : 0, std::memory_order_relaxed);
    // Requests are handled before the base class runs the block, so that steps queued by a resync
    // can still fall into it.
    takeRequests();
    X7MidiPartArp::process(inputs, outputs, frames, flags, offset);
    if (!m_running)
        return;
    // The clocks move after the block. Until then they stand at its start, which is the point that
    // due times are measured from; moving them earlier would put every step scheduled in the block
    // off by its length.
    const double span = frames * m_beatsPerSample;
    for (int n = 0; n < NumLanes; ++n) {
        if (!m_patterns[m_playPattern].lanes[n].hasSteps)
            continue;
        m_position[n] += m_reverse[n] ? -span : span;
    }
}

// Another held key or latch keeps the sequence going, and the pattern does not go back to that of
// a key still held. A stop that was put off overrides latch.
void MonoStepSequencer::releaseKey(int note)
{
    m_held.remove(note);
    if (m_held.count > 0 || (m_latch && !m_stopOnRelease))
        return;
    if (m_running)
        stop();
}

int MonoStepSequencer::midiEvent(const uint8_t* event)
{
    if (!m_active)
        return X7MidiPart::midiEvent(event);
    const uint8_t status = event[0];
    // Note ends are consumed here whether or not they belong to a trigger key, because the part's
    // notes come from playStep.
    if (status >= 0x80 && status <= 0x8F) {
        if (event[1] >= TriggerLow && event[1] < TriggerLow + NumPatterns)
            releaseKey(event[1]);
        return 1;
    }
    if (!((status >= 0x90 && status <= 0x9F) || status == PartEvent::kEventSliceTrigger))
        return X7MidiPart::midiEvent(event);
    const int c = event[1];
    const int v = event[2];
    // Keys in this range set the note within the octave for later steps, and their release has no
    // effect. Notes outside both ranges are swallowed.
    if (v > 0 && c >= TransposeLow) {
        m_transpose = c % 12;
        return 1;
    }
    if (c < TriggerLow || c >= TriggerLow + NumPatterns)
        return 1;
    // A note start with velocity 0 is a release by MIDI convention.
    if (v == 0) {
        releaseKey(c);
        return 1;
    }
    m_held.add(c);
    const int q = c - TriggerLow;
    // From standstill all lanes start at beat 0 and forward. While playing, this is skipped, which
    // is what keeps a pattern change in phase.
    if (!m_running) {
        for (int n = 0; n < NumLanes; ++n) {
            m_position[n] = 0.0;
            m_reverse[n] = 0;
        }
        if (q == m_playPattern) {
            // Must be set before resyncLanes, as scheduleStep queues nothing while playback is
            // off.
            m_running = true;
            resyncLanes();
            return 1;
        }
    } else if (q == m_playPattern) {
        // Pressing the key of the playing pattern again does not restart it.
        return 1;
    }
    // In phase: every lane keeps its position in the new pattern.
    m_playPattern = q;
    // Rates and loops differ between patterns, so the cached lengths are renewed for the new one
    // before its steps are scheduled.
    updateLaneBounds(-1);
    displayChanged();
    m_running = true;
    resyncLanes();
    return 1;
}

void MonoStepSequencer::refreshHasSteps(MonoLane& lane)
{
    int any = 0;
    for (const auto& s : lane.steps)
        any |= int(s.flags & 1u);
    lane.hasSteps = any;
}

// Carries out one command of the editor on the playing pattern. A press stores what was hit, and
// the drag, release and list commands that follow act on that. Edits that move steps in time leave
// the switch with break and share the resync at the end; the others return.
void MonoStepSequencer::editCommand(int type, int x, int y)
{
    MonoPattern& pattern = m_patterns[m_playPattern];
    // A negative y needs its own case, since integer division would round -10 / 53 to row 0.
    const int row = y >= 0 ? y / 53 : -1;
    const int n = m_firstVisibleLane + row;
    const bool laneShown = row >= 0 && row < 4 && n < NumLanes;
    switch (type) {
    case 0: { // release: toggles the pressed cell
        m_holdOff.store(0, std::memory_order_relaxed);
        // Nothing is toggled unless the press landed on a cell; presses that opened a list or took
        // a marker leave m_cellPress false.
        if (m_dragTarget < 0 || !m_cellPress || m_pressRow + m_firstVisibleLane >= NumLanes)
            return;
        const int lane = m_firstVisibleLane + m_pressRow;
        MonoLane& l = pattern.lanes[lane];
        const bool had = l.hasSteps != 0;
        l.steps[m_dragTarget].flags ^= 1u;
        refreshHasSteps(l);
        // A lane that gains its first step joins the running lanes at their position.
        if (l.hasSteps && !had)
            request(JoinLane << lane);
        displayChanged();
        return;
    }
    case 1: { // horizontal drag of a loop marker
        // Targets -1 and -2 are the start and end markers. Drags are ignored while the pause after
        // a page change lasts.
        if (m_holdOff.load(std::memory_order_relaxed) > 0 || (m_dragTarget != -1 && m_dragTarget != -2))
            return;
        const int lane = m_firstVisibleLane + m_pressRow;
        if (lane >= NumLanes)
            return;
        MonoLane& l = pattern.lanes[lane];
        // Half a column is added so that the marker snaps to the nearest edge: x = 38 gives 1 and
        // x = 40 gives 2.
        const int col = (x + 13) / 26 + m_firstVisibleStep;
        bool offPage;
        int page;
        if (m_dragTarget == -2) {
            // The markers cannot cross: the end stays at least one step above the start, and the
            // start below is held under the end.
            l.loopEnd = col > l.loopStart ? col : l.loopStart + 1;
            if (l.loopEnd > NumSteps)
                l.loopEnd = NumSteps;
            // The end is exclusive, so a loop that ends at the right edge is still on the page. An
            // end of 32 belongs to page 1, hence the minus one.
            offPage = l.loopEnd <= m_firstVisibleStep || l.loopEnd > m_firstVisibleStep + 16;
            page = (l.loopEnd - 1) / 16;
        } else {
            l.loopStart = col < l.loopEnd - 1 ? col : l.loopEnd - 1;
            if (l.loopStart < 0)
                l.loopStart = 0;
            offPage = l.loopStart < m_firstVisibleStep || l.loopStart > m_firstVisibleStep + 15;
            page = l.loopStart / 16;
        }
        if (offPage) {
            // The page follows the marker; further drags wait half a second.
            setParameterValue(50, page * 0.33333334f);
            m_holdOff.store(static_cast<int>(m_sampleRate * 0.5), std::memory_order_relaxed);
        }
        break;
    }
    case 2: { // vertical drag of a step's value
        const int lane = m_firstVisibleLane + m_pressRow;
        if (m_dragTarget < 0 || lane >= NumLanes)
            return;
        MonoLane& l = pattern.lanes[lane];
        MonoStep& st = l.steps[m_dragTarget];
        if (!l.hasSteps || !(st.flags & 1u))
            return;
        if (l.type == 1) {
            // Measured from the press and not from the last drag, so rounding does not add up.
            // Upwards is positive: 25 pixels raise the value by 0.5.
            const float v = m_pressValue - 0.02f * (y - m_pressY);
            st.value = v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v;
        } else if (m_pressY <= 53 * m_pressRow + 38) {
            // Two pixels make one unit of velocity, so a press at 100 dragged up by 20 pixels
            // gives 110.
            st.velocity = clampInt(m_pressVelocity - (y - m_pressY) / 2, 1, 127);
        }
        displayChanged();
        return;
    }
    case 3: { // press
        m_popupOpen = false;
        // -3 means that nothing was hit; it differs from the marker targets and, being negative,
        // also blocks the step commands.
        m_dragTarget = -3;
        m_pressY = y;
        m_cellPress = false;
        if (!laneShown || x < 0)
            return;
        m_pressRow = row;
        const int C = 53 * row;
        MonoLane& l = pattern.lanes[n];
        if (x >= 423 && x <= 449) {
            if (y > C && y <= C + 17) {
                openPopup(RatePopup, l.rate);
            } else if (y > C + 18 && y <= C + 26) {
                l.pingPong = l.pingPong ? 0 : 1;
                request(Resync);
                displayChanged();
            }
            return;
        }
        if (x >= 455 && x <= 467) {
            // A click above the visible rows makes that lane the top one, a click below makes it
            // the bottom one: lane 6 gives (6 - 3) / 4 = 0.75, or lane 3 on top.
            const int L = static_cast<int>(y / 26.5);
            if (L < 4 && L < m_firstVisibleLane)
                setParameterValue(51, L / 4.0f);
            else if (L >= 4 && L > m_firstVisibleLane + 3)
                setParameterValue(51, (L - 3) / 4.0f);
            return;
        }
        if (y > C + 2 && y <= C + 10) {
            const int S = 26 * (l.loopStart - m_firstVisibleStep);
            const int N = 26 * (l.loopEnd - m_firstVisibleStep);
            // The area that can be grabbed is slightly wider than the drawn marker, which is 4
            // pixels wide.
            if (x >= S - 2 && x <= S + 6)
                m_dragTarget = -1;
            else if (x >= N - 6 && x <= N + 1)
                m_dragTarget = -2;
            return;
        }
        if (x >= 26 * 16)
            return;
        // The column test above keeps this within the 16 steps of the page.
        const int step = x / 26 + m_firstVisibleStep;
        if (l.type == 0) {
            if (y > C + 20 && y <= C + 34) {
                m_dragTarget = step;
                m_pressVelocity = l.steps[step].velocity;
                m_cellPress = true;
            } else if (y > C + 5 && y <= C + 17) {
                // The lists answer with command 18.
                m_dragTarget = step;
                // m_cellPress stays false for the lists, so the release that follows does not
                // switch the step off or on.
                openPopup(LengthPopup, l.steps[step].length);
            } else if (y > C + 35 && y <= C + 40) {
                m_dragTarget = step;
                openPopup(PitchPopup, 24 - l.steps[step].pitch);
            } else if (y > C + 42 && y <= C + 49) {
                m_dragTarget = step;
                openPopup(ChordPopup, l.steps[step].chord);
            }
        } else if (y > C + 7) {
            m_dragTarget = step;
            m_pressValue = l.steps[step].value;
            m_cellPress = true;
        }
        return;
    }
    case ClearLane:
    case PasteLane:
    case RevertLane:
        if (!laneShown)
            return;
        if (type == ClearLane) {
            for (auto& s : pattern.lanes[n].steps)
                s = DefaultStep;
        } else if (type == PasteLane) {
            // A paste or revert brings the whole lane, with its type, rate and loop, whereas
            // clearing resets the steps alone.
            pattern.lanes[n] = m_laneClipboard;
        } else {
            pattern.lanes[n] = m_saved[m_playPattern].lanes[n];
        }
        // The steps may have changed in any of the three ways, so the flag is derived from them
        // again before the resync reads it.
        refreshHasSteps(pattern.lanes[n]);
        break;
    case CopyLane:
        if (laneShown)
            m_laneClipboard = pattern.lanes[n];
        return;
    case ClearPattern:
        for (auto& lane : pattern.lanes) {
            lane.hasSteps = 0;
            for (auto& s : lane.steps)
                s = DefaultStep;
        }
        break;
    case CopyPattern:
        m_patternClipboard = pattern;
        return;
    case PastePattern:
        pattern = m_patternClipboard;
        break;
    case RevertPattern:
        pattern = m_saved[m_playPattern];
        break;
    case 18: // popup result: x the list kind, y the chosen row
        if (x == 3) {
            if (laneShown && y >= 0 && y <= 5) {
                pattern.lanes[n].rate = y;
                updateLaneBounds(n);
            }
        } else if (m_dragTarget >= 0 && m_firstVisibleLane + m_pressRow < NumLanes) {
            // The step is the one remembered by the press that opened the list. The limits match
            // the rows openPopup filled, and a row outside them changes nothing.
            MonoStep& s = pattern.lanes[m_firstVisibleLane + m_pressRow].steps[m_dragTarget];
            if (x == 0 && y >= 0 && y <= 24)
                s.length = y;
            else if (x == 1 && y >= 0 && y <= 48)
                s.pitch = 24 - y;
            else if (x == 2 && y >= 0 && y <= 26)
                s.chord = y;
        }
        displayChanged();
        return;
    default:
        return;
    }
    // Reached by the edits that change loops or replace steps; the queued events no longer fit the
    // pattern and are scheduled again at the next block.
    request(Resync);
    displayChanged();
}
