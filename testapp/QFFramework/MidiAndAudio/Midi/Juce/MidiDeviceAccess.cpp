/*
 * Opens MIDI devices through JUCE and hands out the process-wide layer that does so. Each opened
 * device keeps the JUCE info it was opened with, so that it can later ask the ALSA sequencer
 * whether its subscription still exists; that question goes through one sequencer handle shared by
 * all devices. Two slots behind one lock decide which layer callers get: an installed one wins
 * over the default, which is built when first needed.
 */
#include "QFFramework/MidiAndAudio/Midi/Juce/MidiDeviceAccess.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <alsa/asoundlib.h>
#include <mutex>
#include <unistd.h>

namespace QF {

namespace {

// Held across the look-up and the lazy creation in GetMidiDeviceAccess, so two first callers
// cannot build two default layers.
std::mutex gAccessLock;
// The function-local static builds the slot on first use, so a static initialiser elsewhere may
// already fill it.
std::shared_ptr<MidiDeviceAccess>& AccessSlot()
{
    static std::shared_ptr<MidiDeviceAccess> access;
    return access;
}

std::shared_ptr<MidiDeviceAccess>& DefaultSlot()
{
    static std::shared_ptr<MidiDeviceAccess> access;
    return access;
}

StringArrayT ToNames(const juce::Array<juce::MidiDeviceInfo>& devices)
{
    StringArrayT names;
    for (const juce::MidiDeviceInfo& info : devices)
        names.Add(String(info.name.toRawUTF8()));
    return names;
}

// JUCE names a sequencer device "client-port".
bool ParseAddress(const juce::String& identifier, int& client, int& port)
{
    // "20-0" gives client 20 and port 0. Text without a dash yields -1 and "-5" yields 0; both are
    // refused and leave the outputs untouched.
    const int dash = identifier.indexOfChar('-');
    if (dash <= 0)
        return false;
    client = identifier.substring(0, dash).getIntValue();
    port = identifier.substring(dash + 1).getIntValue();
    return true;
}

// JUCE keeps the sequencer ports it opens for its devices to itself; this
// program's own sequencer handle finds them again: the port of a client of
// this process, named like the device, subscribed to the device.
class SequencerLinks
{
public:
    static SequencerLinks& Get()
    {
        static SequencerLinks links;
        return links;
    }

    // forInput: the device sends to us; otherwise we send to the device.
    bool IsLinked(int deviceClient, int devicePort, const juce::String& portName, bool forInput)
    {
        // One query at a time, since every device object shares the handle.
        std::lock_guard<std::mutex> lock(mMutex);
        // Without a sequencer handle every device reports itself as not connected.
        if (!mHandle)
            return false;
        snd_seq_addr_t device{static_cast<unsigned char>(deviceClient),
                              static_cast<unsigned char>(devicePort)};
        snd_seq_query_subscribe_t* query = nullptr;
        if (snd_seq_query_subscribe_malloc(&query) < 0)
            return false;
        bool linked = false;
        snd_seq_query_subscribe_set_root(query, &device);
        // The root is the device's port, so the direction is seen from the device: READ lists the
        // ports that receive from it, WRITE those that send to it.
        snd_seq_query_subscribe_set_type(query,
                                         forInput ? SND_SEQ_QUERY_SUBS_READ : SND_SEQ_QUERY_SUBS_WRITE);
        snd_seq_query_subscribe_set_index(query, 0);
        // The index walks the subscribers until the query fails past the last one. With two
        // subscribers, indexes 0 and 1 succeed and 2 ends the loop, as does the first match.
        while (!linked && snd_seq_query_port_subscribers(mHandle, query) >= 0) {
            const snd_seq_addr_t own = *snd_seq_query_subscribe_get_addr(query);
            // The subscription is looked up with the sender first: the device for an input, our
            // port for an output.
            if (IsOwnPort(own, portName))
                linked = forInput ? Subscribed(device, own) : Subscribed(own, device);
            snd_seq_query_subscribe_set_index(query, snd_seq_query_subscribe_get_index(query) + 1);
        }
        snd_seq_query_subscribe_free(query);
        return linked;
    }

private:
    SequencerLinks()
    {
        // Opened once for the life of the process; a failure is not retried, and the null handle
        // makes IsLinked answer false.
        if (snd_seq_open(&mHandle, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
            mHandle = nullptr;
    }
    ~SequencerLinks()
    {
        if (mHandle)
            snd_seq_close(mHandle);
    }

    // The process id rules out another program subscribed to the same device under the same port
    // name; the name then tells this process's own ports apart. A client or port that vanished
    // since the query counts as not ours.
    bool IsOwnPort(const snd_seq_addr_t& addr, const juce::String& portName)
    {
        snd_seq_client_info_t* client = nullptr;
        snd_seq_client_info_alloca(&client);
        if (snd_seq_get_any_client_info(mHandle, addr.client, client) < 0 ||
            snd_seq_client_info_get_pid(client) != getpid())
            return false;
        snd_seq_port_info_t* port = nullptr;
        snd_seq_port_info_alloca(&port);
        if (snd_seq_get_any_port_info(mHandle, addr.client, addr.port, port) < 0)
            return false;
        return portName == snd_seq_port_info_get_name(port);
    }

    bool Subscribed(const snd_seq_addr_t& sender, const snd_seq_addr_t& dest)
    {
        snd_seq_port_subscribe_t* record = nullptr;
        if (snd_seq_port_subscribe_malloc(&record) < 0)
            return false;
        snd_seq_port_subscribe_set_sender(record, &sender);
        snd_seq_port_subscribe_set_dest(record, &dest);
        snd_seq_port_subscribe_set_queue(record, 0);
        snd_seq_port_subscribe_set_exclusive(record, 0);
        snd_seq_port_subscribe_set_time_update(record, 0);
        snd_seq_port_subscribe_set_time_real(record, 0);
        // 0 means a subscription from this sender to this destination exists. Absence and a failed
        // query both come back as false.
        const bool found = snd_seq_get_port_subscription(mHandle, record) == 0;
        snd_seq_port_subscribe_free(record);
        return found;
    }

    std::mutex mMutex;
    snd_seq_t* mHandle = nullptr;
};

// Keeps the info by value, because the device list it came from is a local of OpenInput.
class JuceMidiInputDevice : public MidiInputDevice
{
public:
    JuceMidiInputDevice(std::unique_ptr<juce::MidiInput> device, const juce::MidiDeviceInfo& info)
        : mDevice(std::move(device)), mInfo(info)
    {
    }
    void Start() override { mDevice->start(); }
    void Stop() override { mDevice->stop(); }
    bool IsConnected() override
    {
        int client = 0, port = 0;
        // An identifier that is not in client-port form counts as disconnected without asking the
        // sequencer.
        return ParseAddress(mInfo.identifier, client, port) &&
               SequencerLinks::Get().IsLinked(client, port, mInfo.name, true);
    }

private:
    std::unique_ptr<juce::MidiInput> mDevice;
    juce::MidiDeviceInfo mInfo;
};

class JuceMidiOutputDevice : public MidiOutputDevice
{
public:
    JuceMidiOutputDevice(std::unique_ptr<juce::MidiOutput> device, const juce::MidiDeviceInfo& info)
        : mDevice(std::move(device)), mInfo(info)
    {
    }
    void SendNow(const void* data, int size) override
    {
        // MidiMessage copies the bytes, so the caller may reuse its buffer after the call. The
        // time stamp 0.0 plays no part in immediate sending.
        mDevice->sendMessageNow(juce::MidiMessage(data, size, 0.0));
    }
    bool IsConnected() override
    {
        int client = 0, port = 0;
        return ParseAddress(mInfo.identifier, client, port) &&
               SequencerLinks::Get().IsLinked(client, port, mInfo.name, false);
    }

private:
    std::unique_ptr<juce::MidiOutput> mDevice;
    juce::MidiDeviceInfo mInfo;
};

class JuceMidiDeviceAccess : public MidiDeviceAccess
{
public:
    StringArrayT GetInputNames() override { return ToNames(juce::MidiInput::getAvailableDevices()); }
    StringArrayT GetOutputNames() override { return ToNames(juce::MidiOutput::getAvailableDevices()); }

    std::unique_ptr<MidiInputDevice> OpenInput(int index, juce::MidiInputCallback* callback) override
    {
        // The list is read afresh, so the index counts in the devices present now, not in a name
        // list fetched earlier. The range check covers a list that has shrunk since.
        const juce::Array<juce::MidiDeviceInfo> devices = juce::MidiInput::getAvailableDevices();
        if (index < 0 || index >= devices.size())
            return nullptr;
        std::unique_ptr<juce::MidiInput> device =
            juce::MidiInput::openDevice(devices[index].identifier, callback);
        if (!device)
            return nullptr;
        // The device is open but delivers nothing to the callback until Start is called.
        return std::make_unique<JuceMidiInputDevice>(std::move(device), devices[index]);
    }

    std::unique_ptr<MidiOutputDevice> OpenOutput(int index) override
    {
        const juce::Array<juce::MidiDeviceInfo> devices = juce::MidiOutput::getAvailableDevices();
        if (index < 0 || index >= devices.size())
            return nullptr;
        std::unique_ptr<juce::MidiOutput> device = juce::MidiOutput::openDevice(devices[index].identifier);
        if (!device)
            return nullptr;
        return std::make_unique<JuceMidiOutputDevice>(std::move(device), devices[index]);
    }
};

} // namespace

std::shared_ptr<MidiDeviceAccess> CreateJuceMidiDeviceAccess()
{
    return std::make_shared<JuceMidiDeviceAccess>();
}

std::shared_ptr<MidiDeviceAccess> GetMidiDeviceAccess()
{
    // The returned shared pointer keeps its layer alive for the caller even if another one is
    // installed meanwhile.
    std::lock_guard<std::mutex> lock(gAccessLock);
    if (AccessSlot())
        return AccessSlot();
    if (!DefaultSlot())
        DefaultSlot() = CreateJuceMidiDeviceAccess();
    return DefaultSlot();
}

void SetDefaultMidiDeviceAccess(std::shared_ptr<MidiDeviceAccess> access)
{
    std::lock_guard<std::mutex> lock(gAccessLock);
    // A null leaves the slot empty, and the next GetMidiDeviceAccess that needs the default builds
    // a fresh JUCE layer.
    DefaultSlot() = std::move(access);
}

void SetMidiDeviceAccess(std::shared_ptr<MidiDeviceAccess> access)
{
    std::lock_guard<std::mutex> lock(gAccessLock);
    // If this drops the last reference to the old layer, its destructor runs under the lock, which
    // is not recursive; it must not call back into these functions.
    AccessSlot() = std::move(access);
}

} // namespace QF
