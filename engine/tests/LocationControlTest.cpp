/*
 * Checks which folder locations end up as properties in the state map, where they point and which
 * folders are really made on disk. Two fixtures build a map, set the configuration name and any
 * stored paths, and then let LocationControl::createLocations fill in the rest, so whatever should
 * count as stored has to be in the map before that call. Locations does all of it in its
 * constructor, while Install leaves the last step to make() so that a test can first lay out
 * folders. The tests then read the properties back as text and compare them with temporary
 * folders.
 */
#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"

#include <engine/deck/controls/PropertyAccess.h>
#include <engine/preferences/LocationControl.h>

#include "core/statetree/StateValue.h"
#include "translators/MappingTranslators.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Locations
{
    explicit Locations(const QString& configuration, const QString& storedEffects = {})
    {
        registerMappingTranslators();
        // The configuration name has to be in the map before createLocations runs, because the set
        // of locations depends on it: QM25 gets no sampler or drum folders, VEYDJ does.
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

    // Members are destroyed in reverse order, so the control, the node and the map are released
    // before the temporary folders are deleted from disk.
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
        // The property alone is not enough: the data root started out empty, so the folder is
        // there only if createLocations made it.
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
    // Writing the path must update the flag by itself; nothing else is called before
    // MusicFolderFound is read.
    deckprops::setText(music, locations.data.path());
    EXPECT_TRUE(deckprops::isOn(found));
    deckprops::setText(music, locations.data.path() + "/missing");
    EXPECT_FALSE(deckprops::isOn(found));
    // An empty path needs its own check, because a QDir made from one stands for the working
    // directory, which exists.
    deckprops::setText(music, QString());
    EXPECT_FALSE(deckprops::isOn(found));
}

namespace {

using qm25test::MessageCapture;

// The locations made from a program folder four levels below a root that may hold the remap
// folder, with stored values given before the locations are made.
struct Install
{
    explicit Install(const QString& appData = {})
        : appDataRoot(appData.isEmpty() ? temp.filePath("data") : appData)
    {
        registerMappingTranslators();
        QDir().mkpath(program());
        QDir().mkpath(temp.filePath("data"));
    }
    QString program() const { return temp.filePath("root/opt/a/b/program"); }
    // Four levels up from root/opt/a/b/program is root, where the Apps folder lies. Without an
    // application object or a UserFileFolder property the last part is empty and the path ends in
    // a slash.
    QString remap() const
    {
        return temp.filePath("root/Apps/Tessel/AdditionalFiles/") +
               (qApp ? qApp->property("UserFileFolder").toString() : QString());
    }
    // Call this before make(), so that the value is already in the map when the locations are
    // created.
    void store(const char* key, const QString& value)
    {
        map->findProperty("/Client/Locations/" + QByteArray(key))->setState(StateValue::makeString(value));
    }
    void make()
    {
        map->findProperty("/Configuration/Name")->setState(StateValue::makeString("QM25"));
        root = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
        control = vey::makeRefcounted<LocationControl>(root.get(), map);
        control->setAppDataRoot(appDataRoot);
        control->createLocations(program());
    }
    QString at(const char* key) const
    {
        return deckprops::text(map->findProperty("/Client/Locations/" + QByteArray(key)).get());
    }

    // Has to be declared before appDataRoot, whose initializer calls temp.filePath: members are
    // initialized in the order of their declaration.
    QTemporaryDir temp;
    QString appDataRoot;
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<RefcountedStateNode> root;
    vey::refptr<LocationControl> control;
};

} // namespace

TEST(LocationControlTest, FoldersMissingBesideTheProgramAreFoundInTheRemapFolder)
{
    Install install;
    // Firmware exists only in the remap folder and AssignmentFiles only beside the program, so a
    // single run covers both places and must log exactly one message.
    QDir().mkpath(install.remap() + "/Firmware");
    QDir().mkpath(install.program() + "/AssignmentFiles");
    install.store("FirmwarePath", "/old/Firmware");
    install.store("UserProfilesLocation", "/kept/Profiles");
    MessageCapture log(MessageCapture::WithCategory, "vey.tessel.location.info=true");
    install.make();
    // remap() may end in a slash, which leaves a double slash before Firmware, so both sides are
    // cleaned before they are compared. The stored /old/Firmware must have been replaced.
    EXPECT_EQ(QDir::cleanPath(install.at("FirmwarePath")), QDir::cleanPath(install.remap() + "/Firmware"));
    EXPECT_EQ(install.at("AssignmentPath"), QDir(install.program()).filePath("AssignmentFiles"));
    EXPECT_EQ(log.count("Remapped:"), 1) << "found beside the program: no message";
    EXPECT_EQ(log.count("vey.tessel.location: Remapped:"), 1);
    EXPECT_EQ(install.at("UserProfilesLocation"), "/kept/Profiles") << "a stored profiles folder stays";
    EXPECT_FALSE(QDir(install.appDataRoot).exists("UserProfiles"));
}

TEST(LocationControlTest, TheProfilesFolderIsMadeOnceInTheDataFolderAndAFailureIsLogged)
{
    Install install;
    QDir(install.appDataRoot).mkdir("UserProfiles");
    {
        MessageCapture log;
        install.make();
        EXPECT_EQ(log.count("Could not create"), 0) << "an existing folder is taken as it is";
    }
    EXPECT_EQ(install.at("UserProfilesLocation"), QDir(install.appDataRoot).filePath("UserProfiles"));
    // Neither the program folder nor the remap folder holds Firmware here, yet the property still
    // gets a path.
    EXPECT_TRUE(install.at("FirmwarePath").endsWith("/Firmware")) << "recomputed, not stored";

    // A data folder that cannot hold folders: the location names the data folder itself.
    QTemporaryDir temp;
    const QString blocked = temp.filePath("not-a-folder");
    // A regular file stands where the data folder should be, so making UserProfiles below it fails
    // whatever rights the user has.
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    Install failing(blocked);
    MessageCapture log;
    failing.make();
    EXPECT_EQ(log.count(QStringLiteral("Could not create %1/UserProfiles!").arg(blocked)), 1);
    EXPECT_EQ(failing.at("UserProfilesLocation"), blocked);
}
