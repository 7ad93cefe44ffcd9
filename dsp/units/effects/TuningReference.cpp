#include "dsp/units/effects/TuningReference.h"

#include "dsp/tables/UnitTables.h"

#include <cmath>

namespace {
enum Row
{
    Reference,
    Note,
    Level,
    On,
    Rows
};
} // namespace

TuningReference::TuningReference(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::TuningReference);
    for (int i = 0; i < Rows; ++i)
        apply(i);
}

void TuningReference::apply(int index)
{
    switch (index) {
    case Reference:
    case Note: {
        const float r = std::floor(80.0f * value(Reference) + 0.5f);
        const float reference = 400.0f + (r < 80.0f ? r : 80.0f);
        const float n = std::floor(127.0f * value(Note) + 0.5f);
        const float note = n < 127.0f ? n : 127.0f;
        m_increment = 2.0f * inverseSampleRate() * reference * std::exp((note - 69.0f) * 0.057762265f);
        break;
    }
    case Level:
    case On: {
        const float l = value(Level);
        m_target = value(On) >= 0.5f ? 1.3f * l * l : 0.0f;
        break;
    }
    default:
        break;
    }
}

void TuningReference::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < Rows)
        noteParameterChange();
}

bool TuningReference::setChunk(uint32_t id, const void* data, int size)
{
    if (id == 0x58377a7a) { // 'X7zz'
        setParameterValue(On, 0.0f);
        return true;
    }
    return X7Effect::setChunk(id, data, size);
}

bool TuningReference::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    markParameterChangesTaken();
    for (int i = 0; i < Rows; ++i)
        apply(i);
    m_phase = 0.0f;
    m_amplitude = 0.0f;
    return true;
}

void TuningReference::process(float**, float** outputs, int frames, int* flags, int offset)
{
    if (!outputs || !flags || frames <= 0)
        return;
    if (takeParameterChanges())
        for (int i = 0; i < Rows; ++i)
            apply(i);
    if (m_target + m_amplitude < 1e-8f) {
        if (!(*flags & InputSilent))
            *flags &= ~OutputSilent;
        return;
    }
    if (!outputs[0] || !outputs[1])
        return;
    float* l = outputs[0] + offset;
    float* r = outputs[1] + offset;
    const float d = m_increment;
    float k = 0.0f;
    if (d > 0.12f) {
        k = 1.0f;
    } else if (d >= 0.02f) {
        const float f = (d - 0.02f) * 10.0f;
        k = (2.0f - f) * f;
    }
    const float step = smoothingStep();
    for (int i = 0; i < frames; ++i) {
        const float a = m_amplitude;
        m_amplitude += step * (m_target - m_amplitude);
        m_phase += d;
        if (m_phase > 1.0f)
            m_phase -= 2.0f;
        float u = m_phase - m_phase * m_phase * m_phase;
        if (d >= 0.02f)
            u += (0.385f * std::sin(3.14159265f * m_phase) - u) * k;
        l[i] += u * a;
        r[i] += u * a;
    }
    // The glide to silence ends at silence rather than at an endless tail of tiny values.
    if (m_target == 0.0f && m_amplitude < 1e-8f)
        m_amplitude = 0.0f;
    *flags &= ~OutputSilent;
}
