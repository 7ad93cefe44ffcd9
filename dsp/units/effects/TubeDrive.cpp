#include "dsp/units/effects/TubeDrive.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/blocks/OnePole.h"

#include <cmath>

namespace {
enum Row
{
    Drive,
    Headroom,
    Saturation,
    Output,
    Rows
};
constexpr float kDcStart = -0.21891f;
} // namespace

TubeDrive::TubeDrive(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::TubeDrive);
    TubeDrive::setStreamInfo(streamInfo);
}

void TubeDrive::apply(int index)
{
    const float x = value(index);
    switch (index) {
    case Headroom:
        m_headroom = 24.0f * std::exp(2.0f - 4.0f * x);
        m_reciprocal = 6.66667f / m_headroom;
        apply(Drive);
        break;
    case Drive: {
        const float v = value(Drive);
        const float d = v * v * v + 0.5f * v + 0.072f;
        const float c = d < 0.1f ? 0.15f / d : 0.5f - std::log10(d);
        m_output.target = m_reciprocal * std::exp((value(Output) - 0.5f) * 4.6f) * c;
        m_drive.target = (0.072f + 2.0f * (d - 0.072f) * value(Headroom)) * m_headroom;
        break;
    }
    case Saturation: {
        const float a = onePoleCoefficient(std::exp(9.9f - 4.38f * x) * inverseSampleRate());
        m_emphasis.target = a;
        m_tilt.target = a * (0.25f + 0.1599f * a + 0.4452f * a * a - 0.862f * a * a * a + a * a * a * a);
        break;
    }
    case Output:
        apply(Drive);
        break;
    default:
        break;
    }
    m_changed = true;
}

void TubeDrive::setParameterValue(int index, float value)
{
    // An unchanged value is not stored again, so that the observer hears only real changes.
    if (index >= 0 && index < totalCount() && getParameterValue(index) != value)
        X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < Rows)
        noteParameterChange();
}

bool TubeDrive::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    for (int c = 0; c < 2; ++c) {
        m_m[c] = m_t[c] = 0.0f;
        m_dc[c] = kDcStart;
    }
    markParameterChangesTaken();
    for (int i = 0; i < Rows; ++i)
        apply(i);
    for (Ramp* r : {&m_drive, &m_output, &m_emphasis, &m_tilt})
        r->snap();
    m_changed = false;
    return true;
}

void TubeDrive::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    if (takeParameterChanges())
        for (int i = 0; i < Rows; ++i)
            apply(i);
    if (beginTail(frames, flags, false) == Tail::Skip) {
        for (Ramp* r : {&m_drive, &m_output, &m_emphasis, &m_tilt})
            r->snap();
        m_changed = false;
        m_dc[0] = m_dc[1] = kDcStart;
        return;
    }
    bool moving = false;
    if (m_changed) {
        for (Ramp* r : {&m_drive, &m_output, &m_emphasis, &m_tilt})
            moving |= r->begin(smoothingStep());
        m_changed = moving;
    }
    const float dcRate = 250.0f * inverseSampleRate();
    // Both channels ramp alike: each runs over the block from the same start.
    const Ramp start[4] = {m_drive, m_output, m_emphasis, m_tilt};
    for (int c = 0; c < 2; ++c) {
        Ramp drive = start[0], output = start[1], emphasis = start[2], tilt = start[3];
        const float* in = inputs[c] + offset;
        float* out = outputs[c] + offset;
        float m = m_m[c], dc = m_dc[c], t = m_t[c];
        for (int i = 0; i < frames; ++i) {
            if (moving) {
                drive.next();
                output.next();
                emphasis.next();
                tilt.next();
            }
            const float x = in[i] + 1e-8f;
            m += emphasis.current * (x - m);
            float y = ((x - m) * 3.0f + x) * drive.current - 0.22f;
            if (y >= 2.0f)
                y = 2.0f;
            else if (y <= -2.0f)
                y = -2.0f;
            const float y2 = y * y;
            const float n = y - 0.1025f * y2 * y + 0.002914f * y2 * y2 * y;
            dc += dcRate * (n - dc);
            const float w = (n - dc) * output.current;
            t += tilt.current * (w - t);
            out[i] = w - 0.75f * (w - t);
        }
        m_m[c] = m;
        m_dc[c] = dc;
        m_t[c] = t;
        if (c == 1) {
            m_drive = drive;
            m_output = output;
            m_emphasis = emphasis;
            m_tilt = tilt;
        }
    }
}
