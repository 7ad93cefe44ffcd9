#include "Scratcher.h"

#include "tables/UnitTables.h"

#include <cstdio>

Scratcher::Scratcher(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    static const char* const kNameFormats[3] = {"Pos_%.3d", "Fade%.3d", "Name%.3d"};
    const wzUnitTable& table = UnitTables::Scratcher;
    for (int b = 0; b < PointRows; ++b) {
        std::snprintf(m_names[b], NameSize, kNameFormats[b % 3], b / 3);
        m_points[b] = *table.row(FirstPointRow + b % 3);
        m_points[b].index = FirstPointRow + b;
        m_points[b].name = m_names[b];
    }
    // Indices from 5 on start at 0, as their template rows give.
    initParameters(table.rows, FirstPointRow, PublicCount, ParameterCount);
}

const wzParameterDescription* Scratcher::parameterInfo(int index)
{
    if (index >= FirstPointRow && index < ParameterCount)
        return &m_points[index - FirstPointRow];
    return wzDSP::parameterInfo(index);
}
