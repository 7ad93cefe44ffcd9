/*
 * Runs a stereo signal through an input width matrix, the reverb core and the diffuser, then
 * blends in the reflections, applies a high cut and output width, and mixes the result with the
 * dry input. The wet path works in scratch buffers, which leaves the input intact for the dry mix
 * at the end. Settings arrive as relaxed atomics that process() reads once per block.
 * setStreamInfo() must have sized the scratch buffers first, since a block larger than their
 * capacity is output as silence.
 */
#include "dsp/units/effects/StereoReverb.h"

#include "dsp/units/effects/reverb/ReverbLaws.h"
#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/blocks/BufferLevel.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <cmath>
#include <cstring>

namespace {

std::atomic<bool> s_fullyWet{false};

void zero(float* s, int n)
{
    std::memset(s, 0, sizeof(float) * static_cast<std::size_t>(n));
}

} // namespace

StereoReverb::StereoReverb(vey::INode* parent, wzStreamInfo* streamInfo)
    : ReverbUnit(parent, streamInfo, UnitTables::StereoReverb),
      m_wetMixRow(UnitTables::StereoReverb.rows[Mix])
{
    // A copy of the Mix row with another default, because the shared table cannot be changed.
    m_wetMixRow.defaultValue = 1.0f;
    installUnitTable(*this, UnitTables::StereoReverb);
}

bool StereoReverb::fullyWetByDefault()
{
    return s_fullyWet.load(std::memory_order_relaxed);
}

void StereoReverb::setFullyWetByDefault(bool on)
{
    s_fullyWet.store(on, std::memory_order_relaxed);
}

const wzParameterDescription* StereoReverb::parameterInfo(int index)
{
    // The class-wide default lives beside the table: the table itself is shared and constant.
    if (index == Mix && totalCount() > Mix && fullyWetByDefault())
        return &m_wetMixRow;
    return X7Effect::parameterInfo(index);
}

// Handles the input width alone and ignores other rows. The result is a symmetric matrix: e is the
// gain from the same channel, d from the opposite one.
void StereoReverb::applyOwn(int index, float x)
{
    if (index != InWidth)
        return;
    const reverb::Width w = reverb::widthMatrix(x);
    m_inE.store(w.e, std::memory_order_relaxed);
    m_inD.store(w.d, std::memory_order_relaxed);
}

bool StereoReverb::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    // A null description only stops the tail: the sound and the settings stay.
    if (!info)
        return true;
    // The scratch buffers only grow; a smaller block size keeps the existing memory and capacity.
    if (info->blockSize() > m_capacity) {
        m_capacity = info->blockSize();
        for (DelayBuffer* b : {&m_feedL, &m_feedR, &m_reflL, &m_reflR})
            b->resizeAndClear(m_capacity);
    }
    restart();
    return true;
}

bool StereoReverb::setChunk(uint32_t id, const void* data, int size)
{
    switch (id) {
    case x7Tag("PTCC"):
        setFullyWetByDefault(true);
        setParameterValue(Mix, 1.0f);
        return true;
    // Clears the scratch buffers along with the core and diffuser, so no old block remains
    // anywhere in the wet path.
    case x7Tag("rset"):
        m_core.clearSound();
        m_diffuser.clearSound();
        for (DelayBuffer* b : {&m_feedL, &m_feedR, &m_reflL, &m_reflR})
            b->clear();
        return false;
    case x7Tag("X7zz"):
        limitDecay();
        return true;
    default:
        return X7Effect::setChunk(id, data, size);
    }
}

void StereoReverb::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    // Taken before beginTail, which is handed the flags by pointer; the tail check at the end
    // needs the state the block arrived with.
    const bool silentIn = *flags & InputSilent;
    const Tail tail = beginTail(frames, flags, moving());
    if (tail == Tail::Skip)
        return;
    // A gain ramp can still change the output, so this block must not be marked silent.
    if (tail == Tail::Ramp)
        *flags &= ~OutputSilent;
    float* inL = inputs[0] + offset;
    float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    if (frames > m_capacity) {
        // Larger than the scratch memory: silence rather than an overrun.
        zero(outL, frames);
        zero(outR, frames);
        return;
    }
    float* fL = m_feedL.data();
    float* fR = m_feedR.data();
    float* eL = m_reflL.data();
    float* eR = m_reflR.data();

    const float ie = m_inE.load(std::memory_order_relaxed), id = m_inD.load(std::memory_order_relaxed);
    for (int i = 0; i < frames; ++i) {
        fL[i] = ie * inL[i] + id * inR[i];
        fR[i] = id * inL[i] + ie * inR[i];
    }

    // The reflection buffers hold this block only if the taps were on while it rendered; a
    // switch at the end of the core's block must not mix in an older block's reflections.
    const bool reflections = m_core.tapsActive();
    m_core.process(fL, fR, eL, eR, frames);
    m_diffuser.process(fL, fR, frames);

    float* const feed[] = {fL, fR};
    const float* const refl[] = {eL, eR};
    // Works on the feed buffers and returns the per-frame steps by which the dry and wet gains
    // move through this block.
    const MixSteps steps = blend(feed, refl, 2, frames, reflections);

    const float k = m_cutK.load(std::memory_order_relaxed), q = m_cutQ.load(std::memory_order_relaxed);
    const float oe = m_outE.load(std::memory_order_relaxed), od = m_outD.load(std::memory_order_relaxed);
    for (int i = 0; i < frames; ++i) {
        // A first-order high cut. Adding the previous input cancels a signal alternating at half
        // the sample rate, and k sets how much of the last output is kept. The state lives in
        // members so the filter continues across blocks.
        const float yL = k * m_y1L + q * (fL[i] + m_x1L);
        const float yR = k * m_y1R + q * (fR[i] + m_x1R);
        m_x1L = fL[i];
        m_x1R = fR[i];
        m_y1L = yL;
        m_y1R = yR;
        const float wetL = oe * yL + od * yR;
        const float wetR = od * yL + oe * yR;
        // The dry samples are read before the outputs are written, because both may be the same
        // memory.
        const float l = inL[i];
        const float r = inR[i];
        outL[i] = m_dry * l + m_wet * wetL;
        outR[i] = m_dry * r + m_wet * wetR;
        m_dry += steps.dry;
        m_wet += steps.wet;
    }

    // Silent input with output still above the threshold restarts the tail, so the decay is heard
    // to its end.
    if (silentIn && !bufferIsBelowThreshold(outputs, frames, offset, 1.0e-6f))
        reloadTail();
}
