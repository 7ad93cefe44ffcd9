#pragma once

#include <dsp/wzDSP.h>

class MIDITracker : public wzDSP
{
public:
    explicit MIDITracker(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
};
