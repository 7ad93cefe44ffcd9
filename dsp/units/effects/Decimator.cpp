#include "Decimator.h"

#include "units/NoteValueTypes.h"

Decimator::Decimator(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_row9(UnitTables::Decimator, 9, &NoteValues::longestFirst)
{
    installUnitTable(*this, UnitTables::Decimator);
}

const wzParameterDescription* Decimator::parameterInfo(int index)
{
    if (index == 9)
        return m_row9.show(value(8) >= 0.5f);
    return X7Effect::parameterInfo(index);
}
