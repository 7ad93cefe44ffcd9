#pragma once

#include <cstdint>

class veyDevice;
struct veyMidiMessage;

// What the audio host calls on its client, on the device threads.
class veyClient
{
public:
    virtual ~veyClient() = default;
    // One block: the host has cleared the outputs and stamped the block's time.
    virtual void processAudio(veyDevice* device, int inputCount, float** inputs, int outputCount,
                              float** outputs, unsigned frames) = 0;
    virtual void processMidi(veyDevice* device, int count, const veyMidiMessage* messages) = 0;
    // True when the client took the rate; the host offers it again otherwise.
    virtual bool setSampleRate(uint32_t rate) = 0;
};
