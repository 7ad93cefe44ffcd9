/*
 * Runs each sample through a low-pass or a high-pass second-order section, reached through a
 * member function pointer that also has a crossfading state. The owner writes the public
 * parameters, calls updateCoefficients to turn them into a section and a target for gain C, then
 * selectStepFunction to choose the step. Each section keeps its own history per channel. Gains A
 * and C are not applied by any step here.
 */
#include "engine/cores/ChannelDualFilterDsp.h"

#include <cmath>

namespace {

// The same slightly-low π as the shelving equaliser.
constexpr float Pi = 3.141592f;

} // namespace

// Leaves the section coefficients alone: on a new object both sections still pass the signal
// unchanged until updateCoefficients computes one.
void ChannelDualFilterDsp::prepare(float sampleRate)
{
    m_sampleRate = sampleRate;
    gainA.prepare(sampleRate);
    blendB.prepare(sampleRate);
    gainC.prepare(sampleRate);
    highPassCutoff = 20000;
    lowPassCutoff = 60;
    resonance = 0.7f;
    extra = 0;
    lowPassSide = 0;
    centre = 1;
    farEnd = 0;
    gainA.resetTo(0.0f);
    blendB.resetTo(0.5f);
    gainC.resetTo(1.0f);
    gainA.setTarget(0.0f);
    m_lowPassStates = States();
    m_highPassStates = States();
    m_step = &ChannelDualFilterDsp::highPassStep;
}

void ChannelDualFilterDsp::computeSection(Section& s, uint32_t cutoff, bool lowPassSection) const
{
    // Bilinear-transform warping of the cutoff, valid below half the sample rate: 20000 Hz at
    // 44100 Hz gives k of about 6.8.
    const float k =
        static_cast<float>(std::tan(static_cast<double>(Pi * static_cast<float>(cutoff) / m_sampleRate)));
    const float kq = k / resonance;
    const float k2 = k * k;
    const float c = 1.0f / (kq + 1.0f + k2);
    if (lowPassSection) {
        s.b0 = k2 * c;
        s.b1 = 2.0f * k2 * c;
        s.b2 = k2 * c;
    } else {
        // These three sum to zero, so a constant input is blocked; the low-pass set above gives a
        // constant input a gain of one.
        s.b0 = c;
        s.b1 = -2.0f * c;
        s.b2 = c;
    }
    // Stored with the sign flipped, because run() adds the feedback terms.
    s.a1 = -(2.0f * (k2 - 1.0f)) * c;
    s.a2 = -(1.0f - kq + k2) * c;
}

void ChannelDualFilterDsp::updateCoefficients()
{
    if (lowPassSide) {
        // The early return keeps the last coefficients, so the section does not change under a
        // signal that is still fading out.
        if (lowPassCutoff == 60 && extra == 0) {
            gainC.setTarget(0.0f);
            return;
        }
        gainC.setTarget(1.0f);
        computeSection(m_lowPass, lowPassCutoff, true);
        return;
    }

    float target;
    if (highPassCutoff == 20000) {
        if (extra == 0) {
            gainC.setTarget(0.0f);
            return;
        }
        // Far end lowers the section gain to 0.7, but only with a nonzero extra. With extra 0, a
        // cutoff of 5000 and far end set, the branch below sends gain C to zero instead.
        target = farEnd ? 0.7f : 1.0f;
    } else if (farEnd) {
        if (extra == 0) {
            gainC.setTarget(0.0f);
            return;
        }
        target = 0.7f;
    } else {
        target = 1.0f;
    }
    gainC.setTarget(target);
    computeSection(m_highPass, highPassCutoff, false);
}

void ChannelDualFilterDsp::selectStepFunction()
{
    if (!blendB.isSettled())
        m_step = &ChannelDualFilterDsp::transitionStep;
    else if (lowPassSide)
        m_step = &ChannelDualFilterDsp::lowPassStep;
    else
        m_step = &ChannelDualFilterDsp::highPassStep;
}

void ChannelDualFilterDsp::rest()
{
    // The blend has to land before selectStepFunction is called, or the crossfade step could be
    // chosen again.
    blendB.resetTo(blendB.target());
    gainC.resetTo(gainC.target());
    m_lowPassStates = States();
    m_highPassStates = States();
    selectStepFunction();
}

float ChannelDualFilterDsp::run(const Section& s, States& st, int ch, float x)
{
    const float y = s.b0 * x + s.b1 * st.x1[ch] + s.b2 * st.x2[ch] + s.a1 * st.y1[ch] + s.a2 * st.y2[ch];
    st.x2[ch] = st.x1[ch];
    st.x1[ch] = x;
    st.y2[ch] = st.y1[ch];
    st.y1[ch] = y;
    return y;
}

float ChannelDualFilterDsp::lowPassStep(int channel, float x)
{
    return run(m_lowPass, m_lowPassStates, channel & 1, x);
}

float ChannelDualFilterDsp::highPassStep(int channel, float x)
{
    return run(m_highPass, m_highPassStates, channel & 1, x);
}

float ChannelDualFilterDsp::transitionStep(int channel, float x)
{
    const float yl = run(m_lowPass, m_lowPassStates, channel & 1, x);
    const float yh = run(m_highPass, m_highPassStates, channel & 1, x);
    blendB.invokeCallback();
    // A blend of 0.25 gives three quarters low-pass and one quarter high-pass.
    const float out = yl + (yh - yl) * blendB.value();
    // The side flag decides here, not the blend value, so the blend's target must agree with it: 0
    // for low-pass, 1 for high-pass.
    if (blendB.isSettled())
        m_step = lowPassSide ? &ChannelDualFilterDsp::lowPassStep : &ChannelDualFilterDsp::highPassStep;
    return out;
}
