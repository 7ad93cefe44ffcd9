/*
 * Sorts the piano's parameter indices into five groups and reshapes the random values drawn for
 * them. beginShaping has to run before shaped, because it draws the coin that rows 18 and 19
 * share; finished values go back through the piano's own loadValues.
 */
#include "dsp/units/instruments/ElectricPianoRandomizer.h"

#include "dsp/units/instruments/ElectricPianoModel.h"

#include "dsp/units/blocks/X7Random.h"

ElectricPianoRandomizer::ElectricPianoRandomizer(ElectricPianoModel* piano)
    : ParameterArrayRandomizer(piano, ElectricPianoModel::ParameterCount,
                               {{QStringLiteral("Pickup/Model"), PickupModel, 1},
                                {QStringLiteral("Shape"), Shape, 1},
                                {QStringLiteral("Bell"), Bell, 1},
                                {QStringLiteral("Noise"), Noise, 1},
                                {QStringLiteral("Tremolo"), Tremolo, 1}}),
      m_piano(piano)
{
}

int ElectricPianoRandomizer::groupOf(int index) const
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
    // Index 32 ends up here too, so the last row belongs to no group.
    return -1;
}

void ElectricPianoRandomizer::beginShaping()
{
    m_octaveCoin = x7RandomUnit();
}

// Switches, quantised tunings and curved levels keep the shapes a player would choose.
float ElectricPianoRandomizer::shaped(int index, float v) const
{
    const float e = m_octaveCoin;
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
    // With the coin above 0.7 the value snaps to steps of 0.2: 0.5 becomes int(3.0) = 3, then 36 /
    // 60 = 0.6.
    case 18:
        return e > 0.7f ? float(int(5.0f * v + 0.5f)) * 12.0f / 60.0f : v;
    case 19:
        return e > 0.7f ? 1.0f : v;
    // Squaring thins out the high values: 0.6 falls to 0.36, while 0.5 stays as it is.
    case 21:
    case 22:
    case 26:
        return v > 0.5f ? v * v : v;
    default:
        return v;
    }
}

void ElectricPianoRandomizer::loadValues(const float* values)
{
    m_piano->loadValues(values);
}
