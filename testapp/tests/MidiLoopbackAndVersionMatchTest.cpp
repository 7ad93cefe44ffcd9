// The looped-back MIDI connection test and the prefix-matched version
// request, against the virtual MIDI peer.

#include "tests/support/AnsweringMidiDevices.h"
#include "tests/support/AssertionRecorder.h"

#include "Engine/TestAppCommon/MidiLoopbackTest.h"
#include "Engine/TestAppCommon/MidiManager.h"
#include "Engine/TestAppCommon/MidiMatchVersion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace QF;
using qm25ta::AnsweringMidiDevices;
using Responder = AnsweringMidiDevices::Responder;

struct LoopbackPeer : testing::Test
{
    void SetUp() override
    {
        devices = std::make_shared<AnsweringMidiDevices>(std::vector<AnsweringMidiDevices::Pair>{
            {"LOOP A", -1, true, Responder::Echo},
            {"Loop Lossy", -1, true, Responder::Echo, 0, 256},
            {"Silent", -1},
        });
        SetMidiDeviceAccess(devices);
        manager = LMidiManager::Create();
        SetMidiManagerSource([this] { return manager; });
    }
    void TearDown() override
    {
        devices->JoinLateReplies();
        SetMidiManagerSource(nullptr);
        if (auto* comm = dynamic_cast<LMidiComm*>(manager->GetCommInterface().Get()))
            comm->StopDistribution();
        manager = nullptr;
        SetMidiDeviceAccess(nullptr);
    }
    std::shared_ptr<AnsweringMidiDevices> devices;
    RCPtr<LMidiManager> manager;
};

struct Recorder : IThreadedTestCallbacks
{
    void OnTestStarted() override {}
    void OnTestCompleted() override { done = true; }
    void OnTestLog(const String& line) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        log.emplace_back(line.GetCString());
    }
    bool Has(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string& l : log)
            if (l == line)
                return true;
        return false;
    }
    std::atomic<bool> done{false};
    std::mutex mutex;
    std::vector<std::string> log;
};

LMidiLoopbackTest::MidiLoop Loop(const char* capture, const char* render)
{
    return LMidiLoopbackTest::MidiLoop{String(capture), String(render)};
}

int32_t RunToEnd(const RCPtr<LMidiLoopbackTest>& test, Recorder& recorder)
{
    test->SetCallbacks(&recorder);
    test->SetTimings(0, 2000);
    if (!test->Start())
        return 99;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!recorder.done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    test->Stop();
    test->SetCallbacks(nullptr);
    return test->GetResult();
}

TEST_F(LoopbackPeer, EchoedStreamPassesAndAMissingNoteOffFails)
{
    {
        // The reference matches whatever the case of the port's name.
        Array<LMidiLoopbackTest::MidiLoop> loops;
        loops.Add(Loop("loop a", "LOOP A"));
        Recorder recorder;
        const RCPtr<LMidiLoopbackTest> test = LMidiLoopbackTest::Create(loops);
        EXPECT_EQ(RunToEnd(test, recorder), 0);
        EXPECT_TRUE(recorder.Has("Sending out MIDI data: 256 messages"));
        EXPECT_TRUE(recorder.Has("Captured message count: 256"));
        const Array<MidiMessage> rendered = test->GetRenderedMessages();
        ASSERT_EQ(rendered.GetCount(), 256);
        EXPECT_EQ(rendered[0].GetBytes()[0], 0x90);
        EXPECT_EQ(rendered[255].GetBytes()[0], 0x80);
        EXPECT_EQ(rendered[255].GetBytes()[1], 127);
        EXPECT_EQ(rendered[255].GetBytes()[2], 0x40);
    }
    {
        // The first loop loses its last note off: the second never runs.
        Array<LMidiLoopbackTest::MidiLoop> loops;
        loops.Add(Loop("Lossy", "Loop Lossy"));
        loops.Add(Loop("LOOP A", "LOOP A"));
        Recorder recorder;
        const size_t sentBefore = devices->SentTo("LOOP A").size();
        const RCPtr<LMidiLoopbackTest> test = LMidiLoopbackTest::Create(loops);
        EXPECT_EQ(RunToEnd(test, recorder), -1);
        EXPECT_TRUE(recorder.Has("Captured message count: 255"));
        EXPECT_EQ(devices->SentTo("LOOP A").size(), sentBefore);
    }
    {
        Recorder recorder;
        EXPECT_EQ(RunToEnd(LMidiLoopbackTest::Create(Array<LMidiLoopbackTest::MidiLoop>()), recorder), 0);
    }
}

TEST_F(LoopbackPeer, ReturnOnAnotherPortFails)
{
    // Sent out of one port, listened for on another: nothing comes back.
    qm25ta::AssertionRecorder assertions;
    Array<LMidiLoopbackTest::MidiLoop> loops;
    loops.Add(Loop("Silent", "LOOP A"));
    Recorder recorder;
    const RCPtr<LMidiLoopbackTest> test = LMidiLoopbackTest::Create(loops);
    test->SetCallbacks(&recorder);
    test->SetTimings(0, 50);
    ASSERT_TRUE(test->Start());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!recorder.done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    test->Stop();
    test->SetCallbacks(nullptr);
    EXPECT_EQ(test->GetResult(), -1);
    EXPECT_TRUE(recorder.Has("Captured message count: 0"));
}

Array<signed char> Prefix(std::initializer_list<int> bytes)
{
    Array<signed char> a;
    for (int b : bytes)
        a.Add(static_cast<signed char>(b));
    return a;
}

std::vector<int> Values(const Array<signed char>& a)
{
    std::vector<int> v;
    for (int i = 0; i < a.GetCount(); ++i)
        v.push_back(static_cast<uint8_t>(a[i]));
    return v;
}

TEST_F(LoopbackPeer, VersionMatchHandsBackWhatFollowsThePrefix)
{
    const RCPtr<LMidiMatchVersion> match = LMidiMatchVersion::Create();
    const uint8_t answer[] = {0xF0, 0x00, 0x05, 0x01, 0xF7};
    const MidiMessage request(answer, sizeof answer); // the echo answers with the request itself
    Array<signed char> out = Prefix({9});
    EXPECT_EQ(match->Match(String("LOOP A"), String("LOOP A"), request, Prefix({0xF0, 0x00}), out), 1);
    EXPECT_EQ(Values(out), (std::vector<int>{0x05, 0x01}));

    // An answer no longer than the prefix, or another start, does not match.
    match->SetAnswerTimeout(50);
    out = Prefix({9});
    EXPECT_EQ(match->Match(String("LOOP A"), String("LOOP A"), request,
                           Prefix({0xF0, 0x00, 0x05, 0x01, 0xF7}), out),
              0);
    EXPECT_EQ(match->Match(String("LOOP A"), String("LOOP A"), request, Prefix({0xF0, 0x01}), out), 0);
    EXPECT_EQ(match->Match(String("Silent"), String("Silent"), request, Prefix({0xF0}), out), 0);
    EXPECT_EQ(Values(out), (std::vector<int>{9})) << "left unchanged";
    {
        // Nothing to send on: 0 at once.
        qm25ta::AssertionRecorder assertions;
        EXPECT_EQ(match->Match(String("Nowhere"), String("Nowhere"), request, Prefix({0xF0}), out), 0);
    }
}

} // namespace
