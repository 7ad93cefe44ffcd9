#include "app/firmware/MidiDeviceControl.h"

#include "gui/scriptroot/QuitReasons.h"

#include "engine/host/veyDeviceIdentifier.h"
#include "engine/host/veyHost.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "translators/StringListTranslator.h"
#include "translators/TwoStateTranslator.h"
#include "core/util/LoggingCategories.h"
#include "core/util/OutsideJson.h"
#include "core/util/SerialNumber.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

namespace {

// The identity reply split into its bytes ("0x" dropped, empty tokens kept).
QStringList inquiryTokens(const veyIdentifiedDevice& device)
{
    const auto& properties = device.midiProperties();
    const auto found = properties.find("InquiryResponse");
    if (found == properties.end())
        return {};
    QString text = QString::fromStdString(found->second);
    text.remove(QStringLiteral("0x"));
    return text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
}

// A universal non-real-time identity reply.
bool isUsableReply(const QStringList& tokens)
{
    return tokens.size() > 3 && tokens.at(1) == QLatin1String("7e") && tokens.at(3) == QLatin1String("06");
}

// A non-empty array of non-empty strings; the warnings name what is wrong.
bool readStringArray(const QJsonObject& object, const char* key, QStringList& out, const char* noneWarning,
                     const char* emptyWarning)
{
    const QJsonArray array = object.value(QLatin1String(key)).toArray();
    if (array.isEmpty()) {
        qWarning() << noneWarning;
        return false;
    }
    out.clear();
    for (const QJsonValue& value : array) {
        const QString text = value.toString();
        if (text.isEmpty()) {
            qWarning() << emptyWarning;
            return false;
        }
        out << text;
    }
    return true;
}

QString folderOf(const QString& firmwareFolder, const QString& name)
{
    return firmwareFolder + QDir::separator() + name;
}

} // namespace

bool readFirmwareInfo(FirmwareInfo& info, const QString& folder)
{
    qDebug() << "Looking for Firmware at:" << QFileInfo(folder).absoluteFilePath();
    QFile file(QDir(folder).filePath(QStringLiteral("firmware.json")));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return parseFirmwareInfo(info, file.readAll(), folder);
}

bool parseFirmwareInfo(FirmwareInfo& info, const QByteArray& json, const QString& folder)
{
    QJsonParseError error{};
    // A package's text is outside input: a repeated key must not grow the program.
    const QJsonDocument document = parseOutsideJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning() << "Error parsing info file:" << error.errorString() << "(" << error.offset << ")";
        return false;
    }
    const QJsonObject object = document.object();

    const QString fileName = object.value(QLatin1String("filename")).toString();
    if (fileName.isEmpty()) {
        qWarning() << "No filename in info file!";
        return false;
    }
    info.filePath = QDir(folder).absoluteFilePath(fileName);
    if (!QFileInfo::exists(info.filePath))
        qWarning() << "Firmware file could not be found (" << info.filePath << ")";
    info.version = object.value(QLatin1String("version")).toString();
    if (info.version.isEmpty()) {
        qWarning() << "Firmware did not specify version!";
        return false;
    }
    info.minVersion = object.value(QLatin1String("min-version")).toString();
    info.deviceToFlash = object.value(QLatin1String("deviceToFlash")).toString();
    const QString type = object.value(QLatin1String("type")).toString();
    if (type.toLower() == QLatin1String("dfu")) {
        info.type = FirmwareInfo::Dfu;
    } else if (type.toLower() == QLatin1String("bin")) {
        info.type = FirmwareInfo::Bin;
    } else {
        qWarning() << "Invalid firmware type (" << type << ")";
        return false;
    }
    if (info.type == FirmwareInfo::Dfu) {
        if (!readStringArray(object, "alt-names", info.altNames, "Firmware did not specify any alt-names!",
                             "Firmware did specify empty alt-name!"))
            return false;
        info.stopCommand = object.value(QLatin1String("stop-command")).toString();
        if (info.stopCommand.isEmpty()) {
            qWarning() << "Firmware did not specify a stop command!";
            return false;
        }
    }
    if (!readStringArray(object, "start-sysex", info.startSysEx, "Firmware did not specify any start-sysex!",
                         "Firmware did specify empty start-sysex-name!"))
        return false;
    const QJsonValue writeSerial = object.value(QLatin1String("write-serial"));
    info.writeSerial = writeSerial.isBool() && writeSerial.toBool();
    info.serialSysExStart = object.value(QLatin1String("serial-sysex-start")).toString();
    return true;
}

QString formatFirmwareVersion(const veyIdentifiedDevice& device, int first)
{
    const QStringList tokens = inquiryTokens(device);
    // A version whose bytes lie past the reply's end is no version.
    if (!isUsableReply(tokens) || tokens.size() <= 15 || first < 0 || first + 3 >= tokens.size())
        return QString();
    QString version;
    for (int k = 0; k < 4; ++k) {
        bool ok = false;
        const uint value = tokens.at(first + k).toUInt(&ok, 16);
        version += QString::number(ok ? value : 0u, 16);
        if (k == 1)
            version += QLatin1Char('.');
    }
    return version;
}

float firmwareVersionToFloat(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    bool ok = false;
    const uint whole = parts.at(0).toUInt(&ok, 16);
    float value = ok ? float(whole) : 0.0f;
    if (parts.size() > 1) {
        const uint fraction = parts.at(1).toUInt(&ok, 16);
        value += (QStringLiteral("0.") + QString::number(ok ? fraction : 0u)).toFloat();
    }
    return value;
}

MidiDeviceControl::MidiDeviceControl(vey::INode* parent, veyHost* host, const QString& firmwareFolder)
    : MidiDeviceControl(parent, host->stateMap(), host->identifier(), host->deviceManager().get(),
                        firmwareFolder)
{
    m_deviceManager = host->deviceManager();
}

MidiDeviceControl::MidiDeviceControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                     veyDeviceIdentifier* identifier, veyDeviceListObservable* deviceList,
                                     const QString& firmwareFolder)
    : QObject(nullptr), RefcountedStateNode(parent, "MidiDeviceControl", stateMap), m_identifier(identifier),
      m_deviceList(deviceList), m_firmwareFolder(firmwareFolder)
{
    m_missingDeviceList = createProperty("MissingDeviceList", StateValue::fromQStringList({}), 0);
    m_startFirmwareUpdate =
        createProperty("StartFirmwareUpdate", StateValue::makeTwoState(false, false, "", "", false), Observe);
    m_deviceSerialNumber = createProperty("DeviceSerialNumber", StateValue::makeEmptyString(), 0);
    m_stmSerialNumber = createProperty("StmSerialNumber", StateValue::makeEmptyString(), 0);
    if (m_identifier)
        m_expectedDevices = m_identifier->midiDeviceDescriptions();
    m_missingDevices = m_expectedDevices;
    for (const auto& device : m_expectedDevices)
        createProperty(device->name, StateValue::makeEmptyString(), Keep);
}

MidiDeviceControl::~MidiDeviceControl()
{
    if (m_observing && m_deviceList)
        m_deviceList->removeObserver(this);
    if (m_startFirmwareUpdate)
        m_startFirmwareUpdate->removeObserver(this);
}

void MidiDeviceControl::start()
{
    checkDevices();
    if (m_missingDevices.empty())
        return;
    if (m_deviceList) {
        m_deviceList->addObserver(this);
        m_observing = true;
    }
    QTimer::singleShot(MissingDeviceTimeoutMs, Qt::CoarseTimer, this, &MidiDeviceControl::timeOut);
}

QStringList MidiDeviceControl::missingDeviceNames() const
{
    QStringList names;
    for (const auto& device : m_missingDevices)
        names << QString::fromStdString(device->name);
    return names;
}

bool MidiDeviceControl::isDfuLine(const QString& line)
{
    static const QRegularExpression pattern(
        QStringLiteral("Found DFU:.*alt=([0-9]),.*name=\"(.*)\",.*serial=\"(.*)\""));
    const QRegularExpressionMatch match = pattern.match(line);
    return match.hasMatch() && match.capturedStart() == 0;
}

QByteArray MidiDeviceControl::runDfuList() const
{
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("dfu-util -l")});
    shell.waitForFinished(-1);
    return shell.readAllStandardOutput();
}

QString MidiDeviceControl::readBoardSerial() const
{
    return readSerialNumber();
}

void MidiDeviceControl::checkDevices()
{
    QByteArray output = runDfuList();
    const int nul = output.indexOf('\0');
    if (nul >= 0)
        output.truncate(nul);
    const QStringList lines =
        QString::fromUtf8(output).trimmed().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        if (isDfuLine(line)) {
            qDebug() << "Found DFU device " << line;
            qDebug()
                << "There are devices present which are in DFU mode. Going to FirmwareUpdater immediately";
            quitAndStartFirmwareUpdate();
            return;
        }
    }
    if (m_missingDevices.empty() || !m_identifier)
        return;

    const std::vector<vey::refptr<veyIdentifiedDevice>> identified = m_identifier->identify();
    std::vector<bool> found(m_missingDevices.size(), false);
    for (size_t i = 0; i < m_missingDevices.size(); ++i) {
        const std::string& name = m_missingDevices[i]->name;
        for (const auto& device : identified) {
            if (device->name() != name)
                continue;
            found[i] = true;
            const QString version = formatFirmwareVersion(*device, 11);
            stateMap()->findProperty(propertyPath(name))->setState(StateValue::makeString(version));
            if (needsFirmwareUpdate(QString::fromStdString(name), version))
                quitAndStartFirmwareUpdate();
            else
                synchroniseSerial(device, QString::fromStdString(name));
        }
    }

    for (const auto& device : identified) {
        const auto& properties = device->midiProperties();
        const auto additional = properties.find("AdditionalDevices");
        if (additional == properties.end())
            continue;
        for (const AdditionalDevice& entry : additionalDevices(QString::fromStdString(additional->second),
                                                               int(inquiryTokens(*device).size()))) {
            if (needsFirmwareUpdate(entry.name, formatFirmwareVersion(*device, entry.first)))
                quitAndStartFirmwareUpdate();
        }
    }

    std::vector<vey::refptr<veyDeviceDescription>> stillMissing;
    for (size_t i = 0; i < m_missingDevices.size(); ++i) {
        if (!found[i])
            stillMissing.push_back(m_missingDevices[i]);
    }
    m_missingDevices.swap(stillMissing);
}

std::vector<MidiDeviceControl::AdditionalDevice> MidiDeviceControl::additionalDevices(const QString& value,
                                                                                      int replyLength)
{
    std::vector<AdditionalDevice> devices;
    for (const QString& entry : value.split(QLatin1Char(';'), Qt::KeepEmptyParts)) {
        const int comma = entry.indexOf(QLatin1Char(','));
        const QString name = entry.left(comma < 0 ? entry.size() : comma);
        bool ok = true;
        const int first = comma < 0 ? 0 : entry.mid(comma + 1).section(QLatin1Char(','), 0, 0).toInt(&ok, 10);
        // A sub-device the reply cannot describe is left alone.
        if (name.isEmpty() || !ok || first < 0 || first + 3 >= replyLength) {
            qCDebug(lcMidiDeviceControl) << "Skipping additional device entry" << entry;
            continue;
        }
        devices.push_back({name, first});
    }
    return devices;
}

bool MidiDeviceControl::needsFirmwareUpdate(const QString& name, const QString& version) const
{
    FirmwareInfo info;
    if (!readFirmwareInfo(info, folderOf(m_firmwareFolder, name)))
        return false;
    qCDebug(lcMidiDeviceControl) << "firmware version:" << info.version << "; device verison:" << version;
    if (info.version == version)
        return false;
    if (!info.minVersion.isEmpty() &&
        firmwareVersionToFloat(version) < firmwareVersionToFloat(info.minVersion)) {
        qCDebug(lcMidiDeviceControl) << "found device:" << name << "version mismatch; but too old to update";
        return false;
    }
    qCDebug(lcMidiDeviceControl) << "found device:" << name << "version mismatch; starting updater";
    return true;
}

bool MidiDeviceControl::isUpdatePending() const
{
    for (const auto& device : m_expectedDevices) {
        if (device->name.empty())
            continue;
        const QString version =
            StateValue::stringText(stateMap()->findProperty(propertyPath(device->name))->currentValue());
        FirmwareInfo info;
        // An unreadable package counts as no update for the device.
        if (readFirmwareInfo(info, folderOf(m_firmwareFolder, QString::fromStdString(device->name))) &&
            info.version != version)
            return true;
    }
    return false;
}

bool MidiDeviceControl::isValidSerial(const QString& serial) const
{
    QString argument;
    const QVariant configured =
        stateMap()
            ? stateMap()->propertyVariant(QStringLiteral("/Configuration/DeviceSerialTemplateArgument"))
            : QVariant();
    if (configured.isNull()) {
        qDebug() << "static QString Configuration::deviceSerialTemplateArgument(StateMap*)"
                 << "No serial found in the Configuration; Passing through wildcard serial";
        argument = QStringLiteral("[0-9A-F]{4}");
    } else {
        argument = configured.toString();
    }
    const QRegularExpression pattern(QStringLiteral("^A1[0-9A-F]{4}%1[0-9A-F]{5}$").arg(argument));
    const QRegularExpressionMatch match = pattern.match(serial);
    return match.hasMatch() && match.capturedStart() == 0;
}

QString MidiDeviceControl::controllerSerial(const veyIdentifiedDevice& device)
{
    const QStringList tokens = inquiryTokens(device);
    if (tokens.size() <= 35 || !isUsableReply(tokens))
        return QString();
    QString serial;
    for (int i = 20; i <= 34; ++i) {
        const char byte = char(tokens.at(i).toUInt(nullptr, 16));
        if (byte != 0)
            serial += QString::fromLocal8Bit(&byte, 1);
    }
    return serial;
}

QString MidiDeviceControl::stmSerialMessage(const QString& serial, const FirmwareInfo& info)
{
    QStringList tokens = info.serialSysExStart.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    for (const QChar c : serial) {
        const uint code = c.unicode() >= 256 ? 0u : c.unicode();
        tokens << QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0'));
    }
    for (int i = serial.size(); i < 16; ++i)
        tokens << QStringLiteral("00");
    tokens << QStringLiteral("F7");
    return tokens.join(QLatin1Char(' '));
}

void MidiDeviceControl::synchroniseSerial(const vey::refptr<veyIdentifiedDevice>& device, const QString& name)
{
    FirmwareInfo info;
    if (!readFirmwareInfo(info, folderOf(m_firmwareFolder, name)) || !info.writeSerial)
        return;
    QString controller = controllerSerial(*device);
    const QString board = readBoardSerial();
    if (isValidSerial(controller)) {
        if (!(isValidSerial(board) && board == controller))
            writeSerialToDevice(controller);
    } else if (isValidSerial(board)) {
        writeSerialToStm(board, device, info);
        controller = board;
    }
    m_deviceSerialNumber->setState(StateValue::makeString(readBoardSerial()));
    m_stmSerialNumber->setState(StateValue::makeString(controller));
}

void MidiDeviceControl::writeSerialToDevice(const QString& serial) const
{
    static const char* const function = "void MidiDeviceControl::writeSerialToDevice(const QString&) const";
    qDebug() << function;
    // The serial goes to the tool as one argument: no shell sees it.
    QProcess tool;
    tool.start(QStringLiteral("fw_setenv"), {QStringLiteral("serial#"), serial});
    tool.waitForFinished(-1);
    qDebug() << function << tool.readAllStandardOutput();
    qDebug() << function << "Current Serial is:" << readBoardSerial();
}

void MidiDeviceControl::writeSerialToStm(const QString& serial, const vey::refptr<veyIdentifiedDevice>&,
                                         const FirmwareInfo& info) const
{
    qDebug() << "void MidiDeviceControl::writeSerialToStm(const QString&, const "
                "vey::refptr<veyIdentifiedDevice>&, const FirmwareInfo&) const";
    // Identified devices carry no MIDI ports of their own yet: the message is only logged.
    qCDebug(lcMidiDeviceControl) << "Serial SysEx:" << stmSerialMessage(serial, info);
}

void MidiDeviceControl::populateMissingDeviceListProperty() const
{
    QStringList list;
    for (const auto& device : m_missingDevices) {
        const QString version =
            StateValue::stringText(stateMap()->findProperty(propertyPath(device->name))->currentValue());
        list << QStringLiteral("%1 (%2)").arg(QString::fromStdString(device->name), version);
    }
    qCDebug(lcMidiDeviceControl) << "void MidiDeviceControl::populateMissingDeviceListProperty() const"
                                 << "Devices did not show up." << list;
    m_missingDeviceList->setState(StateValue::fromQStringList(list));
}

void MidiDeviceControl::timeOut()
{
    checkDevices();
    if (!m_missingDevices.empty())
        populateMissingDeviceListProperty();
}

void MidiDeviceControl::notify(veyDeviceListObserverEventType event,
                               veyObservable<veyDeviceListObserverEventType>*)
{
    if (event != MidiDeviceListChanged)
        return;
    // Device lists may change on the host's thread; the check and its timers run here.
    QMetaObject::invokeMethod(this, [this] {
        if (m_missingDevices.empty())
            return;
        checkDevices();
        for (const auto& device : m_missingDevices)
            qCDebug(lcMidiDeviceControl) << "Device: " << QString::fromStdString(device->name);
    });
}

void MidiDeviceControl::stateChanged(Property* property)
{
    if (property != m_startFirmwareUpdate.get())
        return;
    vey::refptr<TwoStateTranslator> start = translatorCast<TwoStateTranslator>(property);
    if (start && start->state())
        quitAndStartFirmwareUpdate();
}

void MidiDeviceControl::requestQuit()
{
    QCoreApplication::quit();
}

void MidiDeviceControl::quitAndStartFirmwareUpdate()
{
    // The reason is recorded once; the quit request repeats until the event loop has ended.
    if (QuitReasons::reason() != QuitReasons::UpdateFirmware) {
        QuitReasons::setReason(QuitReasons::UpdateFirmware);
        QuitReasons::record();
    }
    requestQuit();
    QTimer::singleShot(200, Qt::PreciseTimer, this, &MidiDeviceControl::quitAndStartFirmwareUpdate);
}
