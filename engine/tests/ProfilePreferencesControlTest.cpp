// The profile preferences: both profiles with their whole set, the device rules of two
// defaults, the track-end warning steppers, and what of it is kept between runs.

#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"

#include <engine/deck/controls/PropertyAccess.h>
#include <engine/preferences/PreferenceValues.h>
#include <engine/preferences/PreferencesControl.h>
#include <engine/preferences/ProfilesControl.h>
#include <engine/root/TesselTimer.h>

#include "core/statetree/ChildListTranslator.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "translators/MappingTranslators.h"

#include <gtest/gtest.h>

using namespace deckprops;

namespace {

// Builds the preference tree without a state file or a restore, for tests that look at values in
// one run. The map comes first and the preferences last, so they are destroyed in the reverse
// order.
struct Preferences
{
    // The callback gets the map before the tree is built, which is the moment when the
    // configuration still decides defaults and lists.
    explicit Preferences(const std::function<void(StateMap&)>& configure = {})
    {
        registerMappingTranslators();
        // The default argument is an empty function, and calling one would throw.
        if (configure)
            configure(*map);
        timer = vey::makeRefcounted<TesselTimer>(map);
        client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
        preferences = vey::makeRefcounted<PreferencesControl>(client.get(), map, timer);
    }
    // Detaches while the map and the timer are still alive; the members are released after this.
    ~Preferences() { preferences->detach(true); }
    // A tenth of a second of the engine clock, and its receivers' turn on the main thread.
    void tick()
    {
        timer->advance(0.1);
        timer->serviceMainThread();
    }

    // Joins profile and name, so "User" and "SyncMode" give
    // "/Client/Preferences/Profile/User/SyncMode". The raw pointer is good for as long as the map
    // holds the property.
    Property* at(const char* profile, const char* name)
    {
        return map->findProperty(QByteArray("/Client/Preferences/Profile/") + profile + "/" + name).get();
    }

    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<TesselTimer> timer;
    vey::refptr<RefcountedStateNode> client;
    vey::refptr<PreferencesControl> preferences;
};

// Meant for the constructor's callback. The key has to exist in the map already, because the
// result of the lookup is used directly.
void configure(StateMap& map, const char* key, const char* value)
{
    map.findProperty(QByteArray("/Configuration/") + key)->setState(StateValue::makeString(value));
}

} // namespace

// Runs the same expectations over both profiles, as they hold the same set and, without a special
// device configuration, the same defaults.
TEST(ProfilePreferences, BothProfilesHoldTheFactoryDefaults)
{
    Preferences prefs;
    for (const char* profile : {"Application", "User"}) {
        SCOPED_TRACE(profile);
        struct Case
        {
            const char* name;
            QStringList entries;
            int index;
        };
        // The index selects from the entries beside it: SyncMode 1 is "Beat", QuantizeToGrid 3 is
        // "1", KeyDisplayMode 3 is "Camelot". The order of the entries matters as much as their
        // text, since the selection is an index. BPMRange starts with an empty entry, so its index
        // 3 is "78-155".
        const Case lists[] = {
            {"SyncMode", {"Bar", "Beat", "Tempo"}, 1},
            {"DefaultPlayBackPosition", {"Cue Position", "Track Start"}, 0},
            {"LockPlayingDeck", {"On", "Off"}, 1},
            {"KeyDisplayMode", {"Sharps", "Flats", "Open Key", "Camelot"}, 3},
            {"QuantizeToGrid", {"1/8", "1/4", "1/2", "1", "4"}, 3},
            {"DefaultSpeedRange", {"±4", "±8", "±10", "±20", "±50"}, 1},
            {"DefaultLoopSize", {"1", "2", "4", "8", "16"}, 2},
            {"BpmTolerance", {"±0", "±1", "±2", "±3", "±5", "±10", "±15"}, 3},
            {"BPMRange", {"", "58-115", "68-135", "78-155", "88-175", "98-195"}, 3},
        };
        for (const Case& c : lists) {
            EXPECT_EQ(entries(prefs.at(profile, c.name)), c.entries) << c.name;
            EXPECT_EQ(selectedIndex(prefs.at(profile, c.name)), c.index) << c.name;
        }
        const std::pair<const char*, bool> switches[] = {
            {"NeedleLock", true},
            {"ColorizeKey", true},
            {"TimeDisplayMode", true},
            {"RemoteStartStop", true},
            {"PausedHotCueBehaviour", true},
            {"OnVuvMode", false},
            {"CueToLoopIn", false},
            {"AutoPlay", false},
            {"PadLock", false},
        };
        for (const auto& [name, on] : switches)
            EXPECT_EQ(isOn(prefs.at(profile, name)), on) << name;
        EXPECT_FLOAT_EQ(unnormalized(prefs.at(profile, "TrackEndWarningTime")), 30.0f);
        // The time is displayed in whole seconds with its unit, although the value behind it is a
        // float.
        EXPECT_EQ(prefs.at(profile, "TrackEndWarningTime")->translator()->string(), QStringLiteral("30s"));
    }
    // Only the profile in force is listed, and so kept in the client state.
    const auto* list = dynamic_cast<ChildListTranslator*>(
        prefs.preferences->profiles()->childrenProperty()->translator().get());
    // The cast gives null if the translator is of another type, so this has to hold before the
    // list is asked.
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->hasChild(QStringLiteral("Application")));
    EXPECT_FALSE(list->hasChild(QStringLiteral("User")));
}

// Checks the defaults that depend on configuration keys, which are set through the callback before
// the tree exists.
TEST(ProfilePreferences, TheDeviceDecidesTwoDefaults)
{
    Preferences protectedDecks([](StateMap& map) {
        configure(map, "DeckProtectEnabled", "true");
        configure(map, "QuantizeIncludesOffState", "true");
    });
    // Entry 0 of LockPlayingDeck is "On", so protected decks start locked.
    EXPECT_EQ(selectedIndex(protectedDecks.at("Application", "LockPlayingDeck")), 0);
    EXPECT_EQ(entries(protectedDecks.at("Application", "QuantizeToGrid")),
              (QStringList{"Off", "1/8", "1/4", "1/2", "1", "4"}));
    // The leading "Off" moves the entries up by one, so the default "1" sits at index 4 instead of
    // 3. The User list stays at five entries with "1" at 3, so an index must not be carried from
    // one profile to the other.
    EXPECT_EQ(selectedIndex(protectedDecks.at("Application", "QuantizeToGrid")), 4);
    EXPECT_EQ(entries(protectedDecks.at("User", "QuantizeToGrid")).size(), 5);
    EXPECT_EQ(selectedIndex(protectedDecks.at("User", "QuantizeToGrid")), 3);

    Preferences qs41([](StateMap& map) { configure(map, "Name", "QS41"); });
    // On this device the two profiles differ: the Application profile starts with the lock Off (1)
    // and the User profile with it On (0).
    EXPECT_EQ(selectedIndex(qs41.at("Application", "LockPlayingDeck")), 1);
    EXPECT_EQ(selectedIndex(qs41.at("User", "LockPlayingDeck")), 0);
}

TEST(ProfilePreferences, HoldingAStepperStepsTheWarningTimeUntilReleased)
{
    Preferences prefs;
    Property* time = prefs.at("Application", "TrackEndWarningTime");
    Property* up = prefs.at("Application", "IncrementTrackEndWarningTime");
    Property* down = prefs.at("Application", "DecrementTrackEndWarningTime");
    setOn(up, true);
    EXPECT_FLOAT_EQ(unnormalized(time), 31.0f) << "one step at once";
    // The engine timer repeats the step while held.
    for (int i = 0; i < 200 && unnormalized(time) < 33.0f; ++i)
        prefs.tick();
    EXPECT_GE(unnormalized(time), 33.0f);
    setOn(up, false);
    // How far the repeats went depends on the timer's pace, so the later checks compare with this
    // value and not with a fixed number.
    const float held = unnormalized(time);
    for (int i = 0; i < 50; ++i)
        prefs.tick();
    EXPECT_FLOAT_EQ(unnormalized(time), held);
    // Press and release without a tick give exactly one step down.
    setOn(down, true);
    setOn(down, false);
    EXPECT_FLOAT_EQ(unnormalized(time), held - 1.0f);
    EXPECT_FLOAT_EQ(unnormalized(prefs.at("User", "TrackEndWarningTime")), 30.0f)
        << "the other profile stays";
}

TEST(ProfilePreferences, ProductsColoursAndTheCompatibleIndex)
{
    Preferences prefs;
    // There are three entries; the "|" inside two of them is part of the text and separates
    // nothing.
    EXPECT_EQ(entries(prefs.at("Application", "Product")),
              (QStringList{"TX500/M | TX600/M", "ZENITH FOUR", "ZENITH TWO | ZENITH GO"}));
    EXPECT_EQ(selectedIndex(prefs.at("Application", "Product")), 0);
    // Two colours cover the whole set: A and the plain 2 share one, B and the plain 3 share the
    // other.
    const std::pair<const char*, const char*> colours[] = {
        {"PlayerColor1A", "#2b84ef"}, {"PlayerColor4A", "#2b84ef"}, {"PlayerColor1B", "#02c63e"},
        {"PlayerColor3B", "#02c63e"}, {"PlayerColor2", "#2b84ef"},  {"PlayerColor3", "#02c63e"},
    };
    for (const auto& [name, colour] : colours)
        EXPECT_EQ(color(prefs.at("User", name)), QColor(QString::fromLatin1(colour))) << name;
    // The key filter widens to compatible keys at the index the list gives "Compatible".
    EXPECT_EQ(entries(prefs.at("Application", "KeyCompatibility")).at(prefvalues::compatibleIndex()),
              QStringLiteral("Compatible"));
    // The default index 3 of BpmTolerance shows "±3", and the table of values has to give 3 at the
    // same index. A new entry in one list needs its partner in the other.
    EXPECT_EQ(prefvalues::bpmToleranceValues().at(selectedIndex(prefs.at("Application", "BpmTolerance"))), 3);
}
