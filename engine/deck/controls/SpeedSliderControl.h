#pragma once

#include "core/statetree/StateNode.h"

#include <QObject>
#include <QTimer>

#include <cstdint>

class Deck;
class SyncControl;
class TimedSimpleFilter;

// A deck's pitch fader: turns the fader position and the pitch range into the speed ratio,
// shows the pitch offset and the tempo, lights the offset and neutral indicators and hands the
// deck's tempo to sync. Sync sets the tempo from outside (setTempo) and the loaded track's own
// tempo (setReferenceValue). Main thread only.
class SpeedSliderControl : public QObject, public RefcountedStateNode
{
    Q_OBJECT

public:
    enum Prop
    {
        SpeedState,
        SpeedRange,
        Speed,
        SpeedOffsetUp,
        SpeedOffsetDown,
        SpeedNeutral,
        CurrentBPM,
        CurrentMixerBPM,
        TempoSyncedFlashState,
        DefaultSpeedRange,
        ActiveDecks,
        PropCount
    };

    // A slider outside any tree (no properties).
    SpeedSliderControl();
    // The slider of the deck node `parent`; its properties sit under the deck's path.
    SpeedSliderControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int deckIndex);
    ~SpeedSliderControl() override;

    // The deck's playing source (track data present, tempo input, transport state).
    void setPlayingSource(Deck* source) { m_source = source; }
    Deck* playingSource() const { return m_source; }
    void setSyncControl(const vey::refptr<SyncControl>& sync);

    void stateChanged(Property* property) override;

    void setSpeed(bool fromFader, double ratio);
    virtual void setTempo(double bpm);
    virtual double currentTempo() const { return m_referenceTempo * m_speedRatio; }
    double referenceTempo() const { return m_referenceTempo; }
    void setReferenceValue(double bpm);
    double speedRatio() const { return m_speedRatio; }
    // Fader back to its default, offset lights off.
    void resetSpeed();
    void resetToDefault() { resetSpeed(); }
    int resets() const { return m_resets; }
    // Counts the fader and range settings made from outside (not the slider's own resets or
    // sync's tempo): a reset on a load's return must not undo one made after the load request.
    int settings() const { return m_settings; }
    void setTempoEditable(bool editable);
    bool tempoEditable() const { return m_tempoEditable; }
    int rangeIndex() const;
    void setRangeIndex(int index);
    // Range percent of entry `index` (the current text past the list).
    int rangePercent(int index) const;
    QTimer& flashTimer() { return m_flashTimer; }
    Property* property(Prop which) const { return m_props[which].get(); }

    // The current tempo folded into 60..300 by doubling or halving.
    static double foldTempo(double bpm, double minimum = 60.0, double maximum = 300.0);
    // Half a beat at the tempo, at most 2000 ms; 2000 ms for a tempo that is not positive.
    static int flashInterval(double bpm);

public slots:
    void updateSpeedNeutral();
    void updateTempoSyncedFlash();

private:
    void updateTempoDisplay();
    void updateOffsetLeds();
    bool faderCentred() const;
    double faderValue() const;
    void scheduleNeutralBlink();
    bool playingOrCueing() const;

    Deck* m_source = nullptr;
    int m_deckIndex = 0;
    vey::WeakRef<SyncControl> m_sync;
    vey::refptr<Property> m_props[PropCount];
    vey::refptr<TimedSimpleFilter> m_neutralFilter;
    double m_speedRatio = 1.0;
    double m_referenceTempo = 120.0;
    uint8_t m_appliedRange = 0;
    bool m_tempoEditable = true;
    bool m_settingSpeed = false;
    bool m_resetting = false;
    int m_resets = 0;
    int m_settings = 0;
    QTimer m_flashTimer;
};
