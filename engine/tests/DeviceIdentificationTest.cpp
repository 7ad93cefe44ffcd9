/*
 * Checks how MIDI ports and audio devices become named device records, from the known-device list
 * to the opening of an input. Each fixture test writes an XML list to a temporary folder, fills
 * fake enumerators with ports or cards, and asks the identifier for records; the identifier
 * reaches those enumerators through the manager it was built on. Later calls of identify() in one
 * test matter, because some records are kept between passes and others are built anew. The tests
 * at the end work without the fixture, on an audio record's buffer size and on opening a port's
 * input.
 */
#include "core/tests/TestSupport.h"
#include "engine/tests/FakeDevices.h"

#include "engine/host/veyCombinedDevice.h"
#include "engine/host/veyDeviceIdentifier.h"
#include "engine/host/veyDeviceManager.h"
#include "engine/host/veyMidiDevice.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// An input that exists for its name: start() succeeds without keeping the callback, so callback()
// stays null even after a start.
class PortIn : public veyMidiInDevice
{
public:
    explicit PortIn(std::string n) : m_name(std::move(n)) {}
    std::string name() const override { return m_name; }
    bool start(veyDeviceCallback*) override { return true; }
    void stop() override {}
    veyDeviceCallback* callback() const override { return nullptr; }

private:
    std::string m_name;
};

class PortOut : public veyMidiOutDevice
{
public:
    explicit PortOut(std::string n) : m_name(std::move(n)) {}
    std::string name() const override { return m_name; }
    void send(const veyMidiMessage&) override {}

private:
    std::string m_name;
};

// The manager is declared before the identifier because the identifier's initialiser takes its
// pointer; members are built in declaration order, so swapping the two would pass an unbuilt
// pointer.
class DeviceIdentificationTest : public ::testing::Test
{
protected:
    DeviceIdentificationTest()
    {
        manager->addEnumerator(alsa);
        manager->addEnumerator(midi);
    }
    // Writes the list to the same path each time, truncating it, so a shorter second list leaves
    // no tail of the first. The file is closed before loading, since buffered bytes might
    // otherwise not be on disk yet.
    bool load(const QByteArray& xml)
    {
        const QString path = dir.filePath(QStringLiteral("KnownDevices.xml"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(xml);
        file.close();
        return identifier.loadKnownDevices(path);
    }
    // Replaces the whole port list, so a port left out of the next call counts as unplugged. The
    // prefix alone picks the type: "Midi::In::Pad" becomes an input, while a name with any other
    // start becomes an output. Ports keep the full name, prefix included.
    void ports(std::initializer_list<const char*> names)
    {
        midi->list.clear();
        for (const char* n : names) {
            const std::string name(n);
            if (name.rfind("Midi::In::", 0) == 0)
                midi->list.push_back(vey::makeRefcounted<PortIn>(name));
            else
                midi->list.push_back(vey::makeRefcounted<PortOut>(name));
        }
    }
    // Keeps the order of the records, so comparisons with its result check order as well as names.
    std::vector<std::string> names(const std::vector<vey::refptr<veyIdentifiedDevice>>& devices)
    {
        std::vector<std::string> out;
        for (const auto& d : devices)
            out.push_back(d->name());
        return out;
    }

    QTemporaryDir dir;
    vey::refptr<veyDeviceManager> manager = vey::makeRefcounted<veyDeviceManager>();
    vey::refptr<FakeEnumerator> alsa = vey::makeRefcounted<FakeEnumerator>();
    vey::refptr<FakeEnumerator> midi = vey::makeRefcounted<FakeEnumerator>(true);
    veyDeviceIdentifier identifier{manager.get()};
};

} // namespace

TEST_F(DeviceIdentificationTest, ReadsTheKnownDeviceAttributesClassesAndRequests)
{
    ASSERT_TRUE(load(R"(<KnownDevices>
  <Group><IdRequest message="f0 7e 7f 06 01 f7"/></Group>
  <IdRequest/>
  <Device type=" FireWire " deviceId="A00000B0C" vendorId="1234" hasMidiKeyboard="True" realName="Wire">
    <class name="MIDI"><property name="DeviceInquiryResponse" value="7e ?? 06"/></class>
    <class name="midi"><property name="DeviceInquiryResponse" value="second"/><property name="x" value="y"/></class>
    <class name="audio"/>
    <info><property name="AssignmentFileName" value="Wire"/><property name="" value="dropped"/></info>
    <info><property name="AssignmentFileName" value="later"/></info>
  </Device>
  <Device type="usb" vendorId="17cc" deviceId="zz" hasMidiKeyboard="true"/>
  <Device/>
</KnownDevices>)"));

    // The request nested in a Group is found too, and one without a message still counts, as an
    // empty string.
    EXPECT_EQ(identifier.idRequests(), (std::vector<std::string>{"f0 7e 7f 06 01 f7", ""}));
    const auto known = identifier.knownDevices();
    ASSERT_EQ(known.size(), 3u);
    const veyDeviceDescription& wire = *known[0];
    // Surrounding spaces and mixed case in the type do not matter.
    EXPECT_EQ(wire.busType, veyDeviceDescription::FireWireBus);
    // On this bus both numbers come out of deviceId: of A00000B0C, the trailing B0C is the vendor
    // and the leading A the device. The vendorId attribute, 1234, is not used.
    EXPECT_EQ(wire.vendorId, 0xB0Cu);
    EXPECT_EQ(wire.deviceId, 0xAu);
    EXPECT_FALSE(wire.hasMidiKeyboard) << "only exactly \"true\"";
    // Both the MIDI and the audio class are flagged, although audio, having no properties, gets no
    // entry in the map below.
    EXPECT_EQ(wire.classFlags, 3u);
    ASSERT_EQ(wire.classes.count(veyDeviceDescription::MidiClass), 1u);
    // "MIDI" and "midi" are one class, and its first element wins whole: neither the second
    // response nor the new property x is merged in.
    EXPECT_EQ(wire.classes.at(veyDeviceDescription::MidiClass),
              (veyDeviceDescription::Properties{{"DeviceInquiryResponse", "7e ?? 06"}}));
    EXPECT_EQ(wire.classes.count(veyDeviceDescription::AudioClass), 0u) << "a class without properties";
    // The same holds for info: the later element is ignored, and a property with an empty name is
    // dropped.
    EXPECT_EQ(wire.info, (veyDeviceDescription::Properties{{"AssignmentFileName", "Wire"}}));

    EXPECT_EQ(known[1]->busType, veyDeviceDescription::UsbBus);
    // Ids are read as hexadecimal without needing a 0x prefix.
    EXPECT_EQ(known[1]->vendorId, 0x17CCu);
    EXPECT_EQ(known[1]->deviceId, 0u) << "not a number";
    EXPECT_TRUE(known[1]->hasMidiKeyboard);
    EXPECT_EQ(known[2]->realName, "Unknown");
    EXPECT_EQ(identifier.midiDeviceDescriptions().size(), 1u);
}

TEST_F(DeviceIdentificationTest, AMissingOrBrokenFileLeavesTheListEmpty)
{
    // Declared ahead of the first load so that its message is counted too. Each kind of failure
    // has its own text, which is why every count is 1.
    qm25test::MessageCapture log;
    EXPECT_FALSE(load("<KnownDevices><Device></KnownDevices>"));
    EXPECT_TRUE(identifier.knownDevices().empty());
    EXPECT_EQ(log.count(QStringLiteral("Failed to load")), 1);
    EXPECT_FALSE(identifier.loadKnownDevices(dir.filePath(QStringLiteral("missing.xml"))));
    EXPECT_EQ(log.count(QStringLiteral("Couldn't open")), 1);
    EXPECT_FALSE(identifier.loadKnownDevices(QString()));
    EXPECT_EQ(log.count(QStringLiteral("Can't find file:")), 1);

    // Pairing then goes by name.
    ports({"Midi::In::Pad", "Midi::Out::Pad"});
    EXPECT_EQ(names(identifier.identify()), std::vector<std::string>{"Pad"});
}

TEST_F(DeviceIdentificationTest, PortsPairByNameIntoOneRecordPerInputName)
{
    ports({"Midi::In::Pad 2", "Midi::In::Deck", "Midi::Out::Pad", "Midi::Out::Pad 2", "Midi::Out::Solo"});
    const auto devices = identifier.identify();
    // "Pad" pairs with "Pad 2"; "Pad 2" with "Pad 2" joins the same record; "Solo" has no input.
    ASSERT_EQ(names(devices), std::vector<std::string>{"Pad 2"});
    const veyIdentifiedDevice& pad = *devices[0];
    // There is one entry per pairing, so the single input "Pad 2" is listed twice, in step with
    // its two outputs. "Deck" found no output and got no record.
    ASSERT_EQ(pad.midiInPorts().size(), 2u);
    EXPECT_EQ(pad.midiOutPorts()[0]->name, "Midi::Out::Pad");
    EXPECT_EQ(pad.midiOutPorts()[1]->name, "Midi::Out::Pad 2");
    EXPECT_TRUE(pad.midiInPorts()[0]->device.lock()) << "the port record reaches its device";
    EXPECT_TRUE(pad.midiOutPorts()[0]->device.lock());

    // An output "Pad 2" does not pair with an input "Pad"; name-paired records are new each time.
    ports({"Midi::In::Pad", "Midi::Out::Pad 2"});
    EXPECT_TRUE(identifier.identify().empty());
    ports({"Midi::In::Pad", "Midi::Out::Pad"});
    const auto first = identifier.identify();
    const auto second = identifier.identify();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    // Both results are still held here, so the two records cannot share an address and the
    // inequality proves a new object.
    EXPECT_NE(first[0], second[0]);
}

TEST_F(DeviceIdentificationTest, InquiryPairedRecordsSurviveWhileAPortIsPresent)
{
    ASSERT_TRUE(load(R"(<KnownDevices><Device realName="Pad"><class name="midi"/></Device></KnownDevices>)"));
    vey::refptr<veyIdentifiedDevice> paired = veyIdentifiedDevice::create("Pad", "Pad");
    // The record's ports carry no device, so only their names can tie them to the enumerated
    // ports.
    paired->addMidiInPort(vey::makeRefcounted<veyIdentifiedMidiInPort>("Midi::In::Pad", nullptr));
    paired->addMidiOutPort(vey::makeRefcounted<veyIdentifiedMidiOutPort>("Midi::Out::Pad", nullptr));
    paired->setMidiProperty("InquiryResponse", "0x7e 0x00 ");
    int passes = 0;
    std::vector<std::string> leftForInquiry;
    // Stands in for the real inquiry. It hands out the record on the first pass only, so seeing it
    // again later proves that the identifier kept it. The names are copied because the argument is
    // a reference to the identifier's list.
    identifier.midiIdentifier()->setInquiryPass([&](LinuxMidiDeviceIdentifier&,
                                                    std::vector<std::string>& names,
                                                    std::vector<vey::refptr<veyIdentifiedDevice>>& result) {
        ++passes;
        leftForInquiry = names;
        if (passes == 1)
            result.push_back(paired);
    });

    ports({"Midi::In::Pad", "Midi::Out::Pad", "Midi::In::Other"});
    ASSERT_EQ(identifier.identify().size(), 1u);
    // The output disappears, so name pairing could not produce the record any more.
    ports({"Midi::In::Pad", "Midi::In::Other"});
    auto again = identifier.identify();
    ASSERT_EQ(again.size(), 1u) << "the input port is still there";
    EXPECT_EQ(again[0], paired);
    // Ports of a kept record are withheld from the inquiry; just the unclaimed one is offered.
    EXPECT_EQ(leftForInquiry, std::vector<std::string>{"Midi::In::Other"});

    identifier.midiIdentifier()->setReidentifyAll(true);
    // Asking for everything anew drops the kept record. The inquiry adds nothing after its first
    // pass and the input has no output to pair with, so nothing remains.
    EXPECT_TRUE(identifier.identify().empty());
}

TEST_F(DeviceIdentificationTest, AudioDevicesTakeTheKnownNameAndMergeIntoTheirController)
{
    ASSERT_TRUE(load(R"(<KnownDevices>
  <Device realName="Pad"><class name="audio"><property name="macOSXDriverNamePattern" value="PadCard"/></class>
    <info><property name="Vendor" value="Us"/></info></Device>
  <Device realName="Other"><class name="audio"><property name="macOSXDriverNamePattern" value="Card"/></class></Device>
</KnownDevices>)"));
    auto padCard = vey::makeRefcounted<FakeAudioDevice>("hw:PadCard", veyDevice::AudioOut);
    // "hw:PadCard" contains both patterns, "PadCard" and "Card". "Pad Audio" contains neither and
    // keeps its own name, and the input "hw:Mic" yields no record.
    alsa->list = {padCard, vey::makeRefcounted<FakeAudioDevice>("Pad Audio", veyDevice::AudioOut),
                  vey::makeRefcounted<FakeAudioDevice>("hw:Mic", veyDevice::AudioIn)};
    ports({"Midi::In::Pad", "Midi::Out::Pad"});

    const auto devices = identifier.identify();
    ASSERT_EQ(names(devices), (std::vector<std::string>{"Pad", "Pad Audio"}));
    ASSERT_TRUE(devices[0]->audioDevice()) << "the first pattern in file order wins and merges";
    EXPECT_EQ(devices[0]->audioDevice()->name(), "hw:PadCard");
    EXPECT_EQ(devices[0]->midiInPorts().size(), 1u);
    EXPECT_EQ(identifier.identifiedDevices().size(), 2u);
    // The info of the matching list entry is carried over to the audio record.
    EXPECT_EQ(identifier.identifyAudioDevices()[0]->info().at("Vendor"), "Us");
}

TEST(IdentifiedAudioDevice, BufferSizeOfItsCombinedDevice)
{
    EXPECT_EQ(veyIdentifiedAudioDevice(nullptr, "none").bufferSize(), 0u);
    veyCombinedDevice combined;
    // Built before any card is added, so the change from 512 to 256 below shows that the size is
    // asked of the combined device on each call, not stored.
    const veyIdentifiedAudioDevice audio(&combined, "hw:Card");
    EXPECT_EQ(audio.bufferSize(), 512u) << "no playback device yet";
    auto card = vey::makeRefcounted<FakeAudioDevice>("hw:Card", veyDevice::AudioOut);
    card->frames = 256;
    combined.addDevice(card, true);
    EXPECT_EQ(audio.bufferSize(), 256u);
}

namespace {

// An input that opens once, for a receiver, as the ALSA inputs do.
class OpeningIn : public veyMidiInDevice
{
public:
    std::string name() const override { return "Midi::In::Pad"; }
    bool start(veyDeviceCallback* callback) override
    {
        // Counted before the checks, so refused attempts show up as well.
        ++starts;
        if (!callback || receiver)
            return false;
        receiver = callback;
        return true;
    }
    void stop() override { receiver = nullptr; }
    veyDeviceCallback* callback() const override { return receiver; }

    // Borrowed, not owned; while it is set, start() refuses, and stop() clears it to allow another
    // opening.
    veyDeviceCallback* receiver = nullptr;
    int starts = 0;
};

// Does nothing with what it receives; the test needs a non-null callback whose address it can
// compare.
struct NoReceiver : veyDeviceCallback
{
    void processAudio(veyDevice*, int, float**, int, float**, unsigned) override {}
    void processMidi(veyDevice*, int, const veyMidiMessage*) override {}
};

} // namespace

TEST(MidiInDeviceRef, OpensTheLiveInputOfAPortForItsReceiver)
{
    NoReceiver receiver;
    auto input = vey::makeRefcounted<OpeningIn>();
    // Does not keep the input alive, so it must not be read after the reset further down.
    OpeningIn* seen = input.get();
    const veyIdentifiedMidiInPort port("Midi::In::Pad", input.get());
    EXPECT_EQ(MidiInDeviceRef::invoke(port, nullptr), 0);
    EXPECT_EQ(MidiInDeviceRef::invoke(port, &receiver), 1);
    EXPECT_EQ(input->callback(), &receiver);
    EXPECT_EQ(MidiInDeviceRef::invoke(port, &receiver), 0) << "open already";
    // The null receiver, the opening and the refused repeat each reached start(): invoke leaves
    // the refusal to the device and reports it as 0.
    EXPECT_EQ(seen->starts, 3);

    // A port whose device was released opens nothing; neither does one without a device or
    // one standing for an output.
    input.reset();
    // The reset dropped the last strong reference, and the port, which holds its device weakly,
    // finds nothing to open.
    EXPECT_EQ(MidiInDeviceRef::invoke(port, &receiver), 0);
    EXPECT_EQ(MidiInDeviceRef::invoke(veyIdentifiedMidiInPort("none", nullptr), &receiver), 0);
    auto output = vey::makeRefcounted<PortOut>("Midi::Out::Pad");
    EXPECT_EQ(MidiInDeviceRef::invoke(veyIdentifiedMidiInPort("out", output.get()), &receiver), 0);
}
