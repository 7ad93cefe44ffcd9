/*
 * Runs the whole path of a device's MIDI: the Controller turns the device list into adapters, each
 * adapter owns a script thread, and that thread loads a device script and an assignments script
 * and feeds them the input. Tests inject messages at a fake input port or write to the adapter's
 * properties, then read what the scripts sent to a recording output port. Script work runs on the
 * other thread, so each test first waits for a load and later waits for output, a counter or a
 * file. Where something must not be sent, a marker message queued behind it shows when to look.
 */
#include "translators/tests/MappingTestSupport.h"
#include "assignments/tests/MidiScriptTestSupport.h"

#include "assignments/Controller.h"
#include "assignments/DeviceAdapter.h"
#include "assignments/HighSpeedAssignments.h"
#include "assignments/MidiAssignmentItem.h"
#include "assignments/MidiThread.h"

#include "engine/host/veyDeviceIdentifier.h"
#include "core/statetree/StateNode.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <future>
#include <thread>

using namespace mappingtest;
using qm25test::waitUntil;
using scripttest::FakeInPort;
using scripttest::FixedIdentifier;
using veyAssignments::Controller;
using veyAssignments::Serializer;
using veyAssignments::Midi::DeviceAdapter;
using veyAssignments::Midi::Thread;

namespace {

// Counts every message it is handed on the input thread.
class CountingReceiver : public veyAssignments::Midi::HighSpeedReceiver
{
public:
    // Unregisters while the override and the counter still exist, so no message can arrive at a
    // half-destroyed receiver.
    ~CountingReceiver() override { unregister(); }
    void midiReceived(veyDevice*, int count, const veyMidiMessage*) override { seen += count; }
    // Atomic because the count may grow on an input thread while the test reads it.
    std::atomic<int> seen{0};
};

class ScriptThreadTest : public TranslatorTest
{
protected:
    ScriptThreadTest()
    {
        device = veyIdentifiedDevice::create("Pad", "Pad");
        device->addMidiInPort(vey::makeRefcounted<veyIdentifiedMidiPort>("Midi::In::Pad", in.get()));
        device->addMidiOutPort(vey::makeRefcounted<veyIdentifiedMidiPort>("Midi::Out::Pad", out.get()));
        // The list is filled before any controller exists, so makeController() already comes back
        // with an adapter for "Pad".
        identifier.set({device});
    }
    vey::refptr<Controller> makeController()
    {
        return vey::makeRefcounted<Controller>(
            &identifier, std::vector<std::string>{folder("presets").toStdString()},
            folder("user").toStdString(), &client, "Assignments", map, true);
    }
    QString folder(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    void put(const char* folderName, const char* fileName, const QByteArray& text)
    {
        QDir().mkpath(folder(folderName));
        QFile file(QDir(folder(folderName)).filePath(QString::fromLatin1(fileName)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // A device script that answers notes and consumes control changes, and assignments that
    // answer both, each by sending a control change of its own.
    void putCountingScripts(const char* folderName);
    // Starts the adapter's thread and waits for its first load.
    Thread* started(DeviceAdapter* adapter, int loads = 1)
    {
        // Loads are counted over the life of the thread, so 1 is reached by the first load and a
        // reload has to be awaited as 2. The check for null stands in front of the wait because
        // the lambda uses the pointer.
        Thread* thread = adapter->scriptThread();
        EXPECT_TRUE(thread);
        EXPECT_TRUE(thread && waitUntil([&] { return thread->completedLoads() >= loads; }));
        return thread;
    }
    void setText(const char* path, const QString& text)
    {
        // Writes the property as a user's text entry would arrive; Save, Load and SendMessage act
        // on being set.
        map->findProperty(path)->translator()->setStringValue(text);
    }
    // Takes messages out of the port until at least count have come, so each call returns only
    // what was sent since the last one. The result of the wait is ignored on purpose: on a timeout
    // the caller compares the short list and the failure shows what is missing. Messages that come
    // in the same poll beyond count are returned too.
    std::vector<std::vector<unsigned char>> waitForSent(size_t count)
    {
        std::vector<std::vector<unsigned char>> sent;
        waitUntil([&] {
            for (auto& bytes : out->take())
                sent.push_back(bytes);
            return sent.size() >= count;
        });
        return sent;
    }

    QTemporaryDir dir;
    FixedIdentifier identifier;
    StateNode client{nullptr, "Client", map};
    vey::refptr<FakeInPort> in = vey::makeRefcounted<FakeInPort>();
    vey::refptr<scripttest::RecordingOutPort> out = vey::makeRefcounted<scripttest::RecordingOutPort>();
    vey::refptr<veyIdentifiedDevice> device;
};

// The controller number tells who answered: 1 for a note and 3 for a control change, with the
// incoming number as the value. Returning false passes the message on to the assignments,
// returning true consumes it.
const QByteArray CountingDevice = R"(import QtQuick 2.0
import Device 0.1

Device {
    function note(stamp, channel, number, velocity) {
        Midi.sendControlChange(0, 1, number)
        return false
    }
    function cc(stamp, channel, number, value) {
        Midi.sendControlChange(0, 3, number)
        return true
    }
}
)";

// Answers with controller 2 for a note and 4 for a control change, numbers the device script does
// not use. The -1 settings let through the note 0x3C on channel 0 that the tests send.
const QByteArray CountingAssignments = R"(import QtQuick 2.0
import veyAssignments 1.0
import InputAssignment 0.1

MidiAssignment {
    objectName: "Counting"
    ValueNoteAssignment {
        channel: -1
        note: -1
        output: QtObject {
            function setValue(channel, value, enabled, timestamp) {
                Midi.sendControlChange(0, 2, 5)
            }
        }
    }
    ValueCCAssignment {
        channel: -1
        cc: -1
        output: QtObject {
            function setValue(channel, value, enabled, timestamp) {
                Midi.sendControlChange(0, 4, 4)
            }
        }
    }
}
)";

// A device script that makes a custom property of its own while it is built and reports, as
// CC 9, whether it got the script root's wrapper (1) and whether a name with a slash gave null (2).
const QByteArray PropertyMakingDevice = R"(import QtQuick 2.0
import Device 0.1

Device {
    property int softId: typeof _deviceSoftId_ === "number" ? _deviceSoftId_ : -1
    function note(stamp, channel, number, velocity) {
        Midi.sendControlChange(0, 1, number)
        return false
    }
    Component.onCompleted: {
        var mode = Tessel.createProperty("Mode", 1)
        var nested = Tessel.createProperty("a/b", 8)
        var same = mode !== null && mode === Tessel.getProperty(devicePath + "/Custom/Mode")
        Midi.sendControlChange(0, 9, (same ? 1 : 0) + (nested === null ? 2 : 0))
    }
}
)";

void ScriptThreadTest::putCountingScripts(const char* folderName)
{
    // The file names start with "Pad" because the lookup builds them from the device name.
    put(folderName, "Pad_Device.qml", CountingDevice);
    put(folderName, "Pad_Assignments.qml", CountingAssignments);
}

} // namespace

TEST_F(ScriptThreadTest, ADeviceListChangeStartsTheControllersScriptThreadWithTheBuiltInScripts)
{
    // Empties the list first, so that the adapter checked below can only come from the change
    // event and not from the controller's construction.
    identifier.set({});
    vey::refptr<Controller> controller = makeController();
    identifier.set({device});
    // The list already holds the new device at this point, yet the first of the two events must
    // not act on it.
    controller->deviceListEvent(MidiDeviceListAboutToChange);
    EXPECT_TRUE(controller->deviceAdapters().empty()) << "nothing changes before the list has changed";
    controller->deviceListEvent(MidiDeviceListChanged);

    ASSERT_EQ(controller->deviceAdapters().count("Pad"), 1u);
    DeviceAdapter* adapter = controller->deviceAdapters().at("Pad").get();
    const char* const names[] = {
        "Reset",        "Load",        "Save",       "MidiLog",    "EnableMidiLog",
        "ClearMidiLog", "SendMessage", "DeviceInfo", "DeviceName", "RecordAndPlayback"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(map->hasProperty(QByteArray("/Client/Assignments/Pad/") + name));
    }
    EXPECT_EQ(map->findProperty("/Client/Assignments/Pad/DeviceName")->translator()->string(),
              QStringLiteral("Pad"));

    Thread* thread = started(adapter);
    EXPECT_EQ(thread->objectName(), QStringLiteral("Midi Thread (Pad)"));
    EXPECT_TRUE(thread->isRunning());
    EXPECT_EQ(in->callback(), adapter) << "the input port is open towards the adapter";
    ASSERT_TRUE(thread->deviceObject()) << "the built-in device script";
    ASSERT_TRUE(thread->assignmentItem());
    // No script was put into any folder, so the built-in pair is loaded.
    EXPECT_EQ(thread->assignmentItem()->objectName(), QStringLiteral("Default Assignment"));
    // indexOfMethod() wants the exact signature, brackets included, and gives -1 when there is no
    // such method.
    EXPECT_TRUE(thread->deviceObject()->metaObject()->indexOfMethod("disableAllLeds()") >= 0);

    // The same list again, even as new device objects, changes nothing.
    vey::refptr<veyIdentifiedDevice> again = veyIdentifiedDevice::create("Pad", "Pad");
    // The second object shares only the name "Pad" with the first and has no input port, so
    // devices must be matched by name and not by pointer.
    again->addMidiOutPort(vey::makeRefcounted<veyIdentifiedMidiPort>("Midi::Out::Pad", out.get()));
    for (auto list : {std::vector<vey::refptr<veyIdentifiedDevice>>{device}, {again}}) {
        identifier.set(list);
        controller->deviceListEvent(MidiDeviceListAboutToChange);
        controller->deviceListEvent(MidiDeviceListChanged);
        ASSERT_EQ(controller->deviceAdapters().count("Pad"), 1u);
        EXPECT_EQ(controller->deviceAdapters().at("Pad").get(), adapter);
        EXPECT_EQ(adapter->scriptThread(), thread) << "no thread restart";
        EXPECT_EQ(adapter->device(), device) << "the first device object stays";
    }
    // Still the first load, so neither repeated list caused the scripts to be loaded again.
    EXPECT_EQ(thread->completedLoads(), 1);
}

TEST_F(ScriptThreadTest, DevicesWithoutNameOrPortsGetNoAdapterAndOutputOnlyDevicesDo)
{
    // Each device fails or passes for one reason: this one has a port but no name, "Speakers" has
    // a name but no port, and "Lights" has a name and a single output, which is enough.
    vey::refptr<veyIdentifiedDevice> unnamed = veyIdentifiedDevice::create("", "hw:1");
    unnamed->addMidiInPort(vey::makeRefcounted<veyIdentifiedMidiPort>("Midi::In::X", nullptr));
    vey::refptr<veyIdentifiedDevice> outputOnly = veyIdentifiedDevice::create("Lights", "Lights");
    outputOnly->addMidiOutPort(vey::makeRefcounted<veyIdentifiedMidiPort>("Midi::Out::Lights", nullptr));
    identifier.set({unnamed, veyIdentifiedDevice::create("Speakers", "hw:0"), outputOnly});
    vey::refptr<Controller> controller = makeController();

    ASSERT_EQ(controller->deviceAdapters().size(), 1u);
    EXPECT_TRUE(controller->deviceAdapters().at("Lights")->scriptThread());
    EXPECT_EQ(translatorCast<StringListTranslator>(controller->midiDevices())->entries(),
              QStringList{"Lights"});

    identifier.set({});
    controller->deviceListEvent(MidiDeviceListChanged);
    EXPECT_TRUE(controller->deviceAdapters().empty());
    // Removing the adapter also has to take its node out of the state tree.
    EXPECT_FALSE(controller->hasChild("Lights"));
}

TEST_F(ScriptThreadTest, InputReachesTheDeviceScriptFirstThenTheAssignments)
{
    putCountingScripts("user");
    vey::refptr<Controller> controller = makeController();
    DeviceAdapter* adapter = controller->deviceAdapters().at("Pad").get();
    Thread* thread = started(adapter);
    ASSERT_TRUE(thread->assignmentItem());
    // The built-in script is called "Default Assignment", so this name proves that the files from
    // the user folder were loaded.
    ASSERT_EQ(thread->assignmentItem()->objectName(), QStringLiteral("Counting"));

    // The note 0x3C is answered as B0 01 3C by the device script and as B0 02 05 by the
    // assignment. The control change 7 is answered as B0 03 07; had it been passed on, B0 04 04
    // would follow.
    in->inject({veyMidiMessage({0x90, 0x3C, 0x7F}), veyMidiMessage({0xB0, 0x07, 0x10})});
    // The note goes to both scripts in order; the device script consumes the control change.
    EXPECT_EQ(waitForSent(3), (std::vector<std::vector<unsigned char>>{
                                  {0xB0, 0x01, 0x3C}, {0xB0, 0x02, 0x05}, {0xB0, 0x03, 0x07}}));
    // The counter may trail the last message sent, so it is awaited, not read at once.
    EXPECT_TRUE(waitUntil([&] { return thread->processedMessages() == 2; }));
    EXPECT_EQ(thread->pendingMessages.load(), 0);
}

TEST_F(ScriptThreadTest, AtMost1001MessagesWaitForTheScriptsWhileListenersSeeEveryOne)
{
    vey::refptr<Controller> controller = makeController();
    DeviceAdapter* adapter = controller->deviceAdapters().at("Pad").get();
    Thread* thread = started(adapter);
    CountingReceiver listener;
    adapter->addMidiListener(&listener);

    // Hold the script thread so that nothing is taken from its queue.
    std::promise<void> gate;
    // Shared so that the queued lambda can hold its own copy of the future.
    std::shared_future<void> open = gate.get_future().share();
    // Queued ahead of the input, so the thread reaches this wait before any injected message, even
    // if it has not yet begun it when inject() runs.
    QMetaObject::invokeMethod(
        thread, [open] { open.wait(); }, Qt::QueuedConnection);
    in->inject(std::vector<veyMidiMessage>(1500, veyMidiMessage({0x90, 0x3C, 0x7F})));

    // Read while the script thread is still held, so listeners are served on the way in and do not
    // depend on it.
    EXPECT_EQ(listener.seen.load(), 1500);
    EXPECT_EQ(thread->pendingMessages.load(), 1001);
    // Has to come before the wait below, since the queue cannot drain while the gate is closed.
    gate.set_value();
    EXPECT_TRUE(waitUntil([&] { return thread->pendingMessages.load() == 0; }));
    // Of the 1500 messages, 499 found the queue full and were dropped for good; they are not made
    // up for later.
    EXPECT_EQ(thread->processedMessages(), 1001);
    // The listener is a local object and has to be taken off the adapter before it goes out of
    // scope.
    adapter->removeMidiListener(&listener);
}

TEST_F(ScriptThreadTest, SendMessageSendsBlankSeparatedHexBytesAndNothingForGarbage)
{
    vey::refptr<Controller> controller = makeController();
    started(controller->deviceAdapters().at("Pad").get());
    struct Case
    {
        const char* text;
        std::vector<unsigned char> sent;
    };
    // A number above FF keeps its low byte, so 1ff is sent as FF, and a blank at the end is
    // ignored. One unusable part discards the whole text: "90 zz" does not send the 90, nor does
    // "f0 12345 f7" send its outer bytes.
    const Case cases[] = {
        {"90 3c 7f", {0x90, 0x3C, 0x7F}},
        {"b0 07 1ff", {0xB0, 0x07, 0xFF}},
        {"90 zz", {}},
        {"", {}},
        {"90 3c 7f ", {0x90, 0x3C, 0x7F}},
        {"f0 12345 f7", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        setText("/Client/Assignments/Pad/SendMessage", QString::fromLatin1(c.text));
        // A marker behind it shows what the text sent: sends keep their order.
        setText("/Client/Assignments/Pad/SendMessage", QStringLiteral("fe"));
        // For a text that sends nothing, the marker FE is the only message expected, so a stray
        // one in front of it makes the comparison fail.
        std::vector<std::vector<unsigned char>> expected;
        if (!c.sent.empty())
            expected.push_back(c.sent);
        expected.push_back({0xFE});
        EXPECT_EQ(waitForSent(expected.size()), expected);
    }
}

TEST_F(ScriptThreadTest, SaveLoadAndResetGoThroughTheScriptThread)
{
    putCountingScripts("presets");
    vey::refptr<Controller> controller = makeController();
    DeviceAdapter* adapter = controller->deviceAdapters().at("Pad").get();
    Thread* thread = started(adapter);

    // Saves stay inside the script folders (here the user folder).
    const QString prefix = folder("user") + QStringLiteral("/a/b/Setup");
    // The target folder is created here so that the save has somewhere to write.
    QDir().mkpath(folder("user") + QStringLiteral("/a/b"));
    // The ending .txt is dropped and the rest names a pair, Setup_Device.qml and
    // Setup_Assignments.qml.
    setText("/Client/Assignments/Pad/Save", prefix + QStringLiteral(".txt"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(prefix + QStringLiteral("_Assignments.qml")); }));
    // Not awaited: by the time the assignments file exists, the device file must already be there.
    EXPECT_TRUE(QFile::exists(prefix + QStringLiteral("_Device.qml")));

    // Naming one file of a pair loads the pair, in any letter case of the suffix.
    QFile saved(prefix + QStringLiteral("_Assignments.qml"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QByteArray text = saved.readAll();
    saved.close();
    // Only the saved copy gets the new name, so the loaded item tells whether it came from this
    // file or from the preset.
    text.replace("\"Counting\"", "\"Saved\"");
    ASSERT_TRUE(saved.open(QIODevice::WriteOnly | QIODevice::Truncate));
    saved.write(text);
    saved.close();
    setText("/Client/Assignments/Pad/Load", prefix + QStringLiteral("_assignments.QML"));
    ASSERT_TRUE(waitUntil([&] { return thread->completedLoads() == 2; }));
    ASSERT_TRUE(thread->assignmentItem());
    EXPECT_EQ(thread->assignmentItem()->objectName(), QStringLiteral("Saved"));

    // Reset skips the user folder: the preset scripts come back, and the switch goes off.
    translatorCast<TwoStateTranslator>(adapter->resetProperty())->toggle(true);
    // The switch is back off as soon as the toggle returns, while the reload itself still has to
    // be awaited.
    EXPECT_FALSE(translatorCast<TwoStateTranslator>(adapter->resetProperty())->state());
    ASSERT_TRUE(waitUntil([&] { return thread->completedLoads() == 3; }));
    // The preset was never edited and still says "Counting"; "Saved" would mean the loaded file
    // had stayed.
    EXPECT_EQ(thread->assignmentItem()->objectName(), QStringLiteral("Counting"));

    // Going away saves into the user folder under the device's name.
    QDir().mkpath(folder("user"));
    identifier.set({});
    controller->deviceListEvent(MidiDeviceListChanged);
    // Checked without waiting, so the save has to be complete when deviceListEvent() returns.
    EXPECT_TRUE(QFile::exists(QDir(folder("user")).filePath(QStringLiteral("Pad_Assignments.qml"))));
    // A removed adapter ignores its properties.
    setText("/Client/Assignments/Pad/SendMessage", QStringLiteral("90 3c 7f"));
    EXPECT_TRUE(out->take().empty());
}

TEST_F(ScriptThreadTest, AFailedDeviceScriptLeavesNoScriptsAndInputIsCountedAndDropped)
{
    put("user", "Pad_Device.qml", "Device { broken");
    // These assignments are sound, but with a failed device script they must not be loaded either.
    put("user", "Pad_Assignments.qml", CountingAssignments);
    vey::refptr<Controller> controller = makeController();
    Thread* thread = started(controller->deviceAdapters().at("Pad").get());
    EXPECT_FALSE(thread->deviceObject());
    EXPECT_FALSE(thread->assignmentItem());
    in->inject({veyMidiMessage({0x90, 0x3C, 0x7F})});
    // Without scripts the messages still have to be taken off the queue and counted, otherwise
    // pendingMessages would climb to its limit.
    EXPECT_TRUE(waitUntil([&] { return thread->processedMessages() == 1; }));
    EXPECT_EQ(thread->pendingMessages.load(), 0);
    EXPECT_TRUE(out->take().empty());

    // Nothing held, nothing saved: the marker behind the save shows that it has run.
    const QString prefix = dir.filePath(QStringLiteral("Empty"));
    setText("/Client/Assignments/Pad/Save", prefix + QStringLiteral(".txt"));
    setText("/Client/Assignments/Pad/SendMessage", QStringLiteral("fe"));
    EXPECT_EQ(waitForSent(1), (std::vector<std::vector<unsigned char>>{{0xFE}}));
    EXPECT_FALSE(QFile::exists(prefix + QStringLiteral("_Device.qml")));
    EXPECT_FALSE(QFile::exists(prefix + QStringLiteral("_Assignments.qml")));
}

TEST_F(ScriptThreadTest, ScriptsMakeCustomPropertiesWhileLoadingAndEveryLoadOrRebuildMakesThemAfresh)
{
    put("presets", "Pad_Device.qml", PropertyMakingDevice);
    put("presets", "Pad_Assignments.qml", CountingAssignments);
    vey::refptr<Controller> controller = makeController();
    DeviceAdapter* adapter = controller->deviceAdapters().at("Pad").get();
    Thread* thread = started(adapter);
    using Sent = std::vector<std::vector<unsigned char>>;
    // The value 3 is 1 for finding the script's own property under devicePath plus 2 for the null
    // that "a/b" gave.
    EXPECT_EQ(waitForSent(1), (Sent{{0xB0, 0x09, 0x03}}));
    vey::refptr<Property> mode = map->findProperty("/Client/Assignments/Pad/Custom/Mode");
    // The script passed the plain number 1 as the type; here it has become a two-state property.
    ASSERT_EQ(mode->type(), StateTag::TwoState);
    const int firstSoftId = thread->deviceObject()->property("softId").toInt();
    EXPECT_GE(firstSoftId, 0);

    // The reset reloads on the script thread while the script asks the main thread for its
    // property: neither waits for the other.
    translatorCast<TwoStateTranslator>(mode)->toggle(true);
    // The mode was switched on just before, away from its default, so a property that was merely
    // kept through the reload would show below.
    translatorCast<TwoStateTranslator>(adapter->resetProperty())->toggle(true);
    ASSERT_TRUE(waitUntil([&] { return thread->completedLoads() == 2; }));
    EXPECT_EQ(waitForSent(1), (Sent{{0xB0, 0x09, 0x03}}));
    EXPECT_FALSE(translatorCast<TwoStateTranslator>(mode)->state()) << "made afresh at its default";
    const int secondSoftId = thread->deviceObject()->property("softId").toInt();
    EXPECT_NE(secondSoftId, firstSoftId) << "every loaded device script is a new soft-takeover identity";

    // A rebuild of the held documents makes new objects, keeps the identity, and input flows on.
    translatorCast<TwoStateTranslator>(mode)->toggle(true);
    // Passes no component and is queued, so the rebuild runs on the script thread from the
    // documents it already holds.
    thread->updateDeviceMethod.invoke(thread, Qt::QueuedConnection, Q_ARG(Serializer::Component*, nullptr));
    QMetaObject::invokeMethod(thread, "sendMidiMessage", Qt::QueuedConnection,
                              Q_ARG(veyMidiMessage, veyMidiMessage({0xFE})));
    // The rebuilt script reports its properties once more, and the marker behind it shows that it
    // did so exactly once.
    EXPECT_EQ(waitForSent(2), (Sent{{0xB0, 0x09, 0x03}, {0xFE}}));
    EXPECT_FALSE(translatorCast<TwoStateTranslator>(mode)->state());
    // Unlike a load, a rebuild keeps the soft-takeover number, so the number has to be stored
    // outside the objects that are replaced.
    EXPECT_EQ(thread->deviceObject()->property("softId").toInt(), secondSoftId);
    ASSERT_TRUE(thread->assignmentItem());
    // One note has to bring exactly one answer from each script; objects left over from before the
    // rebuild would answer as well.
    in->inject({veyMidiMessage({0x90, 0x3C, 0x7F})});
    EXPECT_EQ(waitForSent(2), (Sent{{0xB0, 0x01, 0x3C}, {0xB0, 0x02, 0x05}}));
}

TEST_F(ScriptThreadTest, CreatePropertyMakesCustomPropertiesOfOneType)
{
    vey::refptr<Controller> controller = makeController();
    DeviceAdapter* adapter = controller->deviceAdapters().at("Pad").get();
    // A slash would make a path of several levels, so the name is refused and the result is null.
    EXPECT_FALSE(adapter->createProperty(QStringLiteral("a/b"), StateTag::String));

    vey::refptr<Property> first = adapter->createProperty(QStringLiteral("Mode"), StateTag::TwoState);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->path(), QStringLiteral("/Client/Assignments/Pad/Custom/Mode"));
    // Moved off its default so that the reset by the second call can be seen.
    translatorCast<TwoStateTranslator>(first)->toggle(true);
    vey::refptr<Property> second = adapter->createProperty(QStringLiteral("Mode"), StateTag::TwoState);
    EXPECT_EQ(second, first);
    EXPECT_FALSE(translatorCast<TwoStateTranslator>(second)->state()) << "reset to the default";
    // The name is already taken by a two-state property; asking for another type gives null and
    // does not replace it.
    EXPECT_FALSE(adapter->createProperty(QStringLiteral("Mode"), StateTag::String));
}

TEST_F(ScriptThreadTest, CreatePropertyFromAnotherThreadRunsOnTheMainThread)
{
    vey::refptr<Controller> controller = makeController();
    DeviceAdapter* adapter = controller->deviceAdapters().at("Pad").get();
    vey::refptr<Property> created;
    std::atomic<bool> done{false};
    std::thread script([&] {
        created = adapter->createProperty(QStringLiteral("Calibration"), StateTag::String);
        done = true;
    });
    // The wait has to come before the join. Creating a property needs the main thread, and a join
    // would block it while the other thread still waits for the answer.
    EXPECT_TRUE(waitUntil([&] { return done.load(); }));
    script.join();
    // Read after the join, when the other thread can no longer be writing to it.
    ASSERT_TRUE(created);
    EXPECT_EQ(created->type(), StateTag::String);
}

TEST_F(ScriptThreadTest, AScriptThreadsCreatePropertyDoesNotHoldUpAStopThatWaitsForIt)
{
    vey::refptr<Controller> controller = makeController();
    DeviceAdapter* adapter = controller->deviceAdapters().at("Pad").get();
    // Made on the main thread beforehand, so that the script thread later asks for one property
    // that exists and one that does not.
    ASSERT_TRUE(adapter->createProperty(QStringLiteral("Existing"), StateTag::String));
    Thread* thread = started(adapter);
    LogCapture log;

    // Makes sure that the lambda has begun before the stop; otherwise the thread could end without
    // ever running it.
    std::promise<void> running;
    std::future<void> isRunning = running.get_future();
    vey::refptr<Property> existing;
    // Starts out as some existing property, so that null at the end proves createProperty()
    // answered with null and was not merely never called.
    vey::refptr<Property> fresh = map->findProperty("/Client");
    // The lambda refers to locals of this test, which holds because stopThread() returns only
    // after the thread has finished it.
    QMetaObject::invokeMethod(
        thread,
        [&] {
            running.set_value();
            fresh = adapter->createProperty(QStringLiteral("Fresh"), StateTag::String);
            existing = adapter->createProperty(QStringLiteral("Existing"), StateTag::String);
        },
        Qt::QueuedConnection);
    isRunning.wait();
    // The main thread waits for the script thread without serving its events.
    adapter->stopThread();

    EXPECT_FALSE(adapter->scriptThread());
    // The log must not report a thread that failed to stop, which is what a createProperty() stuck
    // waiting for the main thread would lead to.
    EXPECT_FALSE(log.contains(QStringLiteral("did not stop")));
    EXPECT_FALSE(fresh) << "a new property needs the main thread";
    // The call after the refused one still succeeds: handing out an existing property of the right
    // type does not need the main thread's help.
    ASSERT_TRUE(existing);
    EXPECT_EQ(existing->type(), StateTag::String);
}

TEST_F(ScriptThreadTest, ValueOutputAssignmentsSendTheirPropertyScaledAtStartAndOnEveryChange)
{
    // Two outputs follow the same property in different ways. The first sends a control change on
    // channel 1, so its status byte is B1; the second sends a note on channel 2, status 92,
    // inverted and squeezed into the range 10 to 20.
    put("user", "Pad_Assignments.qml", R"(import QtQuick 2.0
import veyAssignments 1.0
import OutputAssignment 0.1

MidiAssignment {
    ValueOutputAssignment {
        path: devicePath + "/EnableMidiLog"; channel: 1; midiIndex: 7; messageType: type.cc
    }
    ValueOutputAssignment {
        path: devicePath + "/EnableMidiLog"; channel: 2; midiIndex: 8; messageType: type.note
        invert: true; minimum: 10; maximum: 20
    }
}
)");
    vey::refptr<Controller> controller = makeController();
    DeviceAdapter* adapter = controller->deviceAdapters().at("Pad").get();
    started(adapter);
    using Sent = std::vector<std::vector<unsigned char>>;
    // The order in which the two assignments send is not part of the rule being checked, so both
    // sides are compared sorted.
    auto sorted = [](Sent sent) {
        std::sort(sent.begin(), sent.end());
        return sent;
    };
    // The log switch starts on: full scale as a control change, inverted to the minimum as a note.
    EXPECT_EQ(sorted(waitForSent(2)), (Sent{{0x92, 0x08, 0x0A}, {0xB1, 0x07, 0x7F}}));
    translatorCast<TwoStateTranslator>(map->findProperty("/Client/Assignments/Pad/EnableMidiLog"))->toggle(false);
    // Off gives 00 on the plain output, and the inverted one goes to its maximum, 20 or 0x14.
    EXPECT_EQ(sorted(waitForSent(2)), (Sent{{0x92, 0x08, 0x14}, {0xB1, 0x07, 0x00}}));
    // Queued behind the changes, so a repeated message from either assignment would turn up before
    // the marker.
    QMetaObject::invokeMethod(adapter->scriptThread(), "sendMidiMessage", Qt::QueuedConnection,
                              Q_ARG(veyMidiMessage, veyMidiMessage({0xFE})));
    EXPECT_EQ(waitForSent(1), (Sent{{0xFE}})) << "one message per assignment and change";
}

TEST_F(ScriptThreadTest, ADevicesShiftFollowsItsOwnButtonOrThePlayersShift)
{
    // The player's shift is given a known state, off, before the controller and its scripts exist.
    map->findProperty("/Client/Shift")->setState(StateValue::makeTwoStateValue("OFF", "ON", false));
    // Each note sets the device's own shift from its velocity, and each control change chooses
    // between that shift and the player's. Any change of the resulting shift is sent as controller
    // 20, so the output shows exactly when it flips.
    put("user", "Pad_Device.qml", R"(import QtQuick 2.0
import Device 0.1

Device {
    property string deviceInfo: "Shift " + shift
    onShiftChanged: Midi.sendControlChange(0, 20, shift)
    function note(stamp, channel, number, velocity) {
        localShift.get(0, 0).setValue(velocity > 0 ? 1 : 0, 1, 0)
        return true
    }
    function cc(stamp, channel, number, value) {
        useGlobalShift = value > 0
        return true
    }
}
)");
    vey::refptr<Controller> controller = makeController();
    started(controller->deviceAdapters().at("Pad").get());
    using Sent = std::vector<std::vector<unsigned char>>;
    auto deviceInfo = [&] {
        return map->findProperty("/Client/Assignments/Pad/DeviceInfo")->translator()->string();
    };
    EXPECT_TRUE(waitUntil([&] { return deviceInfo() == QLatin1String("Shift 0"); })) << "published at load";

    // Velocity 0x7F sets the own shift to 1, and the script sends B0 14 01.
    in->inject({veyMidiMessage({0x90, 0x01, 0x7F})});
    EXPECT_EQ(waitForSent(1), (Sent{{0xB0, 20, 1}})) << "the device's own shift button";
    EXPECT_TRUE(waitUntil([&] { return deviceInfo() == QLatin1String("Shift 1"); })) << "and on every change";
    // A value above 0 switches to the player's shift. That one is off, so the shift falls to 0
    // although the device's button is still held.
    in->inject({veyMidiMessage({0xB0, 0x01, 0x7F})});
    EXPECT_EQ(waitForSent(1), (Sent{{0xB0, 20, 0}})) << "the player's shift is off";
    translatorCast<TwoStateTranslator>(map->findProperty("/Client/Shift"))->toggle(true);
    EXPECT_EQ(waitForSent(1), (Sent{{0xB0, 20, 1}}));
    // The own button no longer counts.
    in->inject({veyMidiMessage({0x90, 0x01, 0x00})});
    // The release set the own shift to 0, but the script now follows the player's shift, which
    // stays on. No change means no message, so the marker arrives alone.
    QMetaObject::invokeMethod(controller->deviceAdapters().at("Pad")->scriptThread(), "sendMidiMessage",
                              Qt::QueuedConnection, Q_ARG(veyMidiMessage, veyMidiMessage({0xFE})));
    EXPECT_EQ(waitForSent(1), (Sent{{0xFE}}));
}

TEST_F(ScriptThreadTest, ADeviceScriptSizesAndSetsItsLayerList)
{
    // A one-entry list is put there first, so the three zeros seen later must come from the script
    // sizing the list.
    map->findProperty("/Client/Assignments/Pad/Device/Layers")
        ->setState(StateValue::makeStringList(0, 0, QStringList{"x"}, 0, false));
    put("user", "Pad_Device.qml", R"(import QtQuick 2.0
import Device 0.1

Device {
    numberOfLayers: 3
    function note(stamp, channel, number, velocity) {
        setLayer(number, String(velocity))
        return true
    }
}
)");
    vey::refptr<Controller> controller = makeController();
    started(controller->deviceAdapters().at("Pad").get());
    // Looks the property up on each call, so that every poll sees the current entries.
    auto layers = [&] {
        return translatorCast<StringListTranslator>(map->findProperty("/Client/Assignments/Pad/Device/Layers"))
            ->entries();
    };
    EXPECT_TRUE(waitUntil([&] { return layers() == QStringList({"0", "0", "0"}); })) << layers().join(',').toStdString();
    // Note 1 with velocity 2 becomes setLayer(1, "2"). Layers count from 0, so the middle entry
    // changes and its neighbours stay at "0".
    in->inject({veyMidiMessage({0x90, 0x01, 0x02})});
    EXPECT_TRUE(waitUntil([&] { return layers() == QStringList({"0", "2", "0"}); })) << layers().join(',').toStdString();
}
