#include "VintageTremolo.h"

#include "units/NoteValueTypes.h"

VintageTremolo::VintageTremolo(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_row2(UnitTables::VintageTremolo, RateRow, &NoteValues::longestFirst)
{
    installUnitTable(*this, UnitTables::VintageTremolo);
}

const wzParameterDescription* VintageTremolo::parameterInfo(int index)
{
    if (index == RateRow)
        return m_row2.show(value(SyncRow) >= 0.5f);
    return X7Effect::parameterInfo(index);
}
