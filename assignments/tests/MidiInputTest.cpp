/*
 * Feeds raw MIDI messages to assignment trees, device scripts and a device adapter, and checks
 * which handlers run, in what order and with what value. The QML sources are built from text, and
 * their handlers report to one shared recorder, which a test clears before it checks the next
 * message. Assignment tests send to the root item, which picks the matching children. Device
 * script tests look at the returned flag as well, since it tells whether the script took the
 * message. The adapter tests read their results from properties in a state tree and from the log.
 */
#include "assignments/tests/MidiScriptTestSupport.h"

#include "assignments/DeviceAdapter.h"
#include "assignments/DeviceItem.h"
#include "assignments/MidiAssignmentItem.h"
#include "assignments/MidiLog.h"

#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"
#include "translators/MappingTranslators.h"
#include "translators/TwoStateTranslator.h"

#include <QSignalSpy>

using namespace scripttest;
using veyAssignments::Midi::DeviceItem;
using veyAssignments::Midi::MidiAssignmentItem;

namespace {

// One input assignment as the framework's QML types declare it; it reports its calls.
QByteArray assignment(const char* name, int type, int channel, int number, bool simple = false,
                      bool normalize = true, int lsb = 0, bool enabled = true)
{
    // Type 1 declares a note property and an onNote handler; other types get cc and onCC. The
    // lsbcc number matters to the tests of type 6, where two controllers form one value.
    const char* numberName = type == 1 ? "note" : "cc";
    const char* handler = type == 1 ? "onNote" : "onCC";
    // Each arg() fills the lowest-numbered marker left, so the calls must stay in marker order.
    // %10 is read as a two-digit marker and is not touched when %1 is replaced.
    return QString::fromLatin1(
               "Item { objectName: '%1'; property int type: %2; property int channel: %3; "
               "property int %4: %5; property int lsbcc: %6; property bool isSimpleAssignment: %7; "
               "property bool normalizeValue: %8; enabled: %9; "
               "function %10(ch, value, stamp) { recorder.call(objectName, ch, value) } }\n")
        .arg(QLatin1String(name))
        .arg(type)
        .arg(channel)
        .arg(QLatin1String(numberName))
        .arg(number)
        .arg(lsb)
        .arg(simple ? "true" : "false")
        .arg(normalize ? "true" : "false")
        .arg(enabled ? "true" : "false")
        .arg(QLatin1String(handler))
        .toLatin1();
}

class MidiInTest : public QmlFixture
{
protected:
    // Gives null if the text does not compile or its root has another type, so callers assert the
    // result before sending.
    MidiAssignmentItem* root(const QByteArray& children)
    {
        return create<MidiAssignmentItem>("MidiAssignment {\n" + children + "}\n");
    }
    void send(MidiAssignmentItem* item, std::initializer_list<int> message)
    {
        item->midiIn(veyMidiMessage(bytes(message), 0.5));
    }
};

} // namespace

// Controller 10 carries the high seven bits and 42 the low seven. 5 * 128 + 3 = 643, delivered raw
// or divided by 16383 when normalizeValue is set.
TEST_F(MidiInTest, FourteenBitPairsCombineAndALoneLowByteUsesNoStaleHighByte)
{
    MidiAssignmentItem* item =
        root(assignment("norm", 6, 0, 10, false, true, 42) + assignment("raw", 6, 0, 10, false, false, 42));
    ASSERT_TRUE(item);
    send(item, {0xB0, 10, 5});
    EXPECT_TRUE(recorder.calls.empty()) << "the high byte only waits for its partner";
    send(item, {0xB0, 42, 3});
    ASSERT_EQ(recorder.names(), (QStringList{"norm", "raw"}));
    EXPECT_FLOAT_EQ(recorder.calls[0].value.toFloat(), 643.0f / 16383.0f);
    EXPECT_EQ(recorder.calls[1].value.toUInt(), 643u);
    EXPECT_EQ(recorder.calls[0].channel.toInt(), 0);

    // After a rebuild the pending high byte is 0 again.
    recorder.calls.clear();
    // A new child makes the item rebuild its table of assignments, which also drops the 5 received
    // earlier. The low byte alone then gives 0 * 128 + 3 = 3.
    create<QQuickItem>("Item {}")->setParentItem(item);
    send(item, {0xB0, 42, 3});
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[1].value.toUInt(), 3u);
}

// The status byte's low nibble is the channel, so 0x92 is a note-on on channel 2. Number -1
// accepts any note.
TEST_F(MidiInTest, NotesAndControlChangesReachTheirAssignments)
{
    struct Case
    {
        const char* what;
        std::vector<unsigned char> message;
        QStringList called;
        float value;
    };
    MidiAssignmentItem* item = root(assignment("note", 1, 2, 60) + assignment("anyNote", 1, 2, -1) +
                                    assignment("cc", 2, 2, 7) + assignment("otherChannel", 2, 3, 7));
    ASSERT_TRUE(item);
    // Note-offs give 0 whatever their release velocity, here 64. Data bytes lose their top bit:
    // 0x87 becomes controller 7 and 0xFF becomes 127, normalized to 1. Messages that are too short
    // or lack a status byte must call nothing.
    const Case cases[] = {
        {"note on", bytes({0x92, 60, 127}), {"note", "anyNote"}, 1.0f},
        {"note on with velocity 0 is 0", bytes({0x92, 60, 0}), {"note", "anyNote"}, 0.0f},
        {"note off is 0", bytes({0x82, 60, 64}), {"note", "anyNote"}, 0.0f},
        {"other note, any-note assignment only", bytes({0x92, 61, 127}), {"anyNote"}, 1.0f},
        {"control change", bytes({0xB2, 7, 127}), {"cc"}, 1.0f},
        {"data bytes above 127 are masked", bytes({0xB2, 0x87, 0xFF}), {"cc"}, 1.0f},
        {"pitch bend is not dispatched", bytes({0xE2, 0, 64}), {}, 0.0f},
        {"truncated note", bytes({0x92, 60}), {}, 0.0f},
        {"status only", bytes({0xB2}), {}, 0.0f},
        {"empty", bytes({}), {}, 0.0f},
        {"running data without status", bytes({60, 127, 0}), {}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.calls.clear();
        item->midiIn(veyMidiMessage(c.message, 0.0));
        EXPECT_EQ(recorder.names(), c.called);
        // Rows that expect no call have no value to compare; their 0 is a filler.
        if (!recorder.calls.empty()) {
            EXPECT_FLOAT_EQ(recorder.calls.front().value.toFloat(), c.value);
        }
    }
}

// Simple assignments are tried first, then plain ones on the same channel, then those with channel
// -1. The children are declared in a different order on purpose, so declaration order cannot
// produce these results.
TEST_F(MidiInTest, SimpleEnabledAssignmentsStopTheMessageAndAnyChannelComesLast)
{
    // Two enabled simple assignments (one nested in a group): only the first in table order
    // is called, and the message reaches neither the plain nor the any-channel one.
    MidiAssignmentItem* item = root(assignment("anyChannel", 1, -1, 60) + assignment("plain", 1, 0, 60) +
                                    "Item { Item { " + assignment("nestedSimple", 1, 0, 60, true) + "} }\n" +
                                    assignment("secondSimple", 1, 0, 60, true));
    ASSERT_TRUE(item);
    send(item, {0x90, 60, 100});
    ASSERT_EQ(recorder.calls.size(), 1u) << recorder.names().join(',').toStdString();
    // Both simple names end this way, so the test leaves open which of the two comes first in the
    // table.
    EXPECT_TRUE(recorder.names().first().endsWith("Simple"));

    // On another channel only the any-channel assignment listens.
    recorder.calls.clear();
    send(item, {0x95, 60, 100});
    EXPECT_EQ(recorder.names(), QStringList{"anyChannel"});

    // A disabled simple assignment is called and lets the message on; any-channel comes last.
    MidiAssignmentItem* second = root(assignment("any", 1, -1, 60) + assignment("own", 1, 0, 60) +
                                      assignment("disabled", 1, 0, 60, true, true, 0, false));
    recorder.calls.clear();
    send(second, {0x90, 60, 100});
    EXPECT_EQ(recorder.names(), (QStringList{"disabled", "own", "any"}));
}

TEST_F(MidiInTest, AssignmentsAddedAtRunTimeTakeEffectWithTheNextMessage)
{
    // The Repeater's parent is the inner Item and that one's parent is the root, so
    // parent.parent.count reads the root's count. With 0 there are no delegates and the first
    // message finds no assignment.
    MidiAssignmentItem* item =
        create<MidiAssignmentItem>("MidiAssignment { property int count: 0\n"
                                   "  Item { Repeater { model: parent.parent.count; delegate: " +
                                   assignment("repeated", 2, 0, 1) + " } } }\n");
    ASSERT_TRUE(item);
    send(item, {0xB0, 1, 64});
    EXPECT_TRUE(recorder.calls.empty());
    // The binding creates two delegates at once. They are nested below the root, so the next
    // message has to see a change deeper than its direct children.
    item->setProperty("count", 2);
    send(item, {0xB0, 1, 64});
    EXPECT_EQ(recorder.names(), (QStringList{"repeated", "repeated"}));
}

TEST_F(MidiInTest, AScriptWhoseRootIsNotAMidiAssignmentIsRefused)
{
    // One warning is expected for the wrong root type and one for null, hence the count of 2.
    qm25test::MessageCapture log;
    EXPECT_FALSE(MidiAssignmentItem::assignmentRoot(create("Item {}\n")));
    EXPECT_FALSE(MidiAssignmentItem::assignmentRoot(nullptr));
    EXPECT_EQ(log.count("Malformed Assignment file"), 2);
    MidiAssignmentItem* item = root("");
    EXPECT_EQ(MidiAssignmentItem::assignmentRoot(item), item);
}

// ---------------------------------------------------------------------------------------------
// Device script item

TEST_F(MidiInTest, DeviceScriptHandlersSeeMessagesFirst)
{
    // Handlers are found by name and parameter count, and the value they return decides whether
    // offer() reports the message as consumed. This script takes note number 1 and leaves other
    // notes; it has no cc handler.
    QObject* script =
        create("QtObject {\n"
               "  property string deviceInfo: 'v1'\n"
               "  function note(stamp, ch, number, velocity) { recorder.call('note', ch, velocity); return "
               "number === 1 }\n"
               "  function pitchBend(stamp, ch, value) { recorder.call('bend', ch, value); return true }\n"
               "  function sysEx(text) { recorder.call('sysex', 0, text); return true }\n"
               "}\n");
    ASSERT_TRUE(script);
    DeviceItem item(script);
    struct Case
    {
        const char* what;
        std::vector<unsigned char> message;
        bool consumed;
        QString call;
        QVariant value;
    };
    // Note-on and note-off share the note handler, as 0x93 and 0x83 show. A full bend is 127 * 128
    // + 127 = 16383, scaled to 1. A truncated bend is neither passed to the script nor consumed,
    // although the handler would return true.
    const Case cases[] = {
        {"note the script takes", bytes({0x93, 1, 0}), true, "note", 0},
        {"note the script leaves", bytes({0x83, 2, 10}), false, "note", 10},
        {"no cc handler: passes", bytes({0xB3, 1, 1}), false, QString(), QVariant()},
        {"full pitch bend", bytes({0xE0, 0x7F, 0x7F}), true, "bend", 1.0f},
        {"zero pitch bend", bytes({0xE0, 0, 0}), true, "bend", 0.0f},
        {"sysex text", bytes({0xF0, 0x7E, 0xF7}), true, "sysex", QStringLiteral("0xf0 0x7e 0xf7 ")},
        {"truncated pitch bend", bytes({0xE0, 0x7F}), false, QString(), QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorder.calls.clear();
        EXPECT_EQ(item.offer(veyMidiMessage(c.message, 1.0)), c.consumed);
        if (c.call.isEmpty()) {
            EXPECT_TRUE(recorder.calls.empty());
            continue;
        }
        ASSERT_EQ(recorder.names(), QStringList{c.call});
        // Compared as text because script numbers and the table's int and float values arrive as
        // different variant types.
        EXPECT_EQ(recorder.calls[0].value.toString(), c.value.toString());
    }

    QSignalSpy info(&item, &DeviceItem::deviceInfoChanged);
    // This direct call reports 'v1' and the property change below reports 'v2', which makes two
    // signals.
    item.onDeviceInfoChanged();
    script->setProperty("deviceInfo", QStringLiteral("v2"));
    ASSERT_EQ(info.count(), 2);
    EXPECT_EQ(info.at(1).at(0).toString(), QStringLiteral("v2"));
}

// A handler with the wrong number of parameters is ignored rather than called with missing
// arguments, so the message passes on.
TEST_F(MidiInTest, HandlersNeedTheirExactSignature)
{
    // Three parameters where four are expected: not a note handler; no deviceInfo: no signal.
    QObject* script =
        create("QtObject { function note(a, b, c) { recorder.call('note', 0, 0); return true } }\n");
    ASSERT_TRUE(script);
    DeviceItem item(script);
    QSignalSpy info(&item, &DeviceItem::deviceInfoChanged);
    EXPECT_FALSE(item.offer(veyMidiMessage(bytes({0x90, 1, 1}))));
    item.onDeviceInfoChanged();
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(info.count(), 0);
}

// ---------------------------------------------------------------------------------------------
// Device adapter: the thread adapter's text and the MIDI log

class DeviceAdapterTest : public ::testing::Test
{
protected:
    // Runs once before the suite's first test, ahead of the adapters that each fixture builds.
    static void SetUpTestSuite() { registerMappingTranslators(); }
    // The order of these members matters: root is built from map, and adapter from both. They are
    // destroyed in reverse, so the adapter goes first.
    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    StateNode root{nullptr, "Assignments", map};
    vey::refptr<veyAssignments::Midi::DeviceAdapter> adapter =
        vey::makeRefcounted<veyAssignments::Midi::DeviceAdapter>(nullptr, &root, "Pad", map);
    QString text(const char* name)
    {
        // The name must exist below /Assignments/Pad/, since the property found is used without a
        // check. A property with no translator reads as empty text.
        vey::refptr<Translator> t = map->findProperty(QByteArray("/Assignments/Pad/") + name)->translator();
        return t ? t->string() : QString();
    }
};

TEST_F(DeviceAdapterTest, DeviceInfoTextReachesItsProperty)
{
    adapter->threadAdapter()->onDeviceInfoChanged(QStringLiteral("Firmware 1.2"));
    EXPECT_EQ(text("DeviceInfo"), QStringLiteral("Firmware 1.2"));
    EXPECT_EQ(text("DeviceName"), QStringLiteral("Pad"));
}

// Covers the text of single messages, the line limit, delivery while the thread runs, and
// clearing, in that order; the later steps rely on the lines left by the earlier ones.
TEST_F(DeviceAdapterTest, LogFormatsMessagesAndKeepsFiftyLines)
{
    using veyAssignments::Midi::MidiLog;
    // A note-on with velocity 0 is written as Note-Off without a velocity. The bend 0, 64 is 64 *
    // 128 = 8192, and 8192 / 16383 prints as 0.500031. Clock, start and stop show the status
    // byte's low nibble: 0xFA gives 10. Program changes, truncated messages and empty ones give
    // empty text.
    const std::pair<std::vector<unsigned char>, QString> table[] = {
        {bytes({0x91, 60, 100}), "Note-On:\t1\t60\t100"},
        {bytes({0x91, 60, 0}), "Note-Off:\t1\t60"},
        {bytes({0x82, 61, 9}), "Note-Off:\t2\t61"},
        {bytes({0xB3, 7, 127}), "CC:\t3\t7\t127"},
        {bytes({0xE4, 0, 64}), "Pitch-Bend:\t4\t0.500031"},
        {bytes({0xA5, 1, 2}), "After touch:\t5\t1\t2"},
        {bytes({0xF8}), "MidiClock:\t8"},
        {bytes({0xFA}), "MidiStart:\t10"},
        {bytes({0xFC}), "MidiStop:\t12"},
        {bytes({0xF0, 0x7E, 0xF7}), "SysEx:\t0\t0xf0 0x7e 0xf7 "},
        {bytes({0xF2, 1, 2}), "System Message:\t2\t0xf2 0x01 0x02 "},
        {bytes({0xC0, 5}), ""},
        {bytes({0xB0, 7}), ""},
        {bytes({}), ""},
    };
    for (const auto& row : table)
        EXPECT_EQ(MidiLog::format(veyMidiMessage(row.first)), row.second) << row.second.toStdString();

    MidiLog* log = adapter->midiLog();
    // The values run from 0 to 59. Keeping the latest fifty drops 0 to 9, so the first line left
    // ends in 10 and the last in 59.
    for (int i = 0; i < 60; ++i)
        log->midi(veyMidiMessage(bytes({0xB0, 1, i})));
    ASSERT_EQ(log->lines().size(), MidiLog::MaximumLines);
    EXPECT_EQ(log->lines().first(), QStringLiteral("CC:\t0\t1\t10"));
    EXPECT_TRUE(text("MidiLog").endsWith(QStringLiteral("CC:\t0\t1\t59\n")));

    adapter->startThread();
    // Input reaches the log through queued calls while the log is enabled.
    const veyMidiMessage note(bytes({0x90, 1, 1}));
    adapter->processMidi(nullptr, 1, &note);
    // Queued calls run only when this thread handles its events, so the wait has to pump them
    // itself. The log is full at this point, so last() has a line to read.
    EXPECT_TRUE(qm25test::waitUntil([&] {
        QCoreApplication::processEvents();
        return log->lines().last().startsWith("Note-On");
    }));

    // Switching this property on must empty both the lines and the text shown in the tree.
    translatorCast<TwoStateTranslator>(map->findProperty("/Assignments/Pad/ClearMidiLog"))->toggle(true);
    EXPECT_TRUE(log->lines().isEmpty());
    EXPECT_TRUE(text("MidiLog").isEmpty());
}
