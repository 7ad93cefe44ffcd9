#pragma once

#include "core/refcount/Refcounted.h"

#include <cstdint>

namespace networkService {
class NetworkTimeController;
}

// A beat position at a moment: the time (nanoseconds of the monotonic raw clock, in the local
// clock once received), the beat and the tempo (BPM).
struct NetworkBeatInfo
{
    int64_t time = 0;
    double beat = 0.0;
    double tempo = 0.0;
};

// What the sync controls ask of network sync: whether this player follows a networked master,
// that master's tempo and phase, and the local beat the network should hear about. The dummy
// stands in while the player has no network exchange; it never follows anyone.
class NetworkSyncControlBase : public virtual vey::Irefcounted
{
public:
    virtual bool isFollowingMaster() const = 0;
    // This player leads the network's beat.
    virtual bool isMaster() const = 0;
    virtual double networkTempo() const = 0;
    // Audio thread: how far the global beat lies behind the master's, in beats.
    virtual double networkPhaseError() = 0;
    virtual void setNetworkTempo(double tempo) = 0;
    // Audio thread: the global beat phase of this block.
    virtual void setLocalBeatInfo(double beatPhase) = 0;
    // Audio thread: the global beat jumped to `phase` by `delta` beats.
    virtual void phaseJumped(double phase, double delta) = 0;
    // Refreshes the local network state after a deck's sync state changed.
    virtual void refresh() = 0;
    // Some peer has declared itself master and not released it.
    virtual bool anyHostClaimsMaster() const { return false; }
    virtual bool anyHostInState2() const { return false; }
    virtual bool anyHostSyncing() const { return false; }
    // Asks the peer that has held the highest sync state longest to take the lead.
    virtual void requestMaster() {}
    virtual void setMaster(bool) {}
    virtual NetworkBeatInfo masterBeatInfo() const { return {}; }
    virtual networkService::NetworkTimeController* timeController() const { return nullptr; }
};

class NetworkSyncControlDummy : public NetworkSyncControlBase, public vey::refcounted
{
public:
    bool isFollowingMaster() const override { return false; }
    bool isMaster() const override { return false; }
    double networkTempo() const override { return 0.0; }
    double networkPhaseError() override { return 0.0; }
    void setNetworkTempo(double) override {}
    void setLocalBeatInfo(double) override {}
    void phaseJumped(double, double) override {}
    void refresh() override {}
};
