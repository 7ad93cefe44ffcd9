// User profiles as the profile screen drives them: the profile list and its commands over a
// profiles folder and a drive made of temporary folders, the profile file written and read
// back, and files that are not profiles.

#include "core/tests/StateTreeTestSupport.h"

#include <engine/deck/controls/PropertyAccess.h>
#include <engine/preferences/PreferencesControl.h>
#include <engine/preferences/ProfilePreferencesControl.h>
#include <engine/preferences/ProfilesControl.h>
#include <engine/root/TesselTimer.h>

#include "core/statetree/ChildListTranslator.h"
#include "core/statetree/StateDeSerializer.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "translators/MappingTranslators.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtCore/private/qabstractfileengine_p.h>

#include <gtest/gtest.h>

using namespace deckprops;

namespace {

// The drive in use is known by these two properties, its path and its display name. The tests plug
// in a drive by writing them.
const char* const DevicePath = "/Client/Librarian/DevicesController/CurrentDevice";
const char* const DeviceNamePath = "/Client/Librarian/DevicesController/CurrentDeviceName";

// A profile screen without the screen: the tests press its commands and read its list through
// properties, while files go to temporary folders. It also stands in for the parts of the client
// that own the device, location and GUI properties.
struct Profiles
{
    explicit Profiles(bool fillOnDeviceChange = false, QString profilesFolder = {})
    {
        registerMappingTranslators();
        // Tests for null and not for empty: a folder that was left out becomes one below the
        // temporary folder, while a given path is used as it is. The default folder is not created
        // here; the first test expects the control to do that.
        if (profilesFolder.isNull())
            profilesFolder = temp.filePath("AppData/UserProfiles");
        // The properties from here to the GUI triggers do not come from the preference tree, so
        // they are made by hand before the tree is built.
        map->createProperty(QByteArray("/Client/Locations/UserProfilesLocation"),
                            StateValue::makeString(profilesFolder), true);
        // An empty path and name mean that no drive is plugged in.
        map->createProperty(QByteArray(DevicePath), StateValue::makeString(""), true);
        map->createProperty(QByteArray(DeviceNamePath), StateValue::makeString(""), true);
        map->createProperty(QByteArray("/GUI/AskToLoadProfile"),
                            StateValue::makeActionTriggerValue("Idle", "Trigger"), true);
        // The spelling is part of the path and has to match the lookups elsewhere.
        map->createProperty(QByteArray("/GUI/FinshedLoadingProfile"), StateValue::makeEmptyActionTrigger(),
                            true);
        // Has to be set before the tree is built, like the rest of the configuration.
        if (fillOnDeviceChange)
            map->findProperty("/Configuration/FillProfileOnDeviceChange")
                ->setState(StateValue::makeString("true"));
        timer = vey::makeRefcounted<TesselTimer>(map);
        client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
        preferences = vey::makeRefcounted<PreferencesControl>(client.get(), map, timer);
        control = preferences->profiles();
        folder = QDir(profilesFolder);
    }
    // Detaches while the map, the timer and the temporary folders are still there.
    ~Profiles() { preferences->detach(true); }

    Property* at(const char* name) const
    {
        return map->findProperty(QByteArray("/Client/Preferences/Profile/") + name).get();
    }
    // A command is an On/Off property. Most of the tests then check that it has switched itself
    // Off again, ready for the next press.
    void press(const char* name) { setOn(at(name), true); }
    QStringList list() const { return entries(at("ProfileList")); }
    // Position 0 belongs to the drive; stored profiles follow from 1.
    int selected() const { return selectedIndex(at("ProfileList")); }
    void select(int index) { setSelectedIndex(at("ProfileList"), index); }

    // A drive with a library folder, plugged in as the current device.
    QString plugDrive(const QString& name)
    {
        // The drive is an ordinary folder inside the temporary one. A folder that exists already
        // is kept along with its files, so a test can put a profile there before plugging the
        // drive in.
        const QString drive = temp.filePath(name);
        QDir().mkpath(drive + "/Halcyon Library");
        setText(map->findProperty(DevicePath).get(), drive);
        setText(map->findProperty(DeviceNamePath).get(), name);
        return drive;
    }
    // A stored profile whose "SyncMode" selects the given entry.
    void storeProfile(const QString& file, int syncMode)
    {
        // Uses a second, complete tree with a map and a profiles folder of its own, so writing the
        // file changes neither the settings nor the list of the fixture under test.
        Profiles writer(false, temp.filePath("scratch"));
        setSelectedIndex(writer.at("User/SyncMode"), syncMode);
        // A fatal check needs a function that returns void, and it leaves just this helper. The
        // calling test goes on.
        ASSERT_TRUE(writer.control->user()->saveToFile(file));
    }
    // Takes the plain profile name, without the drive's name that the list adds in brackets.
    QString profileFile(const QString& name) const { return folder.filePath(name + ".profile"); }

    // Declared before the rest, so the folder is deleted last, after the nodes that may still use
    // its files are gone.
    QTemporaryDir temp;
    QDir folder;
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<TesselTimer> timer;
    vey::refptr<RefcountedStateNode> client;
    vey::refptr<PreferencesControl> preferences;
    vey::refptr<ProfilesControl> control;
};

// Replaces the content of an existing file. The file is closed, and so flushed, when the local
// object ends.
void writeFile(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QString storedName(const QString& file)
{
    // A missing level turns into an empty object on the way down. An empty result can therefore
    // mean an empty stored name or no name at all.
    return readJsonObjectFile(file)["data"]
        .toObject()["User"]
        .toObject()["children"]
        .toObject()["Name"]
        .toObject()["string"]
        .toString();
}

} // namespace

TEST(ProfilesControl, AFreshStartListsOnlyTheEmptyDeviceEntry)
{
    Profiles profiles;
    // Without a drive its entry is still there, with an empty text.
    EXPECT_EQ(profiles.list(), QStringList{QString()});
    EXPECT_EQ(profiles.selected(), 0);
    EXPECT_TRUE(profiles.control->currentProfileName().isEmpty());
    EXPECT_TRUE(profiles.folder.exists()) << "the profiles folder is made on first use";
    // Entry 2 is not the default 1, so loading or resetting anything on the selection below would
    // show.
    setSelectedIndex(profiles.at("User/SyncMode"), 2);
    profiles.select(0);
    EXPECT_EQ(selectedIndex(profiles.at("User/SyncMode")), 2) << "selecting the empty entry loads nothing";
    EXPECT_TRUE(profiles.control->deviceProfilePath().isEmpty());
}

// One long sequence on purpose: the names that are free or taken at each step come from the steps
// before it.
TEST(ProfilesControl, NewCopyAndRenameMakeTheFilesTheScreenShows)
{
    Profiles profiles;
    const QString drive = profiles.plugDrive("Stick");
    // The drive's profile has a fixed file name inside the library folder, whatever the drive is
    // called.
    EXPECT_EQ(profiles.control->deviceProfilePath(), drive + "/Halcyon Library/user.profile");
    // Occupies "My Profile" and "My Profile 1", so the next new profile has to become "My Profile
    // 2". The content "{}" also allows a later check that the file was replaced.
    writeFile(profiles.profileFile("My Profile"), "{}");
    writeFile(profiles.profileFile("My Profile 1"), "{}");

    // Moved off the default, so that the reset done by New can be seen.
    setSelectedIndex(profiles.at("User/SyncMode"), 2);
    profiles.press("New");
    EXPECT_EQ(profiles.control->currentProfileName(), "My Profile 2");
    EXPECT_TRUE(QFile::exists(profiles.profileFile("My Profile 2")));
    // The file is written before the new name reaches the node, so the stored name is still empty
    // at this point.
    EXPECT_EQ(storedName(profiles.profileFile("My Profile 2")), "") << "reset before it is named";
    EXPECT_EQ(selectedIndex(profiles.at("User/SyncMode")), 1) << "a new profile starts from the defaults";
    // The selected profile carries the drive's name in brackets in the list, while
    // currentProfileName() gives the bare name.
    EXPECT_EQ(profiles.list().value(profiles.selected()), "My Profile 2 (Stick)");
    // Creating a profile leads straight into renaming it: Rename stays On while New returns to
    // Off.
    EXPECT_TRUE(isOn(profiles.at("Rename")));
    EXPECT_FALSE(isOn(profiles.at("New")));
    EXPECT_TRUE(editable(profiles.at("Delete")));
    EXPECT_EQ(text(profiles.at("EditProfileName")), "My Profile 2");

    // Renamed onto the device's name: the next free number instead.
    setText(profiles.at("EditProfileName"), "Stick");
    // "Stick" is the name of the drive's own entry, so the profile moves on to "Stick 1". The edit
    // field is corrected to the name that was really used.
    EXPECT_EQ(text(profiles.at("EditProfileName")), "Stick 1");
    EXPECT_EQ(profiles.control->currentProfileName(), "Stick 1");
    EXPECT_TRUE(QFile::exists(profiles.profileFile("Stick 1")));
    EXPECT_FALSE(QFile::exists(profiles.profileFile("My Profile 2")));
    EXPECT_EQ(text(profiles.at("User/Name")), "Stick 1");

    // Renamed onto an existing profile: that file is replaced (kept as the player does it).
    setText(profiles.at("EditProfileName"), "My Profile (Stick)");
    // The bracketed drive name is removed before the name is used, so the file is "My Profile" and
    // not "My Profile (Stick)".
    EXPECT_EQ(profiles.control->currentProfileName(), "My Profile");
    EXPECT_FALSE(QFile::exists(profiles.profileFile("Stick 1")));
    // The file held "{}" before, so any content proves that the renamed profile has taken its
    // place.
    EXPECT_NE(readJsonObjectFile(profiles.profileFile("My Profile")), QJsonObject()) << "the renamed file";
    // The replaced profile is not listed twice. The renamed one stands last, so the list is not in
    // alphabetical order.
    EXPECT_EQ(profiles.list(), (QStringList{"Stick", "My Profile 1", "My Profile (Stick)"}));

    // Copy of a numbered profile takes the first free number of its base.
    profiles.press("Copy");
    // "My Profile" and "My Profile 1" are taken, and 2 became free again when that profile was
    // renamed above.
    EXPECT_EQ(profiles.control->currentProfileName(), "My Profile 2");
    EXPECT_FALSE(isOn(profiles.at("Copy")));

    // Copy of the device entry: the device's name and a number.
    profiles.select(0);
    EXPECT_EQ(profiles.control->currentProfileName(), "Stick");
    // The drive's entry cannot be deleted, and Delete shows this by not being editable.
    EXPECT_FALSE(editable(profiles.at("Delete")));
    profiles.press("Copy");
    // "Stick 1" is free again, because the profile that had this name was renamed to "My Profile".
    EXPECT_EQ(profiles.control->currentProfileName(), "Stick 1");
    EXPECT_TRUE(QFile::exists(profiles.profileFile("Stick 1")));
}

// A profile's name becomes its file name, so a separator or a dot name could lead out of the
// profiles folder. Such a name has to leave both the profile and the folder as they were.
TEST(ProfilesControl, NamesThatCannotBeFilesAreRefused)
{
    Profiles profiles;
    profiles.press("New");
    ASSERT_EQ(profiles.control->currentProfileName(), "My Profile");
    // The file list from before is compared after each attempt, which covers both a new file and a
    // lost one.
    const QStringList before = profiles.folder.entryList(QDir::Files);
    for (const QString& name : {QString("a/b"), QString("."), QString(".."), QString("../escape")}) {
        SCOPED_TRACE(name.toStdString());
        setText(profiles.at("EditProfileName"), name);
        EXPECT_EQ(profiles.control->currentProfileName(), "My Profile");
        EXPECT_EQ(text(profiles.at("EditProfileName")), "My Profile") << "the field shows the kept name";
        EXPECT_EQ(profiles.folder.entryList(QDir::Files), before);
    }
    // The profiles folder is AppData/UserProfiles, so "../escape" would have ended up here, one
    // level above it.
    EXPECT_FALSE(QFile::exists(profiles.temp.filePath("AppData/escape.profile")));
    // NUL characters are dropped, not written into a file name.
    setText(profiles.at("EditProfileName"), QString("Gig") + QChar(0) + "Night");
    EXPECT_EQ(acceptedProfileName(QString("Gig") + QChar(0) + "Night"), "GigNight");
    // An empty name comes back empty, so callers of this function have to deal with that result
    // themselves.
    EXPECT_EQ(acceptedProfileName(""), "");
}

// Covers the two sides of Delete: a stored profile goes and a neighbour is selected, while the
// drive's entry stays.
TEST(ProfilesControl, DeleteSelectsTheNeighbourAndLeavesTheDeviceEntry)
{
    Profiles profiles;
    profiles.plugDrive("Stick");
    profiles.press("New"); // My Profile; the device entry was saved to the drive before
    // Stored after New, because New saves the drive's entry first and would have overwritten this
    // file.
    profiles.storeProfile(profiles.control->deviceProfilePath(), 2);
    ASSERT_EQ(profiles.list().size(), 2);

    profiles.press("Delete");
    EXPECT_FALSE(QFile::exists(profiles.profileFile("My Profile")));
    // With i = 1 and n = 2 this is min(max(0, 1), 0) = 0, which is the drive's entry.
    EXPECT_EQ(profiles.selected(), 0) << "min(max(i - 1, 1), n - 2) of the list [device, My Profile]";
    EXPECT_EQ(profiles.control->currentProfileName(), "Stick");
    EXPECT_EQ(selectedIndex(profiles.at("User/SyncMode")), 2) << "the drive's profile is loaded";
    EXPECT_FALSE(isOn(profiles.at("Delete")));

    const QStringList files = profiles.folder.entryList(QDir::Files);
    // The drive's entry is selected now, so this press has to end without touching a file, though
    // the command still returns to Off.
    profiles.press("Delete");
    EXPECT_FALSE(isOn(profiles.at("Delete"))) << "the device entry is never deleted";
    EXPECT_EQ(profiles.folder.entryList(QDir::Files), files);
    EXPECT_TRUE(QFile::exists(profiles.control->deviceProfilePath()));
}

// The same steps run with and without FillProfileOnDeviceChange, and the setting decides whether
// the drive's profile or the current one wins.
TEST(ProfilesControl, PluggingADriveLoadsItsProfileUnlessTheDeviceFillsIt)
{
    for (const bool fill : {false, true}) {
        SCOPED_TRACE(fill);
        Profiles profiles(fill);
        // The same path that plugDrive() builds from the name. The folder and its profile are made
        // beforehand, since the profile is loaded at the moment the drive appears.
        const QString drive = profiles.temp.filePath("Stick");
        QDir().mkpath(drive + "/Halcyon Library");
        profiles.storeProfile(drive + "/Halcyon Library/user.profile", 0);
        // Selects "My Profile" with the default SyncMode 1. The drive holds 0, so the value tells
        // which profile is in force afterwards.
        profiles.press("New");
        profiles.plugDrive("Stick");
        if (!fill) {
            EXPECT_EQ(profiles.selected(), 0);
            EXPECT_EQ(profiles.list().value(0), "Stick");
            EXPECT_EQ(profiles.control->currentProfileName(), "Stick");
            EXPECT_EQ(selectedIndex(profiles.at("User/SyncMode")), 0);
        } else {
            // With filling on, plugging in the drive leaves both the selection and the settings
            // alone.
            EXPECT_EQ(profiles.control->currentProfileName(), "My Profile");
            EXPECT_EQ(selectedIndex(profiles.at("User/SyncMode")), 1);
        }
    }

    // A drive without a profile: the device entry starts from the defaults.
    Profiles bare;
    // Moved off the default first; otherwise a missing reset would go unnoticed.
    setSelectedIndex(bare.at("User/SyncMode"), 2);
    bare.plugDrive("Empty");
    EXPECT_EQ(bare.control->currentProfileName(), "Empty");
    EXPECT_EQ(selectedIndex(bare.at("User/SyncMode")), 1);
}

// The same request has three outcomes: without a drive nothing is reported, a drive without a
// profile reports that loading is finished, and a drive with a profile opens the dialog.
TEST(ProfilesControl, TheScreenIsAskedToLoadOnlyWhenTheDriveHasAProfile)
{
    Profiles profiles;
    Property* ask = profiles.map->findProperty("/GUI/AskToLoadProfile").get();
    Property* finished = profiles.map->findProperty("/GUI/FinshedLoadingProfile").get();
    setOn(ask, true);
    // The request switches itself Off even when there is nothing to do, so it can be made again.
    EXPECT_FALSE(isOn(ask));
    EXPECT_FALSE(isOn(finished)) << "no drive: nothing to say";

    profiles.plugDrive("Stick");
    setOn(ask, true);
    EXPECT_TRUE(isOn(finished));
    EXPECT_FALSE(isOn(profiles.at("ShowLoadDialog")));
    // The profile appears on the drive after it was plugged in, so the control has to look for the
    // file at each request and not just once.
    profiles.storeProfile(profiles.control->deviceProfilePath(), 0);
    setOn(ask, true);
    EXPECT_TRUE(isOn(profiles.at("ShowLoadDialog")));
    EXPECT_FALSE(isOn(ask));
}

TEST(ProfilesControl, QuitAndTheSaveCommandsKeepTheProfileInItsFileAndOnTheDrive)
{
    Profiles profiles;
    const QString drive = profiles.plugDrive("Stick");
    profiles.press("New");
    setSelectedIndex(profiles.at("User/SyncMode"), 2);
    // Called directly in place of a real quit. It has to write both places: the profile's own file
    // and the copy on the drive.
    profiles.control->onAboutToQuit();
    EXPECT_EQ(storedName(profiles.profileFile("My Profile")), "My Profile");
    EXPECT_TRUE(QFile::exists(drive + "/Halcyon Library/user.profile"));

    // The settings in force go to the drive and come back from it.
    setSelectedIndex(profiles.at("Application/SyncMode"), 0);
    profiles.press("SaveApplicationProfile");
    EXPECT_FALSE(isOn(profiles.at("SaveApplicationProfile")));
    // Changed between saving and loading, so the 0 read below must have come from the drive's
    // file.
    setSelectedIndex(profiles.at("Application/SyncMode"), 2);
    profiles.press("LoadApplicationProfile");
    EXPECT_EQ(selectedIndex(profiles.at("Application/SyncMode")), 0);
    EXPECT_FALSE(isOn(profiles.at("LoadApplicationProfile")));
}

namespace {

// The working folder of the player for one case: a folder of the case's own.
struct WorkingFolder
{
    // The working folder belongs to the whole process. The old one is remembered in the
    // initialiser, before the body changes it, and the new folder is created first because
    // switching to a missing one fails.
    explicit WorkingFolder(const QString& folder) : previous(QDir::currentPath())
    {
        QDir().mkpath(folder);
        QDir::setCurrent(folder);
    }
    // Puts the old folder back even when a fatal check leaves the test early.
    ~WorkingFolder() { QDir::setCurrent(previous); }
    QString previous;
};

// Every command that writes or reads the drive's profile, and the quit.
void useTheDriveProfile(Profiles& profiles)
{
    // Selects the drive's entry first, so that saving the current profile is aimed at the drive
    // and not at a file in the profiles folder.
    profiles.select(0);
    profiles.press("SaveCurrentProfile");
    profiles.press("SaveApplicationProfile");
    profiles.press("LoadApplicationProfile");
    setOn(profiles.map->findProperty("/GUI/AskToLoadProfile").get(), true);
    profiles.control->onAboutToQuit();
}

} // namespace

// Another player's drive, a drive that went and a relative path are not local drives: no file
// is made for them, in the working folder or anywhere else.
TEST(ProfilesControl, ADriveThatIsNotMountedHereGetsNoLocalProfileFile)
{
    Profiles profiles;
    // Declared after the fixture and so ended before it: the process leaves this folder before the
    // temporary folder is deleted.
    const WorkingFolder working(profiles.temp.filePath("working"));
    // A path that is not created at all, standing for a drive that was removed.
    const QString gone = profiles.temp.filePath("gone");
    // The first three are spellings of another player's drive. The last is a relative path, which
    // would be resolved against the working folder, and that is why the folder is checked for new
    // entries.
    for (const QString& drive : {QString("net://0011aa/PARTY STICK"), QString("net:/0011aa/PARTY STICK"),
                                 QString("/net:/0011aa/PARTY STICK"), gone, QString("Stick")}) {
        SCOPED_TRACE(drive.toStdString());
        setText(profiles.map->findProperty(DevicePath).get(), drive);
        setText(profiles.map->findProperty(DeviceNamePath).get(), "PARTY STICK");
        // An empty path is how the control says that there is no drive profile; saveToFile()
        // refuses an empty path.
        EXPECT_TRUE(profiles.control->deviceProfilePath().isEmpty());
        useTheDriveProfile(profiles);
        EXPECT_EQ(QDir(profiles.temp.filePath("working")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList());
        // The path of the removed drive must not be created again by a save.
        EXPECT_FALSE(QFileInfo::exists(gone));
    }
}

namespace {

// Stands for the network file layer: another player's files ("net://<player>/..." and
// "/net:/<player>/...") served from a folder of the case, for reading only.
class SharedDrives : public QAbstractFileEngineHandler
{
public:
    // Constructing a handler registers it with Qt and destroying it removes it. While the object
    // lives, file access by name in the whole process is offered to it first.
    explicit SharedDrives(QString root) : m_root(std::move(root)) {}

    // Returning null passes the name on to Qt's ordinary file handling, so local files are not
    // affected. A returned engine belongs to the caller.
    QAbstractFileEngine* create(const QString& fileName) const override
    {
        for (const QLatin1String prefix : {QLatin1String("net://"), QLatin1String("/net:/")}) {
            if (fileName.startsWith(prefix))
                return new Engine(fileName, m_root + QLatin1Char('/') + fileName.mid(prefix.size()));
        }
        return nullptr;
    }

private:
    class Engine : public QAbstractFileEngine
    {
    public:
        // The name is kept as asked for, and the file behind it is local. The local path has
        // neither prefix, so opening it does not come back to this handler.
        Engine(QString name, const QString& local) : m_name(std::move(name)), m_file(local) {}
        bool open(QIODevice::OpenMode mode) override
        {
            // Refuses writing of any kind: ReadWrite contains the WriteOnly bit as well, so it
            // fails the same test.
            return !(mode & QIODevice::WriteOnly) && m_file.open(mode);
        }
        bool close() override
        {
            m_file.close();
            return true;
        }
        // Asks by path, so the size is known before the file is opened.
        qint64 size() const override { return QFileInfo(m_file.fileName()).size(); }
        qint64 pos() const override { return m_file.pos(); }
        bool seek(qint64 offset) override { return m_file.seek(offset); }
        qint64 read(char* data, qint64 length) override { return m_file.read(data, length); }
        // Creating folders fails too, so a save cannot prepare its target folder on the other
        // player.
        bool mkdir(const QString&, bool) const override { return false; }
        // Reports read permissions and no write permission. A missing file has no flags and so
        // does not exist for Qt. The mask limits the answer to what the caller asked about.
        FileFlags fileFlags(FileFlags type) const override
        {
            const QFileInfo info(m_file.fileName());
            FileFlags flags;
            if (info.exists())
                flags |= ExistsFlag | ReadOwnerPerm | ReadUserPerm | (info.isDir() ? DirectoryType : FileType);
            return flags & type;
        }
        // Gives the shared name for each kind of name requested, so the local path behind it does
        // not show.
        QString fileName(FileName) const override { return m_name; }
        void setFileName(const QString& file) override { m_name = file; }

    private:
        QString m_name;
        QFile m_file;
    };

    QString m_root;
};

} // namespace

// Reading goes through the handler above, while the test itself looks at the same file by its
// local path. This lets it compare the bytes before and after.
TEST(ProfilesControl, AnotherPlayersDriveIsReadThroughFileSharingAndNeverWritten)
{
    Profiles profiles;
    const WorkingFolder working(profiles.temp.filePath("working"));
    const SharedDrives drives(profiles.temp.filePath("peers"));
    const QString onThePeer = profiles.temp.filePath("peers/0011aa/PARTY STICK/Halcyon Library/user.profile");
    QDir().mkpath(QFileInfo(onThePeer).path());
    // Written by the local path, as the other player would do it on its own drive; through the
    // shared name this would fail.
    profiles.storeProfile(onThePeer, 2);
    QFile stored(onThePeer);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray bytes = stored.readAll();
    stored.close();

    // Plugged in as the current device: its profile is loaded, and offered to the screen.
    setText(profiles.map->findProperty(DevicePath).get(), "net:/0011aa/PARTY STICK");
    setText(profiles.map->findProperty(DeviceNamePath).get(), "PARTY STICK");
    // The device path came with one slash after "net:" and is turned into the form with two, which
    // the file layer serves.
    EXPECT_EQ(profiles.control->deviceProfilePath(), "net://0011aa/PARTY STICK/Halcyon Library/user.profile");
    EXPECT_EQ(profiles.control->currentProfileName(), "PARTY STICK");
    // Entry 2 is not the default, so it must have been read from the other player's file.
    EXPECT_EQ(selectedIndex(profiles.at("User/SyncMode")), 2);
    setOn(profiles.map->findProperty("/GUI/AskToLoadProfile").get(), true);
    EXPECT_TRUE(isOn(profiles.at("ShowLoadDialog")));
    setSelectedIndex(profiles.at("Application/SyncMode"), 0);
    profiles.press("LoadApplicationProfile");
    EXPECT_EQ(selectedIndex(profiles.at("Application/SyncMode")), 2);

    // Makes the settings differ from the stored profile; a save that got through would then change
    // the bytes.
    setSelectedIndex(profiles.at("User/SyncMode"), 0);
    useTheDriveProfile(profiles);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), bytes) << "the other player's drive is never written";
    // The refused saves must not fall back to a local file either.
    EXPECT_EQ(QDir(profiles.temp.filePath("working")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList());
}

TEST(ProfilesControl, WithoutAProfilesFolderCommandsGoOnAndWriteNothing)
{
    QTemporaryDir temp;
    // A plain file stands where a parent folder would be needed, so the profiles folder cannot be
    // created, whatever rights the test runs with.
    const QString blocker = temp.filePath("file");
    writeFile(blocker, "not a folder");
    Profiles profiles(false, blocker + "/UserProfiles");
    EXPECT_EQ(profiles.list(), QStringList{QString()});
    profiles.press("New");
    profiles.press("Copy");
    profiles.press("SaveCurrentProfile");
    // The commands finish and return to Off although nothing could be written, so the screen is
    // not left with a pressed button.
    EXPECT_FALSE(isOn(profiles.at("New")));
    EXPECT_FALSE(isOn(profiles.at("Copy")));
    EXPECT_FALSE(isOn(profiles.at("SaveCurrentProfile")));
    // The blocking file is still the one entry in the folder.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"file"});
}

TEST(ProfileFile, SavedValuesComeBackIntoEitherNode)
{
    Profiles profiles;
    // The folder "saved" does not exist yet, so saving has to create it.
    const QString file = profiles.temp.filePath("saved/set.profile");
    ProfilePreferencesControl* application = profiles.control->application().get();
    selectText(profiles.at("Application/KeyDisplayMode"), "Open Key");
    setColor(profiles.at("Application/PlayerColor2B"), QColor("#112233"));
    setUnnormalized(profiles.at("Application/TrackEndWarningTime"), 45.0f);
    ASSERT_TRUE(application->saveToFile(file));

    const QJsonObject document = readJsonObjectFile(file);
    // keys() returns the names sorted, so this comparison does not depend on the order in which
    // they were written.
    EXPECT_EQ(document.keys(), (QStringList{"data", "info"}));
    EXPECT_EQ(document["info"].toObject(), (QJsonObject{{"version", ""}}));
    // The subtree is named "User" even though the Application node was saved. This common name is
    // what lets a file be loaded into either node.
    EXPECT_EQ(document["data"].toObject().keys(), QStringList{"User"});
    const QJsonArray order = document["data"].toObject()["User"].toObject()["childorder"].toArray();
    EXPECT_TRUE(order.contains(QJsonValue("KeyDisplayMode")));
    // The steppers are commands and not settings, so they are left out of the file.
    EXPECT_FALSE(order.contains(QJsonValue("IncrementTrackEndWarningTime")));
    EXPECT_EQ(text(profiles.at("User/KeyDisplayMode")), text(profiles.at("Application/KeyDisplayMode")))
        << "saving the settings in force copies them into the User node first";

    // Clears the saved values from the node, so the checks after loading see what the file brought
    // back.
    application->resetToDefaults();
    EXPECT_EQ(displayText(profiles.at("Application/KeyDisplayMode")), "Camelot");
    ASSERT_TRUE(loadProfileSubtree(application, file));
    EXPECT_EQ(displayText(profiles.at("Application/KeyDisplayMode")), "Open Key");
    EXPECT_EQ(color(profiles.at("Application/PlayerColor2B")), QColor("#112233"));
    EXPECT_FLOAT_EQ(unnormalized(profiles.at("Application/TrackEndWarningTime")), 45.0f);

    // An empty path writes nothing and copies nothing.
    selectText(profiles.at("Application/KeyDisplayMode"), "Flats");
    EXPECT_FALSE(application->saveToFile(QString()));
    // Still the choice from the first save: "Flats" was not copied, because the path is checked
    // before the User node is touched.
    EXPECT_EQ(displayText(profiles.at("User/KeyDisplayMode")), "Open Key");
}

TEST(ProfileFile, ResetKeepsWhatIsNotPartOfAProfile)
{
    Profiles profiles;
    ProfilePreferencesControl* user = profiles.control->user().get();
    user->setProfileName("Gig");
    setColor(profiles.at("User/PlayerColor2B"), QColor("#000000"));
    setColor(profiles.at("User/PlayerColor3"), QColor("#000000"));
    setOn(profiles.at("User/ColorizeKey"), false);
    setOn(profiles.at("User/RemoteStartStop"), false);
    user->resetToDefaults();
    // The name is cleared as well, which is why a new profile has to be named after its reset.
    EXPECT_EQ(text(profiles.at("User/Name")), "");
    EXPECT_EQ(color(profiles.at("User/PlayerColor2B")), QColor("#02c63e"));
    EXPECT_EQ(color(profiles.at("User/PlayerColor3")), QColor("#02c63e"));
    // ColorizeKey and RemoteStartStop start On in a fresh profile. They stay Off here, so the
    // reset passes over them.
    EXPECT_FALSE(isOn(profiles.at("User/ColorizeKey")));
    EXPECT_FALSE(isOn(profiles.at("User/RemoteStartStop")));
}

TEST(ProfileFile, AChoiceCopiedIntoAShorterListKeepsItsMeaning)
{
    // A node whose grid list starts with "Off" hands "1" over as "1", not as the fifth entry.
    registerMappingTranslators();
    // Built by hand, because the fixture has no way to set this key before its tree is made.
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    map->findProperty("/Configuration/QuantizeIncludesOffState")->setState(StateValue::makeString("true"));
    auto timer = vey::makeRefcounted<TesselTimer>(map);
    auto client = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Client", map);
    auto preferences = vey::makeRefcounted<PreferencesControl>(client.get(), map, timer);
    Property* application = map->findProperty("/Client/Preferences/Profile/Application/QuantizeToGrid").get();
    Property* user = map->findProperty("/Client/Preferences/Profile/User/QuantizeToGrid").get();
    // "1" is index 4 in this list of six. In the User list of five, index 4 is "4", so copying the
    // index would change the meaning; the copy has to go by the text.
    ASSERT_EQ(displayText(application), "1");
    selectText(user, "1/8");
    preferences->profiles()->application()->copyToUserProfile();
    EXPECT_EQ(displayText(user), "1");
    preferences->detach(true);
}

TEST(ProfileFile, WhatIsNotAProfileChangesNothing)
{
    Profiles profiles;
    ProfilePreferencesControl* user = profiles.control->user().get();
    const QString file = profiles.temp.filePath("bad.profile");
    // The cases go from outside inwards: no JSON, a root that is no object, no data, no User node,
    // another node in its place, and a wrong type at the level of data and of User.
    const QByteArray bad[] = {
        "not json at all",
        "[1, 2, 3]",
        R"({"info": {"version": ""}})",
        R"({"data": {}})",
        R"({"data": {"Application": {"childorder": ["SyncMode"], "children": {"SyncMode": {"type": 4}}}}})",
        R"({"data": "User"})",
        R"({"data": {"User": "SyncMode"}})",
    };
    // Not the default, so a rejected file that still reset or changed the node would be noticed.
    setSelectedIndex(profiles.at("User/SyncMode"), 2);
    for (const QByteArray& bytes : bad) {
        SCOPED_TRACE(bytes.toStdString());
        writeFile(file, bytes);
        EXPECT_FALSE(loadProfileSubtree(user, file));
        EXPECT_EQ(selectedIndex(profiles.at("User/SyncMode")), 2);
    }
    EXPECT_FALSE(loadProfileSubtree(user, profiles.temp.filePath("missing.profile")));

    // Inside a profile: a value of another kind, a path reaching out of the node and a name the
    // node does not keep are passed over; the rest is taken and the node keeps its whole list.
    ASSERT_TRUE(user->saveToFile(file));
    QJsonObject document = readJsonObjectFile(file);
    QJsonObject stored = document["data"].toObject()["User"].toObject();
    QJsonObject children = stored["children"].toObject();
    QJsonArray order = stored["childorder"].toArray();
    // This object holds SyncMode 2 from the save above. It is reused under the two foreign names,
    // where taking it would have a visible effect.
    QJsonObject sync = children["SyncMode"].toObject();
    QJsonObject wrongKind = children["KeyDisplayMode"].toObject();
    wrongKind["type"] = StateTag::String;
    children["KeyDisplayMode"] = wrongKind;
    // Followed as a path, this name would leave the User node and set the Application profile.
    children["../Application/SyncMode"] = sync;
    children["Stranger"] = sync;
    // The foreign names go into the order as well as into the children, so neither list alone is
    // what keeps them out.
    order.append("../Application/SyncMode");
    order.append("Stranger");
    // Shortens the stored order by its first name. Taking over the file's order as the node's own
    // list would lose that entry for the next save.
    order.removeAt(0);
    stored["children"] = children;
    stored["childorder"] = order;
    document["data"] = QJsonObject{{"User", stored}};
    writeFile(file, QJsonDocument(document).toJson());

    // Both nodes are set to 0 while the file carries 2. After loading, User has to show 2 and
    // Application still 0.
    setSelectedIndex(profiles.at("Application/SyncMode"), 0);
    setSelectedIndex(profiles.at("User/SyncMode"), 0);
    selectText(profiles.at("User/KeyDisplayMode"), "Flats");
    ASSERT_TRUE(loadProfileSubtree(user, file));
    EXPECT_EQ(selectedIndex(profiles.at("User/SyncMode")), 2);
    EXPECT_EQ(selectedIndex(profiles.at("Application/SyncMode")), 0);
    // The value of the wrong type was passed over, so the choice made just before loading stands.
    EXPECT_EQ(displayText(profiles.at("User/KeyDisplayMode")), "Flats");
    EXPECT_FALSE(profiles.map->hasProperty(QByteArray("/Client/Preferences/Profile/User/Stranger")));
    const auto* list = dynamic_cast<ChildListTranslator*>(profiles.at("User/children")->translator().get());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->hasChild("Name")) << "what the file leaves out stays listed, and so saved";
    EXPECT_FALSE(list->hasChild("Stranger"));
}

TEST(ProfilesControl, TheEnginesBulkRefreshRunsNoCommand)
{
    Profiles profiles;
    // While the map renotifies, changes are announced without anyone having pressed something, so
    // a command seen in that phase must not run.
    profiles.map->setRenotifying(true);
    profiles.press("New");
    profiles.map->setRenotifying(false);
    EXPECT_TRUE(profiles.control->currentProfileName().isEmpty());
    // New would have written a file here, so an empty folder shows that it did not run.
    EXPECT_TRUE(profiles.folder.entryList(QDir::Files).isEmpty());
}

TEST(ProfilesControl, ADeviceNameWithBracketsAndDotsIsMatchedLiterally)
{
    Profiles profiles;
    // Brackets and a dot have a special meaning in a pattern, and the list itself adds brackets
    // around the drive's name. The name therefore has to be matched as plain text.
    profiles.plugDrive("Disk (A).1");
    profiles.press("New");
    EXPECT_EQ(profiles.list().value(1), "My Profile (Disk (A).1)");
    // Leaving the profile and selecting it again removes the bracketed name and adds it anew; a
    // failed match would leave the old one in place and add a second.
    profiles.select(0);
    profiles.select(1);
    EXPECT_EQ(profiles.control->currentProfileName(), "My Profile");
    EXPECT_EQ(profiles.list().value(1), "My Profile (Disk (A).1)") << "decorated once";
}
