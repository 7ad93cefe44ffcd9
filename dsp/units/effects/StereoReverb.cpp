#include "StereoReverb.h"

#include "reverb/ReverbLaws.h"
#include "tables/UnitTables.h"
#include "units/X7MidiPart.h"
#include "units/blocks/BufferLevel.h"

#include <dsp/wzParameterType.h>
#include <dsp/wzStreamInfo.h>

#include <cmath>
#include <cstring>

namespace {

enum Row
{
    PreDelay,
    ERGain,
    RoomSize,
    RTimeMain,
    RTimeHigh,
    RTFreqHigh,
    HighCut,
    Mix,
    InWidth,
    ERType,
    ERSpread,
    ReverbDelay,
    Density,
    Ambience,
    RTimeLow,
    RTFreqLow,
    OutWidth,
};

std::atomic<bool> s_fullyWet{false};

void zero(float* s, int n)
{
    std::memset(s, 0, sizeof(float) * static_cast<std::size_t>(n));
}

// Per-sample increment that takes a gain to its target in about 1/32 s; 0 once it is there.
float increment(float& gain, float target, float step)
{
    const float d = (target - gain) * step;
    if (std::fabs(d) < 1.0e-6f) {
        gain = target;
        return 0.0f;
    }
    return d;
}

} // namespace

StereoReverb::StereoReverb(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_wetMixRow(UnitTables::StereoReverb.rows[Mix])
{
    m_wetMixRow.defaultValue = 1.0f;
    m_core.setSampleRate(44100.0f);
    m_diffuser.setSampleRate(44100.0f);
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

float StereoReverb::frequency(int index) const
{
    const wzParameterDescription* row = UnitTables::StereoReverb.row(index);
    return row && row->type ? row->type->fromNormalized(value(index)) : 1000.0f;
}

void StereoReverb::updateDecay()
{
    m_diffuser.setDecay(m_timeMain.load(std::memory_order_relaxed), m_timeLow.load(std::memory_order_relaxed),
                        m_timeHigh.load(std::memory_order_relaxed));
}

void StereoReverb::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < totalCount())
        apply(index);
}

void StereoReverb::apply(int index)
{
    const float x = value(index);
    switch (index) {
    case PreDelay:
        m_core.setPreDelay(x);
        break;
    case ERGain:
        m_reflTarget.store(reverb::mixLaw(x), std::memory_order_relaxed);
        m_tailTarget.store(reverb::mixLaw(1.0f - x), std::memory_order_relaxed);
        break;
    case RoomSize:
        m_diffuser.setSize(x);
        break;
    case RTimeMain:
        m_timeMain.store(x, std::memory_order_relaxed);
        updateDecay();
        break;
    case RTimeHigh:
        m_timeHigh.store(x, std::memory_order_relaxed);
        updateDecay();
        break;
    case RTimeLow:
        m_timeLow.store(x, std::memory_order_relaxed);
        updateDecay();
        break;
    case RTFreqHigh:
        m_diffuser.setHighCrossover(reverb::highPass(frequency(index), sampleRate()));
        break;
    case RTFreqLow:
        m_diffuser.setLowCrossover(reverb::lowPass(frequency(index), sampleRate()));
        break;
    case HighCut: {
        const reverb::FirstOrder p = reverb::lowPass(frequency(index), sampleRate());
        m_cutK.store(p.k, std::memory_order_relaxed);
        m_cutQ.store(p.q, std::memory_order_relaxed);
        break;
    }
    case Mix:
        m_dryTarget.store(reverb::mixLaw(x), std::memory_order_relaxed);
        m_wetTarget.store(reverb::mixLaw(1.0f - x), std::memory_order_relaxed);
        break;
    case InWidth: {
        const reverb::Width w = reverb::widthMatrix(x);
        m_inE.store(w.e, std::memory_order_relaxed);
        m_inD.store(w.d, std::memory_order_relaxed);
        break;
    }
    case OutWidth: {
        const reverb::Width w = reverb::widthMatrix(x);
        m_outE.store(w.e, std::memory_order_relaxed);
        m_outD.store(w.d, std::memory_order_relaxed);
        break;
    }
    case ERType: {
        const wzParameterDescription* row = UnitTables::StereoReverb.row(ERType);
        m_core.setType(row && row->type ? row->type->toIndex(x) : 0);
        break;
    }
    case ERSpread:
        m_core.setSpread(x);
        break;
    case ReverbDelay:
        m_core.setReverbDelay(x * x);
        break;
    case Density:
        m_diffuser.setDensity(x);
        break;
    case Ambience:
        m_diffuser.setAmbience(x);
        break;
    default:
        break;
    }
}

bool StereoReverb::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    // A null description only stops the tail: the sound and the settings stay.
    if (!info)
        return true;
    if (info->blockSize() > m_capacity) {
        m_capacity = info->blockSize();
        for (DelayBuffer* b : {&m_feedL, &m_feedR, &m_reflL, &m_reflR})
            b->resizeAndClear(m_capacity);
    }
    m_core.setSampleRate(sampleRate());
    m_diffuser.setSampleRate(sampleRate());
    m_core.guard().setInitialised(false);
    m_diffuser.guard().setInitialised(false);
    for (int i = 0; i < totalCount(); ++i)
        apply(i);
    m_core.guard().setInitialised(true);
    m_diffuser.guard().setInitialised(true);
    m_dry = m_dryTarget.load(std::memory_order_relaxed);
    m_wet = m_wetTarget.load(std::memory_order_relaxed);
    m_refl = m_reflTarget.load(std::memory_order_relaxed);
    m_tail = m_tailTarget.load(std::memory_order_relaxed);
    return true;
}

bool StereoReverb::setChunk(uint32_t id, const void* data, int size)
{
    switch (id) {
    case x7Tag("PTCC"):
        setFullyWetByDefault(true);
        setParameterValue(Mix, 1.0f);
        return true;
    case x7Tag("rset"):
        m_core.clearSound();
        m_diffuser.clearSound();
        for (DelayBuffer* b : {&m_feedL, &m_feedR, &m_reflL, &m_reflR})
            b->clear();
        return false;
    case x7Tag("X7zz"): {
        // Only the decay in force is limited: the stored values stay, so the next setting of
        // a decay lifts the limit.
        const float main = std::fmin(value(RTimeMain), 0.7f);
        const float low = std::fmin(value(RTimeLow), 0.5f);
        const float high = std::fmin(value(RTimeHigh), 0.5f);
        m_diffuser.setDecay(main, low, high);
        return true;
    }
    default:
        return X7Effect::setChunk(id, data, size);
    }
}

void StereoReverb::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    const bool silentIn = *flags & InputSilent;
    const bool moving = m_core.guard().moving() || m_diffuser.guard().moving();
    const Tail tail = beginTail(frames, flags, moving);
    if (tail == Tail::Skip)
        return;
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

    const float u = smoothingStep();
    const float reflTarget = m_reflTarget.load(std::memory_order_relaxed);
    const float tailTarget = m_tailTarget.load(std::memory_order_relaxed);
    const float dryTarget = m_dryTarget.load(std::memory_order_relaxed);
    const float wetTarget = m_wetTarget.load(std::memory_order_relaxed);
    const float dRefl = increment(m_refl, reflTarget, u);
    const float dTail = increment(m_tail, tailTarget, u);
    const float dDry = increment(m_dry, dryTarget, u);
    const float dWet = increment(m_wet, wetTarget, u);

    if (reflections) {
        for (int i = 0; i < frames; ++i) {
            m_refl += dRefl;
            m_tail += dTail;
            fL[i] = m_tail * fL[i] + m_refl * eL[i];
            fR[i] = m_tail * fR[i] + m_refl * eR[i];
        }
    } else {
        for (int i = 0; i < frames; ++i) {
            m_tail += dTail;
            fL[i] *= m_tail;
            fR[i] *= m_tail;
        }
        m_refl = reflTarget;
    }

    const float k = m_cutK.load(std::memory_order_relaxed), q = m_cutQ.load(std::memory_order_relaxed);
    const float oe = m_outE.load(std::memory_order_relaxed), od = m_outD.load(std::memory_order_relaxed);
    for (int i = 0; i < frames; ++i) {
        const float yL = k * m_y1L + q * (fL[i] + m_x1L);
        const float yR = k * m_y1R + q * (fR[i] + m_x1R);
        m_x1L = fL[i];
        m_x1R = fR[i];
        m_y1L = yL;
        m_y1R = yR;
        const float wetL = oe * yL + od * yR;
        const float wetR = od * yL + oe * yR;
        const float l = inL[i];
        const float r = inR[i];
        outL[i] = m_dry * l + m_wet * wetL;
        outR[i] = m_dry * r + m_wet * wetR;
        m_dry += dDry;
        m_wet += dWet;
    }

    if (silentIn && !bufferIsBelowThreshold(outputs, frames, offset, 1.0e-6f))
        reloadTail();
}
