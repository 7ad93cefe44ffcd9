/*
 * Moves a value towards its target by a fixed fraction per sample and swaps the per-sample step
 * for an idle one on arrival. The three places that settle the value set m_settled and m_step
 * together, since advance tests one and invokeCallback uses the other.
 */
#include "engine/cores/ParameterSmoother.h"

#include <algorithm>
#include <cmath>

void ParameterSmoother::setTarget(float target)
{
    m_target = target;
    const float ulps = 2.0f * std::fabs(std::nextafter(target, 2.0f * target) - target);
    const float distance = std::fabs(target - m_value);
    m_threshold = std::max(ulps, 0.01f * distance);
    if (distance <= m_threshold) {
        m_value = target;
        m_settled = 1;
        m_step = &ParameterSmoother::idleStep;
    } else {
        m_settled = 0;
        m_step = &ParameterSmoother::glideStep;
    }
}

void ParameterSmoother::glideStep()
{
    m_value += m_coefficient * (m_target - m_value);
    if (std::fabs(m_target - m_value) <= m_threshold) {
        m_value = m_target;
        m_settled = 1;
        m_step = &ParameterSmoother::idleStep;
    }
}

void ParameterSmoother::resetTo(float value)
{
    m_value = value;
    m_target = value;
    m_settled = 1;
    m_step = &ParameterSmoother::idleStep;
}

void ParameterSmoother::prepare(float sampleRate)
{
    m_sampleRate = sampleRate;
    // 10 ms at 44100 Hz is 441 samples, so the coefficient is 1/441.
    m_coefficient = static_cast<float>(1.0 / (static_cast<double>(m_glideTimeMs) / 1000.0 * sampleRate));
}
