#pragma once

#include "root/Deck.h"

#include <array>

class LocationControl;
class SpeedSliderControl;
class TesselTimer;

// The drum deck, the node "/Engine/Deck%1/BPC": the deck's transport and loading properties.
// Until its patch instance exists it plays nothing: no play state, position 0, a zero beat
// record; it keeps the clip deck's clock record it is handed.
class BPCControl : public Deck
{
public:
    BPCControl(int deckIndex, const vey::refptr<TesselTimer>& timer,
               const vey::refptr<LocationControl>& locations, vey::INode* parent,
               const vey::refptr<StateMap>& stateMap, const vey::refptr<SpeedSliderControl>& speedSlider);
    ~BPCControl() override;

    int deckIndex() const { return m_deckIndex; }
    // The client's locations, where the deck's sets are kept.
    const vey::refptr<LocationControl>& locationControl() const { return m_locations; }
    virtual double instancePosition() const { return 0.0; }
    virtual void setClockRecord(const std::array<double, 4>& record) { m_clock = record; }
    const std::array<double, 4>& clockRecord() const { return m_clock; }

private:
    int m_deckIndex;
    vey::refptr<LocationControl> m_locations;
    std::array<double, 4> m_clock{};
};
