#include "ElectricPianoRandomizer.h"

#include "ElectricPianoModel.h"

#include "units/blocks/X7Random.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int Parameters = ElectricPianoModel::ParameterCount;
constexpr int SnapshotBytes = Parameters * int(sizeof(float));

// Switches, quantised tunings and curved levels keep the shapes a player would choose.
float shaped(int index, float v, float e)
{
    switch (index) {
    case 0:
        return v > 0.93f ? 0.0f : 1.0f;
    case 13:
    case 20:
    case 27:
        return 1.0f;
    case 29:
    case 31:
        return v > 0.5f ? 1.0f : 0.0f;
    case 18:
        return e > 0.7f ? float(int(5.0f * v + 0.5f)) * 12.0f / 60.0f : v;
    case 19:
        return e > 0.7f ? 1.0f : v;
    case 21:
    case 22:
    case 26:
        return v > 0.5f ? v * v : v;
    default:
        return v;
    }
}

} // namespace

ElectricPianoRandomizer::ElectricPianoRandomizer(ElectricPianoModel* piano)
    : AbstractRandomizerModel(piano, Snapshots), m_piano(piano)
{
    m_groups = {{QStringLiteral("Pickup/Model"), PickupModel, 1},
                {QStringLiteral("Shape"), Shape, 1},
                {QStringLiteral("Bell"), Bell, 1},
                {QStringLiteral("Noise"), Noise, 1},
                {QStringLiteral("Tremolo"), Tremolo, 1}};
}

int ElectricPianoRandomizer::groupOf(int index)
{
    if (index < 0)
        return -1;
    if (index <= 6)
        return PickupModel;
    if (index <= 12)
        return Shape;
    if (index <= 19)
        return Bell;
    if (index <= 26)
        return Noise;
    if (index <= 31)
        return Tremolo;
    return -1;
}

bool ElectricPianoRandomizer::enabled(int group) const
{
    for (const RandomizerGroup& g : m_groups)
        if (g.id == group)
            return g.enabled != 0;
    return false;
}

void ElectricPianoRandomizer::changed(int index, float value)
{
    m_piano->setParameterValue(index, value);
    if (auto* parent = dynamic_cast<wzDSP*>(m_piano->parentDsp()))
        parent->childParameterChanged(static_cast<veyPlugin::IDSPInterface*>(m_piano), index, value);
}

void ElectricPianoRandomizer::randomize()
{
    float values[Parameters];
    m_piano->copyValues(values);
    if (!started) {
        history.reset(values, SnapshotBytes);
        history.push(values, SnapshotBytes);
        started = true;
    } else {
        std::vector<uint8_t> base;
        if (history.copyBase(base) && int(base.size()) == SnapshotBytes) {
            std::memcpy(values, base.data(), SnapshotBytes);
            m_piano->loadValues(values);
        }
    }
    const float amount = 0.2f + 0.8f * x7RandomUnit();
    const float e = x7RandomUnit();
    for (int i = 0; i < Parameters; ++i) {
        const int group = groupOf(i);
        if (group < 0 || !enabled(group))
            continue;
        const float r = float(std::rand()) * (1.0f / 2147483648.0f);
        const float v = shaped(i, amount * r + (1.0f - amount) * values[i], e);
        changed(i, v);
    }
    m_piano->copyValues(values);
    history.push(values, SnapshotBytes);
    started = true;
}

void ElectricPianoRandomizer::applyAll(const std::vector<uint8_t>& snapshot)
{
    if (int(snapshot.size()) != SnapshotBytes)
        return;
    float values[Parameters];
    std::memcpy(values, snapshot.data(), SnapshotBytes);
    m_piano->loadValues(values);
    for (int i = 0; i < Parameters; ++i)
        changed(i, values[i]);
}

void ElectricPianoRandomizer::undo()
{
    std::vector<uint8_t> snapshot;
    if (history.undoCount() > 0 && history.hasBase() && history.previous(snapshot))
        applyAll(snapshot);
    started = true;
}

void ElectricPianoRandomizer::redo()
{
    std::vector<uint8_t> snapshot;
    if (history.redoCount() > 0 && history.hasBase() && history.next(snapshot))
        applyAll(snapshot);
    started = true;
}
