#include "DynamicDelay.h"

#include "units/NoteValueTypes.h"

DynamicDelay::DynamicDelay(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_row2(UnitTables::DynamicDelay, 2, &NoteValues::shortestFirst)
{
    installUnitTable(*this, UnitTables::DynamicDelay);
}

const wzParameterDescription* DynamicDelay::parameterInfo(int index)
{
    if (index == 2)
        return m_row2.show(value(1) >= 0.5f);
    return X7Effect::parameterInfo(index);
}
