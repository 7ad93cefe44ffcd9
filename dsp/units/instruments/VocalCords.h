#pragma once

#include <dsp/wzDSP.h>

class VocalCords : public wzDSP
{
public:
    explicit VocalCords(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
