/*
 * Holds the settings of a cyclic modulator, a breakpoint shape plus rate, fade and random amounts,
 * and places voices on it. setStreamInfo and setParameter derive the per-sample rate, advance
 * moves the shared phase by n samples, and startVoice and stepVoice put a ModulatorVoice on a
 * segment. Voices carry their own position and random factors, while shape and phase are shared,
 * so stepVoice picks up a new shape at the next segment.
 */
#include "dsp/units/ModulatorParams.h"

#include "dsp/units/blocks/X7Random.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Cycles per beat of "8/4|6/4|5/4|4/4|3/4|1T|2|4D|2T|4|8D|4T|8|16D|8T|16".
const double kSyncRates[16] = {0.125, 1.0 / 6.0, 0.2,       0.25, 1.0 / 3.0, 0.375,     0.5, 2.0 / 3.0,
                               0.75,  1.0,       4.0 / 3.0, 1.5,  2.0,       8.0 / 3.0, 3.0, 4.0};

int stepOf(float x, int steps)
{
    // NaN has to go before the rounding, whose result would be unspecified. With 15 steps, x = 0.5
    // rounds 7.5 up to 8, the rate 0.75.
    if (!(x == x))
        return 0;
    const int i = static_cast<int>(std::lround(std::min(std::max(x, 0.0f), 1.0f) * steps));
    return std::min(std::max(i, 0), steps);
}

} // namespace

ModulatorParams::ModulatorParams(const wzParameterType* rate) : m_rate(rate)
{
    setDefaultShape();
    changeCount = 0;
}

void ModulatorParams::setDefaultShape()
{
    header = {1, 0, 0x21, 4, {0, 3, 0, 0}};
    points[0] = {0.0f, 0.0f};
    points[1] = {0.25f, 1.0f};
    points[2] = {0.75f, -1.0f};
    for (int i = 3; i < MaxPoints; ++i)
        points[i] = {1.0f, 0.0f};
    ++changeCount;
}

void ModulatorParams::setShape(const void* record, int size)
{
    const auto* bytes = static_cast<const uint8_t*>(record);
    if (!bytes || size < MinimumShapeSize || bytes[0] != 1) {
        setDefaultShape();
        return;
    }
    int count = std::min<int>(bytes[3], MaxPoints);
    // A record is an 8-byte header plus 8 bytes per point, so the claimed count is cut to what
    // size holds: 40 bytes give at most 4 points.
    count = std::min(count, (size - 8) / 8);
    // Points dropped by a shorter shape move to x = 1. This needs the old header.points, so it
    // runs before the header changes.
    for (int i = count; i < header.points && i < MaxPoints; ++i)
        points[i].x = 1.0f;
    header.mode = bytes[2];
    header.points = static_cast<uint8_t>(count);
    std::memcpy(header.options, bytes + 4, 4);
    for (int i = 0; i < count; ++i) {
        uint8_t raw[8];
        std::memcpy(raw, bytes + 8 + 8 * i, 8);
        if (bytes[1]) {
            x7ReverseBytes(raw, 4);
            x7ReverseBytes(raw + 4, 4);
        }
        std::memcpy(&points[i].x, raw, 4);
        std::memcpy(&points[i].y, raw + 4, 4);
    }
    ++changeCount;
}

const void* ModulatorParams::shape(int& size) const
{
    std::memcpy(m_record, &header, 8);
    std::memcpy(m_record + 8, points, 8u * header.points);
    size = 8 + 8 * header.points;
    return m_record;
}

float ModulatorParams::rateHz(float x) const
{
    return m_rate ? m_rate->fromNormalized(x) : x;
}

void ModulatorParams::updateRate()
{
    syncMultiplier = kSyncRates[stepOf(rateValue, 15)];
    double f;
    if (sync)
        f = syncMultiplier * (stream ? stream->tempo() : 120.0) / 60.0;
    else
        f = rateHz(rateValue);
    // The factor a cancels out of cyclesPerSample, which ends up as f / sample rate; entry 9 (1
    // cycle per beat) at 120 bpm makes f 2 Hz.
    frequencyOverA = f / a;
    cyclesPerSample = timeStep * frequencyOverA;
}

void ModulatorParams::setParameter(int index, float x)
{
    ++changeCount;
    switch (index) {
    case 0:
        optionA = x >= 0.5f;
        break;
    case 1:
        optionB = x >= 0.5f;
        break;
    case 2:
        sync = x >= 0.5f;
        updateRate();
        break;
    case 3:
        rateValue = x;
        updateRate();
        break;
    case 4:
        stepMode = stepOf(x, 2);
        break;
    case 5:
        // This and attackFactor use a as it is now, and setStreamInfo does not recompute them, so
        // they have to be set after it.
        delayRate = a * rateHz(x);
        break;
    case 6:
        attackFactor = 1.0f / (a * rateHz(x) + 1.0f);
        break;
    case 7:
        randomTime = 1.1513f * x * x;
        break;
    case 8:
        randomLevel = 2.0f * x;
        break;
    case 9:
        randomPhase = x;
        break;
    default:
        break;
    }
}

void ModulatorParams::setStreamInfo(wzStreamInfo* info, float factor)
{
    a = factor > 0.0f ? factor : 1.0f;
    inverseA = 1.0f / a;
    stream = info;
    const float rate = info && info->sampleRate() > 0.0f ? info->sampleRate() : 44100.0f;
    phase = 0.0;
    increment = 0.0;
    inverseRate = 1.0f / rate;
    timeStep = a / rate;
    updateRate();
}

double ModulatorParams::advance(int n, double beat)
{
    const double s = syncMultiplier * beat + 8.0;
    syncPhase = s - std::floor(s);
    // Adds the previous call's increment and keeps this call's for the next, so the result is the
    // phase at the block's start: increments of 0.02 return 0, 0.02, 0.04.
    const double p = phase + increment;
    phase = p - std::floor(p);
    increment = cyclesPerSample * n;
    return phase;
}

float keyZoneWeight(int value, int low, int high, float fadeInSlope, float fadeOutSlope)
{
    if (value < low || value > high)
        return 0.0f;
    const float in = static_cast<float>(value - low + 1) * fadeInSlope;
    // Inside the fade-in the fade-out is ignored. With low 60 and slope 0.25, value 60 weighs 0.25
    // and 63 reaches 1.
    if (in < 1.0f)
        return in;
    return std::min(static_cast<float>(high - value + 1) * fadeOutSlope, 1.0f);
}

void x7ReverseBytes(void* buffer, std::size_t n)
{
    auto* b = static_cast<uint8_t*>(buffer);
    for (std::size_t i = 0, j = n; i + 1 < j; ++i, --j)
        std::swap(b[i], b[j - 1]);
}

void ModulatorParams::randomFactors(ModulatorVoice& voice, X7RandomSource& random) const
{
    // At the full randomTime of 1.1513 a draw of 1 multiplies the rate by about 3.16 and -1 by
    // about 0.32. At randomLevel 2 a level draw above 0.5 turns the shape upside down.
    voice.timeFactor = randomTime > 0.0f ? std::exp(random.bipolar() * randomTime) : 1.0f;
    voice.levelFactor = randomLevel > 0.0f ? 1.0f - randomLevel * random.unit() : 1.0f;
    voice.segmentRate = voice.timeFactor * frequencyOverA;
}

void ModulatorParams::enterSegment(ModulatorVoice& voice, int segment) const
{
    const int n = std::max(1, std::min<int>(header.points, MaxPoints));
    segment = std::max(0, std::min(segment, n - 1));
    voice.segment = segment;
    const Point& p = points[segment];
    voice.value = p.y * voice.levelFactor;
    voice.slope = 0.0f;
    // The slope is per unit of position: the default shape falls from 1 to -1 between 0.25 and
    // 0.75, which is -4. With optionB the value is held instead.
    if (!optionB && segment + 1 < n) {
        const Point& q = points[segment + 1];
        const float width = q.x - p.x;
        // A zero-width segment jumps; it has no ramp to follow.
        if (width > 0.0f)
            voice.slope = (q.y - p.y) * voice.levelFactor / width;
    }
}

void ModulatorParams::startVoice(ModulatorVoice& voice, bool retrigger, X7RandomSource& random)
{
    randomFactors(voice, random);

    double position;
    if (stepMode == 2 || header.options[0] != 0) {
        position = 0.0;
    } else if (stepMode == 1) {
        // Restarts the phase all voices share, so later voices that do not retrigger join this
        // cycle.
        if (retrigger)
            phase = 0.0;
        position = retrigger ? 0.0 : phase;
    } else {
        position = sync ? syncPhase : phase;
    }
    if (randomPhase > 0.0f) {
        double offset = randomPhase * random.unit();
        const int k = header.options[2];
        // Rounds the offset down to a whole step: with k = 4, 0.6 becomes 0.5.
        if (optionB && k > 1)
            offset = std::floor(offset * k) / k;
        position += offset;
    }
    position -= std::floor(position);
    if (!(position < 1.0))
        position = 0.0;
    voice.position = position;

    const int n = std::max(1, std::min<int>(header.points, MaxPoints));
    int segment = 0;
    // Takes the last point at or before position, so x must ascend, and of points sharing an x the
    // later one wins.
    for (int i = 1; i < n; ++i)
        if (points[i].x <= position)
            segment = i;
    enterSegment(voice, segment);

    if (optionA) {
        if (delayRate > 0.0f || attackFactor < 1.0f) {
            voice.fadeGain = attackFactor;
            voice.fadeStep = -(delayRate * attackFactor);
        } else {
            voice.fadeGain = 1.0f;
            voice.fadeStep = 0.0f;
        }
    } else {
        voice.fadeGain = 0.0f;
        voice.fadeStep = 0.0f;
    }
}

void ModulatorParams::stepVoice(ModulatorVoice& voice, X7RandomSource& random) const
{
    const int n = std::max(1, std::min<int>(header.points, MaxPoints));
    int next = voice.segment + 1;
    // The last point only closes the cycle: four points give segments 0, 1, 2 and then 0 again.
    // New factors are drawn before enterSegment because it scales by levelFactor.
    if (next >= n - 1) {
        next = 0;
        if (randomTime > 0.0f || randomLevel > 0.0f)
            randomFactors(voice, random);
        voice.position = points[0].x;
    } else {
        voice.position = points[next].x;
    }
    enterSegment(voice, next);
}
