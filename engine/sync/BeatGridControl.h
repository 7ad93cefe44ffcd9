#pragma once

#include "engine/audiofile/BeatGrid.h"
#include "engine/deck/events/DeckEvents.h"
#include "engine/deck/modifiers/OtherStackListener.h"
#include "core/statetree/StateNode.h"

#include "core/refcount/WeakHandle.h"

#include <QElapsedTimer>
#include <QMutex>

#include <atomic>
#include <memory>
#include <optional>

class SpeedSliderControl;
class TesselTimer;
class TrackDeck;
class TrackDeckControl;
namespace Tessel::Utils {
class TimedRepeater;
}

// Presses of the tap button turned into a tempo: the intervals between taps, heard at the
// deck's speed and so scaled by it, averaged over the series. A pause longer than a beat at the
// minimum tempo starts a new series.
class TempoTap
{
public:
    TempoTap(double minimum, double maximum) : minTempo(minimum), maxTempo(maximum) {}
    virtual ~TempoTap() = default;

    std::optional<double> tap(double speed);
    // The same with the milliseconds since the previous tap given (negative: the first tap).
    std::optional<double> tapAfter(double speed, qint64 elapsedMs);

    double minTempo;
    double maxTempo;

private:
    QElapsedTimer m_timer;
    double m_sum = 0.0;
    uint32_t m_count = 0;
};

// Keeps the deck's track deck (and with it the deck's bus) alive until the other-stack
// listener base, destroyed before this one, has left the bus.
struct BeatGridTrackDeckHold
{
    vey::refptr<TrackDeck> heldTrackDeck;
};

// The deck's beat-grid node: tempo and phase edits of the loaded track's grid, anchors at the
// play position, and the grid updates of this deck and of the decks it listens to. Its node has
// no name, so its properties sit on the deck's track node.
class BeatGridControl : public RefcountedStateNode, private BeatGridTrackDeckHold, public OtherStackListener
{
public:
    BeatGridControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, TrackDeckControl* control,
                    TesselTimer* engineTimer, const vey::refptr<SpeedSliderControl>& speedSlider);
    ~BeatGridControl() override;

    void stateChanged(Property* property) override;

    // A new grid for the deck's track; kind 4 after a load, 2 after an analysis.
    void gridUpdate(const vey::refptr<BeatGrid>& grid, int kind);
    // Unload: hold buttons off, the default grid, editability recomputed.
    void resetToDefault();
    // The track's tempo at speed 1, as the grid gives it.
    double originalTempo() const;
    // Starts the phase nudge: the idle step slides the grid at this rate (seconds of audio per
    // second) while a nudge button is held; the rate depends on the waveform zoom.
    void beginPhaseOffset(bool backward);
    void stopPhaseOffset() { m_offsetStep.store(0.0); }

    // A private copy of the current grid; every edit starts from one.
    vey::refptr<BeatGrid> copyGrid() const;
    // Publishes an edited grid on the deck's bus and makes it the current one.
    void applyBeatGridEdit(const vey::refptr<BeatGrid>& grid, int options);
    // Moves the downbeats of a constant-tempo grid by `beats`; other grids stay.
    void shiftGridByBeats(int editFlag, double beats);
    // The last span's tempo, limited to the tempo range; a grid without two anchors is
    // published unchanged.
    void setTempo(double bpm);
    void changeTempoByFactor(double factor);
    // One repeat of a held tempo button.
    void stepTempo();
    // Which grid buttons may be used at the play position; `bpm` the tempo to check the
    // limits against when the grid has one constant tempo.
    void updateEditability(bool notConstantTempo, double bpm);
    static double lastSpanTempo(const BeatGrid& grid);
    // Idle step: while a nudge runs, slides the grid by the engine time passed since the last
    // call (`now` in engine seconds).
    void slidePhase(double now);

    void onInsertAnchor(const BeatGridEvents::InsertAnchorAtPlayPosition& event);
    void onDeleteAnchor(const BeatGridEvents::DeleteAnchorAtPlayPosition& event);
    void onBeatGridUpdated(const BeatGridEvents::BeatGridUpdated& event);
    void onDirectionChange(const PlaybackEvents::DirectionChange& event);
    // Subscribes the grid-update handler on another deck's bus (once).
    void listenTo(EventManager& bus);
    void stopListeningTo(EventManager& bus);

    double minTempo() const { return m_minTempo; }
    double maxTempo() const { return m_maxTempo; }
    double offsetStep() const { return m_offsetStep.load(); }
    double tempoStep() const { return m_tempoStep; }
    TrackDeckControl* trackDeckControl() const { return m_control; }
    const vey::refptr<BeatGrid>& grid() const { return m_grid; }
    int lastUpdateKind() const { return m_lastUpdateKind; }
    // Sync takes the tempo over (false) or gives it back (true).
    void updateGridEditState(bool allowed);

private:
    void updateEditability();
    void resetTempo();
    void tapTempo();
    bool insertAnchor(double beat);
    bool deleteAnchor(double beat);

    mutable QMutex m_mutex;
    double m_minTempo = 60.0;
    double m_maxTempo = 180.0;
    double m_tempoStep = 0.0;
    vey::WeakHandle<TesselTimer> m_timer;
    // Shared with the idle step; each is read and written whole.
    std::atomic<double> m_offsetStep{0.0};
    std::atomic<double> m_offsetStartTime{0.0};
    std::unique_ptr<TempoTap> m_tap;
    std::unique_ptr<Tessel::Utils::TimedRepeater> m_tempoRepeater;
    TrackDeckControl* m_control;
    vey::refptr<SpeedSliderControl> m_speedSlider;
    vey::refptr<TrackDeck> m_trackDeck;
    vey::refptr<BeatGrid> m_grid;
    vey::refptr<Property> m_offsetForward, m_offsetBackward, m_nudgeForward, m_nudgeBackward, m_originalTempo,
        m_originalTempoProxy, m_resetTempo, m_doubleTempo, m_halveTempo, m_decrementTempo, m_incrementTempo,
        m_tapTempo, m_insertAnchor, m_deleteAnchor, m_saveState;
    vey::refptr<Property> m_playPosition;
    vey::refptr<Property> m_zoom;
    int m_direction = 0;
    int m_lastUpdateKind = 0;
};
