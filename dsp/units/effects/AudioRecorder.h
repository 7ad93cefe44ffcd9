#pragma once

#include "units/X7Effect.h"

class AudioRecorder : public X7Effect
{
public:
    explicit AudioRecorder(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
