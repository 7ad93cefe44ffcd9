#include "TalkBox.h"

#include "units/NoteValueTypes.h"

TalkBox::TalkBox(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_row3(UnitTables::TalkBox, 3, &NoteValues::longestFirst)
{
    installUnitTable(*this, UnitTables::TalkBox);
}

const wzParameterDescription* TalkBox::parameterInfo(int index)
{
    if (index == 3)
        return m_row3.show(value(2) >= 0.5f);
    return X7Effect::parameterInfo(index);
}
