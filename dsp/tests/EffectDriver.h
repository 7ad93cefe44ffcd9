#pragma once

// Drives effect units as a patch does: created by type name, parameters set by name, blocks
// rendered in place on a stereo buffer with the block flag word.

#include "dsp/patch/UnitRegistry.h"

#include <dsp/framework/wzDSP.h>
#include <dsp/framework/wzStreamInfo.h>

#include <memory>
#include <vector>

namespace effects {

struct Released
{
    void operator()(wzDSP* dsp) const
    {
        if (dsp)
            dsp->release();
    }
};
using Unit = std::unique_ptr<wzDSP, Released>;

template <typename T = wzDSP> T* as(const Unit& unit)
{
    return dynamic_cast<T*>(unit.get());
}

inline Unit make(const char* type, wzStreamInfo* stream = nullptr)
{
    return Unit(x7CreateUnit(type, nullptr, stream));
}

// The same inside a parent (a patch or a stand-in for one).
inline Unit make(const char* type, vey::INode* parent, wzStreamInfo* stream)
{
    return Unit(x7CreateUnit(type, parent, stream));
}

// A stream description with a settable rate, block size and tempo.
struct Stream
{
    explicit Stream(float rate = 48000.0f, int block = 128, double bpm = 120.0)
    {
        info.setSampleRate(rate);
        info.setBlockSize(block);
        info.setTempo(bpm);
    }
    wzStreamInfo info;
};

inline void set(wzDSP& unit, const char* parameter, float value)
{
    unit.setParameterValue(unit.findParameter(parameter, 0), value);
}

// The value that selects an entry of a list row.
float entry(wzDSP& unit, const char* parameter, int index);

// A stereo signal rendered through a unit block by block, in place.
struct Render
{
    std::vector<float> left, right;
    int flags = 0;

    explicit Render(int frames) : left(frames, 0.0f), right(frames, 0.0f) {}

    // Renders [first, first + frames) in blocks of the given size; extraFlags are or-ed into
    // the flag word at the start of each block.
    void run(wzDSP& unit, int block, int first = 0, int frames = -1, int extraFlags = 0);
};

} // namespace effects
