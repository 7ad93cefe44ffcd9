#include "ElectricPianoModel.h"

#include "tables/UnitTables.h"

ElectricPianoModel::ElectricPianoModel(vey::INode* parent, wzStreamInfo* streamInfo)
    : wzDSP(parent, streamInfo), m_tremolo(nullptr, streamInfo)
{
    installUnitTable(*this, UnitTables::ElectricPianoModel);
}
