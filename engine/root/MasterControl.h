#pragma once

#include "engine/root/TesselTimer.h"
#include "core/statetree/StateNode.h"

#include <memory>
#include <vector>

class DeckControl;
class TesselEngine;

// "/Engine/Master": the engine-wide settings that belong to no single deck (master tempo and
// its lock, master deck, phase alignment, waveform zoom, EQ crossovers and kills, limiters,
// metronome, quantize, MIDI downbeat and stop requests).
class MasterControl : public RefcountedStateNode
{
public:
    MasterControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                  const std::vector<vey::refptr<DeckControl>>& decks, const vey::refptr<TesselTimer>& timer,
                  TesselEngine* engine);
    ~MasterControl() override;

    void stateChanged(Property* property) override;

    void setPendingMasterTempo(double tempo);
    // Idle step: writes a pending master tempo.
    void applyPendingMasterTempo();
    // A negative index selects the entry at the configured deck count ("MBC" with four decks).
    void selectMasterDeck(int index);
    void setMasterDeck(int index) { selectMasterDeck(index); }
    // The deck count when no deck is master.
    int masterDeckIndex() const { return m_masterDeck; }
    bool tempoPending() const { return m_tempoPending; }
    double pendingMasterTempo() const { return m_pendingTempo; }
    void setWaitingForDownbeat(bool waiting);
    void stepWaveformZoom(bool up);

    // Reported when "AnchorEditMode" is switched on.
    static constexpr const char* AnchorEditError = "Anchor edit is currently not implemented.";

private:
    vey::refptr<Property> add(const char* name, const State& value, int flags);
    Property* p(const char* name) const;

    vey::WeakHandle<TesselEngine> m_engine;
    std::vector<vey::refptr<DeckControl>> m_decks;
    std::vector<std::pair<std::string, vey::refptr<Property>>> m_properties;
    vey::refptr<Property> m_cueExclusive;
    vey::refptr<Property> m_capsLock;
    vey::refptr<Property> m_mixerMode;
    std::unique_ptr<Tessel::Utils::TimedRepeater> m_zoomUp;
    std::unique_ptr<Tessel::Utils::TimedRepeater> m_zoomDown;
    int m_deckCount = 0;
    int m_masterDeck = 0;
    double m_pendingTempo = -1.0;
    bool m_tempoPending = false;
    bool m_cueExclusiveState = false;
};
