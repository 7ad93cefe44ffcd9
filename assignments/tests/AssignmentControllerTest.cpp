/*
 * Tests the assignment controller, the SysEx receiver and the pass that pairs MIDI ports by their
 * identity replies, using fake devices instead of hardware. The controller tests give a fake
 * identifier a device list, then read the outcome back as property texts in a state tree. The
 * pairing tests write a known-devices file to a temporary directory and put fake ports into a
 * device manager; a fake output answers through its fake input's callback before send() returns.
 * Port names, callbacks and sent bytes stay inspectable afterwards, so the tests can check what
 * the pass opened, sent and closed.
 */
#include "translators/tests/MappingTestSupport.h"

#include "assignments/tests/MidiScriptTestSupport.h"

#include "assignments/Controller.h"
#include "assignments/MidiReceiver.h"
#include "assignments/MidiStartDevices.h"

#include "engine/host/veyDeviceEnumerator.h"
#include "engine/host/veyDeviceManager.h"

#include "engine/host/veyDeviceIdentifier.h"
#include "core/statetree/StateNode.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <QFile>
#include <QTemporaryDir>

#include <thread>

using namespace mappingtest;
using scripttest::FixedIdentifier;
using veyAssignments::Controller;

namespace {

// For "Pad" the ports are named "Midi::In::Pad" and "Midi::Out::Pad", while the device itself
// keeps the bare name that the adapter map uses as its key.
vey::refptr<veyIdentifiedDevice> midiController(const std::string& name)
{
    vey::refptr<veyIdentifiedDevice> device = veyIdentifiedDevice::create(name, name);
    device->addMidiInPort(vey::makeRefcounted<veyIdentifiedMidiPort>("Midi::In::" + name, nullptr));
    device->addMidiOutPort(vey::makeRefcounted<veyIdentifiedMidiPort>("Midi::Out::" + name, nullptr));
    return device;
}

// The controller is handed the addresses of `identifier` and `client`, so both live in the fixture
// and outlast the local reference a test holds.
class AssignmentControllerTest : public TranslatorTest
{
protected:
    // Called by each test rather than from a set-up step, so that a test can fill the identifier
    // before the constructor looks at it.
    vey::refptr<Controller> make()
    {
        return vey::makeRefcounted<Controller>(&identifier, std::vector<std::string>{"/presets"}, "/user",
                                               &client, "Assignments", map, true);
    }
    QString text(const char* path)
    {
        vey::refptr<Translator> t = map->findProperty(path)->translator();
        return t ? t->string() : QStringLiteral("<none>");
    }
    QStringList entries(const char* path)
    {
        vey::refptr<StringListTranslator> t = translatorCast<StringListTranslator>(map->findProperty(path));
        return t ? t->entries() : QStringList{QStringLiteral("<none>")};
    }

    FixedIdentifier identifier;
    // `map` belongs to the base class and is therefore ready before this initializer uses it.
    StateNode client{nullptr, "Client", map};
};

} // namespace

// Paths are built from the parent node and the name passed to the constructor: "Client" and
// "Assignments" give /Client/Assignments, with MidiSync as a node below it.
TEST_F(AssignmentControllerTest, CreatesItsStatusPropertiesAndTheMidiSyncNode)
{
    vey::refptr<Controller> controller = make();

    struct Expected
    {
        const char* path;
        int32_t type;
        // Null leaves the text unchecked; existence and type are still tested.
        const char* text;
    };
    const Expected table[] = {
        {"/Client/Assignments/MidiDevices", StateTag::StringList, nullptr},
        {"/Client/Assignments/EnabledMidiDevices", StateTag::StringList, nullptr},
        {"/Client/Assignments/MidiListIsUpdating", StateTag::TwoState, "NO"},
        {"/Client/Assignments/MidiQueueStatus", StateTag::NormalizedFloat, nullptr},
        {"/Client/Assignments/MidiSendState", StateTag::TwoState, "InActive"},
        {"/Client/Assignments/MidiReceiveState", StateTag::TwoState, "InActive"},
        {"/Client/Assignments/MidiSync/Ports", StateTag::StringList, nullptr},
        {"/Client/Assignments/MidiSync/Devices", StateTag::StringList, nullptr},
        {"/Client/Assignments/MidiSync/State", StateTag::StringList, "OFF"},
        {"/Client/Assignments/MidiSync/Start", StateTag::TwoState, "OFF"},
        {"/Client/Assignments/MidiSync/Restart", StateTag::TwoState, "OFF"},
        {"/Client/Assignments/MidiSync/Active", StateTag::TwoState, "OFF"},
        {"/Client/Assignments/MidiSync/WaitingForDownBeat", StateTag::TwoState, "OFF"},
        {"/Client/Assignments/MidiSync/BufferLatencyCompensationEnabled", StateTag::StringList, "Enabled"},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(e.path);
        // Must be an ASSERT: the next line dereferences the lookup, so the test has to end at a
        // missing path.
        ASSERT_TRUE(map->hasProperty(QByteArray(e.path)));
        EXPECT_EQ(map->findProperty(e.path)->type(), e.type);
        if (e.text) {
            EXPECT_EQ(text(e.path), QString::fromLatin1(e.text));
        }
    }
    // The queue status is a percentage from 0 to 100.
    EXPECT_TRUE(text("/Client/Assignments/MidiQueueStatus").endsWith(QLatin1Char('%')))
        << text("/Client/Assignments/MidiQueueStatus").toStdString();
    EXPECT_EQ(entries("/Client/Assignments/MidiSync/State"), (QStringList{"OFF", "MASTER"}));
    EXPECT_TRUE(entries("/Client/Assignments/MidiDevices").isEmpty());
    EXPECT_TRUE(controller->deviceAdapters().empty());
    // About 0.01161. The operands are doubles because integer division would give 0.
    EXPECT_DOUBLE_EQ(controller->midiSync()->bufferLatency(), 512.0 / 44100.0);
}

// No list event is sent here, so the adapter can only come from the constructor's own look at the
// identifier.
TEST_F(AssignmentControllerTest, ControllersAttachedBeforeStartUpGetAdaptersInTheConstructor)
{
    // An audio-only device gets no adapter.
    identifier.set({midiController("Pad"), veyIdentifiedDevice::create("Speakers", "hw:0")});
    vey::refptr<Controller> controller = make();

    ASSERT_EQ(controller->deviceAdapters().size(), 1u);
    EXPECT_EQ(controller->deviceAdapters().begin()->first, "Pad");
    EXPECT_EQ(entries("/Client/Assignments/MidiDevices"), QStringList{"Pad"});
    EXPECT_TRUE(map->hasProperty(QByteArray("/Client/Assignments/Pad/EnableMidiLog")));
}

TEST_F(AssignmentControllerTest, DeviceListEventsShowTheUpdateAndKeepOrDropAdapters)
{
    identifier.set({midiController("Pad")});
    vey::refptr<Controller> controller = make();
    // Only the address is kept, to tell a retained adapter from one rebuilt under the same name.
    veyAssignments::Midi::DeviceAdapter* pad = controller->deviceAdapters().at("Pad").get();

    controller->notify(MidiDeviceListAboutToChange, nullptr);
    EXPECT_EQ(text("/Client/Assignments/MidiListIsUpdating"), QStringLiteral("YES"));

    // This "Pad" is a new device object. Its adapter must survive all the same, so devices cannot
    // be matched by address.
    identifier.set({midiController("Pad"), midiController("Deck")});
    controller->notify(MidiDeviceListChanged, nullptr);
    EXPECT_EQ(text("/Client/Assignments/MidiListIsUpdating"), QStringLiteral("NO"));
    ASSERT_EQ(controller->deviceAdapters().size(), 2u);
    EXPECT_EQ(controller->deviceAdapters().at("Pad").get(), pad)
        << "a controller still present keeps its adapter";

    identifier.set({midiController("Deck")});
    // Calls the handler directly instead of going through notify(); the list must be brought up to
    // date in the same way.
    controller->deviceListEvent(MidiDeviceListChanged);
    EXPECT_EQ(controller->deviceAdapters().count("Pad"), 0u);
    EXPECT_EQ(entries("/Client/Assignments/MidiDevices"), QStringList{"Deck"});
}

TEST(MidiReceiverTest, KeepsTheLastSysExOfABatchAndSkipsOtherMessages)
{
    MidiReceiver receiver;
    // Two SysEx messages sit between a message with another status byte and an empty one. The
    // reply must be the one stamped 3.0: later than 2.0, and not replaced by the empty message at
    // 4.0, which has no first byte to look at.
    const veyMidiMessage batch[] = {
        veyMidiMessage({0x90, 0x10, 0x7F}, 1.0),
        veyMidiMessage({0xF0, 0x7E, 0x01, 0xF7}, 2.0),
        veyMidiMessage({0xF0, 0x7E, 0x02, 0xF7}, 3.0),
        veyMidiMessage({}, 4.0),
    };
    receiver.processMidi(nullptr, 4, batch);
    MidiReceiver::Reply reply = receiver.lastReply();
    EXPECT_EQ(reply.bytes, (std::vector<unsigned char>{0xF0, 0x7E, 0x02, 0xF7}));
    EXPECT_EQ(reply.timeStamp, 3.0);
    EXPECT_FALSE(reply.device);

    // An empty batch or one without SysEx leaves the reply alone.
    receiver.processMidi(nullptr, 0, batch);
    // A count of 1 limits the batch to its 0x90 message, so the SysEx messages behind it must not
    // be read.
    receiver.processMidi(nullptr, 1, batch);
    EXPECT_EQ(receiver.lastReply().timeStamp, 3.0);
}

TEST(MidiReceiverTest, WakesAWaiterFromTheInputThread)
{
    MidiReceiver receiver;
    // Taken before the thread starts. If the reply arrives before the wait begins, the count
    // already differs from `before` and the wake-up is not lost.
    const unsigned long long before = receiver.replies();
    std::thread input([&] {
        const veyMidiMessage reply({0xF0, 0x7E, 0xF7}, 5.0);
        receiver.processMidi(nullptr, 1, &reply);
    });
    EXPECT_TRUE(receiver.waitForReply(10000, before));
    // The thread uses `receiver` by reference, and destroying a joinable std::thread terminates
    // the program, so it is joined before the test goes on.
    input.join();
    EXPECT_EQ(receiver.lastReply().timeStamp, 5.0);
    // With the current count as the starting point no newer reply exists, so the wait has to run
    // out.
    EXPECT_FALSE(receiver.waitForReply(1, receiver.replies()));
}

TEST_F(AssignmentControllerTest, ResetToDefaultsPutsControlsBackAndClearsTextsOnRequest)
{
    StateNode deck(&client, "Deck1", map);
    vey::refptr<Property> level = deck.createProperty(
        "Level", StateValue::makeNormalizedFloat("%f", 0, 0, 0.25f, 0.75f, 0.0f, 1.0f, 0.0f),
        StateNode::Keep);
    vey::refptr<Property> name =
        deck.createProperty("Name", StateValue::makeString("Track"), StateNode::Keep);
    // Moves the level away from both 0.25 and 0.75, so that the reset to 0.75 below is a visible
    // change.
    translatorCast<NormalizedFloatTranslator>(level)->setValue(0.1f);

    // The reset is called on the parent and must reach the properties of its child node Deck1.
    // With false, texts are left alone; with true, "Track" becomes empty.
    client.resetToDefaults(false);
    EXPECT_FLOAT_EQ(translatorCast<NormalizedFloatTranslator>(level)->value(), 0.75f);
    EXPECT_EQ(text("/Client/Deck1/Name"), QStringLiteral("Track"));
    client.resetToDefaults(true);
    EXPECT_EQ(text("/Client/Deck1/Name"), QString());
}

namespace {

// An input with room for one callback. `callbackTarget` shows who is listening now; `starts` keeps
// the accepted starts even after stop(), so a test can count them once the input is closed.
class AnsweringIn : public veyMidiInDevice
{
public:
    explicit AnsweringIn(std::string n = "Midi::In::Pad 1") : m_name(std::move(n)) {}
    std::string name() const override { return m_name; }
    bool start(veyDeviceCallback* cb) override
    {
        // An occupied input refuses a second listener and records nothing. Whoever wants to take
        // it over has to stop it first and start the earlier callback again afterwards.
        if (callbackTarget)
            return false;
        callbackTarget = cb;
        starts.push_back(cb);
        return true;
    }
    void stop() override { callbackTarget = nullptr; }
    veyDeviceCallback* callback() const override { return callbackTarget; }
    veyDeviceCallback* callbackTarget = nullptr;
    std::vector<veyDeviceCallback*> starts;

private:
    std::string m_name;
};

const std::vector<unsigned char> IdentityReply = {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x47, 0x11, 0xF7};

// Answers every identity request through the input, as a controller does.
class AnsweringOut : public veyMidiOutDevice
{
public:
    AnsweringOut(std::string n, AnsweringIn* in, std::vector<unsigned char> reply = IdentityReply)
        : m_name(std::move(n)), m_in(in), m_reply(std::move(reply))
    {
    }
    std::string name() const override { return m_name; }
    // The answer is delivered inside this call, on the sender's thread, so the input must be
    // started before the request goes out. Without an input, or with a stopped one, the request is
    // recorded but stays unanswered.
    void send(const veyMidiMessage& message) override
    {
        sent.push_back(message.bytes);
        if (m_in && m_in->callbackTarget) {
            // Lives only for the duration of the callback, so a receiver has to copy what it wants
            // to keep.
            const veyMidiMessage reply(m_reply);
            m_in->callbackTarget->processMidi(m_in, 1, &reply);
        }
    }
    std::vector<std::vector<unsigned char>> sent;

private:
    std::string m_name;
    // Not owned: the test's own reference keeps the input alive.
    AnsweringIn* m_in;
    std::vector<unsigned char> m_reply;
};

// Tests fill `list` after SetUp has registered the enumerator, so both lookups read it afresh on
// each call.
class Ports : public veyDeviceEnumerator
{
public:
    std::vector<vey::refptr<veyDevice>> devices() const override { return list; }
    veyDevice* defaultDevice(veyDevice::Type) const override { return nullptr; }
    veyDevice* device(const std::string& key) const override
    {
        for (const auto& d : list)
            if (d->name() == key)
                return d.get();
        return nullptr;
    }
    bool isMidiEnumerator() const override { return true; }
    std::vector<vey::refptr<veyDevice>> list;
};

// Stands for a controller script's input callback.
struct ScriptInput : veyDeviceCallback
{
    // Both handlers are empty because the test only compares this object's address.
    void processAudio(veyDevice*, int, float**, int, float**, unsigned) override {}
    void processMidi(veyDevice*, int, const veyMidiMessage*) override {}
};

// A device manager with fake ports and a known-device list of one controller whose identity
// reply starts 7E ?? 06 02 47.
class InquiryPairing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerMappingTranslators();
        const QString path = dir.filePath(QStringLiteral("KnownDevices.xml"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"(<KnownDevices><IdRequest message="7e 7f 06 01"/>
  <Device name="PadPro" realName="Pad Pro"><class name="midi"><property name="DeviceInquiryResponse" value="7e ?? 06 02 47"/></class>
    <info><property name="AssignmentFileName" value="PadPro"/></info></Device></KnownDevices>)");
        // Closing flushes the buffered text to disk; the identifier then reads the file by its
        // path.
        file.close();
        manager->addEnumerator(ports);
        ASSERT_TRUE(identifier.loadKnownDevices(path));
    }
    // Runs the pass directly, without a controller. `names` is both input and output: what is left
    // in it afterwards was not paired.
    std::vector<vey::refptr<veyIdentifiedDevice>> pair(std::vector<std::string>& names)
    {
        std::vector<vey::refptr<veyIdentifiedDevice>> result;
        veyAssignments::Midi::startDevices(*identifier.midiIdentifier(), names, result);
        return result;
    }

    QTemporaryDir dir;
    vey::refptr<veyDeviceManager> manager = vey::makeRefcounted<veyDeviceManager>();
    vey::refptr<Ports> ports = vey::makeRefcounted<Ports>();
    // Declared after `manager`, whose pointer it takes, and so destroyed before it.
    veyDeviceIdentifier identifier{manager.get()};
};

} // namespace

TEST_F(InquiryPairing, OneInputAndOneOutputBecomeTheKnownController)
{
    auto in = vey::makeRefcounted<AnsweringIn>();
    // The output is called "Pad" and the input "Pad 1", so equal names cannot pair them; the reply
    // arriving on that input does.
    auto out = vey::makeRefcounted<AnsweringOut>("Midi::Out::Pad", in.get());
    ports->list = {in, out};
    // Through the identifier, as the assignment controller sets the pass up.
    auto map = statetreetest::makeMap();
    StateNode client(nullptr, "Client", map);
    // Not read again, but held so that the controller is alive while identify() runs.
    vey::refptr<Controller> controller = vey::makeRefcounted<Controller>(
        &identifier, std::vector<std::string>{}, std::string(), &client, "Assignments", map, true);

    const auto devices = identifier.identify();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]->internalName(), "Pad 1") << "the input port's name without its prefix";
    EXPECT_EQ(devices[0]->name(), "Pad Pro") << "the matching description's name";
    EXPECT_EQ(devices[0]->info().at("AssignmentFileName"), "PadPro");
    const std::string answer = veyMidiMessage(IdentityReply).toHexString();
    EXPECT_EQ(devices[0]->info().at("InquiryResponse"), answer);
    EXPECT_EQ(devices[0]->classes().at(veyDeviceDescription::MidiClass).at("InquiryResponse"), answer);
    ASSERT_EQ(devices[0]->midiInPorts().size(), 1u);
    ASSERT_EQ(devices[0]->midiOutPorts().size(), 1u);
    EXPECT_EQ(devices[0]->midiInPorts()[0]->name, "Midi::In::Pad 1");
    EXPECT_EQ(devices[0]->midiOutPorts()[0]->name, "Midi::Out::Pad");
    // The file lists the request as 7e 7f 06 01; it goes out framed by F0 and F7, and exactly
    // once.
    EXPECT_EQ(out->sent, (std::vector<std::vector<unsigned char>>{{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}}));
    EXPECT_FALSE(in->callbackTarget) << "the pass closes the inputs it started";
}

TEST_F(InquiryPairing, PairedNamesLeaveTheListAndOnlyRecognisedDevicesAreReported)
{
    // Two outputs of one controller answer through its one input; a second controller answers
    // with a reply no description knows; a third output stays silent.
    auto in = vey::makeRefcounted<AnsweringIn>("Midi::In::Pad 1");
    auto outA = vey::makeRefcounted<AnsweringOut>("Midi::Out::Pad A", in.get());
    auto outB = vey::makeRefcounted<AnsweringOut>("Midi::Out::Pad B", in.get());
    auto otherIn = vey::makeRefcounted<AnsweringIn>("Midi::In::Other");
    // Seven bytes are long enough for the five-byte pattern, so only the value decides: 33 stands
    // where the pattern wants 47.
    auto otherOut = vey::makeRefcounted<AnsweringOut>(
        "Midi::Out::Other", otherIn.get(), std::vector<unsigned char>{0xF0, 0x7E, 0x00, 0x06, 0x02, 0x33, 0xF7});
    auto silent = vey::makeRefcounted<AnsweringOut>("Midi::Out::Silent", nullptr);
    ports->list = {in, outA, outB, otherIn, otherOut, silent};
    // A script listens on the controller's input already: it gets its input back.
    ScriptInput script;
    ASSERT_TRUE(in->start(&script));

    std::vector<std::string> names = {"Midi::In::Pad 1", "Midi::Out::Pad A", "Midi::Out::Pad B",
                                      "Midi::In::Other", "Midi::Out::Other", "Midi::Out::Silent",
                                      "Midi::In::Gone"};
    const auto devices = pair(names);
    ASSERT_EQ(devices.size(), 1u) << "the unknown controller is paired but not reported";
    EXPECT_EQ(devices[0]->name(), "Pad Pro");
    ASSERT_EQ(devices[0]->midiInPorts().size(), 1u);
    ASSERT_EQ(devices[0]->midiOutPorts().size(), 2u);
    EXPECT_EQ(devices[0]->midiOutPorts()[1]->name, "Midi::Out::Pad B");
    // Five of the seven names are gone, including both of the unrecognised controller's. The
    // output that gave no answer and the name without a port stay, in their old order.
    EXPECT_EQ(names, (std::vector<std::string>{"Midi::Out::Silent", "Midi::In::Gone"}));
    EXPECT_EQ(in->callbackTarget, &script) << "the script's callback is restored";
    EXPECT_FALSE(otherIn->callbackTarget);
}

// With nothing to send a request, no reply can arrive, so the name stays in the list although the
// input was opened once.
TEST_F(InquiryPairing, WithoutOutputsTheInputsAreOnlyStartedAndClosed)
{
    auto in = vey::makeRefcounted<AnsweringIn>();
    ports->list = {in};
    std::vector<std::string> names = {"Midi::In::Pad 1"};
    EXPECT_TRUE(pair(names).empty());
    EXPECT_EQ(names, std::vector<std::string>{"Midi::In::Pad 1"});
    EXPECT_EQ(in->starts.size(), 1u);
    EXPECT_FALSE(in->callbackTarget);
}

TEST(MidiInquiryPass, AnswerPatterns)
{
    struct Case
    {
        const char* pattern;
        std::vector<unsigned char> reply;
        bool matches;
    } const cases[] = {
        {"7e ?? 06 02 47", IdentityReply, true},
        {"7E ?? 06 02 47", IdentityReply, true},
        {"f0 7e ?? 06 02", IdentityReply, false}, // the pattern starts after the F0
        {"7e ?? 06", {0xF0, 0x7E, 0x01, 0x06, 0x00}, true},
        {"7e ?? 06", {0xF0, 0x7E, 0x01, 0x06}, false}, // not two bytes longer than the pattern
        {"7e", {0x7E, 0x7E, 0x01}, false},             // no leading F0
        {"7e zz 06", IdentityReply, false},            // a malformed token never matches
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(veyAssignments::Midi::inquiryResponseMatches(c.pattern, c.reply), c.matches);
    }
}
