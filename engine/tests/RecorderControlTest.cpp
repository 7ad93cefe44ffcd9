// The mix recorder's node as the recording screen uses it: the record switch, the abort
// trigger, the name the DJ types, and the names a finished recording gets on its drive.

#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"

#include <engine/deck/controls/PropertyAccess.h>
#include <engine/mixer/Mixer.h>
#include <engine/preferences/RecorderControl.h>

#include "core/statetree/StateValue.h"
#include "translators/MappingTranslators.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace deckprops;

namespace {

// A recorder whose state the test sets; stopping it makes it idle.
class FakeRecorder : public ChannelRecorder
{
public:
    int recorderState() const override { return state; }
    void stopRecording() override
    {
        ++stops;
        state = 0;
    }
    // The tests set 0 for an idle recorder, 2 for a recording under way, and 1 for a file that is
    // still open but no longer written.
    int state = 0;
    int stops = 0;
};

// Puts the control node on a real temporary folder that plays the drive, so renames can be checked
// on disk. Members are destroyed in reverse order: the control goes first and the folder last.
struct RecorderRig
{
    RecorderRig()
    {
        registerMappingTranslators();
        map->findProperty("/Configuration/Player")
            ->setState(StateValue::makeTwoState(true, true, "false", "true", false));
        // Entry 0 means no drive; entry 1 is the temporary folder and starts out selected.
        map->findProperty("/Client/Librarian/DevicesController/RecordingDevices")
            ->setState(StateValue::makeStringList(1, 0, QStringList{"No drive", drive.path()}, 0, false));
        mixer = vey::makeRefcounted<RefcountedStateNode>(nullptr, "Mixer", map);
        control = vey::makeRefcounted<RecorderControl>(mixer.get(), "Recorder", map, recorder);
        // QFile does not create missing folders, so touch() needs this one to exist.
        QDir(drive.path()).mkpath("Sessions");
    }
    // Runs while the map, the mixer node and the recorder are still alive, because members go only
    // after this body.
    ~RecorderRig() { control->detach(false); }

    // A recording with parts 2 and 3, under way.
    void record()
    {
        // FakeRecorder writes nothing, so the files that a rename has to move are made by hand.
        for (const char* name : {"Session-0001.wav", "Session-0001.part2.wav", "Session-0001.part3.wav"})
            touch(name);
        control->setRecordingFile(QFileInfo(file("Session-0001.wav")));
        control->onRecordSplit(file("Session-0001.part2.wav"));
        control->onRecordSplit(file("Session-0001.part3.wav"));
        // The recorder is already running when the switch goes on. With an idle one, switching on
        // and off again stops nothing, as the last test shows.
        recorder->state = 2;
        setOn(at("Record"), true);
    }
    QString file(const char* name) const { return drive.path() + "/Sessions/" + name; }
    void touch(const char* name) const
    {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(name);
    }
    // Sorted by name, so the whole folder compares with one fixed list.
    QStringList files() const { return QDir(drive.path() + "/Sessions").entryList(QDir::Files, QDir::Name); }
    Property* at(const char* name) const
    {
        return map->findProperty("/Mixer/Recorder/" + QByteArray(name)).get();
    }

    QTemporaryDir drive;
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<FakeRecorder> recorder = vey::makeRefcounted<FakeRecorder>();
    vey::refptr<RefcountedStateNode> mixer;
    vey::refptr<RecorderControl> control;
};

} // namespace

TEST(RecorderControlTest, StoppingRenamesTheRecordingAndItsPartsToAFreeName)
{
    RecorderRig rig;
    // Takes the typed name in advance. The recording therefore becomes MySet_1.wav, its parts get
    // the same suffix (Session-0001.part2.wav turns into MySet_1.part2.wav), and the older
    // MySet.wav stays.
    rig.touch("MySet.wav");
    rig.record();
    setText(rig.at("FileName"), "MySet");
    setOn(rig.at("Record"), false);
    EXPECT_EQ(rig.recorder->stops, 1);
    EXPECT_EQ(rig.files(),
              QStringList({"MySet.wav", "MySet_1.part2.wav", "MySet_1.part3.wav", "MySet_1.wav"}));
    EXPECT_TRUE(rig.control->recorderMessage().isEmpty());
    // The name and the part list are spent with the recording, so neither carries over to the next
    // one.
    EXPECT_TRUE(text(rig.at("FileName")).isEmpty());
    EXPECT_TRUE(rig.control->partFiles().isEmpty());
    EXPECT_FALSE(isOn(rig.at("Active")));
}

TEST(RecorderControlTest, NamesThatWouldLeaveTheFolderOrChangeNothing)
{
    struct Case
    {
        const char* typed;
        QStringList files;
    };
    // The recording's own name, an empty one and ".." leave the files as they are. A path is cut
    // to its last component, so "../../escape" gives escape.wav in the same folder, and the parts
    // follow it.
    const Case cases[] = {
        {"Session-0001.wav", {"Session-0001.part2.wav", "Session-0001.part3.wav", "Session-0001.wav"}},
        {"", {"Session-0001.part2.wav", "Session-0001.part3.wav", "Session-0001.wav"}},
        {"..", {"Session-0001.part2.wav", "Session-0001.part3.wav", "Session-0001.wav"}},
        {"../../escape", {"escape.part2.wav", "escape.part3.wav", "escape.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        RecorderRig rig;
        rig.record();
        setText(rig.at("FileName"), c.typed);
        setOn(rig.at("Record"), false);
        EXPECT_EQ(rig.files(), c.files);
        // A name that cannot be used is passed over quietly; it does not count as a recorder
        // error.
        EXPECT_TRUE(rig.control->recorderMessage().isEmpty());
        EXPECT_TRUE(QDir(rig.drive.path()).entryList(QDir::Files).isEmpty()); // nothing climbed out
    }
}

TEST(RecorderControlTest, AbortKeepsTheNamesAndQuitFinishesWithRenaming)
{
    {
        RecorderRig rig;
        rig.record();
        setText(rig.at("FileName"), "MySet");
        // Abort is a trigger: it stops the recorder once, falls back to off by itself, and
        // discards the typed name instead of applying it.
        setOn(rig.at("Abort"), true);
        EXPECT_EQ(rig.recorder->stops, 1);
        EXPECT_FALSE(isOn(rig.at("Abort")));
        EXPECT_EQ(rig.files(),
                  QStringList({"Session-0001.part2.wav", "Session-0001.part3.wav", "Session-0001.wav"}));
        EXPECT_TRUE(text(rig.at("FileName")).isEmpty());
    }
    {
        RecorderRig rig;
        rig.record();
        // The typed extension is not doubled: the result is Late.wav, and the part number goes in
        // before it, as in Late.part2.wav.
        setText(rig.at("FileName"), "Late.wav");
        rig.control->onAboutToQuit();
        EXPECT_EQ(rig.files(), QStringList({"Late.part2.wav", "Late.part3.wav", "Late.wav"}));
    }
}

TEST(RecorderControlTest, SwitchesThatChangeNothingAndTheDriveList)
{
    RecorderRig rig;
    int changed = 0, failed = 0;
    QObject::connect(rig.control.get(), &RecorderControl::recordingDevicesChanged, [&] { ++changed; });
    QObject::connect(rig.control.get(), &RecorderControl::recordingFailed, [&] { ++failed; });
    setOn(rig.at("Record"), true); // idle recorder: the start is not this node's
    setOn(rig.at("Record"), false);
    EXPECT_EQ(rig.recorder->stops, 0);

    Property* drives = rig.map->findProperty("/Client/Librarian/DevicesController/RecordingDevices").get();
    // With an idle recorder, losing the drive is only a change of device and no failure.
    setSelectedIndex(drives, 0);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(failed, 0);
    setSelectedIndex(drives, 1);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(rig.control->recordingDevicePath(), QFile::encodeName(rig.drive.path()));
    rig.recorder->state = 1; // file open, writing stopped: losing the drive is an error
    // The same selection as before now raises recordingFailed in place of recordingDevicesChanged,
    // so the change count stays at 2.
    setSelectedIndex(drives, 0);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(changed, 2);
    EXPECT_EQ(rig.control->recorderMessage(), "Error when writing to device.");
}
