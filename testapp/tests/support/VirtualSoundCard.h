#pragma once

// The tests' sound card: the board's card as ALSA lists it (a raw hardware
// device, 2 in / 6 out, sizes 256 and 512, default 512; a converting plug
// device) and one JACK device. Nothing is opened on the machine: a test
// pumps the device period by period on its own thread and reads back every
// rendered channel.

#include "QFFramework/MidiAndAudio/Audio/AudioDevice.h"

#include <map>
#include <string>
#include <vector>

namespace qm25ta {

class VirtualSoundCard
{
public:
    static const char* const kRawDevice;
    static const char* const kPlugDevice;
    static const char* const kJackDevice;

    struct Device
    {
        int inputs = 2, outputs = 6;
        std::vector<int> bufferSizes{256, 512};
        int defaultBufferSize = 512;
        std::vector<double> rates{44100.0, 48000.0, 96000.0};
        // Opens from this one on fail (each LAudioDevice::Open makes two,
        // each LAudioDevice::Start one); -1 never.
        int failOpenFrom = -1;
        // Runtime.
        int opens = 0;
        bool open = false;
        double rate = 0.0;
        int bufferSize = 0;
        uint64_t activeIn = 0, activeOut = 0;
        QF::AudioIODeviceCallback* callback = nullptr;
        // Every frame handed out to each active output, in order.
        std::vector<std::vector<float>> rendered;
    };

    // Installs the card as the process's device layer; the destructor removes it.
    VirtualSoundCard();
    ~VirtualSoundCard();
    VirtualSoundCard(const VirtualSoundCard&) = delete;
    VirtualSoundCard& operator=(const VirtualSoundCard&) = delete;

    Device& operator[](const std::string& name) { return mDevices[name]; }
    // Runs `periods` device periods: the callback, then the device's worker
    // step on this thread, so that the render is done when it returns.
    // False when the device is not streaming.
    bool Pump(const std::string& name, int periods = 1);
    // Samples of output `channel` rendered in period `period` (0 = first pumped).
    std::vector<float> Period(const std::string& name, int channel, int period);

    static VirtualSoundCard* Current();

private:
    std::map<std::string, Device> mDevices;
};

} // namespace qm25ta
