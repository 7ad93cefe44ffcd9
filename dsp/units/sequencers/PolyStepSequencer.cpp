#include "dsp/units/sequencers/PolyStepSequencer.h"

#include "dsp/units/sequencers/ChunkBytes.h"
#include "dsp/units/sequencers/HostReport.h"
#include "dsp/units/sequencers/StepTiming.h"
#include "dsp/content/ContentLoading.h"
#include "dsp/content/SampleAnalysis.h"
#include "dsp/content/X7ContentCache.h"
#include "dsp/patch/X7Debug.h"
#include "dsp/patch/X7File.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiFile.h"
#include "dsp/units/blocks/Groove.h"
#include "dsp/units/blocks/X7Random.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

constexpr PolyStepSequencer::PolyStep PolyStepSequencer::DefaultStep;

namespace {

constexpr float kTripletStep = 1.0f / 6.0f;
constexpr int kHeaderBytes = 50;

int indexOf(int parameter, float v)
{
    const wzParameterType* type = UnitTables::PolyStepSequencer.rows[parameter].type;
    return type ? type->toIndex(v) : 0;
}

int clampInt(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

void emptyPattern(PolyStepSequencer::PolyPattern& p, float length, int loopEnd)
{
    p.length = length;
    p.spare = 0;
    for (float& r : p.rating)
        r = 0.0f;
    for (auto& lane : p.lanes) {
        lane.stepLength = 0.125f;
        lane.loopSteps = loopEnd;
        lane.loopStart = 0;
        lane.loopEnd = loopEnd;
        lane.active = 0;
        lane.fineSteps = 0;
        for (auto& s : lane.steps)
            s = PolyStepSequencer::DefaultStep;
    }
}

// Keeps a stored lane header inside the lane's 128 steps whatever the image said.
void sanitiseLane(PolyStepSequencer::PolyLane& lane)
{
    if (std::fabs(lane.stepLength - kTripletStep) < 1e-5f)
        lane.stepLength = kTripletStep;
    else
        lane.stepLength = 0.125f;
    lane.loopStart = clampInt(lane.loopStart, 0, PolyStepSequencer::NumSteps);
    lane.loopEnd = clampInt(lane.loopEnd, 0, PolyStepSequencer::NumSteps);
    if (lane.loopEnd < lane.loopStart)
        lane.loopEnd = lane.loopStart;
    lane.loopSteps = lane.loopEnd - lane.loopStart;
    for (auto& s : lane.steps) {
        s.velocity = clampInt(s.velocity, 0, 127);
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

PolyStepSequencer::PolyStepSequencer(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7MidiPartArp(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::PolyStepSequencer);
    for (int p = 0; p < NumPatterns; ++p) {
        emptyPattern(m_patterns[p], 8.0f, 64);
        emptyPattern(m_savedPatterns[p], 4.0f, 32);
        m_loopStartBeats[p] = 0.0f;
        m_loopEndBeats[p] = 8.0f;
    }
    std::memset(m_laneNames, 0, sizeof m_laneNames);
    std::strcpy(m_laneNames[0], "Kick");
    std::strcpy(m_laneNames[1], "Snare");
    std::strcpy(m_laneNames[2], "Clsd HH");
    for (int l = 3; l < NumLanes; ++l)
        std::snprintf(m_laneNames[l], NameSize, "Lane %d", l + 1);
    for (int l = 0; l < NumLanes; ++l) {
        m_lanePhase[l] = -100.0;
        m_lastStep[l] = -1;
    }
    for (auto& h : m_history)
        h = std::make_unique<SnapshotHistory>(30, static_cast<int>(sizeof(PolyPattern)));
    m_randomHistory = std::make_unique<SnapshotHistory>(10, static_cast<int>(sizeof(PolyPattern)));
    // The built-in groove lanes: one bar of 32 straight or 24 triplet steps repeated, with
    // beats accented, from sparse to busy.
    m_grooveLanes.reset(new PolyLane[2 * GrooveLanes]);
    for (int g = 0; g < 2 * GrooveLanes; ++g) {
        const bool triplet = g >= GrooveLanes;
        const int i = g % GrooveLanes;
        const int perBeat = triplet ? 6 : 8;
        const int bar = 4 * perBeat;
        PolyLane& lane = m_grooveLanes[g];
        lane.stepLength = triplet ? kTripletStep : 0.125f;
        lane.loopStart = 0;
        lane.loopEnd = triplet ? 96 : 128;
        lane.loopSteps = lane.loopEnd;
        lane.active = 1;
        lane.fineSteps = 1;
        static const int periods[6] = {8, 4, 2, 6, 3, 12};
        const int period = std::max(1, periods[i % 6] * perBeat / 8);
        const int offset = (i / 6) * (perBeat / 4 > 0 ? perBeat / 4 : 1);
        for (int k = 0; k < NumSteps; ++k) {
            PolyStep st = DefaultStep;
            const int b = k % bar;
            if (k < lane.loopEnd && ((b + bar - offset) % bar) % period == 0) {
                st.flags = 1;
                st.velocity = b % perBeat == 0 ? 120 : b % (perBeat / 2) == 0 ? 90 : 60;
            }
            lane.steps[k] = st;
        }
        laneFeatures(lane, m_grooveFeatures[g]);
    }
    m_randomBase = m_patterns[0];
    readStream();
}

bool PolyStepSequencer::setStreamInfo(wzStreamInfo* info)
{
    X7MidiPartArp::setStreamInfo(info);
    readStream();
    return true;
}

void PolyStepSequencer::readStream()
{
    wzStreamInfo* info = streamInfo();
    if (!info)
        return;
    if (info->sampleRate() > 0.0f)
        m_sampleRate = info->sampleRate();
    if (info->samplesPerBeat() > 0.0 && info->beatsPerSample() > 0.0) {
        m_samplesPerBeat = info->samplesPerBeat() / m_speed;
        m_beatsPerSample = info->beatsPerSample() * m_speed;
    }
    m_beatsPerBar = x7FoldBar(info->barLength(), 4.0);
}

void PolyStepSequencer::setParameterValue(int index, float v)
{
    m_viewDirty.store(true, std::memory_order_release);
    wzDSP::setParameterValue(index, v);
    v = getParameterValue(index);
    const bool on = v > 0.5f;
    switch (index) {
    case 0:
        m_padControl = on;
        break;
    case 1:
        m_latch = on;
        if (!on && m_playing && m_held.count == 0 && !m_transportRunning)
            m_stopRequest.store(true);
        break;
    case 2:
        m_intensity = (v - 0.5f) * 2.0f;
        break;
    case 3: {
        const float u = 1.0f - (v > 0.0f ? (v + 0.2f) * 0.8333333f : v);
        m_simplify = 1.0f - u * u * u;
        break;
    }
    case 4:
        m_grooveMode = clampInt(indexOf(index, v), 0, 7);
        m_grooveDirty.store(true);
        break;
    case 5:
        m_grooveDepth = v;
        m_grooveDirty.store(true);
        break;
    case 8:
        m_microTiming = v;
        break;
    case 9: {
        static const double speeds[5] = {4.0, 2.0, 1.0, 0.5, 0.25};
        const double speed = speeds[clampInt(indexOf(index, v), 0, 4)];
        if (speed != m_speed) {
            m_speed = speed;
            readStream();
            m_restartRequest.store(true);
        }
        break;
    }
    case 10:
        m_syncMode = clampInt(indexOf(index, v), 0, 3);
        break;
    case 66:
        m_editPattern = clampInt(static_cast<int>(std::lround(v * 11.0f)), 0, NumPatterns - 1);
        m_randomSnapshotTaken = false;
        if (!m_playing)
            m_playPattern = m_editPattern;
        break;
    case 67:
        m_viewPage = clampInt(indexOf(index, v), 0, 6);
        break;
    case 68:
        m_viewBar = clampInt(indexOf(index, v), 0, 3);
        break;
    case 71:
        m_viewLane = clampInt(static_cast<int>(std::lround(v * 6.0f)), 0, 6);
        break;
    case 82:
        m_editTool = clampInt(indexOf(index, v), 0, 2);
        break;
    case 69:
        m_keyFollow = on;
        break;
    case 81:
        m_noteRange = clampInt(indexOf(index, v), 0, 2);
        if (m_noteRange != 1)
            m_transpose = 0;
        break;
    default:
        if (index >= 16 && index < 40) {
            const int p = (index - 16) % NumPatterns;
            const float beats = std::round(v * 16.0f);
            (index < 28 ? m_loopStartBeats : m_loopEndBeats)[p] = beats;
            applyLoop(p);
            if (p == m_playPattern)
                m_restartRequest.store(true);
        } else if (index >= 40 && index < 64) {
            updateMuteSolo();
            m_restartRequest.store(true);
        }
        break;
    }
}

void PolyStepSequencer::updateMuteSolo()
{
    bool anySolo = false;
    for (int l = 0; l < NumLanes; ++l)
        anySolo = anySolo || getParameterValue(40 + l) > 0.5f;
    for (int l = 0; l < NumLanes; ++l) {
        const bool solo = getParameterValue(40 + l) > 0.5f;
        const bool mute = getParameterValue(52 + l) > 0.5f;
        m_laneState[l] = anySolo ? (solo ? (mute ? 4 : 1) : (mute ? 2 : 3)) : (mute ? 2 : 0);
    }
}

void PolyStepSequencer::applyLoop(int p)
{
    float start = m_loopStartBeats[p];
    float end = m_loopEndBeats[p];
    // An empty or inverted range would leave the lanes nothing to loop over.
    if (end <= start)
        end = start + 1.0f > 16.0f ? 16.0f : start + 1.0f;
    if (end <= start)
        start = end - 1.0f;
    PolyPattern& pattern = m_patterns[p];
    pattern.length = end - start;
    for (auto& lane : pattern.lanes) {
        lane.loopStart = clampInt(static_cast<int>(std::lround(start / lane.stepLength)), 0, NumSteps);
        lane.loopEnd = clampInt(static_cast<int>(std::lround(end / lane.stepLength)), 0, NumSteps);
        lane.loopSteps = lane.loopEnd - lane.loopStart;
    }
}

bool PolyStepSequencer::loadPattern(int index, const uint8_t* data, int size)
{
    if (!data || size < kHeaderBytes)
        return false;
    PolyPattern& p = m_savedPatterns[index];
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
    m_history[index]->reset();
    if (m_playing && index == m_playPattern)
        m_restartRequest.store(true);
    return true;
}

int PolyStepSequencer::encodePattern(int index, uint8_t* out) const
{
    const PolyPattern& p = m_patterns[index];
    std::memcpy(out, &p, kHeaderBytes);
    int at = kHeaderBytes;
    for (const auto& lane : p.lanes) {
        std::memcpy(out + at, &lane, 24);
        at += 24;
        for (int group = 0; group < 16; ++group) {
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
    m_viewDirty.store(true, std::memory_order_release);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (id >= 83 && id <= 94)
        return loadPattern(static_cast<int>(id - 83), bytes, size);
    if (id >= 95 && id <= 106) {
        if (!bytes || size < 0)
            return true;
        const char* text = static_cast<const char*>(data);
        const std::size_t length = strnlen(text, static_cast<std::size_t>(size));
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
        setParameterValue((id == 122 ? 28 : 16) + m_editPattern, v);
        return true;
    }
    case 126:
        randomise();
        return true;
    case 127:
    case 128:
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
        if (!(v >= 0.0f && v < NumPatterns))
            return true;
        m_held.clear();
        m_lastRequestedPad = static_cast<int>(v);
        m_pendingPadOn.store(m_lastRequestedPad);
        return true;
    }
    case x7Tag("prer"):
        if (bytes && size == 1 && bytes[0] != 0) {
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
        if (m_viewDirty.exchange(false))
            buildGridSprites();
        size = sizeof m_gridSprites;
        return m_gridSprites;
    case 118: {
        // The edit pattern's hits in time order (lower lanes first on a tie).
        const PolyPattern& p = m_patterns[m_editPattern];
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

float PolyStepSequencer::stepScore(const PolyLane& lane, int i)
{
    static const float accent32[32] = {1.0f,  0.18f, 0.4f,  0.23f, 0.6f,  0.2f,  0.45f, 0.26f,
                                       0.8f,  0.14f, 0.32f, 0.19f, 0.48f, 0.16f, 0.37f, 0.22f,
                                       0.9f,  0.16f, 0.36f, 0.21f, 0.54f, 0.18f, 0.41f, 0.24f,
                                       0.81f, 0.15f, 0.33f, 0.2f,  0.41f, 0.17f, 0.38f, 0.23f};
    static const float accent24[24] = {1.0f,  0.18f, 0.4f,  0.23f, 0.6f,  0.2f,  0.8f,  0.14f,
                                       0.32f, 0.19f, 0.48f, 0.16f, 0.9f,  0.16f, 0.36f, 0.21f,
                                       0.54f, 0.18f, 0.81f, 0.15f, 0.33f, 0.2f,  0.41f, 0.17f};
    if (i < 0)
        return 0.0f;
    const float v = static_cast<float>(lane.steps[i % NumSteps].velocity);
    const float a = lane.stepLength == 0.125f ? accent32[i % 32] : accent24[i % 24];
    // Bits of the float's pattern, not its value: a cheap repeatable scatter.
    const float p = (v / 127.0f) * a * static_cast<float>(i);
    uint32_t bits;
    std::memcpy(&bits, &p, 4);
    const int h = static_cast<int>((bits >> 8) & 0xFF);
    return ((h * 0.3f) / 255.0f + v / 127.0f + a) * 0.43477f;
}

void PolyStepSequencer::updateSimplifyThresholds(PolyPattern& p)
{
    for (int l = 0; l < NumLanes; ++l) {
        const PolyLane& lane = p.lanes[l];
        const int start = clampInt(lane.loopStart, 0, NumSteps), end = clampInt(lane.loopEnd, 0, NumSteps);
        double sum = 0.0, squares = 0.0;
        int n = 0;
        for (int k = start; lane.active && k < end; ++k) {
            if (!(lane.steps[k].flags & 1))
                continue;
            const double w = stepScore(lane, k);
            sum += w;
            squares += w * w;
            ++n;
        }
        if (n == 0) {
            p.rating[l] = 0.5f;
            continue;
        }
        const double mean = sum / n;
        const double spread = std::sqrt(std::max(0.0, squares / n - mean * mean));
        p.rating[l] = static_cast<float>(mean + 0.5 * spread);
    }
}

double PolyStepSequencer::syncStartPosition(bool restart) const
{
    wzStreamInfo* info = streamInfo();
    const double h = info ? (info->beatPosition() - info->startBeat()) * m_speed : 0.0;
    const double ls = m_loopStartBeats[m_playPattern];
    const double le = m_loopEndBeats[m_playPattern];
    const double b = m_beatsPerBar;
    auto wrap = [](double x, double m) {
        const double r = std::fmod(x, m);
        return r < 0.0 ? r + m : r;
    };
    switch (m_syncMode) {
    case 0: {
        const double l = le - ls >= b && le - ls <= 16.0 ? le - ls : b;
        double p = ls + wrap(h, l);
        if (p > ls + l - 0.02)
            p -= l;
        return p;
    }
    case 1:
        if (restart) {
            double p = ls + wrap(h, b);
            return p > ls + b - 0.02 ? p - b : p;
        }
        return static_cast<int>(m_beatCounter / b) * b + wrap(h, b);
    case 2:
        if (restart) {
            double p = ls + wrap(h, 1.0);
            return p > ls + 0.98 ? p - 1.0 : p;
        }
        return static_cast<int>(m_beatCounter) + wrap(h, 1.0);
    default:
        return restart ? ls : m_beatCounter;
    }
}

double PolyStepSequencer::currentPosition()
{
    if (!m_playing)
        return -100.0;
    const PolyPattern& p = m_patterns[m_playPattern];
    for (int l = 0; l < NumLanes; ++l)
        if (p.lanes[l].active && m_lanePhase[l] > -99.0)
            return m_lanePhase[l];
    return m_lanePhase[0] > -99.0 ? m_lanePhase[0] : -100.0;
}

void PolyStepSequencer::resyncLanes()
{
    const uint8_t flush[3] = {PartEvent::kEventQueueControl, 0, 0};
    scheduleEvents(flush);
    for (bool& pending : m_cancelPending)
        pending = false;
    const double a = currentPosition();
    const PolyPattern& p = m_patterns[m_playPattern];
    const double ls = m_loopStartBeats[m_playPattern];
    const double le = ls + p.length;
    for (int l = 0; l < NumLanes; ++l) {
        const PolyLane& lane = p.lanes[l];
        if (!lane.active || lane.loopSteps <= 0 || a <= -99.0) {
            m_lanePhase[l] = a <= -99.0 ? -100.0 : a;
            continue;
        }
        double position = a;
        while (position < ls - 0.02)
            position += p.length;
        while (position >= le)
            position -= p.length;
        const double q = (position > 0.0 ? position : 0.0) / lane.stepLength;
        int next = static_cast<int>(q);
        if (q - next > 0.02)
            ++next;
        if (next < lane.loopStart)
            next = lane.loopStart;
        if (next >= lane.loopEnd) {
            next = lane.loopStart;
            position -= p.length;
        }
        m_lanePhase[l] = position;
        m_nextStep[l] = next;
        scheduleLaneStep(l);
    }
}

double PolyStepSequencer::grooveOffset(double x) const
{
    // Feel curves over the bar's sixteenths (only the first 17 entries are reached).
    static const float laidBack[32] = {
        0.4f, 0.3f, 0.15f, 0.25f, 0.3f, 0.2f, 0.0f, 0.2f, 0.4f, 0.3f, 0.15f, 0.25f, 0.3f, 0.2f, 0.0f, 0.2f,
        0.4f, 0.3f, 0.15f, 0.25f, 0.3f, 0.1f, 0.0f, 0.2f, 0.4f, 0.3f, 0.15f, 0.25f, 0.3f, 0.1f, 0.0f, 0.2f};
    static const float ahead[32] = {0.4f, 0.35f, 0.1f,  0.3f, 0.3f, 0.3f, 0.2f,  0.3f,  0.2f, 0.3f, 0.1f,
                                    0.3f, 0.3f,  0.35f, 0.2f, 0.3f, 0.4f, 0.35f, 0.1f,  0.3f, 0.3f, 0.3f,
                                    0.2f, 0.3f,  0.2f,  0.3f, 0.1f, 0.3f, 0.3f,  0.35f, 0.2f, 0.3f};
    static const double grids[5] = {0.0, 0.125, 0.25, 0.5, 1.0};
    double y = std::fmod(std::fmod(x, m_beatsPerBar) * 4.0, 16.0);
    if (!(y >= 0.0))
        y = 0.0;
    const int k = clampInt(static_cast<int>(y), 0, 15);
    const double f = y - k;
    switch (m_grooveMode) {
    case 0: {
        int size = 0;
        const void* data = m_patch ? m_patch->getChunk(x7Tag("mgrv"), size) : nullptr;
        if (!data || size != 64)
            return 0.0;
        float g[16];
        std::memcpy(g, data, sizeof g);
        return f * g[(k + 1) % 16] + (1.0 - f) * g[k];
    }
    case 1:
    case 2:
    case 3:
    case 4: {
        const double g = grids[m_grooveMode];
        const double r = std::fmod(x, 2.0 * g);
        return r < g ? r / 3.0 : (1.0 - (r - g) / g) * g / 3.0;
    }
    case 5:
    case 6: {
        const float* t = m_grooveMode == 5 ? laidBack : ahead;
        return 0.2 * (f * t[(k + 1) % 32] + (1.0 - f) * t[k]);
    }
    default:
        return 0.05 * x7RandomUnit();
    }
}

bool PolyStepSequencer::passesSimplify(const PolyPattern& p, int lane, int i) const
{
    return p.rating[lane] * m_simplify <= stepScore(p.lanes[lane], i);
}

void PolyStepSequencer::scheduleLaneStep(int l)
{
    if (!m_playing)
        return;
    PolyPattern& p = m_patterns[m_playPattern];
    PolyLane& lane = p.lanes[l];
    if (!lane.active || lane.loopSteps <= 0)
        return;
    const int i = clampInt(m_nextStep[l], 0, NumSteps - 1);
    const PolyStep& step = lane.steps[i];
    const double s = lane.stepLength;
    double t = i * s;
    bool erased = false;
    if (eraseMode() && m_recordHold[l]) {
        lane.steps[i] = DefaultStep;
        updateLaneActivity(l, l + 1);
        m_viewDirty.store(true, std::memory_order_release);
        erased = !lane.active;
    }
    if (!erased) {
        t = (i + m_microTiming * step.timing) * s;
        t += m_grooveDepth * grooveOffset(t);
    }
    int note = (step.flags & 1) ? 48 + l : 0;
    if ((i & 1) && lane.fineSteps < 1)
        note = 0;
    int velocity = 0;
    float tuning = 0.0f;
    if (m_laneState[l] < 2 && note != 0) {
        if (m_cancelPending[l]) {
            // The previous hit's queued tail must not ring into this one.
            const uint8_t cut[3] = {PartEvent::kEventQueueControl, 1, static_cast<uint8_t>(100 + l)};
            scheduleEvents(cut);
            m_cancelPending[l] = false;
        }
    }
    if (m_laneState[l] < 2 && note != 0 && passesSimplify(p, l, i)) {
        const int v = step.velocity > 0 ? step.velocity : 100;
        velocity = clampInt(static_cast<int>(v + (m_intensity < 0.0f ? v : 127 - v) * m_intensity), 0, 127);
        tuning = static_cast<float>(static_cast<int>(step.pitch * 24.0f));
    } else {
        note = 0;
    }
    int32_t due = static_cast<int32_t>((t - m_lanePhase[l]) * m_samplesPerBeat);
    if (due < 0)
        due = 0;
    uint8_t record[44] = {};
    record[0] = PartEvent::kEventSliceTrigger;
    record[1] = static_cast<uint8_t>(note);
    record[2] = static_cast<uint8_t>(velocity);
    record[3] = 1;
    std::memcpy(record + 8, &tuning, 4);
    const float one = 1.0f;
    std::memcpy(record + 12, &one, 4);
    record[16] = 1;
    record[20] = static_cast<uint8_t>(i);
    std::memcpy(record + 32, &due, 4);
    const int32_t tag = l;
    std::memcpy(record + 36, &tag, 4);
    queueEvent(record);
    m_lastStep[l] = i;
    m_nextStep[l] = i + 1;
    if (m_nextStep[l] >= lane.loopEnd) {
        m_lanePhase[l] -= p.length;
        m_nextStep[l] = lane.loopStart;
    }
}

void PolyStepSequencer::sendStepNote(const uint8_t* record, int lane, int step)
{
    const PolyStep& s = m_patterns[m_playPattern].lanes[lane].steps[step];
    // The instrument note: tuning in semitones, pan as 0..1, filter and decay as stored.
    uint8_t note[48] = {};
    note[0] = PartEvent::kEventNoteStart;
    note[1] = record[1];
    note[2] = record[2];
    note[3] = 1;
    float tuning;
    std::memcpy(&tuning, record + 8, 4);
    tuning += static_cast<float>(m_transpose);
    const float gain = 1.0f;
    const float pan = s.pan * 0.5f + 0.5f;
    std::memcpy(note + 8, &tuning, 4);
    std::memcpy(note + 12, &gain, 4);
    std::memcpy(note + 16, &pan, 4);
    std::memcpy(note + 20, &s.filter, 4);
    std::memcpy(note + 24, &s.decay, 4);
    X7MidiPart::midiEvent(note);
}

void PolyStepSequencer::dispatchDueEvent(int offset)
{
    if (numEvents() <= 0)
        return;
    if (slot(0)[0] != PartEvent::kEventSliceTrigger) {
        X7MidiPartArp::dispatchDueEvent(offset);
        return;
    }
    uint8_t record[SlotSize];
    takeHeadEvent(record);
    const int code = x7ReadInt32(record + 36);
    const int lane = code >= 100 ? code - 100 : code;
    if (lane < 0 || lane >= NumLanes)
        return;
    const int step = record[20] % NumSteps;
    const int note = record[1];
    const int velocity = record[2];
    bool sounded = false;
    if (note != 0) {
        if (velocity == 0) {
            const uint8_t off[3] = {0x80, static_cast<uint8_t>(note), 0x80};
            X7MidiPart::midiEvent(off);
        } else {
            switch (m_guard.trigger(lane * 100 + step, velocity, offset / m_sampleRate)) {
            case TriggerGuard::New:
                sendStepNote(record, lane, step);
                sounded = true;
                break;
            case TriggerGuard::Retrigger: {
                const uint8_t off[3] = {0x80, static_cast<uint8_t>(note), 0};
                X7MidiPart::midiEvent(off);
                sendStepNote(record, lane, step);
                sounded = true;
                break;
            }
            case TriggerGuard::Blocked: {
                const int w = m_blockedWritten.load(std::memory_order_relaxed);
                m_blocked[w % BlockedRing] = {m_playPattern, lane};
                m_blockedWritten.store(w + 1, std::memory_order_release);
                break;
            }
            }
        }
    }
    if (code < 100) {
        scheduleLaneStep(lane);
        // From here on, anything still queued under 100 + lane is this hit's tail.
        if (sounded)
            m_cancelPending[lane] = true;
    }
}

void PolyStepSequencer::forwardToObserver()
{
    if (m_viewDirty.exchange(false))
        buildGridSprites();
    const int written = m_blockedWritten.load(std::memory_order_acquire);
    if (written - m_blockedRead > BlockedRing)
        m_blockedRead = written - BlockedRing;
    for (; m_blockedRead < written; ++m_blockedRead) {
        const Blocked& b = m_blocked[m_blockedRead % BlockedRing];
        x7DebugPrintf(X7DebugLevel::Sequencer,
                      "DrumSeq: double trigger detected and blocked [ patt %d, lane %d ]", b.pattern, b.lane);
    }
    X7MidiPartArp::forwardToObserver();
}

void PolyStepSequencer::start()
{
    m_playing = true;
    m_guard.clear();
    const double p = syncStartPosition(true);
    for (double& phase : m_lanePhase)
        phase = p;
    m_songPosition = p;
    reportPlay(1);
    if (m_patch) {
        const float position = static_cast<float>(p);
        m_patch->setChunk(x7Tag("strt"), &position, 4);
    }
    resyncLanes();
}

void PolyStepSequencer::reportPlay(uint8_t state)
{
    m_playReported = state;
    x7ReportToHost(*this, x7Tag("play"), &m_playReported, 1);
}

void PolyStepSequencer::notifyTag(const char (&tag)[5])
{
    if (wzObserver* o = observer())
        o->notify(this, 5, static_cast<int>(x7Tag(tag)), 0.0f, 0, 0);
}

void PolyStepSequencer::restartIfPlaying()
{
    m_restartRequest.store(true);
}

void PolyStepSequencer::setRecording(bool on)
{
    const bool was = m_recording;
    m_recording = on;
    for (bool& held : m_recordHold)
        held = false;
    notifyTag("tran");
    if (on) {
        newUndoStep();
        beginUndoStep(m_editPattern);
    } else {
        if (was && !m_latch && !m_transportRunning)
            m_stopRequest.store(true);
        if (was) {
            updateSimplifyThresholds(m_patterns[m_playPattern]);
            pushUndoStep(m_editPattern);
        }
    }
}

void PolyStepSequencer::recordHit(int note, int velocity)
{
    // A hit lands on the nearest step of its lane at the lane's current position.
    const int l = note % NumLanes;
    if (velocity <= 0) {
        m_recordHold[l] = false;
        return;
    }
    m_recordHold[l] = true;
    // The pads only hold their lane; while erasing, no key writes a hit it would then wipe.
    if (note < 48 || eraseMode() || !m_playing)
        return;
    PolyPattern& p = m_patterns[m_playPattern];
    PolyLane& lane = p.lanes[l];
    const int loopSteps = lane.loopEnd - lane.loopStart;
    if (loopSteps <= 0)
        return;
    // A silent lane's clock stands still: the position is that of the first running lane.
    double position = m_songPosition;
    for (int i = 0; i < NumLanes; ++i)
        if (p.lanes[i].active && m_lanePhase[i] > -99.0) {
            position = m_lanePhase[i];
            break;
        }
    int k = static_cast<int>(std::lround(position / lane.stepLength));
    k = lane.loopStart + (((k - lane.loopStart) % loopSteps) + loopSteps) % loopSteps;
    if (k < 0 || k >= NumSteps)
        return;
    PolyStep& step = lane.steps[k];
    step.flags |= 1;
    step.velocity = clampInt(velocity, 1, 127);
    step.timing = 0.0f;
    const bool joined = !lane.active;
    lane.active = 1;
    if (k & 1)
        lane.fineSteps = 1;
    if (joined)
        m_restartRequest.store(true); // a lane that was silent joins the schedule
}

void PolyStepSequencer::randomise()
{
    PolyPattern& p = m_patterns[m_editPattern];
    if (!m_randomSnapshotTaken) {
        m_randomHistory->reset();
        m_randomHistory->pushStep(&p);
        m_randomBase = p;
        m_randomSnapshotTaken = true;
    }
    newUndoStep();
    beginUndoStep(m_editPattern);
    // Every press varies the same starting pattern.
    p = m_randomBase;
    if (getParameterValue(73) > 0.5f)
        reorderRhythm();
    const float depth = getParameterValue(72);
    const bool on[6] = {getParameterValue(74) > 0.5f, getParameterValue(75) > 0.5f,
                        getParameterValue(76) > 0.5f, getParameterValue(77) > 0.5f,
                        getParameterValue(78) > 0.5f, getParameterValue(79) > 0.5f};
    auto vary = [depth](float u) {
        const float r = x7RandomBipolar();
        const float x = r >= 0.0f ? u + r * depth * (1.0f - u) : u + u * r * depth;
        return x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x;
    };
    for (auto& lane : p.lanes) {
        if (!lane.active)
            continue;
        for (auto& s : lane.steps) {
            if (!(s.flags & 1))
                continue;
            if (on[0])
                s.velocity = clampInt(static_cast<int>(vary(s.velocity / 127.0f) * 127.0f), 1, 127);
            if (on[1])
                s.timing = vary(s.timing + 0.5f) - 0.5f;
            if (on[2])
                s.pitch = vary((s.pitch + 1.0f) * 0.5f) * 2.0f - 1.0f;
            if (on[3])
                s.filter = vary(s.filter);
            if (on[4])
                s.decay = vary(s.decay);
            if (on[5])
                s.pan = vary((s.pan + 1.0f) * 0.5f) * 2.0f - 1.0f;
        }
    }
    keepLaneLevels(p, m_randomBase);
    // With a selection only the selected steps change.
    if (m_rectCount > 0)
        for (int l = 0; l < NumLanes; ++l)
            for (int k = 0; k < NumSteps; ++k)
                if (!stepSelected(l, k))
                    p.lanes[l].steps[k] = m_randomBase.lanes[l].steps[k];
    updateSimplifyThresholds(p);
    pushUndoStep(m_editPattern);
    m_randomHistory->pushStep(&p);
    restartIfPlaying();
}

void PolyStepSequencer::stop()
{
    m_restartRequest.store(false);
    if (m_playing)
        reportPlay(0);
    m_playing = false;
    m_pendingStop = false;
    m_guard.clear();
    for (double& phase : m_lanePhase)
        phase = -100.0;
    m_songPosition = 0.0;
    m_beatCounter = 0.0;
    const uint8_t flush[3] = {PartEvent::kEventQueueControl, 0, 0};
    scheduleEvents(flush);
    for (bool& pending : m_cancelPending)
        pending = false;
    const uint8_t off[3] = {0xB0, 123, 0};
    X7MidiPart::midiEvent(off);
    m_padMode = m_latch ? 2 : m_transportRunning ? 1 : 0;
}

int PolyStepSequencer::midiEvent(const uint8_t* event)
{
    if (!event)
        return 0;
    if (!m_padControl)
        return X7MidiPart::midiEvent(event);
    return padHandling(event);
}

int PolyStepSequencer::padHandling(const uint8_t* event)
{
    const int status = event[0];
    const int kind = status & 0xF0;
    const int n = event[1];
    const int velocity = event[2];
    const int lastPadNote = m_baseNote + NumPatterns - 1;
    if (kind == 0xB0) {
        if (n == 120 || n == 123)
            stop();
        return X7MidiPart::midiEvent(event);
    }
    if ((kind == 0x90 || kind == 0x10) && velocity > 0) {
        if (m_recording && m_pendingPadOn.load() < 0 && n >= m_baseNote) {
            recordHit(n, velocity);
            if (n >= 48 && kind == 0x10) {
                uint8_t copy[44];
                std::memcpy(copy, event, sizeof copy);
                copy[1] = static_cast<uint8_t>(48 + n % 12);
                return X7MidiPart::midiEvent(copy);
            }
            return 1;
        }
        if (n < m_baseNote)
            return 1;
        if (n > lastPadNote && m_noteRange == 2)
            return X7MidiPart::midiEvent(event);
        m_padVelocity = velocity;
        if (!m_transportRunning)
            m_held.add(n);
        const int before = m_playPattern;
        if (n > lastPadNote) {
            m_transpose = m_noteRange == 1 ? n - m_baseNote - 24 : 0;
        } else {
            m_playPattern = n - m_baseNote;
            if (m_keyFollow) {
                m_editPattern = m_playPattern;
                wzDSP::setParameterValue(66, m_playPattern / 11.0f);
            }
        }
        if (!m_playing) {
            start();
        } else if (m_playPattern != before) {
            m_randomSnapshotTaken = false;
            const double p = status == 0x91 ? m_songPosition : syncStartPosition(false);
            for (double& phase : m_lanePhase)
                phase = p;
            resyncLanes();
        } else {
            m_pendingStop = false;
        }
        return 1;
    }
    if (kind == 0x80 || kind == 0x90 || kind == 0x10) {
        if (n < m_baseNote)
            return 1;
        if (m_recording && m_pendingPadOff.load() < 0) {
            recordHit(n, 0);
            return 1;
        }
        if (n > lastPadNote && m_noteRange == 2)
            return X7MidiPart::midiEvent(event);
        m_held.remove(n);
        if (m_held.count > 0)
            return 1;
        if ((m_latch || m_transportRunning) && !m_stopOnRelease)
            return 1;
        m_stopOnRelease = false;
        if (m_playing)
            m_pendingStop = true;
        return 1;
    }
    return X7MidiPartArp::midiEvent(event);
}

void PolyStepSequencer::blockStart()
{
    readStream();
    if (m_stopRequest.exchange(false)) {
        m_held.clear();
        stop();
    }
    if (m_playing && m_restartRequest.exchange(false))
        resyncLanes();
    if (m_pendingStop)
        stop();
    const int on = m_pendingPadOn.exchange(-1);
    if (on >= 0) {
        const uint8_t e[3] = {0x90, static_cast<uint8_t>(m_baseNote + on),
                              static_cast<uint8_t>(m_padVelocity)};
        padHandling(e);
        m_lastPad = on;
    }
    const int off = m_pendingPadOff.exchange(-1);
    if (off >= 0) {
        const uint8_t e[3] = {0x80, static_cast<uint8_t>(m_baseNote + off), 0};
        padHandling(e);
    }
    const int audition = m_auditionNote.exchange(-1);
    if (audition >= 0 && audition < NumLanes) {
        const uint8_t e[3] = {0x90, static_cast<uint8_t>(48 + audition), 100};
        X7MidiPart::midiEvent(e);
    }
}

void PolyStepSequencer::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    blockStart();
    X7MidiPartArp::process(inputs, outputs, frames, flags, offset);
    if (m_playing) {
        const double beats = frames * m_beatsPerSample;
        const PolyPattern& p = m_patterns[m_playPattern];
        for (int l = 0; l < NumLanes; ++l)
            if (p.lanes[l].active)
                m_lanePhase[l] += beats;
        m_songPosition += beats;
        m_beatCounter += beats;
    }
    m_guard.advance(frames / m_sampleRate);
}

void PolyStepSequencer::updateLaneActivity(PolyPattern& p)
{
    for (auto& lane : p.lanes) {
        int active = 0;
        for (const auto& s : lane.steps)
            active |= s.flags & 1;
        lane.active = active;
    }
}

void PolyStepSequencer::updateLaneActivity(int firstLane, int endLane)
{
    PolyPattern& p = m_patterns[m_playPattern];
    for (int l = std::max(firstLane, 0); l < std::min(endLane, int(NumLanes)); ++l) {
        PolyLane& lane = p.lanes[l];
        int active = 0;
        for (const auto& s : lane.steps)
            active |= s.flags & 1;
        const bool silenced = lane.active && !active;
        lane.active = active;
        if (silenced && m_playing && m_cancelPending[l]) {
            const uint8_t cut[3] = {PartEvent::kEventQueueControl, 1, static_cast<uint8_t>(100 + l)};
            scheduleEvents(cut);
            m_cancelPending[l] = false;
        }
    }
}

void PolyStepSequencer::commitEdit(bool snapshot)
{
    PolyPattern& p = m_patterns[m_editPattern];
    updateLaneActivity(p);
    updateSimplifyThresholds(p);
    applyLoop(m_editPattern);
    // A gesture is one undo step: its snapshot is taken when the touch ends.
    if (snapshot)
        pushUndoStep(m_editPattern);
    if (m_playing && m_editPattern == m_playPattern)
        m_restartRequest.store(true);
}

void PolyStepSequencer::newUndoStep()
{
    ++m_undoTag;
    for (bool& marked : m_undoMarked)
        marked = false;
}

void PolyStepSequencer::beginUndoStep(int pattern)
{
    // The state before the gesture's first change, untimed so that the change after it is
    // always a step of its own.
    if (m_undoMarked[pattern])
        return;
    m_undoMarked[pattern] = true;
    m_history[pattern]->push(&m_patterns[pattern], SnapshotHistory::FirstStateGroup, pattern, true);
}

void PolyStepSequencer::pushUndoStep(int pattern)
{
    m_history[pattern]->push(&m_patterns[pattern], m_undoTag, pattern);
}

bool PolyStepSequencer::undoEditPattern()
{
    if (!m_history[m_editPattern]->undo(&m_patterns[m_editPattern]))
        return false;
    m_cursorStep = -8;
    applyLoop(m_editPattern);
    if (m_playing && m_editPattern == m_playPattern)
        m_restartRequest.store(true);
    return true;
}

bool PolyStepSequencer::redoEditPattern()
{
    if (!m_history[m_editPattern]->redo(&m_patterns[m_editPattern]))
        return false;
    m_cursorStep = -8;
    applyLoop(m_editPattern);
    if (m_playing && m_editPattern == m_playPattern)
        m_restartRequest.store(true);
    return true;
}

void PolyStepSequencer::editorCommand(int command, int x, int y)
{
    PolyPattern& p = m_patterns[m_editPattern];
    // A drag and its release belong to the touch that began them; every other command is an
    // edit of its own, which merges with the last one only when it follows quickly.
    if (command != DragHorizontal && command != DragVertical && command != TouchUp)
        newUndoStep();
    switch (command) {
    case TouchUp:
        touchUp();
        break;
    case DragHorizontal:
        dragHorizontal(x);
        break;
    case DragVertical:
        dragVertical(y);
        break;
    case TouchDown:
        touchDown(x, y);
        break;
    case ClearPattern:
        beginUndoStep(m_editPattern);
        for (auto& lane : p.lanes) {
            lane.active = 0;
            for (auto& s : lane.steps)
                s = DefaultStep;
        }
        commitEdit(true);
        break;
    case FineAdjust:
        m_fineAdjust = true;
        break;
    case SetStepMode: {
        if (y < 0 || y > 3)
            break;
        beginUndoStep(m_editPattern);
        for (int l = 0; l < NumLanes; ++l) {
            if (x >= 0 && l != x)
                continue;
            p.lanes[l].stepLength = (y & 1) ? 0.125f : kTripletStep;
            p.lanes[l].fineSteps = y >= 2;
        }
        commitEdit(true);
        break;
    }
    case Audition:
        if (x >= 0 && x < NumLanes)
            m_auditionNote.store(x);
        break;
    case SelectAll:
        selectOnly({0, 0, 384, NumLanes});
        break;
    case SelectBar:
        selectOnly({m_viewBar * 96, 0, m_viewBar * 96 + 96, NumLanes});
        break;
    case MergeSelection:
        mergeSelection();
        break;
    case ClearSelection:
    case ClearSelectionEdit:
        m_rectCount = 0;
        break;
    case SelectLaneAt: {
        const int lane = m_viewLane + (y - 1) / 26;
        if (y >= 1 && lane >= 0 && lane < NumLanes)
            selectOnly({0, lane, 384, lane + 1});
        break;
    }
    case MoveAndAdd:
        m_moveMode = true;
        m_addToSelection = true;
        break;
    case AddToSelection:
        m_addToSelection = true;
        break;
    case MoveSelectionMode:
        m_moveMode = true;
        break;
    case VelocitiesToMean:
    case RandomVelocities:
    case SpreadVelocities:
    case PullVelocities:
        velocityOperation(command);
        break;
    case RampVelocitiesUp:
    case RampVelocitiesDown:
        rampVelocities(command == RampVelocitiesDown);
        break;
    case KeepPattern:
        m_kept = p;
        m_keptLoopStart = getParameterValue(16 + m_editPattern);
        m_keptLoopEnd = getParameterValue(28 + m_editPattern);
        m_haveKept = true;
        break;
    case RestorePattern:
        if (!m_haveKept)
            break;
        beginUndoStep(m_editPattern);
        p = m_kept;
        setParameterValue(16 + m_editPattern, m_keptLoopStart);
        setParameterValue(28 + m_editPattern, m_keptLoopEnd);
        commitEdit(true);
        break;
    case CopyBar:
        // The shown bar of every lane, at its own grid: 32 straight or 24 triplet steps.
        for (int l = 0; l < NumLanes; ++l) {
            const PolyLane& lane = p.lanes[l];
            const int per = lane.stepLength == 0.125f ? 32 : 24;
            m_barClipboard[l] = lane;
            for (int k = 0; k < NumSteps; ++k)
                m_barClipboard[l].steps[k] = DefaultStep;
            for (int k = 0; k < per; ++k)
                m_barClipboard[l].steps[k] = lane.steps[clampInt(m_viewBar * per + k, 0, NumSteps - 1)];
        }
        m_haveBar = true;
        break;
    case PasteBar:
        if (!m_haveBar)
            break;
        beginUndoStep(m_editPattern);
        for (int l = 0; l < NumLanes; ++l) {
            PolyLane& lane = p.lanes[l];
            lane.stepLength = m_barClipboard[l].stepLength;
            const int per = lane.stepLength == 0.125f ? 32 : 24;
            for (int k = 0; k < per; ++k) {
                const int at = m_viewBar * per + k;
                if (at < NumSteps)
                    lane.steps[at] = m_barClipboard[l].steps[k];
            }
        }
        commitEdit(true);
        break;
    case BeginMove: {
        // Marks the selected steps (bit 4) and takes them out of the copy they are dropped into.
        m_moveCopy = p;
        m_moveBar = m_viewBar;
        for (int l = 0; l < NumLanes; ++l)
            for (int k = 0; k < NumSteps; ++k)
                if ((p.lanes[l].steps[k].flags & 1) && stepSelected(l, k)) {
                    m_moveCopy.lanes[l].steps[k] = DefaultStep;
                    p.lanes[l].steps[k].flags |= 16;
                }
        break;
    }
    case DropMove: {
        beginUndoStep(m_editPattern);
        PolyPattern moved = m_moveCopy;
        const int ticks = (m_viewBar - m_moveBar) * 96;
        for (int l = 0; l < NumLanes; ++l) {
            const PolyLane& lane = p.lanes[l];
            const int shift = static_cast<int>(std::lround(ticks / 24.0 / lane.stepLength));
            for (int k = 0; k < NumSteps; ++k) {
                PolyStep s = lane.steps[k];
                if (!(s.flags & 16))
                    continue;
                s.flags &= ~16;
                const int to = k + shift;
                if (to >= 0 && to < NumSteps) // a step moved off the pattern is dropped
                    moved.lanes[l].steps[to] = s;
            }
        }
        for (int i = 0; i < m_rectCount; ++i) {
            m_rects[i].tickStart = clampInt(m_rects[i].tickStart + ticks, 0, 384);
            m_rects[i].tickEnd = clampInt(m_rects[i].tickEnd + ticks, 0, 384);
        }
        p = moved;
        commitEdit(true);
        break;
    }
    default:
        if (command >= SelectLane1 && command < SelectLane1 + NumLanes)
            selectOnly({0, command - SelectLane1, 384, command - SelectLane1 + 1});
        break;
    }
}

bool PolyStepSequencer::stepSelected(int lane, int step) const
{
    const double tick = step * m_patterns[m_editPattern].lanes[lane].stepLength * 24.0;
    for (int i = 0; i < m_rectCount; ++i) {
        const TickRect& r = m_rects[i];
        if (lane >= r.laneStart && lane < r.laneEnd && tick >= r.tickStart - 1e-6 && tick < r.tickEnd - 1e-6)
            return true;
    }
    return false;
}

void PolyStepSequencer::selectOnly(const TickRect& r)
{
    if (!m_addToSelection)
        m_rectCount = 0;
    m_addToSelection = false;
    if (m_rectCount < MaxRects)
        m_rects[m_rectCount++] = r;
}

void PolyStepSequencer::mergeSelection()
{
    // Drops rectangles inside another and joins neighbours of equal extent, until none change.
    bool changed = true;
    while (changed) {
        changed = false;
        for (int i = 0; i < m_rectCount && !changed; ++i)
            for (int j = 0; j < m_rectCount && !changed; ++j) {
                if (i == j)
                    continue;
                TickRect& a = m_rects[i];
                const TickRect& b = m_rects[j];
                const bool inside = b.tickStart >= a.tickStart && b.tickEnd <= a.tickEnd &&
                                    b.laneStart >= a.laneStart && b.laneEnd <= a.laneEnd;
                const bool sideBySide = a.laneStart == b.laneStart && a.laneEnd == b.laneEnd &&
                                        b.tickStart <= a.tickEnd && b.tickEnd >= a.tickStart;
                const bool stacked = a.tickStart == b.tickStart && a.tickEnd == b.tickEnd &&
                                     b.laneStart <= a.laneEnd && b.laneEnd >= a.laneStart;
                if (!inside && !sideBySide && !stacked)
                    continue;
                a.tickStart = std::min(a.tickStart, b.tickStart);
                a.tickEnd = std::max(a.tickEnd, b.tickEnd);
                a.laneStart = std::min(a.laneStart, b.laneStart);
                a.laneEnd = std::max(a.laneEnd, b.laneEnd);
                m_rects[j] = m_rects[--m_rectCount];
                changed = true;
            }
    }
}

void PolyStepSequencer::velocityOperation(int command)
{
    PolyPattern& p = m_patterns[m_editPattern];
    double sum = 0.0;
    int count = 0;
    for (int l = 0; l < NumLanes; ++l)
        for (int k = 0; k < NumSteps; ++k)
            if ((p.lanes[l].steps[k].flags & 1) && stepSelected(l, k)) {
                sum += p.lanes[l].steps[k].velocity;
                ++count;
            }
    if (count == 0)
        return;
    beginUndoStep(m_editPattern);
    const double mean = sum / count;
    for (int l = 0; l < NumLanes; ++l)
        for (int k = 0; k < NumSteps; ++k) {
            PolyStep& s = p.lanes[l].steps[k];
            if (!(s.flags & 1) || !stepSelected(l, k))
                continue;
            switch (command) {
            case VelocitiesToMean:
                s.velocity = clampInt(static_cast<int>(mean), 1, 127);
                break;
            case RandomVelocities:
                s.velocity = clampInt(static_cast<int>(x7RandomUnit() * 128.0f), 0, 127);
                break;
            case SpreadVelocities:
                s.velocity = clampInt(static_cast<int>(mean + (s.velocity - mean) * 1.5), 0, 127);
                break;
            default:
                s.velocity = clampInt(static_cast<int>(mean + (s.velocity - mean) * 0.7), 1, 127);
                break;
            }
        }
    commitEdit(true);
}

void PolyStepSequencer::rampVelocities(bool falling)
{
    PolyPattern& p = m_patterns[m_editPattern];
    const bool whole = m_rectCount == 0;
    auto inRamp = [&](int l, int k) {
        return (p.lanes[l].steps[k].flags & 1) && (whole || stepSelected(l, k));
    };
    int n = 0;
    for (int k = 0; k < NumSteps; ++k)
        for (int l = 0; l < NumLanes; ++l)
            n += inRamp(l, k);
    if (n == 0)
        return;
    beginUndoStep(m_editPattern);
    int i = 0;
    for (int k = 0; k < NumSteps; ++k)
        for (int l = 0; l < NumLanes; ++l) {
            if (!inRamp(l, k))
                continue;
            ++i;
            const double step = 126.0 * i / n;
            p.lanes[l].steps[k].velocity = static_cast<int>(falling ? 127.0 - step : 1.0 + step);
        }
    commitEdit(true);
}

void PolyStepSequencer::touchDown(int x, int y)
{
    PolyPattern& p = m_patterns[m_editPattern];
    beginUndoStep(m_editPattern);
    m_touchX = x;
    m_touchY = y;
    m_dragged = false;
    m_switchedOn = false;
    m_cursorStep = -8;
    if (x > 399) {
        // The lane-header column scrolls the lanes.
        if (y >= 142)
            setParameterValue(71, (m_viewLane + 1 > 6 ? 6 : m_viewLane + 1) / 6.0f);
        else if (y < 10)
            setParameterValue(71, (m_viewLane - 1 < 0 ? 0 : m_viewLane - 1) / 6.0f);
        return;
    }
    if (x < 0 || y < 1)
        return;
    const int lane = m_viewLane + (y - 1) / 26;
    if (lane < 0 || lane >= NumLanes)
        return;
    PolyLane& l = p.lanes[lane];
    const bool triplet = l.stepLength != 0.125f;
    const int width = triplet ? 67 : 50;
    const int stepsPerBar = triplet ? 24 : 32;
    const int cell = x * 2 / width;
    const int inCell = (x * 2) % width;
    int step = cell * 2 + m_viewBar * stepsPerBar;
    // Outside the cell's centre zone the touch means the in-between step on that side.
    const int zoneLow = triplet ? 10 : 7;
    const int zoneHigh = triplet ? 28 * 67 / 36 : 43;
    if (inCell < zoneLow)
        step -= 1;
    else if (inCell > zoneHigh)
        step += 1;
    if (step < 0 || step >= NumSteps)
        return;
    m_cursorLane = lane;
    m_cursorStep = step;
    PolyStep& s = l.steps[step];
    if (!(s.flags & 1)) {
        s.flags |= 1;
        if (s.velocity == 0)
            s.velocity = m_padVelocity;
        m_switchedOn = true;
        commitEdit(false);
    }
    m_captured = s;
}

void PolyStepSequencer::dragHorizontal(int x)
{
    if (m_cursorStep < 0 || m_cursorStep >= NumSteps || m_viewPage != 1 || (m_cursorStep & 1))
        return;
    m_dragged = true;
    PolyLane& l = m_patterns[m_editPattern].lanes[m_cursorLane];
    const int i = m_cursorStep;
    float t = m_captured.timing + (x - m_touchX) * 0.01f;
    l.steps[i].timing = t < -0.5f ? -0.5f : t > 0.5f ? 0.5f : t;
    auto mean = [&](int odd) {
        const int before = (odd + NumSteps - 1) % NumSteps;
        const int after = (odd + 1) % NumSteps;
        l.steps[odd].timing = (l.steps[before].timing + l.steps[after].timing) * 0.5f;
    };
    mean((i + 1) % NumSteps);
    mean((i + NumSteps - 1) % NumSteps);
    commitEdit(false);
}

void PolyStepSequencer::dragVertical(int y)
{
    if (m_cursorStep < 0 || m_cursorStep >= NumSteps)
        return;
    m_dragged = true;
    PolyStep& s = m_patterns[m_editPattern].lanes[m_cursorLane].steps[m_cursorStep];
    const float dy = static_cast<float>(m_touchY - y);
    auto limit = [](float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; };
    switch (m_viewPage) {
    case 0:
        s.velocity = static_cast<int32_t>(
            limit(m_captured.velocity + dy * (m_fineAdjust ? 0.5f : 2.0f), 0.0f, 127.0f));
        break;
    case 2:
        s.decay = limit(m_captured.decay + dy * (m_fineAdjust ? 0.005f : 0.02f), 0.0f, 1.0f);
        break;
    case 3:
        s.filter = limit(m_captured.filter + dy * (m_fineAdjust ? 0.005f : 0.02f), 0.0f, 1.0f);
        break;
    case 4:
        s.pitch = limit(m_captured.pitch + dy * (m_fineAdjust ? 0.01f : 0.04f), -1.0f, 1.0f);
        break;
    case 5:
        s.pan = limit(m_captured.pan + dy * (m_fineAdjust ? 0.01f : 0.04f), -1.0f, 1.0f);
        break;
    default:
        return;
    }
    commitEdit(false);
}

void PolyStepSequencer::touchUp()
{
    if (m_cursorStep >= 0 && m_cursorStep < NumSteps && !m_dragged && !m_switchedOn) {
        PolyStep& s = m_patterns[m_editPattern].lanes[m_cursorLane].steps[m_cursorStep];
        s.flags &= ~1;
    }
    commitEdit(true);
    m_cursorStep = -8;
    m_fineAdjust = false;
    m_dragged = false;
    m_switchedOn = false;
}

void PolyStepSequencer::quantiseOddSteps()
{
    for (int p = 0; p < NumPatterns; ++p) {
        for (auto& lane : m_patterns[p].lanes) {
            if (!lane.active)
                continue;
            bool oddLeft = false;
            for (int i = 1; i < NumSteps; i += 2) {
                PolyStep& odd = lane.steps[i];
                if (!(odd.flags & 1))
                    continue;
                const float position = i + odd.timing;
                const float fraction = position - std::floor(position);
                const int target = fraction > 0.5f ? i - 1 : (i + 1) % NumSteps;
                if (lane.steps[target].flags & 1) {
                    oddLeft = true;
                    continue;
                }
                lane.steps[target] = odd;
                odd = DefaultStep;
            }
            for (auto& step : lane.steps)
                step.timing = 0.0f;
            lane.fineSteps = oddLeft ? 1 : 0;
        }
    }
    m_restartRequest.store(true);
}

int PolyStepSequencer::hitsInLoop(const PolyLane& lane)
{
    int n = 0;
    for (int k = clampInt(lane.loopStart, 0, NumSteps); k < clampInt(lane.loopEnd, 0, NumSteps); ++k)
        n += lane.steps[k].flags & 1;
    return n;
}

void PolyStepSequencer::laneFeatures(const PolyLane& lane, float* out)
{
    // Density of hits, metric weight of their places, and how loud the hits on and off the
    // beat are.
    const int start = clampInt(lane.loopStart, 0, NumSteps), end = clampInt(lane.loopEnd, 0, NumSteps);
    const int perBeat = lane.stepLength == 0.125f ? 8 : 6;
    int hits = 0;
    double weight = 0.0, on = 0.0, off = 0.0;
    int onCount = 0, offCount = 0;
    for (int k = start; k < end; ++k) {
        const PolyStep& s = lane.steps[k];
        if (!(s.flags & 1))
            continue;
        ++hits;
        const int b = k % perBeat;
        const double w = b == 0 ? 1.0 : (perBeat % 2 == 0 && b == perBeat / 2) ? 0.5 : 0.25;
        weight += w;
        if (b == 0) {
            on += s.velocity / 127.0;
            ++onCount;
        } else {
            off += s.velocity / 127.0;
            ++offCount;
        }
    }
    const int steps = end > start ? end - start : 1;
    out[0] = static_cast<float>(hits) / steps;
    out[1] = hits ? static_cast<float>(weight / hits) : 0.0f;
    out[2] = onCount ? static_cast<float>(on / onCount) : 0.0f;
    out[3] = offCount ? static_cast<float>(off / offCount) : 0.0f;
}

float PolyStepSequencer::gaussianRandom(float scale)
{
    return x7GaussianRandom(scale);
}

void PolyStepSequencer::pickGrooveLane(PolyLane& out, const float* f, bool triplet, float spread) const
{
    int order[GrooveLanes];
    float distance[GrooveLanes];
    const int base = triplet ? GrooveLanes : 0;
    for (int i = 0; i < GrooveLanes; ++i) {
        order[i] = i;
        distance[i] = 0.0f;
        for (int j = 0; j < 4; ++j) {
            const float d = m_grooveFeatures[base + i][j] - f[j];
            distance[i] += d * d;
        }
    }
    std::stable_sort(order, order + GrooveLanes, [&](int a, int b) { return distance[a] < distance[b]; });
    const int k = clampInt(static_cast<int>(spread * GrooveLanes * gaussianRandom(0.3f)), 0, GrooveLanes - 1);
    out = m_grooveLanes[base + order[k]];
}

void PolyStepSequencer::reorderRhythm()
{
    PolyPattern& p = m_patterns[m_editPattern];
    const float D = getParameterValue(72) > 0.5f ? 0.6f : 0.03f;
    const bool levels = getParameterValue(74) > 0.5f;
    const float a1 = 0.1f + 0.9f * D, a2 = 0.4f + 0.6f * D, a3 = 0.2f + 0.8f * D, Q = 0.1f + 0.7f * D;
    auto uniform = [] { return x7RandomUnit(); };
    auto mix = [&](PolyLane& w, const PolyLane& src, float x, int start, int end) {
        for (int k = start; k < end; ++k) {
            PolyStep& t = w.steps[k];
            const PolyStep& s = src.steps[k];
            const bool wOn = t.flags & 1, sOn = s.flags & 1;
            const float v = levels ? (1.0f - x) * (wOn ? t.velocity : 0) + x * (sOn ? s.velocity : 0)
                                   : static_cast<float>(wOn   ? t.velocity
                                                        : sOn ? s.velocity
                                                              : 0);
            if (v > 1.0f) {
                t.flags = wOn ? t.flags : 1;
                t.velocity = static_cast<int32_t>(v);
            } else {
                t.flags = 0;
                t.velocity = 100;
            }
        }
    };
    for (auto& lane : p.lanes) {
        const int start = clampInt(lane.loopStart, 0, NumSteps), end = clampInt(lane.loopEnd, 0, NumSteps);
        if (!lane.active || start >= end)
            continue;
        int n = 0;
        double sum = 0.0;
        for (int k = start; k < end; ++k)
            if (lane.steps[k].flags & 1) {
                ++n;
                sum += lane.steps[k].velocity;
            }
        if (n == 0)
            continue;
        const double M = sum / n;
        const int m = n == 1 ? 0 : 2;
        const bool triplet = lane.stepLength != 0.125f;
        // Bounded: a lane that can never keep m hits keeps the last attempt.
        for (int attempt = 0; attempt < 32; ++attempt) {
            for (int k = start; k < end; ++k) {
                PolyStep& s = lane.steps[k];
                if (!(s.flags & 1))
                    s.flags = 0;
                else if (s.flags & 2)
                    s.flags = uniform() > 0.5f ? 3 : 1;
                else if (s.flags & 4)
                    s.flags = uniform() > 0.5f ? 5 : 1;
                else
                    s.flags = 1;
            }
            float f[4];
            laneFeatures(lane, f);
            PolyLane A, B, C;
            pickGrooveLane(A, f, triplet, a1);
            pickGrooveLane(B, f, triplet, a2);
            pickGrooveLane(C, f, triplet, a3);
            PolyLane W1 = lane;
            mix(W1, A, Q + (1.0f - Q) * uniform(), start, end);
            if (levels) {
                PolyLane W2 = lane;
                mix(W2, B, Q + (1.0f - Q) * uniform(), start, end);
                const float u = uniform();
                int b = 32 - hitsInLoop(W2);
                b = b <= 0 ? 1 : b > 6 ? b / 6 : b;
                for (int k = start; k < end; ++k) {
                    PolyStep& s = W1.steps[k];
                    if (!(s.flags & 1))
                        continue;
                    int y = 0;
                    for (int d = 0; d < NumSteps; ++d) {
                        if (k + d < NumSteps && (W2.steps[k + d].flags & 1)) {
                            y = W2.steps[k + d].velocity / (d / b + 1);
                            break;
                        }
                        if (k - d >= 0 && (W2.steps[k - d].flags & 1)) {
                            y = W2.steps[k - d].velocity / (d / b + 1);
                            break;
                        }
                    }
                    const float v = (1.0f - u) * s.velocity + u * y;
                    if (v > 1.0f) {
                        s.velocity = static_cast<int32_t>(v);
                    } else {
                        s.flags = 0;
                        s.velocity = 100;
                    }
                }
            }
            mix(W1, C, Q + (1.0f - Q) * uniform(), start, end);
            W1.loopStart = lane.loopStart;
            W1.loopEnd = lane.loopEnd;
            lane = W1;
            if (hitsInLoop(lane) >= m)
                break;
        }
        // The lane's loudness as before.
        int hits = 0;
        double now = 0.0;
        for (int k = start; k < end; ++k)
            if (lane.steps[k].flags & 1) {
                ++hits;
                now += lane.steps[k].velocity;
            }
        const double N = hits ? now / hits : 100.0;
        for (auto& s : lane.steps)
            if (s.flags & 1)
                s.velocity = clampInt(static_cast<int>(s.velocity * M / N), 1, 127);
    }
}

// ---- randomiser levels ----

void PolyStepSequencer::keepLaneLevels(PolyPattern& p, const PolyPattern& base) const
{
    auto meanOver = [](const PolyLane& lane, int from, int to, int& hits) {
        long sum = 0;
        hits = 0;
        for (int k = from; k < to; ++k)
            if (lane.steps[k].flags & 1) {
                sum += lane.steps[k].velocity;
                ++hits;
            }
        return hits > 0 ? double(sum) / hits : 100.0;
    };
    for (int l = 0; l < NumLanes; ++l) {
        PolyLane& lane = p.lanes[l];
        const int from = clampInt(lane.loopStart, 0, NumSteps), to = clampInt(lane.loopEnd, 0, NumSteps);
        int hits = 0;
        const double mean = meanOver(lane, from, to, hits);
        if (!lane.active || hits == 0)
            continue;
        // The lane's own base first, then any other base lane with the same hits.
        for (int i = 0; i < NumLanes; ++i) {
            const int o = i == 0 ? l : (i <= l ? i - 1 : i);
            const PolyLane& other = base.lanes[o];
            bool same = true;
            for (int k = from; k < to && same; ++k)
                same = ((lane.steps[k].flags ^ other.steps[k].flags) & 1) == 0;
            if (!same)
                continue;
            int otherHits = 0;
            const double ratio = meanOver(other, from, to, otherHits) / mean;
            for (auto& st : lane.steps)
                if (st.flags & 1)
                    st.velocity = clampInt(static_cast<int>(st.velocity * ratio), 1, 127);
            break;
        }
    }
}

// ---- pad display ----

const void* PolyStepSequencer::padDisplay(int& size)
{
    const PolyPattern& play = m_patterns[m_playPattern];
    const PolyPattern& edit = m_patterns[m_editPattern];
    for (int j = 0; j < 5; ++j) {
        const PolyLane& lane = play.lanes[j];
        const bool straight = lane.stepLength == 0.125f;
        const int per = straight ? 4 : 3;
        const int last = m_lastStep[j] > 0 ? m_lastStep[j] : 0;
        const int bar = last / (straight ? 32 : 24);
        for (int c = 0; c < 8; ++c) {
            // A column of the bar with a hit in it.
            const int first = (bar * 8 + c) * per;
            int cell = 0;
            for (int k = first; k < first + per && k < (straight ? NumSteps : 96); ++k)
                if (lane.steps[k].flags & 1)
                    cell = 2;
            m_padCells[j][c] = cell;
        }
        bool hits = false;
        for (const auto& st : edit.lanes[j].steps)
            hits = hits || (st.flags & 1);
        if (m_playing && m_nextStep[j] >= -1 && hits)
            m_padCells[j][(last / per) % 8] = 1;
    }
    size = sizeof m_padCells;
    return m_padCells;
}

// ---- Standard MIDI files ----

const void* PolyStepSequencer::exportMidi(int& size)
{
    const PolyPattern& p = m_patterns[m_playPattern];
    m_writer.begin("QM25 pattern", "QM25");
    const double bpm = streamInfo() && streamInfo()->tempo() > 0.0 ? streamInfo()->tempo() : 120.0;
    m_writer.tempo(bpm);
    m_writer.newTrack("DrumSequencer exported MIDI");
    int cursor[NumLanes];
    bool sounding[NumLanes] = {};
    for (int l = 0; l < NumLanes; ++l)
        cursor[l] = clampInt(p.lanes[l].loopStart, 0, NumSteps);
    double last = 0.0;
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
        if (best < 0)
            break;
        const PolyLane& lane = p.lanes[best];
        const PolyStep& st = lane.steps[cursor[best]];
        if ((st.flags & 1) && ((cursor[best] & 1) == 0 || lane.fineSteps)) {
            const double t = bestTime > 0.0 ? bestTime : 0.0;
            if (t > 0.0 && sounding[best]) {
                m_writer.advance(t - last);
                m_writer.noteOff(48 + best);
            } else if (t > last) {
                m_writer.advance(t - last);
            }
            m_writer.noteOn(48 + best, clampInt(st.velocity, 1, 127));
            sounding[best] = true;
            last = t > last ? t : last;
        }
        ++cursor[best];
    }
    const double q = last * 0.25;
    const double end = (q - std::trunc(q) > 0.1 ? std::trunc(q) + 1.0 : std::trunc(q)) * 4.0;
    bool first = true;
    for (int l = 0; l < NumLanes; ++l) {
        if (!sounding[l])
            continue;
        if (first && end > last)
            m_writer.advance(end - last);
        first = false;
        m_writer.noteOff(48 + l);
    }
    const uint8_t* file = m_writer.finish(size);
    if (!file || size <= 0) {
        size = 0;
        return nullptr;
    }
    return file;
}

bool PolyStepSequencer::importMidi(const uint8_t* image, int size, const char* path, bool everyPattern)
{
    X7MidiFile file;
    if (path) {
        if (!*path || !file.load(path))
            return false;
    } else {
        if (!image || size <= 0)
            return false;
        file = X7MidiFile(image, size);
    }
    file.mergeTracks();
    if (file.trackCount() == 0)
        return false; // not a MIDI file: the patterns stay
    const auto& events = file.track(0);
    PolyPattern& p = m_patterns[m_playPattern];
    newUndoStep();
    beginUndoStep(m_playPattern);
    for (auto& lane : p.lanes) {
        lane.stepLength = 0.125f;
        lane.fineSteps = 0;
        lane.active = 0;
        for (auto& st : lane.steps)
            st = DefaultStep;
    }
    // Pass 1: which lane each note goes to, the grid each lane votes for, the span.
    std::vector<int> laneOf;
    int vote[NumLanes] = {};
    double latest = 0.0;
    int mask = -1;
    for (const X7MidiFileEvent& e : events) {
        if (e.extra == X7MidiFile::MetaFlag || !std::isfinite(e.time))
            continue;
        const int kind = e.status & 0xF0;
        if (kind == 0xB0 && e.data1 == 119) {
            mask = e.data2;
            continue;
        }
        if (kind == 0x80) {
            latest = e.time > latest ? e.time : latest;
            continue;
        }
        if (kind != 0x90)
            continue;
        if (e.data2 == 0) {
            mask = -1;
            continue;
        }
        int lane = -1;
        if (mask < 0)
            lane = (e.data1 - 48 >= 0 && e.data1 - 48 < NumLanes) ? e.data1 - 48 : 0;
        else if (mask & 2)
            lane = 1;
        else if ((mask & 3) == 1)
            lane = 0;
        else if (mask & 4)
            lane = 2;
        else if (mask & 8)
            lane = 3;
        mask = -1;
        laneOf.push_back(lane);
        latest = e.time > latest ? e.time : latest;
        if (lane >= 0)
            vote[lane] += classifyStepGrid(e.time);
    }
    // Pass 2: the notes in order, each on the lane pass 1 gave it.
    std::vector<PlacedHit> hits;
    int n = 0;
    for (const X7MidiFileEvent& e : events) {
        if (e.extra == X7MidiFile::MetaFlag || !std::isfinite(e.time) || (e.status & 0xF0) != 0x90 ||
            e.data2 == 0)
            continue;
        const int which = n++;
        hits.push_back({e.time, which < int(laneOf.size()) ? laneOf[which] : -1, e.data2});
    }
    placeHits(m_playPattern, hits, vote, latest);
    applyLoop(m_playPattern);
    updateSimplifyThresholds(p);
    pushUndoStep(m_playPattern);
    if (everyPattern) {
        const int keep = m_editPattern;
        m_editPattern = m_playPattern;
        copyEditToAll();
        m_editPattern = keep;
    }
    restartIfPlaying();
    notifyTag("lnct");
    return true;
}

void PolyStepSequencer::copyEditToAll()
{
    const int from = m_editPattern;
    for (int q = 0; q < NumPatterns; ++q) {
        if (q == from)
            continue;
        m_patterns[q] = m_patterns[from];
        m_savedPatterns[q] = m_patterns[from];
        setParameterValue(16 + q, getParameterValue(16 + from));
        setParameterValue(28 + q, getParameterValue(28 + from));
        applyLoop(q);
        updateSimplifyThresholds(m_patterns[q]);
        m_history[q]->reset();
    }
}

// ---- foreign pattern files ----

namespace {

constexpr int kWorkArea = 1832448;
constexpr int kImportArea = 1810996;
constexpr int kPadStride = 4192;
constexpr int kPadHeader = 96;
constexpr int kPadEvent = 64;
constexpr int kPadEvents = (kPadStride - kPadHeader) / kPadEvent;
// The two versions of the format this reader knows.
constexpr uint32_t kForeignVersions[2] = {1, 2};
// Pads of the file onto lanes of the edit pattern.
constexpr int kPadToLane[12][2] = {{1, 3},  {7, 2},  {13, 1}, {19, 0},  {2, 7},  {8, 6},
                                   {14, 5}, {20, 4}, {4, 11}, {10, 10}, {16, 9}, {22, 8}};

uint32_t readBig(const uint8_t* at)
{
    return (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | uint32_t(at[3]);
}

uint32_t readWord(const uint8_t* at, bool swap)
{
    uint32_t v;
    std::memcpy(&v, at, 4);
    return swap ? ((v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24)) : v;
}

} // namespace

bool PolyStepSequencer::importForeignFile(const char* path)
{
    std::unique_ptr<X7File> f(path && *path ? x7OpenFile(path, 0) : nullptr);
    if (!f)
        return false;
    const int64_t fileSize = f->size();
    if (fileSize < 64 || fileSize > (int64_t(1) << 30))
        return false;
    std::vector<uint8_t> file(static_cast<std::size_t>(fileSize));
    if (f->read(file.data(), fileSize) != fileSize)
        return false;
    // Find the pattern chunk before anything changes: a walk that stops advancing or leaves
    // the file finds nothing.
    const std::size_t end = file.size();
    std::size_t at = 0, found = end;
    while (at + 24 <= end) {
        const uint32_t chunk = readBig(&file[at]);
        if (std::memcmp(&file[at + 20], "Zedu", 4) == 0) {
            found = at;
            break;
        }
        if (chunk == 0 || chunk > end - at)
            break;
        at += chunk;
    }
    if (found == end || found + 64 > end)
        return false;
    const bool swap = readWord(&file[found + 56], false) != 0;
    const uint32_t version = readWord(&file[found + 60], swap);
    if (version != kForeignVersions[0] && version != kForeignVersions[1])
        return false;

    // The data from byte 56, at most the work area, unpacked into pad blocks.
    const std::size_t dataSize = std::min<std::size_t>(end - (found + 56), kWorkArea);
    std::vector<uint8_t> work(file.begin() + std::ptrdiff_t(found + 56),
                              file.begin() + std::ptrdiff_t(found + 56 + dataSize));
    std::vector<uint8_t> area(kImportArea, 0);
    std::size_t read = 8; // the byte-order and version words
    for (std::size_t block = 0; (block + 1) * kPadStride <= area.size(); ++block) {
        if (read + kPadHeader > work.size())
            break;
        const uint32_t declared = readWord(&work[read + 12], swap);
        const std::size_t present = (work.size() - read - kPadHeader) / kPadEvent;
        const std::size_t n = std::min<std::size_t>({declared, std::size_t(kPadEvents), present});
        uint8_t* out = &area[block * kPadStride];
        for (int w = 0; w < kPadHeader / 4; ++w) {
            const uint32_t v = readWord(&work[read + 4 * std::size_t(w)], swap);
            std::memcpy(out + 4 * w, &v, 4);
        }
        const uint32_t count = static_cast<uint32_t>(n);
        std::memcpy(out + 12, &count, 4);
        for (std::size_t e = 0; e < n; ++e)
            for (int w = 0; w < kPadEvent / 4; ++w) {
                const uint32_t v =
                    readWord(&work[read + kPadHeader + e * kPadEvent + 4 * std::size_t(w)], swap);
                std::memcpy(out + kPadHeader + e * kPadEvent + 4 * std::size_t(w), &v, 4);
            }
        // The next block follows the events the file declared, when they are there.
        const std::size_t span = kPadHeader + std::size_t(std::min<uint64_t>(declared, present)) * kPadEvent;
        read += span;
    }

    // The import proceeds: now the patterns are cleared.
    m_stopRequest.store(true);
    newUndoStep();
    for (int q = 0; q < NumPatterns; ++q) {
        beginUndoStep(q); // undo brings them back
        emptyPattern(m_patterns[q], 8.0f, 64);
    }
    PolyPattern& p = m_patterns[m_editPattern];
    double longest = 4.0;
    for (const auto& map : kPadToLane) {
        const uint8_t* pad = &area[std::size_t(map[0]) * kPadStride];
        uint32_t n;
        std::memcpy(&n, pad + 12, 4);
        PolyLane& lane = p.lanes[map[1]];
        for (uint32_t e = 0; e < n; ++e) {
            // An event: its position in beats and its velocity.
            float beat;
            int32_t velocity;
            std::memcpy(&beat, pad + kPadHeader + e * kPadEvent, 4);
            std::memcpy(&velocity, pad + kPadHeader + e * kPadEvent + 4, 4);
            if (!(beat >= 0.0f && beat < 16.0f))
                continue;
            const int k = static_cast<int>(beat / lane.stepLength + 0.5f);
            if (k >= NumSteps)
                continue;
            lane.steps[k].flags |= 1;
            lane.steps[k].velocity = clampInt(velocity, 1, 127);
            lane.steps[k].timing = static_cast<float>((beat - k * lane.stepLength) / lane.stepLength);
            if (k & 1)
                lane.fineSteps = 1;
            lane.active = 1;
            longest = std::max(longest, 4.0 * std::ceil((beat + 0.001) / 4.0));
        }
    }
    setParameterValue(16 + m_editPattern, 0.0f);
    setParameterValue(28 + m_editPattern, static_cast<float>(std::min(longest, 16.0) / 16.0));
    applyLoop(m_editPattern);
    updateSimplifyThresholds(p);
    // Every emptied pattern holds its result too, so that its undo returns what it was.
    for (int q = 0; q < NumPatterns; ++q)
        pushUndoStep(q);
    notifyTag("lnct");
    return true;
}

// ---- step views ----

namespace {

constexpr int kRowHeight = 26;
constexpr int kStraightCell = 25;
constexpr double kTripletCell = 33.4;

// Where the cell of a step pair starts on the row, and how many steps a bar holds.
int cellX(int pair, bool straight)
{
    return straight ? pair * kStraightCell : static_cast<int>(pair * kTripletCell);
}

} // namespace

void PolyStepSequencer::buildGridSprites()
{
    const PolyPattern& p = m_patterns[m_editPattern];
    const int so = m_skinOffset;
    int used = 0;
    auto add = [&](int x0, int y0, int x1, int y1, int x, int y) {
        if (used < GridSprites - 1)
            m_gridSprites[used++] = {so + x0, y0, so + x1, y1, x, y};
    };
    for (int m = 0; m < 6; ++m) {
        const int l = m_viewLane + m;
        if (l >= NumLanes)
            break;
        const PolyLane& lane = p.lanes[l];
        const bool straight = lane.stepLength == 0.125f;
        const int w = straight ? 32 : 24;
        const int y = m * kRowHeight;
        for (int pair = 0; pair < w / 2; ++pair) {
            const int k = m_viewBar * w + 2 * pair;
            if (k >= NumSteps)
                break;
            const int x = cellX(pair, straight);
            const PolyStep& st = lane.steps[k];
            const bool inLoop = k >= lane.loopStart && k < lane.loopEnd;
            const bool on = (st.flags & 1) != 0;
            // The cell: off, on, outside the loop (dimmed), or a hit Simplify mutes (faded).
            if (!inLoop)
                add(on ? 25 : 0, 300, on ? 50 : 25, 326, x, y);
            else if (on && !passesSimplify(p, l, k))
                add(25, 326, 50, 352, x, y);
            else
                add(on ? 25 : 0, 0, on ? 50 : 25, 26, x, y);
            const PolyStep& odd = lane.steps[k + 1];
            if (lane.fineSteps && (odd.flags & 1))
                add(50, 0, 55, 26, x + (straight ? 20 : 25), y);
            if (!on)
                continue;
            // The shown page's value: a bar for levels, an offset mark for signed values.
            switch (m_viewPage) {
            case 0: {
                const int length = st.velocity * 19 / 127;
                add(60, 0, 60 + length, 3, x + 3, y + 22);
                break;
            }
            case 1:
                add(80, 0, 82, 3, x + 11 + static_cast<int>(st.timing * 18.0f), y + 22);
                break;
            case 2:
                add(60, 0, 60 + static_cast<int>(st.decay * 19.0f), 3, x + 3, y + 22);
                break;
            case 3:
                add(60, 0, 60 + static_cast<int>(st.filter * 19.0f), 3, x + 3, y + 22);
                break;
            case 4:
                add(80, 0, 82, 3, x + 11 + static_cast<int>(st.pitch * 18.0f), y + 22);
                break;
            case 5:
                add(80, 0, 82, 3, x + 11 + static_cast<int>(st.pan * 18.0f), y + 22);
                break;
            default:
                break;
            }
        }
    }
    m_gridSprites[used] = {-1, 0, 0, 0, 0, 0};
}

void PolyStepSequencer::buildMarkerSprites()
{
    // The loop range of each shown lane inside the shown bar.
    const PolyPattern& p = m_patterns[m_editPattern];
    const int so = m_skinOffset;
    int used = 0;
    for (int m = 0; m < 6; ++m) {
        const int l = m_viewLane + m;
        if (l >= NumLanes)
            break;
        const PolyLane& lane = p.lanes[l];
        const bool straight = lane.stepLength == 0.125f;
        const int w = straight ? 32 : 24;
        const int from = m_viewBar * w;
        if (lane.loopStart >= from && lane.loopStart < from + w)
            m_markerSprites[used++] = {
                so + 100, 0, so + 103, 26, cellX((lane.loopStart - from) / 2, straight), m * kRowHeight};
        if (lane.loopEnd > from && lane.loopEnd <= from + w)
            m_markerSprites[used++] = {
                so + 103,      0, so + 106, 26, cellX((lane.loopEnd - from + 1) / 2, straight) - 3,
                m * kRowHeight};
    }
    m_markerSprites[used] = {-1, 0, 0, 0, 0, 0};
}

void PolyStepSequencer::buildPlayheadSprites()
{
    int used = 0;
    const int so = m_skinOffset;
    if (m_playing && m_viewPage <= 5 && m_editPattern == m_playPattern) {
        const PolyPattern& p = m_patterns[m_playPattern];
        for (int m = 0; m < 6; ++m) {
            const int l = m_viewLane + m;
            if (l >= NumLanes)
                break;
            const PolyLane& lane = p.lanes[l];
            int s = m_lastStep[l];
            if (!lane.active || s < 0)
                continue;
            if ((s & 1) && !lane.fineSteps)
                --s;
            const bool straight = lane.stepLength == 0.125f;
            const int w = straight ? 32 : 24;
            if (s < m_viewBar * w || s >= (m_viewBar + 1) * w)
                continue;
            const int x = cellX((s - m_viewBar * w) / 2, straight);
            if (m_viewPage == 1)
                m_playheadSprites[used++] = {so + 73, 237, so + 94, 251, x + 4, m * kRowHeight + 9};
            else if ((s & 1) == 0)
                m_playheadSprites[used++] = {so + 80, 258, so + 93, 283, x + 3, m * kRowHeight + 2};
            else
                m_playheadSprites[used++] = {so + 94,           258, so + 99, 283, x + (straight ? 20 : 25),
                                             m * kRowHeight + 2};
        }
    }
    m_playheadSprites[used] = {-1, 0, 0, 0, 0, 0};
}

void PolyStepSequencer::placeHits(int index, const std::vector<PlacedHit>& hits, const int* votes,
                                  double latest)
{
    PolyPattern& p = m_patterns[index];
    double earliest = -1.0;
    int notes[NumLanes] = {};
    for (const PlacedHit& h : hits) {
        if (earliest < 0.0 || h.time < earliest)
            earliest = h.time;
        if (h.lane >= 0 && h.lane < NumLanes)
            ++notes[h.lane];
    }
    const double shift = earliest > 0.0 ? std::floor(earliest / m_beatsPerBar) * m_beatsPerBar : 0.0;
    double length = hits.empty() ? 4.0 : 4.0 * std::ceil((latest - shift) / 4.0);
    length = length < 4.0 ? 4.0 : length > 16.0 ? 16.0 : length;
    for (int l = 0; l < NumLanes; ++l) {
        if (votes[l] > 0)
            p.lanes[l].stepLength = kTripletStep;
        if (notes[l] > 0)
            p.lanes[l].active = 1;
    }
    setParameterValue(16 + index, 0.0f);
    setParameterValue(28 + index, static_cast<float>(length / 16.0));
    // With as many trigger records as hits, each hit takes its record's sound settings.
    const bool matched = m_recordCount > 0 && int(hits.size()) == m_recordCount;
    for (std::size_t which = 0; which < hits.size(); ++which) {
        const PlacedHit& h = hits[which];
        if (h.lane < 0 || h.lane >= NumLanes)
            continue;
        PolyLane& lane = p.lanes[h.lane];
        const double g = lane.stepLength;
        const int k = static_cast<int>((h.time - shift + g / 2.0) / g);
        if (k < 0 || k >= NumSteps)
            continue;
        PolyStep& st = lane.steps[k];
        st.flags |= 1;
        st.velocity = clampInt(h.velocity, 1, 127);
        st.timing = static_cast<float>((h.time - shift - k * g) / g);
        if (k & 1)
            lane.fineSteps = 1;
        if (matched) {
            float record[11];
            std::memcpy(record, m_records[which], sizeof record);
            auto unit = [](float v, float lo, float fallback) {
                return std::isfinite(v) ? (v < lo ? lo : v > 1.0f ? 1.0f : v) : fallback;
            };
            st.pitch = unit(record[0], -1.0f, 0.0f);
            st.decay = unit(record[1], 0.0f, 1.0f);
            st.filter = unit(record[2], 0.0f, 1.0f);
            st.pan = unit(record[4], -1.0f, 0.0f);
        }
    }
}

bool PolyStepSequencer::importLoop(const char* path, bool everyPattern)
{
    m_randomSnapshotTaken = false;
    X7ContentCache* cache = m_contentCache ? m_contentCache : m_patch ? m_patch->contentCache() : nullptr;
    X7ContentItem* item = cache && path && *path ? content::load(cache, path, true, false) : nullptr;
    Sample* s = item && item->isSample ? static_cast<Sample*>(item) : nullptr;
    if (!s || !s->data || s->frames <= 0 || s->channels <= 0 || s->sampleRate <= 0.0f ||
        (s->bitDepth != 16 && s->bitDepth != 32)) {
        if (item)
            X7ContentItem::release(item);
        return false; // not a sample: the patterns stay
    }
    auto* analysis = dynamic_cast<BeatAnalysis*>(s->findMetadata(0x42337461)); // 'B3ta'
    if (!analysis) {
        const std::vector<float> mono = mixToMono(s->data, s->bitDepth, s->channels, s->frames);
        analysis = new BeatAnalysis(mono.data(), *s, s->metadata, false);
        s->metadata = analysis;
    }
    const int count = analysis->sliceCount < 128 ? analysis->sliceCount : 128;
    if (count < 1 || int(analysis->slices.size()) < count) {
        X7ContentItem::release(item);
        return false;
    }
    // Slice positions in beats: at the sample's own tempo, else the analysed one, else the
    // stream's.
    double tempo = s->tempo > 0.0f ? s->tempo : analysis->tempo > 0.0f ? analysis->tempo : 0.0;
    if (!(tempo > 0.0) && streamInfo())
        tempo = streamInfo()->tempo();
    if (!(tempo > 0.0))
        tempo = 120.0;
    PolyPattern& p = m_patterns[m_editPattern];
    newUndoStep();
    beginUndoStep(m_editPattern);
    for (auto& lane : p.lanes) {
        lane.stepLength = 0.125f;
        lane.fineSteps = 0;
        lane.active = 0;
        for (auto& st : lane.steps)
            st = DefaultStep;
    }
    std::vector<PlacedHit> hits;
    int votes[NumLanes] = {};
    double latest = 0.0;
    for (int i = 0; i < count; ++i) {
        const BeatSliceEntry& slice = analysis->slices[static_cast<std::size_t>(i)];
        const double time = slice.start * tempo / (double(s->sampleRate) * 60.0);
        if (!(time >= 0.0) || time >= 16.0)
            continue;
        const int c = slice.flags;
        int lane = 0;
        if (count > 1) {
            if (c & 2)
                lane = 1;
            else if ((c & 3) == 1)
                lane = 0;
            else if (c & 8)
                lane = 3;
            else if (c & 4)
                lane = 2;
            else if (c == 0)
                lane = -1; // too quiet to be a hit
        }
        hits.push_back({time, lane, 100});
        if (lane >= 0)
            votes[lane] += classifyStepGrid(time);
        latest = time > latest ? time : latest;
    }
    placeHits(m_editPattern, hits, votes, latest);
    applyLoop(m_editPattern);
    updateSimplifyThresholds(p);
    pushUndoStep(m_editPattern);
    if (everyPattern)
        copyEditToAll();
    restartIfPlaying();
    notifyTag("lnct");
    X7ContentItem::release(item);
    return true;
}
