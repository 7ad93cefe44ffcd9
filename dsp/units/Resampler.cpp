/*
 * Resamples block by block, keeping a fractional read position between calls. Each conversion
 * calls pull() once, which carries the last m_history frames to the buffer front and has new input
 * written behind them; the output loops then step through the buffer by m_step. process() and
 * process24() share this state, so either one consumes input and moves the stream on.
 */
#include "dsp/units/Resampler.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vey {

namespace {

// Parabolas through b[i]..b[i+2] (at u + 1) and b[i+1]..b[i+3] (at u), crossfaded over the
// interval between b[i+1] and b[i+2].
double fourPoint(const float* b, unsigned i, double u)
{
    const double p0 = b[i], p1 = b[i + 1], p2 = b[i + 2], p3 = b[i + 3];
    // d1 and d2 are half the second differences, which makes each parabola pass through its three
    // points. At u = 0 the result is exactly b[i + 1], and it reaches b[i + 2] as u nears 1.
    const double d1 = (p0 + p2) / 2.0 - p1;
    const double d2 = (p1 + p3) / 2.0 - p2;
    const double a = p0 + (p1 - p0 - d1) * (u + 1.0) + d1 * (u + 1.0) * (u + 1.0);
    const double b2 = p1 + (p2 - p1 - d2) * u + d2 * u * u;
    return (1.0 - u) * a + u * b2;
}

} // namespace

Resampler::Resampler(unsigned outputChannels, unsigned inputChannels, unsigned framesPerCall, float inputRate,
                     float outputRate, PullFunction pull, int mode)
    : m_outputChannels(outputChannels), m_inputChannels(inputChannels), m_framesPerCall(framesPerCall),
      m_inputRate(inputRate), m_outputRate(outputRate), m_step(inputRate / outputRate),
      m_history(mode == Linear ? 2 : 4), m_mode(mode), m_pull(std::move(pull))
{
    if (outputChannels < inputChannels)
        qFatal("Number of output channels has to be >= number of input channels!");
    if (mode != Linear && mode != FourPoint && mode != FourPointClamped && mode != Nearest)
        throw std::runtime_error("Unknown interpolation mode selected!");
    // A call pulls at most one frame more than the truncated advance, behind up to four history
    // frames; the 6 covers both.
    const size_t size = size_t(std::ceil(double(framesPerCall) * double(m_step))) + 6;
    m_buffers.assign(outputChannels, std::vector<float>(size, 0.0f));
    m_writePointers.resize(outputChannels);
    // These pointers stay valid because the buffers are never resized after this.
    for (unsigned c = 0; c < outputChannels; ++c)
        m_writePointers[c] = m_buffers[c].data() + m_history;
}

Resampler::~Resampler() = default;

float Resampler::pull()
{
    const float start = m_position;
    const float x = float(m_framesPerCall);
    float c = x * m_step + start;
    c -= std::trunc(c);
    m_position = c >= 1.0f ? c - 1.0f : c;
    // One more frame is due when the fractions of start and advance carry over a whole number.
    // From start 1, three frames at step 0.5 end at 2.5: two frames are pulled and the next call
    // starts at 0.5.
    const unsigned frames = unsigned(std::trunc(x * m_step)) + (start > c ? 1u : 0u);
    // The newest input of the previous call leads the buffer.
    for (auto& buffer : m_buffers)
        for (unsigned k = 0; k < m_history; ++k)
            buffer[k] = buffer[k + m_consumed];
    // Must come after the shift above, since the new frames overwrite the old tail.
    m_pull(m_writePointers.data(), frames);
    m_consumed = frames;
    return start;
}

double Resampler::interpolate(const float* b, float t) const
{
    const unsigned i = unsigned(t);
    const double u = double(t) - double(i);
    switch (m_mode) {
    case Linear:
        return double(b[i]) * (1.0 - u) + double(b[i + 1]) * u;
    case Nearest:
        return b[i];
    default:
        return fourPoint(b, i, u);
    }
}

void Resampler::process(float* const* outputs)
{
    const float start = pull();
    for (unsigned c = 0; c < m_outputChannels; ++c) {
        const float* buffer = m_buffers[c].data();
        // Every channel restarts from the same position, which keeps the channels aligned.
        float t = start;
        for (unsigned n = 0; n < m_framesPerCall; ++n, t += m_step) {
            double v = interpolate(buffer, t);
            // The parabolas can overshoot the input's peaks, so the limit applies to the
            // interpolated value.
            if (m_mode == FourPointClamped)
                v = std::clamp(v, -1.0, 1.0);
            outputs[c][n] = float(v);
        }
    }
}

void Resampler::process24(int32_t* output)
{
    // Checked before pull(), so a refused call consumes no input and leaves the position alone.
    if (m_mode == Nearest)
        throw std::runtime_error("not implemented!");
    const float start = pull();
    // The 24-bit routines always interpolate over four points.
    float t = start;
    for (unsigned n = 0; n < m_framesPerCall; ++n, t += m_step) {
        const unsigned i = unsigned(t);
        const double u = double(t) - double(i);
        for (unsigned c = 0; c < m_outputChannels; ++c) {
            const double v = fourPoint(m_buffers[c].data(), i, u);
            // Full scale 1.0 gives 8388607.5, truncated to 8388607, the same value the clamped
            // mode limits to.
            int32_t value = int32_t(v * 0.5 * 16777215.0);
            if (m_mode == FourPointClamped) {
                if (v < -1.0)
                    value = -8388607;
                else if (v > 1.0)
                    value = 8388607;
            }
            output[size_t(n) * m_outputChannels + c] = value;
        }
    }
}

} // namespace vey
