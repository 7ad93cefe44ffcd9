/*
 * Checks how attached MIDI controllers are matched against the firmware packages on disk, and what
 * follows from it: a quit for the updater, serial numbers copied between controller and board, or
 * a list of missing devices. The fixture writes packages into a temporary folder, a fake
 * identifier supplies known and attached devices with made-up identity replies, and a recording
 * subclass notes tool calls and quit requests instead of carrying them out. Tests arrange devices,
 * packages and tool output first and then create the control, since its start already acts on
 * them. Results are read from the recorder, the state map and the quit reason.
 */
#include "app/tests/AppTestSupport.h"

#include "app/firmware/MidiDeviceControl.h"
#include "gui/scriptroot/QuitReasons.h"

#include "engine/host/veyDeviceIdentifier.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "translators/MappingTranslators.h"
#include "translators/StringListTranslator.h"
#include "core/util/SerialNumber.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using qm25test::MessageCapture;

// The identity reply of a device: "0x"-prefixed bytes, a universal identity reply with the
// version bytes at 11..14 and further bytes as given.
std::string reply(std::vector<int> bytes)
{
    QStringList tokens;
    // Two hex digits with a leading zero, so 6 becomes "0x06" and the tokens are joined by single
    // blanks.
    for (int b : bytes)
        tokens << QStringLiteral("0x%1").arg(b, 2, 16, QLatin1Char('0'));
    return tokens.join(QLatin1Char(' ')).toStdString();
}

std::vector<int> identityReply(int major, int minor, int size = 40)
{
    // The size must be at least 15, because index 14 is written below; bytes not set stay zero.
    std::vector<int> bytes(size_t(size), 0);
    bytes[0] = 0xf0;
    bytes[1] = 0x7e;
    bytes[3] = 0x06;
    // Each version number is spread over two bytes, high half first: 0x12 gives 1 and 2, and 0x34
    // gives 3 and 4.
    bytes[11] = major >> 4;
    bytes[12] = major & 0x0f;
    bytes[13] = minor >> 4;
    bytes[14] = minor & 0x0f;
    return bytes;
}

// Known devices and what is attached now.
class FakeIdentifier : public veyDeviceIdentifier
{
public:
    FakeIdentifier() : veyDeviceIdentifier(nullptr) {}
    void know(const std::string& name)
    {
        auto description = vey::makeRefcounted<veyDeviceDescription>();
        description->name = name;
        description->classFlags = veyDeviceDescription::MidiClass;
        // The list is fetched, extended and set again, so devices made known earlier stay in it,
        // in the order of the calls.
        std::vector<vey::refptr<veyDeviceDescription>> known = knownDevices();
        known.push_back(description);
        setKnownDevices(known);
    }
    vey::refptr<veyIdentifiedDevice> attach(const std::string& name, const std::vector<int>& bytes)
    {
        auto device = veyIdentifiedDevice::create(name, name);
        device->setMidiProperty("InquiryResponse", reply(bytes));
        // The list and the caller share the same device, so a test can change its reply after
        // attaching it and the next control sees the new bytes.
        attached.push_back(device);
        return device;
    }
    std::vector<vey::refptr<veyIdentifiedDevice>> identify() override { return attached; }

    std::vector<vey::refptr<veyIdentifiedDevice>> attached;
};

// The tools and the quit request are recorded instead of run.
class RecordingControl : public MidiDeviceControl
{
public:
    using MidiDeviceControl::MidiDeviceControl;

    QByteArray dfuOutput;
    QString boardSerial;
    // The write hooks are const in the base class, so the lists they append to have to be mutable.
    mutable QStringList deviceWrites;
    mutable QStringList stmWrites;
    int quitRequests = 0;

protected:
    QByteArray runDfuList() const override { return dfuOutput; }
    QString readBoardSerial() const override { return boardSerial; }
    void writeSerialToDevice(const QString& serial) const override { deviceWrites << serial; }
    void writeSerialToStm(const QString& serial, const vey::refptr<veyIdentifiedDevice>&,
                          const FirmwareInfo& info) const override
    {
        // Keeps the finished message instead of the bare serial, so a test can compare the bytes
        // meant for the controller.
        stmWrites << stmSerialMessage(serial, info);
    }
    // Only counts, so the test process goes on and repeated requests can be seen.
    void requestQuit() override { ++quitRequests; }
};

class FirmwareTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { registerMappingTranslators(); }
    // The quit reason is shared by the whole process. Starting from Poweroff makes sure that an
    // UpdateFirmware found later was set by the test itself.
    void SetUp() override { QuitReasons::setReason(QuitReasons::Poweroff); }

    // Writes "<firmware>/<name>/firmware.json".
    void package(const QString& name, QJsonObject description)
    {
        QDir(firmware.path()).mkpath(name);
        QFile file(firmware.filePath(name + QStringLiteral("/firmware.json")));
        // Opening for writing cuts an existing file to nothing, so a test can call this again with
        // the same name to replace a package.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(description).toJson());
    }
    // A complete description that is accepted as it stands; tests remove or replace single entries
    // to get the case they need.
    static QJsonObject dfuPackage(const QString& version)
    {
        return QJsonObject{{"filename", "fw.dfu"},   {"version", version},
                           {"type", "dfu"},          {"alt-names", QJsonArray{"main"}},
                           {"stop-command", "stop"}, {"start-sysex", QJsonArray{"F0 00 F7"}}};
    }
    std::unique_ptr<RecordingControl> makeControl()
    {
        auto control =
            std::make_unique<RecordingControl>(nullptr, map, &identifier, nullptr, firmware.path());
        // The prepared tool output and board serial must be in place before start(), which already
        // reads them; set afterwards, they would miss the first check.
        control->dfuOutput = dfuOutput;
        control->boardSerial = boardSerial;
        control->start();
        return control;
    }
    QString text(const QByteArray& path)
    {
        return StateValue::stringText(map->findProperty(path)->currentValue());
    }

    apptest::SysRoot root;
    QTemporaryDir firmware;
    vey::refptr<TesselStateMap> map =
        vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
    FakeIdentifier identifier;
    QByteArray dfuOutput;
    QString boardSerial;
};

} // namespace

TEST(FirmwareVersions, FormatAndCompare)
{
    auto device = veyIdentifiedDevice::create("X", "X");
    std::vector<int> bytes = identityReply(0x12, 0x34);
    device->setMidiProperty("InquiryResponse", reply(bytes));
    // The offset names the first of four version bytes: 1, 2, 3, 4 from index 11 on read as
    // "12.34", and 0, 1, 0, 5 below as "01.05".
    EXPECT_EQ(formatFirmwareVersion(*device, 11), QStringLiteral("12.34"));
    bytes[11] = 0, bytes[12] = 1, bytes[13] = 0, bytes[14] = 5;
    device->setMidiProperty("InquiryResponse", reply(bytes));
    EXPECT_EQ(formatFirmwareVersion(*device, 11), QStringLiteral("01.05"));
    // Short, garbled or foreign replies give no version.
    for (const std::string& bad : {reply(std::vector<int>(12, 0x7e)), std::string("garbage"), std::string(),
                                   reply(std::vector<int>(20, 0))}) {
        // Twelve bytes end before the version bytes at 11 to 14 are complete; twenty zeros are
        // long enough but do not begin like an identity reply.
        device->setMidiProperty("InquiryResponse", bad);
        EXPECT_TRUE(formatFirmwareVersion(*device, 11).isEmpty()) << bad;
    }

    // Both parts are read as hex and put together again as decimal digits: "12.34" is 0x12 = 18
    // and 0x34 = 52, so 18.52, and "1.10" gives 1.16. A part that is not hex counts as 0, as in
    // "zz.1".
    const std::pair<const char*, float> values[] = {
        {"01.05", 1.5f}, {"1.10", 1.16f}, {"12.34", 18.52f}, {"", 0.0f}, {"zz.1", 0.1f}};
    for (const auto& [text, value] : values)
        EXPECT_FLOAT_EQ(firmwareVersionToFloat(QString::fromLatin1(text)), value) << text;
}

TEST(FirmwareVersions, DfuLines)
{
    // The line has to begin with "Found DFU:" and carry the fields. Leading blanks are refused
    // here, so trimming is left to the caller.
    const std::pair<const char*, bool> lines[] = {
        {"Found DFU: [0483:df11] ver=2200, devnum=5, cfg=1, intf=0, path=\"1-1\", alt=0, name=\"@Internal\", "
         "serial=\"3276\"",
         true},
        {"Found Runtime: [0483:df11] ver=2200, devnum=5, cfg=1, intf=0, alt=0, name=\"x\", serial=\"1\"",
         false},
        {"  Found DFU: [0483:df11] alt=0, name=\"x\", serial=\"1\"", false},
        {"Found DFU: no fields here", false},
        {"", false},
    };
    for (const auto& [line, dfu] : lines)
        EXPECT_EQ(MidiDeviceControl::isDfuLine(QString::fromLatin1(line)), dfu) << line;
}

// Each malformed package gives its own warning and counts as no package.
TEST_F(FirmwareTest, MalformedPackagesAreRefusedWithTheirWarning)
{
    QJsonObject good = dfuPackage("01.05");
    // Both helpers change a copy of the good description, so each case has exactly one defect and
    // its warning cannot come from another.
    const auto without = [&](const char* key) {
        QJsonObject o = good;
        o.remove(QLatin1String(key));
        return o;
    };
    const auto with = [&](const char* key, const QJsonValue& value) {
        QJsonObject o = good;
        o.insert(QLatin1String(key), value);
        return o;
    };
    const std::pair<QJsonObject, const char*> cases[] = {
        {without("filename"), "No filename in info file!"},
        {without("version"), "Firmware did not specify version!"},
        {with("type", "zip"), "Invalid firmware type ( \"zip\" )"},
        {without("alt-names"), "Firmware did not specify any alt-names!"},
        {with("alt-names", QJsonArray{"a", ""}), "Firmware did specify empty alt-name!"},
        {without("stop-command"), "Firmware did not specify a stop command!"},
        {with("start-sysex", QJsonArray{}), "Firmware did not specify any start-sysex!"},
        {with("start-sysex", QJsonArray{1}), "Firmware did specify empty start-sysex-name!"},
    };
    for (const auto& [description, warning] : cases) {
        package(QStringLiteral("Pad"), description);
        // A new capture for each case, so a warning from an earlier package cannot satisfy this
        // check.
        MessageCapture capture;
        FirmwareInfo info;
        EXPECT_FALSE(readFirmwareInfo(info, firmware.filePath(QStringLiteral("Pad")))) << warning;
        EXPECT_TRUE(capture.contains(QString::fromLatin1(warning))) << warning;
    }

    // Cut short, or a repeated key (which Qt's own parser would leak on).
    FirmwareInfo info;
    for (const QByteArray& text : {QByteArray("{ \"version\": "), QByteArray("{\"a\":[1],\"a\":[2]}")}) {
        QFile broken(firmware.filePath(QStringLiteral("Pad/firmware.json")));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write(text);
        // Closing writes the buffered text to disk; the reader opens the file by its path and
        // would otherwise find it empty.
        broken.close();
        MessageCapture capture;
        EXPECT_FALSE(readFirmwareInfo(info, firmware.filePath(QStringLiteral("Pad")))) << text.constData();
        EXPECT_TRUE(capture.contains(QStringLiteral("Error parsing info file:"))) << text.constData();
    }

    // A "bin" package needs no alt-names nor stop command; a missing firmware file only warns.
    package(QStringLiteral("Pad"), QJsonObject{{"filename", "fw.bin"},
                                               {"version", "2.0"},
                                               {"type", "BIN"},
                                               {"start-sysex", QJsonArray{"F0 F7"}},
                                               {"write-serial", "yes"}});
    ASSERT_TRUE(readFirmwareInfo(info, firmware.filePath(QStringLiteral("Pad"))));
    // The package says "BIN", so the type is compared without regard to case.
    EXPECT_EQ(info.type, FirmwareInfo::Bin);
    EXPECT_FALSE(info.writeSerial) << "only a JSON boolean switches it on";
    // No fw.bin was written, yet the path is still filled in, made absolute from the package
    // folder.
    EXPECT_EQ(info.filePath, QDir(firmware.filePath(QStringLiteral("Pad"))).absoluteFilePath("fw.bin"));
    EXPECT_FALSE(readFirmwareInfo(info, firmware.filePath(QStringLiteral("Absent"))));
}

TEST_F(FirmwareTest, UpdateDecision)
{
    auto control = makeControl();
    QJsonObject description = dfuPackage("01.05");
    package(QStringLiteral("Pad"), description);
    // The package was written after the control had started, so the decision has to come from the
    // file as it is at the call. The same version needs no update, an older one does.
    EXPECT_FALSE(control->needsFirmwareUpdate(QStringLiteral("Pad"), QStringLiteral("01.05")));
    EXPECT_TRUE(control->needsFirmwareUpdate(QStringLiteral("Pad"), QStringLiteral("01.04")));
    // With the minimum at 01.05, a device on 01.04 differs from the package but lies below the
    // oldest version that may be updated, so the answer turns to no.
    description.insert(QStringLiteral("min-version"), QStringLiteral("01.05"));
    package(QStringLiteral("Pad"), description);
    {
        // The refusal is reported as debug output, so the capture switches that category on for
        // this block.
        MessageCapture capture(MessageCapture::TextOnly,
                               QStringLiteral("vey.midi.device.control.debug=true"));
        EXPECT_FALSE(control->needsFirmwareUpdate(QStringLiteral("Pad"), QStringLiteral("01.04")));
        EXPECT_TRUE(capture.contains(QStringLiteral("version mismatch; but too old to update")));
    }
    EXPECT_FALSE(control->needsFirmwareUpdate(QStringLiteral("None"), QStringLiteral("01.04")));
}

// What keeps preset assignments away: a known device whose last version is not its package's.
TEST_F(FirmwareTest, PendingUpdate)
{
    identifier.know("Pad");
    identifier.know("Jog");
    package(QStringLiteral("Pad"), dfuPackage("01.05"));
    auto control = makeControl();
    EXPECT_TRUE(control->isUpdatePending()) << "never read: no version";
    // Giving the property the package's own version ends the pending state for Pad; Jog is known
    // as well but has nothing to be compared with.
    map->findProperty(QByteArray("/MidiDeviceControl/Pad"))->setState(StateValue::makeString("01.05"));
    EXPECT_FALSE(control->isUpdatePending()) << "Jog has no package";
}

// An attached controller on an older firmware quits for the updater; the reason is written once
// and the quit is asked again until the loop has ended.
TEST_F(FirmwareTest, OutdatedControllerQuitsForTheUpdater)
{
    package(QStringLiteral("Pad"), dfuPackage("01.05"));
    identifier.know("Pad");
    identifier.attach("Pad", identityReply(0x01, 0x04));
    auto control = makeControl();
    EXPECT_EQ(text("/MidiDeviceControl/Pad"), QStringLiteral("01.04"));
    // The first request is already made while the control starts, before any event loop has run.
    EXPECT_EQ(control->quitRequests, 1);
    EXPECT_EQ(QuitReasons::reason(), QuitReasons::UpdateFirmware);
    QFile reason(QuitReasons::reasonFilePath());
    ASSERT_TRUE(reason.open(QIODevice::ReadOnly));
    EXPECT_EQ(reason.readAll(), QByteArray("UpdateFirmware"));
    // With the file removed, a second writing would show as a new file once the repeated quit
    // request has come.
    reason.remove();
    EXPECT_TRUE(qm25test::waitUntil([&] { return control->quitRequests >= 2; }));
    EXPECT_FALSE(QFile::exists(QuitReasons::reasonFilePath())) << "the reason is recorded once";
    EXPECT_TRUE(control->missingDeviceNames().isEmpty());
}

TEST_F(FirmwareTest, DeviceInDfuModeQuitsAtOnce)
{
    // The blanks in front would make isDfuLine() refuse this line, so the test passes only if the
    // output is trimmed before it is examined.
    dfuOutput = "  Found DFU: [0483:df11] ver=2200, devnum=5, cfg=1, intf=0, path=\"1-1\", alt=0, "
                "name=\"@Internal\", serial=\"3276\"\n";
    auto control = makeControl();
    EXPECT_EQ(control->quitRequests, 1) << "the whole output is trimmed first";
    EXPECT_EQ(QuitReasons::reason(), QuitReasons::UpdateFirmware);
}

// Sub-devices named in "AdditionalDevices" are checked from their own reply bytes; entries
// the reply cannot describe are skipped.
TEST_F(FirmwareTest, AdditionalDevices)
{
    package(QStringLiteral("Pad"), dfuPackage("01.05"));
    package(QStringLiteral("Jog"), dfuPackage("02.01"));
    identifier.know("Pad");
    std::vector<int> bytes = identityReply(0x01, 0x05, 30);
    // Bytes 20 to 23 hold 0, 2, 0, 1 and read as "02.01", the version of the Jog package, so this
    // sub-device needs no update.
    bytes[20] = 0, bytes[21] = 2, bytes[22] = 0, bytes[23] = 1;
    auto device = identifier.attach("Pad", bytes);
    // Entries are name and offset, parted by semicolons. Only the first is usable: "x" is no
    // number, offset 28 would need bytes up to 31 of a reply that ends at 29, one entry is empty,
    // and -3 lies before the start.
    device->setMidiProperty("AdditionalDevices", "Jog,20;Jog,x;Jog,28;;Jog,-3");
    EXPECT_EQ(makeControl()->quitRequests, 0) << "the sub-device is up to date, bad entries skipped";

    // The sub-device now reads "02.00" against the package's "02.01", while Pad itself is still
    // current, so the quit can only come from Jog.
    bytes[23] = 0;
    device->setMidiProperty("InquiryResponse", reply(bytes));
    EXPECT_EQ(makeControl()->quitRequests, 1);
}

// Serial numbers: a valid controller serial goes to the board; else a valid board serial goes to
// the controller; invalid ones are written nowhere.
TEST_F(FirmwareTest, SerialSynchronisation)
{
    QJsonObject description = dfuPackage("01.05");
    description.insert(QStringLiteral("write-serial"), true);
    description.insert(QStringLiteral("serial-sysex-start"), QStringLiteral("F0 00 20"));
    package(QStringLiteral("Pad"), description);
    identifier.know("Pad");
    const QString controllerSerial = QStringLiteral("A1ABCD1234ABCDE");
    const QString boardSerial = QStringLiteral("A1FFFF0000FFFFF");
    const auto controllerReply = [](const QString& serial) {
        std::vector<int> bytes = identityReply(0x01, 0x05, 40);
        // The serial takes bytes 20 to 34, one character code each. A shorter one such as "bad"
        // leaves zeros behind it, which must not show up in the text read back.
        for (int i = 0; i < serial.size() && i < 15; ++i)
            bytes[size_t(20 + i)] = serial.at(i).unicode();
        return bytes;
    };

    struct Case
    {
        QString controller, board;
        QStringList deviceWrites;
        bool stmWrite;
        QString stm;
    };
    // The controller's serial wins when both are valid and differ, and nothing is written when
    // they are equal. The last column is the controller serial shown afterwards: in the fourth row
    // the board's serial has replaced "bad", in the fifth "bad" stays, as there is no valid one to
    // put in its place.
    const Case cases[] = {
        {controllerSerial, boardSerial, {controllerSerial}, false, controllerSerial},
        {controllerSerial, QStringLiteral("none"), {controllerSerial}, false, controllerSerial},
        {controllerSerial, controllerSerial, {}, false, controllerSerial},
        {QStringLiteral("bad"), boardSerial, {}, true, boardSerial},
        {QStringLiteral("bad"), QStringLiteral("none"), {}, false, QStringLiteral("bad")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.controller + QLatin1Char('/') + c.board).toStdString());
        // The identifier lives as long as the test, so the device of the previous case has to go
        // before the next is attached.
        identifier.attached.clear();
        identifier.attach("Pad", controllerReply(c.controller));
        this->boardSerial = c.board;
        auto control = makeControl();
        EXPECT_EQ(control->deviceWrites, c.deviceWrites);
        EXPECT_EQ(!control->stmWrites.isEmpty(), c.stmWrite);
        EXPECT_EQ(text("/MidiDeviceControl/StmSerialNumber"), c.stm);
        EXPECT_EQ(text("/MidiDeviceControl/DeviceSerialNumber"), c.board);
        if (c.stmWrite) {
            // The start bytes, then the 15 characters as hex codes ("A" is 41, "F" is 46, "0" is
            // 30), one 00 that fills up to 16 bytes, and the closing F7.
            EXPECT_EQ(control->stmWrites.first(),
                      QStringLiteral("F0 00 20 41 31 46 46 46 46 30 30 30 30 46 46 46 46 46 00 F7"));
        }
    }
}

TEST_F(FirmwareTest, SerialPatternAndMessage)
{
    auto control = makeControl();
    // The whole text must match: a character too many in front or behind, one too few, or small
    // letters make it invalid.
    const std::pair<const char*, bool> serials[] = {{"A1ABCD1234ABCDE", true},   {"A1abcd1234ABCDE", false},
                                                    {"A1ABCD1234ABCD", false},   {"XA1ABCD1234ABCDE", false},
                                                    {"A1ABCD1234ABCDE0", false}, {"", false}};
    for (const auto& [serial, valid] : serials)
        EXPECT_EQ(control->isValidSerial(QString::fromLatin1(serial)), valid) << serial;
    // The template argument replaces the "1234" part of the pattern. It is set after the control
    // was made, so the pattern must follow the property at each check.
    map->createProperty(QByteArray("/Configuration/DeviceSerialTemplateArgument"),
                        StateValue::makeString("QM25"), true);
    EXPECT_TRUE(control->isValidSerial(QStringLiteral("A1ABCDQM25ABCDE")));
    EXPECT_FALSE(control->isValidSerial(QStringLiteral("A1ABCD1234ABCDE")));

    FirmwareInfo info;
    // The serial field is filled to 16 bytes: 41 and 31 for "A1", then fourteen times 00, the
    // first of them standing for the character U+0100, which does not fit one byte.
    info.serialSysExStart = QStringLiteral("F0 01");
    EXPECT_EQ(MidiDeviceControl::stmSerialMessage(QStringLiteral("A1\u0100"), info),
              QStringLiteral("F0 01 41 31") + QStringLiteral(" 00").repeated(14) + QStringLiteral(" F7"));
}

// After three minutes the known devices that never appeared are listed with their last version.
TEST_F(FirmwareTest, MissingDevicesAreListedAfterTheTimeout)
{
    identifier.know("Pad");
    identifier.know("Jog");
    // Jog's version is in the map before the control starts and must survive it, although the
    // device never appears.
    map->createProperty(QByteArray("/MidiDeviceControl/Jog"), StateValue::makeString("01.02"), true);
    auto control = makeControl();
    EXPECT_EQ(control->missingDeviceNames(), (QStringList{"Pad", "Jog"}));
    // Called directly, so the test need not wait for the real timeout.
    control->timeOut();
    vey::refptr<StringListTranslator> list = translatorCast<StringListTranslator>(
        map->findProperty(QByteArray("/MidiDeviceControl/MissingDeviceList")));
    ASSERT_TRUE(list);
    // Pad has no stored version, which leaves its brackets empty; the order is that in which the
    // devices were made known.
    EXPECT_EQ(list->entries(), (QStringList{"Pad ()", "Jog (01.02)"}));
}

// The platform tools run as programs found on PATH; a missing tool reads as empty output.
TEST_F(FirmwareTest, ToolsFromThePath)
{
    QTemporaryDir bin;
    const QString log = bin.filePath(QStringLiteral("calls"));
    const auto script = [&](const char* name, const QString& body) {
        QFile file(bin.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        // Without the execute permission the script could not be started as a program.
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    };
    script("fw_printenv", QStringLiteral("echo 'serial#=A1ABCD1234ABCDE'"));
    // Prints a bar after each argument, so the log shows where one argument ends and the next
    // begins.
    script("fw_setenv", QStringLiteral("printf '%s|' \"$@\" >> '%1'").arg(log));
    script("dfu-util", QStringLiteral("echo 'Found DFU: [1:2] alt=0, name=\"x\", serial=\"1\"'"));
    const QByteArray path = qgetenv("PATH");
    // The script folder comes first, so these tools are found before real ones of the same name;
    // the old value is put back once the tools have run.
    qputenv("PATH", bin.path().toLocal8Bit() + ":" + path);

    EXPECT_EQ(readSerialNumber(), QStringLiteral("A1ABCD1234ABCDE"));
    // Makes the protected tool calls public, without the overrides of RecordingControl, so the
    // real programs are started. The control itself is never started here.
    struct Writer : MidiDeviceControl
    {
        using MidiDeviceControl::MidiDeviceControl;
        using MidiDeviceControl::runDfuList;
        using MidiDeviceControl::writeSerialToDevice;
    };
    Writer writer(nullptr, map, &identifier, nullptr, firmware.path());
    // A serial with shell characters reaches the tool unchanged, as one argument.
    writer.writeSerialToDevice(QStringLiteral("A1'; touch x; '"));
    EXPECT_TRUE(MidiDeviceControl::isDfuLine(QString::fromUtf8(writer.runDfuList()).trimmed()));
    qputenv("PATH", path);

    QFile calls(log);
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    // Exactly two arguments arrived, the variable name and the untouched serial. Had a shell read
    // the text, the quote would have ended the argument and "touch x" would have made the file
    // looked for below.
    EXPECT_EQ(calls.readAll(), QByteArray("serial#|A1'; touch x; '|"));
    EXPECT_FALSE(QFile::exists(QStringLiteral("x")));
}
