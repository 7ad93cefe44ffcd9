#pragma once

#include "engine/host/veyDeviceIdentifier.h"
#include "core/statetree/StateNode.h"

#include <atomic>
#include <map>
#include <vector>

namespace veyAssignments {
namespace Midi {
class DeviceAdapter;

// The node "MidiSync" below the assignment controller: the settings of the MIDI clock that
// controller scripts may lead, and the engine and host properties it follows. The client
// hands it to the engine's global sync, which reads and writes the timing fields on its own
// thread; each field is one atomic value.
class MidiSync : public StateNode
{
public:
    struct ByAddress
    {
        bool operator()(const vey::refptr<veyIdentifiedDevice>& a,
                        const vey::refptr<veyIdentifiedDevice>& b) const
        {
            return a.get() < b.get();
        }
    };
    using DeviceMap = std::map<vey::refptr<veyIdentifiedDevice>, vey::refptr<DeviceAdapter>, ByAddress>;

    MidiSync(vey::INode* parent, const vey::refptr<StateMap>& stateMap);
    ~MidiSync() override;

    // Replaces the identified devices and rebuilds the device list for the current mode.
    void setDevices(const DeviceMap& devices);
    const DeviceMap& devices() const { return m_devices; }

    void stateChanged(Property* property) override;
    void setWaitingForDownBeat(bool waiting);

    int mode() const { return m_mode.load(); }
    vey::refptr<veyIdentifiedDevice> selectedDevice() const { return m_selectedDevice; }
    vey::refptr<veyIdentifiedMidiOutPort> selectedPort() const { return m_selectedPort; }

    double sampleRate() const { return m_sampleRate.load(); }
    double bufferSize() const { return m_bufferSize.load(); }
    double bufferLatency() const { return m_bufferLatency.load(); }
    int outputCompensationMs() const { return m_outputCompensationMs.load(); }
    double outputCompensation() const { return m_outputCompensation.load(); }
    bool latencyCompensation() const { return m_latencyCompensation.load(); }
    bool waitingForDownBeat() const { return m_waitingForDownBeat.load(); }

    // Fields of the engine's clock computation.
    std::atomic<double> beatOffset{0.0};
    std::atomic<double> previousPhase{0.0};
    std::atomic<double> lastTempo{0.0};
    std::atomic<bool> recompute{true};

    // The existing engine and host properties it follows (missing ones are left out).
    const std::vector<vey::refptr<Property>>& observed() const { return m_observed; }

    // Clock operations of a port's output device; a gone device is not running and ignores stop.
    static bool isClockRunning(const vey::refptr<veyIdentifiedMidiOutPort>& port);
    static void stopClock(const vey::refptr<veyIdentifiedMidiOutPort>& port);

private:
    enum Own
    {
        Ports,
        Devices,
        State,
        Start,
        Restart,
        Active,
        WaitingForDownBeat,
        LatencyCompensationEnabled,
        OwnCount
    };
    enum Followed
    {
        TempoLock,
        SampleRates,
        BufferSizes,
        OutputCompensation,
        FollowedCount
    };
    Property* own(Own which) const { return m_properties[which].get(); }
    Property* followed(Followed which) const { return m_followed[which].get(); }
    bool isOn(Own which) const;
    void setOn(Property* property, bool on);
    void stopArmedOrRunningClock();
    void onState();
    void onDevices();
    void onPorts();
    void onStart();
    void onRestart();

    std::vector<vey::refptr<Property>> m_properties;
    std::vector<vey::refptr<Property>> m_observed;
    vey::refptr<Property> m_followed[FollowedCount];
    DeviceMap m_devices;
    vey::refptr<veyIdentifiedDevice> m_selectedDevice;
    vey::refptr<veyIdentifiedMidiOutPort> m_selectedPort;
    std::atomic<int> m_mode{0};
    std::atomic<double> m_sampleRate{44100.0};
    std::atomic<double> m_bufferSize{512.0};
    std::atomic<double> m_bufferLatency{512.0 / 44100.0};
    std::atomic<int> m_outputCompensationMs{0};
    std::atomic<double> m_outputCompensation{0.0};
    std::atomic<bool> m_waitingForDownBeat{false};
    std::atomic<bool> m_latencyCompensation{true};
};

} // namespace Midi

// The name the engine's global sync knows it by.
using MidiSync = Midi::MidiSync;

} // namespace veyAssignments
