#pragma once

#include "engine/scratch/MotorizedPlatterScratchControl.h"
#include "engine/scratch/ScratchControlAudioInterface.h"
#include "engine/scratch/ScratchControlBase.h"
#include "engine/scratch/ScratchReceiver.h"

#include "core/statetree/StateNode.h"

#include <QString>

#include <atomic>
#include <vector>

class DeckControl;

// A deck's scratch hub: owns the deck's scratch controls, grants one of them at a time the
// right to drive the deck, and is what the track deck calls every block. An unnamed node under
// the deck, so its controls' properties lie directly under the deck node.
class ScratchControl : public RefcountedStateNode, public ScratchControlAudioInterface
{
public:
    // Builds the jog wheel, the mouse (unless the device is a player or a console) and the
    // motorised platter (only with "/Configuration/MotorizedPlatters"), in that order.
    ScratchControl(DeckControl* deck, const vey::refptr<StateMap>& stateMap, int deckIndex);
    ~ScratchControl() override;

    // The deck's receiver: a holder's connection follows it, and it is handed this hub.
    void connectReceiver(const vey::refptr<ScratchReceiver>& receiver);
    const vey::refptr<ScratchReceiver>& receiver() const { return m_receiver; }
    const std::vector<vey::refptr<ScratchControlBase>>& controls() const { return m_controls; }
    const vey::refptr<MotorizedPlatterScratchControl>& platter() const { return m_platter; }
    // The control holding the scratch connection, or null. Taken and given back from the main
    // thread and the audio thread alike, without a lock: the controls live as long as the hub.
    ScratchControlBase* holder() const { return m_holder.load(std::memory_order_acquire); }
    // The scratch connection: a control gets it unless another holds it.
    bool acquire(ScratchControlBase* control);
    // Throws std::logic_error when the holder is still scratching, nudging or moving.
    void release(ScratchControlBase* control);
    void setSampleRate(float rate);
    double speedFactor() const { return m_speedFactor; }
    bool nominalThresholds() const { return m_nominalThresholds; }

    // ScratchControlAudioInterface
    void afterEventsProcessed() override;
    void keyLockChanged(bool) override {}
    void setSpeedFactor(double factor) override;
    void setNominalThresholds(bool nominal) override { m_nominalThresholds = nominal; }
    void processBlock(float** inputs, int frames, double position) override;
    void setPlayState(int state) override;
    double rate() override { return m_rate.load(std::memory_order_relaxed); }
    void setRate(double rate) override { m_rate.store(rate, std::memory_order_relaxed); }
    void resetPlatter() override;

private:
    std::atomic<double> m_rate{0.0};
    vey::refptr<ScratchReceiver> m_receiver;
    DeckControl* const m_deck;
    std::vector<vey::refptr<ScratchControlBase>> m_controls;
    std::atomic<ScratchControlBase*> m_holder{nullptr};
    double m_speedFactor = 1.0;
    bool m_nominalThresholds = true;
    vey::refptr<MotorizedPlatterScratchControl> m_platter;
};
