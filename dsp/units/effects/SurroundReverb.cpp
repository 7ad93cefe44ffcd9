#include "SurroundReverb.h"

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

// The sections work in the order L, R, C, Ls, Rs; the block's channels are L, R, Ls, Rs, C.
enum Feed
{
    FL,
    FR,
    FC,
    FLs,
    FRs
};
constexpr int kChannelOf[SurroundReverb::Channels] = {0, 1, 4, 2, 3};
// Each channel's two neighbours on the ring L-C-R-Rs-Ls-L.
constexpr int kNeighbours[SurroundReverb::Channels][2] = {
    {FC, FLs}, {FC, FRs}, {FL, FR}, {FL, FRs}, {FR, FLs}};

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

SurroundReverb::SurroundReverb(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    m_core.setSampleRate(44100.0f);
    m_diffuser.setSampleRate(44100.0f);
    installUnitTable(*this, UnitTables::SurroundReverb);
}

float SurroundReverb::frequency(int index) const
{
    const wzParameterDescription* row = UnitTables::SurroundReverb.row(index);
    return row && row->type ? row->type->fromNormalized(value(index)) : 1000.0f;
}

void SurroundReverb::updateDecay()
{
    m_diffuser.setDecay(m_timeMain.load(std::memory_order_relaxed), m_timeLow.load(std::memory_order_relaxed),
                        m_timeHigh.load(std::memory_order_relaxed));
}

void SurroundReverb::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < totalCount())
        apply(index);
}

void SurroundReverb::apply(int index)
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
    case OutWidth: {
        const reverb::Width w = reverb::widthMatrix(x);
        m_outE.store(w.e, std::memory_order_relaxed);
        m_outD.store(w.d, std::memory_order_relaxed);
        // The two-way width adds the pairs twice: the level correction keeps the wet level.
        m_outLevel.store(1.4125f - 0.7046f * x, std::memory_order_relaxed);
        break;
    }
    case ERType: {
        const wzParameterDescription* row = UnitTables::SurroundReverb.row(ERType);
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

bool SurroundReverb::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!info)
        return true;
    if (info->blockSize() > m_capacity) {
        m_capacity = info->blockSize();
        for (int c = 0; c < Channels; ++c) {
            m_feeds[c].resizeAndClear(m_capacity);
            m_reflections[c].resizeAndClear(m_capacity);
        }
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

bool SurroundReverb::setChunk(uint32_t id, const void*, int)
{
    if (id != x7Tag("X7zz"))
        return false;
    // Only the decay in force is limited: the stored values stay, so the next setting of a
    // decay lifts the limit.
    m_diffuser.setDecay(std::fmin(value(RTimeMain), 0.7f), std::fmin(value(RTimeLow), 0.5f),
                        std::fmin(value(RTimeHigh), 0.5f));
    return true;
}

void SurroundReverb::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    const bool silentIn = *flags & InputSilent;
    const bool moving = m_core.guard().moving() || m_diffuser.guard().moving();
    if (beginTail(frames, flags, moving) == Tail::Skip)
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
            spread[f] = v * x[f] + u * (x[kNeighbours[f][0]] + x[kNeighbours[f][1]]) + w * sum;
            spreadSum += spread[f];
        }
        for (int f = 0; f < Channels; ++f)
            feed[f][i] = 0.5f * spread[f] + 0.5f * spreadSum;
    }

    // The reflection buffers hold this block only if the taps were on while it rendered.
    const bool reflections = m_core.tapsActive();
    m_core.process(feed, refl, frames);
    m_diffuser.process(feed, frames);

    const float step = smoothingStep();
    const float reflTarget = m_reflTarget.load(std::memory_order_relaxed);
    const float dRefl = increment(m_refl, reflTarget, step);
    const float dTail = increment(m_tail, m_tailTarget.load(std::memory_order_relaxed), step);
    const float dDry = increment(m_dry, m_dryTarget.load(std::memory_order_relaxed), step);
    const float dWet = increment(m_wet, m_wetTarget.load(std::memory_order_relaxed), step);
    if (reflections) {
        for (int i = 0; i < frames; ++i) {
            m_refl += dRefl;
            m_tail += dTail;
            for (int f = 0; f < Channels; ++f)
                feed[f][i] = m_tail * feed[f][i] + m_refl * refl[f][i];
        }
    } else {
        for (int i = 0; i < frames; ++i) {
            m_tail += dTail;
            for (int f = 0; f < Channels; ++f)
                feed[f][i] *= m_tail;
        }
        m_refl = reflTarget;
    }

    const float k = m_cutK.load(std::memory_order_relaxed), q = m_cutQ.load(std::memory_order_relaxed);
    const float e = m_outE.load(std::memory_order_relaxed), d = m_outD.load(std::memory_order_relaxed);
    const float level = m_outLevel.load(std::memory_order_relaxed);
    for (int i = 0; i < frames; ++i) {
        float y[Channels];
        for (int f = 0; f < Channels; ++f) {
            y[f] = k * m_y1[f] + q * (feed[f][i] + m_x1[f]);
            m_x1[f] = feed[f][i];
            m_y1[f] = y[f];
        }
        // Left-right first, then front-back; the centre stays as it is.
        const float l = e * y[FL] + d * y[FR];
        const float r = d * y[FL] + e * y[FR];
        const float ls = e * y[FLs] + d * y[FRs];
        const float rs = d * y[FLs] + e * y[FRs];
        const float wet[Channels] = {level * (e * l + d * ls), level * (e * r + d * rs), y[FC],
                                     level * (d * l + e * ls), level * (d * r + e * rs)};
        for (int f = 0; f < Channels; ++f)
            out[f][i] = m_dry * in[f][i] + m_wet * wet[f];
        m_dry += dDry;
        m_wet += dWet;
    }

    if (silentIn && !bufferIsBelowThreshold(outputs, frames, offset, 1.0e-6f))
        reloadTail();
}
