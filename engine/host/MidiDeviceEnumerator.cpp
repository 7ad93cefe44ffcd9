/*
 * Mirrors the MIDI ports of the other ALSA sequencer clients as device objects. An update walks
 * clients and ports, adds a device for each direction a port supports, then drops the devices
 * whose port is gone, and tells the observers before and after. It runs at construction, on a
 * rescan, and some time after the last hot-plug notice, by way of a single-shot timer. Devices
 * already listed are kept across updates, so their keys and object identity stay the same.
 */
#include "engine/host/MidiDeviceEnumerator.h"

#include "engine/host/MidiDevices.h"
#include "engine/host/MidiSequencer.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>

struct MidiDeviceEnumerator::Implementation
{
    enum DeviceType
    {
        Input = 0,
        Output = 1,
    };
    using Entry = std::tuple<DeviceType, int, int, int, vey::refptr<veyDevice>>;

    // By device key. An entry holds the direction, the client and port of the other side, the id
    // of the sequencer client the device opened for itself, and the device.
    std::map<std::string, Entry> devices;
    std::unique_ptr<MidiSeqClient> seq;
    int clientId = -1;
};

MidiDeviceEnumerator::MidiDeviceEnumerator(const vey::refptr<veyDeviceHotPlugger>& hotPlugger)
    : d(new Implementation), m_hotPlugger(hotPlugger)
{
    int err = 0;
    d->seq = MidiSequencer::open(false, &err);
    if (d->seq) {
        d->seq->setName("MIDI Device Enumerator");
        d->clientId = d->seq->id();
    } else {
        qCWarning(lcDeviceManagerMidiEnumerator())
            << "Couldn't open ALSA sequencer client:" << snd_strerror(err);
    }
    if (m_hotPlugger)
        m_hotPlugger->addObserver(this);
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(UpdateDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &MidiDeviceEnumerator::updateDevices);
    updateDevices();
}

MidiDeviceEnumerator::~MidiDeviceEnumerator()
{
    // Comes first, so that the hot plugger no longer holds this observer while the rest is torn
    // down.
    if (m_hotPlugger)
        m_hotPlugger->removeObserver(this);
    m_hotPlugger.reset();
    d->devices.clear();
    d->seq.reset();
}

std::vector<vey::refptr<veyDevice>> MidiDeviceEnumerator::devices() const
{
    std::vector<vey::refptr<veyDevice>> out;
    for (const auto& entry : d->devices)
        out.push_back(std::get<4>(entry.second));
    return out;
}

veyDevice* MidiDeviceEnumerator::device(const std::string& key) const
{
    auto it = d->devices.find(key);
    // The pointer carries no reference of its own: an update or rescan that drops the entry may
    // end the device's life.
    return it == d->devices.end() ? nullptr : std::get<4>(it->second).get();
}

void MidiDeviceEnumerator::scanDevices()
{
    // With the list emptied, the update builds new device objects even for ports that were known.
    d->devices.clear();
    updateDevices();
}

void MidiDeviceEnumerator::addPort(int client, int port, const std::string& name, unsigned caps)
{
    const unsigned readable = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
    const unsigned writable = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
    for (Implementation::DeviceType type : {Implementation::Input, Implementation::Output}) {
        const unsigned needed = type == Implementation::Input ? readable : writable;
        // The port must allow both the access and a subscription to it. One that allows both
        // directions passes twice and becomes two devices.
        if ((caps & needed) != needed)
            continue;
        bool known = false;
        for (const auto& entry : d->devices) {
            const Implementation::Entry& e = entry.second;
            if (std::get<0>(e) == type && std::get<1>(e) == client && std::get<2>(e) == port)
                known = true;
        }
        if (known)
            continue;
        std::string key = (type == Implementation::Input ? "Midi::In::" : "Midi::Out::") + name;
        // Port names need not be unique: two readable ports named Synth become Midi::In::Synth and
        // Midi::In::Synth_.
        while (d->devices.count(key))
            key += "_";
        vey::refptr<veyDevice> device;
        int ownClient = -1;
        if (type == Implementation::Input) {
            auto in = vey::makeRefcounted<midiInDevice>(key, client, port);
            ownClient = in->ownClientId();
            device = in;
        } else {
            auto out = vey::makeRefcounted<midiOutDevice>(key, client, port);
            ownClient = out->ownClientId();
            device = out;
        }
        d->devices.emplace(key, Implementation::Entry{type, client, port, ownClient, device});
    }
}

void MidiDeviceEnumerator::updateDevices()
{
    notifyObservers(MidiDeviceListAboutToChange);
    if (d->seq) {
        for (const MidiSeqClientInfo& client : d->seq->clients()) {
            // Devices name their sequencer client after their key, so the prefix leaves out their
            // ports, which would otherwise be listed as new devices. Client 0 is the sequencer's
            // system client. The enumerator's own name starts with MIDI in capitals, so it is told
            // apart by its id.
            if (client.name.rfind("Midi::", 0) == 0 || client.client == 0 || client.client == d->clientId)
                continue;
            bool own = false;
            for (const auto& entry : d->devices)
                own = own || std::get<3>(entry.second) == client.client;
            if (own)
                continue;
            qCInfo(lcDeviceManagerMidiEnumerator())
                << "Found client:" << client.client << "(" << client.name.c_str() << ")";
            for (const MidiSeqPortInfo& port : d->seq->ports(client.client)) {
                if (!(port.type & (SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_SYNTH)))
                    continue;
                qCInfo(lcDeviceManagerMidiEnumerator())
                    << "\tport:" << port.port << "(" << port.name.c_str() << ")";
                addPort(client.client, port.port, port.name, port.caps);
            }
        }
        // A negative answer means the port can no longer be queried. Erasing drops the list's
        // reference only; a device someone else still holds lives on.
        for (auto it = d->devices.begin(); it != d->devices.end();) {
            if (d->seq->anyPortInfo(std::get<1>(it->second), std::get<2>(it->second), nullptr) < 0)
                it = d->devices.erase(it);
            else
                ++it;
        }
    }
    // Sent even if nothing changed or no sequencer was opened, so that each announcement of a
    // change gets its counterpart.
    notifyObservers(MidiDeviceListChanged);
}

void MidiDeviceEnumerator::notifyDeviceChanged(NotificationType type, const QString&)
{
    if (int(type) >= 4 || m_hotPlugIgnored)
        return;
    // Restarting moves the update to 3000 ms after the latest notice, so a burst of notices ends
    // in one update.
    if (m_timer.isActive()) {
        const bool blocked = m_timer.blockSignals(true);
        m_timer.stop();
        m_timer.start();
        m_timer.blockSignals(blocked);
    } else {
        m_timer.start();
    }
}
