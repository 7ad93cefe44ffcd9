/*
 * Limits a stereo signal by dividing both channels by one shared envelope whenever that envelope
 * exceeds 1. process() works in two passes per piece: a backward pass writes the anticipated peaks
 * to m_envelope, then a forward pass follows them with m_e, which carries over between blocks.
 * Parameter changes are only noted on arrival and turned into coefficients at the next block
 * start. The largest envelope reaches idle() through an atomic, once a first idle() call has armed
 * the tracking.
 */
#include "dsp/units/effects/SafetyLimiter.h"

#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <QDebug>
#include <QMessageLogger>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
enum Row
{
    Attack,
    Release,
};
} // namespace

SafetyLimiter::SafetyLimiter(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::SafetyLimiter);
    applyAll();
}

void SafetyLimiter::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    noteParameterChange();
}

void SafetyLimiter::applyAll()
{
    const float rate = sampleRate();
    const float a = value(Attack);
    // Factor by which a peak fades per sample going back in time. At 0 the envelope is just each
    // sample's own peak, with no anticipation.
    m_anticipation =
        a < 0.01f ? 0.0f : std::exp(-1.0f / (descriptors()[Attack].type->fromNormalized(a) * rate));
    m_release = 1.0f - std::exp(-1.0f / (descriptors()[Release].type->fromNormalized(value(Release)) * rate));
}

bool SafetyLimiter::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!info)
        return true;
    // The buffer length is also the piece length in process(), so it must be at least 1 for that
    // loop to advance.
    m_envelope.resizeAndClear(std::max(1, info->blockSize()));
    m_e = 0.0f;
    markParameterChangesTaken();
    applyAll();
    return true;
}

void SafetyLimiter::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    if (takeParameterChanges())
        applyAll();
    if (beginTail(frames, flags, false) == Tail::Skip) {
        // Forgetting the envelope here keeps an old peak from turning down the signal that follows
        // the silence.
        m_e = 0.0f;
        return;
    }
    float* inL = inputs[0] + offset;
    float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    const int capacity = m_envelope.length();
    if (capacity <= 0) {
        // No stream yet: hard clipping still keeps the promise of the bound.
        for (int i = 0; i < frames; ++i) {
            outL[i] = std::min(1.0f, std::max(-1.0f, inL[i]));
            outR[i] = std::min(1.0f, std::max(-1.0f, inR[i]));
        }
        return;
    }
    const bool armed = m_armed.load(std::memory_order_relaxed);
    float eMax = 0.0f;
    float* env = m_envelope.data();
    // A block longer than the envelope buffer is limited in pieces of its length.
    for (int first = 0; first < frames; first += capacity) {
        const int n = std::min(capacity, frames - first);
        // Each piece starts from 0, so a peak is not anticipated across its border. With a factor
        // of 0.5 and peaks of 0.1, 0.1 and 4 on the right, env becomes 1, 2, 4.
        float d = 0.0f;
        for (int i = n - 1; i >= 0; --i) {
            d *= m_anticipation;
            const float g = std::max(std::fabs(inL[first + i]) + 0.001f, std::fabs(inR[first + i]));
            if (g > d)
                d = g;
            env[i] = d;
        }
        for (int i = 0; i < n; ++i) {
            // Rises are taken at once. The release heads for 0.99 rather than 1, so m_e does drop
            // below 1 and the signal passes unscaled again.
            if (m_e < env[i])
                m_e = env[i];
            else
                m_e += m_release * (0.99f - m_e);
            const float l = inL[first + i];
            const float r = inR[first + i];
            if (m_e > 1.0f) {
                const float k = 1.0f / m_e;
                outL[first + i] = l * k;
                outR[first + i] = r * k;
                eMax = std::max(eMax, m_e);
            } else {
                outL[first + i] = l;
                outR[first + i] = r;
            }
        }
    }
    if (armed && eMax > 1.0f) {
        float m = m_eMax.load(std::memory_order_relaxed);
        // A failed exchange reloads m, so the loop ends once this maximum is stored or a larger
        // one is found.
        while (eMax > m && !m_eMax.compare_exchange_weak(m, eMax, std::memory_order_relaxed)) {
        }
    }
}

void SafetyLimiter::idle()
{
    m_armed.store(true, std::memory_order_relaxed);
    const float e = m_eMax.load(std::memory_order_relaxed);
    if (e > 1.0f) {
        QMessageLogger(__FILE__, __LINE__, "virtual void SafetyLimiter::idle()").debug() << "e_max: " << e;
        m_eMax.store(0.0f, std::memory_order_relaxed);
    }
}
