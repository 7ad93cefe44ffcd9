#include "assignments/MidiStartDevices.h"

#include "assignments/MidiReceiver.h"
#include "assignments/MidiTypes.h"

#include "engine/host/MidiDevices.h"
#include "engine/host/veyDeviceEnumerator.h"
#include "engine/host/veyDeviceManager.h"
#include "engine/host/veyMidiDevice.h"

#include <QStringList>
#include <QThread>

#include <algorithm>
#include <map>

namespace veyAssignments {
namespace Midi {

namespace {

const std::string InPrefix = "Midi::In::";
const std::string OutPrefix = "Midi::Out::";

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

bool inquiryResponseMatches(const std::string& pattern, const std::vector<unsigned char>& reply)
{
    const QStringList parts = QString::fromStdString(pattern).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (reply.empty() || reply[0] != 0xF0 || reply.size() < size_t(parts.size()) + 2)
        return false;
    for (int i = 0; i < parts.size(); ++i) {
        if (parts[i] == QLatin1String("??"))
            continue;
        bool ok = false;
        const uint value = parts[i].toUInt(&ok, 16);
        if (!ok || value != reply[size_t(i) + 1])
            return false;
    }
    return true;
}

void startDevices(LinuxMidiDeviceIdentifier& identifier, std::vector<std::string>& names,
                  std::vector<vey::refptr<veyIdentifiedDevice>>& result)
{
    veyDeviceManager* manager = identifier.deviceManager();
    veyDeviceIdentifier* owner = identifier.owner();
    if (!manager || !owner)
        return;
    veyDeviceEnumerator* midiEnumerator = nullptr;
    for (const vey::refptr<veyDeviceEnumerator>& enumerator : manager->enumerators())
        if (enumerator->isMidiEnumerator()) {
            midiEnumerator = enumerator.get();
            break;
        }

    MidiReceiver replies;
    MidiReceiver* receiver = &replies;
    std::vector<std::pair<std::string, vey::refptr<veyDevice>>> inputs;
    for (const std::string& name : names) {
        if (!startsWith(name, InPrefix))
            continue;
        veyMidiInDevice* in = manager->midiInDeviceFor(name);
        if (!in)
            continue;
        qCInfo(lcAssignmentsDeviceAdapter()) << "Starting Midi IN Device: " << QString::fromStdString(name);
        if (in->start(receiver))
            inputs.emplace_back(name, vey::refptr<veyDevice>(in));
        QThread::msleep(200);
    }

    std::map<std::string, vey::refptr<veyIdentifiedDevice>> byInput;
    std::vector<std::string> paired;
    for (const std::string& out : names) {
        if (!startsWith(out, OutPrefix) || !midiEnumerator)
            continue;
        auto* device = dynamic_cast<veyMidiOutDevice*>(midiEnumerator->device(out));
        if (!device)
            continue;
        qCInfo(lcAssignmentsDeviceAdapter()) << "Started Midi OUT Device: " << QString::fromStdString(out);
        const unsigned long long before = receiver->replies();
        for (const std::string& request : owner->idRequests())
            device->send(parseSysExString(request));
        if (receiver->replies() == before && !receiver->waitForReply(1000, before))
            continue;
        const MidiReceiver::Reply reply = receiver->lastReply();
        auto input = std::find_if(inputs.begin(), inputs.end(), [&](const auto& entry) {
            return entry.second.get() == reply.device.get();
        });
        if (input == inputs.end())
            continue;
        const veyMidiMessage message(reply.bytes);
        qCInfo(lcAssignmentsDeviceAdapter())
            << QString::fromStdString(out)
            << "answered with:" << QString::fromStdString(message.toHexString());
        vey::refptr<veyIdentifiedDevice>& record = byInput[input->first];
        if (!record) {
            const std::string name = input->first.substr(InPrefix.size());
            qCInfo(lcAssignmentsDeviceAdapter()) << "Combining Device: " << QString::fromStdString(name);
            record = veyIdentifiedDevice::create(name, name);
            std::map<std::string, std::string> info;
            for (const auto& d : owner->midiDeviceDescriptions()) {
                const auto midi = d->classes.find(veyDeviceDescription::MidiClass);
                if (midi == d->classes.end())
                    continue;
                const auto pattern = midi->second.find("DeviceInquiryResponse");
                if (pattern == midi->second.end() || !inquiryResponseMatches(pattern->second, reply.bytes))
                    continue;
                record = veyIdentifiedDevice::create(d->realName, name);
                info = d->info;
                auto classes = d->classes;
                classes[veyDeviceDescription::MidiClass]["InquiryResponse"] = message.toHexString();
                record->setClasses(classes);
                break;
            }
            info["InquiryResponse"] = message.toHexString();
            record->setInfo(info);
            record->addMidiInPort(
                vey::makeRefcounted<veyIdentifiedMidiInPort>(input->first, input->second.get()));
            paired.push_back(input->first);
        }
        record->addMidiOutPort(vey::makeRefcounted<veyIdentifiedMidiOutPort>(out, device));
        paired.push_back(out);
    }

    for (const std::string& name : paired)
        names.erase(std::remove(names.begin(), names.end(), name), names.end());
    for (auto& entry : byInput)
        result.push_back(entry.second);
    for (auto& input : inputs)
        static_cast<veyMidiInDevice*>(input.second.get())->stop();
}

} // namespace Midi
} // namespace veyAssignments
