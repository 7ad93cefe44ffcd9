#pragma once

#include "engine/nodes/X7ParamWrapper.h"
#include "engine/root/Deck.h"
#include "engine/sampler/DJPadDeckSaveAndRestore.h"
#include "engine/sampler/X7TesselInstance.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class TrackDeckSyncControl;
class BPCPadControl;
class BPCSequencer;
class ChannelDspTypeWatcher;
class DrumModule;
class LocationControl;
class RedirectProperty;
class SpeedSliderControl;
class TesselTimer;
class X7Patch;
class wzStreamInfo;

// The drum deck, the node "/Engine/Deck%1/BPC": eight pads (each a drum sound and a pattern)
// played by the drum-deck patch, a pattern sequencer driving a drum module, hosted in the
// deck's patch instance, the channel's "BPC" source. Its properties start, stop and record
// patterns, choose the edited bar and pattern, and save, load and export drum sets.
class BPCControl : public Deck, public X7TesselInstanceCallback, public DJPadDeckSaveAndRestore
{
public:
    static constexpr int PadCount = 8;
    // The built-in patch: the sequencer and its one child, the drum module. Loaded with its
    // terminating NUL.
    static const char PatchText[];
    static constexpr int PatchSize = 189;

    BPCControl(int deckIndex, const vey::refptr<TesselTimer>& timer,
               const vey::refptr<LocationControl>& locations, vey::INode* parent,
               const vey::refptr<StateMap>& stateMap, const vey::refptr<SpeedSliderControl>& speedSlider);
    ~BPCControl() override;

    int deckIndex() const { return m_deckIndex; }
    // The client's locations, where the deck's sets are kept.
    const vey::refptr<LocationControl>& locationControl() const { return m_locations; }
    // The sequencer's position in beats ("crPs"); 0 without a patch.
    virtual double instancePosition() const;
    virtual void setClockRecord(const std::array<double, 4>& record) { m_clock = record; }
    const std::array<double, 4>& clockRecord() const { return m_clock; }

    // The patch host; null without a state map or when the patch did not load.
    const vey::refptr<X7TesselInstance>& instance() const { return m_instance; }
    BPCSequencer* sequencer() const { return m_sequencer; }
    DrumModule* drumUnit() const { return m_drums; }
    BPCSequencer* renderSequencer() const { return m_renderSequencer; }
    DrumModule* renderDrumUnit() const { return m_renderDrums; }
    const std::vector<vey::refptr<BPCPadControl>>& pads() const { return m_pads; }
    int selectedPad() const { return m_selectedPad; }

    // X7TesselInstanceCallback, Deck: the sequencer's 'play' chunk.
    bool isPlaying() const override;
    void setDeckActive(bool active) override;
    void applyTempo(double bpm) override { setTempo(bpm); }
    bool runsOwnClock() const override { return true; }
    void setTempo(double bpm);
    // Whether another deck plays that a starting drum deck should stay in phase with; without
    // an answer every start begins at beat 0.
    void setOtherDeckPlaysQuery(std::function<bool()> query) { m_otherDeckPlays = std::move(query); }
    // The deck's sync control: the drum deck leads or follows through it like a track deck.
    void setDeckSyncControl(const vey::refptr<TrackDeckSyncControl>& control);
    vey::refptr<TrackDeckSyncControl> deckSyncControl() const;
    // The patch engine's idle pass for this deck (off the audio thread).
    void idle();
    void stateChanged(Property* property) override;

    // The sequencer plays or a start waits for its bar ("pdpl").
    bool startPending() const;
    // Whether the deck's mixer channel runs the drum deck ("BPC").
    bool isSource() const;
    // Loading or clearing is allowed: not while the deck plays with "LockPlayingDeck" on.
    bool contentChangeAllowed() const;
    bool keyMaster() const { return m_keyMaster; }
    int key() const { return m_key; }
    int mode() const { return m_mode; }

private:
    void hostPatch();
    void createPadProperties();
    void play();
    void selectEditBar(int bar, bool on, bool read);
    void followPatternLength(int pad, int code);
    void updateResolutionRedirect();
    void syncPadViewAndModes();
    void setFilename(const QString& name);
    void copyPattern();
    void clearDeck();
    void stopAllSound();
    void setFlag(int bar, bool on);
    bool handleSetProperty(Property* property);
    Property* barFlag(int bar) const { return bar >= 0 && bar < 4 ? m_editBars[size_t(bar)].get() : nullptr; }

    int m_deckIndex;
    vey::refptr<LocationControl> m_locations;
    vey::refptr<TesselTimer> m_timer;
    std::array<double, 4> m_clock{};
    vey::refptr<X7TesselInstance> m_instance;
    X7Patch* m_renderPatch = nullptr;
    std::unique_ptr<wzStreamInfo> m_renderStream;
    BPCSequencer* m_sequencer = nullptr;
    DrumModule* m_drums = nullptr;
    BPCSequencer* m_renderSequencer = nullptr;
    DrumModule* m_renderDrums = nullptr;
    std::vector<vey::refptr<BPCPadControl>> m_pads;
    std::vector<vey::refptr<Property>> m_padSteps;
    vey::refptr<ChannelDspTypeWatcher> m_dspType;
    vey::WeakRef<SpeedSliderControl> m_speedSlider;
    std::function<bool()> m_otherDeckPlays;
    vey::WeakRef<TrackDeckSyncControl> m_deckSync;
    bool otherDeckPlays() const;
    // The sequencer's and the render sequencer's rows; polled by the idle pass, as the
    // sequencer moves its bar and step on its own.
    X7ParamWrapper m_binding{this};
    X7ParamWrapper m_renderBinding{this};

    vey::refptr<Property> m_play, m_playState, m_stop, m_uniqueStateId, m_saveAll, m_saveToLibrarian,
        m_filename, m_loadAll, m_export, m_setName, m_editBar, m_clearDeck, m_padMode, m_padPatternMode,
        m_copySource, m_copyDestination, m_copyPattern, m_baseTempo, m_keyProperty, m_renderTempo;
    std::array<vey::refptr<Property>, 4> m_editBars;
    vey::refptr<Property> m_currentPattern, m_record, m_renderedPath, m_quantTolerance, m_lockPlayingDeck,
        m_keyMasterDeck, m_padsView, m_rejectedContentFlash;
    vey::refptr<RedirectProperty> m_currentSteps, m_clearCurrent, m_currentResolution;

    int m_selectedPad = 0;
    int m_lastEditBar = 4;
    int m_padViewSyncMode = 1;
    int m_key = 0, m_mode = 0;
    bool m_barGuard = false;
    bool m_barListGuard = false;
    bool m_playStateMirror = false;
    bool m_lastSource = false;
    bool m_lockPlaying = false;
    bool m_keyMaster = false;
};
