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

vey::refptr<veyIdentifiedDevice> midiController(const std::string& name)
{
    vey::refptr<veyIdentifiedDevice> device = veyIdentifiedDevice::create(name, name);
    device->addMidiInPort(vey::makeRefcounted<veyIdentifiedMidiPort>("Midi::In::" + name, nullptr));
    device->addMidiOutPort(vey::makeRefcounted<veyIdentifiedMidiPort>("Midi::Out::" + name, nullptr));
    return device;
}

class AssignmentControllerTest : public TranslatorTest
{
protected:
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
    StateNode client{nullptr, "Client", map};
};

} // namespace

TEST_F(AssignmentControllerTest, CreatesItsStatusPropertiesAndTheMidiSyncNode)
{
    vey::refptr<Controller> controller = make();

    struct Expected
    {
        const char* path;
        int32_t type;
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
    EXPECT_DOUBLE_EQ(controller->midiSync()->bufferLatency(), 512.0 / 44100.0);
}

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
    veyAssignments::Midi::DeviceAdapter* pad = controller->deviceAdapters().at("Pad").get();

    controller->notify(MidiDeviceListAboutToChange, nullptr);
    EXPECT_EQ(text("/Client/Assignments/MidiListIsUpdating"), QStringLiteral("YES"));

    identifier.set({midiController("Pad"), midiController("Deck")});
    controller->notify(MidiDeviceListChanged, nullptr);
    EXPECT_EQ(text("/Client/Assignments/MidiListIsUpdating"), QStringLiteral("NO"));
    ASSERT_EQ(controller->deviceAdapters().size(), 2u);
    EXPECT_EQ(controller->deviceAdapters().at("Pad").get(), pad)
        << "a controller still present keeps its adapter";

    identifier.set({midiController("Deck")});
    controller->deviceListEvent(MidiDeviceListChanged);
    EXPECT_EQ(controller->deviceAdapters().count("Pad"), 0u);
    EXPECT_EQ(entries("/Client/Assignments/MidiDevices"), QStringList{"Deck"});
}

TEST(MidiReceiverTest, KeepsTheLastSysExOfABatchAndSkipsOtherMessages)
{
    MidiReceiver receiver;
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
    receiver.processMidi(nullptr, 1, batch);
    EXPECT_EQ(receiver.lastReply().timeStamp, 3.0);
}

TEST(MidiReceiverTest, WakesAWaiterFromTheInputThread)
{
    MidiReceiver receiver;
    const unsigned long long before = receiver.replies();
    std::thread input([&] {
        const veyMidiMessage reply({0xF0, 0x7E, 0xF7}, 5.0);
        receiver.processMidi(nullptr, 1, &reply);
    });
    EXPECT_TRUE(receiver.waitForReply(10000, before));
    input.join();
    EXPECT_EQ(receiver.lastReply().timeStamp, 5.0);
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
    translatorCast<NormalizedFloatTranslator>(level)->setValue(0.1f);

    client.resetToDefaults(false);
    EXPECT_FLOAT_EQ(translatorCast<NormalizedFloatTranslator>(level)->value(), 0.75f);
    EXPECT_EQ(text("/Client/Deck1/Name"), QStringLiteral("Track"));
    client.resetToDefaults(true);
    EXPECT_EQ(text("/Client/Deck1/Name"), QString());
}

namespace {

class AnsweringIn : public veyMidiInDevice
{
public:
    std::string name() const override { return "Midi::In::Pad 1"; }
    bool start(veyDeviceCallback* cb) override
    {
        callbackTarget = cb;
        return true;
    }
    void stop() override { callbackTarget = nullptr; }
    veyDeviceCallback* callback() const override { return callbackTarget; }
    veyDeviceCallback* callbackTarget = nullptr;
};

// Answers every identity request through the input, as a controller does.
class AnsweringOut : public veyMidiOutDevice
{
public:
    AnsweringOut(std::string n, AnsweringIn* in) : m_name(std::move(n)), m_in(in) {}
    std::string name() const override { return m_name; }
    void send(const veyMidiMessage& message) override
    {
        sent.push_back(message.bytes);
        if (m_in && m_in->callbackTarget) {
            const veyMidiMessage reply({0xF0, 0x7E, 0x00, 0x06, 0x02, 0x47, 0xF7});
            m_in->callbackTarget->processMidi(m_in, 1, &reply);
        }
    }
    std::vector<std::vector<unsigned char>> sent;

private:
    std::string m_name;
    AnsweringIn* m_in;
};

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

} // namespace

TEST(MidiInquiryPass, PairsTheAnsweringInputWithTheAskingOutputUnderTheKnownName)
{
    registerMappingTranslators();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("KnownDevices.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<KnownDevices><IdRequest message="7e 7f 06 01"/>
  <Device realName="Pad Pro"><class name="midi"><property name="DeviceInquiryResponse" value="7e ?? 06 02"/></class>
    <info><property name="AssignmentFileName" value="PadPro"/></info></Device></KnownDevices>)");
    file.close();

    auto manager = vey::makeRefcounted<veyDeviceManager>();
    auto ports = vey::makeRefcounted<Ports>();
    auto in = vey::makeRefcounted<AnsweringIn>();
    auto out = vey::makeRefcounted<AnsweringOut>("Midi::Out::Pad", in.get());
    auto mute = vey::makeRefcounted<AnsweringOut>("Midi::Out::Mute", nullptr);
    ports->list = {in, out, mute};
    manager->addEnumerator(ports);
    veyDeviceIdentifier identifier(manager.get());
    ASSERT_TRUE(identifier.loadKnownDevices(path));
    auto map = statetreetest::makeMap();
    StateNode client(nullptr, "Client", map);
    vey::refptr<Controller> controller = vey::makeRefcounted<Controller>(
        &identifier, std::vector<std::string>{}, std::string(), &client, "Assignments", map, true);

    const auto devices = identifier.identify();
    ASSERT_EQ(devices.size(), 1u) << "the silent output pairs with nothing";
    EXPECT_EQ(devices[0]->name(), "Pad Pro");
    EXPECT_EQ(devices[0]->info().at("AssignmentFileName"), "PadPro");
    EXPECT_EQ(devices[0]->info().at("InquiryResponse"),
              veyMidiMessage(scripttest::bytes({0xF0, 0x7E, 0x00, 0x06, 0x02, 0x47, 0xF7})).toHexString());
    ASSERT_EQ(devices[0]->midiInPorts().size(), 1u);
    ASSERT_EQ(devices[0]->midiOutPorts().size(), 1u);
    EXPECT_EQ(devices[0]->midiOutPorts()[0]->name, "Midi::Out::Pad");
    EXPECT_EQ(out->sent, (std::vector<std::vector<unsigned char>>{{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}}));
    EXPECT_FALSE(in->callbackTarget) << "the pass closes the inputs it started";
    EXPECT_TRUE(veyAssignments::Midi::inquiryResponseMatches("7e ?? 06", {0xF0, 0x7E, 0x01, 0x06, 0x00}));
    EXPECT_FALSE(veyAssignments::Midi::inquiryResponseMatches("7e ?? 06", {0xF0, 0x7E, 0x01, 0x06}));
    EXPECT_FALSE(veyAssignments::Midi::inquiryResponseMatches("7e", {0x7E, 0x7E, 0x01}));
}
