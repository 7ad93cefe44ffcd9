// The preference tree as the client builds it: the table's defaults and storage classes
// through a real client state file, the hold steppers on the engine clock, the actions, and
// the device, mixer, deck and scratching nodes the configuration chooses.

#include "core/tests/StateTreeTestSupport.h"

#include <engine/deck/controls/PropertyAccess.h>
#include <engine/preferences/EmbeddedPreferencesControl.h>
#include <engine/preferences/MixerPreferencesControl.h>
#include <engine/preferences/PreferencesControl.h>
#include <engine/root/TesselTimer.h>

#include "core/refcount/GarbageCollection.h"
#include "core/statetree/StateDeSerializer.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateSerializer.h"
#include "core/statetree/StateValue.h"
#include "translators/ColorTranslator.h"
#include "translators/MappingTranslators.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/prctl.h>

using namespace deckprops;

namespace {

using Configuration = std::vector<std::pair<const char*, const char*>>;

// The client's part in a run: the configuration, the stored client state when there is one,
// and the preference tree under "/Client".
struct Client
{
    // The order of the steps matters. The configuration and the stored state have to be in the map
    // before PreferencesControl is built, because the tree takes its defaults, its choice of nodes
    // and its restored values from there while it is constructed.
    explicit Client(const Configuration& configuration = {}, const QString& stateFile = {})
    {
        // Runs for each Client, so many times in one test process; the registration has to stand
        // being repeated.
        registerMappingTranslators();
        // A pair such as {"Player", "true"} sets "/Configuration/Player". The found property is
        // used without a null check, so a key has to exist already in the map that makeMap()
        // returns.
        for (const auto& [key, value] : configuration)
            map->findProperty(QByteArray("/Configuration/") + key)->setState(StateValue::makeString(value));
        // Loaded while no preference node exists yet: the nodes built below then find the stored
        // values when they make their properties. Without a file the tree starts from its
        // defaults.
        if (!stateFile.isEmpty())
            StateDeSerializer::fromJson(map, QString(), stateFile);
        timer = vey::makeRefcounted<TesselTimer>(map);
        // The root has no parent, so its name alone gives the "/Client" prefix that at(), has()
        // and save() rely on.
        client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
        preferences = vey::makeRefcounted<PreferencesControl>(client.get(), map, timer);
        // Places the preferences among the children of "Client", which is where storedAt() looks
        // for them in the written file.
        client->addChildNode(preferences.get(), "Node", 0);
        // Ends the restore phase after the tree is complete, so the stored values stay available
        // for the whole construction above.
        map->endRestore();
    }
    ~Client()
    {
        // Detaching happens in the destructor body, while the map and the timer still exist. The
        // members go afterwards in reverse order of declaration, the map last.
        client->detach(true);
        preferences.reset();
    }

    // Returns a raw pointer after the temporary reference is gone, so callers depend on the map
    // still holding the property. A name that is not in the tree gives null.
    Property* at(const char* name) const
    {
        return map->findProperty(QByteArray("/Client/Preferences/") + name).get();
    }
    bool has(const char* name) const { return map->hasProperty(QByteArray("/Client/Preferences/") + name); }
    // The text a user would read, taken from the property's translator. A missing property or one
    // without a translator gives an empty string, so a comparison fails instead of crashing.
    QString shown(const char* name) const
    {
        Property* p = at(name);
        return p && p->translator() ? p->translator()->string() : QString();
    }
    // Limits the file to paths below "/Client/", so configuration and engine values in the same
    // map stay out of it. Which of the remaining values are written depends on how the preference
    // nodes keep them.
    bool save(const QString& file) const
    {
        return StateSerializer(map).writeToFile(file, {QStringLiteral("/Client/")}, QString());
    }
    // One tick is a tenth of a second, so 100 ticks make ten seconds of engine time without
    // waiting. The clock advances first, and the main-thread receivers then get their turn for
    // what has become due.
    void tick()
    {
        timer->advance(0.1);
        timer->serviceMainThread();
    }

    // Declared first, so it is made before the constructor body runs and destroyed after the timer
    // and the nodes that were built on it.
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<TesselTimer> timer;
    vey::refptr<RefcountedStateNode> client;
    vey::refptr<PreferencesControl> preferences;
};

// The stored object of a path below "/Client/Preferences/" in a client state document.
QJsonObject storedAt(const QJsonObject& document, const QString& path)
{
    // Walks down through nested "children" objects: "Scratching/NudgeScaling" becomes Preferences,
    // Scratching, NudgeScaling below data/Client. A missing level turns into an empty object and
    // stays empty to the end, so "not stored" reads as isEmpty(). A child whose own name holds a
    // "/" cannot be reached this way, because the path is split there.
    QJsonObject node = document.value("data").toObject().value("Client").toObject();
    for (const QString& part : (QStringLiteral("Preferences/") + path).split('/'))
        node = node.value("children").toObject().value(part).toObject();
    return node;
}

} // namespace

// Saves right after construction, with nothing changed, and checks each row twice: the live tree
// for the default and the file for whether the value is kept.
TEST(PreferencesControl, AFreshStartHoldsTheTableDefaultsAndWritesOnlyTheKeptOnes)
{
    QTemporaryDir folder;
    Client client;
    const QString file = folder.filePath("TesselClientState.json");
    ASSERT_TRUE(client.save(file));
    const QJsonObject stored = readJsonObjectFile(file);

    struct Row
    {
        const char* name;
        const char* shown; // nullptr: not checked
        // True when the value is expected in the client state file; false for a value that lives
        // for one run.
        bool written;
    };
    // The rows are grouped by that flag. A default can look the same on both sides of the divide:
    // SyncMode shows "Beat" in the Application and the User profile, but the client state holds
    // only the Application one. Commands and hold steppers such as ResetAll and
    // MBCInputCompensationIncrease belong to the unwritten group, so a restart cannot bring one
    // back pressed.
    const Row rows[] = {
        {"TempoMinLimit", "30.0", true},
        {"TempoMaxLimit", "250.0", true},
        {"DrumDeckQuantTolerance", "30.0", true},
        {"TimestretchMode", "Efficient", true},
        {"NudgeSensitivity", "High", true},
        {"ScratchSensivity", "5", true},
        {"Tooltips", "Full", true},
        {"MCOutputPhaseOffset", "0.000", true},
        {"MBCOutputCompensation", "0", true},
        {"SampleCounter", "0", true},
        {"MIDIStopBehaviour", "Freewheel", true},
        {"FullScreenStyle", "OS X", true},
        {"AutoGain", "Off", true},
        {"SyncToExternal", "Off", true},
        {"CrashOnFreeze", "Off", true},
        {"ITunesLibraryXmlPath", nullptr, true},
        {"HeadphoneGain", "3 dB", true},
        {"MicTalkoverLevel", "-20 dB", true},
        {"Mic2Threshold", "-50 dB", true},
        {"MasterLimiter", "-13 dB", true},
        {"NoiseSweepLevel", "0 dB", true},
        {"DualFilterRes", "9", true},
        {"EQHighXO", "2200 Hz", true},
        {"DeckPreferences/SkipProtection", "No", true},
        {"Profile/Application/SyncMode", "Beat", true},
        {"WheelStoppedMovingTime", "50.00 %", false},
        {"RampDownTime", "0.0s", false},
        {"FaderCurve", nullptr, false},
        {"SimBadNetwork", "Off", false},
        {"SimDisconnects", "Off", false},
        {"ResetAll", "Reset", false},
        {"ResetSampleCounter", "Idle", false},
        {"MBCInputCompensationIncrease", "Off", false},
        {"MBCOutputCompensationDecrease", "Off", false},
        {"DrumDeckQuantToleranceIncrease", "Off", false},
        {"Scratching/NudgeScaling", "360.00 %", false},
        {"Scratching/SpinStopSpeedWhenPlaying", "5.00 RPM", false},
        {"Scratching/MouseAngleTillLinearDecay", "110.00 RPM", false},
        {"Profile/User/SyncMode", "Beat", false},
        {"Profile/ProfileList", nullptr, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A missing name ends the whole test at this point, not just its row.
        ASSERT_TRUE(client.has(row.name));
        // A null text marks a row whose display is not compared; its presence and its storage
        // still are.
        if (row.shown)
            EXPECT_EQ(client.shown(row.name), QString::fromUtf8(row.shown));
        EXPECT_EQ(!storedAt(stored, row.name).isEmpty(), row.written);
    }
    // The helper gives the value in its own unit, here 30.0 as displayed, and not the position
    // between 0 and 1 that normalized() returns.
    EXPECT_FLOAT_EQ(unnormalized(client.at("TempoMinLimit")), 30.0f);
    EXPECT_FALSE(client.has("ScreenBrightnessPluggedIn")) << "no device node off a player";
}

// Two clients live side by side, each with its own map, so the same three preferences can be
// compared under two configurations.
TEST(PreferencesControl, ThreeDefaultsFollowTheDeviceConfiguration)
{
    Client desktop(Configuration{{"AutoGain", "false"}});
    // SyncToExternal has no key of its own name here, yet it comes up On in this client and Off in
    // the other one.
    Client player(Configuration{{"Player", "true"}, {"AutoGain", "true"}, {"AutoAnalysisEnabled", "true"}});
    for (const char* name : {"AutoGain", "AutoAnalysis", "SyncToExternal"}) {
        EXPECT_FALSE(isOn(desktop.at(name))) << name;
        EXPECT_TRUE(isOn(player.at(name))) << name;
    }
}

TEST(PreferencesControl, ARestartRestoresKeptValuesOnly)
{
    QTemporaryDir folder;
    const QString file = folder.filePath("TesselClientState.json");
    {
        // The inner scope ends the first tree before the second one starts, so the file is the
        // single thing that carries values across.
        Client first(Configuration{{"AutoGain", "false"}});
        // The values are chosen to differ from the defaults, for example "Pro" against "Efficient"
        // and "Low" against "High". Otherwise a value that was lost would look like one that was
        // restored.
        setOn(first.at("AutoGain"), true);
        selectText(first.at("TimestretchMode"), "Pro");
        selectText(first.at("NudgeSensitivity"), "Low");
        setInteger(first.at("MBCInputCompensation"), 12);
        setOn(first.at("DeckPreferences/SkipProtection"), true);
        setUnnormalized(first.at("Scratching/NudgeScaling"), 100.0f);
        setUnnormalized(first.at("WheelStoppedMovingTime"), 200.0f);
        setOn(first.at("SimBadNetwork"), true);
        ASSERT_TRUE(first.save(file));
    }
    // A stored value of another kind is not taken: the default applies.
    QJsonObject document = readJsonObjectFile(file);
    {
        // The JSON classes hand out copies, so each level is taken out on the way down and has to
        // be put back from the inside outwards. Leaving out one of the assignments below would
        // silently keep the old type.
        QJsonObject data = document["data"].toObject();
        QJsonObject clientNode = data["Client"].toObject();
        QJsonObject children = clientNode["children"].toObject();
        QJsonObject prefs = children["Preferences"].toObject();
        QJsonObject prefChildren = prefs["children"].toObject();
        QJsonObject nudge = prefChildren["NudgeSensitivity"].toObject();
        // Makes sure that a really stored entry is altered. With an empty object the later check
        // for "High" would pass without testing the type.
        ASSERT_FALSE(nudge.isEmpty());
        // Only the type tag changes; the stored value under it stays as saved.
        nudge["type"] = StateTag::String;
        prefChildren["NudgeSensitivity"] = nudge;
        prefs["children"] = prefChildren;
        children["Preferences"] = prefs;
        clientNode["children"] = children;
        data["Client"] = clientNode;
        document["data"] = data;
        // QSaveFile replaces the target at commit(), so the test reads either the old document or
        // the complete new one.
        QSaveFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(QJsonDocument(document).toJson());
        ASSERT_TRUE(out.commit());
    }

    // Starts with the same configuration as the first client, so a difference comes from the file
    // or from the rules for keeping values.
    Client second(Configuration{{"AutoGain", "false"}}, file);
    EXPECT_FALSE(isOn(second.at("AutoGain"))) << "kept, but reset at every start";
    EXPECT_EQ(second.shown("TimestretchMode"), "Pro");
    EXPECT_EQ(integer(second.at("MBCInputCompensation")), 12);
    EXPECT_TRUE(isOn(second.at("DeckPreferences/SkipProtection")));
    // "Low" was stored, but under the wrong type tag, so the default stands.
    EXPECT_EQ(second.shown("NudgeSensitivity"), "High");
    // This value and the next two were set to 100, 200 and On before the save. They are not part
    // of the file, so the restart shows their defaults again.
    EXPECT_EQ(second.shown("Scratching/NudgeScaling"), "360.00 %");
    EXPECT_EQ(second.shown("WheelStoppedMovingTime"), "50.00 %");
    EXPECT_FALSE(isOn(second.at("SimBadNetwork")));
}

// A stepper is an On/Off property: switching it On makes one step immediately, and the engine
// timer adds more while it stays On.
TEST(PreferencesControl, HoldingAStepperStepsAtOnceThenRepeatsWithinTheRange)
{
    Client client;
    Property* value = client.at("MBCInputCompensation");
    Property* up = client.at("MBCInputCompensationIncrease");
    // Starts four below the top of 300. The press gives 297, and three repeats reach the limit.
    setInteger(value, 296);
    setOn(up, true);
    EXPECT_EQ(integer(value), 297) << "one step at once";
    // Ten seconds of engine time, long enough for more repeats than the three that are left, so
    // the range limit is what stops the value.
    for (int i = 0; i < 100; ++i)
        client.tick();
    EXPECT_EQ(integer(value), 300) << "repeats, and stops at the top of the range";
    // Released before the value is set to 0, so a step that is still pending would show up in the
    // next 30 ticks.
    setOn(up, false);
    setInteger(value, 0);
    for (int i = 0; i < 30; ++i)
        client.tick();
    EXPECT_EQ(integer(value), 0) << "released: no more steps";

    // Pressed and released without a tick in between, so just the immediate step counts: 0 becomes
    // -1. The range therefore reaches below zero.
    setOn(client.at("MBCOutputCompensationDecrease"), true);
    setOn(client.at("MBCOutputCompensationDecrease"), false);
    EXPECT_EQ(integer(client.at("MBCOutputCompensation")), -1);

    // Steps from the default 30.0 to 31.0. The normalized value fits a linear scale from 0 to 50,
    // as 31 / 50 = 0.62.
    setOn(client.at("DrumDeckQuantToleranceIncrease"), true);
    setOn(client.at("DrumDeckQuantToleranceIncrease"), false);
    EXPECT_NEAR(normalized(client.at("DrumDeckQuantTolerance")), 0.62f, 1e-5f);
    EXPECT_EQ(client.shown("DrumDeckQuantTolerance"), "31.0");
}

// The command acts on the change to On and then switches itself Off. Without that return the
// second press would be no change and would do nothing.
TEST(PreferencesControl, ResetSampleCounterZeroesTheCounterOnlyWhenPressed)
{
    Client client;
    setInteger(client.at("SampleCounter"), 5);
    setOn(client.at("ResetSampleCounter"), true);
    EXPECT_EQ(integer(client.at("SampleCounter")), 0);
    EXPECT_FALSE(isOn(client.at("ResetSampleCounter"))) << "ready for the next press";
    setInteger(client.at("SampleCounter"), 7);
    // Writes Off to a command that is already Off; this must not count as a press, so the 7 stays.
    setOn(client.at("ResetSampleCounter"), false);
    EXPECT_EQ(integer(client.at("SampleCounter")), 7);
    // The second real press shows that the command armed itself again after the first one.
    setOn(client.at("ResetSampleCounter"), true);
    EXPECT_EQ(integer(client.at("SampleCounter")), 0);
}

// One command reaches into several nodes: the profile in force, the preferences themselves, the
// device, the mixer, and engine properties outside the preference tree. Each of them is moved off
// its default first, so the reset is visible.
TEST(PreferencesControl, ResetAllResetsWhatTheDeviceHasAndSkipsWhatItLacks)
{
    const Configuration player{{"Player", "true"},     {"HasMixer", "true"}, {"Name", "QN32"},
                               {"HasBattery", "true"}, {"DJFx", "true"},     {"NumberOfDecks", "2"}};
    Client client(player);
    StateMap& map = *client.map;
    // No engine runs in this test, so the engine properties that the reset reaches are made by
    // hand. They are created after the preference tree, so the reset has to find them when it is
    // pressed.
    map.createProperty(QByteArray("/Engine/Mixer/EnableXfader"), StateValue::makeTwoStateValueOn("Off", "On"),
                       true);
    // Starts on entry 0, "Echo"; the test moves it to 1, "Filter", and expects the reset to bring
    // it back.
    map.createProperty(QByteArray("/Engine/Mixer/Channel1/DJFx/Type"),
                       StateValue::fromQStringListWithIndex(0, 0, {"Echo", "Filter"}, false), true);
    // Channel 2 has no effect type: that step is skipped.

    selectText(client.at("Profile/Application/SyncMode"), "Tempo");
    selectText(client.at("NudgeSensitivity"), "Low");
    setOn(client.at("LayerB"), false);
    // The two brightness values are set to the reverse of their defaults, so a reset that mixed
    // them up would fail below.
    selectText(client.at("ScreenBrightnessPluggedIn"), "Low");
    selectText(client.at("ScreenBrightnessBattery"), "Max");
    selectText(client.at("MicAttenuation"), "-20dB");
    selectText(client.at("EQLowXO"), "800 Hz");
    // The limiter is set with a positive 8 and displayed as "-8 dB". It differs from the default
    // of -13 dB, so a reset would be noticed.
    setUnnormalized(client.at("MasterLimiter"), 8.0f);
    setOn(map.findProperty("/Engine/Mixer/EnableXfader").get(), false);
    setSelectedIndex(map.findProperty("/Engine/Mixer/Channel1/DJFx/Type").get(), 1);

    setOn(client.at("ResetAll"), true);

    EXPECT_FALSE(isOn(client.at("ResetAll")));
    EXPECT_EQ(client.shown("Profile/Application/SyncMode"), "Beat");
    EXPECT_EQ(client.shown("NudgeSensitivity"), "High");
    EXPECT_TRUE(isOn(client.at("LayerB")));
    EXPECT_EQ(client.shown("ScreenBrightnessPluggedIn"), "Max");
    EXPECT_EQ(client.shown("ScreenBrightnessBattery"), "Low");
    EXPECT_EQ(client.shown("MicAttenuation"), "0dB");
    EXPECT_EQ(client.shown("EQLowXO"), "220 Hz");
    EXPECT_EQ(client.shown("MasterLimiter"), "-8 dB") << "the limiter keeps its setting";
    EXPECT_TRUE(isOn(map.findProperty("/Engine/Mixer/EnableXfader").get()));
    EXPECT_EQ(selectedIndex(map.findProperty("/Engine/Mixer/Channel1/DJFx/Type").get()), 0);
    // The reset must not create the property it did not find.
    EXPECT_FALSE(map.hasProperty(QByteArray("/Engine/Mixer/Channel2/DJFx/Type")));

    // Off a player there is no device node to reset; the rest still is.
    Client desktop;
    selectText(desktop.at("NudgeSensitivity"), "Max");
    selectText(desktop.at("Profile/Application/KeyDisplayMode"), "Flats");
    setOn(desktop.at("ResetAll"), true);
    EXPECT_EQ(desktop.shown("NudgeSensitivity"), "High");
    EXPECT_EQ(desktop.shown("Profile/Application/KeyDisplayMode"), "Camelot");
}

// Each case builds a client from its configuration and checks the names that must exist and, just
// as important, those that must not.
TEST(PreferencesControl, TheConfigurationChoosesRampDownTimesAndTheMixerNode)
{
    struct Case
    {
        const char* label;
        Configuration configuration;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    // RampDownTimePerLayer replaces the single time with one per deck, up to NumberOfDecks, so
    // Deck5 is absent. RampDownTimePerDeck splits it into a left and a right time only together
    // with HasDeckLayers; with four decks and no layers the single time stays. In the mixer cases
    // the model name picks the node: two microphone attenuations, a single one, or no mixer node
    // for a model that is not handled. HeadphoneGain also exists in the first case, which sets no
    // HasMixer.
    const Case cases[] = {
        {"per layer",
         {{"RampDownTimePerLayer", "true"}, {"NumberOfDecks", "4"}},
         {"RampDownTime/Deck1", "RampDownTime/Deck4", "HeadphoneGain"},
         {"RampDownTime", "RampDownTime/Deck5", "MicAttenuation"}},
        {"per deck side",
         {{"RampDownTimePerDeck", "true"}, {"NumberOfDecks", "4"}, {"HasDeckLayers", "true"}},
         {"RampDownTime/DeckLeft", "RampDownTime/DeckRight"},
         {"RampDownTime"}},
        {"per deck of four",
         {{"RampDownTimePerDeck", "true"}, {"NumberOfDecks", "4"}},
         {"RampDownTime"},
         {"RampDownTime/DeckLeft"}},
        {"QN31",
         {{"Player", "true"}, {"HasMixer", "true"}, {"Name", "QN31"}},
         {"Mic1Attenuation", "Mic2Attenuation", "HeadphoneGain", "Player"},
         {"MicAttenuation"}},
        {"QM23",
         {{"Console", "true"}, {"HasMixer", "true"}, {"Name", "QM23"}},
         {"MicAttenuation", "MicTalkover", "LayerViewMode"},
         {"Mic1Attenuation", "PlayerJogColorA"}},
        {"other mixer model",
         {{"Console", "true"}, {"HasMixer", "true"}, {"Name", "QM25"}},
         {"Player"},
         {"HeadphoneGain", "FaderCurve", "MicAttenuation"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Client client(c.configuration);
        for (const char* name : c.present)
            EXPECT_TRUE(client.has(name)) << name;
        for (const char* name : c.absent)
            EXPECT_FALSE(client.has(name)) << name;
    }
}

TEST(PreferencesControl, StoredRampDownTimesSurviveARestartOnlyWhereTheDeviceStoresThem)
{
    QTemporaryDir folder;
    // Both settings run through the same steps, so the expected text of the last check is the one
    // difference: 7.0s with storing, 0.0s without.
    for (const char* store : {"true", "false"}) {
        SCOPED_TRACE(store);
        // A file per setting keeps the second pass from reading what the first one stored.
        const QString file = folder.filePath(QStringLiteral("state-%1.json").arg(store));
        {
            Client first(Configuration{{"StoreRampDownTime", store}});
            setUnnormalized(first.at("RampDownTime"), 7.0f);
            EXPECT_EQ(first.shown("RampDownTime"), "7.0s");
            ASSERT_TRUE(first.save(file));
        }
        Client second(Configuration{{"StoreRampDownTime", store}}, file);
        // Wrapping the literal makes this a comparison of text; two bare char pointers would
        // compare addresses.
        EXPECT_EQ(second.shown("RampDownTime"), QString(store == QLatin1String("true") ? "7.0s" : "0.0s"));
    }

    // A four-deck layered player keeps one per side, under names that hold a "/".
    const Configuration layered{{"StoreRampDownTime", "true"},
                                {"RampDownTimePerDeck", "true"},
                                {"NumberOfDecks", "4"},
                                {"HasDeckLayers", "true"}};
    const QString file = folder.filePath(QStringLiteral("layered.json"));
    {
        Client first(layered);
        // The sides get different times, so a swap of left and right would be seen.
        setUnnormalized(first.at("RampDownTime/DeckLeft"), 1.0f);
        setUnnormalized(first.at("RampDownTime/DeckRight"), 2.0f);
        ASSERT_TRUE(first.save(file));
    }
    // The second round reads a file that was written from restored values. This shows that names
    // with a "/" survive loading followed by saving, and not just the first save.
    for (int restart = 0; restart < 2; ++restart) {
        SCOPED_TRACE(restart);
        Client next(layered, file);
        EXPECT_EQ(next.shown("RampDownTime/DeckLeft"), "1.0s");
        EXPECT_EQ(next.shown("RampDownTime/DeckRight"), "2.0s");
        ASSERT_TRUE(next.save(file));
    }
}

// Colours flow from the profile through the selected player to the engine's decks: colour A goes
// to deck 1 and colour B to deck 2. Edits to players that are not selected stay in the profile.
TEST(PreferencesControl, APlayerLightsItsDecksWithTheSelectedPlayersColours)
{
    const QColor white(255, 255, 255);
    Client client(Configuration{{"Player", "true"}});
    StateMap& map = *client.map;
    // The decks start white, a colour the test gives to no player, so a change shows that a colour
    // was passed on.
    for (const char* deck : {"/Engine/Deck1/Color", "/Engine/Deck2/Color"})
        map.createProperty(QByteArray(deck), StateValue::makeColor(white), true);
    Property* deck1 = map.findProperty("/Engine/Deck1/Color").get();
    Property* deck2 = map.findProperty("/Engine/Deck2/Color").get();

    setColor(client.at("Profile/Application/PlayerColor3A"), QColor("#ff0000"));
    setColor(client.at("Profile/Application/PlayerColor3B"), QColor("#00ff00"));
    EXPECT_EQ(color(deck1), white) << "player 3 is not selected";
    selectText(client.at("Player"), "3");
    // The display counts from 1 and selectedPlayer() from 0, so "3" is index 2.
    EXPECT_EQ(client.preferences->device()->selectedPlayer(), 2);
    EXPECT_EQ(color(deck1), QColor("#ff0000"));
    EXPECT_EQ(color(deck2), QColor("#00ff00"));
    setColor(client.at("Profile/Application/PlayerColor3A"), QColor("#0000ff"));
    EXPECT_EQ(color(deck1), QColor("#0000ff")) << "the selected player's edits follow at once";
    // Player 1 is not selected, so its new colour must not reach the deck.
    setColor(client.at("Profile/Application/PlayerColor1A"), QColor("#123456"));
    EXPECT_EQ(color(deck1), QColor("#0000ff"));

    // The jog colour preference is the deck's colour, as the screen reads and writes it.
    vey::refptr<ColorTranslator> jogA = translatorCast<ColorTranslator>(client.at("PlayerJogColorA"));
    vey::refptr<ColorTranslator> jogB = translatorCast<ColorTranslator>(client.at("PlayerJogColorB"));
    // Stops here if either property has no colour translator, since both are used directly below.
    ASSERT_TRUE(jogA && jogB);
    jogA->setColor(QColor("#abcdef"));
    EXPECT_EQ(color(deck1), QColor("#abcdef"));
    // Writing side A left side B alone; it still reads the colour that deck 2 got from player 3.
    EXPECT_EQ(jogB->color(), QColor("#00ff00"));

    // On a console the colours without a letter belong to decks directly: PlayerColor4 lights deck
    // 4 without a player being selected.
    Client console(Configuration{{"Console", "true"}});
    console.map->createProperty(QByteArray("/Engine/Deck4/Color"), StateValue::makeColor(white), true);
    setColor(console.at("Profile/Application/PlayerColor4"), QColor("#ff00ff"));
    EXPECT_EQ(color(console.map->findProperty("/Engine/Deck4/Color").get()), QColor("#ff00ff"));
}

TEST(PreferencesControl, CoreDumpsAreAnExplicitChoiceOffByDefault)
{
    // The dumpable flag belongs to the whole process, so it is saved here and put back at the end
    // for the tests that follow.
    const int before = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    {
        // Set to 1 first, so the 0 read after construction can only come from the client.
        prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
        Client client(Configuration{{"Player", "true"}});
        EXPECT_FALSE(isOn(client.at("CoreDumpEnabled")));
        EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0) << "off from the start";
        setOn(client.at("CoreDumpEnabled"), true);
        EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);
        setOn(client.at("CoreDumpEnabled"), false);
        EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
    }
    // Runs after the inner scope has ended the client, so its teardown comes before the old flag
    // is restored.
    prctl(PR_SET_DUMPABLE, before, 0, 0, 0);
}

TEST(PreferencesControl, EachMixerModelResetsItsOwnMicrophoneSettings)
{
    struct Case
    {
        const char* model;
        std::vector<const char*> attenuations;
        const char* factory; // what each attenuation shows after the reset
        // Whether ResetAll also switches the main mix to the zone output Off.
        bool resetsZoneSend;
    };
    // The first model has two attenuations that return to -3 dB, and it resets the zone send. The
    // other two share a single attenuation that returns to 0dB, and they leave the zone send as it
    // was.
    const Case cases[] = {{"QN31", {"Mic1Attenuation", "Mic2Attenuation"}, "-3 dB", true},
                          {"QN32", {"MicAttenuation"}, "0dB", false},
                          {"QM23", {"MicAttenuation"}, "0dB", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        Client client(Configuration{{"Player", "true"}, {"HasMixer", "true"}, {"Name", c.model}});
        StateMap& map = *client.map;
        map.createProperty(QByteArray("/Engine/Mixer/Zone/SendMainMixToZoneOut"),
                           StateValue::makeTwoStateValue("Off", "On", false), true);
        Property* zone = map.findProperty("/Engine/Mixer/Zone/SendMainMixToZoneOut").get();
        // Switched On, away from its initial Off, so that a reset can be told from no action.
        setOn(zone, true);
        for (const char* name : c.attenuations) {
            // The loop covers both kinds of property by writing an index and then a level. The
            // check after it proves that the value has really left the factory setting.
            setSelectedIndex(client.at(name), 2);     // the list of QN32 and QM23
            setUnnormalized(client.at(name), -10.0f); // the level of QN31
            EXPECT_NE(client.shown(name), c.factory) << name;
        }
        setOn(client.at("SendMicBooth"), true);
        setOn(client.at("ResetAll"), true);
        for (const char* name : c.attenuations)
            EXPECT_EQ(client.shown(name), c.factory) << name;
        // The send ends Off exactly for the model that resets it, and stays On for the other two.
        EXPECT_EQ(isOn(zone), !c.resetsZoneSend);
        EXPECT_TRUE(isOn(client.at("SendMicBooth"))) << "the booth send is not reset";
    }
}

// A child node held past the tree's end (a screen's model, a pending collector pass) ends on its
// own later, without reaching back into the preference node that made it.
TEST(PreferencesControl, ChildNodesHeldPastTheTreeEndOnTheirOwn)
{
    // Declared outside the scope of the client, so this reference keeps the node alive when the
    // tree ends.
    vey::refptr<MixerPreferencesControl> mixer;
    {
        Client client;
        mixer = client.preferences->mixer();
        ASSERT_TRUE(mixer);
    }
    // The preference node itself may wait for the collector: let it end first.
    if (vey::GarbageCollection* collector = vey::GarbageCollection::instance())
        collector->processPending(false);
    // The node has been unlinked from its parent, so it holds no pointer to a preference node that
    // may be gone.
    EXPECT_EQ(mixer->parent(), nullptr);
    // Dropped explicitly, so the test's hold on the node ends here, after the tree, and its
    // destructor is exercised in that order.
    mixer.reset();
}
