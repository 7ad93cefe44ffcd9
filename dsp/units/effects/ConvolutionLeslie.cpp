#include "ConvolutionLeslie.h"

#include "tables/UnitTables.h"

ConvolutionLeslie::ConvolutionLeslie(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::ConvolutionLeslie);
}
