// The patch's render path: the stream prepared, each part processed into the patch's
// buses, crossfaded while it changes, and the outputs metered.

#include "dsp/patch/X7Patch.h"

#include "dsp/patch/X7Debug.h"
#include "dsp/patch/X7Instance.h"
#include "dsp/patch/X7StreamManager.h"
#include "dsp/patch/X7Xml.h"
#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Render flag bits.
constexpr int HoldsInput = 0x01;
// Set when a block starts and still set at its end unless something cleared it, in which case the
// router and the meters are skipped.
constexpr int NoOutput = 0x02;
constexpr int ChannelBits = 0x00f00000;

// Tests the highest bit first, because channelBits sets the lower bits along with it: 0x00700000
// for six channels also contains the bits for five and four. No bit at all means stereo.
int channelsOf(int flags)
{
    if (!(flags & ChannelBits))
        return 2;
    if (flags & 0x00800000)
        return 8;
    if (flags & 0x00400000)
        return 6;
    if (flags & 0x00200000)
        return 5;
    return 4;
}

// Counts without a layout of their own round up when read back through channelsOf: 3 gives
// 0x00100000, read as 4, and 7 gives 0x00f00000, read as 8. Two or fewer give no bits, read as 2.
int channelBits(int channels)
{
    if (channels >= 7)
        return 0x00f00000;
    if (channels == 6)
        return 0x00700000;
    if (channels == 5)
        return 0x00300000;
    if (channels >= 3)
        return 0x00100000;
    return 0;
}

} // namespace

// --- render path -------------------------------------------------------------------------

bool X7Patch::setStreamInfo(wzStreamInfo* info)
{
    wzDSP::setStreamInfo(info);
    m_held.clear();
    publishHeldNotes();
    for (int i = 0; i < ParameterCount; ++i)
        if (wzDSP::parameterInfo(i) && wzDSP::parameterInfo(i)->type)
            setParameterValue(i, baseValue(i));
    wzStreamInfo* stream = streamInfo();
    // Called while the audio thread does not render this patch: a table it has not taken
    // over yet is prepared too.
    if (auto* table = const_cast<X7PartTable*>(newestTable())) {
        for (int i = 0; i < table->size; ++i) {
            X7PartRecord* r = table->elements[i].record;
            if (!r || !r->unit)
                continue;
            r->unit->setStreamInfo(stream);
            // Only a part that is unmuted and agrees with the current solo state starts at full
            // level (state 0, no dry share). Any other starts in state 3 with gain 1, from which
            // processPart either leaves it off or fades it in.
            r->fadeState = r->muted ? 3 : r->soloed == bool(m_soloSeen) ? 0 : 3;
            r->fadeGain = r->fadeState == 0 ? 0.0f : 1.0f;
        }
    }
    m_fadeDone = false;
    if (stream) {
        const float rate = stream->sampleRate() > 0 ? stream->sampleRate() : 44100.0f;
        const int block = std::max(stream->blockSize(), 1);
        // A full ramp lasts 1/32 of a second, 1500 samples at 48000 Hz. The limit below keeps one
        // block from overshooting: 2048 samples would cover 1.37 of the ramp, so the step becomes
        // 1/2048.
        m_rampStep = 32.0f / rate;
        if (m_rampStep * block > 1.0f)
            m_rampStep = 1.0f / block;
    }
    m_router.streamManager = m_streamManager;
    m_router.rampStep = m_rampStep;
    m_router.directOutput = m_streamManager ? !m_streamManager->preMasterActive : true;
    // The gains are worked out after the step and the output mode are set, then taken over at
    // once, so the first block starts at its targets without a glide.
    m_router.updateGains();
    m_router.snapToTargets();
    for (auto& p : m_peak)
        p.store(0.0f, std::memory_order_relaxed);
    m_masterSendCurrent = m_masterSendTarget;
    m_prepared = stream != nullptr;
    return true;
}

void X7Patch::tempoChanged(unsigned flags)
{
    // Parts still waiting to be taken over are committed first, so that they receive the tempo
    // change too. The loop visits nested slots as well, since they lie in the same flat table.
    commitPendingParts();
    if (const X7PartTable* table = currentTable())
        for (int i = 0; i < table->size; ++i)
            if (X7PartRecord* r = table->elements[i].record)
                if (r->unit)
                    r->unit->tempoChanged(flags);
}

// Resets the units in table order, nested ones included, and stops at the first slot without a
// record.
void X7Patch::forwardToParts()
{
    if (const X7PartTable* table = currentTable())
        for (int i = 0; i < table->size && table->elements[i].record; ++i)
            if (wzDSP* unit = table->elements[i].record->unit)
                unit->reset();
}

// Pending changes are taken over before the frame check, so a call with no frames or no channels
// still applies them. After that the target bus is chosen, the top-level parts run over it in
// place, and the result goes to the router and the meters.
void X7Patch::process(float**, float** channels, int frames, int* flagsOut, int offset)
{
    commitPendingParts();
    {
        // What waited for the control side's hold is played by the next block at the latest.
        LinkHold hold(*this, LinkHold::Try);
    }
    if (m_changed.load(std::memory_order_relaxed))
        flushPendingState();
    m_renderContext.beginBlock();
    if (frames < 1 || !channels)
        return;
    int flags = 7;
    m_blockBypass = m_bypassEffects;
    int channelCount = 2;
    if (m_routing == 1 || m_routing >= 2) {
        if (m_silenced)
            m_blockBypass = true;
        if (m_streamManager && m_routing == 1) {
            channels = m_streamManager->outputBus(0, 0);
            channelCount = m_streamManager->preMasterChannels;
        } else if (m_streamManager && m_routing - 2 < X7StreamManager::AuxBuses) {
            // Routing values from 2 upwards select the aux buses: 2 is aux[0], 3 is aux[1]. The
            // bus already holds what was sent to it, and the send gain is applied to that before
            // any part processes it.
            X7StreamManager::AuxBus& aux = m_streamManager->aux[m_routing - 2];
            channels = aux.channels;
            channelCount = std::max(aux.channelsUsed, 0);
            float target = m_masterSendTarget;
            if (std::fabs(m_masterSendCurrent - target) < 0.001f)
                m_masterSendCurrent = target;
            const float start = m_masterSendCurrent;
            // The step is a share of the remaining distance, so each block covers only part of the
            // way. With 0.2 of a ramp per block, a move from 1 to 0 gives 0.8, then 0.64. The
            // 0.001 threshold above is what ends this approach.
            const float delta = (target - start) * m_rampStep;
            if (start != target || target != 1.0f) {
                for (int c = 0; c < channelCount; ++c) {
                    float g = start;
                    for (int i = offset; i < offset + frames; ++i) {
                        if (start != target)
                            g += delta;
                        channels[c][i] *= g;
                    }
                }
                if (start != target)
                    m_masterSendCurrent = start + delta * frames;
            }
        }
        // The bus already carries audio, so HoldsInput is dropped. A part that is off then clears
        // NoOutput, and the bus still reaches the router when every part is bypassed.
        if (channelCount >= 1)
            flags = (flags & ~HoldsInput) | channelBits(channelCount);
        // Checked again because the routing above may have replaced the caller's pointer.
        if (!channels)
            return;
    }
    m_soloSeenNow = false;
    m_partsProcessed = 0;
    if (const X7PartTable* table = currentTable()) {
        // Steps over each part's descendants, which are reached through their parent: a part in
        // slot 0 with two descendants is followed by slot 3.
        for (int i = 0; i < table->size && table->elements[i].record && table->elements[i].record->unit;
             i += table->elements[i].descendants + 1)
            processPart(channels, frames, &flags, offset, &table->elements[i]);
    }
    // A solo found late in this pass could not silence the instruments before it, so the result is
    // kept and applied to all of them in the next block.
    m_soloSeenLast = m_soloSeenNow;
    m_soloSeen = m_soloSeenNow ? 1 : 0;
    if (flagsOut)
        *flagsOut = flags;
    if (flags & NoOutput) {
        // With no audio to glide over, the router's gains can jump straight to their targets.
        m_router.snapToTargets();
        return;
    }
    // Read from the flags again, since a unit may have changed the channel bits while processing.
    const int c = channelsOf(flags);
    m_router.process(channels, frames, offset, c);
    meterAndClear(channels, c, frames, offset);
}

void X7Patch::meterAndClear(float** channels, int count, int frames, int offset)
{
    // Maps channels to three peak slots: 0, 2 and 6 share the first, 1, 3 and 7 the second, 4 and
    // 5 the third.
    static const int kMeter[8] = {0, 1, 0, 1, 2, 2, 0, 1};
    for (int ch = 0; ch < count; ++ch) {
        float* data = channels[ch];
        if (!data)
            continue;
        if (frames > 2) {
            float peak = m_peak[kMeter[ch]].load(std::memory_order_relaxed);
            // A sparse probe, not a true peak: 64 frames are read at positions 2, 4, 8, 16 and 32
            // only. The stored value only rises here; setStreamInfo sets it back to zero.
            for (int pos = 2; pos < frames; pos *= 2)
                peak = std::max(peak, std::fabs(data[offset + pos]));
            m_peak[kMeter[ch]].store(peak, std::memory_order_relaxed);
        }
        // Cleared last, after the router and the meter have run, and only over this block's range.
        std::memset(data + offset, 0, sizeof(float) * static_cast<std::size_t>(frames));
    }
}

namespace {

#if defined(__GNUC__)
using Float4 = float __attribute__((vector_size(16)));

// Copied with memcpy because the offset into a channel can leave the pointer without 16-byte
// alignment, which a direct vector access would require.
inline Float4 load4(const float* p)
{
    Float4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store4(float* p, Float4 v)
{
    std::memcpy(p, &v, sizeof v);
}
#endif

// The whole groups of eight samples of one channel's crossfade; `base` starts at `start` and
// moves by eight steps per group. The vector form does the scalar form's operations per
// sample in the same order, so the samples are the same; left scalar, the compiler did not
// vectorise the loop and the fade cost twice what it needs to.
void fadeBlocks(float* __restrict wet, const float* __restrict d, int whole, float start, float step,
                const float (&ramp)[8])
{
    float base = start;
#if defined(__GNUC__)
    const Float4 lowRamp = load4(ramp);
    const Float4 highRamp = load4(ramp + 4);
    for (int i = 0; i < whole; i += 8, base += 8.0f * step) {
        const Float4 g0 = base + lowRamp;
        const Float4 g1 = base + highRamp;
        const Float4 w0 = load4(wet + i);
        const Float4 w1 = load4(wet + i + 4);
        if (d) {
            store4(wet + i, w0 + (load4(d + i) - w0) * g0);
            store4(wet + i + 4, w1 + (load4(d + i + 4) - w1) * g1);
        } else {
            store4(wet + i, w0 * (1.0f - g0));
            store4(wet + i + 4, w1 * (1.0f - g1));
        }
    }
#else
    for (int i = 0; i < whole; i += 8, base += 8.0f * step) {
        if (d) {
            for (int k = 0; k < 8; ++k)
                wet[i + k] += (d[i + k] - wet[i + k]) * (base + ramp[k]);
        } else {
            for (int k = 0; k < 8; ++k)
                wet[i + k] *= 1.0f - (base + ramp[k]);
        }
    }
#endif
}

} // namespace

// fadeGain is the dry share: rising fades the unit out, falling fades it in. Channels from c up to
// all were added by the unit and have no dry counterpart, so they fade against silence, as does
// every channel when there is no stream manager.
void X7Patch::crossfade(float** channels, int c, int all, int frames, int offset, X7PartRecord& r,
                        bool rising)
{
    float** dry = m_streamManager ? m_streamManager->dry : nullptr;
    const float start = r.fadeGain;
    float step = m_rampStep;
    // Shortens the last step so the fade ends on the final sample. From 0.9 with a step of 0.001,
    // 256 frames would reach 1.156, so the step becomes 0.1 / 256.
    if (rising && start + step * frames > 1.0f)
        step = (1.0f - start) / frames;
    if (!rising && start - step * frames < 0.0f)
        step = start / frames;
    if (!rising)
        step = -step;
    // Eight samples at a time with a fixed ramp of gains: out = wet + (dry - wet) × g, extra
    // channels × (1 - g).
    float ramp[8];
    for (int k = 0; k < 8; ++k)
        ramp[k] = step * static_cast<float>(k + 1);
    // Rounds down to a multiple of eight: 100 frames give 96 here and 4 in the scalar loop below,
    // which takes its gain from the sample index and so continues the same ramp.
    const int whole = frames & ~7;
    for (int ch = 0; ch < all; ++ch) {
        if (!channels[ch])
            continue;
        float* __restrict wet = channels[ch] + offset;
        const float* __restrict d = ch < c && dry ? dry[ch] + offset : nullptr;
        fadeBlocks(wet, d, whole, start, step, ramp);
        for (int i = whole; i < frames; ++i) {
            const float g = start + step * static_cast<float>(i + 1);
            wet[i] = d ? wet[i] + (d[i] - wet[i]) * g : wet[i] * (1.0f - g);
        }
    }
    r.fadeGain = std::min(std::max(start + step * static_cast<float>(frames), 0.0f), 1.0f);
}

// fadeState 0 plays in full, 1 is fading in either direction, 2 has faded out and awaits its
// reset, 3 is off and ready to fade in. Muting, effect bypass and another instrument's solo all
// count as off and share one path.
void X7Patch::processPart(float** channels, int frames, int* flags, int offset, const X7PartSlot* element)
{
    X7PartRecord* r = element->record;
    if (!r || !r->unit)
        return;
    const int kind = r->category;
    bool forced = false;
    if (kind == Effect && m_blockBypass)
        forced = true;
    if (kind == Instrument) {
        if (r->soloed) {
            m_soloSeen = 1;
            m_soloSeenNow = true;
        } else if (m_soloSeenLast) {
            forced = true;
        }
    }
    const bool off = r->muted || forced;
    auto counted = [&]() {
        if (!(*flags & NoOutput)) {
            *flags &= ~HoldsInput;
            ++m_partsProcessed;
        }
    };
    // Visits direct children only, skipping their descendants. Without rendering it just looks for
    // soloed children, so that a solo inside a silent container still counts.
    auto walkSubtree = [&](bool render) {
        const int end = element->descendants;
        for (int i = 1; i <= end; i += element[i].descendants + 1) {
            if (render)
                processPart(channels, frames, flags, offset, &element[i]);
            else if (element[i].record && element[i].record->soloed)
                m_soloSeenNow = true;
        }
    };
    if (off && (r->fadeState == 2 || r->fadeState == 3)) {
        if (!(*flags & HoldsInput))
            *flags &= ~NoOutput;
        // A chain that is off still runs its children on the same buffers; a container that is off
        // keeps them silent.
        if (kind == MidiChain && element->descendants > 0)
            walkSubtree(true);
        else if (kind == MidiContainer && element->descendants > 0)
            walkSubtree(false);
        counted();
        return;
    }
    // The unit still waits for its reset, so a part switched back on leaves the buffers untouched
    // until the state moves on.
    if (!off && r->fadeState == 2)
        return;
    // Taken before the unit runs, because it may add channels. Units process in place, so the dry
    // signal must also be copied beforehand.
    const int before = channelsOf(*flags);
    auto dryCopy = [&]() {
        if (!m_streamManager)
            return;
        for (int ch = 0; ch < before; ++ch)
            if (channels[ch])
                std::memcpy(m_streamManager->dry[ch] + offset, channels[ch] + offset,
                            sizeof(float) * static_cast<std::size_t>(frames));
    };
    if (off) {
        // Only a part at full level starts from gain 0. One still fading in keeps its gain and
        // turns round from there, say from 0.4 upwards, without a jump.
        if (r->fadeState == 0) {
            r->fadeState = 1;
            r->fadeGain = 0.0f;
        }
        dryCopy();
        r->unit->process(channels, channels, frames, flags, offset);
        // Faded out: the maintenance step resets the unit, which must then hold no voice of
        // the pool that this side allocates from.
        if (kind == MidiChain) {
            // A chain is not crossfaded on the way out; it counts as faded after this one block.
            r->fadeGain = 1.0f;
            giveBackVoices(r->unit);
            // Stored with release order after the voices are given back, so a thread that reads
            // state 2 with acquire order also sees that work done.
            r->fadeState.store(2, std::memory_order_release);
            m_fadeDone = true;
        } else {
            crossfade(channels, before, channelsOf(*flags), frames, offset, *r, true);
            if (r->fadeGain > 0.999f) {
                giveBackVoices(r->unit);
                r->fadeState.store(2, std::memory_order_release);
                m_fadeDone = true;
            }
        }
    } else if (r->fadeState == 3 || r->fadeState == 1) {
        if (r->fadeState == 3) {
            r->fadeState = 1;
            // A chain starts at gain 0, so the crossfade below changes nothing and the part
            // reaches state 0 within this block.
            r->fadeGain = kind == MidiChain ? 0.0f : 1.0f;
        }
        dryCopy();
        r->unit->process(channels, channels, frames, flags, offset);
        crossfade(channels, before, channelsOf(*flags), frames, offset, *r, false);
        if (r->fadeGain < 0.001f)
            r->fadeState = 0;
    } else {
        r->unit->process(channels, channels, frames, flags, offset);
    }
    counted();
}

float** X7Patch::RenderContext::outputBus(int bus, int channels)
{
    if (!streams || bus >= X7StreamManager::OutputBuses)
        return nullptr;
    // Buses no host channel carries keep their own buffers from block to block: a unit adds
    // into them, so the first writer of a block starts them silent.
    if (bus > 0) {
        X7StreamManager::Bus& b = streams->buses[bus];
        if (b.channelsWritten == 0 && !b.connected)
            for (auto& own : b.own)
                std::fill(own.begin(), own.end(), 0.0f);
    }
    // Negative bus numbers fall back to bus 0.
    return streams->outputBus(bus > 0 ? bus : 0, channels);
}

// Sends are numbered from 1. The first request of a bus that has no channels in use silences its
// buffers; later ones keep the content and can only widen the channel count, up to the fixed
// maximum.
float** X7Patch::RenderContext::sendBus(int send, int channels)
{
    if (!streams || send < 1 || send > X7StreamManager::AuxBuses)
        return nullptr;
    X7StreamManager::AuxBus& aux = streams->aux[send - 1];
    if (aux.channelsUsed == 0)
        for (auto& b : aux.buffers)
            std::fill(b.begin(), b.end(), 0.0f);
    aux.channelsUsed = std::max(aux.channelsUsed, std::min(channels, X7StreamManager::Channels));
    return aux.channels;
}

// The input pointer and its count are set together, so a non-null pointer comes with at least one
// channel.
void X7Patch::RenderContext::beginBlock()
{
    const bool input = streams && streams->deviceInputs && streams->deviceInputCount > 0;
    deviceInputs = input ? streams->deviceInputs : nullptr;
    deviceInputCount = input ? streams->deviceInputCount : 0;
    zeros = streams && !streams->zeros.empty() ? streams->zeros.data() : nullptr;
}
