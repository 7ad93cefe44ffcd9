// The step sequencer's chunks: its patterns stored and restored byte by byte, the
// settings and commands the host sends, and what the screens ask for.

#include "dsp/units/sequencers/PolyStepSequencer.h"

#include "dsp/content/SampleAnalysis.h"
#include "dsp/content/X7ContentCache.h"
#include "dsp/patch/X7File.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiFile.h"
#include "dsp/units/blocks/Groove.h"
#include "dsp/units/sequencers/ChunkBytes.h"
#include "dsp/units/sequencers/HostReport.h"
#include "dsp/units/sequencers/PolyStepSequencerDetail.h"
#include "dsp/units/sequencers/StepTiming.h"

#include <dsp/framework/wzParameterType.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// The stored image begins with the first 50 bytes of PolyPattern copied raw, so loadPattern and
// encodePattern depend on that struct's exact layout: moving its members changes the stored
// format.
constexpr int kHeaderBytes = 50;

// Keeps a stored lane header inside the lane's 128 steps whatever the image said.
void sanitiseLane(PolyStepSequencer::PolyLane& lane)
{
    // Other code tests stepLength == 0.125f exactly, so a near value has to be snapped to one of
    // the two grid constants. NaN fails the test and lands on the straight grid.
    if (std::fabs(lane.stepLength - kTripletStep) < 1e-5f)
        lane.stepLength = kTripletStep;
    else
        lane.stepLength = 0.125f;
    // A loop of 40 to 200 becomes 40 to 128 with 88 steps, and an end before its start becomes an
    // empty loop. loopSteps is derived afresh, so the stored count can't disagree with the bounds.
    lane.loopStart = clampInt(lane.loopStart, 0, PolyStepSequencer::NumSteps);
    lane.loopEnd = clampInt(lane.loopEnd, 0, PolyStepSequencer::NumSteps);
    if (lane.loopEnd < lane.loopStart)
        lane.loopEnd = lane.loopStart;
    lane.loopSteps = lane.loopEnd - lane.loopStart;
    for (auto& s : lane.steps) {
        s.velocity = clampInt(s.velocity, 0, 127);
        // The negated test also catches NaN, which becomes -0.5. The half-step range keeps
        // neighbouring steps of a lane in time order, which the merge for chunk 118 in getChunk
        // relies on.
        if (!(s.timing >= -0.5f))
            s.timing = -0.5f;
        if (s.timing > 0.5f)
            s.timing = 0.5f;
        // NaN fails every comparison and falls back to the default.
        auto limit = [](float& v, float lo, float hi, float fallback) {
            v = v >= lo ? (v <= hi ? v : hi) : (v < lo ? lo : fallback);
        };
        limit(s.decay, 0.0f, 1.0f, 1.0f);
        limit(s.filter, 0.0f, 1.0f, 1.0f);
        limit(s.pitch, -1.0f, 1.0f, 0.0f);
        limit(s.pan, -1.0f, 1.0f, 0.0f);
    }
}

} // namespace

// Decodes what encodePattern writes. index must be a valid pattern number, as it isn't checked
// here. A null image or one shorter than the header changes nothing; one cut off later is
// accepted, and what it didn't reach keeps the defaults.
bool PolyStepSequencer::loadPattern(int index, const uint8_t* data, int size)
{
    if (!data || size < kHeaderBytes)
        return false;
    PolyPattern& p = m_savedPatterns[index];
    // Defaults must be in place first, because the image leaves out the steps that equal
    // DefaultStep.
    emptyPattern(p, 8.0f, 64);
    std::memcpy(&p, data, kHeaderBytes);
    int at = kHeaderBytes;
    for (auto& lane : p.lanes) {
        if (at + 24 > size)
            break;
        std::memcpy(&lane, data + at, 24);
        at += 24;
        for (int group = 0; group < 16 && at < size; ++group) {
            const uint8_t mask = data[at++];
            for (int k = 0; k < 8; ++k) {
                if (!(mask & (1u << k)))
                    continue;
                if (at + 32 > size) {
                    // A step cut off at the end isn't copied. Moving at to size ends the group
                    // loop, and the next lane's header test then fails, so decoding stops.
                    at = size;
                    break;
                }
                std::memcpy(&lane.steps[group * 8 + k], data + at, 32);
                at += 32;
            }
        }
    }
    p.spare = 0;
    if (!(p.length > 0.0f && p.length <= 16.0f))
        p.length = 8.0f;
    for (auto& lane : p.lanes)
        sanitiseLane(lane);
    // Stored thresholds may come from another scoring: the gate uses this pattern's own.
    updateSimplifyThresholds(p);
    // Decoded into the saved bank first, so a pattern that is playing never sees a half image.
    std::memcpy(&m_patterns[index], &p, sizeof p);
    // The old snapshots describe the pattern just replaced, so undo must not bring them back.
    m_history[index]->reset();
    if (m_playing && index == m_playPattern)
        m_restartRequest.store(true);
    return true;
}

// Writes per lane a 24-byte header, then 16 groups of one mask byte and 32 bytes for each step
// that differs from the default. A lane takes 40 bytes when empty and 4136 when full, so out must
// hold up to 50 + NumLanes * 4136 bytes. Returns the size used.
int PolyStepSequencer::encodePattern(int index, uint8_t* out) const
{
    const PolyPattern& p = m_patterns[index];
    std::memcpy(out, &p, kHeaderBytes);
    int at = kHeaderBytes;
    for (const auto& lane : p.lanes) {
        std::memcpy(out + at, &lane, 24);
        at += 24;
        for (int group = 0; group < 16; ++group) {
            // The reference stays on the mask byte while at moves on past the steps. If step 10 is
            // the only one stored, group 1 gets mask 0x04 followed by 32 bytes.
            uint8_t& mask = out[at++];
            mask = 0;
            for (int k = 0; k < 8; ++k) {
                const PolyStep& s = lane.steps[group * 8 + k];
                if (std::memcmp(&s, &DefaultStep, sizeof s) == 0)
                    continue;
                mask = static_cast<uint8_t>(mask | (1u << k));
                std::memcpy(out + at, &s, 32);
                at += 32;
            }
        }
    }
    return at;
}

bool PolyStepSequencer::setChunk(uint32_t id, const void* data, int size)
{
    // Set before the id is looked at, so even a refused chunk makes chunk 136 rebuild the grid
    // sprites.
    m_viewDirty.store(true, std::memory_order_release);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (id >= 83 && id <= 94)
        return loadPattern(static_cast<int>(id - 83), bytes, size);
    if (id >= 95 && id <= 106) {
        if (!bytes || size < 0)
            return true;
        const char* text = static_cast<const char*>(data);
        const std::size_t length = strnlen(text, static_cast<std::size_t>(size));
        // The text needs its terminator within size, which leaves names of at most 60 characters.
        // Anything else keeps the old name, and the chunk still counts as handled.
        if (size <= 61 && length < 62 && length < static_cast<std::size_t>(size)) {
            char* name = m_laneNames[id - 95];
            std::memcpy(name, text, length);
            name[length] = '\0';
            if (std::strcmp(name, "WBQ") == 0)
                m_skinOffset = 100;
        }
        return true;
    }
    switch (id) {
    case 119: {
        if (!bytes || size < 12)
            return true;
        int32_t record[3];
        std::memcpy(record, bytes, sizeof record);
        editorCommand(record[0], record[1], record[2]);
        return true;
    }
    case 117:
        if (!bytes || size < 64)
            return false;
        std::memcpy(m_table117, bytes, sizeof m_table117);
        return true;
    case 124: {
        if (bytes && size >= 4) {
            // The value spreads the pads over 0 to 1: 0.5 * 11 = 5.5 rounds to pad 6. Without a
            // value the last requested pad is asked for again, if there has been one.
            float v;
            std::memcpy(&v, bytes, 4);
            m_lastRequestedPad = clampInt(static_cast<int>(std::lround(v * 11.0f)), 0, NumPatterns - 1);
        }
        if (m_lastRequestedPad >= 0)
            m_pendingPadOn.store(m_lastRequestedPad);
        return true;
    }
    case 125:
    case x7Tag("untr"):
        if (!m_transportRunning)
            m_pendingPadOff.store(m_lastPad);
        return true;
    case 131:
    case x7Tag("play"):
        m_held.clear();
        m_pendingPadOn.store(m_editPattern);
        m_transportRunning = true;
        m_padMode = m_latch ? 2 : 1;
        return true;
    case 132:
    case x7Tag("stop"):
        // The edit pattern is snapshotted as recording ends, so the take can be undone.
        if (m_recording) {
            pushUndoStep(m_editPattern);
            m_recording = false;
            notifyTag("tran");
        }
        m_transportRunning = false;
        m_padMode = m_latch ? 2 : 0;
        m_stopRequest.store(true);
        return true;
    case 140: {
        m_stopRequest.store(true);
        for (int p = 0; p < NumPatterns; ++p) {
            emptyPattern(m_patterns[p], 8.0f, 64);
            m_history[p]->reset();
        }
        if (bytes && size >= 4) {
            float length;
            std::memcpy(&length, bytes, 4);
            if (!(length >= 1.0f && length <= 16.0f))
                length = length > 16.0f ? 16.0f : 1.0f;
            for (int p = 0; p < NumPatterns; ++p) {
                // The parameter holds length / 16, so 8 is stored as 0.5. Lane 0 gets a
                // switched-on first step and is made active, so a pattern that is otherwise empty
                // still has a lane to run.
                setParameterValue(28 + p, length * 0.0625f);
                m_patterns[p].lanes[0].steps[0].flags |= 1;
                m_patterns[p].lanes[0].active = 1;
                applyLoop(p);
            }
        }
        return true;
    }
    case 141:
        quantiseOddSteps();
        return true;
    case 107:
    case 108: {
        if (!bytes || size <= 0)
            return false;
        // strnlen stops at the terminator or at size, so a path sent without a terminator isn't
        // read past its end.
        const std::string path(reinterpret_cast<const char*>(bytes),
                               strnlen(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)));
        return importLoop(path.c_str(), id == 108);
    }
    case 111:
    case 113:
        return importMidi(bytes, size, nullptr, id == 113);
    case 112:
    case 114: {
        if (!bytes || size <= 0)
            return false;
        const std::string path(reinterpret_cast<const char*>(bytes),
                               strnlen(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)));
        return importMidi(nullptr, 0, path.c_str(), id == 114);
    }
    case 115: {
        if (!bytes || size <= 0)
            return false;
        const std::string path(reinterpret_cast<const char*>(bytes),
                               strnlen(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)));
        return importForeignFile(path.c_str());
    }
    case x7Tag("nwgr"):
        m_newGroove = true;
        m_grooveDirty.store(true);
        return true;
    case 118: {
        if (!bytes || size < 0)
            return false;
        // The list is kept up to its fixed capacity.
        const int count = size / 44 < MaxRecords ? size / 44 : MaxRecords;
        std::memcpy(m_records, bytes, static_cast<std::size_t>(count) * 44);
        m_recordCount = count;
        return true;
    }
    case 122:
    case 123: {
        if (!bytes || size < 4)
            return false;
        float v;
        std::memcpy(&v, bytes, 4);
        if (!std::isfinite(v))
            return false;
        // Chunk 122 sets the edit pattern's loop end (parameters from 28), chunk 123 its loop
        // start (from 16).
        setParameterValue((id == 122 ? 28 : 16) + m_editPattern, v);
        return true;
    }
    case 126:
        randomise();
        return true;
    case 127:
    case 128:
        // Random changes have a history of their own, apart from the one for edits, and playback
        // restarts only when undo or redo reports success.
        if (id == 127 ? m_randomHistory->undo(&m_patterns[m_editPattern])
                      : m_randomHistory->redo(&m_patterns[m_editPattern]))
            restartIfPlaying();
        return true;
    case 130:
    case x7Tag("reco"):
        if (!bytes || size < 1)
            return false;
        setRecording(bytes[0] != 0);
        return true;
    case 145:
        if (bytes && size == 1)
            m_option = bytes[0];
        return true;
    case x7Tag("X7zz"):
        if (m_held.count > 0)
            m_stopOnRelease = true;
        m_stopRequest.store(true);
        return true;
    case x7Tag("patt"): {
        if (!bytes || size != 4)
            return true;
        float v;
        std::memcpy(&v, bytes, 4);
        // Unlike chunk 124, the value is the pattern number itself, so 3.7 means 3. Testing the
        // range first rejects NaN and keeps the cast to int defined.
        if (!(v >= 0.0f && v < NumPatterns))
            return true;
        m_held.clear();
        m_lastRequestedPad = static_cast<int>(v);
        m_pendingPadOn.store(m_lastRequestedPad);
        return true;
    }
    case x7Tag("prer"):
        if (bytes && size == 1 && bytes[0] != 0) {
            // Withdraws what was requested but not yet acted on, -1 meaning that no pad or note is
            // waiting. The stop request is the one left standing.
            m_stopRequest.store(true);
            m_pendingPadOn.store(-1);
            m_pendingPadOff.store(-1);
            m_auditionNote.store(-1);
            m_restartRequest.store(false);
            if (m_transportRunning) {
                m_padMode = m_latch ? 2 : 0;
                m_transportRunning = false;
            }
        }
        return true;
    default:
        return X7MidiPartArp::setChunk(id, data, size);
    }
}

// Answers mostly from member buffers, so the sequencer owns the memory and a later call may
// overwrite it: pattern chunks share m_chunk, and 129, 138 and 142 share m_viewWord.
const void* PolyStepSequencer::getChunk(uint32_t id, int& size)
{
    if (id >= 83 && id <= 94) {
        size = encodePattern(static_cast<int>(id - 83), m_chunk);
        return m_chunk;
    }
    if (id >= 95 && id <= 106) {
        size = static_cast<int>(std::strlen(m_laneNames[id - 95])) + 1;
        return m_laneNames[id - 95];
    }
    const PolyPattern& play = m_patterns[m_playPattern];
    const double loopStart = m_loopStartBeats[m_playPattern], loopEnd = m_loopEndBeats[m_playPattern];
    // The play position inside the play pattern's loop (the first running lane's clock).
    double position = -100.0;
    for (int l = 0; l < NumLanes; ++l)
        if (play.lanes[l].active && m_lanePhase[l] > -99.0) {
            position = m_lanePhase[l];
            break;
        }
    // A phase before the loop start is one loop early: in a loop from 2 to 6, a phase of 1 becomes
    // 5.
    if (position > -99.0 && position < loopStart)
        position += loopEnd - loopStart;
    switch (id) {
    case 109:
        size = 1;
        return &m_one;
    case 116:
        return exportMidi(size);
    case 134:
        buildMarkerSprites();
        size = sizeof m_markerSprites;
        return m_markerSprites;
    case 135:
        buildPlayheadSprites();
        size = sizeof m_playheadSprites;
        return m_playheadSprites;
    case 136:
        // Rebuilt when something has changed since the last request. exchange reads and clears the
        // flag in one step before the build, so a change made during the build marks it again.
        if (m_viewDirty.exchange(false))
            buildGridSprites();
        size = sizeof m_gridSprites;
        return m_gridSprites;
    case 118: {
        // The edit pattern's hits in time order (lower lanes first on a tie).
        const PolyPattern& p = m_patterns[m_editPattern];
        // One cursor per lane; each round takes the earliest step among them. Step 2 of a straight
        // lane with timing 0.5 lies at 2.5 * 0.125 = 0.3125, step 2 of a triplet lane at 0.333, so
        // the straight one comes first.
        int cursor[NumLanes];
        for (int l = 0; l < NumLanes; ++l)
            cursor[l] = p.lanes[l].loopStart;
        int count = 0;
        for (;;) {
            int best = -1;
            double bestTime = 0.0;
            for (int l = 0; l < NumLanes; ++l) {
                const PolyLane& lane = p.lanes[l];
                if (!lane.active || cursor[l] >= lane.loopEnd || cursor[l] >= NumSteps)
                    continue;
                const double t = (cursor[l] + lane.steps[cursor[l]].timing) * lane.stepLength;
                if (best < 0 || t < bestTime) {
                    best = l;
                    bestTime = t;
                }
            }
            if (best < 0 || count >= MaxRecords)
                break;
            const PolyLane& lane = p.lanes[best];
            const PolyStep& st = lane.steps[cursor[best]];
            // A step that is off, or an odd one in a lane without fineSteps, gives no record, but
            // its cursor must still move on or the loop would not end.
            if ((st.flags & 1) && ((cursor[best] & 1) == 0 || lane.fineSteps)) {
                const float record[11] = {st.pitch, st.decay, st.filter,       1.0f, st.pan, 0.0f,
                                          0.0f,     0.0f,     lane.stepLength, 0.0f, 0.0f};
                std::memcpy(m_triggerList + 44 * count++, record, 44);
            }
            ++cursor[best];
        }
        size = 44 * count;
        return m_triggerList;
    }
    case 120:
        // The fraction of the loop already played: position 5 in a loop from 2 to 6 gives 0.75.
        // With no lane running the answer is -100, and in an empty loop it is the bare position.
        m_progress = position > -99.0 && loopEnd > loopStart
                         ? static_cast<float>((position - loopStart) / (loopEnd - loopStart))
                         : static_cast<float>(position);
        size = 4;
        return &m_progress;
    case 121:
        m_loopValues[0] = getParameterValue(16 + m_editPattern);
        m_loopValues[1] = getParameterValue(28 + m_editPattern);
        size = 8;
        return m_loopValues;
    case 129: {
        const int c = m_randomHistory->count(), i = m_randomHistory->depth();
        m_viewWord = c > 0 ? (i >= 1 ? 3 : 2) : (i >= 1 ? 1 : 0);
        size = 4;
        return &m_viewWord;
    }
    case 138:
        m_viewWord = m_editPattern;
        size = 4;
        return &m_viewWord;
    case 139:
        m_transportBlock[0] = 0;
        m_transportBlock[1] = m_playing ? 1 : 0;
        m_transportBlock[2] = m_recording ? 1 : 0;
        m_transportBlock[3] = m_padMode;
        m_transportBlock[4] = m_playPattern;
        size = sizeof m_transportBlock;
        return m_transportBlock;
    case 142:
        m_viewWord = m_rectCount;
        size = 4;
        return &m_viewWord;
    case 143:
        for (int l = 0; l < NumLanes; ++l)
            m_lanePlayStates[l] = m_laneState[l];
        size = sizeof m_lanePlayStates;
        return m_lanePlayStates;
    case 144:
        for (int l = 0; l < NumLanes; ++l) {
            const PolyLane& lane = m_patterns[m_editPattern].lanes[l];
            // Bit 0 marks the straight grid and bit 1 fineSteps, so a straight lane with
            // in-between steps reads 3.
            m_laneGrids[l] = (lane.stepLength == 0.125f ? 1 : 0) | (lane.fineSteps ? 2 : 0);
        }
        size = sizeof m_laneGrids;
        return m_laneGrids;
    default:
        break;
    }
    if (id == x7Tag("tran"))
        return getChunk(139, size);
    if (id == x7Tag("CADi")) {
        size = sizeof m_cadi;
        return m_cadi;
    }
    if (id == x7Tag("beat")) {
        // Adding 4 keeps a counter down to -4 from giving a negative remainder: -1 reads as 3.
        // When stopped, the last answer is repeated.
        if (m_playing)
            m_beatAnswer = static_cast<float>(std::fmod(m_beatCounter + 4.0, 4.0));
        size = 4;
        return &m_beatAnswer;
    }
    if (id == x7Tag("curp") || id == x7Tag("lpfr")) {
        if (!m_playing || position < -99.0)
            return nullptr; // the size stays as the caller left it
        size = 4;
        if (id == x7Tag("lpfr")) {
            m_loopFrames = static_cast<int32_t>((loopEnd - position) * m_samplesPerBeat);
            return &m_loopFrames;
        }
        m_positionAnswer = static_cast<float>(position - loopStart);
        return &m_positionAnswer;
    }
    if (id == x7Tag("grve")) {
        // Sixteen offsets a quarter beat apart, from 0 to 3.75, scaled by the groove depth and
        // recomputed once the flag has been set.
        if (m_grooveDirty.exchange(false))
            for (int i = 0; i < 16; ++i)
                m_grooveTable[i] = static_cast<float>(m_grooveDepth * grooveOffset(0.25 * i));
        size = sizeof m_grooveTable;
        return m_grooveTable;
    }
    if (id == x7Tag("CADs"))
        return padDisplay(size);
    if (id == x7Tag("patt")) {
        m_playAnswer = m_playPattern;
        size = 4;
        return &m_playAnswer;
    }
    size = 0;
    return nullptr;
}
