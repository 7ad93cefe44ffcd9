// The key master deck: chosen by the user or by audible time and key, shown, and handed to the
// key-following instruments.

#include "engine/tests/EngineRig.h"
#include "core/tests/TestSupport.h"

#include <engine/deck/controls/PropertyAccess.h>
#include <engine/mixer/MixerControl.h>
#include <engine/mixer/RiserFXControl.h>
#include <engine/sampler/X7TesselInstance.h>
#include <dsp/units/dj/DJRiser.h>
#include <dsp/units/dj/RiserSynth.h>

#include <cmath>
#include <engine/sync/KeySyncControl.h>
#include <engine/sync/SyncControl.h>

#include <gtest/gtest.h>

using namespace deckprops;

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
    // The risers of the main channel, heard through the internal mixer.
    enginetest::EngineRig rig({2, "QM25", {".flac"}, [](StateMap& map) {
                                   for (const char* key : {"Riser", "InternalMixerMode"})
                                       map.findProperty(QByteArray("/Configuration/") + key)
                                           ->setState(StateValue::makeString("true"));
                               }});
    rig.at("/Engine/Mixer/InternalMixerMode")->notifyStateObservers();
    SyncControl& sync = *rig.engine->syncControl();
    ASSERT_TRUE(sync.keySyncControl());
    // The main channel's two risers follow the key master.
    const auto& risers = sync.keySyncControl()->risers();
    ASSERT_EQ(risers.size(), 2u);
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
    for (const auto& riser : risers) {
        EXPECT_EQ(riser->keyInfo().key, position);
        EXPECT_EQ(riser->keyInfo().mode, mode);
        EXPECT_DOUBLE_EQ(riser->keyInfo().tune, rig.track(1).pitchRatio());
    }

    // From their next block on the risers play in that key (their tune mode is "Auto"): the
    // chord pitches scale by the key's factor, and the key is shown.
    ASSERT_DOUBLE_EQ(rig.track(1).pitchRatio(), 1.0);
    rig.block();
    rig.engine->idle();
    const char* const major[12] = {"C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    const char* const minor[12] = {"Cm",  "C#m", "Dm",  "D#m", "Em",  "Fm",
                                   "F#m", "Gm",  "G#m", "Am",  "Bbm", "Bm"};
    const QString expected = QLatin1String((mode == 2 ? minor : major)[position - 1]);
    ASSERT_NE(expected, QStringLiteral("Am")) << "the risers' own key without a host key";
    const double factor = std::pow(1.0594631, position < 8 ? position - 1 : position - 13);
    for (const auto& riser : rig.engine->mixerControl()->risers()) {
        ASSERT_TRUE(riser->riserPart() && riser->riserPart()->riser(0));
        EXPECT_NEAR(riser->riserPart()->riser(0)->keyFactor(), factor, 1e-9);
        EXPECT_EQ(text(rig.at(QStringLiteral("/Engine/Mixer/Main/RiserFX%1/CurrentKey")
                                  .arg(riser == rig.engine->mixerControl()->risers()[0] ? 1 : 2))),
                  expected);
    }

    // A manual choice of deck 2 holds; deck 1 has no key, so choosing it falls back to Auto.
    setSelectedIndex(manual, 2);
    rig.engine->idle();
    EXPECT_EQ(selectedIndex(manual), 2);
    EXPECT_EQ(selectedIndex(current), 1);
    setSelectedIndex(manual, 1);
    rig.engine->idle();
    EXPECT_EQ(selectedIndex(manual), 0) << "back to Auto";
    EXPECT_EQ(selectedIndex(current), 1);
}

// Without risers the choice is still made and shown, and nothing else happens.
TEST(KeySyncTest, WithoutRisersTheMasterIsStillChosen)
{
    enginetest::EngineRig rig({2, "QM25", {".flac"}, {}});
    SyncControl& sync = *rig.engine->syncControl();
    EXPECT_TRUE(sync.keySyncControl()->risers().empty());
    ASSERT_TRUE(rig.load(0));
    rig.factory->keyForNewTracks = 7;
    ASSERT_TRUE(rig.load(1, 5));
    rig.engine->idle();
    EXPECT_EQ(sync.keySyncControl()->currentMaster(), 1);
    EXPECT_EQ(selectedIndex(rig.at("/Engine/Sync/KeySync/CurrentKeyMasterDeck")), 1);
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
