#include "host/veyDeviceIdentifier.h"

#include "host/MidiDevices.h"

#include "host/veyDeviceManager.h"
#include "util/LoggingCategories.h"

#include <QCoreApplication>
#include <QFile>
#include <QXmlStreamReader>

vey::refptr<veyIdentifiedDevice> veyIdentifiedDevice::create(const std::string& name,
                                                             const std::string& internalName)
{
    auto device = vey::makeRefcounted<veyIdentifiedDevice>();
    device->m_name = name;
    device->m_internalName = internalName;
    return device;
}

veyDeviceIdentifier::veyDeviceIdentifier(veyDeviceManager* manager) : m_manager(manager) {}

veyDeviceIdentifier::~veyDeviceIdentifier() = default;

bool veyDeviceIdentifier::loadKnownDevices(const QString& path)
{
    m_known.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcDeviceIdentifier()) << "Couldn't open the known-device list" << path;
        return false;
    }
    std::vector<vey::refptr<veyDeviceDescription>> known;
    vey::refptr<veyDeviceDescription> current;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto attributes = xml.attributes();
        if (xml.name() == QLatin1String("Device")) {
            current = vey::makeRefcounted<veyDeviceDescription>();
            current->name = attributes.value("name").toString().toStdString();
            current->realName =
                attributes.hasAttribute("realName")
                    ? attributes.value("realName").toString().toStdString()
                    : QCoreApplication::translate("veyDeviceIdentifier", "Unknown").toStdString();
            current->type = attributes.value("type").toString().toStdString();
            current->vendorId = attributes.value("vendorId").toString().toUInt(nullptr, 16);
            current->deviceId = attributes.value("deviceId").toString().toUInt(nullptr, 16);
            current->hasMidiKeyboard = attributes.value("hasMidiKeyboard") == QLatin1String("true");
            known.push_back(current);
        } else if (xml.name() == QLatin1String("class") && current) {
            const QString text = xml.readElementText();
            if (text == QLatin1String("midi"))
                current->classFlags |= veyDeviceDescription::MidiClass;
            else if (text == QLatin1String("audio"))
                current->classFlags |= veyDeviceDescription::AudioClass;
            else if (text == QLatin1String("asio"))
                current->classFlags |= veyDeviceDescription::AsioClass;
        } else if (xml.name() == QLatin1String("property") && current) {
            const std::string key = attributes.value("name").toString().toStdString();
            current->properties[key] = xml.readElementText().toStdString();
        }
    }
    if (xml.hasError()) {
        qCWarning(lcDeviceIdentifier()) << "Malformed known-device list" << path << xml.errorString();
        return false;
    }
    m_known = std::move(known);
    return true;
}

std::vector<vey::refptr<veyDeviceDescription>> veyDeviceIdentifier::midiDeviceDescriptions() const
{
    std::vector<vey::refptr<veyDeviceDescription>> out;
    for (const auto& d : m_known) {
        if (d->classFlags & veyDeviceDescription::MidiClass)
            out.push_back(d);
    }
    return out;
}

std::vector<vey::refptr<veyIdentifiedDevice>> veyDeviceIdentifier::identify()
{
    std::vector<vey::refptr<veyIdentifiedDevice>> identified;
    if (m_manager) {
        veyCombinedDevice* combined = m_manager->combinedDevice().get();
        for (const vey::refptr<veyDevice>& device : m_manager->devices(veyDevice::AudioOut)) {
            auto entry = veyIdentifiedDevice::create(device->name(), device->deviceString());
            entry->setAudioDevice(vey::makeRefcounted<veyIdentifiedAudioDevice>(combined, device->name()));
            identified.push_back(entry);
        }
    }
    m_identified = identified;
    return identified;
}

void veyIdentifiedDevice::closeMidiPorts()
{
    for (const vey::refptr<veyIdentifiedMidiInPort>& port : m_midiInPorts) {
        if (vey::refptr<veyDevice> device = port->device.lock())
            if (auto* in = dynamic_cast<midiInDevice*>(device.get()))
                in->stopDevice();
    }
    for (const vey::refptr<veyIdentifiedMidiOutPort>& port : m_midiOutPorts) {
        if (vey::refptr<veyDevice> device = port->device.lock())
            if (auto* out = dynamic_cast<midiOutDevice*>(device.get()))
                out->close();
    }
}
