#include "QFFramework/MidiAndAudio/Midi/Juce/MidiComm.h"
#include "tests/support/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace QF;
using Bytes = std::vector<uint8_t>;

bool WaitUntil(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Stands in for the sequencer: named devices that can be unplugged, an
// input thread per injected message, and a log of what was sent.
class FakeMidiAccess : public MidiDeviceAccess
{
public:
    struct Input : MidiInputDevice
    {
        FakeMidiAccess* access;
        String name;
        juce::MidiInputCallback* callback;
        Input(FakeMidiAccess* a, const String& n, juce::MidiInputCallback* c)
            : access(a), name(n), callback(c)
        {
            std::lock_guard<std::mutex> lock(access->mutex);
            access->openInputs[name] = this;
        }
        ~Input() override
        {
            std::lock_guard<std::mutex> lock(access->mutex);
            access->openInputs.erase(name);
        }
        void Start() override {}
        void Stop() override {}
        bool IsConnected() override { return access->IsPlugged(name); }
    };
    struct Output : MidiOutputDevice
    {
        FakeMidiAccess* access;
        String name;
        Output(FakeMidiAccess* a, const String& n) : access(a), name(n) {}
        void SendNow(const void* data, int size) override
        {
            const auto* bytes = static_cast<const uint8_t*>(data);
            std::lock_guard<std::mutex> lock(access->mutex);
            access->sent.emplace_back(bytes, bytes + size);
        }
        bool IsConnected() override { return access->IsPlugged(name); }
    };

    std::vector<String> inputs{"QF Test Keys", "QF Test Pads"};
    std::vector<String> outputs{"QF Test Synth"};
    std::map<std::string, bool> unplugged;
    std::map<String, Input*> openInputs;
    std::vector<Bytes> sent;
    int inputOpens = 0;
    std::mutex mutex;

    bool IsPlugged(const String& name)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return !unplugged[name.GetCString()];
    }
    void SetPlugged(const String& name, bool plugged)
    {
        std::lock_guard<std::mutex> lock(mutex);
        unplugged[name.GetCString()] = !plugged;
    }
    bool IsInputOpen(const String& name)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return openInputs.count(name) != 0;
    }
    // Delivers one message from the device's own input thread.
    void Inject(const String& name, const Bytes& bytes, double stampSeconds = 0.0)
    {
        std::thread input([&] {
            std::lock_guard<std::mutex> lock(mutex);
            auto it = openInputs.find(name);
            if (it != openInputs.end())
                it->second->callback->handleIncomingMidiMessage(
                    nullptr, juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size()), stampSeconds));
        });
        input.join();
    }

    StringArrayT GetInputNames() override { return Names(inputs); }
    StringArrayT GetOutputNames() override { return Names(outputs); }
    std::unique_ptr<MidiInputDevice> OpenInput(int index, juce::MidiInputCallback* callback) override
    {
        ++inputOpens;
        return std::make_unique<Input>(this, inputs[index], callback);
    }
    std::unique_ptr<MidiOutputDevice> OpenOutput(int index) override
    {
        return std::make_unique<Output>(this, outputs[index]);
    }

private:
    StringArrayT Names(const std::vector<String>& list)
    {
        StringArrayT names;
        for (const String& name : list)
            if (IsPlugged(name))
                names.Add(name);
        return names;
    }
};

class RecordingClient : public LNotificationClient
{
public:
    struct Received
    {
        const LNotification* notification;
        RCPtr<LMidiCaptureNotificationData> record;
        int client;
    };
    RecordingClient(int id, std::vector<Received>* log, std::mutex* mutex) : mId(id), mLog(log), mMutex(mutex)
    {
    }
    void ReceiveNotification(const RCPtr<LNotificationDistributor>&,
                             const ConstRCPtr<LNotification>& n) override
    {
        std::lock_guard<std::mutex> lock(*mMutex);
        mLog->push_back(
            Received{n.Get(), dynamic_cast<LMidiCaptureNotificationData*>(n->GetPayload().Get()), mId});
    }

private:
    int mId;
    std::vector<Received>* mLog;
    std::mutex* mMutex;
};

RCPtr<LIMidiFilter> AllowOnly(const Bytes& prefix)
{
    RCPtr<LMidiFilterByDenyAllowPrefixLists> filter = LMidiFilterByDenyAllowPrefixLists::Create();
    Array<MidiMessage> allow;
    allow.Add(MidiMessage(prefix.data(), static_cast<uint32_t>(prefix.size())));
    filter->SetAllowPrefixes(allow);
    return RCPtr<LIMidiFilter>(filter.Get());
}

Bytes BytesOf(const LMidiCaptureNotificationData& record)
{
    const auto* data = reinterpret_cast<const uint8_t*>(record.mMessage.GetData());
    return Bytes(data, data + record.mMessage.GetCount());
}

class MidiCommFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        access = std::make_shared<FakeMidiAccess>();
        SetMidiDeviceAccess(access);
        comm = LMidiComm::Create();
    }
    void TearDown() override
    {
        for (auto& client : clients)
            client->UnsubscribeAll();
        clients.clear();
        comm = nullptr;
        SetMidiDeviceAccess(nullptr);
    }
    RCPtr<RecordingClient> AddClient(int id)
    {
        RCPtr<RecordingClient> client(new RecordingClient(id, &log, &logMutex));
        client->Subscribe(RCPtr<LNotificationDistributor>(comm.Get()), "NID_MIDI_DATA_CAPTURED");
        clients.push_back(client);
        return client;
    }
    size_t LogSize()
    {
        std::lock_guard<std::mutex> lock(logMutex);
        return log.size();
    }

    std::shared_ptr<FakeMidiAccess> access;
    RCPtr<LMidiComm> comm;
    std::vector<RecordingClient::Received> log;
    std::mutex logMutex;
    std::vector<RCPtr<RecordingClient>> clients;
};

TEST_F(MidiCommFixture, PortsAreSharedByNameAndClosedWithTheirLastHandle)
{
    RCPtr<LRefCountedObject> first, second, third;
    ASSERT_EQ(comm->OpenCapturePort("QF Test Keys", first), 0);
    EXPECT_EQ(comm->OpenCapturePort("test keys", second), 0) << "a lower-case part reaches the open port";
    EXPECT_EQ(comm->GetPortID(first), comm->GetPortID(second));
    EXPECT_EQ(access->inputOpens, 1);

    ASSERT_EQ(comm->OpenCapturePort("QF Test Pads", third), 0);
    RCPtr<LRefCountedObject> latest;
    EXPECT_EQ(comm->OpenCapturePort("qf test", latest), 0);
    EXPECT_EQ(latest.Get(), third.Get()) << "of two matching ports the one opened later";
    latest = nullptr;
    third = nullptr;
    EXPECT_FALSE(access->IsInputOpen("QF Test Pads"));

    first = nullptr;
    EXPECT_TRUE(access->IsInputOpen("QF Test Keys")) << "one handle still holds the port";
    EXPECT_EQ(comm->GetCapturePortCount(), 1);
    second = nullptr;
    EXPECT_FALSE(access->IsInputOpen("QF Test Keys"));
    EXPECT_EQ(comm->GetCapturePortCount(), 0);
}

TEST_F(MidiCommFixture, OpeningFailures)
{
    qm25ta::AssertionRecorder assertions;
    RCPtr<LRefCountedObject> port;
    EXPECT_EQ(comm->OpenCapturePort("qf test keys", port), QF_E_FAIL) << "a new port needs the exact name";
    EXPECT_EQ(comm->OpenCapturePort("QF Nothing", port), QF_E_FAIL);
    EXPECT_EQ(comm->OpenRenderPort("", port), QF_E_FAIL);
    EXPECT_TRUE(assertions.Has("MidiAndAudio/Midi/Juce/MidiComm", 331));
    EXPECT_FALSE(port);
    EXPECT_EQ(comm->GetCapturePortCount() + comm->GetRenderPortCount(), 0);
}

TEST_F(MidiCommFixture, CapturedMessagesReachTheClientsTheirFiltersAccept)
{
    RCPtr<LRefCountedObject> keys, pads;
    ASSERT_EQ(comm->OpenCapturePort("QF Test Keys", keys), 0);
    ASSERT_EQ(comm->OpenCapturePort("QF Test Pads", pads), 0);
    RCPtr<RecordingClient> older = AddClient(1);
    RCPtr<RecordingClient> newer = AddClient(2);

    access->Inject("QF Test Keys", {0x90, 0x40, 0x7F}, 4.007);
    ASSERT_TRUE(WaitUntil([&] { return LogSize() == 2; }));
    {
        std::lock_guard<std::mutex> lock(logMutex);
        EXPECT_EQ(log[0].client, 2) << "the later-registered client first";
        EXPECT_EQ(log[1].client, 1);
        EXPECT_EQ(log[0].notification, log[1].notification) << "one notification for both";
        ASSERT_TRUE(log[0].record);
        EXPECT_EQ(log[0].record->mCapturePort, comm->GetPortID(keys));
        EXPECT_EQ(BytesOf(*log[0].record), (Bytes{0x90, 0x40, 0x7F}));
        EXPECT_EQ(log[0].record->mTimeStampMs, 4007u) << "rounded, not truncated";
        EXPECT_TRUE(log[0].record->mPortName == "QF Test Keys");
        log.clear();
    }

    // The client's filter is copied: changing it afterwards has no effect.
    RCPtr<LIMidiFilter> notes = AllowOnly({0x90});
    comm->SetMidiFilter(RCPtr<LNotificationClient>(newer.Get()), notes);
    dynamic_cast<LMidiFilterByDenyAllowPrefixLists*>(notes.Get())->SetAllowPrefixes(Array<MidiMessage>());
    comm->SetMidiFilter(RCPtr<LNotificationClient>(older.Get()), AllowOnly({0xF0}));

    Bytes sysex(200, 0x11);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    access->Inject("QF Test Pads", {0xB0, 0x10, 0x7F}); // rejected by both; distributed first
    access->Inject("QF Test Pads", sysex);
    access->Inject("QF Test Keys", {0x90, 0x3C, 0x01});
    ASSERT_TRUE(WaitUntil([&] { return LogSize() == 2; }));
    std::lock_guard<std::mutex> lock(logMutex);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].client, 1);
    EXPECT_EQ(BytesOf(*log[0].record), sysex) << "SysEx arrives whole in one record";
    EXPECT_EQ(log[0].record->mCapturePort, comm->GetPortID(pads));
    EXPECT_EQ(log[1].client, 2);
    EXPECT_EQ(BytesOf(*log[1].record), (Bytes{0x90, 0x3C, 0x01}));
}

TEST_F(MidiCommFixture, FilterEntries)
{
    RCPtr<RecordingClient> client = AddClient(1);
    RCPtr<LNotificationClient> asClient(client.Get());
    EXPECT_EQ(comm->SetMidiFilter(asClient, nullptr), 0);
    EXPECT_FALSE(comm->GetMidiFilter(asClient));

    RCPtr<LIMidiFilter> filter = AllowOnly({0x90});
    comm->SetMidiFilter(asClient, filter);
    RCPtr<LIMidiFilter> stored = comm->GetMidiFilter(asClient);
    ASSERT_TRUE(stored);
    EXPECT_NE(stored.Get(), filter.Get()) << "a copy is handed out";
    const uint8_t off[] = {0x80, 0x40, 0x00};
    EXPECT_FALSE(stored->Accept(off, 3));
    comm->SetMidiFilter(asClient, nullptr);
    EXPECT_FALSE(comm->GetMidiFilter(asClient));
}

TEST_F(MidiCommFixture, DistributionWithoutRegistrationAnswersOne)
{
    RCPtr<LMidiCaptureNotificationData> record(new LMidiCaptureNotificationData);
    EXPECT_EQ(comm->DistributeCapturedData(record), 1);
    AddClient(1);
    EXPECT_EQ(comm->DistributeCapturedData(record), 0);
    EXPECT_EQ(LogSize(), 1u);
}

TEST_F(MidiCommFixture, SendingChecksTheHandleAndTheDevice)
{
    RCPtr<LRefCountedObject> synth, keys;
    ASSERT_EQ(comm->OpenRenderPort("QF Test Synth", synth), 0);
    ASSERT_EQ(comm->OpenCapturePort("QF Test Keys", keys), 0);
    const MidiMessage note(0x90, 0x40, 0x7F);
    EXPECT_EQ(comm->SendMessage(synth, MidiMessage()), QF_E_INVALIDARG);
    EXPECT_EQ(comm->SendMessage(keys, note), QF_E_INVALIDARG);
    EXPECT_EQ(comm->SendMessage(nullptr, note), QF_E_INVALIDARG);
    EXPECT_EQ(comm->SendMessage(synth, note), 0);
    ASSERT_EQ(access->sent.size(), 1u);
    EXPECT_EQ(access->sent[0], (Bytes{0x90, 0x40, 0x7F}));

    // Unplugged: the next open finds it disconnected, cannot reopen it, and
    // still hands out the listed port, which now has no device.
    access->SetPlugged("QF Test Synth", false);
    RCPtr<LRefCountedObject> again;
    EXPECT_EQ(comm->OpenRenderPort("synth", again), QF_E_FAIL);
    EXPECT_EQ(again.Get(), synth.Get());
    EXPECT_EQ(comm->SendMessage(synth, note), QF_E_FAIL);

    access->SetPlugged("QF Test Synth", true);
    EXPECT_EQ(comm->OpenRenderPort("QF Test Synth", again), 0) << "plugged in again: reopened";
    EXPECT_EQ(again.Get(), synth.Get());
    EXPECT_EQ(comm->SendMessage(again, note), 0);
}

TEST_F(MidiCommFixture, UnpluggedInputIsReopenedAsTheSamePort)
{
    RCPtr<LRefCountedObject> keys, again;
    ASSERT_EQ(comm->OpenCapturePort("QF Test Keys", keys), 0);
    access->SetPlugged("QF Test Keys", false);
    access->SetPlugged("QF Test Keys", true);
    EXPECT_EQ(comm->OpenCapturePort("QF Test Keys", again), 0);
    EXPECT_EQ(access->inputOpens, 1) << "a connected device is kept";
    access->SetPlugged("QF Test Keys", false);
    EXPECT_EQ(comm->OpenCapturePort("QF Test Keys", again), QF_E_FAIL);
    access->SetPlugged("QF Test Keys", true);
    EXPECT_EQ(comm->OpenCapturePort("QF Test Keys", again), 0);
    EXPECT_EQ(again.Get(), keys.Get());
    EXPECT_EQ(access->inputOpens, 2);
    EXPECT_TRUE(access->IsInputOpen("QF Test Keys"));
}

TEST(MidiCaptureRecords, ReleasedRecordsAreReusedFromThePool)
{
    LMidiCaptureNotificationData::Pool& pool = LMidiCaptureNotificationData::GetPool();
    {
        RCPtr<LMidiCaptureNotificationData> warm(new LMidiCaptureNotificationData);
    }
    const int32_t slots = pool.GetSlotCount();
    for (int i = 0; i < 100; ++i) {
        RCPtr<LMidiCaptureNotificationData> record(new LMidiCaptureNotificationData);
        record->mMessage.SetCount(4); // up to four bytes stay inside the record
        EXPECT_FALSE(record->mMessage.IsOnHeap());
    }
    EXPECT_EQ(pool.GetSlotCount(), slots);
}

TEST(MidiPortNames, WithoutSequencerTheListsAreEmpty)
{
    if (access("/dev/snd/seq", F_OK) == 0)
        GTEST_SKIP() << "this machine has a sequencer";
    StringArrayT names;
    EXPECT_EQ(LMidiCommInterface::GetCapturePortNames(names), 0);
    EXPECT_EQ(names.GetCount(), 0);
    EXPECT_EQ(LMidiCommInterface::GetRenderPortNames(names), 0);
    EXPECT_EQ(names.GetCount(), 0);
}

} // namespace
