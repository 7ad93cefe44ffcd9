#pragma once

#include "engine/host/veyDevice.h"
#include "engine/host/veyMidiDevice.h"

#include <condition_variable>
#include <mutex>
#include <vector>

// Collects the SysEx replies of MIDI inputs while the device start-up asks every controller
// who it is: the last reply of a batch wins, and every waiter is woken.
class MidiReceiver : public veyDeviceCallback
{
public:
    MidiReceiver() = default;
    ~MidiReceiver() override;

    void processAudio(veyDevice*, int, float**, int, float**, unsigned) override {}
    void processMidi(veyDevice* device, int count, const veyMidiMessage* messages) override;

    struct Reply
    {
        vey::refptr<veyDevice> device;
        std::vector<unsigned char> bytes;
        double timeStamp = 0.0;
    };
    Reply lastReply() const;
    // Waits at most `milliseconds` for a reply recorded after `sequence` (see replies()).
    bool waitForReply(int milliseconds, unsigned long long sequence);
    // How many replies were recorded so far.
    unsigned long long replies() const;

    // Held by the waiting caller around sending its inquiry and waiting.
    std::mutex& waitMutex() { return m_waitMutex; }

private:
    std::mutex m_waitMutex;
    mutable std::mutex m_dataMutex;
    std::condition_variable m_condition;
    vey::refptr<veyDevice> m_device;
    std::vector<unsigned char> m_bytes;
    double m_timeStamp = 0.0;
    unsigned long long m_replies = 0;
};
