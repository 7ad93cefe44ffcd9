/*
 * Mixes two inputs into two outputs through four ramped gains. Setting a parameter only notes the
 * change; process() takes the note, recomputes the gain targets and ramps toward them, while
 * construction and setStreamInfo() snap to them at once.
 */
#include "dsp/units/effects/StereoPanTrim.h"

#include "dsp/tables/UnitTables.h"

StereoPanTrim::StereoPanTrim(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::StereoPanTrim);
    applyInput(0);
    applyInput(1);
    for (Ramp& g : m_gain)
        g.snap();
}

void StereoPanTrim::applyInput(int input)
{
    // Each input owns four consecutive rows: level, pan, and a polarity switch toward each side.
    const int base = input * 4;
    const float a = value(base);
    const float p = value(base + 1);
    // A level of 0.5 gives unity. The pan is linear, so with p = 0.5 each side then gets 0.5.
    const float g = 4.0f * a * a;
    const float toLeft = (1.0f - p) * g * (value(base + 2) >= 0.5f ? -1.0f : 1.0f);
    const float toRight = p * g * (value(base + 3) >= 0.5f ? -1.0f : 1.0f);
    m_gain[input * 2].target = toLeft;
    m_gain[input * 2 + 1].target = toRight;
    m_changed = true;
}

void StereoPanTrim::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < 8)
        noteParameterChange();
}

bool StereoPanTrim::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    markParameterChangesTaken();
    applyInput(0);
    applyInput(1);
    for (Ramp& g : m_gain)
        g.snap();
    return true;
}

void StereoPanTrim::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    if (takeParameterChanges()) {
        applyInput(0);
        applyInput(1);
    }
    if (beginTail(frames, flags, m_changed) == Tail::Skip)
        return;
    bool moving = false;
    if (m_changed) {
        m_changed = false;
        for (Ramp& g : m_gain)
            moving |= g.begin(smoothingStep());
        // Stays set until no ramp reports movement, so later blocks continue the glide and the
        // tail logic does not skip them.
        m_changed = moving;
    }
    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    Ramp& ll = m_gain[0];
    Ramp& lr = m_gain[1];
    Ramp& rl = m_gain[2];
    Ramp& rr = m_gain[3];
    for (int i = 0; i < frames; ++i) {
        if (moving) {
            ll.next();
            lr.next();
            rl.next();
            rr.next();
        }
        // Both inputs are read before either output is written, which lets the buffers be the
        // same.
        const float l = inL[i];
        const float r = inR[i];
        outL[i] = ll.current * l + rl.current * r;
        outR[i] = lr.current * l + rr.current * r;
    }
}
