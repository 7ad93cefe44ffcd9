#include "VintageFilter.h"

#include "units/NoteValueTypes.h"

VintageFilter::VintageFilter(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_row8(UnitTables::VintageFilter, 8, &NoteValues::longestFirst)
{
    installUnitTable(*this, UnitTables::VintageFilter);
}

const wzParameterDescription* VintageFilter::parameterInfo(int index)
{
    if (index == 8)
        return m_row8.show(value(9) >= 0.5f);
    return X7Effect::parameterInfo(index);
}
