#include "X7Instance.h"

#include "X7Patch.h"
#include "tables/UnitTables.h"

#include <dsp/wzParameterType.h>

X7Instance::X7Instance(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    for (int i = 0; i < MasterValueCount; ++i) {
        const wzParameterDescription& row = UnitTables::X7InstanceMaster.rows[i];
        m_settings[i] = row.type ? row.type->fromNormalized(row.defaultValue) : row.defaultValue;
    }
}

void X7Instance::setChildParameterValue(wzDSP* child, int index, float value)
{
    if (child && index >= 0)
        child->setParameterValue(index, value);
}

const wzParameterDescription* X7Instance::masterParameterInfo(int index) const
{
    return UnitTables::X7InstanceMaster.row(index);
}

float X7Instance::masterSetting(int index) const
{
    return index >= 0 && index < MasterValueCount ? m_settings[index] : 0.0f;
}

float X7Instance::masterParameterValue(int index) const
{
    if (index < 0 || index >= MasterValueCount)
        return 0.0f;
    const wzParameterType* type = UnitTables::X7InstanceMaster.rows[index].type;
    return type ? type->toNormalized(m_settings[index]) : 0.0f;
}

void X7Instance::setMasterParameterValue(int index, float value)
{
    if (index < 0 || index >= MasterValueCount)
        return;
    if (!(value >= 0.0f))
        value = 0.0f;
    else if (value > 1.0f)
        value = 1.0f;
    const wzParameterType* type = UnitTables::X7InstanceMaster.rows[index].type;
    if (!type)
        return;
    m_settings[index] = type->fromNormalized(value);
    if (index == OctaveDisplayRow) {
        static const int kNaming[3] = {0, 3, 4}; // "60|C3|C4"
        const int entry = type->toIndex(value);
        if (entry >= 0 && entry < 3)
            wzParameterTypeNote::setNoteNaming(kNaming[entry]);
    }
}

X7Patch* X7Instance::createPatch()
{
    // The patch installs its table as it is built.
    return new X7Patch(this, streamInfo());
}
