#pragma once

#include "engine/nodes/X7ParamWrapper.h"
#include "engine/root/TesselTimer.h"

#include "core/statetree/StateNode.h"

#include <QString>

#include <array>

class BPCControl;
class BPCSequencer;
class DrumModule;
class RedirectProperty;

// One of the eight pads of a drum deck, the node "Pad%1" under "/Engine/Deck%1/BPC": one drum
// sound of the deck's drum module and one pattern (eight lanes) of its sequencer. Presses,
// repeats, lane edits, clears, ejects and renders become notes, parameters and chunks of the
// drum-deck patch; lane edits travel both ways between the "Lane" properties and the sequencer.
class BPCPadControl : public RefcountedStateNode, public TesselTimer::TimeReceiver
{
public:
    static constexpr int Lanes = 8;
    // Units of the drum-deck patch; pad p addresses them as base + p (or + 81 p on the drum
    // module, + 8 p + lane on the lanes).
    static constexpr int TriggerNote = 84;
    static constexpr int PatternActiveParameter = 65;
    static constexpr int RepeatParameter = 33;
    static constexpr int ShiftRepeatParameter = 41;
    static constexpr int StepsParameter = 49;
    static constexpr int MuteParameter = 25;
    static constexpr int HasStepsParameter = 57;
    static constexpr uint32_t FirstLaneChunk = 79;
    static constexpr uint32_t SamplePathChunk = 1302;
    static constexpr int LaneBytes = 1024;
    // Seconds the sequencer is told a lane is being edited after the last edit.
    static constexpr double EditWindow = 2.0;

    BPCPadControl(int padIndex, int deckIndex, BPCControl* owner, const vey::refptr<StateMap>& stateMap,
                  const vey::refptr<TesselTimer>& timer);
    ~BPCPadControl() override;

    int padIndex() const { return m_pad; }
    // The units of the live patch and of the render copy; creates the pad's unit-bound
    // properties. Any may be null (the patch did not load): the steps that need them are skipped.
    // All null: the deck is going, and the pad lets go of it and of its units.
    void attachUnits(BPCSequencer* sequencer, DrumModule* drums, BPCSequencer* renderSequencer,
                     DrumModule* renderDrums);
    Property* property(const char* name) const { return propertyByName(name).get(); }
    // The control side's pass: the units' own changes into the bound properties.
    void idle();
    // A lane chunk of the sequencer changed (a recorded or cleared step): its property follows.
    void laneChanged(int lane);

    void stateChanged(Property* property) override;
    // The pad back to empty: no sample, default name and colour, and (unless ejecting) empty lanes.
    void resetToDefaults(bool clearStrings) override;
    void onTime(TesselTimer* timer, double now, double delta) override;

private:
    void sendNote(bool on, int velocity, bool clearLane);
    void playPattern(bool pressed);
    void newSamplePath(const QString& path);
    void samplePath(const QString& path);
    void padMode(int mode);
    void updatePatternColor();
    void updatePadColor();
    void renderPattern();
    QString moduleSamplePath() const;
    QString padPath(const char* name) const;
    QByteArray deckPath(const char* name) const;
    void zeroLanes();

    int m_pad;
    int m_deck;
    BPCControl* m_owner;
    BPCSequencer* m_sequencer = nullptr;
    DrumModule* m_drums = nullptr;
    BPCSequencer* m_renderSequencer = nullptr;
    DrumModule* m_renderDrums = nullptr;
    // The drum module's rows of this pad and the sequencer's; polled by the idle pass.
    X7ParamWrapper m_drumParams{this};
    X7ParamWrapper m_sequencerParams{this};
    QString m_defaultName;

    vey::refptr<Property> m_name, m_patternName, m_newSamplePath, m_samplePathFull, m_sampleLoaded,
        m_triggerPad, m_clearLane, m_repeat, m_shiftRepeat, m_playPattern, m_sampleTriggered, m_patternActive,
        m_clearPattern, m_padColor, m_patternColor, m_renderPatternTrigger, m_eject, m_rejected,
        m_loadSomething;
    vey::refptr<Property> m_samplePath, m_pitch, m_level, m_decay, m_steps, m_mute, m_hasSteps;
    std::array<vey::refptr<Property>, Lanes> m_lanes;
    vey::refptr<Property> m_triggerMode, m_pendingPattern, m_padMode, m_currentPattern;
    vey::refptr<Property> m_schemeMuted, m_schemePattern, m_schemeActive;
    vey::refptr<RedirectProperty> m_combinedTrigger, m_combinedShiftTrigger, m_combinedState, m_combinedColor;

    int m_previousMode = -1;
    int m_patternTriggerMode = 0;
    bool m_clearLanesOnReset = true;
    bool m_writingLane = false;
    bool m_readingLane = false;
    bool m_editPending = false;
    bool m_applyingPath = false;
    bool m_propertiesMade = false;
    double m_now = 0.0;
    double m_editExpiry = 0.0;
};
