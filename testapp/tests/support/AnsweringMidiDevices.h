#pragma once

// Stands in for the board's MIDI devices: named port pairs whose processor
// answers the SysEx identity request with its device ID (or stays silent),
// inputs without an output, and a log of everything sent.

#include "MidiAndAudio/Midi/Juce/MidiDeviceAccess.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qm25ta {

class AnsweringMidiDevices : public QF::MidiDeviceAccess
{
public:
    using Bytes = std::vector<uint8_t>;
    struct Pair
    {
        std::string name;
        int answerDeviceID; // -1: no answer
        bool hasOutput = true;
    };
    explicit AnsweringMidiDevices(std::vector<Pair> pairs) : mPairs(std::move(pairs)) {}

    // The extended identity reply of the board's processors.
    static Bytes IdentityReply(int deviceID)
    {
        Bytes reply = {0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x00, 0x02, 0x0B,
                       0x0A, 0x00, 25,   1,    2,    3,    4,    static_cast<uint8_t>(deviceID),
                       0,    0,    0,    0};
        for (int i = 0; i < 16; ++i)
            reply.push_back(static_cast<uint8_t>('A' + i));
        reply.push_back(0xF7);
        return reply;
    }

    std::vector<std::pair<std::string, Bytes>> Sent()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSent;
    }

    // A message from the named device, as its input thread delivers it (an
    // operator pressing a control).
    void Play(const std::string& name, const Bytes& message) { Answer(name, message); }

    QF::StringArrayT GetInputNames() override
    {
        QF::StringArrayT names;
        for (const Pair& p : mPairs)
            names.Add(QF::String(p.name.c_str()));
        return names;
    }
    QF::StringArrayT GetOutputNames() override
    {
        QF::StringArrayT names;
        for (const Pair& p : mPairs)
            if (p.hasOutput)
                names.Add(QF::String(p.name.c_str()));
        return names;
    }
    std::unique_ptr<QF::MidiInputDevice> OpenInput(int index, juce::MidiInputCallback* callback) override
    {
        return std::make_unique<Input>(this, mPairs.at(static_cast<size_t>(index)).name, callback);
    }
    std::unique_ptr<QF::MidiOutputDevice> OpenOutput(int index) override
    {
        std::vector<const Pair*> outputs;
        for (const Pair& p : mPairs)
            if (p.hasOutput)
                outputs.push_back(&p);
        return std::make_unique<Output>(this, *outputs.at(static_cast<size_t>(index)));
    }

private:
    struct Input : QF::MidiInputDevice
    {
        Input(AnsweringMidiDevices* d, std::string n, juce::MidiInputCallback* c)
            : devices(d), name(std::move(n))
        {
            std::lock_guard<std::mutex> lock(devices->mMutex);
            devices->mInputs[name] = c;
        }
        ~Input() override
        {
            std::lock_guard<std::mutex> lock(devices->mMutex);
            devices->mInputs.erase(name);
        }
        void Start() override {}
        void Stop() override {}
        bool IsConnected() override { return true; }
        AnsweringMidiDevices* devices;
        std::string name;
    };
    struct Output : QF::MidiOutputDevice
    {
        Output(AnsweringMidiDevices* d, const Pair& p) : devices(d), pair(p) {}
        void SendNow(const void* data, int size) override
        {
            const auto* bytes = static_cast<const uint8_t*>(data);
            const Bytes message(bytes, bytes + size);
            {
                std::lock_guard<std::mutex> lock(devices->mMutex);
                devices->mSent.emplace_back(pair.name, message);
            }
            const Bytes request = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
            if (message == request && pair.answerDeviceID >= 0)
                devices->Answer(pair.name, IdentityReply(pair.answerDeviceID));
        }
        bool IsConnected() override { return true; }
        AnsweringMidiDevices* devices;
        Pair pair;
    };

    // From the device's own input thread, as the sequencer delivers.
    void Answer(const std::string& name, const Bytes& reply)
    {
        std::thread input([&] {
            std::lock_guard<std::mutex> lock(mMutex);
            const auto it = mInputs.find(name);
            if (it != mInputs.end())
                it->second->handleIncomingMidiMessage(
                    nullptr, juce::MidiMessage(reply.data(), static_cast<int>(reply.size()), 0.0));
        });
        input.join();
    }

    std::vector<Pair> mPairs;
    std::mutex mMutex;
    std::map<std::string, juce::MidiInputCallback*> mInputs;
    std::vector<std::pair<std::string, Bytes>> mSent;
};

} // namespace qm25ta
