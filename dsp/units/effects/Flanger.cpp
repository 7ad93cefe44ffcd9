#include "Flanger.h"

#include "units/NoteValueTypes.h"

Flanger::Flanger(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_row2(UnitTables::Flanger, 2, &NoteValues::longestFirst)
{
    installUnitTable(*this, UnitTables::Flanger);
}

const wzParameterDescription* Flanger::parameterInfo(int index)
{
    if (index == 2)
        return m_row2.show(value(1) >= 0.5f);
    return X7Effect::parameterInfo(index);
}
