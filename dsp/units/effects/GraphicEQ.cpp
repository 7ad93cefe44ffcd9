#include "GraphicEQ.h"

#include "tables/UnitTables.h"

GraphicEQ::GraphicEQ(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::GraphicEQ);
}
