#pragma once

#include <dsp/wzDSP.h>

#include <atomic>
#include <memory>
#include <thread>

// The observer a unit gets when the first user-interface proxy attaches: it passes the unit's
// notifications on to the attached observers. A value change made off the main thread (the
// audio thread, a sequencer) is only recorded, one slot per parameter plus mute and solo, and
// reaches the proxies when the main thread calls the unit's forwardToObserver; only observers
// that ask for it get it at once. Recording never locks or allocates.
class X7ObserverChain : public wzObserver
{
public:
    static constexpr int MaxObservers = 8;
    static constexpr int MuteIndex = 0x6d757465; // 'mute'
    static constexpr int SoloIndex = 0x736f6c6f; // 'solo'

    // Attaches an observer (not owned) to a unit, creating the unit's chain on first use.
    // False when the unit has an observer that is not a chain, or the chain is full.
    static bool attach(wzDSP* dsp, wzObserver* observer);
    static bool detach(wzDSP* dsp, wzObserver* observer);

    // The thread that ran static initialisation.
    static std::thread::id mainThread();
    static bool onMainThread();

    explicit X7ObserverChain(wzDSP* dsp);
    ~X7ObserverChain() override;

    void notify(wzDSP* dsp, int event, int index, float value, int a, int b) override;
    void deliverPending() override;
    bool receivesImmediately() const override { return true; }

    int observerCount() const;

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
    std::atomic<wzObserver*> m_observers[MaxObservers];
};
