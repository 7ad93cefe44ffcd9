#pragma once

#include "dsp/tables/UnitTables.h"

// A table row whose type follows the unit's settings (a time shown in note values while
// synced, a range that widens with a mode). The unit keeps both forms of the row as its own
// copies, built with the unit: a lookup only picks one, so it never writes a row that another
// instance or thread is reading, and a row pointer stays valid for the unit's life.
class UnitRow
{
public:
    // The row as the table gives it, and the same row with the other type.
    UnitRow(const wzUnitTable& table, int index, const wzParameterType* otherType)
        : m_forms{table.rows[index], table.rows[index]}
    {
        m_forms[1].type = otherType;
    }

    const wzParameterDescription* show(bool other) const { return &m_forms[other ? 1 : 0]; }

private:
    wzParameterDescription m_forms[2];
};
