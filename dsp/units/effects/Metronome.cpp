#include "Metronome.h"

#include "tables/UnitTables.h"

Metronome::Metronome(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Metronome);
}
