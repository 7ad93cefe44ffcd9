#pragma once

#include <dsp/framework/wzDSP.h>

#include <atomic>
#include <memory>
#include <thread>

// The observer a unit gets when the first user-interface proxy attaches: it passes the unit's
// notifications on to the attached observers. A value change made off the main thread (the
// audio thread, a sequencer) is only recorded, one slot per parameter plus mute and solo, and
// reaches the proxies when the main thread calls the unit's forwardToObserver, with the last
// value recorded; only observers that ask for it get it at once. Recording never locks or
// allocates. Observers sit in a list of nodes that the main thread pushes and that is walked
// without locks; a leaving observer only empties its node, and nodes live as long as the chain,
// so a walker on another thread never meets a freed node.
class X7ObserverChain : public wzObserver
{
public:
    static constexpr int MuteIndex = 0x6d757465; // 'mute'
    static constexpr int SoloIndex = 0x736f6c6f; // 'solo'

    struct Node
    {
        std::atomic<Node*> next{nullptr};
        std::atomic<wzObserver*> observer{nullptr};
    };

    // Attaches an observer (not owned) to a unit, creating the unit's chain on first use.
    // False when the unit has an observer that is not a chain.
    static bool attach(wzDSP* dsp, wzObserver* observer);
    static bool detach(wzDSP* dsp, wzObserver* observer);
    // The chain of a unit, or null when it has none (or a foreign observer).
    static X7ObserverChain* of(wzDSP* dsp);

    // The thread whose notifications are delivered at once: the one that ran static
    // initialisation, unless set otherwise (tests stand in for the main thread).
    static std::thread::id mainThread();
    static void setMainThread(std::thread::id id);
    static bool onMainThread();

    explicit X7ObserverChain(wzDSP* dsp);
    ~X7ObserverChain() override;

    void notify(wzDSP* dsp, int event, int index, float value, int a, int b) override;
    void deliverPending() override;
    bool receivesImmediately() const override { return false; }

    int observerCount() const;
    // Nodes held, empty ones included (an emptied node is claimed by the next attach).
    int nodeCount() const;

private:
    // The pending slot of an index, or -1 when it has none.
    int slotOf(int index) const;
    int indexOfSlot(int slot) const;
    bool add(wzObserver* observer);
    bool remove(wzObserver* observer);

    wzDSP* m_dsp;
    int m_parameters;
    int m_slotCount;
    // -1 while nothing is pending.
    std::unique_ptr<std::atomic<float>[]> m_pending;
    std::atomic<bool> m_dirty{false};
    std::atomic<Node*> m_head{nullptr};
};
