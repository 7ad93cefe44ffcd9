#include "ElectricPianoModel.h"

#include "ElectricPianoRandomizer.h"

#include "patch/UnitRegistry.h"
#include "patch/X7Patch.h"
#include "units/NoteValueTypes.h"

#include <cstdlib>

ElectricPianoModel::ElectricPianoModel(vey::INode* parent, wzStreamInfo* streamInfo)
    : wzDSP(parent, streamInfo), m_tremolo(nullptr, streamInfo),
      m_tremoloRate(UnitTables::ElectricPianoModel, TremoloRateRow, &NoteValues::longestFirst)
{
    maxPoly = 1;
    installUnitTable(*this, UnitTables::ElectricPianoModel);
    m_randomizer = std::make_unique<ElectricPianoRandomizer>(this);
    m_patch = x7PatchOf(parent);
    if (m_patch)
        attachToPatch(&m_patch->voices());
    for (float& factor : m_detune)
        factor = 1.0f + 0.0025f * (float(std::rand()) * (1.0f / 1073741824.0f) - 1.0f);
}

ElectricPianoModel::~ElectricPianoModel()
{
    releaseAllVoices();
}

const wzParameterDescription* ElectricPianoModel::parameterInfo(int index)
{
    // The tremolo's rate row turns to note values while the tremolo is synced; the piano's row
    // keeps its own index and name so that patches still find it.
    if (index == TremoloRateRow)
        return m_tremoloRate.show(m_tremolo.parameterInfo(VintageTremolo::RateRow)->type ==
                                  &NoteValues::longestFirst);
    return wzDSP::parameterInfo(index);
}

const void* ElectricPianoModel::getChunk(uint32_t id, int& size)
{
    if (id == 0x72616e64) { // 'rand': the host's randomise buttons
        size = int(sizeof(ElectricPianoRandomizer));
        return m_randomizer.get();
    }
    return wzDSP::getChunk(id, size);
}

void ElectricPianoModel::copyValues(float* out) const
{
    for (int i = 0; i < ParameterCount; ++i)
        out[i] = value(i);
}

void ElectricPianoModel::loadValues(const float* in)
{
    for (int i = 0; i < ParameterCount; ++i)
        m_values[i].store(in[i], std::memory_order_relaxed);
}
