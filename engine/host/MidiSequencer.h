#pragma once

#include <alsa/asoundlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct MidiSeqClientInfo
{
    int client = -1;
    std::string name;
};

struct MidiSeqPortInfo
{
    int client = -1;
    int port = -1;
    std::string name;
    unsigned caps = 0;
    unsigned type = 0;
};

// One own client of the ALSA sequencer: the calls the MIDI devices and their enumerator make,
// behind an interface so that tests can run them without a sequencer. Results are ALSA's:
// 0 or more on success, a negative error code otherwise.
class MidiSeqClient
{
public:
    virtual ~MidiSeqClient() = default;
    virtual int id() const = 0;
    virtual int setName(const std::string& name) = 0;
    virtual std::vector<MidiSeqClientInfo> clients() = 0;
    virtual std::vector<MidiSeqPortInfo> ports(int client) = 0;
    virtual int anyPortInfo(int client, int port, MidiSeqPortInfo* info) = 0;
    // The new port's number.
    virtual int createPort(const std::string& name, unsigned caps, unsigned type, int queue) = 0;
    virtual int deletePort(int port) = 0;
    virtual int subscribe(int senderClient, int senderPort, int destClient, int destPort, int queue) = 0;
    virtual int unsubscribe(int senderClient, int senderPort, int destClient, int destPort) = 0;
    // A named queue at 50000 us per quarter note and 24 ticks per quarter note.
    virtual int allocQueue(const std::string& name) = 0;
    virtual int freeQueue(int queue) = 0;
    virtual int controlQueue(int queue, bool start) = 0;
    virtual std::vector<pollfd> pollDescriptors() = 0;
    virtual int inputPending() = 0;
    // The event stays valid until the next call.
    virtual int eventInput(snd_seq_event_t** event) = 0;
    virtual int outputDirect(snd_seq_event_t* event) = 0;
};

class MidiSequencer
{
public:
    using Factory = std::function<std::unique_ptr<MidiSeqClient>(bool input, int* error)>;
    // A non-blocking client of the "default" sequencer, duplex for input, else output only;
    // null with the error set when it cannot be opened.
    static std::unique_ptr<MidiSeqClient> open(bool input, int* error);
    // Tests put an in-process sequencer here; an empty factory puts alsa-lib back.
    static void setFactory(Factory factory);
};
