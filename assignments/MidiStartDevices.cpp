/*
 * Pairs MIDI inputs with outputs by sending identity requests and watching which input answers.
 * startDevices first puts one receiver on the available inputs, then asks the outputs one at a
 * time, so an answer can be credited to the output just asked. An answer creates or extends a
 * record keyed by input name, and a matching description fills in its classes, name and info. At
 * the end the remaining names go back to the caller and the inputs return to their earlier
 * callbacks. The call blocks throughout, with sleeps and timed waits.
 */
#include "assignments/MidiStartDevices.h"

#include "assignments/MidiReceiver.h"

#include "core/util/LoggingCategories.h"
#include "engine/host/MidiDevices.h"
#include "engine/host/SysExMessage.h"
#include "engine/host/veyDeviceEnumerator.h"
#include "engine/host/veyDeviceManager.h"
#include "engine/host/veyMidiDevice.h"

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
    // compare() limits itself to the length of the text, so a name shorter than the prefix just
    // does not match.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// An input the pass listens on, and the callback it is given back afterwards.
struct StartedInput
{
    std::string name;
    vey::refptr<veyDevice> device;
    veyDeviceCallback* previous = nullptr;

    // The cast holds because startDevices fills `device` only from midiInDeviceFor.
    veyMidiInDevice* in() const { return static_cast<veyMidiInDevice*>(device.get()); }
    void restore() const
    {
        // Stopping comes first to detach the pass's receiver; an input that had no callback before
        // stays stopped.
        in()->stop();
        if (previous)
            in()->start(previous);
    }
};

void remove(std::vector<std::string>& names, const std::string& name)
{
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
}

} // namespace

bool inquiryResponseMatches(const std::string& pattern, const std::vector<unsigned char>& reply)
{
    return SysExMessage(reply).matchesPattern(pattern);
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
    std::vector<std::string> working = names;
    const std::vector<vey::refptr<veyDeviceDescription>> descriptions = owner->midiDeviceDescriptions();

    // The inputs get a plain pointer to this local object, so they must all be restored before the
    // function returns.
    MidiReceiver receiver;
    std::vector<StartedInput> started;
    for (const std::string& name : working) {
        if (!startsWith(name, InPrefix))
            continue;
        veyMidiInDevice* in = manager->midiInDeviceFor(name);
        if (!in)
            continue;
        qCInfo(lcDeviceIdentifierMidi()) << "Starting Midi IN Device: " << QString::fromStdString(name)
                                         << "internal name: " << QString::fromStdString(in->deviceString());
        // An input a script already listens on is taken over for the inquiry and handed back.
        StartedInput input{name, vey::refptr<veyDevice>(in), in->callback()};
        in->stop();
        in->start(&receiver);
        started.push_back(input);
        // The pause applies to each input: five inputs add a full second before the first inquiry
        // goes out.
        QThread::msleep(200);
    }

    struct Paired
    {
        vey::refptr<veyIdentifiedDevice> device;
        bool recognised = false;
    };
    std::map<std::string, Paired> byInput;
    // The loop removes paired names from `working`, which would invalidate iterators into it, so
    // it walks a copy.
    const std::vector<std::string> candidates = working;
    for (const std::string& out : candidates) {
        if (!startsWith(out, OutPrefix) || !midiEnumerator)
            continue;
        auto* device = dynamic_cast<veyMidiOutDevice*>(midiEnumerator->device(out));
        if (!device)
            continue;
        qCInfo(lcDeviceIdentifierMidi())
            << "Started Midi OUT Device: " << QString::fromStdString(out)
            << "internal name: " << QString::fromStdString(device->deviceString());
        // Only an answer to this output's inquiry counts.
        const unsigned long long before = receiver.replies();
        MidiReceiver::Reply reply;
        {
            std::lock_guard<std::mutex> wait(receiver.waitMutex());
            for (const std::string& request : owner->idRequests())
                device->send(parseSysExString(request));
            // An answer that arrived during sending is already counted and needs no wait. After a
            // timeout the output stays in `working` and is left unpaired.
            if (receiver.replies() == before && !receiver.waitForReply(1000, before))
                continue;
            // If several replies came in, this is the last one recorded, and its input gets the
            // pairing.
            reply = receiver.lastReply();
        }
        auto input = std::find_if(started.begin(), started.end(), [&](const StartedInput& s) {
            return s.device.get() == reply.device.get();
        });
        if (input == started.end())
            continue;
        const std::string answer = veyMidiMessage(reply.bytes).toHexString();
        qCInfo(lcDeviceIdentifierMidi())
            << QString::fromStdString(input->name) << "answered with:" << QString::fromStdString(answer);
        const std::string inName = input->name;
        // The first answer from an input creates an empty entry; a later output answered through
        // the same input finds the device set and only adds its port.
        Paired& paired = byInput[inName];
        if (!paired.device) {
            // "Midi::In::Pad" becomes "Pad", which serves until a matching description supplies
            // its own name.
            const std::string name = inName.substr(InPrefix.size());
            qCInfo(lcDeviceIdentifierMidi()) << "Combining Device: " << QString::fromStdString(name);
            paired.device = veyIdentifiedDevice::create(name, name);
            paired.device->addMidiInPort(
                vey::makeRefcounted<veyIdentifiedMidiInPort>(inName, input->device.get()));
            remove(working, inName);
            // The input keeps listening until every output was asked: a controller with two
            // outputs answers both through it. It is handed back with the others at the end.
        }
        paired.device->addMidiOutPort(vey::makeRefcounted<veyIdentifiedMidiOutPort>(out, device));
        remove(working, out);

        std::map<std::string, std::string> info;
        for (const vey::refptr<veyDeviceDescription>& d : descriptions) {
            const auto midi = d->classes.find(veyDeviceDescription::MidiClass);
            if (midi == d->classes.end())
                continue;
            const auto pattern = midi->second.find("DeviceInquiryResponse");
            if (pattern == midi->second.end() || !inquiryResponseMatches(pattern->second, reply.bytes))
                continue;
            // A later matching description wins.
            auto classes = d->classes;
            classes[veyDeviceDescription::MidiClass]["InquiryResponse"] = answer;
            paired.device->setClasses(classes);
            paired.device->setName(d->realName);
            info = d->info;
            paired.recognised = true;
        }
        // Added after the loop because a match replaces the whole of `info`; without any match,
        // the answer is its only entry.
        info["InquiryResponse"] = answer;
        paired.device->setInfo(info);
    }

    names = working;
    // The map iterates in key order, so the records are appended sorted by input name.
    for (auto& entry : byInput)
        if (entry.second.recognised)
            result.push_back(entry.second.device);
    for (const StartedInput& input : started)
        input.restore();
}

} // namespace Midi
} // namespace veyAssignments
