#pragma once

#include <dsp/framework/wzDSP.h>

class X7ContentCache;

// What a patch offers the units that reach outside their own buffers (metronome, audio input,
// recorder): the render context of its block and the unit that takes its play control. Units
// ask their parent once, at creation, through typed accessors rather than words of the state
// chunk; a parent that is no patch, or a patch without them, answers null and the units work
// on their own buffers only.
class X7RenderContext
{
public:
    virtual ~X7RenderContext() = default;
    // The channel pointers of output bus `bus` (0 or below: the main bus), cleared on first use
    // in the block; at least `channels` of them count as written. Null when there is none.
    virtual float** outputBus(int bus, int channels) = 0;
    // The channel pointers of effect send `send` (1 to 4), cleared on first use in the block;
    // at least `channels` of them count as used. Null when there is none.
    virtual float** sendBus(int send, int channels)
    {
        (void)send;
        (void)channels;
        return nullptr;
    }

    // The device input of this block, in device order, and the slots a unit fills with them
    // in the program's channel order; `zeros` holds one block of silence.
    int deviceInputCount = 0;
    float** deviceInputs = nullptr;
    float* inputSlots[8] = {};
    float* zeros = nullptr;
};

class X7PatchServices
{
public:
    virtual ~X7PatchServices() = default;
    virtual X7RenderContext* renderContext() = 0;
    // Takes the 'play' chunk (one byte: 1 start, 0 stop).
    virtual veyPlugin::IDSPInterface* playTarget() = 0;
    // The content cache of the instance the patch runs in, through which units load their
    // files at creation; null outside an instance.
    virtual X7ContentCache* contentCache() { return nullptr; }
};

inline X7PatchServices* x7ServicesOf(vey::INode* parent)
{
    return dynamic_cast<X7PatchServices*>(parent);
}
