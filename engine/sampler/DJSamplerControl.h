#pragma once

#include "root/Deck.h"
#include "sampler/DJPadDeckSaveAndRestore.h"

#include <array>
#include <atomic>
#include <vector>

class ITrackDataFactory;
class LocationControl;
class SpeedSliderControl;
class TesselTimer;
class SamplerPadControl;
class wzDSP;

// The clip deck, the node "/Engine/Deck%1/Sampler": the deck's transport, loading and bus
// properties. Until the sampler's patch instance exists it plays nothing: it reports no play
// state, position 0 and a zero beat record.
class DJSamplerControl : public Deck, public DJPadDeckSaveAndRestore
{
public:
    static constexpr int BusCount = 4;
    static constexpr int PadCount = 16;

    DJSamplerControl(int deckIndex, const vey::refptr<ITrackDataFactory>& factory,
                     const vey::refptr<LocationControl>& locations, vey::INode* parent,
                     const vey::refptr<StateMap>& stateMap, const vey::refptr<TesselTimer>& timer,
                     const vey::refptr<SpeedSliderControl>& speedSlider);
    ~DJSamplerControl() override;

    int deckIndex() const { return m_deckIndex; }
    // The client's locations, where the deck's sets are kept.
    const vey::refptr<LocationControl>& locationControl() const { return m_locations; }
    // The instance's play position in beats within the bar ("crPs"); 0 without an instance.
    virtual double instancePosition() const { return 0.0; }
    // Beat, beat length, tempo and position of the clip deck's clock, handed to the drum deck.
    virtual std::array<double, 4> clockRecord() const { return m_clock; }

    // The set's load countdown (restoreCountdown, setRestored, idleTick) comes with the set
    // files: for its idle ticks after a restore the pads ignore the patch's tempi.
    // The sampler unit of the deck's sampler patch is ready: Pad1..Pad16 are made (once) and
    // every pad drives its part of the unit. The unit outlives the pads' use of it.
    void attachSampler(wzDSP* unit);
    const std::vector<vey::refptr<SamplerPadControl>>& pads() const { return m_pads; }
    // The control side's pass over the pads: their play states and the rows' indicators.
    void idlePads();
    void stateChanged(Property* property) override;

    // The pad's property, created empty when nobody has made it yet.
    vey::refptr<Property> padProperty(const QString& padPath, const QString& name) const;

private:
    int m_deckIndex;
    vey::refptr<LocationControl> m_locations;
    std::array<double, 4> m_clock{};
    vey::refptr<ITrackDataFactory> m_factory;
    vey::refptr<TesselTimer> m_timer;
    std::vector<vey::refptr<SamplerPadControl>> m_pads;
    wzDSP* m_unit = nullptr;
    vey::refptr<Property> m_globalStop;
    std::array<vey::refptr<Property>, BusCount> m_rowPlay, m_rowPlayState, m_busSolo, m_busMute, m_busStop;

    bool padPlaying(int pad) const;
    void stopPad(int pad);
    void applyMuteAndSolo();
    // The set files: "SaveAll", "LoadAll", "ExportSet" and "SetName"; true when handled.
    bool handleSetProperty(Property* property);
    // "SamplerFilename" from a save or load text, a set name or a path.
    void updateSamplerFilename(const QString& text);

    vey::refptr<Property> m_uniqueStateId, m_saveAll, m_saveToLibrarian, m_samplerFilename, m_loadAll,
        m_exportSet, m_setName, m_rejectedContentFlash;
};
