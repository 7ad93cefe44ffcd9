/*
 * Builds the window and the staggered frames, then runs each sample through the active frames; the
 * same window weights a sample on its way in and again on its way out.
 */
#include "dsp/units/blocks/OverlapFFT.h"

#include "dsp/units/blocks/ComplexFFT.h"

#include <cmath>

void OverlapFFT::prepareFrames(int n, int frames)
{
    if (n != m_n) {
        m_n = n;
        m_window.resizeAndClear(n);
        const double scale = 0.7071 / std::sqrt(static_cast<double>(n));
        for (int i = 0; i < n; ++i)
            m_window[i] = static_cast<float>(scale * (1.0 - std::cos(6.283185307179586 * i / n)));
        for (FloatBuffer& b : m_buffers)
            b.resizeAndClear(2 * n);
    }
    m_frames = frames < 1 ? 1 : frames > MaxFrames ? MaxFrames : frames;
    for (int i = 0; i < MaxFrames; ++i) {
        m_buffers[i].clear();
        // For n = 1024 and 4 frames the starts are 0, 256, 512 and 768, so a frame completes every
        // 256 samples.
        m_positions[i] = i * n / m_frames % (n > 0 ? n : 1);
    }
}

float OverlapFFT::processSample(float x)
{
    if (m_n <= 0)
        return 0.0f;
    float y = 0.0f;
    const float* w = m_window.data();
    for (int f = 0; f < m_frames; ++f) {
        float* b = m_buffers[f].data();
        int& p = m_positions[f];
        // Reads the processed sample before the input takes its slot, so output trails input by n
        // samples.
        y += w[p] * b[2 * p];
        b[2 * p] = x * w[p];
        b[2 * p + 1] = 0.0f;
        if (++p >= m_n) {
            complexFFT(b, m_n, false);
            processSpectrum(b, m_n);
            complexFFT(b, m_n, true);
            p = 0;
        }
    }
    return y;
}
