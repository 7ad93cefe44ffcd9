#include "StereoSurroundPan.h"

#include "units/NoteValueTypes.h"

StereoSurroundPan::StereoSurroundPan(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_row10(UnitTables::StereoSurroundPan, 10, &NoteValues::longestFirst)
{
    installUnitTable(*this, UnitTables::StereoSurroundPan);
}

const wzParameterDescription* StereoSurroundPan::parameterInfo(int index)
{
    if (index == 10)
        return m_row10.show(value(9) >= 0.5f);
    return X7Effect::parameterInfo(index);
}
