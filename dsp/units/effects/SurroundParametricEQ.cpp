/*
 * Runs the base equaliser on five channels with its own table.
 */
#include "dsp/units/effects/SurroundParametricEQ.h"

SurroundParametricEQ::SurroundParametricEQ(vey::INode* parent, wzStreamInfo* streamInfo)
    : ParametricEQ(parent, streamInfo, UnitTables::SurroundParametricEQ, 5)
{
}
