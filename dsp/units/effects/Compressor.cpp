#include "Compressor.h"

#include "tables/UnitTables.h"

Compressor::Compressor(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Compressor);
}
