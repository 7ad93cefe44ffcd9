/*
 * Turns each press of randomise into a new variation of one stored base sound. randomize takes
 * that base from the history, or captures the present values when started is false, writes it back
 * parameter by parameter and blends those in enabled groups towards targets shaped by their index.
 * The outcome is read back from the synthesiser and pushed as a snapshot of Count floats, which
 * undo and redo load again through applyBlock. The draws all come from m_random, so a seed repeats
 * its result when the base and the enabled groups are the same.
 */
#include "dsp/units/instruments/AnalogueRandomizer.h"

#include "dsp/units/instruments/AnaloguePoly.h"

#include <dsp/framework/wzParameterType.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {
constexpr int Count = AnaloguePoly::Parameters;
constexpr int SnapshotBytes = Count * int(sizeof(float));

// steps() counts the gaps between values, so a list holds one more value than that; without a type
// it counts as a single value.
int listValues(const wzParameterType* type)
{
    return type ? type->steps() + 1 : 1;
}
} // namespace

AnalogueRandomizer::AnalogueRandomizer(AnaloguePoly* unit)
    : AbstractRandomizerModel(unit, Snapshots), m_poly(unit)
{
    m_groups = {{"Easy Edit", 0, 1}, {"Filter", 1, 1},     {"Oscillators", 2, 1},
                {"Envelopes", 3, 1}, {"Modulation", 4, 1}, {"Amp", 5, 1}};
}

int AnalogueRandomizer::groupOf(int i)
{
    if (i >= 0 && i <= 7)
        return 0;
    if (i >= 9 && i <= 29)
        return 2;
    if (i >= 30 && i <= 35)
        return 1;
    if (i >= 36 && i <= 48)
        return 3;
    if ((i >= 49 && i <= 61) || (i >= 65 && i <= 67))
        return 4;
    if (i >= 62 && i <= 64)
        return 5;
    // Index 8 ends here, as does anything outside 0 to 67, so randomize leaves it at its base
    // value.
    return -1;
}

bool AnalogueRandomizer::groupEnabled(int id) const
{
    for (const RandomizerGroup& g : m_groups)
        if (g.id == id)
            return g.enabled != 0;
    return false;
}

float AnalogueRandomizer::target(int i, float u, float s, float c)
{
    auto B = [s, c](float t) { return (1.0f - s) * c + s * t; };
    const wzParameterType* type = m_poly->parameterInfo(i) ? m_poly->parameterInfo(i)->type : nullptr;
    // The 0.01 keeps x = 1 on the last value: with n = 5, floor(4.99) / 4 gives 1, where 5 / 4
    // would leave the range.
    auto stepped = [&](float x) {
        const int n = listValues(type);
        return n > 1 ? std::floor((float(n) - 0.01f) * x) / float(n - 1) : 0.0f;
    };
    switch (i) {
    case 9:
        return u < 0.75f ? 1.0f : 0.0f;
    case 16:
        return u > 0.75f ? 1.0f : 0.0f;
    case 24:
        return B(u) > 0.5f ? 1.0f : 0.0f;
    case 12:
    case 18:
        return u < 0.1f * s ? 0.0f : stepped(B(u));
    case 13:
    case 19: {
        // Three draws in five centre the value, the top fifth lands above centre on a cubic, and
        // the rest pick an interval d: 7 gives 0.5 + 0.5 * sqrt(7 / 12), about 0.88.
        if (u < 0.6f)
            return 0.5f;
        if (u >= 0.8f) {
            const float w = 2.0f * (u - 0.5f);
            return B((w * w * w + 1.0f) * 0.5f);
        }
        const int k = int(std::floor(24.0f * m_random.unit() + 0.5f));
        const float r2 = m_random.unit();
        int d;
        if (r2 < 0.7f)
            d = k <= 3 ? -12 : k <= 7 ? -7 : k <= 11 ? -5 : k == 12 ? 0 : k <= 16 ? 5 : k <= 20 ? 7 : 12;
        else
            d = k - 12;
        const float sign = d > 0 ? 1.0f : d < 0 ? -1.0f : 0.0f;
        return 0.5f + 0.5f * sign * std::sqrt(std::fabs(float(d)) / 12.0f);
    }
    case 30:
        return B(u * (2.0f - u));
    case 28:
    case 36:
    case 39:
    case 40:
    case 43:
    case 45:
    case 50:
    case 54:
        // 1.5625 is 1 / 0.64, so the square still reaches 1 at u = 0.8 while favouring low values.
        return u <= 0.8f ? B(1.5625f * u * u) : B(0.0f);
    case 17:
    case 52:
    case 63:
        if (u <= 0.8f) {
            const float w = 2.5f * u - 1.0f;
            return B((w * std::fabs(w) + 1.0f) * 0.5f);
        }
        return B(0.5f);
    case 46:
    case 47:
        return u < 0.75f ? 0.5f : B(16.0f * (u - 0.75f) * (u - 0.75f));
    case 48:
        return m_random.unit() < 0.7f ? 0.0f : stepped(B(u));
    case 49:
    case 51:
    case 53:
    case 55:
    case 59:
    case 61:
        return type ? type->fromIndex(type->toIndex(B(u))) : B(u);
    default:
        return B(u);
    }
}

void AnalogueRandomizer::applyBlock(const float* block)
{
    for (int i = 0; i < Count; ++i) {
        m_poly->setParameterValue(i, block[i]);
        m_poly->announce(i, m_poly->getParameterValue(i));
    }
}

void AnalogueRandomizer::randomize()
{
    float block[Count];
    for (int i = 0; i < Count; ++i)
        block[i] = m_poly->getParameterValue(i);
    if (!started) {
        // Edited since the last randomisation: what the user made is the new base.
        history.reset(block, SnapshotBytes);
        history.push(block, SnapshotBytes);
        started = true;
    } else if (history.hasBase()) {
        std::vector<uint8_t> base;
        if (history.copyBase(base) && int(base.size()) == SnapshotBytes)
            std::memcpy(block, base.data(), sizeof block);
    }
    const float r = m_random.unit();
    // Squaring favours gentle changes: r = 0.5 gives a strength of 0.325.
    const float strength = 0.1f + 0.9f * r * r;
    for (int i = 0; i < Count; ++i) {
        // The base goes back in even for groups that are switched off, and c below is read after
        // it, so no earlier variation leaks into the blend.
        m_poly->setParameterValue(i, block[i]);
        m_poly->announce(i, m_poly->getParameterValue(i));
        const int group = groupOf(i);
        if (group < 0 || !groupEnabled(group) || i == 22 || i == 23)
            continue;
        // Converting 31 bits to float can round up, so u may be exactly 1.
        const float u = float(m_random.next() & 0x7FFFFFFFu) * (1.0f / 2147483648.0f);
        const float c = m_poly->getParameterValue(i);
        m_poly->setParameterValue(i, target(i, u, strength, c));
        m_poly->announce(i, m_poly->getParameterValue(i));
    }
    for (int i = 0; i < Count; ++i)
        block[i] = m_poly->getParameterValue(i);
    history.push(block, SnapshotBytes);
    started = true;
}

void AnalogueRandomizer::undo()
{
    std::vector<uint8_t> snapshot;
    if (history.previous(snapshot) && int(snapshot.size()) == SnapshotBytes) {
        float block[Count];
        std::memcpy(block, snapshot.data(), sizeof block);
        applyBlock(block);
    }
    // Marks the sound as derived from the stored base, so the next randomize does not adopt it as
    // a new one.
    started = true;
}

void AnalogueRandomizer::redo()
{
    std::vector<uint8_t> snapshot;
    if (history.next(snapshot) && int(snapshot.size()) == SnapshotBytes) {
        float block[Count];
        std::memcpy(block, snapshot.data(), sizeof block);
        applyBlock(block);
    }
    started = true;
}
