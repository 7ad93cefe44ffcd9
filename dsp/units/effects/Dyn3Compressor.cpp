#include "Dyn3Compressor.h"

#include "tables/UnitTables.h"

Dyn3Compressor::Dyn3Compressor(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Dyn3Compressor);
}
