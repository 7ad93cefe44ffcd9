/*
 * Turns pad notes into notes for one or four risers, renders the risers and mixes them with a
 * shared delay and reverb into the output. The child units are found by their position in the
 * patch, so bindChildren has to run before stored values can reach them; setStreamInfo binds first
 * and then replays each row. The control side leaves notes in a locked queue and a reset in an
 * atomic flag, and process picks both up at the start of a block. In the other direction,
 * forwardToObserver asks the risers for their state and stores it in this part's own rows.
 */
#include "dsp/units/dj/DJRiser.h"

#include "dsp/units/dj/Drop.h"
#include "dsp/units/dj/RiserSynth.h"
#include "dsp/content/ContentLoading.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/patch/X7File.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/blocks/ExpBlend.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

// The order of the parts matters: bindChildren takes the riser, drop, delay and reverb from
// positions 1 to 4, behind the DJRiser part itself.
const char DJRiser::PatchXml[] =
    "<?xml version='1.0'?><X7Patch><LevelTrim>0.32</LevelTrim><X7Part id='DJRiser' Type='DJRiser'  "
    "Children='4' /><X7Part id='Riser1' Type='RiserSynth'/><X7Part id='Drop1' Type='Drop'/><X7Part "
    "id='Delay' Type='VacuumDelay'/><X7Part id='Reverb' Type='StereoReverb'/></X7Patch>";

namespace {

// Guards the folder below, which all instances share.
std::mutex g_folderMutex;
// Ends in a slash because loadNoiseSamples appends the bare file name.
std::string g_noiseFolder = "/vfs:/RiserNoises/";

// Riser parameters the part forwards.
constexpr int RiserInverted = 100;
constexpr int RiserChordMode = 94;
constexpr int RiserPumperRate = 96;
constexpr int RiserPumperDepth = 97;
constexpr int RiserTuneMode = 114;
constexpr int RiserKeyAndScale = 115;

// Rows of the reverb and delay units, which this part holds as plain wzDSP pointers and so
// addresses by number.
constexpr int ReverbRTimeMain = 3;
constexpr int DelayModeRow = 0;
constexpr int DelayTimeRow = 2;
constexpr int DelayFeedbackRow = 3;

// Shapes a send amount into a gain: a blended amount of 0.5 feeds a quarter of the signal.
float squared(float x)
{
    return x * x;
}

} // namespace

// Takes effect with the next Setup chunk; samples already loaded stay in use until then.
void DJRiser::setNoiseFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    g_noiseFolder = folder;
}

// Returns a copy, so the caller can go on using it after the lock is gone.
std::string DJRiser::noiseFolder()
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    return g_noiseFolder;
}

DJRiser::DJRiser(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPart(parent, streamInfo)
{
    // The engine reads the noise samples and presets through Qt, so "vfs:" paths resolve.
    x7SetFileOpenHook(&X7File_QT::open);
    // 36 is the note of speed step 1 (24 + 12 * 1) and stands until the replay below reaches the
    // Speed rows. A last note of -1 means that the pad has not sent one yet.
    for (int i = 0; i < 12; ++i) {
        m_speedNotes[i].store(36, std::memory_order_relaxed);
        m_lastNotes[i] = -1;
    }
    for (auto& l : m_levels)
        l.store(0.0f, std::memory_order_relaxed);
    installUnitTable(*this, UnitTables::DJRiser);
    // No child is bound at this point, so the replay sets just the part's own derived state: speed
    // notes, levels and the pumper switch.
    for (int i = 0; i < totalCount(); ++i)
        setParameterValue(i, value(i));
}

DJRiser::~DJRiser()
{
    // Nothing renders any more: the samples can go straight back.
    for (Sample*& s : m_noiseSamples) {
        if (s)
            X7ContentItem::release(s);
        s = nullptr;
    }
    // A sample moves to this list when its slot is refilled, so it is in one place or the other
    // and gets released once.
    for (Sample* s : m_retiredSamples)
        X7ContentItem::release(s);
}

// Chooses the layout from m_riserCount: with four risers they sit at 1 to 4, their drops at 5 to
// 8, the delay at 9 and the reverb at 10. Without a patch every pointer becomes null. It only
// finds the units and links the drops; stored values have to be replayed afterwards.
void DJRiser::bindChildren()
{
    X7Patch* p = patch();
    auto at = [&](int i) -> wzDSP* { return p ? p->partUnit(i) : nullptr; };
    // Clears all four slots, since the single layout refills only the first.
    for (int k = 0; k < MaxRisers; ++k) {
        m_risers[k] = nullptr;
        m_drops[k] = nullptr;
    }
    if (m_riserCount == 4) {
        for (int k = 0; k < 4; ++k) {
            // The cast gives null for a missing part or one of another type, and the other methods
            // skip such a slot.
            m_risers[k] = dynamic_cast<RiserSynth*>(at(k + 1));
            m_drops[k] = dynamic_cast<Drop*>(at(k + 5));
            if (m_risers[k])
                m_risers[k]->setDropLink(m_drops[k]);
        }
        m_delay = at(9);
        m_reverb = at(10);
    } else {
        m_risers[0] = dynamic_cast<RiserSynth*>(at(1));
        m_drops[0] = dynamic_cast<Drop*>(at(2));
        if (m_risers[0])
            m_risers[0]->setDropLink(m_drops[0]);
        m_delay = at(3);
        m_reverb = at(4);
    }
}

// Reads the stored value instead of taking one, so the base class must have stored it before this
// is called. Rows without a counterpart in a child fall through to the default and do nothing.
void DJRiser::applyToChildren(int index)
{
    const float x = value(index);
    // Each direction row belongs to one riser; the riser rows further down go to all of them.
    if (index >= Direction1 && index < Direction1 + 4) {
        if (RiserSynth* r = m_risers[index - Direction1])
            r->setParameterValue(RiserInverted, x);
        return;
    }
    auto everyRiser = [&](int p, float v) {
        for (RiserSynth* r : m_risers)
            if (r)
                r->setParameterValue(p, v);
    };
    switch (index) {
    case ReverbTime:
        if (m_reverb)
            m_reverb->setParameterValue(ReverbRTimeMain, x);
        break;
    case DelayFeedback:
        if (m_delay)
            m_delay->setParameterValue(DelayFeedbackRow, x);
        break;
    case DelayTime:
        if (m_delay)
            m_delay->setParameterValue(DelayTimeRow, x);
        break;
    case DelayPingPong:
        if (m_delay)
            m_delay->setParameterValue(DelayModeRow, x);
        break;
    case PumperOn:
        // Switching off sends depth 0 but leaves the stored depth alone. With a depth of 0.6, off
        // sends 0 and on sends 0.6 again.
        m_pumperOn = x > 0.5f;
        applyToChildren(PumperDepth);
        break;
    case PumperDepth:
        everyRiser(RiserPumperDepth, m_pumperOn ? x : 0.0f);
        break;
    case PumperRate:
        everyRiser(RiserPumperRate, x);
        break;
    case ChordType:
        everyRiser(RiserChordMode, x);
        break;
    case TuneMode:
        everyRiser(RiserTuneMode, x);
        break;
    case KeyAndScale:
        everyRiser(RiserKeyAndScale, x);
        break;
    default:
        break;
    }
}

// Stores first and reads the value back, so derived state and children get what the base class
// kept, not the raw argument.
void DJRiser::setParameterValue(int index, float v)
{
    if (index < 0 || index >= totalCount())
        return;
    wzDSP::setParameterValue(index, v);
    const float x = value(index);
    if (index >= Speed11 && index < Speed11 + 12) {
        const wzParameterDescription* row = parameterInfo(index);
        // A row without a type counts as step 0.
        const int step = row && row->type ? row->type->toIndex(x) : 0;
        // One octave per step: step 0 gives note 24, step 1 gives 36, step 2 gives 48. A note that
        // is already sounding is not touched; process compares it with the new one at the next
        // press.
        m_speedNotes[index - Speed11].store(24 + 12 * step, std::memory_order_relaxed);
    } else if (index >= Level1 && index < Level1 + 4) {
        // Square law with a top gain of 4.5: a value of 0.5 gives 1.125 and 1.0 gives 4.5.
        m_levels[index - Level1].store(4.5f * x * x, std::memory_order_relaxed);
    } else {
        applyToChildren(index);
    }
}

// All or nothing: the samples gather in a local array, and one failure releases them and leaves
// the current set in place. Without a cache the first file already fails.
bool DJRiser::loadNoiseSamples()
{
    const std::string folder = noiseFolder();
    Sample* fresh[NoiseCount] = {};
    auto dropFresh = [&]() {
        for (Sample* s : fresh)
            if (s)
                X7ContentItem::release(s);
    };
    // File numbers start at 1 and have two digits, Noise01.wav to Noise14.wav, while the slots
    // start at 0.
    for (int n = 1; n <= NoiseCount; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "Noise%02d.wav", n);
        const std::string path = folder + name;
        X7ContentItem* item = m_cache ? content::load(m_cache, path.c_str(), false, false) : nullptr;
        Sample* s = item && item->isSample ? static_cast<Sample*>(item) : nullptr;
        if (!s || !s->data || s->frames <= 0 || s->channels <= 0) {
            // The rejected item is not in the local array yet, so dropFresh would miss it.
            if (item)
                X7ContentItem::release(item);
            dropFresh();
            return false;
        }
        if (s->bitDepth == 16) {
            // Counted in 64 bits because frames times channels can exceed a 32-bit product.
            const int64_t count = int64_t(s->frames) * s->channels;
            auto* floats = new float[size_t(count)];
            const int16_t* in = s->int16Data();
            // Scales to the range from -1 up to just below 1: -32768 becomes -1.0 and 16384
            // becomes 0.5.
            for (int64_t i = 0; i < count; ++i)
                floats[i] = float(in[i]) * (1.0f / 32768.0f);
            s->setData(reinterpret_cast<uint8_t*>(floats), int32_t(count * 4));
            // Has to change together with the data, or the next reader of bitDepth would take the
            // floats for 16-bit integers.
            s->bitDepth = 32;
        }
        fresh[n - 1] = s;
    }
    // Reached only with the whole set loaded, so the risers never get a mixture of old and new
    // samples.
    for (int i = 0; i < NoiseCount; ++i) {
        if (m_noiseSamples[i])
            m_retiredSamples.push_back(m_noiseSamples[i]);
        m_noiseSamples[i] = fresh[i];
    }
    return true;
}

bool DJRiser::setChunk(uint32_t id, const void* data, int size)
{
    if (id >= PresetFirst && id < PresetFirst + 4) {
        if (RiserSynth* r = m_risers[id - PresetFirst]) {
            r->setChunk(RiserSynth::LoadPreset, data, size);
            // Sends the stored direction again, so that it holds over whatever the preset has set.
            // The plain offset is the right row because Direction1 is 0.
            setParameterValue(int(id - PresetFirst), value(int(id - PresetFirst)));
        }
        return true;
    }
    switch (id) {
    case Setup: {
        if (m_reverb) {
            // Pairs of reverb row and value. Row 3 is the one ReverbTime forwards to, so the
            // reverb runs at 0.7 until that row is set or replayed.
            const std::pair<int, float> reverb[] = {
                {0, 0.05f}, {2, 0.84f}, {9, 0.74333334f}, {10, 1.0f}, {8, 0.5f}, {16, 0.5f},
                {11, 0.0f}, {13, 0.5f}, {12, 1.0f},       {4, 0.4f},  {5, 0.6f}, {14, 0.6f},
                {15, 0.3f}, {1, 0.85f}, {3, 0.7f},        {7, 1.0f},  {6, 0.7f}};
            for (const auto& p : reverb)
                m_reverb->setParameterValue(p.first, p.second);
        }
        if (m_delay) {
            // Rows 2 and 3 are the delay's time and feedback, the same ones DelayTime and
            // DelayFeedback forward to.
            const std::pair<int, float> delay[] = {{2, 0.44f}, {3, 0.35f}, {5, 0.7f}, {6, 1.0f}};
            for (const auto& p : delay)
                m_delay->setParameterValue(p.first, p.second);
        }
        // A failed load does not fail the chunk; noiseLoaded() tells the outcome, and the risers
        // are not sent a new array.
        m_noiseLoaded = loadNoiseSamples();
        if (m_noiseLoaded)
            for (RiserSynth* r : m_risers)
                if (r)
                    r->setChunk(RiserSynth::NoiseSamples, m_noiseSamples, int(sizeof m_noiseSamples));
        return true;
    }
    case FourRisers:
        // The count comes first, as bindChildren reads it to choose the layout.
        m_riserCount = 4;
        bindChildren();
        return true;
    case x7Tag("X7pc"):
        m_partList = data;
        X7MidiPart::setChunk(id, data, size);
        return true;
    case x7Tag("X7zz"):
        // Only leaves a request; process clears the buffers itself, so they do not change in the
        // middle of a block.
        m_resetPending.store(true, std::memory_order_release);
        return false;
    default:
        return false;
    }
}

// Answers point into this part or into a riser, so the caller must not free them. An unknown id
// gives null and size 0.
const void* DJRiser::getChunk(uint32_t id, int& size)
{
    size = 0;
    if (id >= MeterFirst && id < MeterFirst + 4) {
        const int k = int(id - MeterFirst);
        const float peak = std::max(m_peaks[k][0], m_peaks[k][1]);
        // Logarithmic scale: a peak of 1.0 reads 1.0 and a peak of 0.1 reads about 0.68. The
        // threshold keeps zero out of the logarithm.
        m_meterValues[k] = peak < 1e-6f ? 0.0f : 1.0f + 0.14f * std::log(peak);
        size = 4;
        return &m_meterValues[k];
    }
    if (id >= KeyLabelFirst && id < KeyLabelFirst + 4) {
        RiserSynth* r = m_risers[id - KeyLabelFirst];
        return r ? r->getChunk(RiserSynth::KeyLabel, size) : nullptr;
    }
    if (id == x7Tag("pdpl")) {
        // Becomes 1 as soon as one riser answers with a non-zero byte.
        m_playingFlag = 0;
        for (RiserSynth* r : m_risers) {
            if (!r)
                continue;
            int n = 0;
            const void* b = r->getChunk(x7Tag("pdpl"), n);
            if (b && n == 1 && *static_cast<const uint8_t*>(b))
                m_playingFlag = 1;
        }
        size = 1;
        return &m_playingFlag;
    }
    return nullptr;
}

// With null it only binds and replays the rows; with a stream it also sizes the buffers and clears
// meters and remembered notes.
bool DJRiser::setStreamInfo(wzStreamInfo* info)
{
    m_midiCount = 0;
    if (!m_risers[0])
        bindChildren();
    if (!info) {
        for (int i = 0; i < totalCount(); ++i)
            setParameterValue(i, value(i));
        return true;
    }
    wzDSP::setStreamInfo(info);
    // The fallback also keeps the division for m_smoothingStep away from zero.
    m_sampleRate = info->sampleRate() > 0.0f ? info->sampleRate() : 44100.0f;
    for (int i = 0; i < totalCount(); ++i)
        setParameterValue(i, value(i));
    // This size is the most process renders in one call.
    const int block = std::max(info->blockSize(), 1);
    for (FloatBuffer* b :
         {&m_riserL, &m_riserR, &m_reverbSendL, &m_reverbSendR, &m_delaySendL, &m_delaySendR})
        b->resizeAndClear(block);
    m_smoothingStep = 32.0f / m_sampleRate;
    for (int k = 0; k < MaxRisers; ++k) {
        m_meterValues[k] = 0.0f;
        m_peaks[k][0] = m_peaks[k][1] = 0.0f;
    }
    for (int& n : m_lastNotes)
        n = -1;
    return true;
}

int DJRiser::midiEvent(const uint8_t* message)
{
    if (!message || (message[0] != 0x80 && message[0] != 0x90))
        return 1;
    QMutexLocker lock(&m_queueMutex);
    // With 16 messages waiting, a further one is lost.
    if (m_midiCount < QueueSize) {
        std::memcpy(m_midiQueue[m_midiCount], message, 3);
        m_midiQueue[m_midiCount][3] = 0;
        ++m_midiCount;
    }
    return 1;
}

void DJRiser::sendToRiser(int r, uint8_t status, int note, int velocity)
{
    RiserSynth* riser = r >= 0 && r < MaxRisers ? m_risers[r] : nullptr;
    if (!riser)
        return;
    const uint8_t m[4] = {status, uint8_t(note), uint8_t(velocity), 0};
    riser->midiEvent(m);
}

// Adds to the outputs instead of overwriting them. If a needed child or output is missing it
// returns early, after events and reset have been handled, and leaves outputs and flags as they
// were.
void DJRiser::process(float**, float** outputs, int frames, int* flags, int offset)
{
    // 1. Events: the queue waits for the next block when the control side holds it.
    if (m_queueMutex.tryLock()) {
        for (int e = 0; e < m_midiCount && m_risers[0]; ++e) {
            const uint8_t* m = m_midiQueue[e];
            const int n = m[1], v = m[2];
            // Notes repeat every 48 and come in groups of four per riser, of which three are used.
            // Note 57 gives mod 9, riser 2, pad 1 and so slot 7; note 51 has p = 3 and is skipped.
            const int mod = n % 48, r = mod / 4, p = mod % 4;
            if (r > 3 || p > 2)
                continue;
            const int i = 3 * r + p;
            if (m[0] == 0x90 && v > 0) {
                const int g = m_speedNotes[i].load(std::memory_order_relaxed);
                const int e0 = m_lastNotes[i];
                // If the Speed changed since the last press, the old note is released first, or it
                // would be left hanging: 36 off, then 48 on.
                if (e0 >= 0 && e0 != g)
                    sendToRiser(r, 0x80, e0, v);
                m_lastNotes[i] = g;
                sendToRiser(r, 0x90, g, v);
            } else if (m_lastNotes[i] > 0) {
                // The release, which may also be a note-on with velocity 0, goes to the note
                // actually sent, even if the Speed has changed while the pad was held.
                sendToRiser(r, 0x80, m_lastNotes[i], v);
            }
        }
        m_midiCount = 0;
        m_queueMutex.unlock();
    }

    // 2. Reset.
    if (m_resetPending.exchange(false, std::memory_order_acq_rel)) {
        for (FloatBuffer* b :
             {&m_riserL, &m_riserR, &m_reverbSendL, &m_reverbSendR, &m_delaySendL, &m_delaySendR})
            b->clear();
        if (m_reverb && m_delay) {
            // The reverb is reset by a chunk, the delay by the MIDI message All Sound Off
            // (controller 120).
            m_reverb->setChunk(x7Tag("rset"), nullptr, 0);
            m_delay->processMidi(x7Event(m_soundOffMessage), 0);
        }
        for (int k = 0; k < m_riserCount; ++k)
            if (m_risers[k])
                m_risers[k]->setChunk(x7Tag("x7zz"), nullptr, 0);
    }

    // 3. Rendering needs the first riser, its drop, the delay and the reverb.
    if (!m_risers[0] || !m_drops[0] || !m_delay || !m_reverb || !outputs || !outputs[0] || !outputs[1])
        return;
    const int n = std::min(frames, m_riserL.length());
    if (n <= 0)
        return;
    float* dL = m_delaySendL.data();
    float* dR = m_delaySendR.data();
    float* rL = m_reverbSendL.data();
    float* rR = m_reverbSendR.data();
    // The risers add to the sends, so these start each block at zero.
    std::fill(dL, dL + n, 0.0f);
    std::fill(dR, dR + n, 0.0f);
    std::fill(rL, rL + n, 0.0f);
    std::fill(rR, rR + n, 0.0f);

    // 4. Send ranges.
    const bool reverbOn = value(ReverbOn) > 0.5f, delayOn = value(DelayOn) > 0.5f;
    // A single riser uses one level for its whole length, so start and end are equal; four risers
    // share a start and an end amount. An effect that is off keeps 0 at both ends.
    float rev0 = 0.0f, rev1 = 0.0f, del0 = 0.0f, del1 = 0.0f;
    if (m_riserCount == 1) {
        if (reverbOn)
            rev0 = rev1 = value(ReverbLevel);
        if (delayOn)
            del0 = del1 = value(DelayLevel);
    } else {
        if (reverbOn)
            rev0 = value(ReverbStart), rev1 = value(ReverbEnd);
        if (delayOn)
            del0 = value(DelayStart), del1 = value(DelayEnd);
    }

    // 5. Risers.
    const int callerFlags = flags ? *flags : 0;
    bool allSilent = true;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    float* riserL = m_riserL.data();
    float* riserR = m_riserR.data();
    for (int k = 0; k < m_riserCount; ++k) {
        RiserSynth* riser = m_risers[k];
        if (!riser)
            continue;
        // Each riser gets its own copy of the flags, so the answer of one does not reach the next.
        int f = callerFlags;
        std::fill(riserL, riserL + n, 0.0f);
        std::fill(riserR, riserR + n, 0.0f);
        float* pair[2] = {riserL, riserR};
        riser->process(pair, pair, n, &f, 0);
        if (!(f & OutputSilent))
            allSilent = false;
        const float level = m_levels[k].load(std::memory_order_relaxed);
        float peakL = 0.0f, peakR = 0.0f;
        for (int j = 0; j < n; ++j) {
            outL[j] += level * riserL[j];
            outR[j] += level * riserR[j];
            // Measured before the level, so the meter shows the riser itself wherever its level
            // stands.
            peakL = std::max(peakL, std::fabs(riserL[j]));
            peakR = std::max(peakR, std::fabs(riserR[j]));
        }
        m_peaks[k][0] = peakL;
        m_peaks[k][1] = peakR;
        int count = 0;
        const float* positions = static_cast<const float*>(riser->getChunk(RiserSynth::Positions, count));
        // The size is in bytes; the chunk holds one float position per frame.
        count /= 4;
        for (int j = 0; j < n; ++j) {
            // Frames with the position -2.01, or beyond the end of the array, keep the last gains.
            // These are members and carry over into the next block.
            if (positions && j < count && positions[j] != -2.01f) {
                m_lastReverbGain = squared(x7ExpBlend(rev0, rev1, positions[j]));
                m_lastDelayGain = squared(x7ExpBlend(del0, del1, positions[j]));
            }
            const float gd = m_lastDelayGain * level, gr = m_lastReverbGain * level;
            dL[j] += gd * riserL[j];
            dR[j] += gd * riserR[j];
            rL[j] += gr * riserL[j];
            rR[j] += gr * riserR[j];
        }
    }

    // 6.-7. The delay, then the reverb, on their sends in place.
    int fx = allSilent ? callerFlags : 0;
    float* delayPair[2] = {dL, dR};
    m_delay->process(delayPair, delayPair, n, &fx, 0);
    // Must be read before the reverb, which writes its own answer into the same variable.
    const bool delaySilent = fx & OutputSilent;
    float* reverbPair[2] = {rL, rR};
    m_reverb->process(reverbPair, reverbPair, n, &fx, 0);
    // Stays 0 unless both effects report silence, so a tail still ringing in either one keeps the
    // block from being marked silent.
    int result = 0;
    if (delaySilent)
        result = (fx & OutputSilent) ? fx : 0;
    // 8. Mix the returns.
    for (int j = 0; j < n; ++j) {
        outL[j] += rL[j] + dL[j];
        outR[j] += rR[j] + dR[j];
    }
    // The effects' verdict is the block's; the channel-layout bits stay the caller's.
    if (flags)
        *flags = (callerFlags & ~0xFFFFF) | (result & 0xFFFFF);
}

// Skips unchanged values, so polling does not set the row again each time.
void DJRiser::publish(int index, float v)
{
    if (value(index) != v)
        setParameterValue(index, v);
}

// Each answer is checked for its exact size before it is copied out; a riser that gives none
// leaves its row at the last value.
void DJRiser::forwardToObserver()
{
    X7Patch* p = patch();
    const bool patchMuted = p && p->getParameterValue(0) > 0.5f;
    for (int k = 0; k < m_riserCount; ++k) {
        RiserSynth* r = m_risers[k];
        if (!r)
            continue;
        int size = 0;
        const void* d = r->getChunk(RiserSynth::Active, size);
        if (d && size == 4) {
            int32_t active = 0;
            std::memcpy(&active, d, 4);
            // While parameter 0 of the patch is above 0.5, the risers are published as inactive.
            publish(RiserActive1 + k, active == 1 && !patchMuted ? 1.0f : 0.0f);
        }
        d = r->getChunk(RiserSynth::Position, size);
        if (d && size == 4) {
            float pos = 0.0f;
            std::memcpy(&pos, d, 4);
            // Position 10 is published as 0.5; 20 and more give 1, and negative positions give 0.
            publish(RiserPos1 + k, pos < 0.0f ? 0.0f : std::min(pos / 20.0f, 1.0f));
        }
        d = r->getChunk(RiserSynth::LengthSeconds, size);
        if (d && size == 4) {
            float seconds = 0.0f;
            std::memcpy(&seconds, d, 4);
            // Hundredths of the length in seconds: 8 seconds become 0.08.
            publish(RiserAbsoluteLength1 + k, std::max(seconds / 100.0f, 0.0f));
        }
        d = r->getChunk(RiserSynth::TimeSinceEnd, size);
        if (d && size == 4) {
            float t = 0.0f;
            std::memcpy(&t, d, 4);
            publish(RiserTimeSinceEnd1 + k, std::min(std::max(t, 0.0f), 1.0f));
        }
        d = r->getChunk(RiserSynth::KeyChanged, size);
        if (d && size == 1 && *static_cast<const uint8_t*>(d))
            if (wzObserver* o = observer())
                o->notify(this, 5, KeyLabelFirst + k, 0.0f, 0, 0);
    }
    // Comes last, so the values published above are already stored when the base pass runs.
    wzDSP::forwardToObserver();
}
