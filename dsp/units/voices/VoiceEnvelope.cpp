/*
 * Runs a voice's envelope as straight or exponential segments from attack to off. The value is
 * target + range * position, and position runs from 1 down to 0 within a segment. trigger()
 * latches the velocity and key factors and enters the attack; step() then moves position and calls
 * enterStage() with the next stage once it falls below zero. After a parameter edit refresh()
 * bends the running segment without moving its present value. The parameters are kept by pointer,
 * so they have to outlive their use by the voice.
 */
#include "dsp/units/voices/VoiceEnvelope.h"

#include <algorithm>
#include <cmath>

// Both branches meet at 0.5, where 4 * 0.25 and 100 * exp(-4.60517) each give 1 s; at 1 the
// exponent is 1.5 + 3.10517 - 4.60517 = 0, so the curve ends at 100 s.
float EnvelopeParams::timeCurve(float u)
{
    if (u > 1.0f)
        return 100.0f;
    if (u < 0.5f)
        return 100.0f * 0.04f * u * u;
    const float v = u - 0.5f;
    return 100.0f * std::exp(3.0f * v + 12.42068f * v * v - 4.60517f);
}

float EnvelopeParams::setParameter(int kind, float x)
{
    // Counted even for a kind that stores nothing: refresh() looks for a difference, not for what
    // changed.
    ++changeCount;
    float* slot = nullptr;
    float stored = x;
    switch (kind) {
    case 0:
        slot = &initLevel;
        stored = x * x;
        break;
    case 1:
    case 5:
    case 9:
    case 14:
        // Kinds 1, 5 and 9 divide by 4 to stages 0, 1 and 2; the release kind does not fit that
        // pattern and is mapped by hand.
        slot = &stages[kind == 14 ? Release : kind / 4].time;
        break;
    case 2:
    case 6:
    case 10:
    case 15:
        slot = &stages[kind == 15 ? Release : kind / 4].timeVelocity;
        stored = 1.0f - 2.0f * x;
        break;
    case 3:
    case 7:
    case 11:
    case 16:
        slot = &stages[kind == 16 ? Release : kind / 4].curve;
        break;
    case 4:
    case 8:
        slot = &stages[kind / 4 - 1].level;
        stored = x * x;
        break;
    case 12:
        slot = &sustainLevel;
        break;
    case 13:
        slot = &sustainVelocity;
        stored = 1.0f - 2.0f * x;
        break;
    case 17:
        slot = &releaseKeyTrack;
        stored = 1.0f - 2.0f * x;
        break;
    case 18:
        slot = &keyTrack;
        stored = 1.0f - 2.0f * x;
        break;
    case 19:
        velocityRangeLog = -11.0524f * x * x;
        velocityFloor = std::exp(velocityRangeLog);
        return velocityRangeLog;
    case 20:
        // 5.9 keeps x = 1 at index 5, the last curve; 0.5 gives 2.95 and so Normal.
        velocityCurve = int32_t(x * 5.9f);
        return float(velocityCurve);
    case 21:
        synced = x >= 0.5f;
        return synced ? 1.0f : 0.0f;
    case 24:
        slot = &stages[FastRelease].time;
        stored = x * 0.5f;
        break;
    default:
        return 0.0f;
    }
    *slot = stored;
    return stored;
}

// Length in control ticks. velocityOffset is 0 at full velocity, so a note at velocity 1 takes the
// stage time without a velocity shift.
float SuperAnalogEnvelope::stageLength(int32_t s, bool withMinimum)
{
    const EnvelopeParams::StageParams& sp = params->stages[s];
    float u = sp.time + sp.timeVelocity * velocityOffset + modulation[s];
    if (withMinimum && params->minStageTime > u) {
        u = params->minStageTime;
        const_cast<EnvelopeParams*>(params)->minStageTime = 0; // one-shot bound, cleared when used
    }
    float length = EnvelopeParams::timeCurve(u) * params->tickRate * keyFactor;
    if (params->synced)
        length *= params->syncFactor;
    return length;
}

// Finds the step position * multiplier + increment that leads from 1 to 0 in length ticks. Around
// curve 0.5 a straight line is used, as the divisor exp(-a) - 1 goes to zero there. With curve 0
// and 100 ticks the multiplier is about 0.912 and position is down to about 0.01 after 50 ticks;
// with curve 1 it is still near 0.99.
void SuperAnalogEnvelope::shape(float curve, float length)
{
    const float t = (0.5f - curve) * 2.0f;
    if (std::fabs(t) <= 0.05f) {
        multiplier = 1.0f;
        increment = -1.0f / length;
    } else {
        const float a = -9.2103405f * t;
        multiplier = std::exp(a / length);
        increment = (multiplier - 1.0f) / (std::exp(-a) - 1.0f);
    }
}

void SuperAnalogEnvelope::goOff()
{
    range = 0;
    stage = EnvelopeParams::Off;
    position = 1;
    multiplier = 1;
    increment = 0;
    target = 0;
}

float SuperAnalogEnvelope::trigger(const EnvelopeParams& p, float velocity, float keyPos)
{
    params = &p;
    seenChange = p.changeCount;
    velocityOffset = velocity - 1.0f;
    keyPosition = keyPos;
    gate = 1;
    oneShot = false;
    const float a = velocity, f = p.velocityFloor;
    switch (p.velocityCurve) {
    case EnvelopeParams::Inverse:
        velocityGain = (1 - a * a) + f * a * a;
        break;
    case EnvelopeParams::Linear:
        velocityGain = a + f * (1 - a);
        break;
    case EnvelopeParams::Squared:
        velocityGain = a * a + f * (1 - a * a);
        break;
    case EnvelopeParams::Cubed:
        velocityGain = a * a * a + f * (1 - a * a * a);
        break;
    case EnvelopeParams::Decibel:
        velocityGain = std::exp((1 - a) * p.velocityRangeLog);
        break;
    default: {
        const float b = (a + a * a) * 0.5f;
        velocityGain = b + f * (1 - b);
        break;
    }
    }
    keyFactor = std::exp(keyPosition * p.keyTrack);
    // Standing at the initial level with no range makes enterStage() start the attack from there.
    target = velocityGain * p.initLevel;
    range = 0;
    position = 1;
    enterStage(EnvelopeParams::Attack);
    return value();
}

void SuperAnalogEnvelope::enterStage(int32_t s)
{
    if (!params) {
        goOff();
        return;
    }
    if (s == EnvelopeParams::Hold) {
        const EnvelopeParams::StageParams& h = params->stages[EnvelopeParams::Hold];
        if (h.time + h.timeVelocity * velocityOffset + modulation[EnvelopeParams::Hold] <= 0.0f)
            s = EnvelopeParams::Decay;
    }
    stage = s;
    if (s <= EnvelopeParams::Decay) {
        float level = params->stages[s].level;
        if (s == EnvelopeParams::Decay) {
            level = params->sustainLevel + params->sustainVelocity * velocityOffset;
            if (level <= 0.0f)
                level = 0.0f;
            else if (level >= 1.0f)
                level = 1.0f;
            else
                level *= level;
        }
        const float newTarget = velocityGain * level;
        float length = stageLength(s, true);
        // A segment that stepped past its end stands at its target, not beyond it.
        float start = target + range * std::max(0.0f, position);
        if (length < 1.0f) {
            // An attack shorter than a tick starts part of the way up: length 0.25 begins 0.75 *
            // 0.75 = 56 % of the way, length 0 at the target.
            if (s == EnvelopeParams::Attack)
                start += (newTarget - start) * (1.0f - length) * (1.0f - length);
            // Just under one tick, so the first step takes position below zero and moves on.
            length = 0.999f;
        }
        position = 1;
        range = start - newTarget;
        target = newTarget;
        shape(params->stages[s].curve, length);
        return;
    }
    if (s == EnvelopeParams::Sustain) {
        if (!oneShot && target > 0.0f) {
            range = 0;
            position = 1;
            multiplier = 1;
            increment = 0;
            return;
        }
        s = stage = EnvelopeParams::Release;
    }
    if (s == EnvelopeParams::Release || s == EnvelopeParams::FastRelease) {
        gate = 0;
        const float current = target + range * std::max(0.0f, position);
        // A finished Release lands here too: step() enters the next number, FastRelease, with
        // position below zero, so current is 0 and the envelope goes off.
        if (current <= 0.0f) {
            goOff();
            return;
        }
        position = 1;
        target = 0;
        range = current;
        // Set before stageLength(), which multiplies by it; the release tracking replaces the one
        // used by the earlier stages.
        keyFactor = std::exp(keyPosition * params->releaseKeyTrack);
        const float length = std::max(1.0f, stageLength(s, true));
        shape(params->stages[s].curve, length);
        return;
    }
    goOff();
}

// Has to match the decay level in enterStage(), or refresh() would see a new target after an
// unrelated edit.
float SuperAnalogEnvelope::sustainTarget() const
{
    float level = params->sustainLevel + params->sustainVelocity * velocityOffset;
    if (level <= 0.0f)
        level = 0.0f;
    else if (level >= 1.0f)
        level = 1.0f;
    else
        level *= level;
    return velocityGain * level;
}

void SuperAnalogEnvelope::reaim(float newTarget)
{
    // range comes first, from the old position and target: at 0.5 + 0.5 * 0.4 = 0.7 a new target
    // of 0.3 gives range 0.4, and the value stays 0.7.
    range = range * position + target - newTarget;
    position = 1;
    target = newTarget;
}

void SuperAnalogEnvelope::reshape(int32_t s)
{
    // Passing false leaves the one-shot minimum time for the next stage that is entered.
    shape(params->stages[s].curve, std::max(1.0f, stageLength(s, false)));
}

void SuperAnalogEnvelope::refresh()
{
    if (!params || params->changeCount == seenChange)
        return;
    seenChange = params->changeCount;
    switch (stage) {
    case EnvelopeParams::Attack:
        reshape(EnvelopeParams::Attack);
        break;
    case EnvelopeParams::Hold:
    case EnvelopeParams::Decay: {
        const float newTarget = stage == EnvelopeParams::Hold
                                    ? velocityGain * params->stages[EnvelopeParams::Hold].level
                                    : sustainTarget();
        if (newTarget != target)
            reaim(newTarget);
        reshape(stage);
        break;
    }
    case EnvelopeParams::Sustain: {
        const float newTarget = sustainTarget();
        if (newTarget != target) {
            reaim(newTarget);
            // A sustaining voice glides to the edited level by going through the decay again.
            stage = EnvelopeParams::Decay;
            reshape(EnvelopeParams::Decay);
        }
        break;
    }
    case EnvelopeParams::Release:
        reshape(EnvelopeParams::Release);
        break;
    default:
        break;
    }
}
