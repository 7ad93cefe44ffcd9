#pragma once

#include <cstdint>

// The client's sample rate and largest block, read by the engine.
struct TesselAudioInfo
{
    virtual ~TesselAudioInfo() = default;
    uint32_t sampleRate = 44100;
    uint32_t bufferSize = 1024;
};
