/*
 * Adds the device's input channels to the patch's buffers at a smoothed level and takes the DC out
 * of the sum. The control side stores a target level in an atomic, and each block ramps its own
 * level towards it. In the other direction, the block leaves its peak in a second atomic, which a
 * meter read takes and turns into a value from 0 to 1. Without device input the level still moves
 * on, but the audio stays untouched.
 */
#include "dsp/units/effects/AudioInput.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7PatchServices.h"

#include <cmath>

namespace {
// Device channel per program channel slot, by device channel count; -1 the zero buffer, -2 end.
constexpr int kSlots[9][8] = {
    {-2, -2, -2, -2, -2, -2, -2, -2}, {0, -2, -2, -2, -2, -2, -2, -2}, {0, 1, -2, -2, -2, -2, -2, -2},
    {0, 2, -1, -1, 1, -2, -2, -2},    {0, 1, 2, 3, -2, -2, -2, -2},    {0, 2, 3, 4, 1, -2, -2, -2},
    {0, 2, 3, 4, 1, 5, -2, -2},       {0, 4, 5, 6, 2, -1, 1, 3},       {0, 4, 5, 6, 2, 7, 1, 3},
};
constexpr int kSurroundBits = 0xF00000;
} // namespace

AudioInput::AudioInput(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::AudioInput);
    if (X7PatchServices* services = x7ServicesOf(parent))
        m_context = services->renderContext();
    AudioInput::setStreamInfo(streamInfo);
}

void AudioInput::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index == 0) {
        const float x = this->value(0);
        // Square law: 0.5 gives a gain of 1 and full travel gives 4. Only the target changes here,
        // since m_level belongs to the render side.
        m_target.store(4.0f * x * x, std::memory_order_relaxed);
    }
}

bool AudioInput::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    // One-pole coefficient for a low cut near 20 Hz (125 / 2π); at 48000 Hz it is about 0.0026.
    m_dc = 125.0f * inverseSampleRate();
    for (float& s : m_states)
        s = 1e-8f;
    const float x = value(0);
    m_level = 4.0f * x * x;
    m_target.store(m_level, std::memory_order_relaxed);
    m_peak.store(0.0f, std::memory_order_relaxed);
    m_meter = 0.0f;
    return true;
}

const void* AudioInput::getChunk(uint32_t id, int& size)
{
    if (id != 2)
        return X7Effect::getChunk(id, size);
    // The swap leaves -1 as a mark for "already read". A peak of 1 gives 1, 0.1 gives about 0.65,
    // and below about 0.0013 the meter is 0.
    const float p = m_peak.exchange(-1.0f, std::memory_order_acq_rel);
    if (p >= 0.0f) {
        const float m = 1.0f + 0.15f * std::log(p + 1e-8f);
        m_meter = m < 1.0f ? (m > 0.0f ? m : 0.0f) : 1.0f;
    }
    size = 4;
    return &m_meter;
}

void AudioInput::process(float**, float** outputs, int frames, int* flags, int offset)
{
    if (!outputs || !flags || frames <= 0)
        return;
    const float target = m_target.load(std::memory_order_relaxed);
    float d = (target - m_level) * smoothingStep();
    // The steps shrink as the level nears its target, so a tiny one snaps to it.
    if (std::fabs(d) < 1e-6f) {
        m_level = target;
        d = 0.0f;
    }
    const int m = m_context ? m_context->deviceInputCount : 0;
    float peak = 0.0f;
    if (m >= 1 && m_context->deviceInputs) {
        const int* map = kSlots[m > 8 ? 8 : m];
        int count = 0;
        // With three device channels, slots 0 and 1 take channels 0 and 2, slots 2 and 3 the zero
        // buffer, and slot 4 channel 1.
        for (int k = 0; k < 8 && map[k] != -2; ++k) {
            m_context->inputSlots[k] = map[k] == -1 ? m_context->zeros : m_context->deviceInputs[map[k]];
            count = k + 1;
        }
        float level = m_level;
        for (int k = 0; k < count; ++k) {
            const float* in = m_context->inputSlots[k];
            float* out = outputs[k];
            if (!in || !out)
                continue;
            in += offset;
            out += offset;
            // Each slot restarts from the block's opening level, so the channels share one ramp;
            // m_level moves on only after the loop.
            float g = m_level;
            float s = m_states[k];
            for (int i = 0; i < frames; ++i) {
                g += d;
                const float v = g * in[i];
                peak = std::fabs(v) > peak ? std::fabs(v) : peak;
                // The tiny offset keeps the filter state out of the denormal range in silence.
                const float x = v + out[i] + 1e-8f;
                s += m_dc * (x - s);
                out[i] = x - s;
            }
            m_states[k] = s;
            level = g;
        }
        m_level = level;
        m_peak.store(peak, std::memory_order_release);
        if (wzObserver* o = observer())
            o->notify(this, 5, 2, 0.0f, 0, 0);
        if (count > 2 && peak > 1e-6f) {
            *flags |= kSurroundBits;
            *flags &= ~OutputSilent;
        } else if (peak > 1e-6f || !(*flags & InputSilent)) {
            *flags &= ~OutputSilent;
        }
        return;
    }
    m_level += d * static_cast<float>(frames);
    m_peak.store(0.0f, std::memory_order_relaxed);
    if (wzObserver* o = observer())
        o->notify(this, 5, 2, 0.0f, 0, 0);
    if (!(*flags & InputSilent))
        *flags &= ~OutputSilent;
}
