#pragma once

#include <dsp/wzDSP.h>

class VintageBassline : public wzDSP
{
public:
    explicit VintageBassline(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
