#pragma once

#include "engine/host/veyMidiDevice.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class MidiSeqClient;
typedef struct snd_midi_event snd_midi_event_t;

// A SysEx text: blank-separated hexadecimal bytes, wrapped in F0 ... F7 unless it starts with
// F0 or ends with F7. Anything unreadable gives F0 F7.
veyMidiMessage parseSysExString(const std::string& text);

// One readable port of another sequencer client, read on a real-time thread of its own.
class midiInDevice : public veyMidiInDevice
{
public:
    midiInDevice(const std::string& key, int client, int port);
    ~midiInDevice() override;

    std::string name() const override { return m_key; }
    bool start(veyDeviceCallback* callback) override;
    // Answers whether the device was open.
    bool stopDevice();
    void stop() override { stopDevice(); }
    veyDeviceCallback* callback() const override { return m_callback; }
    bool isOpen() const { return m_open; }
    int ownClientId() const { return m_ownClient; }

private:
    bool open();
    void close();
    void run();

    std::string m_key;
    veyDeviceCallback* m_callback = nullptr;
    std::function<void(const veyMidiMessage&)> m_deliver;
    std::unique_ptr<MidiSeqClient> m_seq;
    int m_sourceClient;
    int m_sourcePort;
    int m_ownClient = 255;
    int m_ownPort = 255;
    bool m_subscribed = false;
    std::thread m_thread;
    int m_queue = -1;
    int m_pipe[2] = {-1, -1};
    bool m_open = false;
    std::atomic<bool> m_running{false};
};

// One writable port of another sequencer client; open from creation on.
class midiOutDevice : public veyMidiOutDevice
{
public:
    midiOutDevice(const std::string& key, int client, int port);
    ~midiOutDevice() override;

    std::string name() const override { return m_key; }
    void send(const veyMidiMessage& message) override;
    // Releases the subscription; sends do nothing afterwards.
    void close();
    bool isOpen() const { return m_open; }
    int ownClientId() const { return m_ownClient; }

private:
    void open();
    void sendEvent(const veyMidiMessage& message);

    std::string m_key;
    int m_destClient;
    int m_destPort;
    int m_ownClient = 255;
    int m_ownPort = 255;
    std::unique_ptr<MidiSeqClient> m_seq;
    snd_midi_event_t* m_encoder = nullptr;
    size_t m_encoderSize = 0;
    bool m_open = false;
};
