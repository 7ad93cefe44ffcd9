#pragma once

#include "refcount/Refcounted.h"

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
    virtual double networkPhaseError() const = 0;
    virtual void setNetworkTempo(double tempo) = 0;
    // Audio thread: the global beat phase of this block.
    virtual void setLocalBeatInfo(double beatPhase) = 0;
    // Audio thread: the global beat jumped to `phase` by `delta` beats.
    virtual void phaseJumped(double phase, double delta) = 0;
    // Refreshes the local network state after a deck's sync state changed.
    virtual void refresh() = 0;
};

class NetworkSyncControlDummy : public NetworkSyncControlBase, public vey::refcounted
{
public:
    bool isFollowingMaster() const override { return false; }
    bool isMaster() const override { return false; }
    double networkTempo() const override { return 0.0; }
    double networkPhaseError() const override { return 0.0; }
    void setNetworkTempo(double) override {}
    void setLocalBeatInfo(double) override {}
    void phaseJumped(double, double) override {}
    void refresh() override {}
};
