/*
 * Renders a five-channel reverb. process() spreads the inputs across the channels, runs the core
 * and the diffuser over the scratch feeds, blends in the reflections, filters and widens the
 * result and mixes it with the dry input. Parameter values reach it through relaxed atomics that
 * it loads once per block. setStreamInfo() sizes the scratch memory, and a block that exceeds it
 * comes out silent.
 */
#include "dsp/units/effects/SurroundReverb.h"

#include "dsp/units/effects/reverb/ReverbLaws.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/blocks/BufferLevel.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <cmath>
#include <cstring>

namespace {

// The sections work in the order L, R, C, Ls, Rs; the block's channels are L, R, Ls, Rs, C.
enum Feed
{
    FL,
    FR,
    FC,
    FLs,
    FRs
};
// Used for inputs and outputs alike, so the reordering cancels out at the block's edges.
constexpr int kChannelOf[SurroundReverb::Channels] = {0, 1, 4, 2, 3};
// Each channel's two neighbours on the ring L-C-R-Rs-Ls-L.
constexpr int kNeighbours[SurroundReverb::Channels][2] = {
    {FC, FLs}, {FC, FRs}, {FL, FR}, {FL, FRs}, {FR, FLs}};

} // namespace

SurroundReverb::SurroundReverb(vey::INode* parent, wzStreamInfo* streamInfo)
    : ReverbUnit(parent, streamInfo, UnitTables::SurroundReverb)
{
    installUnitTable(*this, UnitTables::SurroundReverb);
}

void SurroundReverb::applyOwn(int index, float x)
{
    switch (index) {
    // The weights add up to 1 on both sides. At x = 0.25 a channel keeps 0.5 of itself and takes
    // 0.1 of the five-channel sum; at x = 1 it is the mean of its two neighbours.
    case InWidth:
        // Below the centre the channels blend into their common sum, above it into their
        // ring neighbours.
        if (x < 0.5f) {
            m_own.store(2.0f * x, std::memory_order_relaxed);
            m_neighbours.store(0.0f, std::memory_order_relaxed);
            m_common.store((1.0f - 2.0f * x) * 0.2f, std::memory_order_relaxed);
        } else {
            const float v = 2.0f - 2.0f * x;
            m_own.store(v, std::memory_order_relaxed);
            m_neighbours.store((1.0f - v) * 0.5f, std::memory_order_relaxed);
            m_common.store(0.0f, std::memory_order_relaxed);
        }
        break;
    // The correction falls from 1.4125 at x = 0 to 0.7079 at x = 1, about +3 dB to -3 dB.
    case OutWidth:
        // The two-way width adds the pairs twice: the level correction keeps the wet level.
        m_outLevel.store(1.4125f - 0.7046f * x, std::memory_order_relaxed);
        break;
    default:
        break;
    }
}

bool SurroundReverb::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!info)
        return true;
    // The scratch buffers only grow; a smaller block size keeps the larger ones.
    if (info->blockSize() > m_capacity) {
        m_capacity = info->blockSize();
        for (int c = 0; c < Channels; ++c) {
            m_feeds[c].resizeAndClear(m_capacity);
            m_reflections[c].resizeAndClear(m_capacity);
        }
    }
    restart();
    return true;
}

bool SurroundReverb::setChunk(uint32_t id, const void*, int)
{
    // Only the id matters: the payload is not read, and this tag just has the decay limited.
    if (id != x7Tag("X7zz"))
        return false;
    limitDecay();
    return true;
}

void SurroundReverb::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    // Taken before beginTail() is handed the flags, because the end of this function needs the
    // state the block arrived with.
    const bool silentIn = *flags & InputSilent;
    if (beginTail(frames, flags, moving()) == Tail::Skip)
        return;
    *flags &= ~OutputSilent;
    *flags |= SurroundPairLayout | CentreLayout;

    float* in[Channels];
    float* out[Channels];
    for (int f = 0; f < Channels; ++f) {
        in[f] = inputs[kChannelOf[f]] + offset;
        out[f] = outputs[kChannelOf[f]] + offset;
    }
    if (frames > m_capacity) {
        // Larger than the scratch memory: silence rather than an overrun.
        for (float* o : out)
            std::memset(o, 0, sizeof(float) * static_cast<std::size_t>(frames));
        return;
    }
    float* feed[Channels];
    float* refl[Channels];
    for (int f = 0; f < Channels; ++f) {
        feed[f] = m_feeds[f].data();
        refl[f] = m_reflections[f].data();
    }

    const float v = m_own.load(std::memory_order_relaxed);
    const float u = m_neighbours.load(std::memory_order_relaxed);
    const float w = m_common.load(std::memory_order_relaxed);
    for (int i = 0; i < frames; ++i) {
        float x[Channels];
        float sum = 0.0f;
        for (int f = 0; f < Channels; ++f)
            sum += x[f] = in[f][i];
        float spread[Channels];
        float spreadSum = 0.0f;
        for (int f = 0; f < Channels; ++f) {
            // All of x is filled before this loop, since a channel needs its neighbours and the
            // sum. At InWidth 0.5 the weights are 1, 0 and 0, and spread equals x.
            spread[f] = v * x[f] + u * (x[kNeighbours[f][0]] + x[kNeighbours[f][1]]) + w * sum;
            spreadSum += spread[f];
        }
        // Every section also hears the others: a 1 on the left alone, at InWidth 0.5, feeds 1.0 to
        // the left and 0.5 to each other channel.
        for (int f = 0; f < Channels; ++f)
            feed[f][i] = 0.5f * spread[f] + 0.5f * spreadSum;
    }

    // The reflection buffers hold this block only if the taps were on while it rendered.
    const bool reflections = m_core.tapsActive();
    // From here the feeds carry the wet signal, so the dry part of the mix has to come from the
    // inputs.
    m_core.process(feed, refl, frames);
    m_diffuser.process(feed, frames);

    const MixSteps steps = blend(feed, refl, Channels, frames, reflections);

    const float k = m_cutK.load(std::memory_order_relaxed), q = m_cutQ.load(std::memory_order_relaxed);
    const float e = m_outE.load(std::memory_order_relaxed), d = m_outD.load(std::memory_order_relaxed);
    const float level = m_outLevel.load(std::memory_order_relaxed);
    for (int i = 0; i < frames; ++i) {
        float y[Channels];
        for (int f = 0; f < Channels; ++f) {
            // First-order filter whose sum of two successive inputs cancels at half the sample
            // rate. Its state is kept per channel across blocks, so there is no break at a block
            // edge.
            y[f] = k * m_y1[f] + q * (feed[f][i] + m_x1[f]);
            m_x1[f] = feed[f][i];
            m_y1[f] = y[f];
        }
        // Left-right first, then front-back; the centre stays as it is.
        const float l = e * y[FL] + d * y[FR];
        const float r = d * y[FL] + e * y[FR];
        const float ls = e * y[FLs] + d * y[FRs];
        const float rs = d * y[FLs] + e * y[FRs];
        // Each output keeps e * e of its own channel and takes d * d of the diagonal one. With e =
        // 1 and d = 0 the four stay separate. The centre also bypasses the level correction.
        const float wet[Channels] = {level * (e * l + d * ls), level * (e * r + d * rs), y[FC],
                                     level * (d * l + e * ls), level * (d * r + e * rs)};
        // Each channel reads its own input sample before writing that slot, so processing in place
        // works.
        for (int f = 0; f < Channels; ++f)
            out[f][i] = m_dry * in[f][i] + m_wet * wet[f];
        // The gains move a little on each frame and are members, so the next block continues from
        // where this one stopped.
        m_dry += steps.dry;
        m_wet += steps.wet;
    }

    // The input has stopped but the reverb still sounds above the threshold, so the tail is
    // renewed to keep later blocks from being skipped too early.
    if (silentIn && !bufferIsBelowThreshold(outputs, frames, offset, 1.0e-6f))
        reloadTail();
}
