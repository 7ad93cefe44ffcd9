/*
 * Runs control-surface script modules in a real Controller with its own script thread and checks
 * what they do from the outside. A test stubs the state properties the modules address, loads a
 * small assignment script, and injects MIDI through a fake input port. It then compares the
 * property writes collected by WriteLog and the LED messages read back from a recording output
 * port. Stubs belong before load(), which ends by clearing the log, and settle() has to run before
 * LEDs are read, because the script works on another thread. The DeckPadsTest fixture puts a real
 * engine deck on the same property map, and its tests must also drive that deck block by block.
 */
#include "assignments/tests/MidiScriptTestSupport.h"
#include "engine/tests/EngineRig.h"
#include "engine/tests/ClipDeckFixtures.h"
#include "engine/deck/modifiers/PositionModifierStack.h"
#include "engine/deck/track/TrackDeck.h"
#include "translators/tests/MappingTestSupport.h"

#include "assignments/Controller.h"
#include "assignments/DeviceAdapter.h"
#include "assignments/MidiAssignmentItem.h"
#include "assignments/MidiThread.h"

#include "core/statetree/StateNode.h"
#include "translators/ColorTranslator.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

#include <map>
#include <mutex>

// Readable failures: paths and values as text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

using namespace mappingtest;
using qm25test::waitUntil;
using scripttest::FakeInPort;
using scripttest::FixedIdentifier;
using veyAssignments::Controller;
using veyAssignments::Midi::Thread;

namespace {

// Every value a watched property takes, in order: "true"/"false" for switches, else the text.
class WriteLog : public Property::Observer, public vey::refcounted
{
public:
    // Turns the property's current value into text and appends it with the path. A property with
    // no translator is still logged, with an empty text, so a write is not lost. Repeated values
    // are kept as separate entries, which lets tests count notifications and not just changes.
    void stateChanged(Property* property) override
    {
        QString text;
        // The two-state check has to come first: a switch also has a string form, and logging that
        // would break the plain "true"/"false" that pressed() looks for.
        if (auto twoState = translatorCast<TwoStateTranslator>(property))
            text = twoState->state() ? QStringLiteral("true") : QStringLiteral("false");
        else if (vey::refptr<Translator> translator = translatorOf(property))
            text = translator->string();
        // The script thread can write while the test thread reads, so the list is guarded. The
        // lock is taken only after the text has been read, which keeps translator calls outside
        // it.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.emplace_back(property->path(), text);
    }
    // The values written to one path, oldest first.
    QStringList values(const QString& path) const
    {
        // The result is built under the lock and returned as its own list, so a caller inside
        // waitUntil can inspect it while the script goes on writing.
        std::lock_guard<std::mutex> lock(m_mutex);
        QStringList result;
        for (const auto& entry : m_entries)
            if (entry.first == path)
                result << entry.second;
        return result;
    }
    // The paths written, each once, in the order of their first write.
    QStringList paths() const
    {
        // Writes to A, B and A again give [A, B]. An empty result means that no observed property
        // was written since the last clear(), which tests use to show that a button did nothing.
        std::lock_guard<std::mutex> lock(m_mutex);
        QStringList result;
        for (const auto& entry : m_entries)
            if (!result.contains(entry.first))
                result << entry.first;
        return result;
    }
    // The paths that were switched on (pressed), each once, in order.
    QStringList pressed() const
    {
        // Goes by the logged text alone. With A true, A false and B false in the log the result is
        // [A]: releases never add a path, and a second press of A does not repeat it.
        std::lock_guard<std::mutex> lock(m_mutex);
        QStringList result;
        for (const auto& entry : m_entries)
            if (entry.second == QLatin1String("true") && !result.contains(entry.first))
                result << entry.first;
        return result;
    }
    // Starts a new observation window. Call it after settle(), or writes still on their way from
    // an earlier step land in the new window.
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
    }

private:
    mutable std::mutex m_mutex;
    // Path and value text in the order the notifications arrived; the order across paths matters,
    // since paths() and pressed() derive theirs from it.
    std::vector<std::pair<QString, QString>> m_entries;
};

// A device script that sends single-colour levels as note-ons and colours as SysEx
// (F0 7D channel index r g b alpha F7, 7 bits each), as a controller's own script would.
const QByteArray SurfaceDevice = R"(import QtQuick 2.0
import Device 0.1

Device {
    function hex(v) { return (v < 16 ? "0" : "") + v.toString(16) }
    function seven(f) { return hex(Math.round(f * 127)) }
    function sendSimpleColor(channel, note, level) { Midi.sendNoteOn(channel, note, level) }
    function sendColor(channel, index, colour) {
        Midi.sendSysEx("f0 7d " + hex(channel) + " " + hex(index) + " " + seven(colour.r) + " "
                       + seven(colour.g) + " " + seven(colour.b) + " " + seven(colour.a) + " f7")
    }
}
)";

// The controller as the program runs it: its own script thread with the scripts below, MIDI
// in through an input port and LEDs out through an output port.
class ControlSurfaceTest : public TranslatorTest
{
protected:
    // The old sysroot is copied in the initialiser list, before the body overwrites the variable.
    // The other members used in the body, such as the ports and the identifier, already exist
    // through their default initialisers.
    ControlSurfaceTest() : savedSysroot(qgetenv("QM25_SYSROOT"))
    {
        qputenv("QM25_SYSROOT", QFile::encodeName(dir.path()));
        QDir(dir.path()).mkpath(QStringLiteral("media/kb90-internal"));
        device = veyIdentifiedDevice::create("Pad", "Pad");
        // The device's ports wrap the fixture's own in and out objects, so what a test injects or
        // takes is exactly what the controller receives or sends.
        device->addMidiInPort(vey::makeRefcounted<veyIdentifiedMidiPort>("Midi::In::Pad", in.get()));
        device->addMidiOutPort(vey::makeRefcounted<veyIdentifiedMidiPort>("Midi::Out::Pad", out.get()));
        identifier.set({device});
    }
    // Stops the adapters before dropping the controller, and does both before the sysroot is put
    // back. The controller is null when a test never called load() or when a derived fixture has
    // already released it.
    ~ControlSurfaceTest() override
    {
        if (controller)
            controller->shutdownAdapters();
        controller.reset();
        // qgetenv returns an empty array for a variable that is not set, so an empty saved value
        // is restored by unsetting the variable instead of setting it to nothing.
        if (savedSysroot.isEmpty())
            qunsetenv("QM25_SYSROOT");
        else
            qputenv("QM25_SYSROOT", savedSysroot);
    }

    // A property the modules address, with its value; its writes are logged from now on.
    vey::refptr<Property> stub(const QByteArray& path, const State& value)
    {
        // The state is set before the observer is attached, so giving a stub its first value is
        // not recorded as a write.
        vey::refptr<Property> p = map->findProperty(path);
        p->setState(value);
        p->addObserver(log.get());
        return p;
    }
    vey::refptr<Property> stubSwitch(const QByteArray& path, bool on = false)
    {
        // Creates the switch in the off state and turns it on afterwards if asked. That toggle
        // happens with the observer attached and so can reach the log, which is one reason to
        // create stubs before load() clears it.
        vey::refptr<Property> p = stub(path, StateValue::makeTwoStateValue("false", "true", false));
        if (on)
            translatorCast<TwoStateTranslator>(p)->toggle(true);
        return p;
    }
    // A button-like property: a press writes true, a release false.
    vey::refptr<Property> stubHold(const QByteArray& path)
    {
        return stub(path, StateValue::makeActionHold("false", "true", false));
    }
    vey::refptr<Property> stubText(const QByteArray& path, const char* text)
    {
        return stub(path, StateValue::makeString(text));
    }
    vey::refptr<Property> stubList(const QByteArray& path, const QStringList& entries, int selected = 0)
    {
        // selected is an index into entries, so by default the list stands on its first entry. The
        // layer tests need another last argument for the list state and therefore call stub()
        // directly.
        return stub(path, StateValue::makeStringList(selected, 0, entries, 0, false));
    }
    void setSwitch(const char* path, bool on)
    {
        // The translator is used without a check, so the path must already hold a two-state value.
        // The write is logged like one from the script; tests that look at the log clear it after
        // such a set-up step.
        translatorCast<TwoStateTranslator>(map->findProperty(path))->toggle(on);
    }
    void setText(const char* path, const char* text)
    {
        map->findProperty(path)->translator()->setStringValue(QString::fromLatin1(text));
    }
    bool state(const char* path) const
    {
        // Reads the switch's present value and not the log, so it also works for properties that
        // were never stubbed, such as those of the engine deck.
        return translatorCast<TwoStateTranslator>(map->findProperty(path))->state();
    }

    // Loads a script of the global and deck configurations and the modules, and waits until
    // its first LEDs are out.
    void load(const QByteArray& modules, const char* deckName = "")
    {
        // Wraps the modules in a MidiAssignment that has the global and deck configurations they
        // refer to, both on channel 0, which is status 0x90 on the wire. The function returns void
        // because the ASSERT macros need that; a failed one leaves load() but does not end the
        // calling test.
        const QByteArray assignments = "import QtQuick 2.12\n"
                                       "import veyAssignments 1.0\n"
                                       "import ControlSurfaceModules 0.1\n"
                                       "MidiAssignment {\n"
                                       "    objectName: \"Surface\"\n"
                                       "    GlobalAssignmentConfig { id: globalConfig; midiChannel: 0 }\n"
                                       "    DeckAssignmentConfig { id: deckConfig; name: \"" +
                                       QByteArray(deckName) + "\"; midiChannel: 0 }\n" + modules + "}\n";
        // Both scripts must be on disk before the controller is created, since the wait below
        // counts on its first load finding them. The file names begin with the device's name, Pad.
        put("Pad_Device.qml", SurfaceDevice);
        put("Pad_Assignments.qml", assignments);
        controller = vey::makeRefcounted<Controller>(&identifier, std::vector<std::string>{},
                                                     dir.filePath(QStringLiteral("user")).toStdString(),
                                                     &client, "Assignments", map, true);
        thread = controller->deviceAdapters().at("Pad")->scriptThread();
        ASSERT_TRUE(thread);
        // A finished load is not necessarily a successful one, so the item is checked separately
        // afterwards, and its object name confirms that it came from the script written above.
        ASSERT_TRUE(waitUntil([&] { return thread->completedLoads() >= 1; }));
        ASSERT_TRUE(thread->assignmentItem()) << "the script did not load";
        ASSERT_EQ(thread->assignmentItem()->objectName(), QStringLiteral("Surface"));
        // settle() moves the first LED messages into sent, where they stay, so led() already
        // answers right after load(). Only the property log is emptied, so tests start with no
        // writes on record.
        settle();
        log->clear();
    }
    void put(const char* fileName, const QByteArray& text)
    {
        const QString folder = dir.filePath(QStringLiteral("user"));
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(QString::fromLatin1(fileName)));
        // The file object goes out of scope at the end of the function and closes there, so the
        // text is on disk when put() returns.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // The names of the script's items, depth first (repeated items included).
    QStringList itemNames() const
    {
        // Follows childItems(), the visual tree, in which repeated delegates appear, and adds a
        // parent before its children. Items without an object name contribute an empty string, so
        // callers filter the list by name. The recursion needs a std::function because a plain
        // lambda cannot refer to itself.
        QStringList names;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            for (QQuickItem* child : item->childItems()) {
                names << child->objectName();
                walk(child);
            }
        };
        walk(thread->assignmentItem());
        return names;
    }

    // MIDI in on channel 1; returns once the scripts have seen it and its LEDs are out.
    void note(int number, int velocity)
    {
        // processedMessages() counts over the thread's whole life, so the wait compares it with
        // everything injected so far: after the third message it waits for at least 3. MIDI that
        // bypasses note() and controlChange() would put the two counts out of step and end a wait
        // too early.
        ++injected;
        in->inject({veyMidiMessage(
            {0x90, static_cast<unsigned char>(number), static_cast<unsigned char>(velocity)})});
        ASSERT_TRUE(waitUntil([&] { return thread->processedMessages() >= injected; }));
        settle();
    }
    void controlChange(int number, int value)
    {
        // Unlike note() this does not settle, so a pair of controller messages forming one 14-bit
        // value can be sent back to back. The caller settles once at the end, before it reads any
        // result.
        ++injected;
        in->inject(
            {veyMidiMessage({0xB0, static_cast<unsigned char>(number), static_cast<unsigned char>(value)})});
        ASSERT_TRUE(waitUntil([&] { return thread->processedMessages() >= injected; }));
    }
    void press(int number) { note(number, 127); }
    // A note-on with velocity 0, which MIDI defines as a note-off.
    void release(int number) { note(number, 0); }
    void tap(int number)
    {
        // The press is processed and settled before the release is injected, so the script sees
        // two separate events and the log has the press's immediate writes first. Code that needs
        // a button to stay down calls press() and release() itself.
        press(number);
        release(number);
    }

    // Waits until everything queued for the script thread so far has run: a marker sent behind
    // it comes back. What came out before it is kept.
    void settle()
    {
        // Writes the text "fe" to the adapter's send property, which puts the single byte 0xFE on
        // the output port. The scripts here send three-byte note-ons and nine-byte SysEx, so the
        // marker cannot be mistaken for an LED message.
        controller->deviceAdapters().at("Pad")->sendMessageProperty()->translator()->setStringValue(
            QStringLiteral("fe"));
        bool marked = false;
        ASSERT_TRUE(waitUntil([&] {
            // take() empties the port, so whatever is not the marker must be kept in sent or it
            // would be lost to led() and colour(). The loop does not stop at the marker, so
            // messages behind it in the same batch are kept as well.
            for (auto& bytes : out->take()) {
                if (bytes == std::vector<unsigned char>{0xFE})
                    marked = true;
                else
                    sent.push_back(bytes);
            }
            return marked;
        }));
        // Puts the property back to an empty text, so the next settle() writes a value that
        // differs from the present one.
        controller->deviceAdapters().at("Pad")->sendMessageProperty()->translator()->setStringValue(
            QString());
    }
    // The last level sent to the single-colour LED of a note (-1: none).
    int led(int number) const
    {
        // Searches from the newest message backwards. It accepts status 0x90 only, so LEDs of
        // modules on other channels are ignored. A result of 0 means the LED was sent as dark,
        // while -1 means nothing was ever sent for it.
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->size() == 3 && (*it)[0] == 0x90 && (*it)[1] == number)
                return (*it)[2];
        return -1;
    }
    int ledSends(int number) const
    {
        // Counts since sent was last cleared, which includes the LEDs sent during load() unless
        // the test emptied the list in between.
        int count = 0;
        for (const auto& bytes : sent)
            count += bytes.size() == 3 && bytes[0] == 0x90 && bytes[1] == number ? 1 : 0;
        return count;
    }
    // The last colour sent for an index, in 7 bits per component (invalid: none).
    QColor colour(int index) const
    {
        // The message is F0 7D channel index r g b alpha F7: nine bytes, with the index at
        // position 3 and the components at 4 to 7. These run from 0 to 127, not 255, so the result
        // may only be compared with a colour passed through seven().
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->size() == 9 && (*it)[0] == 0xF0 && (*it)[3] == index)
                return QColor((*it)[4], (*it)[5], (*it)[6], (*it)[7]);
        return QColor();
    }
    static QColor seven(const QColor& c)
    {
        // Uses the same scaling and rounding as the device script's seven(), so the two sides
        // agree exactly. For example, the grey component 0x6F is 111 of 255, which gives 55.28 and
        // is sent as 55.
        auto s = [](qreal f) { return int(std::lround(f * 127)); };
        return QColor(s(c.redF()), s(c.greenF()), s(c.blueF()), s(c.alphaF()));
    }

    // Declared first and so destroyed last: the scripts' folder outlasts the controller and the
    // other members.
    QTemporaryDir dir;
    QByteArray savedSysroot;
    FixedIdentifier identifier;
    StateNode client{nullptr, "Client", map};
    vey::refptr<FakeInPort> in = vey::makeRefcounted<FakeInPort>();
    vey::refptr<scripttest::RecordingOutPort> out = vey::makeRefcounted<scripttest::RecordingOutPort>();
    vey::refptr<veyIdentifiedDevice> device;
    vey::refptr<WriteLog> log = vey::makeRefcounted<WriteLog>();
    vey::refptr<Controller> controller;
    // Borrowed from the Pad adapter: null until load() has run, and valid only as long as the
    // controller lives.
    Thread* thread = nullptr;
    int injected = 0;
    // LED output of the whole test, oldest first and without the settle() markers. A test clears
    // it when it wants to count only what follows.
    std::vector<std::vector<unsigned char>> sent;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Configuration and deck transport

namespace {

// A deck section showing engine deck 4, with the properties the transport modules read.
class DeckTransportTest : public ControlSurfaceTest
{
protected:
    DeckTransportTest()
    {
        // The section starts on engine deck 4, and deck 1 is stubbed as well for tests that move
        // the section there. Action paths are holds, so a tap logs true and then false, while
        // state paths are switches for the test to set. ZoneOut/Active is not among them, so a
        // test decides for itself whether that property exists.
        stubText("/GUI/Decks/Deck/ActiveDeck", "4");
        for (const char* path :
             {"/Engine/Deck4/Play", "/Engine/Deck4/Track/CueAction", "/Engine/Deck4/Track/NextTrack",
              "/Engine/Deck1/Play", "/Engine/Deck1/Track/CueAction", "/Engine/Deck1/Track/NextTrack",
              "/Client/Librarian/ZoneOut/Play", "/Client/Librarian/ZoneOut/NextTrack",
              "/Engine/Deck4/Track/PlayStutter"})
            stubHold(path);
        for (const char* path : {"/Engine/Deck4/PlayState", "/Engine/Deck4/Track/SongLoaded",
                                 "/Client/Librarian/ZoneOut/PlayState", "/Engine/Mixer/Channel4/Line",
                                 "/Engine/Mixer/Channel1/Line"})
            stubSwitch(path);
    }
};

} // namespace

TEST_F(DeckTransportTest, ZoneOutAndLineInDecideWhatPlayCueAndTrackSkipReach)
{
    // Created before load() so that the script finds it. Zone out takes over only when it is
    // active and the section shows deck 4: with deck 1 shown the same presses reach deck 1, and
    // with line-in on for channel 4 they reach nothing.
    vey::refptr<Property> zoneOut = stubSwitch("/Client/Librarian/ZoneOut/Active");
    load("PlayCue { cueNote: 1; playNote: 2 }\n"
         "TrackSkip { prevNote: 3; nextNote: 4 }\n");
    struct Case
    {
        const char* name;
        bool zoneOutActive;
        const char* activeDeck;
        bool lineIn;
        const char* playWrites; // null: the press reaches nothing
        const char* cueWrites;
        const char* skipWrites;
        // Expected level of the play LED: 0 is dark and 1 is dim, the resting level of a usable
        // button. A fully lit LED is 127, which no case reaches because no PlayState is on.
        int playLed;
    };
    const Case cases[] = {
        {"zone out on its deck", true, "4", false, "/Client/Librarian/ZoneOut/Play", nullptr,
         "/Client/Librarian/ZoneOut/NextTrack", 1},
        {"zone out, another deck", true, "1", false, "/Engine/Deck1/Play", "/Engine/Deck1/Track/CueAction",
         "/Engine/Deck1/Track/NextTrack", 1},
        {"line in", false, "4", true, nullptr, nullptr, nullptr, 0},
        {"plain deck", false, "4", false, "/Engine/Deck4/Play", "/Engine/Deck4/Track/CueAction",
         "/Engine/Deck4/Track/NextTrack", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one loaded script, so each sets all three inputs instead of relying on
        // the one before. The log is cleared only after settling, which leaves nothing but the
        // taps' own writes in it.
        setSwitch("/Client/Librarian/ZoneOut/Active", c.zoneOutActive);
        setSwitch("/Engine/Mixer/Channel4/Line", c.lineIn);
        setText("/GUI/Decks/Deck/ActiveDeck", c.activeDeck);
        settle();
        log->clear();
        // Taps cue, play and next in this order. The expected list below is therefore built as
        // cue, play, skip, since pressed() reports paths in the order they were first pressed.
        for (int number : {1, 2, 4})
            tap(number);
        QStringList expected;
        for (const char* path : {c.cueWrites, c.playWrites, c.skipWrites})
            if (path) {
                expected << QString::fromLatin1(path);
                const QStringList values = log->values(QString::fromLatin1(path));
                // QStringList::value returns an empty string for an index outside the list, so a
                // path without any write fails the comparison instead of reading out of bounds.
                EXPECT_EQ(values.value(values.size() - 1), QStringLiteral("false")) << path << " is released";
            }
        // Compares the complete list, so a press that also reached a second target, such as the
        // deck besides the zone-out player, fails here.
        EXPECT_EQ(log->pressed(), expected) << log->pressed().join(',').toStdString();
        EXPECT_EQ(led(2), c.playLed);
    }
    // In zone-out mode the play LED shows the zone-out player.
    setSwitch("/Client/Librarian/ZoneOut/Active", true);
    setText("/GUI/Decks/Deck/ActiveDeck", "4");
    setSwitch("/Client/Librarian/ZoneOut/PlayState", true);
    settle();
    EXPECT_EQ(led(2), 127);
    EXPECT_EQ(led(1), 0) << "the cue LED is off outside DJ mode";
    setSwitch("/Client/Librarian/ZoneOut/PlayState", false);
    settle();
    EXPECT_EQ(led(2), 1);
}

TEST_F(DeckTransportTest, AMissingZoneOutPropertyReadsAsOff)
{
    load("PlayCue { cueNote: 1; playNote: 2 }\n");
    // ZoneOut/Active is never stubbed in this test, so the press has to go to the shown deck. The
    // first logged value is the press itself; the release comes after it.
    tap(2);
    EXPECT_EQ(log->values(QStringLiteral("/Engine/Deck4/Play")).value(0), QStringLiteral("true"));
    EXPECT_TRUE(log->values(QStringLiteral("/Client/Librarian/ZoneOut/Play")).isEmpty());
}

TEST_F(DeckTransportTest, TheShiftButtonTurnsPlayIntoStutter)
{
    load("Shift { note: 9 }\nPlayCue { cueNote: 1; playNote: 2 }\n");
    EXPECT_EQ(led(9), 1);
    // Shift stays down over the whole tap, so both the press and the release of play are handled
    // as shifted. Stutter replaces play and does not add to it, hence the empty log for Play.
    press(9);
    EXPECT_EQ(led(9), 127);
    tap(2);
    release(9);
    EXPECT_EQ(led(9), 1);
    EXPECT_EQ(log->values(QStringLiteral("/Engine/Deck4/Track/PlayStutter")).value(0),
              QStringLiteral("true"));
    EXPECT_TRUE(log->values(QStringLiteral("/Engine/Deck4/Play")).isEmpty());
}

TEST_F(DeckTransportTest, TheLoadedDecksPlayLedFlashesOnlyWhileTheCueLedIsLitOrSteady)
{
    vey::refptr<Property> flash = stubSwitch("/Engine/Deck4/TempoSyncedFlashState", true);
    vey::refptr<Property> cue = stubSwitch("/Engine/Deck4/Track/CueLEDState");
    // Set before loading, so the first LEDs already show a loaded deck. The flash state is on at
    // that moment, so the play LED begins at 127 and drops to 0 when the flash state goes off.
    setSwitch("/Engine/Deck4/Track/SongLoaded", true);
    load("PlayCue { cueNote: 1; playNote: 2 }\n");
    EXPECT_EQ(led(2), 127) << "loaded and not flashing: the flash, now lit";
    setSwitch("/Engine/Deck4/TempoSyncedFlashState", false);
    settle();
    EXPECT_EQ(led(2), 0);
    // Changes only the cue's flashing flag; the flash state is still off from the step above. The
    // play LED leaves its flash and stays at the dim 1, while the cue LED takes up the flash and
    // is at 0 in the present phase.
    translatorCast<TwoStateTranslator>(cue)->setFlashing(true);
    settle();
    EXPECT_EQ(led(2), 1) << "a flashing cue LED makes the play LED dim";
    EXPECT_EQ(led(1), 0) << "the cue LED flashes, now dark";
}

// Tap-or-hold buttons: what a tap does, and what a hold does once its time is up.
TEST_F(DeckTransportTest, TapOrHoldButtons)
{
    // The deck's TempoSync agrees with the global Tempo mode, so with the Toggle action a sync
    // press means unsync. The end of the test changes the global mode to Off, and the same tap
    // then syncs the deck.
    stubText("/Client/Preferences/Profile/Application/SyncButtonAction", "Toggle");
    stubText("/Client/Preferences/Profile/Application/SyncMode", "Tempo");
    stubText("/Engine/Deck4/SyncMode", "TempoSync");
    for (const char* path : {"/Engine/Deck4/Sync", "/Engine/Deck4/UnSync", "/Engine/Deck4/InstantDouble/Sync",
                             "/Engine/Deck4/InstantDouble/KeySync", "/Engine/Deck4/Track/KeyLock"})
        stubSwitch(path);
    load("Sync { syncNote: 10 }\nKeyLock { note: 11 }\n");
    struct Case
    {
        const char* name;
        int note;
        const char* holdUntil; // null: a tap; else held until this is pulsed
        // The complete set of written paths with their values in order. Comparing whole maps also
        // catches an unexpected extra path, though not the order between two paths.
        std::map<QString, QStringList> writes;
    };
    const QStringList pulse{"true", "false"};
    // The cases run one after another on the same properties. Key lock starts off, so its single
    // toggle logs "true"; a second tapped key lock case in the table would log "false".
    const Case cases[] = {
        {"sync tapped, in step with the global tempo: unsync",
         10,
         nullptr,
         {{"/Engine/Deck4/UnSync", pulse}}},
        {"sync held: unsync, then the instant double",
         10,
         "/Engine/Deck4/InstantDouble/Sync",
         {{"/Engine/Deck4/UnSync", pulse}, {"/Engine/Deck4/InstantDouble/Sync", pulse}}},
        {"key lock tapped: toggled on release", 11, nullptr, {{"/Engine/Deck4/Track/KeyLock", {"true"}}}},
        {"key lock held: key sync, key lock left alone",
         11,
         "/Engine/Deck4/InstantDouble/KeySync",
         {{"/Engine/Deck4/InstantDouble/KeySync", pulse}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        press(c.note);
        if (c.holdUntil) {
            const QString last = QString::fromLatin1(c.holdUntil);
            // A hold pulses its property on and off, so two values mean that the pulse is
            // complete. The button is still down at that point, and the map comparison after the
            // release shows that letting go adds no further write.
            EXPECT_TRUE(waitUntil([&] { return log->values(last).size() == 2; }, std::chrono::seconds(10)));
        }
        release(c.note);
        std::map<QString, QStringList> writes;
        for (const QString& path : log->paths())
            writes[path] = log->values(path);
        EXPECT_EQ(writes, c.writes);
    }
    // Any other global sync mode needs the deck synced again.
    setText("/Client/Preferences/Profile/Application/SyncMode", "Off");
    settle();
    log->clear();
    tap(10);
    EXPECT_EQ(log->paths(), QStringList{"/Engine/Deck4/Sync"});
}

TEST_F(DeckTransportTest, TheSpeedFaderDrivesTheShownDeckAndGivesAHiddenLoadedDeckSoftValues)
{
    // The GUI deck has two engine decks behind it: 4, which is shown, and 2, which is hidden. Both
    // speeds start at 0.5, and deck 2 has a song loaded, which is the case where a fader move must
    // not change its speed.
    stubList("/GUI/Decks/Deck/Decks", {"4", "2"});
    vey::refptr<Property> shown = stub(
        "/Engine/Deck4/Speed", StateValue::makeNormalizedFloat("%f", 0, 0, 0.5f, 0.5f, 0.0f, 1.0f, 0.0f));
    vey::refptr<Property> hidden = stub(
        "/Engine/Deck2/Speed", StateValue::makeNormalizedFloat("%f", 0, 0, 0.5f, 0.5f, 0.0f, 1.0f, 0.0f));
    stubSwitch("/Engine/Deck2/Track/SongLoaded", true);
    load("SpeedSlider { ccUpper: 20; ccLower: 52 }\n");
    EXPECT_EQ(itemNames().filter(QStringLiteral("Speed Slider Deck ")),
              (QStringList{"Speed Slider Deck 4", "Speed Slider Deck 2"}))
        << "one fader assignment per engine deck of the GUI deck";
    // A 14-bit move close to the current speed picks it up, then follows the fader.
    for (int msb : {64, 70}) {
        // The upper seven bits go first, then the lower ones. The first pair, 64 and 0, gives 8192
        // of 16383 or about 0.50003, close enough to the current 0.5 for the fader to take over.
        // Starting directly with 70 would leave out that pick-up.
        controlChange(20, msb);
        controlChange(52, 0);
    }
    settle();
    // 70 * 128 is 8960, and divided by the 14-bit maximum of 16383 that is about 0.5469.
    const float expected = float(70 * 128) / 16383.0f;
    auto shownSpeed = translatorCast<NormalizedFloatTranslator>(shown);
    auto hiddenSpeed = translatorCast<NormalizedFloatTranslator>(hidden);
    // One 14-bit step is about 0.00006, so the tolerance of 0.0001 accepts an error of one step
    // but not of two.
    EXPECT_NEAR(shownSpeed->value(), expected, 1e-4);
    EXPECT_FLOAT_EQ(hiddenSpeed->value(), 0.5f) << "a hidden deck with a song keeps its speed";
    EXPECT_NEAR(hiddenSpeed->softValue(), expected, 1e-4);
}

// ---------------------------------------------------------------------------------------------
// Loops, pads and beat grid

namespace {

// The names must match what selectMode() passes. stubList() selects index 0, so a deck starts in
// HOTCUE until a test chooses another mode.
const QStringList PadModes{"HOTCUE", "AUTO", "LOOPS", "ROLL", "SLICER", "FIXED"};

class PadsTest : public ControlSurfaceTest
{
protected:
    PadsTest()
    {
        stubText("/GUI/Decks/Deck/ActiveDeck", "1");
        stubList("/Engine/Deck1/Pads/View", PadModes);
        stubSwitch("/Engine/Deck1/TempoSyncedFlashState");
        stubSwitch("/Client/Preferences/Profile/Application/PadLock");
        // Pads count from 1 in the property paths, while their notes count up from firstPadNote:
        // with 40 as the first note, pad 1 is note 40 and pad 8 is note 47.
        for (int pad = 1; pad <= 8; ++pad) {
            const QByteArray root = "/Engine/Deck1/Pads/Pad" + QByteArray::number(pad) + "/";
            vey::refptr<Property> action =
                stub(root + "Action", StateValue::makeActionHold("false", "true", false));
            translatorCast<TwoStateTranslator>(action)->setEditable(true);
            stubSwitch(root + "State");
            stubSwitch(root + "Flash");
        }
    }
    void selectMode(const char* mode)
    {
        translatorCast<StringListTranslator>(map->findProperty("/Engine/Deck1/Pads/View"))
            ->setString(QString::fromLatin1(mode));
    }
};

} // namespace

TEST_F(PadsTest, PadColoursFollowTheModeTheStateAndThePadLock)
{
    load("ActionPads { firstPadNote: 40; padsCount: 8 }\n");
    const QColor lime("lime");
    const QColor triplet("#A848F0");
    struct Case
    {
        const char* mode;
        bool lit;
        bool locked;
        QColor colours[8];
    };
    // darker(200) halves the brightness, so an unlit AUTO pad is a dimmer lime and not the grey
    // that an unlit ROLL pad shows.
    const QColor dark = QColor(lime).darker(200);
    const QColor off("#6F6F6F");
    const QColor black("black");
    // In ROLL, lit pads 2, 4 and 6 have the triplet colour and the others are lime, including pads
    // 7 and 8. The last row repeats the lit ROLL state with the pad lock on and expects black, so
    // the lock outranks both mode and state.
    const Case cases[] = {
        {"ROLL", true, false, {lime, triplet, lime, triplet, lime, triplet, lime, lime}},
        {"ROLL", false, false, {off, off, off, off, off, off, off, off}},
        {"AUTO", false, false, {dark, dark, dark, dark, dark, dark, dark, dark}},
        {"SLICER",
         true,
         false,
         {QColor("#4B88E1"), QColor("#4B88E1"), QColor("#4B88E1"), QColor("#4B88E1"), QColor("#4B88E1"),
          QColor("#4B88E1"), QColor("#4B88E1"), QColor("#4B88E1")}},
        {"ROLL", true, true, {black, black, black, black, black, black, black, black}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.lit ? " lit" : " unlit") + (c.locked ? " locked" : ""));
        selectMode(c.mode);
        setSwitch("/Client/Preferences/Profile/Application/PadLock", c.locked);
        for (int pad = 1; pad <= 8; ++pad)
            setSwitch(("/Engine/Deck1/Pads/Pad" + QByteArray::number(pad) + "/State").constData(), c.lit);
        // One settle after all the writes is enough, because colour() takes the newest message for
        // a pad and skips intermediate colours. A pad whose colour did not change is still found
        // through its earlier message.
        settle();
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(colour(40 + i), seven(c.colours[i])) << "pad " << i + 1;
    }
}

TEST_F(PadsTest, PadsPressTheirActionAndNotWhileLocked)
{
    load("ActionPads { firstPadNote: 40; padsCount: 2 }\n");
    tap(41);
    EXPECT_EQ(log->paths(), QStringList{"/Engine/Deck1/Pads/Pad2/Action"});
    EXPECT_EQ(log->values(QStringLiteral("/Engine/Deck1/Pads/Pad2/Action")).value(0), QStringLiteral("true"));
    setSwitch("/Client/Preferences/Profile/Application/PadLock", true);
    settle();
    log->clear();
    tap(41);
    // Only a "true" is ruled out, so a release that still writes "false" to the locked pad's
    // action would be accepted.
    EXPECT_FALSE(
        log->values(QStringLiteral("/Engine/Deck1/Pads/Pad2/Action")).contains(QStringLiteral("true")))
        << "a locked pad is not pressed";
}

TEST_F(PadsTest, AModeButtonSelectsItsModeThenTogglesWithItsAlternative)
{
    load("PerformanceModes { modesModel: ListModel {\n"
         "    ListElement { view: \"SLICER\"; altView: \"FIXED\"; note: 30 }\n"
         "    ListElement { view: \"ROLL\"; altView: \"\"; note: 31 } } }\n");
    // Starts in a mode that neither button stands for, so the first LED is the inactive grey.
    // Three taps on note 30 then go from AUTO to SLICER, to FIXED and back to SLICER, and the LED
    // takes the colour of the mode now shown.
    selectMode("AUTO");
    settle();
    EXPECT_EQ(colour(30), seven(QColor("#6F6F6F")));
    const char* const expected[] = {"SLICER", "FIXED", "SLICER"};
    const QColor leds[] = {QColor("#4B88E1"), QColor("#47C957"), QColor("#4B88E1")};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        tap(30);
        EXPECT_EQ(
            translatorCast<StringListTranslator>(map->findProperty("/Engine/Deck1/Pads/View"))->string(),
            QString::fromLatin1(expected[i]));
        settle();
        EXPECT_EQ(colour(30), seven(leds[i]));
    }
    // The first tap selects ROLL. The second would go to the alternative, but the row has none, so
    // the view must still be ROLL afterwards.
    tap(31);
    tap(31);
    EXPECT_EQ(translatorCast<StringListTranslator>(map->findProperty("/Engine/Deck1/Pads/View"))->string(),
              QStringLiteral("ROLL"))
        << "without an alternative the mode stays";
}

namespace {

class LoopsTest : public ControlSurfaceTest
{
protected:
    LoopsTest()
    {
        stubText("/GUI/Decks/Deck/ActiveDeck", "1");
        loop = stubSwitch("/Engine/Deck1/Track/LoopEnableState");
        translatorCast<TwoStateTranslator>(loop)->setEditable(true);
        for (const char* path :
             {"/Engine/Deck1/Track/LoopIn", "/Engine/Deck1/Track/LoopOut", "/GUI/TrackDeckEditLoopIn1",
              "/GUI/TrackDeckEditLoopOut1", "/GUI/TrackDeckEditBPM1", "/GUI/ShowCueEdit1",
              "/Engine/Deck1/Track/SongLoaded", "/Engine/Deck1/Track/HalveLoop",
              "/Engine/Deck1/TempoSyncedFlashState"})
            stubSwitch(path);
        stubList("/Engine/Deck1/Pads/View", PadModes);
    }
    // Kept by the fixture so a test can change its editable flag. With that flag off, the manual
    // loop LEDs go to 0 instead of the dim 1.
    vey::refptr<Property> loop;
};

} // namespace

TEST_F(LoopsTest, InAndOutSetTheLoopPointsThenEnterAndSwapTheEditModes)
{
    load("ManualLoop { inNote: 50; outNote: 51 }\n");
    EXPECT_EQ(led(50), 1);
    press(50);
    EXPECT_EQ(led(50), 127) << "lit while held";
    release(50);
    // A single "true": the press sets the loop point, and the release writes nothing to this
    // switch.
    EXPECT_EQ(log->values(QStringLiteral("/Engine/Deck1/Track/LoopIn")), QStringList{"true"});
    // With a loop running the same buttons change their meaning. In now turns on the loop-in edit,
    // and out turns that off while turning its own edit on, so the two edits are not on together.
    setSwitch("/Engine/Deck1/Track/LoopEnableState", true);
    settle();
    tap(50);
    EXPECT_TRUE(state("/GUI/TrackDeckEditLoopIn1"));
    tap(51);
    EXPECT_FALSE(state("/GUI/TrackDeckEditLoopIn1"));
    EXPECT_TRUE(state("/GUI/TrackDeckEditLoopOut1"));
    EXPECT_EQ(led(50), 1) << "the other edit is on: no flash";
    translatorCast<TwoStateTranslator>(loop)->setEditable(false);
    settle();
    EXPECT_EQ(led(50), 0);
    EXPECT_EQ(led(51), 0);
}

TEST_F(LoopsTest, ParameterButtonsWithoutLoopOrSlicerDoNothingButLight)
{
    load("Parameter { leftNote: 60; rightNote: 61 }\n");
    EXPECT_EQ(led(60), 1);
    press(60);
    EXPECT_EQ(led(60), 127);
    release(60);
    EXPECT_EQ(led(60), 1);
    // The loop is off and the pad view is HOTCUE, the first entry of PadModes, so the button has
    // nothing to act on and may only light up.
    EXPECT_TRUE(log->paths().isEmpty());
    setSwitch("/Engine/Deck1/Track/LoopEnableState", true);
    settle();
    // Switching the loop on was itself logged, since that property is observed too. It is cleared
    // away before the tap that should halve the loop.
    log->clear();
    tap(60);
    EXPECT_EQ(log->values(QStringLiteral("/Engine/Deck1/Track/HalveLoop")), QStringList{"true"});
}

TEST_F(LoopsTest, BeatGridHoldEditsTheGridAndATapLeavesIt)
{
    load("BeatGrid { editGridNote: 70; leftNote: 71 }\n"
         "BeatGrid { editGridNote: 72; leftNote: 73; rightNote: 74 }\n");
    // findChildren matches the whole object name, and the space at its end belongs to it.
    auto modules = thread->assignmentItem()->findChildren<QObject*>(QStringLiteral("Beat Grid Module "));
    // Fatal, because modules[0] is used below. That is the first BeatGrid in the script, the one
    // with the edit button on note 70.
    ASSERT_EQ(modules.size(), 2);
    EXPECT_EQ(
        itemNames().filter(QStringLiteral("Grid Shift")),
        (QStringList{"Grid Shift Left", "Grid Shift Left LED", "Grid Shift Right", "Grid Shift Right LED"}))
        << "only the module with both notes has grid-shift buttons";
    // Held without a song: the hold counts, changes nothing, and its release does nothing.
    press(70);
    // With no song loaded a hold changes no property, so the module's own wasHeld flag is the only
    // sign that the hold time is up. Releasing earlier would turn this into a tap.
    ASSERT_TRUE(waitUntil([&] { return modules[0]->property("wasHeld").toBool(); }));
    release(70);
    EXPECT_TRUE(log->paths().isEmpty());

    setSwitch("/Engine/Deck1/Track/SongLoaded", true);
    settle();
    press(70);
    // The edit opens when the hold time runs out and not at the press, so the button is kept down
    // until the switch changes.
    EXPECT_TRUE(waitUntil([&] { return state("/GUI/TrackDeckEditBPM1"); }));
    release(70);
    EXPECT_TRUE(state("/GUI/TrackDeckEditBPM1")) << "the release after a hold does nothing";
    // In grid edit the grid-shift buttons light up, but only those of the complete pair.
    EXPECT_EQ(led(73), 1);
    EXPECT_EQ(led(74), 1);
    // sent is not cleared in this test, so a count of 0 means that nothing went to note 71 since
    // the script was loaded.
    EXPECT_EQ(ledSends(71), 0) << "a left note without a right one loads no grid shift";
    tap(70);
    EXPECT_FALSE(state("/GUI/TrackDeckEditBPM1")) << "a tap leaves the edit";
    EXPECT_EQ(led(73), 0);
}

// ---------------------------------------------------------------------------------------------
// Pads on a real deck

namespace {

// The pad modules over the engine's own deck: the pads press and light whatever the deck's pad
// view binds them to, and the mode buttons choose that view.
class DeckPadsTest : public ControlSurfaceTest
{
protected:
    // The rig works on the fixture's own map, so the script and the engine deck read and write the
    // same properties. Only the active deck is stubbed here; the pad and track properties belong
    // to the engine.
    DeckPadsTest()
    {
        stubText("/GUI/Decks/Deck/ActiveDeck", "1");
        rig.engine->setReady(true);
        drain();
    }
    // The controller has to go before the rig. Members of this class are destroyed before the base
    // destructor runs, so leaving the clean-up to the base would keep the script alive after its
    // deck is gone. The base then finds a null controller and only restores the sysroot.
    ~DeckPadsTest() override
    {
        if (controller)
            controller->shutdownAdapters();
        controller.reset();
    }
    // The rig counts decks from 0 and the paths from 1, so this is a property below /Engine/Deck1.
    Property* deck(const char* name) { return rig.at(enginetest::EngineRig::deck(0, name)); }
    double position() { return rig.track(0).trackDeck()->stack().position(); }
    // The deck hears what the script wrote: the deferred notifications, the idle step, a block.
    void drain(int blocks = 1)
    {
        // Notifications go first so that the engine hears pending writes before it runs a block,
        // and once more after the loop so that observers hear what the last block changed. Audio
        // advances only here: a playing deck moves on with each round, which is how drain(40)
        // plays some of the track.
        for (int i = 0; i < blocks; ++i) {
            rig.map->processPendingNotifications();
            rig.engine->idle();
            rig.block();
            rig.engine->idle();
        }
        rig.map->processPendingNotifications();
    }
    // The script writes on its own thread: the deck hears the press only once the script has
    // run it, and the script lights the pad only once it has heard the deck.
    void hit(int number)
    {
        // tap() has sent both press and release before the deck runs, so this suits buttons that
        // act on a press. A pad that must stay down while the deck plays needs press(), drain()
        // and release() instead.
        tap(number);
        settle();
        drain();
        settle();
    }
    void loadModules()
    {
        load("ActionPads { firstPadNote: 40; padsCount: 8 }\n"
             "PerformanceModes { modesModel: ListModel {\n"
             "    ListElement { view: \"CUES\"; altView: \"\"; note: 30 }\n"
             "    ListElement { view: \"AUTO\"; altView: \"\"; note: 31 }\n"
             "    ListElement { view: \"SLICER\"; altView: \"FIXED\"; note: 32 } } }\n");
    }

    // The player mixes internally (its decks play into the main output) and has its clip deck.
    enginetest::EngineRig rig{{1, QStringLiteral("QM25"), {QStringLiteral(".flac")},
                               [](StateMap& m) {
                                   for (const char* on : {"/Configuration/InternalMixerMode",
                                                          "/Configuration/ClipDeck"})
                                       m.findProperty(on)->setState(StateValue::makeString("true"));
                               }},
                              map};
};

} // namespace

TEST_F(DeckPadsTest, APadPlaysTheCueLoopOrSliceOfItsModeAndItsLedFollows)
{
    ASSERT_TRUE(translatorCast<StringListTranslator>(deck("Pads/View"))) << "the deck has no pads";
    ASSERT_TRUE(rig.load(0, 8));
    loadModules();
    const QColor off("#6F6F6F");
    EXPECT_EQ(translatorCast<StringListTranslator>(deck("Pads/View"))->string(), QStringLiteral("CUES"));
    EXPECT_EQ(colour(40), seven(off)) << "no cue yet: the pad is dark";

    // Hot cues: the first press sets the cue where the deck plays, the next one plays from it.
    deckprops::setOn(deck("Track/PlayPause"), true);
    // On and off again is one push of the play/pause button. The same pair starts the deck here,
    // stops it before the slicer part and starts it again after that.
    deckprops::setOn(deck("Track/PlayPause"), false);
    drain(40);
    hit(40);
    // The deck sets the cue in a block of its own after it heard the press.
    ASSERT_TRUE(waitUntil([&] {
        // The engine does nothing between polls by itself, so the condition has to run blocks
        // while it waits.
        drain();
        return state("/Engine/Deck1/Track/QuickCue1Exists");
    }));
    settle();
    // The deck goes on playing while the test waits for the cue, so this is near the cue and not
    // exactly on it. The margins of 0.5 below allow for the difference.
    const double cue = position();
    EXPECT_NE(colour(40), seven(off)) << "the pad lights in its cue's colour";
    EXPECT_EQ(colour(40), seven(QColor(deckprops::color(deck("Track/QuickCue1Color")))));
    drain(80);
    // Fatal, since the next check waits for a position below this same limit: if the deck had not
    // moved far enough, that check would pass without any jump.
    ASSERT_GT(position(), cue + 0.5);
    hit(40);
    // The jump is the deck's to make once its reader holds the cue's place, which on a busy
    // machine can take more blocks than the few a quiet one needs.
    EXPECT_TRUE(waitUntil([&] {
        drain();
        return position() < cue + 0.5;
    })) << "the cue pad took the deck back to its cue";

    // Auto loops: the mode button chooses the view, the first pad loops four beats.
    hit(31);
    EXPECT_EQ(translatorCast<StringListTranslator>(deck("Pads/View"))->string(), QStringLiteral("AUTO"));
    EXPECT_EQ(colour(40), seven(QColor("lime").darker(200))) << "an unlit auto-loop pad";
    hit(40);
    EXPECT_TRUE(state("/Engine/Deck1/Track/LoopEnableState")) << "the pad set a loop";
    EXPECT_TRUE(state("/Engine/Deck1/Pads/Pad1/State"));
    // The pad toggles: the first press switched the loop on and lit the pad's state, and this one
    // switches the same loop off.
    hit(40);
    EXPECT_FALSE(state("/Engine/Deck1/Track/LoopEnableState")) << "and the next press ends it";

    // The slicer: its mode switches it on, a held pad plays its slice. Switched on at rest, its
    // window is the bar the deck stands in; on a playing deck early in a bar it would start a bar
    // before, which the track's start may not allow, and the slicer would refuse.
    deckprops::setOn(deck("Track/PlayPause"), true);
    deckprops::setOn(deck("Track/PlayPause"), false);
    ASSERT_TRUE(waitUntil([&] {
        drain();
        return !state("/Engine/Deck1/PlayState");
    }));
    hit(32);
    EXPECT_EQ(translatorCast<StringListTranslator>(deck("Pads/View"))->string(), QStringLiteral("SLICER"));
    EXPECT_TRUE(state("/Engine/Deck1/Track/Slicer/Active"));
    deckprops::setOn(deck("Track/PlayPause"), true);
    deckprops::setOn(deck("Track/PlayPause"), false);
    ASSERT_TRUE(waitUntil([&] {
        drain();
        return state("/Engine/Deck1/PlayState");
    }));
    // Note 43 is the first pad note 40 plus 3, so it is pad 4 and plays slice 4. The pad is only
    // pressed here, because the slice lasts only while it is held and ends with the release below.
    press(43);
    EXPECT_TRUE(waitUntil([&] {
        drain();
        return state("/Engine/Deck1/Track/Slicer/SliceActive4");
    })) << "the fourth slice plays";
    settle();
    EXPECT_TRUE(state("/Engine/Deck1/Pads/Pad4/State"));
    release(43);
    EXPECT_TRUE(waitUntil([&] {
        drain();
        return !state("/Engine/Deck1/Track/Slicer/SliceActive4");
    })) << "the release gives the deck back to the track";
    hit(30);
    EXPECT_FALSE(state("/Engine/Deck1/Track/Slicer/Active")) << "leaving the slicer's view ends it";
}

// ---------------------------------------------------------------------------------------------
// Navigation, media, layers and recording

namespace {

// A console: load buttons for its left and right sides, showing decks 1 and 2.
class ConsoleTest : public ControlSurfaceTest
{
protected:
    ConsoleTest()
    {
        stubText("/GUI/Decks/DeckLeft/ActiveDeck", "1");
        stubText("/GUI/Decks/DeckRight/ActiveDeck", "2");
        stubText("/Qml/ControlFocus/FocusArea", "Tracklist");
        // Decks 1 and 2 are the ones shown. Deck 3 is stubbed for the test that moves the left
        // side to it during a pending load.
        for (const char* deck : {"1", "2", "3"}) {
            const QByteArray d(deck);
            stubSwitch("/Client/Librarian/LoadToDeck" + d);
            stubSwitch("/Engine/Deck" + d + "/Track/LoadButtonPressed");
            stubSwitch("/Engine/Deck" + d + "/InstantDouble/Sync");
        }
    }
    void loadConsole()
    {
        load("Navigation { backNote: 1; fwdNote: 2; browseEncoderTurnCC: 3; browseEncoderPushNote: 4\n"
             "             viewNote: 5; loadLeftNote: 6; loadRightNote: 7 }\n");
    }
};

} // namespace

TEST_F(ConsoleTest, LoadButtonPressSequences)
{
    loadConsole();
    const QString pressed = QStringLiteral("/Engine/Deck1/Track/LoadButtonPressed");
    const QString loadTo = QStringLiteral("/Client/Librarian/LoadToDeck1");
    const QString doubled = QStringLiteral("/Engine/Deck1/InstantDouble/Sync");

    // One press: "pressed" at once, the load when the hold time is over.
    press(6);
    EXPECT_EQ(log->values(pressed), QStringList{"true"});
    EXPECT_TRUE(log->values(loadTo).isEmpty());
    release(6);
    // The load, then "pressed" off.
    ASSERT_TRUE(waitUntil([&] { return log->values(pressed).size() == 2; }));
    EXPECT_EQ(log->paths(), (QStringList{pressed, loadTo}));
    EXPECT_EQ(log->values(pressed), (QStringList{"true", "false"}));

    // Two quick presses double the deck instead; a third within the second after the double
    // starts a new single tap, which is the only load.
    setSwitch("/Client/Librarian/LoadToDeck1", false);
    settle();
    log->clear();
    tap(6);
    tap(6);
    tap(6);
    ASSERT_TRUE(waitUntil([&] { return log->values(pressed).size() == 5; }));
    EXPECT_EQ(log->values(doubled), QStringList{"true"});
    EXPECT_EQ(log->values(loadTo), QStringList{"true"});
    // In order: the first press, the second press, off with the double, the third press, and off
    // again after its load. The single "true" for the load shows that the first tap's pending load
    // was dropped when the second one came.
    EXPECT_EQ(log->values(pressed), (QStringList{"true", "true", "false", "true", "false"}));
    EXPECT_TRUE(log->values(QStringLiteral("/Engine/Deck2/Track/LoadButtonPressed")).isEmpty())
        << "the other side is left alone";
}

TEST_F(ConsoleTest, ADeckChangeDuringTheWaitLoadsToTheDeckThePressWasFor)
{
    loadConsole();
    tap(6);
    setText("/GUI/Decks/DeckLeft/ActiveDeck", "3");
    // Waits for a load to either deck, so a load to the wrong one is reported at once by the
    // checks below and not as a timeout.
    ASSERT_TRUE(waitUntil([&] {
        return !log->values(QStringLiteral("/Client/Librarian/LoadToDeck1")).isEmpty() ||
               !log->values(QStringLiteral("/Client/Librarian/LoadToDeck3")).isEmpty();
    }));
    EXPECT_EQ(log->values(QStringLiteral("/Client/Librarian/LoadToDeck1")), QStringList{"true"});
    EXPECT_TRUE(log->values(QStringLiteral("/Client/Librarian/LoadToDeck3")).isEmpty());
    // The side now loads to its new deck.
    log->clear();
    press(6);
    EXPECT_EQ(log->values(QStringLiteral("/Engine/Deck3/Track/LoadButtonPressed")), QStringList{"true"});
    release(6);
}

TEST_F(ConsoleTest, NoLoadWhileADialogIsOpen)
{
    stubSwitch("/GUI/HasOpenDialogs", true);
    loadConsole();
    // Two taps cover both the single load and the double. An accepted press writes
    // LoadButtonPressed at once, so a log that is empty right after the taps shows that the
    // presses were turned away, with no need to wait for the hold time.
    tap(6);
    tap(6);
    EXPECT_TRUE(log->paths().isEmpty());
}

TEST_F(ControlSurfaceTest, MidiLearnButtonsRecordAndPlayUnderShiftOnly)
{
    stubText("/GUI/Decks/Deck/ActiveDeck", "1");
    vey::refptr<Property> allowed = stubSwitch("/Client/Preferences/RecordAndPlayEnabled", true);
    map->findProperty("/Client/Assignments/Pad/RecordAndPlayback");
    load("Shift { note: 9 }\nMidiLearn { stopRecPlayNote: 80; startRecNote: 81; startPlayNote: 82 }\n");
    vey::refptr<Property> mode = map->findProperty("/Client/Assignments/Pad/RecordAndPlayback");
    // Observed but not stubbed: the program itself gives this property its list of modes, and a
    // stub would replace that list.
    mode->addObserver(log.get());
    auto index = [&] { return translatorCast<StringListTranslator>(mode)->currentIndex(); };

    tap(81);
    EXPECT_EQ(index(), 0) << "nothing without shift";
    press(9);
    // Press and release write the same value: record, stop, then play.
    log->clear();
    // Press and release write the same value: record, stop, then play.
    for (int number : {81, 80, 82})
        tap(number);
    const QStringList written = log->values(QStringLiteral("/Client/Assignments/Pad/RecordAndPlayback"));
    // Compares two writes each for record and stop and the first one for play; anything logged
    // after that is not looked at.
    EXPECT_EQ(written.mid(0, 5), (QStringList{"Record", "Record", "Stopped", "Stopped", "Play"}))
        << written.join(',').toStdString();
    release(9);
    setSwitch("/Client/Preferences/RecordAndPlayEnabled", false);
    settle();
    log->clear();
    press(9);
    tap(81);
    release(9);
    EXPECT_FALSE(log->values(QStringLiteral("/Client/Assignments/Pad/RecordAndPlayback")).contains("Record"))
        << "nothing while the preferences do not allow it";
}

TEST_F(ControlSurfaceTest, AMissingRecordAndPlayPreferenceReadsAsOff)
{
    stubText("/GUI/Decks/Deck/ActiveDeck", "1");
    load("Shift { note: 9 }\nMidiLearn { stopRecPlayNote: 80; startRecNote: 81; startPlayNote: 82 }\n");
    vey::refptr<Property> mode = map->findProperty("/Client/Assignments/Pad/RecordAndPlayback");
    // Shift is held and play is tapped, as in the case that works when allowed. The preference was
    // never created here, so the mode must stay at its first entry.
    press(9);
    tap(82);
    release(9);
    EXPECT_EQ(translatorCast<StringListTranslator>(mode)->currentIndex(), 0);
}

// An active-deck change re-evaluates every LED rule of the section; each LED is sent again
// only when its level changes.
TEST_F(ControlSurfaceTest, ADeckSwitchSendsEachLedOnlyWhenItsLevelChanges)
{
    stubText("/GUI/Decks/Deck/ActiveDeck", "1");
    for (const char* deck : {"1", "2"}) {
        const QByteArray d(deck);
        for (const char* name : {"PlayState", "TempoSyncedFlashState"})
            stubSwitch("/Engine/Deck" + d + "/" + name);
        for (const char* name : {"SongLoaded", "CueLEDState", "SlipMode", "KeyLock"})
            stubSwitch("/Engine/Deck" + d + "/Track/" + name);
        stubText("/Engine/Deck" + d + "/SyncMode", "Off");
    }
    // The only difference between the two decks. All other stubs have equal values, so changing
    // the section's deck may alter the level of the play LED and nothing else.
    setSwitch("/Engine/Deck2/PlayState", true);
    load(
        "PlayCue { cueNote: 1; playNote: 2 }\nSlip { note: 3 }\nKeyLock { note: 4 }\nSync { syncNote: 5 }\n");
    sent.clear();
    setText("/GUI/Decks/Deck/ActiveDeck", "2");
    settle();
    EXPECT_EQ(ledSends(2), 1) << "the play LED lights once";
    EXPECT_EQ(led(2), 127);
    for (int number : {1, 3, 4, 5})
        EXPECT_EQ(ledSends(number), 0) << "note " << number << " keeps its level";
    sent.clear();
    setText("/GUI/Decks/Deck/ActiveDeck", "1");
    settle();
    // Stricter than the count per note above: going back to deck 1 must produce exactly one
    // message in total, the play LED returning to its resting level.
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(DeckTransportTest, PitchBendActionDecidesWhetherPlainOrShiftedPressesNudge)
{
    stubHold("/Engine/Deck4/Track/NudgeForward");
    vey::refptr<Property> action =
        stubText("/Client/Preferences/Profile/Application/PitchBendAction", "Pitch Bend");
    load("Shift { note: 9 }\nPitchBend { minusNote: 12; plusNote: 13 }\n");
    struct Case
    {
        const char* setting;
        bool shifted;
        bool nudges;
    };
    // The setting swaps the roles of plain and shifted presses: with "Pitch Bend" the plain press
    // nudges, with "Range" the shifted one does. The four rows are all combinations of setting and
    // shift.
    const Case cases[] = {{"Pitch Bend", false, true},
                          {"Pitch Bend", true, false},
                          {"Range", false, false},
                          {"Range", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + (c.shifted ? " shifted" : ""));
        setText("/Client/Preferences/Profile/Application/PitchBendAction", c.setting);
        settle();
        log->clear();
        if (c.shifted)
            press(9);
        press(13);
        EXPECT_EQ(led(13), 127) << "the button lights while held either way";
        // Plus is let go before shift, so its release is handled under the same shift state as its
        // press.
        release(13);
        if (c.shifted)
            release(9);
        EXPECT_EQ(log->pressed().contains(QStringLiteral("/Engine/Deck4/Track/NudgeForward")), c.nudges);
    }
}

namespace {

// A player: one deck section, no load buttons.
class PlayerTest : public ControlSurfaceTest
{
protected:
    PlayerTest()
    {
        stubText("/GUI/Decks/Deck/ActiveDeck", "1");
        for (const char* path :
             {"/GUI/ShowBrowseView", "/GUI/ShowPreferences", "/GUI/ShowMainMenu", "/GUI/HasOpenDialogs",
              "/GUI/CloseDialogs", "/GUI/TrackDeckEditBPM1", "/Engine/Deck1/InstantDouble/Sync"})
            stubSwitch(path);
        // The view button test runs under this setting and expects a hold to open the preferences
        // and to leave ShowMainMenu off.
        stubText("/Configuration/HasMainMenu", "False");
    }
    void loadPlayer()
    {
        load("Navigation { backNote: 1; fwdNote: 2; browseEncoderTurnCC: 3; browseEncoderPushNote: 4; "
             "viewNote: 5 }\n");
    }
};

} // namespace

TEST_F(PlayerTest, ViewTapsToggleTheBrowserOrCloseDialogsAndAHoldOpensThePreferences)
{
    loadPlayer();
    tap(5);
    EXPECT_TRUE(state("/GUI/ShowBrowseView"));
    // The browser is still open from the first tap. With a dialog up the same tap goes to
    // CloseDialogs instead, so ShowBrowseView must keep its value.
    setSwitch("/GUI/HasOpenDialogs", true);
    settle();
    tap(5);
    EXPECT_TRUE(state("/GUI/CloseDialogs"));
    EXPECT_TRUE(state("/GUI/ShowBrowseView")) << "only the dialogs are closed";
    // CloseDialogs is only a stub and closes nothing, so the dialog flag is taken back by hand
    // before the hold is tried.
    setSwitch("/GUI/HasOpenDialogs", false);
    settle();

    press(5);
    EXPECT_EQ(led(5), 127);
    ASSERT_TRUE(waitUntil([&] { return state("/GUI/ShowPreferences"); }));
    release(5);
    EXPECT_EQ(led(5), 1);
    EXPECT_TRUE(state("/GUI/ShowBrowseView")) << "the release after a hold does nothing more";
    EXPECT_FALSE(state("/GUI/ShowMainMenu"));
}

TEST_F(PlayerTest, TwoQuickBrowseEncoderPressesDoubleTheDeckButNotInGridEdit)
{
    loadPlayer();
    tap(4);
    tap(4);
    EXPECT_EQ(log->values(QStringLiteral("/Engine/Deck1/InstantDouble/Sync")),
              (QStringList{"true", "false"}));
    setSwitch("/GUI/TrackDeckEditBPM1", true);
    settle();
    log->clear();
    // Three taps contain two neighbouring pairs, so neither the first with the second nor the
    // second with the third may count as a double press during grid edit.
    for (int i = 0; i < 3; ++i)
        tap(4);
    EXPECT_TRUE(log->values(QStringLiteral("/Engine/Deck1/InstantDouble/Sync")).isEmpty());
}

TEST_F(ControlSurfaceTest, AnEjectButtonWithLedEjectsAndShiftedSelectsTheSource)
{
    stubText("/GUI/Decks/Deck/ActiveDeck", "1");
    stubHold("/GUI/EjectDatabaseSource");
    stubHold("/GUI/SelectDatabaseSource");
    // The connected sources are "USB 1", which is selected, and "SD". Slot 1 is labelled "USB 1"
    // and so is the active source at 127. Slot 2, "USB 2", is not in the list and stays at 0. The
    // SD card is present but the current type is USB, so it gets the dim 1.
    stubList("/Client/Librarian/DevicesController/DeviceSlots", {"USB 1", "SD"}, 0);
    stubText("/Client/Librarian/DevicesController/CurrentDeviceType", "USB");
    stubText("/Configuration/USBSlot/1/Label", "USB 1");
    stubText("/Configuration/USBSlot/2/Label", "USB 2");
    stubSwitch("/Client/Librarian/DevicesController/HasSDCardConnected", true);
    load("Shift { note: 9 }\n"
         "Media { ejectNote: 30; removableDeviceModel: [{ slot: 1, note: 31 }, { slot: 2, note: 32 },\n"
         "                                              { type: \"SD\", note: 33 }] }\n");
    EXPECT_EQ(led(30), 1) << "the eject LED follows the eject property";
    press(30);
    EXPECT_EQ(led(30), 127);
    release(30);
    EXPECT_EQ(log->pressed(), QStringList{"/GUI/EjectDatabaseSource"});
    log->clear();
    // The log was cleared first, so the list below holds only the shifted press: selecting a
    // source takes the place of ejecting.
    press(9);
    tap(30);
    release(9);
    EXPECT_EQ(log->pressed(), QStringList{"/GUI/SelectDatabaseSource"});

    EXPECT_EQ(led(31), 127) << "the active source";
    EXPECT_EQ(led(32), 0) << "not connected";
    EXPECT_EQ(led(33), 1) << "present, not the source";
}

TEST_F(ControlSurfaceTest, DeckSelectLightsThePrimaryDeckAndKeepsTheLayerBDeckDarkWhileLayerBIsOff)
{
    stubText("/GUI/Decks/Deck/ActiveDeck", "1");
    stub("/Client/Preferences/Profile/Application/PlayerColor1", StateValue::makeColor(QColor("#C03030")));
    stub("/Client/Preferences/Profile/Application/PlayerColor3", StateValue::makeColor(QColor("#3030C0")));
    stub("/GUI/Decks/Deck/Layer", StateValue::makeStringList(0, 0, QStringList{"A", "B"}, 0, true));
    stubSwitch("/Client/Preferences/LayerB");
    load("DeckSelect { primaryDeckIndex: 1; primaryDeckNote: 20 }\n");
    // The shown deck gets its player colour slightly lighter. Deck 3, the layer B partner of deck
    // 1, has its button at note 22, two above the primary one. It is black while layer B is off
    // and a darkened player colour once layer B is on.
    EXPECT_EQ(colour(20), seven(QColor("#C03030").lighter(110)));
    EXPECT_EQ(colour(22), seven(QColor("black")));
    setSwitch("/Client/Preferences/LayerB", true);
    settle();
    EXPECT_EQ(colour(22), seven(QColor("#3030C0").darker(210)));
    // Only the button of the deck not shown is live: it switches the layer.
    tap(20);
    // Deck 1 is already shown, so its button leaves the layer at index 0. The button of deck 3
    // then moves it to 1.
    EXPECT_EQ(
        translatorCast<StringListTranslator>(map->findProperty("/GUI/Decks/Deck/Layer"))->currentIndex(), 0);
    tap(22);
    EXPECT_EQ(
        translatorCast<StringListTranslator>(map->findProperty("/GUI/Decks/Deck/Layer"))->currentIndex(), 1);
}

// A console's script with every module: a deck repeater with a deck configuration per side,
// the global modules beside it. It loads cleanly even with no state properties at all: each
// missing property reads as off, and a missing optional control leaves its part out.
TEST_F(ControlSurfaceTest, EveryModuleLoadsWithoutErrorsWhenNothingItReadsExists)
{
    // Installed before load(), because the messages of interest appear while the script is being
    // loaded.
    qm25test::MessageCapture messages;
    // The two sides use channels 1 and 2 from their own deck configuration, while the modules
    // beside the repeater are on channel 0. Only those last ones are visible to led(), which the
    // two checks at the end rely on.
    load(R"(Repeater {
        model: ["Left", "Right"]
        delegate: Item {
            DeckAssignmentConfig { id: deckConfig; name: modelData; midiChannel: index + 1 }
            Shift { note: 1 }
            PlayCue { cueNote: 2; playNote: 3 }
            Sync { syncNote: 4; masterNote: 5 }
            Slip { note: 6 }
            KeyLock { note: 7 }
            Censor { note: 8 }
            Vinyl { note: 9 }
            TrackSkip { prevNote: 10; nextNote: 11 }
            BeatJump { prevNote: 12; nextNote: 13 }
            PitchBend { minusNote: 14; plusNote: 15 }
            SpeedSlider { ccUpper: 16; ccLower: 48; upLedNote: 17; downLedNote: 18; centreLedNote: 19 }
            JogWheel { touchNote: 20; ccUpper: 21; ccLower: 53; hasRGBLed: true }
            StopTime { cc: 22 }
            RemotePlaybackControl { startNote: 23; stopNote: 24 }
            ManualLoop { inNote: 25; outNote: 26 }
            AutoLoop { encoderPushNote: 27; encoderTurnCC: 28; hasLed: true }
            Parameter { leftNote: 29; rightNote: 30 }
            BeatGrid { editGridNote: 31; encoderCC: 32 }
            ActionPads { firstPadNote: 40; padsCount: 8 }
            PerformanceModes { modesModel: [{ view: "AUTO", altView: "", note: 50 }] }
            Layer { note: 51 }
            DeckSelect { primaryDeckIndex: 1; primaryDeckNote: 52 }
        }
    }
    Navigation { backNote: 60; fwdNote: 61; browseEncoderTurnCC: 62; browseEncoderPushNote: 63; viewNote: 64
                 loadLeftNote: 65; loadRightNote: 66; shortcutsNote: 67 }
    Media { ejectNote: 70; sourceNote: 71; networkLedNote: 72 }
    ZoneOut { note: 73 }
    MidiLearn { stopRecPlayNote: 74; startRecNote: 75; startPlayNote: 76 }
)");
    // The search is case-sensitive, hence both spellings of the word error. All captured messages
    // are searched, so an unrelated one containing such a text fails the test as well.
    for (const char* fault :
         {"Error", "error", "Unable to assign", "is not defined", "Cannot read", "undefined"})
        for (const std::string& message : messages.messages())
            EXPECT_EQ(message.find(fault), std::string::npos) << message;
    EXPECT_EQ(led(60), 1) << "a navigation LED is dim at once";
    EXPECT_EQ(led(73), -1) << "a value LED waits for its property";
}

TEST_F(LoopsTest, TheJogWheelMovesThePhaseInGridEditAndTheLoopPointsInLoopEdit)
{
    for (const char* name : {"Move", "PhaseMove", "LoopInMove", "LoopOutMove"})
        stub(QByteArray("/Engine/Deck1/ExternalScratchWheel") + name,
             StateValue::makeNormalizedFloat("%f", 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f));
    load("JogWheel { touchNote: 20; ccUpper: 21; ccLower: 53 }\n");
    QObject* wheel = thread->assignmentItem()->findChild<QObject*>(QStringLiteral("Jog Wheel Deck"));
    ASSERT_TRUE(wheel);
    // Reads which property the wheel currently drives, as a path, or an empty string if it has no
    // target. This shows the routing directly, with no need to simulate a wheel movement.
    auto target = [&] {
        QObject* property = wheel->property("target").value<QObject*>();
        return property ? property->property("path").toString() : QString();
    };
    EXPECT_EQ(target(), QStringLiteral("/Engine/Deck1/ExternalScratchWheelMove"));
    const std::pair<const char*, const char*> edits[] = {
        {"/GUI/TrackDeckEditBPM1", "PhaseMove"},
        {"/GUI/TrackDeckEditLoopIn1", "LoopInMove"},
        {"/GUI/TrackDeckEditLoopOut1", "LoopOutMove"},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit.first);
        setSwitch(edit.first, true);
        settle();
        EXPECT_EQ(target(),
                  QStringLiteral("/Engine/Deck1/ExternalScratchWheel") + QLatin1String(edit.second));
        // Turned off before the next edit comes on, so one edit at most is active when the target
        // is read. The settle in the next round covers both changes.
        setSwitch(edit.first, false);
    }
}

TEST_F(DeckTransportTest, CensorCensorsAShiftedPressReversesAndAnyPressEndsAReverse)
{
    vey::refptr<Property> bleep = stubHold("/Engine/Deck4/Track/Bleep");
    vey::refptr<Property> direction = stubSwitch("/Engine/Deck4/Track/Direction");
    // Both switches are made editable because the button depends on it: the last part takes the
    // flag away from the direction alone, and the press then does nothing.
    for (const auto& p : {bleep, direction})
        translatorCast<TwoStateTranslator>(p)->setEditable(true);
    load("Shift { note: 9 }\nCensor { note: 14 }\n");
    EXPECT_EQ(led(14), 1);
    tap(14);
    EXPECT_EQ(log->pressed(), QStringList{"/Engine/Deck4/Track/Bleep"});
    press(9);
    tap(14);
    release(9);
    EXPECT_TRUE(state("/Engine/Deck4/Track/Direction")) << "shifted: reverse";
    EXPECT_EQ(led(14), 0) << "reverse flashes with the deck, now dark";
    // Reverse is still on here. The plain press is used up by ending it, so no Bleep may appear in
    // the log, although the same press censored when the deck ran forward.
    log->clear();
    tap(14);
    EXPECT_FALSE(state("/Engine/Deck4/Track/Direction")) << "a plain press ends the reverse";
    EXPECT_FALSE(log->pressed().contains(QStringLiteral("/Engine/Deck4/Track/Bleep")));
    translatorCast<TwoStateTranslator>(direction)->setEditable(false);
    settle();
    log->clear();
    tap(14);
    EXPECT_TRUE(log->pressed().isEmpty()) << "without an editable reverse the button is off";
}

TEST_F(ControlSurfaceTest, ZoneOutAndLayerButtons)
{
    stubText("/GUI/Decks/Deck/ActiveDeck", "1");
    stubSwitch("/Client/Librarian/ZoneOut/Active");
    stubSwitch("/Client/Preferences/LayerB");
    stub("/GUI/Decks/Deck/Layer", StateValue::makeStringList(0, 0, QStringList{"A", "B"}, 0, true));
    load("Shift { note: 9 }\nZoneOut { note: 90 }\nLayer { note: 91 }\n");
    EXPECT_EQ(led(90), 1);
    tap(90);
    EXPECT_TRUE(state("/Client/Librarian/ZoneOut/Active"));
    EXPECT_EQ(led(90), 127);
    tap(91);
    EXPECT_EQ(
        translatorCast<StringListTranslator>(map->findProperty("/GUI/Decks/Deck/Layer"))->currentIndex(), 1);
    // Under shift the layer button switches the LayerB preference and leaves the shown layer at
    // index 1. The zone-out button must ignore the shifted press, so Active remains on from the
    // earlier tap.
    press(9);
    tap(91);
    tap(90);
    release(9);
    EXPECT_TRUE(state("/Client/Preferences/LayerB")) << "shifted: layer B";
    EXPECT_EQ(
        translatorCast<StringListTranslator>(map->findProperty("/GUI/Decks/Deck/Layer"))->currentIndex(), 1);
    EXPECT_TRUE(state("/Client/Librarian/ZoneOut/Active")) << "zone out is not shifted";
}

// On the clip deck the pads are the sampler's: a press plays the pad's sample. The rig's engine
// builds no channel patch, so the deck gets its sampler unit here, as a channel would give it.
TEST_F(DeckPadsTest, OnTheClipDeckAPadPlaysItsSampleAndItsLedFollows)
{
    struct DeckSampler : enginetest::SamplerUnit
    {
        vey::refptr<DJSamplerControl> sampler;
        // Detaches the unit from the deck's sampler control before the base class destroys that
        // unit. The control belongs to the rig's deck, which outlives this local object. The
        // pointer is null if the test stopped before finding the control.
        ~DeckSampler()
        {
            if (sampler)
                sampler->attachSampler(nullptr);
        }
    } sampler;
    // The unit must exist before it is attached, and it is attached before the deck becomes a clip
    // deck and its pads turn into sampler pads.
    sampler.build();
    sampler.sampler = rig.engine->decks()[0]->sampler();
    ASSERT_TRUE(sampler.sampler);
    sampler.sampler->attachSampler(sampler.unit.get());

    loadModules();
    deckprops::setSelectedIndex(deck("Type"), DeckControl::ClipDeckType);
    drain();
    settle();
    EXPECT_EQ(translatorCast<StringListTranslator>(deck("Pads/View"))->string(), QStringLiteral("TOP"));
    EXPECT_EQ(colour(40), seven(QColor("#6F6F6F"))) << "an empty sampler pad is dark";

    deckprops::setText(deck("Sampler/Pad1/NewSamplePath"),
                       enginetest::writeWav(rig.folder.filePath(QStringLiteral("hit.wav")), 44100 * 2, 16384));
    ASSERT_TRUE(waitUntil([&] {
        drain();
        return state("/Engine/Deck1/Sampler/Pad1/Filled");
    })) << "the sample never filled the pad";
    settle();
    EXPECT_EQ(colour(40), seven(QColor(deckprops::color(deck("Sampler/Pad1/PadColor")))))
        << "the filled pad lights in its colour";
    // Silence before the press is the baseline: the level measured after it can then only come
    // from the pad.
    EXPECT_EQ(sampler.render(), 0.0f);

    hit(40);
    EXPECT_TRUE(waitUntil([&] {
        drain();
        // The sampler's own idle step is run by hand along with the deck's in each round of the
        // wait.
        sampler.sampler->idlePads();
        return state("/Engine/Deck1/Sampler/Pad1/PlayState");
    })) << "the press plays the pad's sample";
    // The rendered value can have either sign, so its magnitude is compared.
    EXPECT_GT(std::fabs(sampler.render()), 0.1f) << "and the sample is heard";
    settle();
    EXPECT_TRUE(state("/Engine/Deck1/Pads/Pad1/State"));
}
