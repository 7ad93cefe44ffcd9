// Network sync between two players on loopback: each with its own discovery and exchange on
// 127.0.0.1, electing a master over "Syncing" and following its tempo and beat.

#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"
#include "engine/tests/EngineRig.h"

#include <engine/deck/controls/PropertyAccess.h>
#include <engine/services/NetworkTimeController.h>
#include <engine/sync/GlobalSyncControl.h>
#include <engine/sync/NetworkSyncControl.h>
#include <engine/sync/SyncControl.h>
#include <engine/sync/SyncInfo.h>

#include "core/statetree/StateValue.h"
#include "network/discovery/Discoverer.h"
#include "network/discovery/Interfaces.h"
#include "network/exchange/DirectoryServer.h"
#include "network/exchange/Host.h"
#include "network/exchange/Network.h"
#include "network/exchange/ServiceServer.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

using namespace deckprops;

namespace {

quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

QUuid uuidFor(int n)
{
    return QUuid(QStringLiteral("{%1-0000-4000-8000-000000000000}").arg(n, 8, 10, QLatin1Char('0')));
}

// One player's discovery and exchange, offering the two services network sync rides on.
struct Peer
{
    Peer(int n, quint16 discoveryPort)
        : discoverer(vey::makeRefcounted<veyDiscoverer::Discoverer>(uuidFor(n))),
          network(veyNetworkExchange::makeNetwork(discoverer,
                                                  {{"Syncing", true}, {"TimeSynchronization", true}},
                                                  QHostAddress(QHostAddress::LocalHost)))
    {
        discoverer->setPort(discoveryPort);
    }
    vey::refptr<veyDiscoverer::Discoverer> discoverer;
    vey::refptr<veyNetworkExchange::Network> network;
};

// A sync control whose decks the test describes.
struct FakeDecks : NetworkSyncInjection
{
    bool hasActiveBeatSyncedDeck() override { return beatSynced; }
    bool hasActiveSyncedDeck() override { return synced || beatSynced; }
    bool promoteLocalDeck() override
    {
        beatSynced = synced;
        return synced;
    }
    void updateSpeedEditable() override {}
    void postAnyOtherDeviceSynced(bool value) override { otherSyncing = value; }
    bool synced = false;
    bool beatSynced = false;
    bool otherSyncing = false;
};

double beatAt(double bpm, int64_t t0, int64_t t)
{
    return std::fmod(bpm / 60.0 * double(t - t0) / 1e9, 4.0);
}

// Difference of two beat phases in the bar, folded into [-2, 2].
double phaseDistance(double a, double b)
{
    double d = std::fmod(a - b, 4.0);
    if (d > 2.0)
        d -= 4.0;
    else if (d < -2.0)
        d += 4.0;
    return d;
}

} // namespace

TEST(NetworkSyncTest, AFollowerTakesTheMastersTempoAndPhaseOverLoopback)
{
    registerMappingTranslators();
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    const quint16 portA = freeUdpPort();
    quint16 portB = freeUdpPort();
    while (portB == portA)
        portB = freeUdpPort();
    veyDiscoverer::setLoopbackTargets(
        {{QHostAddress(QHostAddress::LocalHost), portA}, {QHostAddress(QHostAddress::LocalHost), portB}});

    // Player A: a bare network sync control over its own state, with a beat-synced deck.
    Peer a(1, portA);
    vey::refptr<TesselStateMap> mapA = statetreetest::makeMap();
    mapA->findProperty("/Client/Preferences/SyncToExternal")
        ->setState(StateValue::makeTwoStateValue("Off", "On", false));
    setOn(mapA->findProperty("/Client/Preferences/SyncToExternal").get(), true);
    FakeDecks decksA;
    decksA.beatSynced = true;
    auto timeA = vey::makeRefcounted<networkService::NetworkTimeController>(a.network);
    auto syncA = vey::makeRefcounted<NetworkSyncControl>(nullptr, &decksA, mapA, a.network, timeA);
    syncA->refresh();
    EXPECT_EQ(syncA->localState(), 2);
    const double tempoA = 128.0;
    syncA->setNetworkTempo(tempoA);
    const int64_t t0 = networkService::NetworkTimeController::now();
    auto feedA = [&] {
        syncA->setLocalBeatInfo(beatAt(tempoA, t0, networkService::NetworkTimeController::now()));
    };
    feedA();

    // Player B: the engine, its global clock locked to the master tempo, following the network.
    Peer b(2, portB);
    enginetest::EngineRig rig({1, "QM25", {".flac"}, [](StateMap& map) {
                                   map.findProperty("/Client/Preferences/SyncToExternal")
                                       ->setState(StateValue::makeTwoStateValue("Off", "On", false));
                               }});
    auto timeB = vey::makeRefcounted<networkService::NetworkTimeController>(b.network);
    SyncControl& syncB = *rig.engine->syncControl();
    syncB.attachNetwork(b.network, timeB);
    auto* networkB = dynamic_cast<NetworkSyncControl*>(syncB.networkSyncControl().get());
    ASSERT_NE(networkB, nullptr);
    EXPECT_TRUE(rig.map->hasProperty(QStringLiteral("/Engine/Sync/Network/RequestMaster")));
    EXPECT_TRUE(rig.map->hasProperty(QStringLiteral("/Engine/Sync/Network/MasterStatus")));
    setOn(rig.at("/Client/Preferences/SyncToExternal"), true);
    setOn(rig.at("/Engine/Master/MasterTempoLock"), true);
    setUnnormalized(rig.at("/Engine/Master/MasterTempo"), 120.0f);

    a.network->start();
    b.network->start();
    ASSERT_TRUE(
        qm25test::waitUntil([&] { return syncA->hosts().size() == 1 && networkB->hosts().size() == 1; },
                            std::chrono::seconds(20)));

    // A holds state 2 with no master on the network: it takes the lead after its countdown, and B
    // follows it once A's clock is measured.
    const vey::refptr<GlobalSyncControl>& global = syncB.globalSyncControl();
    // The sync controls tick on this thread's event loop, as they do on the player's: without
    // it the master would send its beat only while the test waits, and the follower keep a
    // phase taken from a clock offset its first, slowest round trip measured.
    auto blockAndIdle = [&] {
        feedA();
        rig.block(256);
        rig.engine->idle();
        QCoreApplication::processEvents();
    };
    ASSERT_TRUE(qm25test::waitUntil(
        [&] {
            blockAndIdle();
            return syncA->isMaster() && networkB->isFollowingMaster();
        },
        std::chrono::seconds(20)));
    // The status follows at the next tick.
    EXPECT_TRUE(qm25test::waitUntil([&] {
        feedA();
        return isOn(syncA->propertyByName("MasterStatus").get());
    }));
    EXPECT_FALSE(networkB->isMaster());
    // With a peer known and state 2, the lead can be asked for.
    EXPECT_TRUE(editable(syncA->propertyByName("RequestMaster").get()));

    // Played in real time, B's clock runs at A's tempo and lies on A's beat.
    ASSERT_TRUE(qm25test::waitUntil(
        [&] {
            blockAndIdle();
            return std::fabs(networkB->networkTempo() - tempoA) < 1e-9;
        },
        std::chrono::seconds(10)));
    const auto start = std::chrono::steady_clock::now();
    int blocks = 0;
    std::vector<double> distances;
    // Only blocks played on time are read: on a busy machine the loop falls behind and then
    // plays its blocks back to back, which no sound card does. The run lasts until enough were.
    const auto blockLength = std::chrono::microseconds(256 * 1000000 / 44100);
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(2) ||
           (distances.size() < 60 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))) {
        const auto due = start + std::chrono::microseconds(int64_t(blocks) * 256 * 1000000 / 44100);
        std::this_thread::sleep_until(due);
        const bool onTime = std::chrono::steady_clock::now() - due < blockLength / 2;
        blockAndIdle();
        ++blocks;
        if (blocks > 120 && onTime) {
            const double local = global->syncable()->info().beatPhase;
            const double master = beatAt(tempoA, t0, networkService::NetworkTimeController::now());
            distances.push_back(std::fabs(phaseDistance(local, master)));
        }
    }
    EXPECT_NEAR(global->syncable()->info().tempo, tempoA, 1e-6);
    EXPECT_NEAR(unnormalized(rig.at("/Engine/Master/MasterTempo")), tempoA, 0.01);
    // Read from this thread at a moment just after the block: the median, which a busy machine's
    // late readings do not move. Without the phase, it would lie anywhere in the bar.
    ASSERT_FALSE(distances.empty());
    std::nth_element(distances.begin(), distances.begin() + distances.size() / 2, distances.end());
    EXPECT_LT(distances[distances.size() / 2], 0.02) << "beats off the master";

    // A gives the lead up: B stops following.
    decksA.beatSynced = false;
    syncA->refresh();
    ASSERT_TRUE(qm25test::waitUntil(
        [&] {
            blockAndIdle();
            return !networkB->isFollowingMaster();
        },
        std::chrono::seconds(10)));
    EXPECT_FALSE(syncA->isMaster());
    // A deck synced in tempo only: state 1, which cannot lead.
    decksA.synced = true;
    syncA->refresh();
    EXPECT_EQ(syncA->localState(), 1);
    syncA->updateConnectionMetrics();
    EXPECT_FALSE(editable(syncA->propertyByName("RequestMaster").get()));

    syncB.attachNetwork(nullptr);
    syncA = nullptr;
    veyDiscoverer::setLoopbackTargets({});
}

TEST(NetworkSyncTest, SyncingMessagesRoundTripAndPeersNumbersAreChecked)
{
    SyncMessage beat;
    beat.type = SyncMessage::BeatInfo;
    beat.time = 123456789;
    beat.beat = 2.5;
    beat.tempo = 128.0;
    const QByteArray packet = beat.write();
    EXPECT_EQ(packet.size(), 28);
    const SyncMessage back = SyncMessage::read(packet);
    EXPECT_EQ(back.type, SyncMessage::BeatInfo);
    EXPECT_EQ(back.time, 123456789);
    EXPECT_EQ(back.beat, 2.5);
    EXPECT_EQ(back.tempo, 128.0);

    SyncMessage state;
    state.type = SyncMessage::State;
    state.time = 42;
    state.state = 2;
    EXPECT_EQ(state.write().size(), 14);
    EXPECT_EQ(SyncMessage::read(state.write()).state, 2);
    for (int32_t type : {5, 8}) {
        SyncMessage bare;
        bare.type = type;
        EXPECT_EQ(bare.write().size(), 4);
        EXPECT_EQ(SyncMessage::read(bare.write()).type, type);
    }

    // A short beat message reads its missing fields as 0: a tempo of 0 is no beat to follow.
    EXPECT_EQ(SyncMessage::read(packet.left(12)).type, SyncMessage::Ignored);
    EXPECT_EQ(SyncMessage::read(QByteArray()).type, SyncMessage::Ignored);

    struct Case
    {
        const char* what;
        int64_t time;
        double beat;
        double tempo;
    };
    const Case refused[] = {{"beat not a number", 1, std::nan(""), 120.0},
                            {"infinite beat", 1, INFINITY, 120.0},
                            {"tempo not a number", 1, 0.0, std::nan("")},
                            {"tempo 0", 1, 0.0, 0.0},
                            {"negative tempo", 1, 0.0, -120.0},
                            {"absurd tempo", 1, 0.0, 1e300},
                            {"negative time", -1, 0.0, 120.0},
                            {"time beyond the clock", INT64_MAX, 0.0, 120.0}};
    for (const Case& c : refused) {
        for (int32_t type : {4, 6}) {
            SyncMessage m;
            m.type = type;
            m.time = c.time;
            m.beat = c.beat;
            m.tempo = c.tempo;
            EXPECT_EQ(SyncMessage::read(m.write()).type, SyncMessage::Ignored) << c.what << ", type " << type;
        }
    }
    state.state = 3;
    EXPECT_EQ(SyncMessage::read(state.write()).type, SyncMessage::Ignored) << "state 3";
    state.state = -1;
    EXPECT_EQ(SyncMessage::read(state.write()).type, SyncMessage::Ignored) << "state -1";
    SyncMessage unknown;
    unknown.type = 9;
    EXPECT_EQ(SyncMessage::read(unknown.write()).type, SyncMessage::Ignored);
}

TEST(NetworkSyncTest, ElapsedTimeWrapsAndTheDummyAnswersNothing)
{
    EXPECT_EQ(NetworkSyncControl::elapsedSince(100, 250), 150);
    // A stamp at or after now counts across the wrap of the clock.
    EXPECT_EQ(NetworkSyncControl::elapsedSince(INT64_MAX - 10, 5), 15);
    EXPECT_EQ(NetworkSyncControl::elapsedSince(7, 7), INT64_MAX);

    NetworkSyncControlDummy dummy;
    EXPECT_FALSE(dummy.isFollowingMaster());
    EXPECT_FALSE(dummy.isMaster());
    EXPECT_FALSE(dummy.anyHostClaimsMaster());
    EXPECT_FALSE(dummy.anyHostSyncing());
    EXPECT_EQ(dummy.networkTempo(), 0.0);
    EXPECT_EQ(dummy.networkPhaseError(), 0.0);
    EXPECT_EQ(dummy.masterBeatInfo().time, 0);
    EXPECT_EQ(dummy.timeController(), nullptr);
}

TEST(NetworkSyncTest, ASilentMasterIsDroppedAfterTwentyFiveTicksAndAFollowerInState2TakesOver)
{
    registerMappingTranslators();
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    map->findProperty("/Client/Preferences/SyncToExternal")
        ->setState(StateValue::makeTwoStateValue("Off", "On", false));
    setOn(map->findProperty("/Client/Preferences/SyncToExternal").get(), true);
    FakeDecks decks;
    auto sync = vey::makeRefcounted<NetworkSyncControl>(nullptr, &decks, map, nullptr, nullptr);
    // A peer as the exchange reports it; it has no service, so nothing is sent to it.
    auto host = vey::makeRefcounted<veyNetworkExchange::Host>(uuidFor(7), uuidFor(8));
    sync->hostAdded(host);
    sync->updateConnectionMetrics();
    ASSERT_EQ(sync->hosts().size(), 1u);
    const vey::refptr<SyncableHost> peer = sync->hosts().front();

    // The peer declares itself master: this player follows it.
    SyncMessage declared;
    declared.type = SyncMessage::MasterDeclared;
    declared.time = 1000;
    declared.beat = 1.0;
    declared.tempo = 124.0;
    sync->receive(peer, declared);
    EXPECT_TRUE(sync->isFollowingMaster());
    EXPECT_TRUE(sync->anyHostClaimsMaster());
    EXPECT_EQ(sync->masterBeatInfo().tempo, 124.0);

    // Meanwhile this player's deck reaches beat sync; the master falls silent.
    decks.beatSynced = true;
    sync->refresh();
    EXPECT_EQ(sync->localState(), 2);
    for (int tick = 0; tick < 24; ++tick)
        sync->updateConnectionMetrics();
    EXPECT_TRUE(sync->isFollowingMaster()) << "24 ticks are 3 s: still within time";
    sync->updateConnectionMetrics();
    EXPECT_FALSE(sync->isFollowingMaster());
    EXPECT_FALSE(sync->anyHostClaimsMaster());
    // The peer announced no state: this player has held state 2 longest and leads.
    EXPECT_TRUE(sync->isMaster());

    // A peer's release of a master it never was changes nothing; a request while in state 2 keeps
    // the lead here.
    SyncMessage released;
    released.type = SyncMessage::MasterReleased;
    sync->receive(peer, released);
    EXPECT_TRUE(sync->isMaster());
    sync->hostRemoved(host);
    sync->updateConnectionMetrics();
    EXPECT_TRUE(sync->hosts().empty());
}

TEST(NetworkSyncTest, ThePhaseErrorIsFoldedIntoTheBarAndThreeSamplesOfItAreNone)
{
    registerMappingTranslators();
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    map->findProperty("/Client/Preferences/SyncToExternal")
        ->setState(StateValue::makeTwoStateValue("Off", "On", false));
    setOn(map->findProperty("/Client/Preferences/SyncToExternal").get(), true);
    FakeDecks decks;
    auto clock = vey::makeRefcounted<networkService::NetworkTimeController>();
    auto sync = vey::makeRefcounted<NetworkSyncControl>(nullptr, &decks, map, nullptr, clock);
    auto host = vey::makeRefcounted<veyNetworkExchange::Host>(uuidFor(7), uuidFor(8));
    clock->hostAdded(host);
    sync->hostAdded(host);
    sync->updateConnectionMetrics();
    ASSERT_EQ(sync->hosts().size(), 1u);
    const vey::refptr<SyncableHost> peer = sync->hosts().front();

    // The peer's clock runs 5 s behind ours, measured over a 2 ms round trip.
    const int64_t behind = 5'000'000'000;
    const int64_t sent = networkService::NetworkTimeController::now();
    networkService::TimeSyncMessage pong;
    pong.type = networkService::TimeSyncMessage::Pong;
    pong.t0 = sent;
    pong.t1 = sent + 1'000'000 - behind;
    clock->hosts().first()->receive(pong.write(), sent + 2'000'000);
    sync->updateConnectionMetrics();
    ASSERT_TRUE(peer->clockKnown);

    struct Case
    {
        double masterBeat;
        double localBeat;
        double error;
    };
    // At 120 BPM a millisecond is 0.002 beats; three samples at 44.1 kHz are 0.00014 beats.
    const Case cases[] = {{3.0, 0.5, -1.5}, {0.5, 3.0, 1.5}, {1.25, 1.0, 0.25}, {2.0, 2.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.masterBeat);
        SyncMessage beat;
        beat.type = SyncMessage::MasterDeclared;
        beat.beat = c.masterBeat;
        beat.tempo = 120.0;
        // A microsecond ago in the master's clock.
        beat.time = networkService::NetworkTimeController::now() - behind - 1000;
        sync->receive(peer, beat);
        ASSERT_TRUE(sync->isFollowingMaster());
        sync->setLocalBeatInfo(c.localBeat);
        const double error = sync->networkPhaseError();
        if (c.error == 0.0)
            EXPECT_EQ(error, 0.0) << "within three samples";
        else
            EXPECT_NEAR(error, c.error, 0.01);
        EXPECT_EQ(sync->networkTempo(), 120.0);
        // The same beat information again corrects nothing more.
        EXPECT_EQ(sync->networkPhaseError(), 0.0);
    }
}
