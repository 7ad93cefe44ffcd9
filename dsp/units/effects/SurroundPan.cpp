#include "SurroundPan.h"

#include "units/NoteValueTypes.h"

SurroundPan::SurroundPan(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_row11(UnitTables::SurroundPan, 11, &NoteValues::longestFirst)
{
    installUnitTable(*this, UnitTables::SurroundPan);
}

const wzParameterDescription* SurroundPan::parameterInfo(int index)
{
    if (index == 11)
        return m_row11.show(value(10) >= 0.5f);
    return X7Effect::parameterInfo(index);
}
