/*
 * Makes a group of devices act as one: start, stop and settings go to the members that are audio
 * devices, while sample rate, buffer size and control panel are answered by the current device.
 * Adding a device or changing a setting first stops a running group and restarts it afterwards.
 * The object observes its members from their adding until their removal or its own end.
 */
#include "engine/host/veyCombinedDevice.h"

#include <algorithm>

namespace {
bool contains(const std::vector<unsigned>& list, unsigned value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}
} // namespace

veyCombinedDevice::veyCombinedDevice() = default;

// Members may live on through other references, so they must not keep a pointer to this object.
veyCombinedDevice::~veyCombinedDevice()
{
    for (const vey::refptr<veyDevice>& d : m_members)
        d->removeObserver(this);
}

std::vector<vey::refptr<veyDevice>> veyCombinedDevice::outputDevices() const
{
    std::vector<vey::refptr<veyDevice>> out;
    for (const vey::refptr<veyDevice>& d : m_members) {
        if (d->type() == veyDevice::AudioOut)
            out.push_back(d);
    }
    return out;
}

std::vector<vey::refptr<veyDevice>> veyCombinedDevice::inputDevices() const
{
    std::vector<vey::refptr<veyDevice>> in;
    for (const vey::refptr<veyDevice>& d : m_members) {
        if (d->type() == veyDevice::AudioIn)
            in.push_back(d);
    }
    return in;
}

// Null without a current device and also when the current one is not an audio device, so callers
// need a fallback.
veyAudioDevice* veyCombinedDevice::currentAudioDevice() const
{
    return dynamic_cast<veyAudioDevice*>(m_current.get());
}

void veyCombinedDevice::reconfigureMembers(const std::function<void(veyAudioDevice&)>& change)
{
    // Members change together and only while stopped.
    const bool wasRunning = isRunning();
    // Stopping first matters for the restart too: start() passes over the members while the
    // running flag is set.
    if (wasRunning)
        stop();
    for (const vey::refptr<veyDevice>& d : m_members) {
        if (auto* audio = dynamic_cast<veyAudioDevice*>(d.get()))
            change(*audio);
    }
    if (wasRunning)
        start();
}

// False for an unsupported rate and for the one already in use, which spares the members a
// restart. True says that the rate was passed on; the members' own results are not consulted.
bool veyCombinedDevice::setSampleRate(unsigned rate)
{
    if (!isSampleRateSupported(rate) || rate == sampleRate())
        return false;
    reconfigureMembers([rate](veyAudioDevice& audio) { audio.setSampleRate(rate); });
    return true;
}

bool veyCombinedDevice::setBufferSize(unsigned frames)
{
    // Against the size asked for: a device that granted another size is not reconfigured for
    // the same request again.
    veyAudioDevice* current = currentAudioDevice();
    // If 256 was requested and 512 granted, 256 is turned down as a repeat while 512 still counts
    // as a change.
    if (!isBufferSizeSupported(frames) || frames == (current ? current->requestedBufferSize() : bufferSize()))
        return false;
    reconfigureMembers([frames](veyAudioDevice& audio) { audio.setBufferSize(frames); });
    return true;
}

unsigned veyCombinedDevice::sampleRate() const
{
    veyAudioDevice* current = currentAudioDevice();
    return current ? current->sampleRate() : 44100;
}

unsigned veyCombinedDevice::bufferSize() const
{
    veyAudioDevice* current = currentAudioDevice();
    return current ? current->bufferSize() : 512;
}

bool veyCombinedDevice::isSampleRateSupported(unsigned rate) const
{
    return contains(sampleRates(), rate);
}

bool veyCombinedDevice::isUpSampleRateSupported(unsigned rate) const
{
    return contains(upSampleRates(), rate);
}

bool veyCombinedDevice::isBufferSizeSupported(unsigned frames) const
{
    return contains(bufferSizes(), frames);
}

bool veyCombinedDevice::containsDevice(const veyDevice* device) const
{
    for (const vey::refptr<veyDevice>& d : m_members) {
        if (d.get() == device)
            return true;
    }
    return false;
}

// A second start while running leaves the members alone; the flag is set even when there are none.
bool veyCombinedDevice::start()
{
    if (!m_running) {
        for (const vey::refptr<veyDevice>& d : m_members) {
            if (auto* audio = dynamic_cast<veyAudioDevice*>(d.get()))
                audio->start();
        }
    }
    m_running = true;
    return true;
}

void veyCombinedDevice::stop()
{
    for (const vey::refptr<veyDevice>& d : m_members) {
        if (auto* audio = dynamic_cast<veyAudioDevice*>(d.get()))
            audio->stop();
    }
    m_running = false;
}

bool veyCombinedDevice::hasControlPanel() const
{
    return m_current && m_current->hasControlPanel();
}

void veyCombinedDevice::showControlPanel()
{
    if (m_current)
        m_current->showControlPanel(0);
}

bool veyCombinedDevice::addDevice(const vey::refptr<veyDevice>& device, bool makeCurrent)
{
    if (!device)
        return false;
    const bool member = std::find(m_members.begin(), m_members.end(), device) != m_members.end();
    if (!member) {
        // A running group stops before the list grows; otherwise start() would see the flag set
        // and not reach the new member.
        const bool wasRunning = isRunning();
        if (wasRunning)
            stop();
        device->addObserver(this);
        m_members.push_back(device);
        if (wasRunning)
            start();
    }
    // Applies to existing members too, so adding one again can switch the current device although
    // the result is false.
    if (makeCurrent)
        m_current = device;
    return !member;
}

bool veyCombinedDevice::removeDevice(const vey::refptr<veyDevice>& device)
{
    if (m_current == device)
        m_current.reset();
    const size_t before = m_members.size();
    m_members.erase(std::remove(m_members.begin(), m_members.end(), device), m_members.end());
    // Only members were given this observer, so a device that was not in the list is left alone.
    if (m_members.size() != before && device)
        device->removeObserver(this);
    return m_members.size() < before;
}
