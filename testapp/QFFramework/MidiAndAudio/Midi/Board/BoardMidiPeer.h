#pragma once

// The desktop board's MIDI peer. A desktop run has no sequencer (and must
// never reach the machine's sound devices), so the board folder stands in
// for the control surface's processors: "<QM25_SYSROOT>/fake/midi/ports"
// lists the port pairs, one "<key> <device ID> <port name>" a line. Each
// pair answers the identity request as its processor does (maker 00 02 0B,
// product 0A, its device ID, the manufacturing data last written to it by
// the serial test, none before) and echoes the jog-wheel display's
// image-decoding enable; every message the program sends is appended as hex
// to "<key>.out" beside it (a long one as its first bytes and its length); a file "<key>.in" is taken as what
// the pair's controls sent (one message a line, hex bytes, "#" comments), delivered in order and removed, as
// a technician presses a switch or turns the encoder.

#include "QFFramework/MidiAndAudio/Midi/Juce/MidiDeviceAccess.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qm25::boardmidi {

class BoardMidiPeer : public QF::MidiDeviceAccess
{
public:
    using Bytes = std::vector<uint8_t>;
    struct Pair
    {
        std::string key;
        int deviceID = 0;
        std::string name;
    };

    // Null when the folder lists no pair.
    static std::shared_ptr<BoardMidiPeer> Open(const std::string& folder);
    ~BoardMidiPeer() override;

    QF::StringArrayT GetInputNames() override;
    QF::StringArrayT GetOutputNames() override;
    std::unique_ptr<QF::MidiInputDevice> OpenInput(int index, juce::MidiInputCallback* callback) override;
    std::unique_ptr<QF::MidiOutputDevice> OpenOutput(int index) override;

    // What the pair's processor makes of a message the program sent it.
    void Received(const Pair& pair, const Bytes& message);
    // One line of an input file: empty for a blank or comment line, or for
    // text that is not the hex bytes of one whole message.
    static Bytes ParseLine(const std::string& line);

private:
    struct Input;
    struct Output;
    BoardMidiPeer(std::string folder, std::vector<Pair> pairs);
    void Run();
    void TakeInputFiles();
    void Queue(const std::string& key, const Bytes& message);

    const std::string mFolder;
    const std::vector<Pair> mPairs;
    std::mutex mMutex;
    std::condition_variable mWake;
    std::map<std::string, juce::MidiInputCallback*> mInputs;
    // What the serial test wrote to each pair's processor, for its next replies.
    std::map<std::string, Bytes> mManufacturingData;
    std::deque<std::pair<std::string, Bytes>> mPending;
    bool mStop = false;
    std::thread mThread;
};

// Makes the board folder's peer the program's MIDI layer when QM25_SYSROOT
// names a folder with "fake/midi/ports"; otherwise nothing changes (the
// player's sequencer layer). True when installed.
bool InstallFromSysRoot();

} // namespace qm25::boardmidi
