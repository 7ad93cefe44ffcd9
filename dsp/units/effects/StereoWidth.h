#pragma once

#include "units/X7Effect.h"

class StereoWidth : public X7Effect
{
public:
    explicit StereoWidth(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
