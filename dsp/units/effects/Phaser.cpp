#include "Phaser.h"

#include "units/NoteValueTypes.h"

Phaser::Phaser(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_row1(UnitTables::Phaser, 1, &NoteValues::longestFirst)
{
    installUnitTable(*this, UnitTables::Phaser);
}

const wzParameterDescription* Phaser::parameterInfo(int index)
{
    if (index == 1)
        return m_row1.show(value(0) >= 0.5f);
    return X7Effect::parameterInfo(index);
}
