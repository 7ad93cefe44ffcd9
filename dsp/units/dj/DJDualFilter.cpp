/*
 * Filters a stereo signal in place through a low-pass and then a high-pass, both swept by one
 * knob: its lower part closes the low-pass, its upper part raises the high-pass, and the middle
 * leaves both at their neutral cutoffs. Setters only store atomic targets and select a routine;
 * the block calls then fade, glide, run steadily or bypass. setDesigner() has to run before the
 * first block, since it supplies the designer, the interval and the coefficients. DJDualFilter
 * chains up to two such pairs on the same two channels, each with its own silence tail.
 */
#include "dsp/units/dj/DJDualFilter.h"

#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float TwoPi = 6.2831855f;

float clamp01(float x)
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

} // namespace

// Left through sections 1 and 3, right through 2 and 4.
class StereoDualFilter::FourPoleFilterStage : public StereoDualFilter::FilterStage
{
public:
    void process(float* left, float* right) override
    {
        *left = m_s[2].process(m_s[0].process(*left));
        *right = m_s[3].process(m_s[1].process(*right));
    }
    void setCoefficients(const veyFilter::BiquadCoefficients& c) override
    {
        // The sections share one coefficient set but keep separate states, so two in series give
        // each channel a fourth-order slope.
        for (auto& s : m_s)
            s.c = c;
    }
    void reset() override
    {
        for (auto& s : m_s)
            s.reset();
    }

private:
    veyFilter::FilterSecondOrder m_s[4];
};

// One second-order section per channel, left through the first and right through the second.
class StereoDualFilter::TwoPoleFilterStage : public StereoDualFilter::FilterStage
{
public:
    void process(float* left, float* right) override
    {
        *left = m_s[0].process(*left);
        *right = m_s[1].process(*right);
    }
    void setCoefficients(const veyFilter::BiquadCoefficients& c) override
    {
        m_s[0].c = c;
        m_s[1].c = c;
    }
    void reset() override
    {
        m_s[0].reset();
        m_s[1].reset();
    }

private:
    veyFilter::FilterSecondOrder m_s[2];
};

StereoDualFilter::Filter::Filter(std::unique_ptr<FilterStage> stage, float neutralCutoff)
    : m_stage(std::move(stage)), m_neutralCutoff(neutralCutoff)
{
}

void StereoDualFilter::Filter::setDesigner(std::unique_ptr<veyFilter::FilterRbjBase> designer,
                                           float sampleRate)
{
    m_designer = std::move(designer);
    m_sampleRate = sampleRate > 0.0f ? sampleRate : 44100.0f;
    m_designer->sampleRate = m_sampleRate;
    // At 48000 Hz this is 17 samples, and m_rate becomes 0.6 / 17, about 0.035, so each interval
    // covers about 3.5% of the remaining distance. The lower limit of 1 keeps the division below
    // valid at very low rates.
    m_interval = std::max(1, static_cast<int>(m_sampleRate * 0.00036281178f));
    m_rate = 0.6f / static_cast<float>(m_interval);
    // Cutoff, Q and wet jump to their targets instead of gliding, because the stage is cleared as
    // well and has no running sound to protect.
    m_cutoff = m_targetCutoff.load(std::memory_order_relaxed);
    m_q = m_targetQ.load(std::memory_order_relaxed);
    m_cutoffStep = m_qStep = 0.0f;
    applyCoefficients();
    m_changed.store(false, std::memory_order_relaxed);
    m_wet = m_targetWet.load(std::memory_order_relaxed);
    m_stage->reset();
    // Smooth is a starting point only: with nothing left to move, the first block goes on to
    // Steady, or starts the fade-out if the cutoff is neutral.
    m_routine.store(Routine::Smooth, std::memory_order_relaxed);
}

void StereoDualFilter::Filter::setCutoff(float hz)
{
    // A repeated value must not restart the counters or wake a filter that is steady or bypassed.
    if (hz == m_targetCutoff.load(std::memory_order_relaxed))
        return;
    m_targetCutoff.store(hz, std::memory_order_relaxed);
    m_changed.store(true, std::memory_order_relaxed);
    m_fadeCounter.store(m_interval, std::memory_order_relaxed);
    m_smoothCounter.store(m_interval, std::memory_order_relaxed);
    // Only a cutoff away from neutral asks for the wet signal here. On the way back to neutral the
    // filter stays audible until smoothBlock() has finished the glide.
    if (hz != m_neutralCutoff)
        m_targetWet.store(1.0f, std::memory_order_relaxed);
    // The release store pairs with the acquire load in process(), so a block that sees this
    // routine also sees the targets written above.
    m_routine.store(Routine::Fade, std::memory_order_release);
}

// Leaves m_targetWet alone: on a bypassed filter the next block returns to Bypass, and the new Q
// is picked up once a cutoff change brings the filter back.
void StereoDualFilter::Filter::setQ(float q)
{
    if (q == m_targetQ.load(std::memory_order_relaxed))
        return;
    m_targetQ.store(q, std::memory_order_relaxed);
    m_changed.store(true, std::memory_order_relaxed);
    m_fadeCounter.store(m_interval, std::memory_order_relaxed);
    m_smoothCounter.store(m_interval, std::memory_order_relaxed);
    m_routine.store(Routine::Fade, std::memory_order_release);
}

void StereoDualFilter::Filter::applyCoefficients()
{
    m_designer->omega = TwoPi * m_cutoff / m_sampleRate;
    m_designer->q = m_q;
    m_stage->setCoefficients(m_designer->coefficients());
}

// Steps are a fraction of the remaining distance, so they shrink and would only creep towards the
// target; within 0.5 Hz or 0.01 of Q the value snaps to it. At 48000 Hz a move from 1000 to 2000
// Hz starts with a step of about 35 Hz. Returns true while either value still has to move.
bool StereoDualFilter::Filter::updateSteps()
{
    bool moving = false;
    const float tc = m_targetCutoff.load(std::memory_order_relaxed);
    const float tq = m_targetQ.load(std::memory_order_relaxed);
    if (std::fabs(tc - m_cutoff) < 0.5f) {
        m_cutoff = tc;
        m_cutoffStep = 0.0f;
    } else {
        m_cutoffStep = m_rate * (tc - m_cutoff);
        moving = true;
    }
    if (std::fabs(tq - m_q) < 0.01f) {
        m_q = tq;
        m_qStep = 0.0f;
    } else {
        m_qStep = m_rate * (tq - m_q);
        moving = true;
    }
    return moving;
}

void StereoDualFilter::Filter::process(float** buffers, int frames)
{
    switch (m_routine.load(std::memory_order_acquire)) {
    case Routine::Fade:
        fadeBlock(buffers, frames);
        break;
    case Routine::Smooth:
        smoothBlock(buffers, frames);
        break;
    case Routine::Steady:
        steadyBlock(buffers, frames);
        break;
    // The buffers pass untouched and the stage does not run, so its state stays frozen until
    // another routine is chosen.
    case Routine::Bypass:
        break;
    }
}

void StereoDualFilter::Filter::steadyBlock(float** buffers, int frames)
{
    float* l = buffers[0];
    float* r = buffers[1];
    for (int j = 0; j < frames; ++j)
        m_stage->process(l + j, r + j);
}

void StereoDualFilter::Filter::smoothBlock(float** buffers, int frames)
{
    float* l = buffers[0];
    float* r = buffers[1];
    const float before = m_cutoff, beforeQ = m_q;
    bool moving = updateSteps();
    // updateSteps() may have snapped a value to its target, which changes the filter even if the
    // loop below takes no step.
    if (m_cutoff != before || m_q != beforeQ)
        applyCoefficients();
    int counter = m_smoothCounter.load(std::memory_order_relaxed);
    for (int j = 0; j < frames; ++j) {
        // The counter runs only during a glide and is kept across blocks, so step timing does not
        // depend on the block size.
        if (moving && --counter <= 0) {
            counter = m_interval;
            m_cutoff += m_cutoffStep;
            m_q += m_qStep;
            moving = updateSteps();
            applyCoefficients();
        }
        m_stage->process(l + j, r + j);
    }
    m_smoothCounter.store(counter, std::memory_order_relaxed);
    // A setter that ran during the block has chosen the next routine already.
    if (m_routine.load(std::memory_order_acquire) != Routine::Smooth)
        return;
    m_changed.store(moving, std::memory_order_relaxed);
    if (moving)
        return;
    // The exact comparison works because updateSteps() copies the target once it is close. A
    // neutral filter is faded out before it is bypassed, which avoids a jump between filtered and
    // dry sound.
    if (m_cutoff == m_neutralCutoff) {
        m_targetWet.store(0.0f, std::memory_order_relaxed);
        m_routine.store(Routine::Fade, std::memory_order_release);
    } else {
        m_routine.store(Routine::Steady, std::memory_order_release);
    }
}

// Moves the dry/wet mix towards its target while cutoff and Q hold still; a glide waits until the
// mix has reached 1. A full fade from 0 to 1 takes about 257 intervals, some 90 ms at 48000 Hz.
void StereoDualFilter::Filter::fadeBlock(float** buffers, int frames)
{
    const float target = m_targetWet.load(std::memory_order_relaxed);
    // A finished fade-in continues with smoothBlock() in the same call, so this block is still
    // filtered; a finished fade-out leaves the block dry.
    if (target == m_wet) {
        if (m_wet == 1.0f) {
            m_routine.store(Routine::Smooth, std::memory_order_release);
            smoothBlock(buffers, frames);
        } else {
            m_routine.store(Routine::Bypass, std::memory_order_release);
        }
        return;
    }
    float step;
    if (std::fabs(target - m_wet) < 1e-4f) {
        m_wet = target;
        step = 0.0f;
    } else {
        step = m_rate * (target - m_wet);
    }
    float* l = buffers[0];
    float* r = buffers[1];
    int counter = m_fadeCounter.load(std::memory_order_relaxed);
    for (int j = 0; j < frames; ++j) {
        if (--counter <= 0) {
            counter = m_interval;
            m_wet += step;
            // Without this snap the shrinking steps might never make m_wet equal the target, and
            // the test at the top of the block would not end the fade.
            if (std::fabs(target - m_wet) < 1e-4f) {
                m_wet = target;
                step = 0.0f;
            } else {
                step = m_rate * (target - m_wet);
            }
        }
        // The stage works on copies, so its state follows the full-level input whatever the mix.
        // With m_wet = 0.25 the output is three quarters dry and one quarter filtered.
        const float dl = l[j], dr = r[j];
        float fl = dl, fr = dr;
        m_stage->process(&fl, &fr);
        l[j] = dl + m_wet * (fl - dl);
        r[j] = dr + m_wet * (fr - dr);
    }
    m_fadeCounter.store(counter, std::memory_order_relaxed);
}

StereoDualFilter::StereoDualFilter()
    : lowPass(std::make_unique<FourPoleFilterStage>(), 20000.0f),
      highPass(std::make_unique<TwoPoleFilterStage>(), 20.0f)
{
    // Targets are set before the designers because setDesigner() starts directly from them and
    // replaces the Fade routine the setters chose; setup() relies on the same order.
    setKnob(m_knob);
    setResonance(m_resonance);
    lowPass.setDesigner(std::make_unique<veyFilter::FilterRbjLowpass>(), m_sampleRate);
    highPass.setDesigner(std::make_unique<veyFilter::FilterRbjHighpass>(), m_sampleRate);
}

float StereoDualFilter::lowPassCutoff(float knob)
{
    // Knob 0.24 gives 20 * 1000^0.5, about 632 Hz. From 0.48 upwards the clamp holds the result at
    // 20000, which must match the neutral cutoff given in the constructor or the low-pass would
    // never be bypassed.
    return 20.0f * std::pow(1000.0f, clamp01(knob / 0.48f));
}

float StereoDualFilter::highPassCutoff(float knob)
{
    // Up to knob 0.52 this stays at the neutral 20 Hz; 0.76 gives about 632 Hz and 1 gives 20000
    // Hz.
    return 20.0f * std::pow(1000.0f, clamp01((knob - 0.52f) / 0.48f));
}

void StereoDualFilter::setKnob(float x)
{
    m_knob = x;
    lowPass.setCutoff(lowPassCutoff(x));
    highPass.setCutoff(highPassCutoff(x));
}

void StereoDualFilter::setResonance(float x)
{
    m_resonance = x;
    // Maps 0 to a Q of 0.2, 0.5 to 1.6 and 1 to 3.
    const float q = 0.2f + 2.8f * x;
    lowPass.setQ(q);
    highPass.setQ(q);
}

void StereoDualFilter::setup(float sampleRate)
{
    m_sampleRate = sampleRate;
    setKnob(m_knob);
    setResonance(m_resonance);
    lowPass.setDesigner(std::make_unique<veyFilter::FilterRbjLowpass>(), sampleRate);
    highPass.setDesigner(std::make_unique<veyFilter::FilterRbjHighpass>(), sampleRate);
}

void StereoDualFilter::process(float** buffers, int frames)
{
    lowPass.process(buffers, frames);
    highPass.process(buffers, frames);
}

DJDualFilter::DJDualFilter(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    m_pairs[0] = std::make_unique<StereoDualFilter>();
    m_pairs[1] = std::make_unique<StereoDualFilter>();
    for (auto& p : m_pairs)
        p->setup(sampleRate());
    // The second pair's tail is the first's: nothing else gives it a length.
    m_tailLength2 = tailLength();
    installUnitTable(*this, UnitTables::DJDualFilter);
    // Sends the current values through the switch in setParameterValue(), so both pairs and the
    // pair count agree with them.
    for (int i = 0; i < totalCount(); ++i)
        setParameterValue(i, value(i));
}

DJDualFilter::~DJDualFilter() = default;

bool DJDualFilter::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (info) {
        for (auto& p : m_pairs)
            p->setup(sampleRate());
        m_tailLength2 = tailLength();
        // The setup above cleared the filter states, so no old tail is left to play out.
        m_tailLeft1 = m_tailLeft2 = 0;
    }
    return true;
}

void DJDualFilter::setParameterValue(int index, float v)
{
    wzDSP::setParameterValue(index, v);
    if (index < 0 || index >= totalCount())
        return;
    // Read back after the base class has handled it, so the pairs follow the stored value rather
    // than the raw argument.
    const float x = value(index);
    switch (index) {
    case Cutoff:
        for (auto& p : m_pairs)
            p->setKnob(x);
        break;
    case Reso:
        for (auto& p : m_pairs)
            p->setResonance(x);
        break;
    case NumStereoChannels: {
        const wzParameterDescription* row = parameterInfo(index);
        // A parameter without a description or type falls back to index 0, which means one pair.
        const int i = row && row->type ? row->type->toIndex(x) : 0;
        m_pairCount.store(i >= 1 ? 2 : 1, std::memory_order_relaxed);
        break;
    }
    default:
        break;
    }
}

void DJDualFilter::process(float**, float** outputs, int frames, int* flags, int offset)
{
    int local = 0;
    // Without flags the local zero stands in, so the input counts as not silent and the filters
    // run.
    int* f = flags ? flags : &local;
    if (!outputs || !outputs[0] || !outputs[1] || frames <= 0)
        return;
    float* pairBuffers[2] = {outputs[0] + offset, outputs[1] + offset};
    // Decides whether a pair has to run and updates its silent-output bit. Sounding input reloads
    // the tail; silent input uses it up by whole blocks. A tail of 1000 with blocks of 256 runs
    // four more times (744, 488, 232, -24), and the fifth silent block is skipped and marked
    // silent.
    auto runs = [&](int silentIn, int silentOut, int& left, int length) {
        if (*f & silentIn) {
            if (left > 0) {
                left -= frames;
            } else {
                *f |= silentOut;
                return false;
            }
        } else {
            left = length;
        }
        *f &= ~silentOut;
        return true;
    };
    if (runs(InputSilent, OutputSilent, m_tailLeft1, tailLength()))
        m_pairs[0]->process(pairBuffers, frames);
    // The second pair runs on the same two channels after the first, with its own silence bits.
    if (pairCount() == 2 && runs(0x40, 0x80, m_tailLeft2, m_tailLength2))
        m_pairs[1]->process(pairBuffers, frames);
}
