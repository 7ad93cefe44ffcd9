#include "Vocoder.h"

#include "tables/UnitTables.h"

Vocoder::Vocoder(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Vocoder);
}
