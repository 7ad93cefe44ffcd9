#include "TalkBox.h"

#include "tables/UnitTables.h"

TalkBox::TalkBox(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::TalkBox);
}
