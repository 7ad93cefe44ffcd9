/*
 * Follows a beat clock from SyncInfo through sync groups to the syncables that obey it, including
 * a DSP chain with its own stream. Edits go to a group's written slot and are published; the audio
 * side takes the publication, which makes that slot the active one. The sync step then advances
 * each group's clock, tells the members and returns how many groups failed. The last test runs
 * edits and steps on two threads and compares the outcome with a single-threaded model.
 */
#include "engine/tests/TestNodes.h"
#include "core/tests/TestSupport.h"
#include "engine/tests/TestSyncable.h"

#include <engine/root/BeatTickTracker.h>
#include <engine/root/SyncStep.h>
#include <engine/sync/SyncGroup.h>
#include <engine/sync/SyncInfowzStreamInfoConnector.h>
#include <engine/sync/SyncUpdater.h>
#include <engine/sync/SyncableDspChain.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

using enginetest::GainNode;
using enginetest::TestSyncable;
using vey::refptr;
using vey::Syncable;
using vey::SyncGroup;

namespace {

using Members = std::vector<Syncable*>;

// Keeps the list order, so a whole member list, master first, can be compared with one ==. The raw
// pointers own nothing; the slot or the caller's handles must keep the syncables alive.
Members members(const SyncGroup::Slot& slot)
{
    Members out;
    for (const auto& m : slot.members)
        out.push_back(m.get());
    return out;
}

// a, b, c in ascending address order.
std::vector<refptr<TestSyncable>> sortedSyncables(int n)
{
    std::vector<refptr<TestSyncable>> v;
    for (int i = 0; i < n; ++i)
        v.push_back(vey::makeRefcounted<TestSyncable>());
    // Groups order their members by identity, so sorting here lets a test write the expected list
    // by index. std::less gives a total order even for pointers to unrelated objects, which a
    // plain < does not promise.
    std::sort(v.begin(), v.end(),
              [](const auto& x, const auto& y) { return std::less<Syncable*>()(x.get(), y.get()); });
    return v;
}

} // namespace

// The phase is the beat wrapped into a bar of four, from 0 up to but not including 4. Negative
// beats wrap upwards: -6.5 + 8 = 1.5, where std::fmod would give -2.5.
TEST(SyncInfo, CurrentBeatAndPhase)
{
    struct Row
    {
        double beat;
        double phase;
    };
    for (const Row& r : {Row{9.5, 1.5}, Row{-1.0, 3.0}, Row{4.0, 0.0}, Row{-6.5, 1.5}}) {
        vey::SyncInfo info;
        info.setCurrentBeat(r.beat);
        EXPECT_EQ(info.currentBeat, r.beat);
        EXPECT_EQ(info.beatPhase, r.phase) << r.beat;
    }
}

// A beat that is not finite must not stay in the clock, since every later advance would carry it
// on. The setter resets the beat to 0 before the exception leaves it.
TEST(SyncInfo, BrokenBeatThrowsAndStartsAgainFromZero)
{
    struct Row
    {
        double beat;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    for (const Row& r : {Row{std::nan(""), "beatphase broken: nan"}, Row{inf, "beatphase broken: inf"},
                         Row{-inf, "beatphase broken: -inf"}}) {
        vey::SyncInfo info;
        // A valid beat first, so that the checks below can tell a reset beat (0) from an untouched
        // phase (9.5 wraps to 1.5).
        info.setCurrentBeat(9.5);
        try {
            info.setCurrentBeat(r.beat);
            ADD_FAILURE() << "no throw";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), r.text);
        }
        EXPECT_EQ(info.currentBeat, 0.0);
        EXPECT_EQ(info.beatPhase, 1.5) << "the phase is left alone";
    }
}

// A slot's member list has one canonical form: no duplicates, the master first if there is one,
// the others in ascending address order. The order in which members were added leaves no trace.
TEST(SyncGroup, MembersStayCanonical)
{
    auto s = sortedSyncables(4);
    auto group = vey::makeRefcounted<SyncGroup>();
    EXPECT_EQ(group->publicationState(), 1) << "a new group starts published";
    EXPECT_TRUE(group->writtenSlot().members.empty());

    // Added out of order and with s[1] twice; the list still comes out as 1, 2, 3.
    group->addMember(s[3]);
    group->addMember(s[1]);
    group->addMember(s[2]);
    group->addMember(s[1]);
    EXPECT_EQ(members(group->writtenSlot()), (Members{s[1].get(), s[2].get(), s[3].get()}));
    EXPECT_EQ(s[1]->syncGroup().get(), group.get());

    // The master goes first, the rest stay in identity order.
    group->setMaster(s[3]);
    EXPECT_TRUE(group->hasMaster());
    EXPECT_EQ(members(group->writtenSlot()), (Members{s[3].get(), s[1].get(), s[2].get()}));
    // s[0] was not a member, so setting it as master also adds it. The former master s[3] stays in
    // the group and drops back to its sorted place.
    group->setMaster(s[0]);
    EXPECT_EQ(members(group->writtenSlot()), (Members{s[0].get(), s[1].get(), s[2].get(), s[3].get()}));

    // Not the master: nothing changes, but it still publishes.
    group->takePublication();
    group->removeMaster(s[2]);
    EXPECT_EQ(group->publicationState(), 1);
    EXPECT_EQ(group->writtenSlot().master.get(), s[0].get());

    // Losing the lead clears the syncable's group handle but leaves it in the member list, unlike
    // removeMember below, which does both.
    group->removeMaster(s[0]);
    EXPECT_FALSE(group->hasMaster());
    EXPECT_FALSE(s[0]->syncGroup());
    EXPECT_EQ(members(group->writtenSlot()), (Members{s[0].get(), s[1].get(), s[2].get(), s[3].get()}));

    group->removeMember(s[2]);
    EXPECT_EQ(members(group->writtenSlot()), (Members{s[0].get(), s[1].get(), s[3].get()}));
    EXPECT_FALSE(s[2]->syncGroup());
}

// Publication state 1 means an edit is waiting and 2 means the audio side has taken it.
// takePublication succeeds only in state 1, so each publication is taken once.
TEST(SyncGroup, HandOverLosesNoEdit)
{
    auto s = sortedSyncables(3);
    auto group = vey::makeRefcounted<SyncGroup>();
    // A new group starts published, so this first take is needed to reach the state in which
    // nothing is waiting.
    ASSERT_TRUE(group->takePublication());
    EXPECT_EQ(group->publicationState(), 2);

    // Two edits before the audio side takes the first: the second withdraws the
    // publication and edits the same slot; the audio side sees both at once.
    group->addMember(s[0]);
    EXPECT_EQ(group->publicationState(), 1);
    group->addMember(s[1]);
    EXPECT_EQ(group->publicationState(), 1);
    ASSERT_TRUE(group->takePublication());
    EXPECT_FALSE(group->takePublication()) << "taken once";
    EXPECT_EQ(members(group->activeSlot()), (Members{s[0].get(), s[1].get()}));

    // An edit after the take starts from a copy of the active slot.
    group->addMember(s[2]);
    EXPECT_EQ(members(group->activeSlot()), (Members{s[0].get(), s[1].get()})) << "not yet taken";
    ASSERT_TRUE(group->takePublication());
    EXPECT_EQ(members(group->activeSlot()), (Members{s[0].get(), s[1].get(), s[2].get()}));
    // Both slots point to the same SyncInfo, so switching slots does not make the beat jump.
    EXPECT_EQ(group->activeSlot().info.get(), group->writtenSlot().info.get()) << "one clock for both slots";

    // Re-adding a member publishes an unchanged slot.
    group->addMember(s[1]);
    ASSERT_TRUE(group->takePublication());
    EXPECT_EQ(members(group->activeSlot()), (Members{s[0].get(), s[1].get(), s[2].get()}));
}

// The syncable moves from member of 7 to master of 1 to master of 3. Each setMaster has to take it
// out of the group it was in, otherwise two group clocks would drive it.
TEST(SyncUpdater, SetMasterLeavesItMasterOfOneGroupOnly)
{
    auto updater = vey::makeRefcounted<vey::SyncUpdater>();
    // An assertion rather than an expectation, because the loop below indexes groups 0 to 15.
    ASSERT_EQ(updater->groupCount(), 16);
    auto s = vey::makeRefcounted<TestSyncable>();
    auto other = vey::makeRefcounted<TestSyncable>();
    updater->joinGroup(7, s);
    updater->setMaster(1, s);
    updater->joinGroup(3, other);
    updater->setMaster(3, s);

    for (int g = 0; g < 16; ++g) {
        const auto& slot = updater->group(g)->writtenSlot();
        const Members m = members(slot);
        const bool isMember = std::find(m.begin(), m.end(), s.get()) != m.end();
        if (g == 3) {
            EXPECT_EQ(slot.master.get(), s.get());
            ASSERT_FALSE(m.empty());
            EXPECT_EQ(m.front(), s.get());
            // The syncable and the member that was there before it; taking the lead pushes nobody
            // out.
            EXPECT_EQ(m.size(), 2u);
        } else {
            EXPECT_FALSE(isMember) << "group " << g;
            EXPECT_NE(slot.master.get(), s.get()) << "group " << g;
        }
    }
    EXPECT_EQ(s->syncGroup().get(), updater->group(3).get());
}

// A syncable reaches its group through the handle that syncGroup returns. Joining another group
// must move that handle, and joining the group it already leads must not clear it.
TEST(SyncUpdater, JoinGroupKeepsTheHandleOfItsOwnMaster)
{
    auto updater = vey::makeRefcounted<vey::SyncUpdater>();
    auto s = vey::makeRefcounted<TestSyncable>();
    updater->joinGroup(2, s);
    updater->joinGroup(5, s);
    EXPECT_TRUE(updater->group(2)->writtenSlot().members.empty());
    EXPECT_EQ(members(updater->group(5)->writtenSlot()), Members{s.get()});
    EXPECT_EQ(s->syncGroup().get(), updater->group(5).get());

    // Joining the group it leads keeps it master and member, and its handle set, so
    // that phase resets still arrive.
    updater->setMaster(5, s);
    updater->joinGroup(5, s);
    EXPECT_EQ(updater->group(5)->writtenSlot().master.get(), s.get());
    EXPECT_EQ(members(updater->group(5)->writtenSlot()), Members{s.get()});
    ASSERT_EQ(s->syncGroup().get(), updater->group(5).get());
    s->requestPhaseReset(2.0);
    EXPECT_TRUE(updater->group(5)->resetPending());
    EXPECT_EQ(updater->group(5)->resetBeat(), 2.0);

    // Removal clears the handle, so the next request has no group to go to and the stored reset
    // beat stays at 2.0.
    updater->removeMember(5, s);
    s->requestPhaseReset(3.0); // in no group: nothing
    EXPECT_EQ(updater->group(5)->resetBeat(), 2.0);

    // A group number out of range is refused, not written past the list.
    updater->joinGroup(16, s);
    updater->setMaster(-1, s);
    EXPECT_FALSE(s->syncGroup());
}

// One step of 48000 frames at 48000 Hz is one second, so at 128 BPM the group moves 128 / 60,
// about 2.13 beats. The follower is told the beat after this advance, not the one before it.
TEST(SyncStep, AdvancesEachGroupAndTellsEveryMember)
{
    auto updater = vey::makeRefcounted<vey::SyncUpdater>();
    auto master = vey::makeRefcounted<TestSyncable>(128.0);
    auto follower = vey::makeRefcounted<TestSyncable>();
    auto alone = vey::makeRefcounted<TestSyncable>();
    updater->setMaster(0, master);
    updater->joinGroup(0, follower);
    updater->joinGroup(1, alone);

    const double rate = 48000.0;
    EXPECT_EQ(runSyncStep(*updater, 48000, rate), 0);
    auto g0 = updater->group(0);
    auto g1 = updater->group(1);
    EXPECT_EQ(master->provided.load(), 1);
    EXPECT_TRUE(master->lastWasMaster);
    EXPECT_FALSE(follower->lastWasMaster);
    EXPECT_DOUBLE_EQ(follower->lastBeat, 128.0 / 60.0);
    EXPECT_EQ(follower->lastTempo, 128.0);
    EXPECT_EQ(follower->lastFrames, 48000);
    EXPECT_DOUBLE_EQ(g0->groupBeat(), 128.0 / 60.0);
    EXPECT_EQ(g0->groupTempo(), 128.0);
    EXPECT_DOUBLE_EQ(g0->beatDelta(), 128.0 / 60.0);
    EXPECT_DOUBLE_EQ(alone->lastBeat, 2.0) << "a group without master runs at its own tempo";

    // A master that keeps its own beat is not advanced by the group.
    master->setAdvanceByTempo(0);
    runSyncStep(*updater, 48000, rate);
    EXPECT_DOUBLE_EQ(g0->groupBeat(), 128.0 / 60.0);
    EXPECT_EQ(g0->beatDelta(), 0.0);

    // A pending phase reset goes to the master once.
    follower->requestPhaseReset(1.25);
    runSyncStep(*updater, 64, rate);
    runSyncStep(*updater, 64, rate);
    EXPECT_EQ(master->resets.load(), 1);
    EXPECT_EQ(master->lastResetBeat, 1.25);
    EXPECT_FALSE(g0->resetPending());
}

// The step catches an exception per group and counts it. Group 0 comes first and fails, yet group
// 1 is still served in the same block.
TEST(SyncStep, AFailingGroupDoesNotStopTheOthers)
{
    auto updater = vey::makeRefcounted<vey::SyncUpdater>();
    auto bad = vey::makeRefcounted<TestSyncable>();
    auto good = vey::makeRefcounted<TestSyncable>();
    bad->throwOnApply = true;
    updater->joinGroup(0, bad);
    updater->joinGroup(1, good);
    EXPECT_EQ(runSyncStep(*updater, 128, 44100.0), 1);
    EXPECT_EQ(good->applied.load(), 1);
}

// The chain gives its nodes a stream of its own, separate from the host's, and moves it to the
// group's tempo and beat. Nodes are told only when something really changed.
TEST(SyncableDspChain, FollowsTheGroupClock)
{
    wzStreamInfo host;
    host.setSampleRate(48000.0f);
    auto chain = vey::makeRefcounted<vey::SyncableDspChain>();
    auto node = vey::makeRefcounted<GainNode>();
    chain->setNode(node.get(), 0);

    // Not prepared yet: the group is ignored.
    auto info = vey::makeRefcounted<vey::SyncInfo>();
    info->tempo = 128.0;
    chain->applySync(info, false, 64);
    EXPECT_EQ(node->tempoCalls.load(), 0);

    chain->setStreamInfo(&host);
    wzStreamInfo* own = chain->ownStreamInfo();
    EXPECT_NE(own, &host);
    EXPECT_EQ(node->streamInfo(), own) << "nodes see the chain's own stream";
    EXPECT_EQ(own->sampleRate(), 48000.0f);
    EXPECT_EQ(own->tempo(), 120.0);

    // One second at the default 120 BPM puts the chain at beat 2, the position from which the
    // first row below is measured.
    chain->advance(nullptr, false, 48000);
    EXPECT_DOUBLE_EQ(own->beatPosition(), 2.0);

    struct Row
    {
        double tempo;
        double beat;
        int flags; // 0: nothing told
        double offset;
    };
    // The rows build on each other, each starting from the tempo and beat the last one left. Flag
    // 32 marks a tempo change and 8 a position change, so 40 is both. The first offset is 3.0 -
    // 2.0 = 1.0; the last starts at 3.005 because the tempo change in the row before also stored
    // its beat.
    const Row rows[] = {
        {128.0, 3.0, 40, 1.0},   // tempo and position
        {128.0, 3.0, 0, 0.0},    // nothing changed
        {128.0, 3.005, 0, 0.0},  // within 0.01 beats
        {130.0, 3.005, 32, 0.0}, // tempo only
        {130.0, 7.0, 8, 7.0 - 3.005},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.tempo << " BPM, beat " << r.beat);
        info->tempo = r.tempo;
        info->setCurrentBeat(r.beat);
        // Calls are counted relative to this value, so a row checks only its own effect.
        const int before = node->tempoCalls.load();
        chain->applySync(info, false, 64);
        EXPECT_EQ(own->tempo(), r.tempo);
        if (r.flags == 0) {
            EXPECT_EQ(node->tempoCalls.load(), before);
            continue;
        }
        EXPECT_EQ(node->tempoCalls.load(), before + 1);
        EXPECT_EQ(node->lastTempoFlags, r.flags);
        EXPECT_NEAR(node->lastTempoOffset, r.offset, 1e-9);
        EXPECT_EQ(own->beatPosition(), r.beat);
        EXPECT_EQ(chain->tempo(), r.tempo);
    }
}

// A chain can only follow. Each call that belongs to a master throws, with a text of its own for
// the phase reset.
TEST(SyncableDspChain, CannotLead)
{
    auto chain = vey::makeRefcounted<vey::SyncableDspChain>();
    wzStreamInfo host;
    chain->setStreamInfo(&host);
    auto info = vey::makeRefcounted<vey::SyncInfo>();
    auto expectThrow = [](const std::function<void()>& f, const char* text) {
        try {
            f();
            ADD_FAILURE() << "no throw";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), text);
        }
    };
    expectThrow([&] { chain->applySync(info, true, 64); }, "SyncableDspChain can't be a master.");
    expectThrow([&] { chain->provideSync(info); }, "SyncableDspChain can't be a master.");
    expectThrow([&] { chain->resetPhaseTo(1.0); }, "SyncableDspChain can't perform a phase reset.");

    // On the audio thread the step catches it per group.
    auto updater = vey::makeRefcounted<vey::SyncUpdater>();
    auto follower = vey::makeRefcounted<TestSyncable>();
    // The updater accepts the chain as master; the refusal comes only when the step runs group 4.
    // That counts as one failed group, and group 5 still gets its sync.
    updater->setMaster(4, chain);
    updater->joinGroup(5, follower);
    EXPECT_EQ(runSyncStep(*updater, 64, 44100.0), 1);
    EXPECT_EQ(follower->applied.load(), 1);
}

// Here the step drives the chain instead of direct calls. One second at 120 BPM has to arrive both
// in the chain's own stream and in the connector's clock.
TEST(SyncableDspChain, DrivenByTheSyncStep)
{
    auto updater = vey::makeRefcounted<vey::SyncUpdater>();
    auto chain = vey::makeRefcounted<vey::SyncableDspChain>();
    wzStreamInfo host;
    host.setSampleRate(48000.0f);
    chain->setStreamInfo(&host);
    updater->joinGroup(0, chain);
    runSyncStep(*updater, 48000, 48000.0);
    EXPECT_DOUBLE_EQ(chain->ownStreamInfo()->beatPosition(), 2.0);
    EXPECT_DOUBLE_EQ(chain->connector()->syncInfo()->currentBeat, 2.0);
}

// In mode 2 a change of beat alone is not passed on. Once the tempo changes too, the node is told
// flag 32 only, but the stream takes over the beat as well.
TEST(BeatTickTracker, TempoOnlyMode)
{
    wzStreamInfo stream;
    auto node = vey::makeRefcounted<GainNode>();
    auto info = vey::makeRefcounted<vey::SyncInfo>();
    info->setCurrentBeat(5.0);
    BeatTickTracker::update(info, 2, &stream, node.get());
    EXPECT_EQ(node->tempoCalls.load(), 0) << "position alone is ignored";
    EXPECT_EQ(stream.beatPosition(), 0.0);
    info->tempo = 100.0;
    BeatTickTracker::update(info, 2, &stream, node.get());
    EXPECT_EQ(node->lastTempoFlags, 32);
    EXPECT_EQ(stream.tempo(), 100.0);
    EXPECT_EQ(stream.beatPosition(), 5.0);
    BeatTickTracker::update(info, 2, nullptr, node.get()); // no stream: nothing
    EXPECT_EQ(node->tempoCalls.load(), 1);
}

// At the stream's initial rate of 44100 Hz, 22050 frames are half a second, which at 120 BPM is
// one beat.
TEST(SyncInfowzStreamInfoConnector, AdvanceAndCopies)
{
    auto connector = vey::makeRefcounted<vey::SyncInfowzStreamInfoConnector>();
    wzStreamInfo stream;
    connector->advance(22050, &stream);
    EXPECT_DOUBLE_EQ(stream.beatPosition(), 1.0);
    stream.setSampleRate(0.0f);
    connector->advance(22050, &stream); // no rate: no movement
    EXPECT_DOUBLE_EQ(stream.beatPosition(), 1.0);
    connector->syncInfo()->tempo = -1.0; // no tempo: nothing at all
    // A beat that differs from the connector's own 1.0 shows that without a valid tempo the stream
    // is not even written to.
    stream.setBeatPosition(9.0);
    connector->advance(22050, &stream);
    EXPECT_EQ(stream.beatPosition(), 9.0);

    auto target = vey::makeRefcounted<vey::SyncInfo>();
    connector->copyTo(target);
    EXPECT_EQ(target->tempo, -1.0);
    EXPECT_EQ(target->currentBeat, 1.0);
    target->tempo = 140.0;
    target->setCurrentBeat(6.0);
    connector->copyFrom(target);
    EXPECT_EQ(connector->syncInfo()->tempo, 140.0);
    EXPECT_EQ(connector->syncInfo()->beatPhase, 2.0);
}

// Edits on this thread, the block step on a simulated audio thread. Afterwards the
// audio side sees exactly what a plain model of the edits says.
TEST(SyncConcurrency, NoEditIsLost)
{
    // The updater is shared by both threads: this one edits, the other only runs steps. The model
    // further down belongs to this thread alone and needs no lock.
    auto updater = vey::makeRefcounted<vey::SyncUpdater>();
    std::vector<refptr<TestSyncable>> syncables;
    for (int i = 0; i < 12; ++i)
        syncables.push_back(vey::makeRefcounted<TestSyncable>(100.0 + i));

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<int> failures{0};
    std::thread audio([&] {
        while (!stop.load()) {
            failures.fetch_add(runSyncStep(*updater, 128, 44100.0));
            blocks.fetch_add(1);
        }
    });

    // Model: which group each syncable is in and which groups it leads.
    std::map<Syncable*, int> memberOf;
    std::map<int, Syncable*> masterOf;
    // The fixed seed gives the same edits on every run; only their timing against the audio thread
    // varies.
    std::mt19937 random(12);
    for (int edit = 0; edit < 5000; ++edit) {
        const auto& s = syncables[random() % syncables.size()];
        const int g = static_cast<int>(random() % 16);
        switch (random() % 4) {
        case 0:
            updater->setMaster(g, s);
            // A syncable leads one group at most, so its old lead goes before the new one is
            // entered. The master it displaces in g stays there as a member through its own
            // memberOf entry. erase returns the next iterator, which keeps the loop valid.
            for (auto it = masterOf.begin(); it != masterOf.end();)
                it = it->second == s.get() ? masterOf.erase(it) : std::next(it);
            masterOf[g] = s.get();
            memberOf[s.get()] = g;
            break;
        case 1:
            updater->joinGroup(g, s);
            // Joining ends a lead in other groups but not in g itself, as a master that joins its
            // own group stays master.
            for (auto it = masterOf.begin(); it != masterOf.end();)
                it = (it->second == s.get() && it->first != g) ? masterOf.erase(it) : std::next(it);
            memberOf[s.get()] = g;
            break;
        case 2:
            updater->removeMaster(g, s);
            // Only the current master can be removed; for others the call changes nothing in the
            // model. Membership stays, so memberOf is left alone.
            if (masterOf.count(g) && masterOf[g] == s.get())
                masterOf.erase(g);
            break;
        default:
            // In the model below, count has to come before the lookup: operator[] would otherwise
            // add an entry and place the syncable in group 0.
            updater->removeMember(g, s);
            // A master stays at the front of its own list.
            if (memberOf.count(s.get()) && memberOf[s.get()] == g &&
                !(masterOf.count(g) && masterOf[g] == s.get()))
                memberOf.erase(s.get());
            break;
        }
    }
    // Let the audio side take the last publications.
    const int seen = blocks.load();
    // The block running when the last edit was made may already have passed the group concerned.
    // Waiting for three more to finish ensures that at least one of them began after that edit.
    ASSERT_TRUE(qm25test::waitUntil([&] { return blocks.load() > seen + 2; }, std::chrono::seconds(10)));
    stop.store(true);
    audio.join();
    EXPECT_EQ(failures.load(), 0);

    for (int g = 0; g < 16; ++g) {
        SCOPED_TRACE(testing::Message() << "group " << g);
        auto group = updater->group(g);
        // With the audio thread joined, this thread may act as the audio side. The result does not
        // matter, as false only means the last publication was already taken.
        group->takePublication();
        const SyncGroup::Slot& slot = group->activeSlot();
        Syncable* expectedMaster = masterOf.count(g) ? masterOf[g] : nullptr;
        EXPECT_EQ(slot.master.get(), expectedMaster);
        std::set<Syncable*> expected;
        // Inside this loop, group is the group number from the model and hides the handle of the
        // same name above.
        for (const auto& [s, group] : memberOf)
            if (group == g)
                expected.insert(s);
        if (expectedMaster)
            expected.insert(expectedMaster);
        const Members m = members(slot);
        EXPECT_EQ(std::set<Syncable*>(m.begin(), m.end()), expected);
        // The set comparison above cannot see duplicates; the size check does.
        EXPECT_EQ(m.size(), expected.size());
        if (expectedMaster) {
            EXPECT_EQ(m.front(), expectedMaster);
        }
    }
}
