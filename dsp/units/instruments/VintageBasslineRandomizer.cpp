/*
 * Supplies the bass-specific parts of the randomiser: which group an index belongs to, how a raw
 * draw is reshaped into a parameter value, and the hand-over of a value array to the instrument.
 */
#include "dsp/units/instruments/VintageBasslineRandomizer.h"

#include "dsp/units/instruments/VintageBassline.h"

#include <cmath>

VintageBasslineRandomizer::VintageBasslineRandomizer(VintageBassline* bass)
    : ParameterArrayRandomizer(bass, VintageBassline::Parameters,
                               {{QStringLiteral("Oscillator"), Oscillator, 1},
                                {QStringLiteral("Filter"), Filter, 1},
                                {QStringLiteral("Envelope"), Envelope, 1},
                                {QStringLiteral("Accent"), Accent, 1},
                                {QStringLiteral("Distortion"), Distortion, 1}}),
      m_bass(bass)
{
}

int VintageBasslineRandomizer::groupOf(int index) const
{
    if (index < 0 || index >= VintageBassline::Parameters)
        return -1;
    if (index <= 2)
        return Oscillator;
    if (index <= 5)
        return Filter;
    if (index <= 7)
        return Envelope;
    if (index <= 9)
        return Accent;
    return Distortion;
}

float VintageBasslineRandomizer::shaped(int index, float v) const
{
    switch (index) {
    case 6:
    case 11:
        return v > 0.5f ? 1.0f : 0.0f;
    case 12: {
        const float a = 2.0f * (v - 0.5f);
        // A signed square around the middle keeps 0, 0.5 and 1 where they are and pulls other
        // draws inwards: 0.75 gives a = 0.5 and so returns 0.625.
        return (1.0f + a * std::fabs(a)) * 0.5f;
    }
    default:
        return v;
    }
}

void VintageBasslineRandomizer::loadValues(const float* values)
{
    m_bass->loadValues(values);
}
