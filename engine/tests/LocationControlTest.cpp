#include "StateTreeTestSupport.h"

#include <deck/controls/PropertyAccess.h>
#include <preferences/LocationControl.h>

#include "statetree/StateValue.h"
#include "translators/MappingTranslators.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Locations
{
    explicit Locations(const QString& configuration, const QString& storedEffects = {})
    {
        registerMappingTranslators();
        map->findProperty("/Configuration/Name")->setState(StateValue::makeString(configuration));
        if (!storedEffects.isEmpty())
            map->findProperty("/Client/Locations/EffectsPath")
                ->setState(StateValue::makeString(storedEffects));
        root = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
        control = vey::makeRefcounted<LocationControl>(root.get(), map);
        control->setAppDataRoot(data.path());
        control->createLocations(program.path());
    }
    bool has(const char* key) const { return map->hasProperty("/Client/Locations/" + QByteArray(key)); }
    QString at(const char* key) const
    {
        return deckprops::text(map->findProperty("/Client/Locations/" + QByteArray(key)).get());
    }

    QTemporaryDir data, program;
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<RefcountedStateNode> root;
    vey::refptr<LocationControl> control;
};

} // namespace

TEST(LocationControlTest, SamplerAndDrumFoldersExistOnlyWithoutDeviceHardware)
{
    Locations device("QM25");
    for (const char* key : {"SamplerSetsPath", "DrumDecksPath", "ImportedAudioPath", "RiserPresetPath"})
        EXPECT_FALSE(device.has(key)) << key;
    EXPECT_TRUE(device.has("UserProfilesLocation"));

    Locations desktop("VEYDJ", "/kept/Effects");
    const QDir data(desktop.data.path());
    for (const auto& [key, folder] :
         std::vector<std::pair<const char*, QString>>{{"SamplerSetsPath", "SamplerSets"},
                                                      {"DrumDecksPath", "DrumDecks"},
                                                      {"ImportedAudioPath", "ImportedAudio"},
                                                      {"SampleMetaDataPath", "SampleMetaData"},
                                                      {"RenderedDrumLoopsPath", "RenderedDrumLoops"},
                                                      {"SessionRecordingPath", "Sessions"},
                                                      {"RenderedLoopsLocation", "Loops"},
                                                      {"UserAssignmentPath", "UserAssignmentFiles"}}) {
        EXPECT_EQ(desktop.at(key), data.filePath(folder)) << key;
        EXPECT_TRUE(data.exists(folder)) << key;
    }
    // Found, not made: expected beside the program.
    EXPECT_EQ(desktop.at("TransitionsPath"), QDir(desktop.program.path()).filePath("Transitions"));
    EXPECT_FALSE(data.exists("Transitions"));
    // A stored folder stays.
    EXPECT_EQ(desktop.at("EffectsPath"), "/kept/Effects");
}

TEST(LocationControlTest, TheMusicFolderIsFoundOnlyWhereItExists)
{
    Locations locations("QM25");
    Property* music = locations.map->findProperty("/Client/Locations/MusicPath").get();
    Property* found = locations.map->findProperty("/Client/Locations/MusicFolderFound").get();
    deckprops::setText(music, locations.data.path());
    EXPECT_TRUE(deckprops::isOn(found));
    deckprops::setText(music, locations.data.path() + "/missing");
    EXPECT_FALSE(deckprops::isOn(found));
    deckprops::setText(music, QString());
    EXPECT_FALSE(deckprops::isOn(found));
}
