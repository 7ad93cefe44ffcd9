/*
 * Scales a stereo signal by one gain that moves between an open and a closed level, depending on
 * whether a key taken from the same input exceeds a threshold. A parameter change is only noted
 * when it arrives; process() picks it up at the start of a block, and applyAll() turns the
 * normalised rows into coefficients and target levels. The two levels glide to their targets while
 * the sample loop chooses attack, hold or release. Skipped silent blocks advance hold and gain
 * arithmetically instead of sample by sample. An atomic carries the state of the last processed
 * block to getChunk().
 */
#include "dsp/units/effects/Gate.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/blocks/OnePole.h"

#include <dsp/framework/wzParameterType.h>

#include <algorithm>
#include <cmath>

namespace {

enum Row
{
    Thresh,
    Attack,
    Hold,
    Release,
    Range,
    Highpass,
    Lowpass,
    KeyFilter,
};

enum KeyMode
{
    KeyOut,
    KeyIn,
    KeyListen,
};

} // namespace

Gate::Gate(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Gate);
    applyAll();
    // Starting on the targets keeps the first block from ramping in from the member defaults.
    m_open = m_openTarget;
    m_closed = m_closedTarget;
}

void Gate::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    noteParameterChange();
}

void Gate::applyAll()
{
    const float rate = sampleRate();
    auto physical = [this](int row) { return descriptors()[row].type->fromNormalized(value(row)); };
    // Linear in decibels from -60 to 0: a value of 0.5 is -30 dB, an amplitude of about 0.032.
    m_threshold = std::pow(10.0f, (-60.0f + 60.0f * value(Thresh)) / 20.0f);
    // Attack and release are one-pole coefficients, 1 - exp(-1 / (seconds * rate)); 10 ms at 48
    // kHz gives about 0.0021 per sample. The lowest attack setting uses 1, which reaches the level
    // in one sample.
    m_attack = value(Attack) < 0.001f ? 1.0f : 1.0f - std::exp(-1.0f / (physical(Attack) * rate));
    m_holdLength = static_cast<int>(physical(Hold) * rate);
    m_release = 1.0f - std::exp(-1.0f / (physical(Release) * rate));
    // The centre of this row is neutral. A value of 0.75 gives y = 0.5, so the gate opens to 1 and
    // closes to 0.25. A value of 0.25 gives y = -0.5, so it rests at 1 and drops to 0.25 when the
    // key opens it.
    const float y = 2.0f * value(Range) - 1.0f;
    if (y > 0.0f) {
        m_openTarget = 1.0f;
        m_closedTarget = std::max((1.0f - y) * (1.0f - y), 1e-8f);
    } else {
        m_closedTarget = 1.0f;
        m_openTarget = std::max((y + 1.0f) * (y + 1.0f), 1e-8f);
    }
    m_highpass = 2.0 * physical(Highpass) / rate;
    m_lowpass = value(Lowpass) > 0.999f ? 1.0f : onePoleCoefficient(physical(Lowpass) / rate);
    m_keyMode = std::min(2, std::max(0, descriptors()[KeyFilter].type->toIndex(value(KeyFilter))));
}

bool Gate::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!info)
        return true;
    m_s1[0] = m_s1[1] = m_s2[0] = m_s2[1] = 0.0f;
    m_cross[0].reset();
    m_cross[1].reset();
    markParameterChangesTaken();
    applyAll();
    m_reported.store(0, std::memory_order_relaxed);
    m_g = 0.0f;
    m_open = m_openTarget;
    m_closed = m_closedTarget;
    // Differs from the frequency just computed, so the next processed block sets both crossovers
    // again.
    m_highpassApplied = -1.0;
    return true;
}

void Gate::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    if (takeParameterChanges())
        applyAll();
    // Shortening the hold time also cuts a hold that is already running.
    if (m_holdCounter > m_holdLength)
        m_holdCounter = m_holdLength;
    if (beginTail(frames, flags, false) == Tail::Skip) {
        m_open = m_openTarget;
        m_closed = m_closedTarget;
        if (m_holdCounter > frames) {
            m_holdCounter -= frames;
        } else {
            // The hold ends inside this block; the remaining samples release in one step.
            const int n = frames - m_holdCounter;
            m_holdCounter = 0;
            if (m_g != m_closed) {
                const float c = m_closed > m_g ? m_attack : m_release;
                // Closed form of n one-pole steps: the distance to the closed level shrinks by (1
                // - c) per sample.
                m_g = m_closed + (m_g - m_closed) * std::pow(1.0f - c, static_cast<float>(n));
                if (m_g - m_closed < 1e-8f)
                    m_g = m_closed;
            }
        }
        return;
    }
    if (m_highpass != m_highpassApplied) {
        m_cross[0].setFrequency(m_highpass);
        m_cross[1].setFrequency(m_highpass);
        m_highpassApplied = m_highpass;
    }
    // The step is computed once per block and added on every sample. A step below 1e-6 snaps to
    // the target, which ends the glide.
    float dOpen = (m_openTarget - m_open) * smoothingStep();
    if (std::fabs(dOpen) < 1e-6f) {
        m_open = m_openTarget;
        dOpen = 0.0f;
    }
    float dClosed = (m_closedTarget - m_closed) * smoothingStep();
    if (std::fabs(dClosed) < 1e-6f) {
        m_closed = m_closedTarget;
        dClosed = 0.0f;
    }
    float* inL = inputs[0] + offset;
    float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    const float a = m_lowpass;
    bool opened = false;
    for (int i = 0; i < frames; ++i) {
        const float l = inL[i];
        const float r = inR[i];
        float key, hl = 0.0f, hr = 0.0f;
        if (m_keyMode == KeyOut) {
            key = std::max(std::fabs(l), std::fabs(r));
        } else {
            const float x[2] = {l, r};
            float h[2];
            for (int c = 0; c < 2; ++c) {
                // The tiny offset keeps the filter states from decaying into denormals during
                // silence.
                m_s1[c] += a * (x[c] + 1e-8f - m_s1[c] - m_s2[c]);
                m_s2[c] += a * m_s1[c];
                m_cross[c].process(m_s2[c]);
                h[c] = m_cross[c].high();
            }
            hl = h[0];
            hr = h[1];
            key = std::max(std::fabs(hl), std::fabs(hr));
        }
        // Each sample above the threshold rearms the full hold, so the countdown begins only when
        // the key drops. Hold keeps the attack coefficient, so an unfinished opening continues.
        if (key > m_threshold) {
            m_holdCounter = m_holdLength;
            m_g += m_attack * (m_open - m_g);
            opened = true;
        } else if (m_holdCounter != 0) {
            --m_holdCounter;
            m_g += m_attack * (m_open - m_g);
        } else {
            m_g += m_release * (m_closed - m_g);
        }
        m_open += dOpen;
        m_closed += dClosed;
        if (m_keyMode == KeyListen) {
            outL[i] = hl;
            outR[i] = hr;
        } else {
            outL[i] = l * m_g;
            outR[i] = r * m_g;
        }
    }
    if (m_keyMode == KeyOut) {
        // The key filter restarts clean when it is switched in again.
        m_s1[0] = m_s1[1] = m_s2[0] = m_s2[1] = 0.0f;
        m_cross[0].process(0.0f);
        m_cross[1].process(0.0f);
    }
    m_reported.store(opened ? 2 : m_holdLength != 0 ? 1 : 0, std::memory_order_relaxed);
}

const void* Gate::getChunk(uint32_t id, int& size)
{
    if (id == 9) {
        // The caller receives a pointer, so the value is copied into a member that outlives the
        // call and that process() does not write.
        m_reading = m_reported.load(std::memory_order_relaxed);
        size = static_cast<int>(sizeof m_reading);
        return &m_reading;
    }
    size = 0;
    return nullptr;
}
