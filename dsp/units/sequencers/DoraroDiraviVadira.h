#pragma once

#include "units/X7Part.h"

class DoraroDiraviVadira : public X7Part
{
public:
    explicit DoraroDiraviVadira(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
