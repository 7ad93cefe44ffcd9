#include "ElectricPianoModel.h"

#include "units/NoteValueTypes.h"

ElectricPianoModel::ElectricPianoModel(vey::INode* parent, wzStreamInfo* streamInfo)
    : wzDSP(parent, streamInfo), m_tremolo(nullptr, streamInfo),
      m_tremoloRate(UnitTables::ElectricPianoModel, TremoloRateRow, &NoteValues::longestFirst)
{
    installUnitTable(*this, UnitTables::ElectricPianoModel);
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
