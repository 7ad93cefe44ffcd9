#pragma once

#include "units/X7Effect.h"

class Phaser : public X7Effect
{
public:
    explicit Phaser(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
