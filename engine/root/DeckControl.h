#pragma once

#include "engine/services/BeatInfoInterface.h"
#include "core/statetree/SimpleFilter.h"
#include "core/statetree/StateNode.h"

#include <QString>

#include <array>
#include <atomic>

class AutoPlayControl;
class BPCControl;
class DJSamplerControl;
class Deck;
class DeckPadControl;
class DeckSubMixControl;
class ITrackDataFactory;
class LocationControl;
class MixerChannelControl;
class RedirectProperty;
class ScratchControl;
class SpeedSliderControl;
class TesselTimer;
class TrackDeckControl;
class TrackDeckSyncControl;

// The root control of one deck, the node "/Engine/Deck%1": builds the deck's speed slider and
// track deck control and the deck-level properties that the GUI, scripts and other controls
// read and write.
class DeckControl : public RefcountedStateNode, public networkService::BeatInfoInterface
{
public:
    DeckControl(const vey::refptr<ITrackDataFactory>& factory, const vey::refptr<AutoPlayControl>& autoPlay,
                vey::INode* parent, int deckIndex, const vey::refptr<StateMap>& stateMap,
                const vey::refptr<TesselTimer>& timer,
                const vey::refptr<MixerChannelControl>& mixerChannel = {},
                const vey::refptr<LocationControl>& locations = {});
    ~DeckControl() override;

    int deckIndex() const { return m_deckIndex; }
    const vey::refptr<TrackDeckControl>& trackDeckControl() const { return m_trackDeckControl; }
    const vey::refptr<SpeedSliderControl>& speedSlider() const { return m_speedSlider; }
    // Whether the deck counts as active (sync-master choice, audible time); any thread.
    bool isActive() const;
    const vey::refptr<MixerChannelControl>& mixerChannel() const { return m_mixerChannel; }
    // The deck's sync control, handed on to its track deck control.
    void setSyncControl(const vey::refptr<TrackDeckSyncControl>& control);
    const vey::refptr<TrackDeckSyncControl>& syncControl() const { return m_syncControl; }
    // The deck's playing source holds track data.
    bool hasTrackLoaded() const;
    // The deck-type lock refuses every change of "Type" under "/Configuration/LockDeckType".
    bool typeLocked() const { return bool(m_typeLock); }

    // Deck types, the entries of "Type".
    enum DeckType
    {
        TrackDeckType = 0,
        ClipDeckType = 1,
        DrumDeckType = 2,
    };
    // The deck's reactions to its own and the mixer's properties.
    void stateChanged(Property* property) override;
    // Drives the transport of the type's source towards the wanted play state.
    void applyPlay(int deckType, bool play);
    // The deck plays the type's source; calls off the main thread run later through the timer.
    // A type whose source this player does not have is refused.
    void setDeckType(int deckType);
    int deckType() const { return m_deckType.load(); }
    bool hasSourceFor(int deckType) const;
    const vey::refptr<DeckSubMixControl>& subMix() const { return m_subMix; }
    // The deck's scratch hub, connected to the track deck.
    const vey::refptr<ScratchControl>& scratchControl() const { return m_scratch; }
    // The clip and the drum deck ("VEYDJ" only; null elsewhere).
    const vey::refptr<DJSamplerControl>& sampler() const { return m_sampler; }
    const vey::refptr<BPCControl>& drumDeck() const { return m_drumDeck; }
    // The performance pads; the second set only on the models with two pad rows.
    const vey::refptr<DeckPadControl>& pads() const { return m_pads; }
    const vey::refptr<DeckPadControl>& secondPads() const { return m_secondPads; }
    // Audio thread: the playing source's beat record (zero for a source without one).
    BeatRecord beatRecord() override;

private:
    // The properties the reactions read and write.
    enum Own
    {
        TypeProp,
        PlayStatePathProp,
        PlayProp,
        PlayStateProp,
        LoadToDeckProp,
        UnloadProp,
        RemoteStartProp,
        RemoteStopProp,
        JogColorProp,
        ExternalMixerVolumeProp,
        DeckFaderVolumeProp,
        OwnCount
    };
    // Outside properties the deck follows.
    enum Outside
    {
        RemoteStartStopPref,
        OnVuvModePref,
        ChannelLevel,
        PostCrossfadeLevel,
        MixerUuid,
        DeckColor,
        OutsideCount
    };
    void setUpReactions();
    void observePlayStateSource();
    void mirrorPlayState();
    void loadToDeck();
    void playChanged();
    void updateJogColor();
    Property* deckPath(const char* relative) const;
    Deck* source(int deckType) const;

    vey::refptr<Property> add(const char* name, const State& value, int flags);

    int m_deckIndex;
    vey::refptr<TesselTimer> m_timer;
    vey::refptr<SpeedSliderControl> m_speedSlider;
    vey::refptr<MixerChannelControl> m_mixerChannel;
    vey::refptr<TrackDeckControl> m_trackDeckControl;
    vey::refptr<RedirectProperty> m_currentColor;
    vey::refptr<SimpleFilter> m_typeLock;
    vey::refptr<SimpleFilter> m_remoteGate;
    vey::refptr<TrackDeckSyncControl> m_syncControl;
    std::vector<vey::refptr<Property>> m_properties;
    std::array<vey::refptr<Property>, OwnCount> m_own;
    std::array<vey::refptr<Property>, OutsideCount> m_outside;
    vey::refptr<Property> m_playStateSource;
    vey::refptr<DeckSubMixControl> m_subMix;
    vey::refptr<ScratchControl> m_scratch;
    vey::refptr<DJSamplerControl> m_sampler;
    vey::refptr<BPCControl> m_drumDeck;
    vey::refptr<DeckPadControl> m_pads;
    vey::refptr<DeckPadControl> m_secondPads;
    // Read by the audio thread (beat record, activity); switched on the main thread.
    std::atomic<int> m_deckType{TrackDeckType};
    // Guards against the deck's own writes coming back through its handler.
    bool m_ignorePlayChange = false;
    bool m_mirroringPlayState = false;
};
