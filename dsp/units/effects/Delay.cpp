#include "Delay.h"

#include "units/NoteValueTypes.h"

Delay::Delay(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_row2(UnitTables::Delay, 2, &NoteValues::shortestFirst)
{
    installUnitTable(*this, UnitTables::Delay);
}

const wzParameterDescription* Delay::parameterInfo(int index)
{
    if (index == 2)
        return m_row2.show(value(1) >= 0.5f);
    return X7Effect::parameterInfo(index);
}
