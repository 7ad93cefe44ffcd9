#pragma once

// The tests' virtual MIDI peer: named port pairs standing in for the board's
// MIDI devices behind the framework's device layer, so that the real
// communication object (its shared ports and its one delivery worker) runs
// on top. Each pair has a scripted responder: a stateful identity (its
// manufacturing data rewritten by the set-manufacturing-data message),
// silence, a late or malformed reply, foreign SysEx, or an echo that may
// drop messages. A pair may also keep RGB LED calibration values (set, stored
// and read back over SysEx) or act as a jog-wheel display (echoing the
// image-decoding enable and checking every uploaded picture). Tests can inject messages as if a control was
// moved, make a port vanish and come back, and read what was sent to each port.

#include "QFFramework/MidiAndAudio/Midi/Juce/MidiDeviceAccess.h"
#include "Engine/TestAppCommon/MidiInquiryReply.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <chrono>
#include <condition_variable>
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
    enum class Responder
    {
        Identity,  // the extended identity reply of answerDeviceID
        Late,      // the same, lateMs after the request
        Malformed, // an identity reply whose length field is one off
        Foreign,   // another maker's SysEx instead of a reply
        Echo,      // every message back on the input, but every dropEvery-th
    };
    struct Pair
    {
        std::string name;
        int answerDeviceID; // -1: no answer
        bool hasOutput = true;
        Responder responder = Responder::Identity;
        uint32_t lateMs = 0;
        int dropEvery = 0;                   // echo: 0 drops nothing
        bool keepsManufacturingData = false; // ignores the message that rewrites it
        bool calibration = false;            // keeps and answers calibration values
        bool calibrationSilent = false;      // keeps them but never answers a read
        bool jogDisplay = false;             // a jog-wheel display
    };
    // One colour correction as the surface keeps it: LED, red, green, blue.
    using CalibrationEntry = std::array<uint8_t, 4>;
    // A picture a display took: its slot, its size, and whether every chunk
    // came at the right offset and the checksum matched.
    struct Upload
    {
        int slot = -1;
        size_t size = 0;
        bool intact = false;
        Bytes image;
    };
    explicit AnsweringMidiDevices(std::vector<Pair> pairs) : mPairs(std::move(pairs))
    {
        for (const Pair& p : mPairs)
            mManufacturingData[p.name] = DefaultManufacturingData();
    }
    ~AnsweringMidiDevices() override { JoinLateReplies(); }

    static Bytes DefaultManufacturingData()
    {
        Bytes data;
        for (int i = 0; i < 16; ++i)
            data.push_back(static_cast<uint8_t>('A' + i));
        return data;
    }

    // The extended identity reply of the board's processors.
    static Bytes IdentityReply(int deviceID, const Bytes& manufacturingData = DefaultManufacturingData(),
                               const Bytes& additionalData = {})
    {
        return QF::IdentityReplyBytes(deviceID, manufacturingData, additionalData);
    }

    std::vector<std::pair<std::string, Bytes>> Sent()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mSent;
    }
    std::vector<Bytes> SentTo(const std::string& port)
    {
        std::vector<Bytes> sent;
        for (const auto& [name, bytes] : Sent())
            if (name == port)
                sent.push_back(bytes);
        return sent;
    }
    Bytes ManufacturingData(const std::string& port)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mManufacturingData[port];
    }

    // The values the surface shows (live) and keeps over a power cycle (stored).
    std::vector<CalibrationEntry> LiveCalibration(const std::string& port)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLiveCalibration[port];
    }
    std::vector<CalibrationEntry> StoredCalibration(const std::string& port)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mStoredCalibration[port];
    }
    void SetStoredCalibration(const std::string& port, const std::vector<CalibrationEntry>& entries)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStoredCalibration[port] = entries;
        mLiveCalibration[port] = entries;
    }
    // The next `count` identity requests to the pair go unanswered.
    void DropInquiries(const std::string& port, int count)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mDroppedInquiries[port] = count;
    }
    std::vector<Upload> Uploads(const std::string& port)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mUploads[port];
    }

    // The unit's manufacturing data, as a factory would have left it.
    void SetManufacturingData(const std::string& port, const Bytes& data)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mManufacturingData[port] = data;
    }

    // As if the device sent these bytes on its input (a control moved), from
    // the device's own input thread. False while the port is not open.
    bool Inject(const std::string& port, const Bytes& bytes)
    {
        bool delivered = false;
        std::thread input([&] { delivered = Deliver(port, bytes); });
        input.join();
        return delivered;
    }
    bool IsInputOpen(const std::string& port)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mInputs.count(port) != 0;
    }

    // A vanished pair is no longer listed and its open devices disconnect.
    void SetPresent(const std::string& port, bool present)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (present)
            mAbsent.erase(port);
        else
            mAbsent[port] = true;
    }

    QF::StringArrayT GetInputNames() override
    {
        QF::StringArrayT names;
        for (const Pair* p : Present(false))
            names.Add(QF::String(p->name.c_str()));
        return names;
    }
    QF::StringArrayT GetOutputNames() override
    {
        QF::StringArrayT names;
        for (const Pair* p : Present(true))
            names.Add(QF::String(p->name.c_str()));
        return names;
    }
    std::unique_ptr<QF::MidiInputDevice> OpenInput(int index, juce::MidiInputCallback* callback) override
    {
        const auto inputs = Present(false);
        if (index < 0 || static_cast<size_t>(index) >= inputs.size())
            return nullptr;
        return std::make_unique<Input>(this, inputs[static_cast<size_t>(index)]->name, callback);
    }
    std::unique_ptr<QF::MidiOutputDevice> OpenOutput(int index) override
    {
        const auto outputs = Present(true);
        if (index < 0 || static_cast<size_t>(index) >= outputs.size())
            return nullptr;
        return std::make_unique<Output>(this, *outputs[static_cast<size_t>(index)]);
    }

    // Waits for every late reply still on its way.
    void JoinLateReplies()
    {
        std::vector<std::thread> late;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            late.swap(mLate);
        }
        for (std::thread& t : late)
            t.join();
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
        bool IsConnected() override { return devices->IsPresent(name); }
        AnsweringMidiDevices* devices;
        std::string name;
    };
    struct Output : QF::MidiOutputDevice
    {
        Output(AnsweringMidiDevices* d, const Pair& p) : devices(d), pair(p) {}
        void SendNow(const void* data, int size) override
        {
            const auto* bytes = static_cast<const uint8_t*>(data);
            devices->Received(pair, Bytes(bytes, bytes + size));
        }
        bool IsConnected() override { return devices->IsPresent(pair.name); }
        AnsweringMidiDevices* devices;
        Pair pair;
    };

    bool IsPresent(const std::string& port)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mAbsent.count(port) == 0;
    }
    std::vector<const Pair*> Present(bool outputs)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        std::vector<const Pair*> present;
        for (const Pair& p : mPairs)
            if ((!outputs || p.hasOutput) && mAbsent.count(p.name) == 0)
                present.push_back(&p);
        return present;
    }

    // What the pair's processor makes of a message sent to it.
    void Received(const Pair& pair, const Bytes& message)
    {
        int echoCount = 0;
        Bytes data;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mSent.emplace_back(pair.name, message);
            echoCount = ++mEchoCount[pair.name];
            // F0, maker 00 02 0B, device, product 0A, 79, length 00 10, 16 bytes, F7.
            if (pair.answerDeviceID >= 0 && !pair.keepsManufacturingData && message.size() == 26 &&
                message[0] == 0xF0 && message[1] == 0x00 && message[2] == 0x02 && message[3] == 0x0B &&
                message[4] == pair.answerDeviceID && message[5] == 0x0A && message[6] == 0x79 &&
                message[7] == 0x00 && message[8] == 0x10 && message[25] == 0xF7)
                mManufacturingData[pair.name].assign(message.begin() + 9, message.begin() + 25);
            data = mManufacturingData[pair.name];
        }
        if (pair.calibration && Calibrate(pair, message))
            return;
        if (pair.jogDisplay && ShowOnDisplay(pair, message))
            return;
        if (pair.responder == Responder::Echo) {
            if (pair.dropEvery <= 0 || echoCount % pair.dropEvery != 0)
                Inject(pair.name, message);
            return;
        }
        const bool request = message.size() == 6 && message[0] == 0xF0 && message[1] == 0x7E &&
                             message[3] == 0x06 && message[4] == 0x01 && message[5] == 0xF7 &&
                             (message[2] == 0x7F || message[2] == pair.answerDeviceID);
        if (!request || pair.answerDeviceID < 0)
            return;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            int& dropped = mDroppedInquiries[pair.name];
            if (dropped > 0) {
                --dropped;
                return;
            }
        }
        switch (pair.responder) {
        case Responder::Identity:
            Inject(pair.name, IdentityReply(pair.answerDeviceID, data));
            break;
        case Responder::Late: {
            const std::string name = pair.name;
            const Bytes reply = IdentityReply(pair.answerDeviceID, data);
            const uint32_t lateMs = pair.lateMs;
            std::lock_guard<std::mutex> lock(mMutex);
            mLate.emplace_back([this, name, reply, lateMs] {
                std::this_thread::sleep_for(std::chrono::milliseconds(lateMs));
                Deliver(name, reply);
            });
            break;
        }
        case Responder::Malformed: {
            Bytes reply = IdentityReply(pair.answerDeviceID, data);
            reply.pop_back(); // one byte short of what the length field says
            reply.back() = 0xF7;
            Inject(pair.name, reply);
            break;
        }
        case Responder::Foreign:
            Inject(pair.name, Bytes{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7});
            break;
        case Responder::Echo:
            break;
        }
    }

    // The frame of the board's processors: F0 00 02 0B, device, 0A, ID,
    // 14-bit length, payload, F7. Null when the message is none of it.
    static const uint8_t* Payload(const Pair& pair, const Bytes& m, uint8_t& id, size_t& length)
    {
        if (m.size() < 10 || m[0] != 0xF0 || m[1] != 0x00 || m[2] != 0x02 || m[3] != 0x0B ||
            m[4] != pair.answerDeviceID || m[5] != 0x0A || m.back() != 0xF7)
            return nullptr;
        id = m[6];
        length = static_cast<size_t>(m[7]) * 128 + m[8];
        if (m.size() != length + 10)
            return nullptr;
        return m.data() + 9;
    }

    bool Calibrate(const Pair& pair, const Bytes& message)
    {
        uint8_t id = 0;
        size_t length = 0;
        const uint8_t* p = Payload(pair, message, id, length);
        if (!p)
            return false;
        Bytes reply;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (id == 0x7B && length == 0) {
                if (pair.calibrationSilent)
                    return true;
                const auto& stored = mStoredCalibration[pair.name];
                const size_t n = stored.size() * 4;
                reply = {0xF0,
                         0x00,
                         0x02,
                         0x0B,
                         static_cast<uint8_t>(pair.answerDeviceID),
                         0x0A,
                         0x7B,
                         static_cast<uint8_t>(n / 128),
                         static_cast<uint8_t>(n % 128)};
                for (const CalibrationEntry& e : stored)
                    reply.insert(reply.end(), e.begin(), e.end());
                reply.push_back(0xF7);
            } else if (id == 0x7B && length % 4 == 0) {
                auto& live = mLiveCalibration[pair.name];
                live.clear();
                for (size_t i = 0; i < length; i += 4)
                    live.push_back({p[i], p[i + 1], p[i + 2], p[i + 3]});
                return true;
            } else if (id == 0x7C) {
                mStoredCalibration[pair.name] = mLiveCalibration[pair.name];
                return true;
            } else {
                return id == 0x7A;
            }
        }
        Inject(pair.name, reply);
        return true;
    }

    static Bytes Unpack7Bit(const uint8_t* packed, size_t count)
    {
        Bytes out;
        uint32_t bits = 0;
        int held = 0;
        for (size_t i = 0; i < count; ++i) {
            bits = (bits << 7) | (packed[i] & 0x7F);
            held += 7;
            if (held >= 8) {
                held -= 8;
                out.push_back(static_cast<uint8_t>(bits >> held));
                bits &= (1u << held) - 1;
            }
        }
        return out;
    }

    bool ShowOnDisplay(const Pair& pair, const Bytes& message)
    {
        uint8_t id = 0;
        size_t length = 0;
        const uint8_t* p = Payload(pair, message, id, length);
        if (!p)
            return false;
        if (id == 0x10) {
            Inject(pair.name, message);
            return true;
        }
        std::lock_guard<std::mutex> lock(mMutex);
        Picture& picture = mPictures[pair.name];
        if (id == 0x0C && length == 3) {
            picture = Picture{};
            picture.expected = (static_cast<size_t>(p[0]) << 14) | (static_cast<size_t>(p[1]) << 7) | p[2];
            picture.begun = true;
        } else if (id == 0x0D && length >= 3) {
            const size_t offset = (static_cast<size_t>(p[0]) << 14) | (static_cast<size_t>(p[1]) << 7) | p[2];
            const Bytes chunk = Unpack7Bit(p + 3, length - 3);
            picture.inOrder = picture.inOrder && picture.begun && offset == picture.image.size();
            picture.image.insert(picture.image.end(), chunk.begin(), chunk.end());
        } else if (id == 0x0E && length == 9) {
            uint32_t checksum = 0;
            for (size_t i = 1; i < 9; ++i)
                checksum = (checksum << 4) | (p[i] & 0x0F);
            uint32_t sum = 0;
            for (uint8_t b : picture.image)
                sum += b;
            Upload upload;
            upload.slot = p[0];
            upload.size = picture.image.size();
            upload.intact = picture.begun && picture.inOrder && sum == checksum &&
                            picture.image.size() == picture.expected;
            upload.image = picture.image;
            mUploads[pair.name].push_back(upload);
            picture = Picture{};
        }
        return true;
    }

    bool Deliver(const std::string& port, const Bytes& bytes)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const auto it = mInputs.find(port);
        if (it == mInputs.end() || mAbsent.count(port))
            return false;
        it->second->handleIncomingMidiMessage(
            nullptr, juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size()), 0.0));
        return true;
    }

    std::vector<Pair> mPairs;
    std::mutex mMutex;
    std::map<std::string, juce::MidiInputCallback*> mInputs;
    std::map<std::string, bool> mAbsent;
    std::map<std::string, Bytes> mManufacturingData;
    std::map<std::string, int> mEchoCount;
    std::vector<std::pair<std::string, Bytes>> mSent;
    std::vector<std::thread> mLate;
    std::map<std::string, std::vector<CalibrationEntry>> mLiveCalibration;
    std::map<std::string, std::vector<CalibrationEntry>> mStoredCalibration;
    struct Picture
    {
        bool begun = false;
        bool inOrder = true;
        size_t expected = 0;
        Bytes image;
    };
    std::map<std::string, Picture> mPictures;
    std::map<std::string, std::vector<Upload>> mUploads;
    std::map<std::string, int> mDroppedInquiries;
};

} // namespace qm25ta
