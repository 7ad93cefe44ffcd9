/*
 * Plays one of 16 step patterns over 10 drum lanes and turns incoming keys into pattern choices or
 * single drum hits. Control calls leave requests in one-value atomics, which blockUpdate empties
 * at the start of process and carries out through midiEvent, stop or setPosition. While running,
 * each lane keeps one step event queued: dispatchDueEvent handles it and has emitLaneStep queue
 * the following one, so playback feeds itself until stop flushes the queue. The pattern models
 * read this state directly and edit the stored patterns in place.
 */
#include "dsp/units/sequencers/SimpleDrumSequencer.h"

#include "dsp/units/sequencers/SimpleDrumSeqPatternModels.h"

#include "dsp/units/sequencers/ChunkBytes.h"
#include "dsp/units/sequencers/HostReport.h"
#include "dsp/patch/X7Debug.h"
#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <cmath>
#include <cstring>

namespace {

// '.' off, digit d on with level d - 1; lanes Kick .. Crash.
const char* const kFactory[16][10] = {
    {"3...3...3...3...", "....2.......2...", ".......33.......", "....3.......3...", "3122312132233121",
     "................", "..............1.", "................", "................", "............3..."},
    {"3...3...3...3...", "....2....1..2...", "....32.33.......", "....3.......3...", "3122312132233121",
     "................", "..............1.", "..1.............", "................", "............3..."},
    {"3...3...3..33...", "....2.......22..", ".......33.......", "....3.......3...", "312.312132233121",
     "..3.............", "..............1.", "................", "................", "............3..."},
    {"3...3...3...33..", "....2.......3...", "3233.3.33.......", "....3.......3...", "312.312132233121",
     "..3....3........", "..............1.", "..........1.....", "................", "............3..."},
    {"3...3...3...3...", "....2.......2...", ".......33.......", "....3.......3...", "3..2...3..3..3.1",
     "................", "..............1.", "................", "3...............", "................"},
    {"3...3...3...3...", "....2.......2...", "....32.33.......", "....3....1..3...", "3..3..3..3....22",
     "................", "..............1.", "..1.............", "................", "................"},
    {"3...3..13..23...", "....2.......2...", ".......33.......", "....3.......32..", "3.2..3..1..2.3..",
     "................", "..............1.", "................", "3...............", "................"},
    {"3...3...3...3...", "....2.......2...", "3233.3.33.......", "....3.......1..2", "3..3.1..3..3..21",
     "..3....3........", "..............1.", "..........1.....", "3...............", "............2..."},
    {"3..3.....23.....", "....2....2......", ".......33.......", "....3.......3...", "...13..23..12...",
     "................", "..............1.", "................", "................", "................"},
    {"3.......3..3....", "....2.......2...", "....32.23.......", "....3....1..3...", "3.....3..3......",
     "................", "................", "..3.............", "................", "................"},
    {"3..........23...", "....2.......2...", "................", "....3.......32..", "3.2......13..3..",
     "..3.............", "..............1.", "................", "3...............", "................"},
    {"3.........3.....", "....2.......2...", "3232.3.33.......", "....3.......3...", "3....1..3......1",
     ".......1........", "..............1.", "..........1.....", "................", "................"},
    {"3.3..3...33.....", "....2..2..2.....", ".123.1233.3.....", "....3..2........", "31223121323.....",
     "................", "..............1.", "..............1.", "................", "................"},
    {"3.........2.3...", "............3...", "3122.3.33.......", "............3...", "3.2.3.2.32233121",
     "................", "..............1.", "..........1.....", "................", "............3..."},
    {"3...3.2.3..3..3.", "....2.2..1..3..1", ".......33.3..3..", "....3.......3...", "3..2.3.3..3..3.1",
     "................", "..............1.", "................", "3...............", "................"},
    {"3..3.....2.3....", "............2...", "................", "..........3.3123", ".......13.2.2.23",
     "................", "..............1.", "................", "................", "............3..."},
};

// Drum keys 36..51 onto lanes; -1 plays nothing.
const int kKeyLane[16] = {0, 2, 1, 3, 1, 7, 4, 7, 4, 6, 5, 6, 6, 9, 6, 8};

// Lane steps share the base class's event queue with other events; dispatchDueEvent tells them
// apart by this type byte.
constexpr uint8_t kLaneStep = PartEvent::kEventTimedPrivate;

// Turns a stored parameter value into a list index through the type in the unit table; a row
// without a type answers 0.
int indexOf(int parameter, float v)
{
    const wzParameterType* type = UnitTables::SimpleDrumSequencer.rows[parameter].type;
    return type ? type->toIndex(v) : 0;
}

// Off at level 2 is the resting state of a step. loadPattern starts from it, and encodePattern
// omits the steps that match it.
void emptyLane(SimpleDrumSequencer::Lane& lane, double stepLength, int steps)
{
    lane.stepLength = static_cast<float>(stepLength);
    lane.numSteps = steps;
    lane.levelsOn = 0;
    for (auto& s : lane.steps)
        s = {0, 2};
}

} // namespace

SimpleDrumSequencer::SimpleDrumSequencer(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7MidiPartArp(parent, streamInfo),
      m_patternModel(std::make_unique<SimpleDrumSeqPatternModel>(*this)),
      m_multiModel(std::make_unique<SimpleDrumSeqMultiPatternModel>(*this))
{
    installUnitTable(*this, UnitTables::SimpleDrumSequencer);
    for (int l = 0; l < NumLanes; ++l) {
        // -100 and -1 mean the lane has no place in a pattern; stop() puts the same values back.
        m_lanePosition[l] = -100.0;
        m_laneStep[l] = -1;
        m_lastStep[l] = -1;
    }
    // -1 means not chained. Places handed out by chainAdd start at 1.
    for (int32_t& o : m_chainOrder)
        o = -1;
    buildFactoryPatterns();
    readStream();
}

SimpleDrumSequencer::~SimpleDrumSequencer() = default;

// The grid is marked stale before the observer is told, so a view that reads back from inside the
// notification gets the new content.
void SimpleDrumSequencer::patternChanged()
{
    m_patternModel->markGridDirty();
    if (wzObserver* o = observer()) {
        o->notify(this, 5, static_cast<int>(x7Tag("pdch")), 0.0f, 0, 0);
        o->notify(this, 5, static_cast<int>(x7Tag("ptch")), 0.0f, 0, 0);
    }
}

void SimpleDrumSequencer::buildFactoryPatterns()
{
    for (int p = 0; p < NumPatterns; ++p) {
        Pattern& pattern = m_patterns[p];
        pattern.length = 4.0f;
        pattern.spare = 0;
        for (int l = 0; l < NumLanes; ++l) {
            Lane& lane = pattern.lanes[l];
            emptyLane(lane, 0.25, NumSteps);
            for (int s = 0; s < NumSteps; ++s) {
                const char c = kFactory[p][l][s];
                // A digit is stored one lower as the level, so '3' becomes level 2, the loudest.
                // Any other character leaves the step as emptyLane set it.
                if (c >= '1' && c <= '3') {
                    lane.steps[s] = {1, c - '1'};
                    lane.levelsOn = 1;
                }
            }
        }
    }
}

// Dynamics widens the gap between levels and never lowers level 2. At 0 all levels give 127; at 1
// level 0 gives 1, level 1 gives 64 and level 2 gives 127. A lane whose levelsOn is 0 counts as
// level 0 throughout.
int SimpleDrumSequencer::velocityFor(const Lane& lane, const Step& step, float dynamics)
{
    const int level = lane.levelsOn ? step.level : 0;
    if (level == 0)
        return 127 - static_cast<int>(dynamics * 126.0f);
    if (level == 1)
        return 127 - static_cast<int>(dynamics * 63.0f);
    return 127;
}

// Missing or non-positive stream values leave the previous rate and tempo in place, so the
// divisions by them elsewhere keep a usable number.
void SimpleDrumSequencer::readStream()
{
    wzStreamInfo* info = streamInfo();
    if (!info)
        return;
    if (info->sampleRate() > 0.0f)
        m_sampleRate = info->sampleRate();
    const double spb = info->samplesPerBeat();
    // Speed is folded into the beat length: 24000 samples per beat at speed 2 become 12000, and
    // every step comes twice as fast. After a speed change this must run again.
    if (spb > 0.0)
        m_samplesPerBeat = spb / m_speed;
}

void SimpleDrumSequencer::setParameterValue(int index, float v)
{
    wzDSP::setParameterValue(index, v);
    // Read back so that the code below acts on the value as the base class stored it, not as it
    // was passed in.
    v = getParameterValue(index);
    const bool on = v > 0.5f;
    switch (index) {
    case 0:
        m_active = on;
        break;
    case 1:
        if (on) {
            m_held.clear();
            m_playing = true;
            m_fromPlay = true;
            // A running sequencer just goes on; otherwise the request waits for blockUpdate, which
            // starts the current pattern.
            if (!m_running)
                m_pendingTrigger.store(m_current);
            // The switch acts as a button and springs back to 0. Calling the base version directly
            // keeps this case from being entered again.
            wzDSP::setParameterValue(1, 0.0f);
            reportPlay(1);
        }
        break;
    case 2:
        if (on) {
            m_playing = false;
            m_fromPlay = false;
            m_pendingAllOff.store(true);
            wzDSP::setParameterValue(2, 0.0f);
            reportPlay(0);
        }
        break;
    case 3:
        m_latch = on;
        // Releasing the latch stops playback only if nothing else holds it: no key down and no
        // play command in force. The stop itself waits for the next block.
        if (!on && m_running && m_held.count == 0 && !m_playing)
            m_stopAtBlock = true;
        break;
    case 4:
        m_groove = v;
        break;
    case 5: {
        static const double speeds[3] = {0.5, 1.0, 2.0};
        static const double windows[3] = {0.08, 0.04, 0.02};
        int i = indexOf(index, v);
        i = i < 0 ? 0 : i > 2 ? 2 : i;
        m_speed = speeds[i];
        // The double-trigger window shrinks as speed grows: 0.08 at half speed, 0.04 at normal and
        // 0.02 at double, so it spans the same musical distance.
        m_guard.setWindow(windows[i]);
        readStream();
        break;
    }
    case 6: {
        const int i = indexOf(index, v);
        m_syncMode = i < 0 ? 0 : i > 2 ? 2 : i;
        break;
    }
    case 7:
        // Both rasters fill 4 beats: 12 steps of a third or 16 of a quarter. Count and length must
        // change together.
        m_stepLength = on ? 1.0 / 3.0 : 0.25;
        m_stepsPerPattern = on ? 12 : 16;
        break;
    case 8:
        m_dynamics = v;
        break;
    case 31:
        m_chaining = indexOf(index, v) == 1;
        // Leaving chain mode forgets all places, so a later chain is built afresh from the keys
        // pressed.
        if (!m_chaining)
            for (int32_t& o : m_chainOrder)
                o = -1;
        break;
    case 32:
        m_noteOffs = on;
        break;
    default:
        // 9 to 18 are the solo switches and 19 to 28 the mutes, one per lane.
        if (index >= 9 && index <= 28)
            updateLaneStates();
        break;
    }
}

// All lanes are recomputed after any change, because the first solo silences the other lanes and
// the last one to go frees them again. Mute wins over solo: a lane with both set becomes
// SoloedMuted.
void SimpleDrumSequencer::updateLaneStates()
{
    bool anySolo = false;
    for (int l = 0; l < NumLanes; ++l)
        anySolo = anySolo || getParameterValue(9 + l) > 0.5f;
    for (int l = 0; l < NumLanes; ++l) {
        const bool solo = getParameterValue(9 + l) > 0.5f;
        const bool mute = getParameterValue(19 + l) > 0.5f;
        if (!anySolo)
            m_laneStates[l] = mute ? Muted : Normal;
        else
            m_laneStates[l] = solo ? (mute ? SoloedMuted : Soloed) : (mute ? Muted : Silenced);
    }
}

// Reads the layout encodePattern writes: an 8-byte head, then per lane 12 bytes and two mask
// bytes, each followed by 8 bytes for every set bit. The caller must pass an index from 0 to 15,
// as it is not checked here.
bool SimpleDrumSequencer::loadPattern(int index, const uint8_t* data, int size)
{
    if (!data || size < 8)
        return false;
    // Decoded aside, so that a short image never leaves a half-written pattern playing.
    Pattern p;
    p.length = x7ReadFloat(data);
    p.spare = 0;
    int at = 8;
    for (int l = 0; l < NumLanes; ++l) {
        Lane& lane = p.lanes[l];
        emptyLane(lane, 0.25, NumSteps);
        // A truncated image is accepted: lanes that no longer fit stay empty instead of failing
        // the load.
        if (at + 12 > size)
            continue;
        lane.stepLength = x7ReadFloat(data + at);
        const int32_t steps = x7ReadInt32(data + at + 4);
        // Kept within 0 to 16, the number of steps a lane can store.
        lane.numSteps = steps < 0 ? 0 : steps > NumSteps ? NumSteps : steps;
        lane.levelsOn = x7ReadInt32(data + at + 8);
        at += 12;
        for (int half = 0; half < 2 && at < size; ++half) {
            const uint8_t mask = data[at++];
            for (int k = 0; k < 8; ++k) {
                // Bit k of the second mask stands for step 8 + k, so bit 3 there is step 11. A
                // clear bit has no data behind it.
                if (!(mask & (1u << k)))
                    continue;
                if (at + 8 > size) {
                    // Moving to the end makes the remaining masks and lanes see no data, so
                    // nothing is decoded from the middle of a cut record.
                    at = size;
                    break;
                }
                Step& s = lane.steps[half * 8 + k];
                s.on = x7ReadInt32(data + at);
                s.level = x7ReadInt32(data + at + 4);
                at += 8;
            }
        }
    }
    for (Lane& lane : p.lanes)
        for (Step& s : lane.steps) {
            // Off steps return to level 2, so encodePattern can leave them out again; levels
            // outside 0 to 2 are replaced too.
            if (!s.on)
                s.level = 2;
            else if (s.level < 0 || s.level > 2)
                s.level = 2;
        }
    // A pattern shorter than a step would wrap its lanes for ever.
    if (!(p.length >= 0.25f) || p.length > 64.0f)
        p.length = 4.0f;
    m_patterns[index] = p;
    return true;
}

// Returns the bytes written: 148 for an empty pattern, up to 1428 with every step stored, which is
// 8 + 10 * (12 + 2 + 128). The buffer must hold that maximum.
int SimpleDrumSequencer::encodePattern(int index, uint8_t* out) const
{
    const Pattern& p = m_patterns[index];
    int at = 0;
    std::memcpy(out, &p.length, 4);
    std::memcpy(out + 4, &p.spare, 4);
    at = 8;
    for (const Lane& lane : p.lanes) {
        std::memcpy(out + at, &lane.stepLength, 4);
        std::memcpy(out + at + 4, &lane.numSteps, 4);
        std::memcpy(out + at + 8, &lane.levelsOn, 4);
        at += 12;
        for (int half = 0; half < 2; ++half) {
            // The mask byte is reserved first and filled through the reference while its steps are
            // appended after it.
            uint8_t& mask = out[at++];
            mask = 0;
            for (int k = 0; k < 8; ++k) {
                const Step& s = lane.steps[half * 8 + k];
                // loadPattern recreates exactly this state for a clear bit, so skipping it loses
                // nothing.
                if (s.on == 0 && s.level == 2)
                    continue;
                mask = static_cast<uint8_t>(mask | (1u << k));
                std::memcpy(out + at, &s, 8);
                at += 8;
            }
        }
    }
    return at;
}

// Transport requests are only noted here; blockUpdate carries them out. Each atomic holds one
// value, so a second request of the same kind before the next block replaces the first.
bool SimpleDrumSequencer::setChunk(uint32_t id, const void* data, int size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (id >= 33 && id <= 48) {
        m_patternModel->markGridDirty();
        return loadPattern(static_cast<int>(id - 33), bytes, size);
    }
    switch (id) {
    case 49:
        return true;
    case 51:
        m_held.clear();
        if (data)
            m_pendingTrigger.store(m_current);
        return true;
    case 52:
    case x7Tag("untr"):
        // A release does not end playback that was started by the play command.
        if (!m_playing)
            m_pendingNoteOff.store(m_current);
        return true;
    case 53:
    case x7Tag("play"):
        m_held.clear();
        m_playing = true;
        m_pendingTrigger.store(m_current);
        reportPlay(1);
        return true;
    case 54:
    case x7Tag("stop"):
        m_playing = false;
        m_pendingAllOff.store(true);
        reportPlay(0);
        return true;
    case 55:
        if (bytes && size == 4) {
            // Only an exact 4-byte lane number within range is taken; anything else is ignored but
            // still answered as handled.
            const int32_t lane = x7ReadInt32(bytes);
            if (lane >= 0 && lane < NumLanes)
                m_pendingAudition.store(lane);
        }
        return true;
    case x7Tag("X7zz"):
        m_pendingAllOff.store(true);
        return true;
    case x7Tag("prer"):
        if (bytes && size == 1 && bytes[0] != 0) {
            m_pendingAllOff.store(true);
            // Requests that have not yet been carried out are withdrawn, otherwise a waiting
            // trigger would start playback again right after the all-off in the same block.
            m_pendingTrigger.store(-1);
            m_pendingNoteOff.store(-1);
            m_pendingAudition.store(-1);
            // The host is told of a stop only if the play command was in force.
            if (m_playing)
                reportPlay(0);
            m_playing = false;
        }
        return true;
    default:
        return X7MidiPartArp::setChunk(id, data, size);
    }
}

// Answers point into member buffers, so a caller must use them before the same chunk is asked for
// again.
const void* SimpleDrumSequencer::getChunk(uint32_t id, int& size)
{
    if (id >= 33 && id <= 48) {
        size = encodePattern(static_cast<int>(id - 33), m_chunk);
        return m_chunk;
    }
    if (id == 49) {
        size = 1;
        return &m_zero;
    }
    if (id == 56) {
        size = sizeof m_laneStates;
        return m_laneStates;
    }
    if (id == 67) {
        // The editor's view: the current pattern, its grid, the lanes' last steps and states,
        // then the pattern itself.
        std::memset(m_modelData, 0, sizeof m_modelData);
        // Fixed offsets: four ints at 0, the step length at 16, last steps at 20, lane states at
        // 60 and the pattern at 100. A reader relies on them, so the order cannot change on one
        // side alone.
        const int32_t head[4] = {m_current, m_stepsPerPattern, m_running ? 1 : 0, m_chaining ? 1 : 0};
        const float stepLength = static_cast<float>(m_stepLength);
        std::memcpy(m_modelData, head, sizeof head);
        std::memcpy(m_modelData + 16, &stepLength, 4);
        std::memcpy(m_modelData + 20, m_lastStep, sizeof m_lastStep);
        std::memcpy(m_modelData + 60, m_laneStates, sizeof m_laneStates);
        std::memcpy(m_modelData + 100, &m_patterns[m_current], sizeof(Pattern));
        size = sizeof m_modelData;
        return m_modelData;
    }
    if (id == 68) {
        std::memcpy(m_chainData, m_chainOrder, sizeof m_chainOrder);
        // The first 16 entries are the places in the chain, one per pattern.
        m_chainData[16] = m_chaining ? 1 : 0;
        m_chainData[17] = m_chainCounter;
        m_chainData[18] = m_current;
        size = sizeof m_chainData;
        return m_chainData;
    }
    if (id == 69 || id == x7Tag("tran")) {
        m_transport[0] = 0;
        m_transport[1] = m_running ? 1 : 0;
        m_transport[2] = 0;
        m_transport[3] = m_latch ? 2 : m_fromPlay ? 1 : 0;
        m_transport[4] = m_current;
        size = sizeof m_transport;
        return m_transport;
    }
    if (id == x7Tag("beat")) {
        // The beat wraps into the 4-beat bar, so 5.5 answers 1.5. When stopped, the last answer is
        // repeated, unlike the position below, which is then absent.
        if (m_running)
            m_beatAnswer = static_cast<float>(std::fmod(m_beatPosition + 4.0, 4.0));
        size = 4;
        return &m_beatAnswer;
    }
    if (id == x7Tag("curp")) {
        if (!m_running) {
            size = 0;
            return nullptr;
        }
        m_positionAnswer = static_cast<float>(m_beatPosition);
        size = 4;
        return &m_positionAnswer;
    }
    size = 0;
    return nullptr;
}

// Goes to X7MidiPart directly. The lane notes, 48 to 57, also lie in the key range that this
// class's midiEvent maps to lanes, so sending them there would remap them.
void SimpleDrumSequencer::sendNote(uint8_t status, int note, int velocity)
{
    const uint8_t event[3] = {status, static_cast<uint8_t>(note), static_cast<uint8_t>(velocity)};
    X7MidiPart::midiEvent(event);
}

// Also bypasses the own midiEvent, which on controller 123 would clear the held keys as well.
void SimpleDrumSequencer::allNotesOff()
{
    const uint8_t off[3] = {0xB0, 123, 0};
    X7MidiPart::midiEvent(off);
}

// Picks the starting phase from the host position. Sync mode 0 aligns to the beat, 1 to a quarter
// of a beat and 2 starts at zero: with 5.5 beats elapsed, mode 0 starts at 0.5 and mode 1 at 0.
void SimpleDrumSequencer::start()
{
    wzStreamInfo* info = streamInfo();
    double position = 0.0;
    if (info && m_syncMode != 2) {
        const double beats = (info->beatPosition() - info->startBeat()) * m_speed;
        const double unit = m_syncMode == 0 ? 1.0 : 0.25;
        position = std::fmod(beats, unit);
        if (position < 0.0)
            position += unit;
        // Within 0.02 beats of the next boundary the start counts as being on it, so the first
        // step is not lost to a slightly early key.
        if (position > unit - 0.02)
            position = 0.0;
    }
    // Must be set before setPosition, which queues steps only while running.
    m_running = true;
    m_guard.clear();
    m_chainSwitched = false;
    m_beatPosition = position;
    for (int l = 0; l < NumLanes; ++l)
        m_lanePosition[l] = 0.0;
    setPosition(position);
}

// Places all lanes at one offset in the current pattern and requeues them. The flush comes first,
// since steps queued from the old position would otherwise play beside the new ones and keep
// feeding themselves.
void SimpleDrumSequencer::setPosition(double offset)
{
    const uint8_t flush[3] = {PartEvent::kEventQueueControl, 0, 0};
    scheduleEvents(flush);
    const double length = m_patterns[m_current].length;
    for (int l = 0; l < NumLanes; ++l) {
        double position = std::isfinite(offset) ? std::fmod(offset, length) : 0.0;
        // fmod keeps the sign of its input, and lane positions do go negative after a wrap.
        if (position < 0.0)
            position += length;
        m_lanePosition[l] = position;
        double exact = position / m_stepLength;
        int step = static_cast<int>(exact);
        // Picks the next step unless the current one began no more than 0.02 beats ago. With
        // quarter steps, position 0.6 is 2.4 steps in and goes on to step 3, while 0.51 still
        // plays step 2 at once.
        if (exact - step > 0.02 / m_stepLength)
            ++step;
        if (step >= m_stepsPerPattern) {
            step = 0;
            // The next step lies in the following round. At 3.9 of 4 beats, step 0 is chosen and
            // the position becomes -0.1, so it falls due 0.1 beats later.
            m_lanePosition[l] -= length;
        }
        m_laneStep[l] = step;
        if (m_running)
            emitLaneStep(l);
    }
}

// Queues the lane's next step from the pattern current at this moment and moves the lane's step
// counter on. Edits and chain moves therefore take effect with the first step queued after them.
void SimpleDrumSequencer::emitLaneStep(int lane)
{
    const Pattern& p = m_patterns[m_current];
    const Lane& l = p.lanes[lane];
    const int b = m_laneStep[lane];
    const double c = b * m_stepLength;
    // Swing follows a triangle over each half beat: nothing at its ends and 0.0833 beats at the
    // middle. Sixteenth step 1 moves from 0.25 to 0.333 at full groove while step 2 stays at 0.5;
    // triplet step 1 is delayed by about 0.056.
    const double g = std::fmod(c, 0.5);
    double swing = 0.0;
    if (4.0 * g < 1.0)
        swing = g * 0.0833333 * 4.0;
    else if (4.0 * g < 2.0)
        swing = (1.0 - 4.0 * (g - 0.25)) * 0.0833333;
    const double time = c + m_groove * swing;
    const Step& s = l.steps[b < NumSteps ? b : NumSteps - 1];
    const bool sounds = b < l.numSteps && s.on && laneSounds(lane);
    uint8_t event[24] = {};
    event[0] = kLaneStep;
    event[1] = static_cast<uint8_t>(lane);
    // Note 0 marks a silent step. It is queued all the same, because its event moves the playhead
    // and the chain and brings on the following step.
    event[2] = static_cast<uint8_t>(sounds ? 48 + lane : 0);
    event[3] = static_cast<uint8_t>(velocityFor(l, s, m_dynamics));
    // From position 0.5 to a step at 0.75, with 24000 samples per beat, this is 6000 samples. A
    // step already past plays at once.
    int32_t due = static_cast<int32_t>((time - m_lanePosition[lane]) * m_samplesPerBeat);
    if (due < 0)
        due = 0;
    std::memcpy(event + 4, &due, 4);
    const int32_t tag = b;
    std::memcpy(event + 8, &tag, 4);
    queueEvent(event);
    if (++m_laneStep[lane] >= m_stepsPerPattern) {
        m_laneStep[lane] = 0;
        // The position drops by a pattern length with the wrap, so the distance to step 0 stays
        // positive: 3.75 becomes -0.25, a quarter beat ahead of it.
        m_lanePosition[lane] -= p.length;
    }
}

void SimpleDrumSequencer::dispatchDueEvent(int offset)
{
    if (numEvents() <= 0)
        return;
    if (slot(0)[0] != kLaneStep) {
        // Other event types stay in the queue for the base class, which is why the head is only
        // looked at before this test.
        X7MidiPartArp::dispatchDueEvent(offset);
        return;
    }
    uint8_t event[SlotSize];
    takeHeadEvent(event);
    const int lane = event[1];
    // After stop() a leftover step is dropped without queuing another, which ends that lane's
    // sequence.
    if (lane >= NumLanes || !m_running)
        return;
    const int note = event[2];
    const int velocity = event[3];
    // Recorded for silent steps too, so the editor's playhead keeps moving in empty or muted
    // lanes.
    m_lastStep[lane] = x7ReadInt32(event + 8);
    // The first lane to play the pattern's last step moves the chain on, before any lane
    // queues the next pattern's first step.
    if (m_lastStep[lane] == 0)
        m_chainSwitched = false;
    else if (m_lastStep[lane] == m_stepsPerPattern - 1 && !m_chainSwitched) {
        m_chainSwitched = true;
        chainAdvance();
    }
    if (note != 0) {
        // The guard is keyed by lane and given the offset within the block in seconds; process
        // moves its clock on between blocks.
        switch (m_guard.trigger(lane * 100, velocity, offset / m_sampleRate)) {
        case TriggerGuard::New:
            sendNote(0x90, note, velocity);
            break;
        case TriggerGuard::Retrigger:
            sendNote(0x80, note, 0);
            break;
        case TriggerGuard::Blocked: {
            const int w = m_blockedWritten.load(std::memory_order_relaxed);
            m_blocked[w % BlockedRing] = {m_current, lane};
            // The entry is written before the count is released, so the reader that acquires the
            // count sees a complete entry.
            m_blockedWritten.store(w + 1, std::memory_order_release);
            break;
        }
        }
    }
    // Runs after chainAdvance, so a lane leaving its last step takes step 0 from the pattern just
    // chosen.
    emitLaneStep(lane);
}

// A pattern already in the chain keeps its place; pressing its key again does not move it to the
// end.
void SimpleDrumSequencer::chainAdd(int pattern)
{
    if (m_chainOrder[pattern] < 0)
        m_chainOrder[pattern] = ++m_chainCounter;
}

void SimpleDrumSequencer::chainRemove(int pattern)
{
    m_chainOrder[pattern] = -1;
    bool any = false;
    for (int32_t o : m_chainOrder)
        any = any || o >= 0;
    if (!any)
        m_chainCounter = 0;
}

void SimpleDrumSequencer::chainAdvance()
{
    // A current pattern outside the chain stays put. Past this test at least one pattern is
    // chained, so lowest is always found.
    if (!m_chaining || m_chainOrder[m_current] < 0)
        return;
    // The chained pattern with the next higher place, else the lowest one.
    int next = -1, lowest = -1;
    for (int p = 0; p < NumPatterns; ++p) {
        const int o = m_chainOrder[p];
        if (o < 0)
            continue;
        // With places 1, 2 and 4 taken, 2 leads to 4 despite the gap, and 4 finds nothing higher
        // and returns to 1.
        if (o > m_chainOrder[m_current] && (next < 0 || o < m_chainOrder[next]))
            next = p;
        if (lowest < 0 || o < m_chainOrder[lowest])
            lowest = p;
    }
    m_current = next >= 0 ? next : lowest;
}

void SimpleDrumSequencer::forwardToObserver()
{
    const int written = m_blockedWritten.load(std::memory_order_acquire);
    // If more entries came in than the ring holds, the oldest have been overwritten, so reading
    // resumes at the oldest one left.
    if (written - m_blockedRead > BlockedRing)
        m_blockedRead = written - BlockedRing;
    for (; m_blockedRead < written; ++m_blockedRead) {
        const Blocked& b = m_blocked[m_blockedRead % BlockedRing];
        x7DebugPrintf(X7DebugLevel::Sequencer,
                      "DrumSeq: double trigger detected and blocked [ patt %d, lane %d ]", b.pattern, b.lane);
    }
    X7MidiPartArp::forwardToObserver();
}

void SimpleDrumSequencer::stop()
{
    // Cleared first, so that any lane step still delivered is ignored by dispatchDueEvent.
    m_running = false;
    for (int l = 0; l < NumLanes; ++l) {
        m_laneStep[l] = -1;
        m_lanePosition[l] = -100.0;
    }
    const uint8_t flush[3] = {PartEvent::kEventQueueControl, 0, 0};
    scheduleEvents(flush);
    allNotesOff();
}

// The order counts: stops come before the trigger, so a stop and a play requested between two
// blocks end in playback, with the old notes ended first.
void SimpleDrumSequencer::blockUpdate()
{
    readStream();
    // The exchange stands first so the request is used up even when stopped and cannot act on a
    // later start. Lane 0 serves as the reference for all lanes.
    if (m_pendingRealign.exchange(false) && m_running)
        setPosition(m_lanePosition[0]);
    if (m_pendingAllOff.exchange(false)) {
        m_held.clear();
        if (m_running)
            stop();
        else
            allNotesOff();
    }
    if (m_stopAtBlock) {
        m_stopAtBlock = false;
        if (m_running)
            stop();
    }
    const int trigger = m_pendingTrigger.exchange(-1);
    if (trigger >= 0) {
        // Status 0x92 lets midiEvent know the key came from here, so that it selects the pattern
        // without adding it to the chain.
        const uint8_t on[3] = {0x92, static_cast<uint8_t>(60 + trigger),
                               static_cast<uint8_t>(m_lastVelocity)};
        midiEvent(on);
    }
    const int noteOff = m_pendingNoteOff.exchange(-1);
    if (noteOff >= 0) {
        const uint8_t off[3] = {0x80, static_cast<uint8_t>(60 + noteOff), 0};
        midiEvent(off);
    }
    const int audition = m_pendingAudition.exchange(-1);
    // The velocity matches a level 1 step under the current dynamics. A lane that is muted or
    // silenced stays quiet here too.
    if (audition >= 0 && laneSounds(audition))
        sendNote(0x90, 48 + audition, 127 - static_cast<int>(63.0f * m_dynamics));
}

// Keys 60 to 75 pick patterns 0 to 15, and 36 to 51 play lanes directly. When inactive, everything
// passes to the base class. Returning 1 means the key was consumed.
int SimpleDrumSequencer::midiEvent(const uint8_t* event)
{
    if (!event)
        return 0;
    const int status = event[0];
    const int kind = status & 0xF0;
    if (!m_active || (kind != 0x90 && kind != 0x10 && kind != 0x80 && kind != 0xB0))
        return X7MidiPartArp::midiEvent(event);
    const int note = event[1];
    const int velocity = event[2];
    if (kind == 0xB0) {
        if (note == 120 || note == 123) {
            // All-sound-off and all-notes-off also end the sequence, as its lanes would otherwise
            // play on; the message then still goes to the base class.
            m_held.clear();
            if (m_running)
                stop();
        }
        return X7MidiPartArp::midiEvent(event);
    }
    // A note-on with velocity 0 counts as a release, as MIDI defines it.
    const bool on = kind != 0x80 && velocity > 0;
    if (note >= 60 && note <= 75) {
        const int pattern = note - 60;
        if (on) {
            m_held.add(note);
            m_lastVelocity = velocity;
            if (m_chaining && status != 0x92)
                chainAdd(pattern);
            const bool changed = pattern != m_current;
            m_current = pattern;
            if (!m_running)
                start();
            else if (changed)
                setPosition(m_lanePosition[0]);
        } else {
            m_held.remove(note);
            if (m_chaining)
                chainRemove(pattern);
            // Only the release of the last held key stops playback, and only without latch or a
            // play command. The stop is left to the next block.
            if (m_held.count == 0 && !m_latch && !m_playing && m_running)
                m_stopAtBlock = true;
        }
        return 1;
    }
    if (note >= 36 && note <= 59) {
        // Keys 52 to 59 have no lane and are swallowed, so they do not reach the sound generator
        // as ordinary notes.
        const int lane = note <= 51 ? kKeyLane[note - 36] : -1;
        if (lane < 0)
            return 1;
        if (on) {
            if (laneSounds(lane))
                sendNote(0x90, 48 + lane, velocity);
        } else if (m_noteOffs) {
            sendNote(0x80, 48 + lane, 0);
        }
        return 1;
    }
    return X7MidiPartArp::midiEvent(event);
}

// Requests are carried out before the base class handles the block, so a start can already sound
// in it.
void SimpleDrumSequencer::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    blockUpdate();
    X7MidiPartArp::process(inputs, outputs, frames, flags, offset);
    if (m_running) {
        const double beats = frames / m_samplesPerBeat;
        // Positions move only after the base class has run, because due times worked out during
        // the block are measured from its start. With 24000 samples per beat, 480 frames add 0.02
        // beats.
        for (double& position : m_lanePosition)
            position += beats;
        m_beatPosition += beats;
    }
    // The guard's clock also runs while stopped, so old triggers age even when nothing plays.
    m_guard.advance(frames / m_sampleRate);
}

void SimpleDrumSequencer::reportPlay(uint8_t state)
{
    // The byte is kept in a member, so the address passed on stays valid after this method
    // returns.
    m_playReported = state;
    x7ReportToHost(*this, x7Tag("play"), &m_playReported, 1);
}
