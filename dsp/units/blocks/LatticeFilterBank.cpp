/*
 * Sizes and zeroes the state memory, one row of stages + 1 floats per set, that process() rotates
 * through.
 */
#include "dsp/units/blocks/LatticeFilterBank.h"

void LatticeFilterBank::resize(int sets, int stages)
{
    m_sets = sets > 0 ? sets : 0;
    m_stages = stages < 0 ? 0 : stages > MaxStages ? MaxStages : stages;
    m_state.resizeAndClear(m_sets * (m_stages + 1));
    m_phase = 0;
}

void LatticeFilterBank::clear()
{
    if (m_state.empty())
        return;
    m_state.clear();
    m_phase = 0;
}
