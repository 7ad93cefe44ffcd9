/*
 * Plays the far end of the MIDI connection from plain files. Open reads the port list and starts
 * one thread. What the program sends goes through Output to Received, which logs it and queues a
 * reply where one is due; the thread polls for input files and queues their lines. Both kinds of
 * message share one queue and reach the listeners from Run, on the peer's thread. One mutex guards
 * the listeners, the queue, the stored data and the stop flag, while the folder and the pairs are
 * constant after construction.
 */
#include "QFFramework/MidiAndAudio/Midi/Board/BoardMidiPeer.h"

#include "Engine/TestAppCommon/MidiInquiryReply.h"

#include "core/sysroot/SysRoot.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace qm25::boardmidi {

namespace {

// Bounds how long an input file waits to be noticed while nothing else wakes the thread.
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// A picture for the jog wheel display is thousands of bytes: long messages
// keep their head and their length, so that the file stays small.
constexpr size_t kLongMessage = 48, kKeptHead = 16;

// A message of 48 bytes is written in full; one of 49 becomes its first 16 bytes followed by "...
// (49 bytes)".
std::string Hex(const BoardMidiPeer::Bytes& bytes)
{
    std::string text;
    // Room for a space, two digits and the terminating zero.
    char byte[4];
    const size_t shown = bytes.size() > kLongMessage ? kKeptHead : bytes.size();
    for (size_t i = 0; i < shown; ++i) {
        std::snprintf(byte, sizeof byte, text.empty() ? "%02X" : " %02X", bytes[i]);
        text += byte;
    }
    if (shown < bytes.size())
        text += " ... (" + std::to_string(bytes.size()) + " bytes)";
    return text;
}

// No manufacturing data (no serial number: nothing printable) until the serial test writes some.
const BoardMidiPeer::Bytes kBlankManufacturingData(16, 0x00);

// The serial programmer's write: F0, maker 00 02 0B, the processor's device
// ID, product 0A, message 79, length 00 10, the 16 bytes, F7.
bool IsManufacturingDataWrite(const BoardMidiPeer::Bytes& m, int deviceID)
{
    // Nine bytes of header, sixteen of data and the end byte make 26, so the data are bytes 9 to
    // 24.
    return m.size() == 26 && m[0] == 0xF0 && m[1] == 0x00 && m[2] == 0x02 && m[3] == 0x0B &&
           m[4] == deviceID && m[5] == 0x0A && m[6] == 0x79 && m[7] == 0x00 && m[8] == 0x10 && m[25] == 0xF7;
}

} // namespace

// A listener's place in the peer's map. It holds a plain pointer to the peer and locks the peer's
// mutex even in its destructor, so the peer must outlive it.
struct BoardMidiPeer::Input : QF::MidiInputDevice
{
    Input(BoardMidiPeer* p, std::string k, juce::MidiInputCallback* c)
        : peer(p), key(std::move(k)), callback(c)
    {
    }
    ~Input() override { Stop(); }
    void Start() override
    {
        std::lock_guard<std::mutex> lock(peer->mMutex);
        // One listener a key: starting a second input of the same pair replaces the first.
        peer->mInputs[key] = callback;
    }
    // Under the peer's lock, so that no delivery is under way when it returns.
    void Stop() override
    {
        std::lock_guard<std::mutex> lock(peer->mMutex);
        // Only an entry with its own callback is erased. If an input with another callback has
        // taken over the key, that one stays registered.
        const auto it = peer->mInputs.find(key);
        if (it != peer->mInputs.end() && it->second == callback)
            peer->mInputs.erase(it);
    }
    bool IsConnected() override { return true; }

    BoardMidiPeer* peer;
    std::string key;
    juce::MidiInputCallback* callback;
};

struct BoardMidiPeer::Output : QF::MidiOutputDevice
{
    Output(BoardMidiPeer* p, Pair pr) : peer(p), pair(std::move(pr)) {}
    void SendNow(const void* data, int size) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Logging and the choice of a reply happen in the sender's thread; the reply itself is
        // delivered later by the peer's thread.
        peer->Received(pair, Bytes(bytes, bytes + size));
    }
    bool IsConnected() override { return true; }

    BoardMidiPeer* peer;
    Pair pair;
};

std::shared_ptr<BoardMidiPeer> BoardMidiPeer::Open(const std::string& folder)
{
    std::ifstream in(folder + "/ports");
    std::vector<Pair> pairs;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        Pair pair;
        // The device ID is read as a decimal number. It ends at 0x7E because 0x7F addresses all
        // devices in a SysEx message and so can't belong to one.
        if (!(words >> pair.key >> pair.deviceID) || pair.deviceID < 0 || pair.deviceID > 0x7E)
            continue;
        // A key names files of the folder: no path of its own.
        if (pair.key.find('/') != std::string::npos || pair.key[0] == '.')
            continue;
        // The name comes last so that it may hold spaces: "jog 3 Jog Wheel" gives key "jog", ID 3
        // and name "Jog Wheel". A line without a name is dropped.
        std::getline(words >> std::ws, pair.name);
        if (!pair.name.empty())
            pairs.push_back(pair);
    }
    if (pairs.empty())
        return nullptr;
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<BoardMidiPeer>(new BoardMidiPeer(folder, std::move(pairs)));
}

BoardMidiPeer::BoardMidiPeer(std::string folder, std::vector<Pair> pairs)
    : mFolder(std::move(folder)), mPairs(std::move(pairs))
{
    // Input left from an earlier run is no press of this one.
    for (const Pair& pair : mPairs)
        std::remove((mFolder + "/" + pair.key + ".in").c_str());
    // Started last: Run uses the members, and the old input files must be gone before it polls for
    // new ones.
    mThread = std::thread([this] { Run(); });
}

BoardMidiPeer::~BoardMidiPeer()
{
    {
        // Setting the flag under the lock keeps Run from testing it and then going to sleep past
        // the notification. Messages still queued are dropped.
        std::lock_guard<std::mutex> lock(mMutex);
        mStop = true;
    }
    mWake.notify_all();
    mThread.join();
}

// Names come in the order of mPairs, so a position in this list is the index that OpenInput and
// OpenOutput take.
QF::StringArrayT BoardMidiPeer::GetInputNames()
{
    QF::StringArrayT names;
    for (const Pair& pair : mPairs)
        names.Add(QF::String(pair.name.c_str()));
    return names;
}

QF::StringArrayT BoardMidiPeer::GetOutputNames()
{
    return GetInputNames();
}

// The new input hears nothing until its Start puts it in the map.
std::unique_ptr<QF::MidiInputDevice> BoardMidiPeer::OpenInput(int index, juce::MidiInputCallback* callback)
{
    if (index < 0 || static_cast<size_t>(index) >= mPairs.size() || !callback)
        return nullptr;
    return std::make_unique<Input>(this, mPairs[static_cast<size_t>(index)].key, callback);
}

std::unique_ptr<QF::MidiOutputDevice> BoardMidiPeer::OpenOutput(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= mPairs.size())
        return nullptr;
    return std::make_unique<Output>(this, mPairs[static_cast<size_t>(index)]);
}

// Each message is logged first, whatever it is. Then an identity request is answered, a
// manufacturing data write is stored and a decoding enable is echoed; anything else has no further
// effect. The mutex is never held across a call of Queue, which locks it again.
void BoardMidiPeer::Received(const Pair& pair, const Bytes& message)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The stream is a temporary, closed at the end of the statement, so a reader of the file
        // sees the line at once. The lock keeps the lines of two senders apart.
        std::ofstream(mFolder + "/" + pair.key + ".out", std::ios::app) << Hex(message) << "\n";
    }
    // F0 7E, ID, 06 01 F7 is the standard MIDI identity request. A pair answers to its own ID and
    // to 7F, and replies with its own ID in both cases.
    const bool identityRequest = message.size() == 6 && message[0] == 0xF0 && message[1] == 0x7E &&
                                 (message[2] == 0x7F || message[2] == pair.deviceID) && message[3] == 0x06 &&
                                 message[4] == 0x01 && message[5] == 0xF7;
    if (identityRequest) {
        Bytes data;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            const auto written = mManufacturingData.find(pair.key);
            data = written == mManufacturingData.end() ? kBlankManufacturingData : written->second;
        }
        Queue(pair.key, QF::IdentityReplyBytes(pair.deviceID, data));
        return;
    }
    if (IsManufacturingDataWrite(message, pair.deviceID)) {
        std::lock_guard<std::mutex> lock(mMutex);
        // The end iterator stops before byte 25, the F7. Later identity replies of this key carry
        // these 16 bytes.
        mManufacturingData[pair.key] = Bytes(message.begin() + 9, message.begin() + 25);
        return;
    }
    // The display confirms the image-decoding enable by sending it back.
    const bool decodingEnable = message.size() >= 10 && message[0] == 0xF0 && message[1] == 0x00 &&
                                message[2] == 0x02 && message[3] == 0x0B && message[4] == pair.deviceID &&
                                message[5] == 0x0A && message[6] == 0x10 && message.back() == 0xF7;
    if (decodingEnable)
        Queue(pair.key, message);
}

// Digits are collected first and paired afterwards, so spacing doesn't matter: "90 3C 7F" and
// "903C7F" give the same three bytes. One wrong character before a "#" voids the whole line.
BoardMidiPeer::Bytes BoardMidiPeer::ParseLine(const std::string& line)
{
    Bytes bytes;
    std::string digits;
    for (char c : line) {
        if (c == '#')
            break;
        if (c == ' ' || c == '\t' || c == '\r')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
        digits += c;
    }
    if (digits.size() % 2 != 0)
        return {};
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    // The first byte must be a status byte, 0x80 or above: "3C 7F" alone is refused, as running
    // status isn't supported.
    if (bytes.empty() || bytes[0] < 0x80)
        return {};
    // Whole messages only, as a device sends them: a SysEx up to its end,
    // any other as long as its status byte says.
    if (bytes[0] == 0xF0)
        return bytes.size() >= 2 && bytes.back() == 0xF7 ? bytes : Bytes();
    // A note-on, 0x90, needs exactly three bytes; a program change, 0xC0, needs two.
    if (static_cast<int>(bytes.size()) != juce::MidiMessage::getMessageLengthFromFirstByte(bytes[0]))
        return {};
    return bytes;
}

// Takes the mutex itself, so the caller must not hold it.
void BoardMidiPeer::Queue(const std::string& key, const Bytes& message)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mPending.emplace_back(key, message);
    }
    mWake.notify_all();
}

// Must be called without the mutex, since it queues each message it reads.
void BoardMidiPeer::TakeInputFiles()
{
    for (const Pair& pair : mPairs) {
        const std::string file = mFolder + "/" + pair.key + ".in";
        const std::string taken = file + ".taken";
        // Taken under another name first: a file written meanwhile is the next one.
        if (std::rename(file.c_str(), taken.c_str()) != 0)
            continue;
        std::ifstream in(taken);
        std::string line;
        while (std::getline(in, line)) {
            const Bytes message = ParseLine(line);
            if (!message.empty())
                Queue(pair.key, message);
        }
        in.close();
        std::remove(taken.c_str());
    }
}

void BoardMidiPeer::Run()
{
    std::unique_lock<std::mutex> lock(mMutex);
    while (!mStop) {
        // Returns early for a stop or a queued message, otherwise after the poll interval; either
        // way the files are looked at next unless the peer is stopping.
        mWake.wait_for(lock, kPollInterval, [this] { return mStop || !mPending.empty(); });
        while (!mStop && !mPending.empty()) {
            // A copy, because pop_front destroys the element before the message is delivered.
            const auto [key, message] = mPending.front();
            mPending.pop_front();
            // Lookup and delivery happen under the lock, which is what lets Stop promise that no
            // call is under way. The mutex isn't recursive, so a listener must not start, stop or
            // send from inside its callback.
            const auto input = mInputs.find(key);
            // A message for a port nobody listens to is lost, as on the board.
            if (input != mInputs.end())
                input->second->handleIncomingMidiMessage(
                    nullptr, juce::MidiMessage(message.data(), static_cast<int>(message.size()),
                                               juce::Time::getMillisecondCounter() * 0.001));
        }
        if (mStop)
            break;
        // TakeInputFiles locks through Queue, and senders need not wait while files are read.
        lock.unlock();
        TakeInputFiles();
        lock.lock();
    }
}

bool InstallFromSysRoot()
{
    const std::string root = qm25::sysroot::root();
    if (root.empty())
        return false;
    std::shared_ptr<BoardMidiPeer> peer = BoardMidiPeer::Open(root + "/fake/midi");
    if (!peer)
        return false;
    QF::SetDefaultMidiDeviceAccess(std::move(peer));
    return true;
}

} // namespace qm25::boardmidi
