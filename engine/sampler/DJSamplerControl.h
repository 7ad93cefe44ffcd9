#pragma once

#include "engine/root/Deck.h"
#include "engine/sampler/DJPadDeckSaveAndRestore.h"
#include "engine/sampler/X7TesselInstance.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class ChannelDspTypeWatcher;
class DJSampler;
class ITrackDataFactory;
class X7Patch;
class LocationControl;
class SpeedSliderControl;
class TesselTimer;
class TrackDeckSyncControl;
class SamplerPadControl;
class wzDSP;

// The clip deck, the node "/Engine/Deck%1/Sampler": the deck's transport, loading and bus
// properties. Until the sampler's patch instance exists it plays nothing: it reports no play
// state, position 0 and a zero beat record.
class DJSamplerControl : public Deck, public X7TesselInstanceCallback, public DJPadDeckSaveAndRestore
{
public:
    static constexpr int BusCount = 4;
    static constexpr int PadCount = 16;
    // The built-in patch the sampler hosts: the sampler part, its sixteen pads and four bus
    // filters. Loaded with its terminating NUL.
    static const char PatchText[];
    static constexpr int PatchSize = 1035;
    // The patch's level trim at which its level stage, with the patch's default level, is unity.
    static constexpr float UnityLevelTrim = 0.5f;

    DJSamplerControl(int deckIndex, const vey::refptr<ITrackDataFactory>& factory,
                     const vey::refptr<LocationControl>& locations, vey::INode* parent,
                     const vey::refptr<StateMap>& stateMap, const vey::refptr<TesselTimer>& timer,
                     const vey::refptr<SpeedSliderControl>& speedSlider);
    ~DJSamplerControl() override;

    int deckIndex() const { return m_deckIndex; }
    // The client's locations, where the deck's sets are kept.
    const vey::refptr<LocationControl>& locationControl() const { return m_locations; }
    // The sampler's position in beats since it started ("crPs"): -1 while it does not play,
    // 0 without an instance.
    virtual double instancePosition() const;
    // The patch host, the deck's "SuperLooper" source of the mixer channel; null without a
    // state map or when the patch did not load.
    const vey::refptr<X7TesselInstance>& instance() const { return m_instance; }
    // The sampler part of the hosted patch; null when there is none.
    DJSampler* samplerUnit() const { return m_samplerUnit; }
    // The patch engine's idle pass for this sampler (off the audio thread): the instance's
    // maintenance, the sampler part's read-backs, then the pads and the rows.
    void idle();
    // X7TesselInstanceCallback
    bool isPlaying() const override;
    // The deck's sync control, through which the clip deck leads or follows the other decks;
    // without one the sampler runs on its own clock.
    void setDeckSyncControl(const vey::refptr<TrackDeckSyncControl>& control);
    vey::refptr<TrackDeckSyncControl> deckSyncControl() const;
    // The clip deck became (or stopped being) what the deck plays.
    void setDeckActive(bool active) override;
    void applyTempo(double bpm) override;
    bool runsOwnClock() const override { return true; }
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

    // Whether the deck's mixer channel runs the sampler ("SuperLooper").
    bool isSource() const;
    // The pads "GlobalPlay" starts, marked with their "PreparePlay" while the sampler is quiet.
    bool isPrepared(int pad) const { return pad >= 0 && pad < PadCount && m_prepared[size_t(pad)]; }
    void setPrepared(int pad, bool prepared)
    {
        if (pad >= 0 && pad < PadCount)
            m_prepared[size_t(pad)] = prepared;
    }
    // A pad of the sampler unit holds a sample.
    bool padLoaded(int pad) const;
    // No pad but `pad` holds a sample (-1: no pad at all).
    bool noOtherPadLoaded(int pad) const;

private:
    void hostPatch();

    int m_deckIndex;
    vey::refptr<X7TesselInstance> m_instance;
    X7Patch* m_patch = nullptr;
    DJSampler* m_samplerUnit = nullptr;
    vey::refptr<LocationControl> m_locations;
    std::array<double, 4> m_clock{};
    vey::refptr<ITrackDataFactory> m_factory;
    vey::refptr<TesselTimer> m_timer;
    vey::WeakRef<SpeedSliderControl> m_speedSlider;
    vey::WeakRef<TrackDeckSyncControl> m_deckSync;
    void requestMaster();
    std::vector<vey::refptr<SamplerPadControl>> m_pads;
    wzDSP* m_unit = nullptr;
    vey::refptr<Property> m_globalStop;
    std::array<vey::refptr<Property>, BusCount> m_rowPlay, m_rowPlayState, m_busSolo, m_busMute, m_busStop;

    bool padPlaying(int pad) const;
    void stopPad(int pad);
    void applyMuteAndSolo();
    void globalPlay();
    void stopAllPads();
    void rowPlay(int row);
    void updateRowStates();
    void idleMeters();
    void trackPlayState();
    void setUnitValue(int index, float value);

    vey::refptr<ChannelDspTypeWatcher> m_dspType;
    vey::refptr<Property> m_key, m_baseTempo, m_globalPlay, m_globalPlayState, m_busExclusive, m_deckQuantize,
        m_requestMaster, m_lockPlayingDeck, m_keyMasterDeck;
    std::array<vey::refptr<Property>, BusCount> m_busMeter, m_busLevel, m_busCutoff, m_busToFx, m_busCue,
        m_busReso, m_busOrder;
    // The mixer's filter slope for every bus filter of the clip deck.
    vey::refptr<Property> m_dualFilterPoles;
    void applyDualFilterPoles();
    std::array<vey::refptr<Property>, PadCount> m_preparePlay;
    std::array<bool, PadCount> m_prepared{};
    bool m_running = false;
    bool m_stopInProgress = false;
    bool m_stoppingAll = false;
    bool m_soloGuard = false;
    bool m_lastSource = false;
    bool m_lockPlaying = false;
    bool m_keyMaster = false;
    // The set files: "SaveAll", "LoadAll", "ExportSet" and "SetName"; true when handled.
    bool handleSetProperty(Property* property);
    // "SamplerFilename" from a save or load text, a set name or a path.
    void updateSamplerFilename(const QString& text);

    vey::refptr<Property> m_uniqueStateId, m_saveAll, m_saveToLibrarian, m_samplerFilename, m_loadAll,
        m_exportSet, m_setName, m_rejectedContentFlash;
};
