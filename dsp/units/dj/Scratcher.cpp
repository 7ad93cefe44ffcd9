#include "Scratcher.h"

#include "tables/UnitTables.h"

#include <cstdio>

namespace {

class PointRows
{
public:
    PointRows()
    {
        static const char* const kNameFormats[3] = {"Pos_%.3d", "Fade%.3d", "Name%.3d"};
        const wzUnitTable& table = UnitTables::Scratcher;
        for (int b = 0; b < Scratcher::PointRows; ++b) {
            std::snprintf(m_names[b], NameSize, kNameFormats[b % 3], b / 3);
            m_rows[b] = *table.row(Scratcher::FirstPointRow + b % 3);
            m_rows[b].index = Scratcher::FirstPointRow + b;
            m_rows[b].name = m_names[b];
        }
    }

    const wzParameterDescription* row(int b) const { return &m_rows[b]; }

private:
    static constexpr int NameSize = 8; // "Name127" and its terminator
    wzParameterDescription m_rows[Scratcher::PointRows];
    char m_names[Scratcher::PointRows][NameSize];
};

const PointRows& pointRows()
{
    static const PointRows rows;
    return rows;
}

} // namespace

Scratcher::Scratcher(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    // Indices from 5 on start at 0, as their template rows give.
    initParameters(UnitTables::Scratcher.rows, FirstPointRow, PublicCount, ParameterCount);
}

const wzParameterDescription* Scratcher::parameterInfo(int index)
{
    if (index >= FirstPointRow && index < ParameterCount)
        return pointRows().row(index - FirstPointRow);
    return wzDSP::parameterInfo(index);
}
