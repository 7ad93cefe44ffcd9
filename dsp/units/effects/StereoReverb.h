#pragma once

#include "units/X7Effect.h"

class StereoReverb : public X7Effect
{
public:
    explicit StereoReverb(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
