/*
 * Turns normalised parameter values into settings for the two reverb sections and for the unit's
 * own mix gains. A change goes through setParameterValue() to apply(), which either calls the core
 * or diffuser or stores a target in an atomic. blend() moves the reflection and tail gains towards
 * their targets while it mixes, and returns the steps for the dry and wet gains. restart()
 * rebuilds both sections for the current rate and replays every parameter through apply().
 */
#include "dsp/units/effects/reverb/ReverbUnit.h"

#include "dsp/units/effects/reverb/ReverbLaws.h"
#include "dsp/units/effects/reverb/StereoReverbCore.h"
#include "dsp/units/effects/reverb/StereoReverbDiffuser.h"
#include "dsp/units/effects/reverb/SurroundReverbCore.h"
#include "dsp/units/effects/reverb/SurroundReverbDiffuser.h"
#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzParameterType.h>

#include <cmath>

namespace reverb {

namespace {

// Per-sample increment that takes a gain to its target in about 1/32 s; 0 once it is there.
float increment(float& gain, float target, float step)
{
    // The step is taken from the remaining gap at each call, so the gain closes in by a share per
    // block: with a step of 0.001, 64 frames cover 6.4 % of the gap. The small-step test ends this
    // approach by landing exactly on the target.
    const float d = (target - gain) * step;
    if (std::fabs(d) < 1.0e-6f) {
        gain = target;
        return 0.0f;
    }
    return d;
}

} // namespace

template <class Core, class Diffuser>
ReverbUnit<Core, Diffuser>::ReverbUnit(vey::INode* parent, wzStreamInfo* streamInfo, const wzUnitTable& table)
    : X7Effect(parent, streamInfo), m_table(table)
{
    // A provisional rate gives both sections buffers and defaults; restart() replaces them using
    // the stream's rate and the parameter values.
    m_core.setSampleRate(44100.0f);
    m_diffuser.setSampleRate(44100.0f);
}

template <class Core, class Diffuser> float ReverbUnit<Core, Diffuser>::frequency(int index) const
{
    const wzParameterDescription* row = m_table.row(index);
    return row && row->type ? row->type->fromNormalized(value(index)) : 1000.0f;
}

template <class Core, class Diffuser> void ReverbUnit<Core, Diffuser>::updateDecay()
{
    m_diffuser.setDecay(m_timeMain.load(std::memory_order_relaxed), m_timeLow.load(std::memory_order_relaxed),
                        m_timeHigh.load(std::memory_order_relaxed));
}

template <class Core, class Diffuser>
void ReverbUnit<Core, Diffuser>::setParameterValue(int index, float value)
{
    // The base class goes first because apply() reads the value back through value(index) instead
    // of taking the argument.
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < totalCount())
        apply(index);
}

template <class Core, class Diffuser> void ReverbUnit<Core, Diffuser>::apply(int index)
{
    const float x = value(index);
    switch (index) {
    case PreDelay:
        m_core.setPreDelay(x);
        break;
    case ERGain:
        // Opposite ends of one law: 0 gives reflections only, 1 gives tail only, and 0.5 gives
        // both a gain of 0.70625.
        m_reflTarget.store(mixLaw(x), std::memory_order_relaxed);
        m_tailTarget.store(mixLaw(1.0f - x), std::memory_order_relaxed);
        break;
    case RoomSize:
        m_diffuser.setSize(x);
        break;
    case RTimeMain:
        // Each of the three times is kept because the split needs them together: with low at 0.75,
        // its offset is 0.175 for a main of 0.5 but 0.07 for 0.8.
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
        m_diffuser.setHighCrossover(highPass(frequency(index), sampleRate()));
        break;
    case RTFreqLow:
        m_diffuser.setLowCrossover(lowPass(frequency(index), sampleRate()));
        break;
    case HighCut: {
        const FirstOrder p = lowPass(frequency(index), sampleRate());
        m_cutK.store(p.k, std::memory_order_relaxed);
        m_cutQ.store(p.q, std::memory_order_relaxed);
        break;
    }
    case Mix:
        m_dryTarget.store(mixLaw(x), std::memory_order_relaxed);
        m_wetTarget.store(mixLaw(1.0f - x), std::memory_order_relaxed);
        break;
    case OutWidth: {
        // At 0 the matrix is nearly mono, with e about 0.51 and d about 0.49; at 0.5 d almost
        // vanishes.
        const Width w = widthMatrix(x);
        m_outE.store(w.e, std::memory_order_relaxed);
        m_outD.store(w.d, std::memory_order_relaxed);
        break;
    }
    case ERType: {
        const wzParameterDescription* row = m_table.row(ERType);
        m_core.setType(row && row->type ? row->type->toIndex(x) : 0);
        break;
    }
    case ERSpread:
        m_core.setSpread(x);
        break;
    case ReverbDelay:
        // Squared here because setReverbDelay() scales its argument linearly, whereas
        // setPreDelay() does its own squaring.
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
    // Called for every index, including those handled above, and after the shared handling.
    applyOwn(index, x);
}

template <class Core, class Diffuser> void ReverbUnit<Core, Diffuser>::restart()
{
    m_core.setSampleRate(sampleRate());
    m_diffuser.setSampleRate(sampleRate());
    // setSampleRate() leaves the sections initialised, with default values. Clearing the flag lets
    // the replayed parameters act directly instead of waiting for a fade; it must be set again
    // before normal changes arrive.
    m_core.guard().setInitialised(false);
    m_diffuser.guard().setInitialised(false);
    for (int i = 0; i < totalCount(); ++i)
        apply(i);
    m_core.guard().setInitialised(true);
    m_diffuser.guard().setInitialised(true);
    // Start at the targets, so that the first block does not ramp from old gains.
    m_dry = m_dryTarget.load(std::memory_order_relaxed);
    m_wet = m_wetTarget.load(std::memory_order_relaxed);
    m_refl = m_reflTarget.load(std::memory_order_relaxed);
    m_tail = m_tailTarget.load(std::memory_order_relaxed);
}

// Caps the main gain at 0.7 * 0.7 = 0.49 and keeps the low and high offsets at or below zero. The
// m_time values stay untouched, so updateDecay() can restore the full setting.
template <class Core, class Diffuser> void ReverbUnit<Core, Diffuser>::limitDecay()
{
    // The next setting of a decay lifts the limit.
    m_diffuser.setDecay(std::fmin(value(RTimeMain), 0.7f), std::fmin(value(RTimeLow), 0.5f),
                        std::fmin(value(RTimeHigh), 0.5f));
}

template <class Core, class Diffuser>
typename ReverbUnit<Core, Diffuser>::MixSteps
ReverbUnit<Core, Diffuser>::blend(float* const* feed, const float* const* refl, int channels, int frames,
                                  bool reflections)
{
    const float step = smoothingStep();
    const float reflTarget = m_reflTarget.load(std::memory_order_relaxed);
    const float dRefl = increment(m_refl, reflTarget, step);
    const float dTail = increment(m_tail, m_tailTarget.load(std::memory_order_relaxed), step);
    // Only the steps are returned: the caller must add them to m_dry and m_wet on each sample, or
    // those gains stop short of their targets.
    const MixSteps steps{increment(m_dry, m_dryTarget.load(std::memory_order_relaxed), step),
                         increment(m_wet, m_wetTarget.load(std::memory_order_relaxed), step)};
    if (reflections) {
        for (int i = 0; i < frames; ++i) {
            m_refl += dRefl;
            m_tail += dTail;
            for (int c = 0; c < channels; ++c)
                feed[c][i] = m_tail * feed[c][i] + m_refl * refl[c][i];
        }
    } else {
        for (int i = 0; i < frames; ++i) {
            m_tail += dTail;
            for (int c = 0; c < channels; ++c)
                feed[c][i] *= m_tail;
        }
        // Nothing is heard from the reflections here, so their gain can jump and be in place when
        // they return.
        m_refl = reflTarget;
    }
    return steps;
}

template class ReverbUnit<StereoReverbCore, StereoReverbDiffuser>;
template class ReverbUnit<SurroundReverbCore, SurroundReverbDiffuser>;

} // namespace reverb
