#pragma once

#include <dsp/wzDSP.h>

// Base of every patch-engine unit that takes or makes MIDI.
class X7MidiPart : public wzDSP
{
public:
    X7MidiPart(vey::INode* parent, wzStreamInfo* streamInfo) : wzDSP(parent, streamInfo) {}
};

// Base of the pattern sequencers: a MIDI part with a timed event queue.
class X7MidiPartArp : public X7MidiPart
{
public:
    X7MidiPartArp(vey::INode* parent, wzStreamInfo* streamInfo) : X7MidiPart(parent, streamInfo) {}
};
