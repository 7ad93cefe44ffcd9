/*
 * Blends a unit's parameters with random draws and keeps each result as a byte snapshot in the
 * inherited history. randomize() loads the base before drawing and records the array afterwards;
 * undo() and redo() fetch a snapshot and pass it to applyAll(). A snapshot is the raw float array,
 * so its size must match m_bytes exactly.
 */
#include "dsp/units/ParameterArrayRandomizer.h"

#include "dsp/units/blocks/X7Random.h"

#include <dsp/framework/wzDSP.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

ParameterArrayRandomizer::ParameterArrayRandomizer(wzDSP* unit, int parameterCount,
                                                   std::vector<RandomizerGroup> groups)
    : AbstractRandomizerModel(unit, Snapshots), m_count(std::max(0, parameterCount)),
      m_bytes(m_count * int(sizeof(float)))
{
    m_groups = std::move(groups);
}

bool ParameterArrayRandomizer::enabled(int group) const
{
    for (const RandomizerGroup& g : m_groups)
        if (g.id == group)
            return g.enabled != 0;
    return false;
}

void ParameterArrayRandomizer::copyValues(float* out) const
{
    for (int i = 0; i < m_count; ++i)
        out[i] = unit->getParameterValue(i);
}

void ParameterArrayRandomizer::randomize()
{
    std::vector<float> values(static_cast<size_t>(m_count));
    copyValues(values.data());
    if (!started) {
        history.reset(values.data(), m_bytes);
        history.push(values.data(), m_bytes);
        started = true;
    } else {
        std::vector<uint8_t> base;
        if (history.copyBase(base) && int(base.size()) == m_bytes) {
            std::memcpy(values.data(), base.data(), size_t(m_bytes));
            loadValues(values.data());
        }
    }
    const float amount = 0.2f + 0.8f * x7RandomUnit();
    beginShaping();
    for (int i = 0; i < m_count; ++i) {
        const int group = groupOf(i);
        const bool on = group >= 0 && enabled(group);
        // A disabled group may still use up a draw, which keeps later parameters on the same
        // random numbers; group -1 never does.
        if (!on && !(group >= 0 && drawsForDisabledGroups()))
            continue;
        const float r = float(std::rand()) * (1.0f / 2147483648.0f);
        // With amount 0.6, r 0.25 and a base value of 0.5 the blend is 0.15 + 0.2 = 0.35, before
        // shaping.
        if (on)
            setAndReport(i, shaped(i, amount * r + (1.0f - amount) * values[size_t(i)]));
    }
    // Reads the unit again instead of storing the computed blend, so the snapshot holds the values
    // the unit reports.
    copyValues(values.data());
    history.push(values.data(), m_bytes);
    started = true;
}

void ParameterArrayRandomizer::applyAll(const std::vector<uint8_t>& snapshot)
{
    if (int(snapshot.size()) != m_bytes)
        return;
    std::vector<float> values(static_cast<size_t>(m_count));
    std::memcpy(values.data(), snapshot.data(), size_t(m_bytes));
    // Loads the whole set first, so the reports below never go out over a half-restored array.
    loadValues(values.data());
    for (int i = 0; i < m_count; ++i)
        setAndReport(i, values[size_t(i)]);
}

void ParameterArrayRandomizer::undo()
{
    std::vector<uint8_t> snapshot;
    if (history.undoCount() > 0 && history.hasBase() && history.previous(snapshot))
        applyAll(snapshot);
    started = true;
}

void ParameterArrayRandomizer::redo()
{
    std::vector<uint8_t> snapshot;
    if (history.redoCount() > 0 && history.hasBase() && history.next(snapshot))
        applyAll(snapshot);
    started = true;
}
