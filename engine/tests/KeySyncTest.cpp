// The key master deck: chosen by the user or by audible time and key, shown, and handed to the
// key-following instruments.

#include "engine/tests/EngineRig.h"
#include "core/tests/TestSupport.h"

#include <engine/deck/controls/PropertyAccess.h>
#include <engine/sync/KeySyncControl.h>
#include <engine/sync/SyncControl.h>

#include <gtest/gtest.h>

using namespace deckprops;

namespace {

struct RecordingFollower : KeyFollower, vey::refcounted
{
    void setKeyInfo(const vey::SyncInfo::KeyInfo& key) override
    {
        last = key;
        ++calls;
    }
    vey::SyncInfo::KeyInfo last;
    int calls = 0;
};

} // namespace

TEST(KeySyncTest, TheAutomaticChoicePrefersAKeyThenAudibleTimeThenTheCurrentMaster)
{
    using C = KeySyncControl::Candidate;
    struct Case
    {
        const char* what;
        std::vector<C> decks;
        int current;
        int expected;
    };
    const Case cases[] = {
        {"the current master keeps the role within 10 ms", {{100.0, true}, {99.995, true}}, 1, 1},
        {"beyond 10 ms the longer audible deck wins", {{100.0, true}, {99.98, true}}, 1, 0},
        {"a key beats any audible time", {{5000.0, false}, {0.1, true}}, 0, 1},
        {"no scores: deck 1", {{0.0, false}, {0.0, false}}, -1, 0},
        {"ties go to the first deck", {{3.0, true}, {3.0, true}, {3.0, true}}, 2, 2},
        {"ties without a current master", {{3.0, true}, {3.0, true}}, -1, 0},
        {"no decks", {}, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeySyncControl::chooseAutomatically(c.decks, c.current), c.expected) << c.what;
}

TEST(KeySyncTest, TheDeckWithAKeyLeadsAndAManualChoiceWithoutAKeyFallsBackToAuto)
{
    enginetest::EngineRig rig({2, "QM25", {".flac"}, {}});
    SyncControl& sync = *rig.engine->syncControl();
    ASSERT_TRUE(sync.keySyncControl());
    auto follower = vey::makeRefcounted<RecordingFollower>();
    sync.keySyncControl()->setFollowers({follower});
    Property* manual = rig.at("/Engine/Sync/KeySync/ManualKeyMasterDeck");
    Property* current = rig.at("/Engine/Sync/KeySync/CurrentKeyMasterDeck");
    EXPECT_EQ(entries(manual), (QStringList{"Auto", "Deck 1", "Deck 2", "Deck 3", "Deck 4"}));
    EXPECT_EQ(entries(current), (QStringList{"Deck 1", "Deck 2", "Deck 3", "Deck 4"}));

    // Deck 1 without a key, deck 2 with one.
    ASSERT_TRUE(rig.load(0));
    rig.factory->keyForNewTracks = 7;
    ASSERT_TRUE(rig.load(1, 5)) << "a file of its own";
    rig.engine->idle();
    EXPECT_EQ(selectedIndex(current), 1) << "the deck with a key";
    int position = 0, mode = 0;
    rig.track(1).trackKey(position, mode);
    EXPECT_GT(position, 0);
    EXPECT_EQ(follower->last.key, position);
    EXPECT_EQ(follower->last.mode, mode);
    EXPECT_DOUBLE_EQ(follower->last.tune, rig.track(1).pitchRatio());
    const int calls = follower->calls;
    rig.engine->idle();
    EXPECT_GT(follower->calls, calls) << "handed on every step";

    // A manual choice of deck 2 holds; deck 1 has no key, so choosing it falls back to Auto.
    setSelectedIndex(manual, 2);
    rig.engine->idle();
    EXPECT_EQ(selectedIndex(manual), 2);
    EXPECT_EQ(selectedIndex(current), 1);
    setSelectedIndex(manual, 1);
    rig.engine->idle();
    EXPECT_EQ(selectedIndex(manual), 0) << "back to Auto";
    EXPECT_EQ(selectedIndex(current), 1);

    // Without followers the choice is still made and shown.
    sync.keySyncControl()->setFollowers({});
    setSelectedIndex(manual, 2);
    rig.engine->idle();
    EXPECT_EQ(sync.keySyncControl()->currentMaster(), 1);
}

// The key a deck shows moves with its tune at once, and back again, so the key master's key
// handed to the instruments is the one that sounds.
TEST(KeySyncTest, TheShownKeyFollowsTheTuneAtOnce)
{
    enginetest::EngineRig rig({2, "QM25", {".flac"}, {}});
    rig.factory->keyForNewTracks = 7;
    ASSERT_TRUE(rig.load(0));
    for (int i = 0; i < 3; ++i) {
        rig.block();
        rig.engine->idle();
    }
    Property* key = rig.at(rig.deck(0, "Track/CurrentKeyIndex"));
    Property* tune = rig.at(rig.deck(0, "Track/Tune"));
    const int own = integer(key);
    ASSERT_GE(own, 0);
    setUnnormalized(tune, 2.0f);
    EXPECT_NE(integer(key), own) << "no block or idle step needed";
    setUnnormalized(tune, 0.0f);
    EXPECT_EQ(integer(key), own);
}
