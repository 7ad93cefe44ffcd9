#include "Phaser.h"

#include "tables/UnitTables.h"

Phaser::Phaser(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Phaser);
}
