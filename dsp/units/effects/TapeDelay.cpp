#include "TapeDelay.h"

#include "units/NoteValueTypes.h"

TapeDelay::TapeDelay(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_row1(UnitTables::TapeDelay, 1, &NoteValues::shortestFirst)
{
    installUnitTable(*this, UnitTables::TapeDelay);
}

const wzParameterDescription* TapeDelay::parameterInfo(int index)
{
    if (index == 1)
        return m_row1.show(value(0) >= 0.5f);
    return X7Effect::parameterInfo(index);
}
