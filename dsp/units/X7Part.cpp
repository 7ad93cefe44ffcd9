/*
 * Passes the block through in place and clears the output-silent flag whenever the input is
 * sounding.
 */
#include "dsp/units/X7Part.h"

#include "dsp/tables/UnitTables.h"

X7Part::X7Part(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::X7Part);
}

void X7Part::process(float**, float**, int, int* flags, int)
{
    if (flags && !(*flags & InputSilent))
        *flags &= ~OutputSilent;
}
