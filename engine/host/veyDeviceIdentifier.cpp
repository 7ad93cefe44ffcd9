/*
 * Turns the attached devices into records of identified controllers. loadKnownDevices() reads the
 * descriptions from an XML list; identify() then builds the records from the manager's current
 * devices. Its MIDI part keeps records already paired by an identity reply and pairs the remaining
 * ports by inquiry or by name, its audio part matches playback device names against the
 * descriptions, and the two results are joined by name. The list should be loaded first, since
 * both parts consult it. Ports refer to their devices without keeping them alive, so opening and
 * closing lock the reference first.
 */
#include "engine/host/veyDeviceIdentifier.h"

#include "engine/host/veyCombinedDevice.h"

#include "engine/host/MidiDevices.h"
#include "engine/host/veyDeviceEnumerator.h"
#include "engine/host/veyDeviceManager.h"
#include "engine/host/veyMidiDevice.h"
#include "core/util/LoggingCategories.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>

#include <algorithm>

vey::refptr<veyIdentifiedDevice> veyIdentifiedDevice::create(const std::string& name,
                                                             const std::string& internalName)
{
    auto device = vey::makeRefcounted<veyIdentifiedDevice>();
    device->m_name = name;
    device->m_internalName = internalName;
    return device;
}

// The MIDI part keeps a pointer back to this object to ask for the known descriptions later; its
// constructor only stores it, so it may be handed out before construction has ended.
veyDeviceIdentifier::veyDeviceIdentifier(veyDeviceManager* manager)
    : m_manager(manager), m_midi(std::make_unique<LinuxMidiDeviceIdentifier>(manager, this))
{
}

veyDeviceIdentifier::~veyDeviceIdentifier() = default;

namespace {

QString lowerTrimmed(const QDomElement& element, const char* attribute)
{
    return element.attribute(QLatin1String(attribute)).trimmed().toLower();
}

// 0 for an unknown name, which sets no bit when or-ed into classFlags.
int classKind(const QString& name)
{
    if (name == QLatin1String("midi"))
        return veyDeviceDescription::MidiClass;
    if (name == QLatin1String("audio"))
        return veyDeviceDescription::AudioClass;
    if (name == QLatin1String("asio"))
        return veyDeviceDescription::AsioClass;
    return 0;
}

// The "property" children with a name and a value; the first of a name wins.
veyDeviceDescription::Properties propertiesOf(const QDomElement& element)
{
    veyDeviceDescription::Properties properties;
    for (QDomElement p = element.firstChildElement(QStringLiteral("property")); !p.isNull();
         p = p.nextSiblingElement(QStringLiteral("property"))) {
        const std::string name = p.attribute(QStringLiteral("name")).toStdString();
        const std::string value = p.attribute(QStringLiteral("value")).toStdString();
        if (!name.empty() && !value.empty())
            properties.emplace(name, value);
    }
    return properties;
}

vey::refptr<veyDeviceDescription> readDevice(const QDomElement& element)
{
    auto d = vey::makeRefcounted<veyDeviceDescription>();
    d->name = element.attribute(QStringLiteral("name")).toStdString();
    // Only a missing attribute gets the translated "Unknown"; an empty realName stays empty.
    d->realName = element.hasAttribute(QStringLiteral("realName"))
                      ? element.attribute(QStringLiteral("realName")).toStdString()
                      : QCoreApplication::translate("veyDeviceIdentifier", "Unknown",
                                                    "veyDeviceIdentifier - Unknown Device real name")
                            .toStdString();
    d->type = element.attribute(QStringLiteral("type")).toStdString();
    const QString bus = lowerTrimmed(element, "type");
    d->busType = bus == QLatin1String("usb")        ? veyDeviceDescription::UsbBus
                 : bus == QLatin1String("firewire") ? veyDeviceDescription::FireWireBus
                 : bus == QLatin1String("pci")      ? veyDeviceDescription::PciBus
                                                    : veyDeviceDescription::OtherBus;
    // Numbers that are not hexadecimal read as 0.
    const qulonglong deviceId = element.attribute(QStringLiteral("deviceId")).toULongLong(nullptr, 16);
    // For FireWire one 64-bit deviceId holds both numbers: "0000000A0000000B" gives vendorId 0xB
    // from the low half and deviceId 0xA from the high half. Other buses have a vendorId attribute
    // of their own and use just the low 32 bits here.
    if (d->busType == veyDeviceDescription::FireWireBus) {
        d->vendorId = unsigned(deviceId & 0xFFFFFFFFu);
        d->deviceId = unsigned(deviceId >> 32);
    } else {
        d->vendorId = element.attribute(QStringLiteral("vendorId")).toUInt(nullptr, 16);
        d->deviceId = unsigned(deviceId & 0xFFFFFFFFu);
    }
    d->hasMidiKeyboard = element.attribute(QStringLiteral("hasMidiKeyboard")) == QLatin1String("true");
    for (QDomElement c = element.firstChildElement(QStringLiteral("class")); !c.isNull();
         c = c.nextSiblingElement(QStringLiteral("class"))) {
        // Older lists name the class in the element's text.
        QString name = lowerTrimmed(c, "name");
        if (name.isEmpty())
            name = c.text().trimmed().toLower();
        const int kind = classKind(name);
        d->classFlags |= unsigned(kind);
        veyDeviceDescription::Properties properties = propertiesOf(c);
        // A class without properties leaves only its flag. midiDeviceDescriptions() goes by the
        // flag, but identifyAudioDevices() looks into classes and so passes over such an audio
        // class.
        if (!properties.empty())
            d->classes.emplace(kind, std::move(properties));
    }
    for (QDomElement i = element.firstChildElement(QStringLiteral("info")); !i.isNull();
         i = i.nextSiblingElement(QStringLiteral("info")))
        for (auto& entry : propertiesOf(i))
            d->info.insert(entry);
    return d;
}

} // namespace

// Replaces the known devices and identity requests with those of the XML file. The old ones are
// cleared first, so after a failed load both lists are empty instead of stale.
bool veyDeviceIdentifier::loadKnownDevices(const QString& path)
{
    m_known.clear();
    m_idRequests.clear();
    if (path.isEmpty()) {
        qCWarning(lcDeviceIdentifier()) << "Can't find file:" << path;
        return false;
    }
    qCWarning(lcDeviceIdentifier()) << "Found file:" << path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcDeviceIdentifier()) << "Couldn't open" << path;
        qCWarning(lcDeviceIdentifier()) << "Current working dir:" << QDir::currentPath();
    }
    QDomDocument document(QStringLiteral("KnownDevices"));
    QString message;
    int line = 0;
    int column = 0;
    if (!document.setContent(&file, &message, &line, &column)) {
        qCWarning(lcDeviceIdentifier())
            << "Failed to load" << path << "error:" << message << "at:" << line << column;
        return false;
    }
    file.close();
    const QDomElement root = document.documentElement();
    if (root.isNull())
        return false;
    std::vector<vey::refptr<veyDeviceDescription>> known;
    known.reserve(50);
    // Requests count at any depth below the root, whereas Device elements must be its direct
    // children.
    const QDomNodeList requests = root.elementsByTagName(QStringLiteral("IdRequest"));
    for (int i = 0; i < requests.size(); ++i)
        m_idRequests.push_back(requests.at(i).toElement().attribute(QStringLiteral("message")).toStdString());
    for (QDomElement device = root.firstChildElement(QStringLiteral("Device")); !device.isNull();
         device = device.nextSiblingElement(QStringLiteral("Device")))
        known.push_back(readDevice(device));
    m_known = std::move(known);
    if (lcDeviceIdentifier().isDebugEnabled()) {
        QFile again(path);
        if (again.open(QIODevice::ReadOnly))
            qCDebug(lcDeviceIdentifier()).noquote()
                << "Known device file content:" << QString::fromUtf8(again.readAll());
    }
    return true;
}

// identifyAudioDevices() hands each record the same combined device, so this is the size of the
// group, not of the named card; 0 without one.
unsigned veyIdentifiedAudioDevice::bufferSize() const
{
    return m_combined ? m_combined->bufferSize() : 0;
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

// Makes one record for each playback device. With a matching description the record takes its
// realName, info and classes; otherwise it keeps the driver's name and goes without them. The
// order of the known list decides: the first description whose pattern occurs in the name wins.
std::vector<vey::refptr<veyIdentifiedDevice>> veyDeviceIdentifier::identifyAudioDevices()
{
    std::vector<vey::refptr<veyIdentifiedDevice>> result;
    if (!m_manager)
        return result;
    veyCombinedDevice* combined = m_manager->combinedDevice().get();
    for (const vey::refptr<veyDevice>& device : m_manager->devices(veyDevice::AudioOut)) {
        const std::string audioName = device->name();
        std::string name = audioName;
        vey::refptr<veyDeviceDescription> match;
        for (const auto& d : m_known) {
            const auto audio = d->classes.find(veyDeviceDescription::AudioClass);
            if (audio == d->classes.end())
                continue;
            const auto pattern = audio->second.find("macOSXDriverNamePattern");
            // A plain, case-sensitive substring test: "Mix" fits "USB Mix Audio". An empty pattern
            // would be found in every name, so it is skipped.
            if (pattern == audio->second.end() || pattern->second.empty() ||
                audioName.find(pattern->second) == std::string::npos)
                continue;
            m_realNameToAudioName[d->realName] = audioName;
            name = d->realName;
            match = d;
            break;
        }
        auto entry = veyIdentifiedDevice::create(name, audioName);
        entry->setAudioDevice(vey::makeRefcounted<veyIdentifiedAudioDevice>(combined, audioName));
        if (match) {
            entry->setInfo(match->info);
            entry->setClasses(match->classes);
        }
        result.push_back(entry);
    }
    return result;
}

std::vector<vey::refptr<veyIdentifiedDevice>> veyDeviceIdentifier::identify()
{
    std::vector<vey::refptr<veyIdentifiedDevice>> midi = m_midi->identify();
    std::vector<vey::refptr<veyIdentifiedDevice>> audio = identifyAudioDevices();
    // A controller's own sound card joins its MIDI record.
    for (const vey::refptr<veyIdentifiedDevice>& m : midi) {
        // An audio record is called by its description's realName, or by the driver's name if
        // unmatched, so it meets a MIDI record only when that has the very same name.
        auto found = std::find_if(audio.begin(), audio.end(), [&](const vey::refptr<veyIdentifiedDevice>& a) {
            return a->name() == m->name();
        });
        if (found == audio.end())
            continue;
        m->setAudioDevice((*found)->audioDevice());
        // Taken out so that the card does not show up a second time as a record of its own, nor
        // join another MIDI record.
        audio.erase(found);
    }
    midi.insert(midi.end(), audio.begin(), audio.end());
    m_identified = midi;
    return midi;
}

LinuxMidiDeviceIdentifier::LinuxMidiDeviceIdentifier(veyDeviceManager* manager, veyDeviceIdentifier* owner)
    : m_manager(manager), m_owner(owner)
{
}

LinuxMidiDeviceIdentifier::~LinuxMidiDeviceIdentifier() = default;

namespace {

const std::string InPrefix = "Midi::In::";
const std::string OutPrefix = "Midi::Out::";

// compare() takes no more than the text has, so a text shorter than the prefix is simply unequal;
// an empty prefix fits any text.
bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Drops each copy of the name and tells whether there was one; found has to be worked out before
// erase() invalidates the iterator.
bool removeAll(std::vector<std::string>& names, const std::string& name)
{
    const auto end = std::remove(names.begin(), names.end(), name);
    const bool found = end != names.end();
    names.erase(end, names.end());
    return found;
}

} // namespace

// Collects the input and output names, offers them first to the records that can be kept, then
// pairs what is left. Each kept record takes its names out of the list, so that the later pass
// does not build a second record for the same ports.
std::vector<vey::refptr<veyIdentifiedDevice>> LinuxMidiDeviceIdentifier::identify()
{
    if (!m_manager)
        return {};
    std::vector<std::string> names;
    for (veyDevice::Type type : {veyDevice::MidiIn, veyDevice::MidiOut})
        for (const vey::refptr<veyDevice>& device : m_manager->devices(type))
            names.push_back(device->deviceString());

    // Controllers paired by their identity reply keep their record while a port is present.
    std::vector<vey::refptr<veyIdentifiedDevice>> result;
    for (const vey::refptr<veyIdentifiedDevice>& d : m_identified) {
        const auto response = d->info().find("InquiryResponse");
        // Only records with a stored identity reply can be kept; those paired by name are left to
        // be rebuilt, as are all of them when m_reidentifyAll is set.
        if (m_reidentifyAll || response == d->info().end() || response->second.empty())
            continue;
        const std::string inName = d->midiInPorts().empty() ? std::string() : d->midiInPorts().front()->name;
        const std::string outName =
            d->midiOutPorts().empty() ? std::string() : d->midiOutPorts().front()->name;
        // One port present is enough. With the input there, the output's name goes too if listed;
        // with the input gone, the output alone can keep the record, and with both gone it is
        // dropped.
        if (std::find(names.begin(), names.end(), inName) != names.end()) {
            removeAll(names, inName);
            if (!names.empty())
                removeAll(names, outName);
        } else if (!removeAll(names, outName)) {
            continue;
        }
        qCInfo(lcDeviceIdentifierMidi())
            << "Device already properly paired:" << QString::fromStdString(d->name());
        result.push_back(d);
    }

    // The inquiry pass gets the remaining names and the kept records and takes the place of name
    // pairing, but only when it is set and the list knows a MIDI device.
    if (m_owner && !m_owner->midiDeviceDescriptions().empty() && m_inquiryPass)
        m_inquiryPass(*this, names, result);
    else
        pairByName(names, result);

    m_identified = result;
    qCInfo(lcDeviceIdentifierMidi()) << "Identified Devices:";
    for (const vey::refptr<veyIdentifiedDevice>& d : m_identified) {
        qCInfo(lcDeviceIdentifierMidi()) << "Device:" << QString::fromStdString(d->name());
        for (const auto& port : d->midiInPorts())
            qCInfo(lcDeviceIdentifierMidi()) << "\tIn:" << QString::fromStdString(port->name);
        for (const auto& port : d->midiOutPorts())
            qCInfo(lcDeviceIdentifierMidi()) << "\tOut:" << QString::fromStdString(port->name);
    }
    return m_identified;
}

// Matches each output with the inputs whose name after the prefix begins with the output's:
// "Midi::Out::Pad" fits "Midi::In::Pad" and "Midi::In::Pad 2", giving records "Pad" and "Pad 2".
// Ports without a partner get no record. m_manager must not be null here, which identify() has
// checked.
void LinuxMidiDeviceIdentifier::pairByName(const std::vector<std::string>& names,
                                           std::vector<vey::refptr<veyIdentifiedDevice>>& result)
{
    veyDeviceEnumerator* midiEnumerator = nullptr;
    for (const vey::refptr<veyDeviceEnumerator>& enumerator : m_manager->enumerators())
        if (enumerator->isMidiEnumerator()) {
            midiEnumerator = enumerator.get();
            break;
        }
    // Keyed by the input's name, so further outputs that fit the same input join its record
    // instead of making another; the map also puts the new records in name order.
    std::map<std::string, vey::refptr<veyIdentifiedDevice>> pairs;
    for (const std::string& out : names) {
        if (!startsWith(out, OutPrefix))
            continue;
        const std::string suffix = out.substr(OutPrefix.size());
        qCInfo(lcDeviceIdentifierMidi()) << "OUT: look for partner" << QString::fromStdString(out);
        for (const std::string& in : names) {
            if (!startsWith(in, InPrefix))
                continue;
            qCDebug(lcDeviceIdentifierMidi())
                << "Check this in device for partnership" << QString::fromStdString(in);
            const std::string inSuffix = in.substr(InPrefix.size());
            if (!startsWith(inSuffix, suffix))
                continue;
            auto* output =
                midiEnumerator ? dynamic_cast<veyMidiOutDevice*>(midiEnumerator->device(out)) : nullptr;
            veyMidiInDevice* input = m_manager->midiInDeviceFor(in);
            vey::refptr<veyIdentifiedDevice>& record = pairs[inSuffix];
            if (!record)
                record = veyIdentifiedDevice::create(inSuffix, inSuffix);
            record->addMidiInPort(vey::makeRefcounted<veyIdentifiedMidiInPort>(in, input));
            record->addMidiOutPort(vey::makeRefcounted<veyIdentifiedMidiOutPort>(out, output));
            qCInfo(lcDeviceIdentifierMidi())
                << "##################### Combined MIDI Device !" << QString::fromStdString(inSuffix);
        }
    }
    for (auto& entry : pairs)
        result.push_back(entry.second);
}

// Returns 1 only when the device still exists, is a veyMidiInDevice and has started; 0 covers the
// other cases.
int MidiInDeviceRef::invoke(const veyIdentifiedMidiInPort& port, veyDeviceCallback* receiver)
{
    // The reference keeps the input alive while it opens, whatever happens to the port.
    const vey::refptr<veyDevice> device = port.device.lock();
    auto* in = dynamic_cast<veyMidiInDevice*>(device.get());
    if (!in)
        return 0;
    return in->start(receiver) ? 1 : 0;
}

// Stops the inputs and closes the outputs whose devices still exist. The ports stay in the record;
// a device that is gone yields no reference and is skipped.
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
