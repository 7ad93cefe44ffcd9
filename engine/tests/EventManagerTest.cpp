#include "core/tests/TestSupport.h"

#include <engine/deck/events/EventManager.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Alpha : TemplateEvent<int>
{
    explicit Alpha(int v) : TemplateEvent(v) {}
};
struct Beta : TemplateEvent<int>
{
    explicit Beta(int v) : TemplateEvent(v) {}
};
struct Unheard : Event
{
};

// Records what each table hears, as "<side><type><value>".
struct Recorder
{
    std::vector<std::string> heard;
    void audioAlpha(const Alpha& e) { heard.push_back("aA" + std::to_string(e.value)); }
    void audioBeta(const Beta& e) { heard.push_back("aB" + std::to_string(e.value)); }
    void controlAlpha(const Alpha& e) { heard.push_back("cA" + std::to_string(e.value)); }
    void controlBeta(const Beta& e) { heard.push_back("cB" + std::to_string(e.value)); }
};

struct RecordingBus : ::testing::Test
{
    RecordingBus()
    {
        bus.subscribeAudioSide(&r, &Recorder::audioAlpha);
        bus.subscribeAudioSide(&r, &Recorder::audioBeta);
        bus.subscribe(&r, &Recorder::controlAlpha);
        bus.subscribe(&r, &Recorder::controlBeta);
    }
    EventManager bus;
    Recorder r;
};

} // namespace

TEST_F(RecordingBus, PostedEventsPassBothTablesInPostingOrder)
{
    bus.post(new Alpha(1));
    bus.post(new Beta(2));
    bus.post(new Alpha(3));
    bus.post(new Unheard);

    bus.dispatch(); // before any audio pass: nothing is delivered or freed
    EXPECT_TRUE(r.heard.empty());
    EXPECT_EQ(bus.queued(), 4u);

    bus.tryDispatch();
    EXPECT_EQ(r.heard, (std::vector<std::string>{"aA1", "aB2", "aA3"}));
    r.heard.clear();
    bus.dispatch();
    EXPECT_EQ(r.heard, (std::vector<std::string>{"cA1", "cB2", "cA3"}));
    EXPECT_EQ(bus.queued(), 0u) << "an event without handlers is deleted too";
}

TEST_F(RecordingBus, SendAndSendAudioSideReachOnlyTheirOwnTable)
{
    Alpha a(7);
    bus.send(a);
    EXPECT_TRUE(a.dispatched);
    Beta b(8);
    bus.sendAudioSide(b);
    EXPECT_TRUE(b.dispatched);
    EXPECT_EQ(r.heard, (std::vector<std::string>{"cA7", "aB8"}));
}

TEST_F(RecordingBus, SubscribingTwiceGivesOneHandlerAndUnknownUnsubscribesChangeNothing)
{
    bus.subscribeAudioSide(&r, &Recorder::audioAlpha);
    Recorder other;
    bus.unsubscribeAudioSide(&other, &Recorder::audioAlpha);
    Alpha a(1);
    bus.sendAudioSide(a);
    EXPECT_EQ(r.heard, std::vector<std::string>{"aA1"});

    bus.unsubscribeAudioSide(&r, &Recorder::audioAlpha);
    bus.sendAudioSide(a);
    EXPECT_EQ(r.heard, std::vector<std::string>{"aA1"});
}

namespace {
// A control-side handler that posts a follow-up.
struct FollowUp
{
    EventManager* bus;
    int alphas = 0;
    int betas = 0;
    void onAlpha(const Alpha&)
    {
        ++alphas;
        bus->post(new Beta(0));
    }
    void onBeta(const Beta&) { ++betas; }
};
} // namespace

TEST(EventManager, FollowUpPostedByAControlHandlerWaitsForTheNextPasses)
{
    EventManager bus;
    FollowUp f{&bus};
    bus.subscribe(&f, &FollowUp::onAlpha);
    bus.subscribe(&f, &FollowUp::onBeta);
    bus.post(new Alpha(1));
    bus.tryDispatch();
    bus.dispatch();
    EXPECT_EQ(f.alphas, 1);
    EXPECT_EQ(f.betas, 0);
    EXPECT_EQ(bus.queued(), 1u);
    bus.dispatch();
    EXPECT_EQ(f.betas, 0) << "not before the audio pass";
    bus.tryDispatch();
    bus.dispatch();
    EXPECT_EQ(f.betas, 1);
}

TEST(EventManager, FullQueueMakesThePosterWaitUntilAnIdlePassFreesASlot)
{
    EventManager bus;
    for (size_t i = 0; i < EventManager::Capacity; ++i)
        bus.post(new Alpha(int(i)));
    bus.tryDispatch();

    QTemporaryDir dir;
    const QString errPath = dir.path() + "/stderr";
    fflush(stderr);
    const int savedErr = dup(2);
    FILE* errFile = fopen(errPath.toLocal8Bit().constData(), "w");
    ASSERT_TRUE(errFile);
    dup2(fileno(errFile), 2);

    std::atomic<bool> returned{false};
    std::thread poster([&] {
        bus.post(new Alpha(-1));
        returned = true;
    });
    // Other threads of the test program may log to the same stream meanwhile.
    auto captured = [&] {
        QFile err(errPath);
        return err.open(QIODevice::ReadOnly) ? err.readAll() : QByteArray();
    };
    const bool retried =
        qm25test::waitUntil([&] { return captured().contains("EventManager queue is full\n"); });
    const bool waitedMeanwhile = !returned.load();
    bus.dispatch(); // the idle pass frees the offered events
    poster.join();

    fflush(stderr);
    dup2(savedErr, 2);
    close(savedErr);
    fclose(errFile);

    EXPECT_TRUE(retried);
    EXPECT_TRUE(waitedMeanwhile);
    EXPECT_TRUE(returned);
    EXPECT_EQ(bus.queued(), 1u);
    int retries = 0;
    for (const QByteArray& line : captured().split('\n')) {
        if (line.contains("EventManager")) {
            EXPECT_EQ(line, "EventManager queue is full");
            ++retries;
        }
    }
    EXPECT_GE(retries, 1);
}

namespace {
// A receiver whose destructor would unsubscribe on the collector thread while the idle pass runs
// its handler on the main thread.
struct LeavingReceiver
{
    EventManager* bus = nullptr;
    std::thread remover;
    std::atomic<bool> unsubscribed{false};
    bool unsubscribedWhileRunning = false;
    int calls = 0;
    void onAlpha(const Alpha&)
    {
        ++calls;
        if (remover.joinable())
            return;
        remover = std::thread([this] {
            bus->unsubscribe(this, &LeavingReceiver::onAlpha);
            unsubscribed = true;
        });
        // Must not happen: the receiver could die while its handler still runs.
        unsubscribedWhileRunning =
            qm25test::waitUntil([&] { return unsubscribed.load(); }, std::chrono::milliseconds(200));
    }
};
} // namespace

TEST(EventManager, AnUnsubscribeFromAnotherThreadWaitsForTheRunningControlDelivery)
{
    for (const bool queued : {true, false}) {
        SCOPED_TRACE(queued ? "idle pass" : "send");
        EventManager bus;
        LeavingReceiver leaving;
        leaving.bus = &bus;
        Recorder after;
        bus.subscribe(&leaving, &LeavingReceiver::onAlpha);
        bus.subscribe(&after, &Recorder::controlAlpha);
        auto deliver = [&](int value) {
            if (queued) {
                bus.post(new Alpha(value));
                bus.tryDispatch();
                bus.dispatch();
            } else {
                Alpha event(value);
                bus.send(event);
            }
        };
        deliver(1);
        leaving.remover.join();
        EXPECT_FALSE(leaving.unsubscribedWhileRunning);
        // The list did not shift under the running pass: the next receiver still heard it.
        deliver(2);
        EXPECT_EQ(after.heard, (std::vector<std::string>{"cA1", "cA2"}));
        EXPECT_EQ(leaving.calls, 1);
    }
}

namespace {
// Counts what it hears on the audio side; many of them come and go while the audio side sends.
struct AudioCounter
{
    std::atomic<int>* heard;
    void onAlpha(const Alpha&) { heard->fetch_add(1, std::memory_order_relaxed); }
};
} // namespace

TEST(EventManager, AudioSideReceiversComeAndGoWhileTheAudioSideSends)
{
    // Another deck's listeners follow and leave this deck's bus while it plays: the audio
    // side's synchronous deliveries must never walk a list that is being changed (under the
    // sanitizers a race here reads freed handlers).
    EventManager bus;
    std::atomic<int> steadyHeard{0}, passingHeard{0};
    AudioCounter steady{&steadyHeard};
    bus.subscribeAudioSide(&steady, &AudioCounter::onAlpha);
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::thread audio([&] {
        while (!stop.load()) {
            Alpha event(1);
            bus.sendAudioSide(event);
            sent.fetch_add(1);
        }
    });
    std::vector<AudioCounter> passing(16, AudioCounter{&passingHeard});
    for (int round = 0; round < 2000; ++round) {
        for (AudioCounter& p : passing)
            bus.subscribeAudioSide(&p, &AudioCounter::onAlpha);
        for (AudioCounter& p : passing)
            bus.unsubscribeAudioSide(&p, &AudioCounter::onAlpha);
    }
    qm25test::waitUntil([&] { return sent.load() > 100; }, std::chrono::seconds(10));
    stop = true;
    audio.join();
    EXPECT_EQ(steadyHeard.load(), sent.load()) << "the steady receiver missed a delivery";
    Alpha last(2);
    bus.sendAudioSide(last);
    EXPECT_EQ(steadyHeard.load(), sent.load() + 1);
}
