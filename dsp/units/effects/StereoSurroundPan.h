#pragma once

#include "units/X7Effect.h"

class StereoSurroundPan : public X7Effect
{
public:
    explicit StereoSurroundPan(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
