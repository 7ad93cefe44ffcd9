/*
 * Declares a device group that answers for its members through the current one. The lists of
 * supported rates and sizes are empty here, so this class alone turns down each setSampleRate()
 * and setBufferSize() call; a subclass that overrides the lists opens them up.
 */
#pragma once

#include "engine/host/veyDevice.h"

#include <functional>
#include <vector>

// The one device the rest of the system plays through: the chosen playback device and
// at most one capture device.
class veyCombinedDevice : public vey::refcounted, public veyDeviceObserver
{
public:
    veyCombinedDevice();
    ~veyCombinedDevice() override;

    // Registered with the members by addDevice(), but their events have no effect unless a
    // subclass overrides this.
    void notify(veyDeviceObserverEventType, veyObservable<veyDeviceObserverEventType>*) override {}

    // Members of type AudioOut (AudioIn), in member order.
    virtual std::vector<vey::refptr<veyDevice>> outputDevices() const;
    virtual std::vector<vey::refptr<veyDevice>> inputDevices() const;
    virtual bool setSampleRate(unsigned rate);
    virtual bool setUpSampleRate(unsigned) { return false; }
    virtual bool setBufferSize(unsigned frames);
    virtual unsigned sampleRate() const;
    virtual unsigned currentSampleRate() const { return sampleRate(); }
    virtual unsigned bufferSize() const;
    virtual std::vector<unsigned> sampleRates() const { return {}; }
    virtual std::vector<unsigned> upSampleRates() const { return {}; }
    virtual std::vector<unsigned> bufferSizes() const { return {}; }
    bool isSampleRateSupported(unsigned rate) const;
    bool isUpSampleRateSupported(unsigned rate) const;
    bool isBufferSizeSupported(unsigned frames) const;
    virtual bool containsDevice(const veyDevice* device) const;
    virtual bool isRunning() const { return m_running; }
    virtual bool start();
    virtual void stop();
    virtual bool hasControlPanel() const;
    virtual void showControlPanel();
    // True when the device was not a member before.
    virtual bool addDevice(const vey::refptr<veyDevice>& device, bool makeCurrent = false);
    virtual bool removeDevice(const vey::refptr<veyDevice>& device);

    // Null until a device is added with makeCurrent, and again once that device is removed.
    vey::refptr<veyDevice> currentDevice() const { return m_current; }

protected:
    const std::vector<vey::refptr<veyDevice>>& members() const { return m_members; }
    // Sets the flag alone and touches no member: a subclass that starts or stops devices itself
    // must keep it in step, since start() goes by it.
    void setRunning(bool running) { m_running = running; }
    veyAudioDevice* currentAudioDevice() const;

private:
    void reconfigureMembers(const std::function<void(veyAudioDevice&)>& change);

    // Holds no null and no duplicate; addDevice() turns both away.
    std::vector<vey::refptr<veyDevice>> m_members;
    // Null or one of m_members.
    vey::refptr<veyDevice> m_current;
    bool m_running = false;
};
