#pragma once

#include "engine/deck/events/DeckEvents.h"
#include "core/refcount/Refcounted.h"
#include "core/statetree/StateNode.h"

#include <QObject>
#include <QPointer>

#include <array>
#include <unordered_map>
#include <utility>

class ChannelDspTypeWatcher;
class CueData;
class ITrackData;
class TrackDeck;
class TrackDeckControl;

// The deck's eight quick cues (hot cues). Its node has no name, so its properties sit on the
// deck's track node: per cue "QuickCue%1" (the pad), "DeleteQuickCue%1", "QuickCue%1Exists",
// "QuickCue%1Position", "QuickCue%1SetPosition", "QuickCue%1Name", "QuickCue%1Color" and
// "QuickCue%1Icon", then "QuickCueMoveSource", "QuickCueMoveDestination", "QuickCueMove" and
// "ResetQuickCues". They mirror the quick cues of the loaded track's cue data. A press on an
// empty pad stores a cue at the play position; a press on a set one jumps there through the
// deck's play/cue machine (previewing on a stopped deck while held).
class DeckSyncControl;

class QuickCueControl : public QObject, public RefcountedStateNode
{
    Q_OBJECT

public:
    static constexpr int CueCount = 8;
    // Pre-buffer purpose of cue n: FirstPreBufferPurpose + n.
    static constexpr int FirstPreBufferPurpose = 4;

    // The deck's sync control, kept weakly; the track deck control hands on its own.
    void setDeckSyncControl(const vey::refptr<DeckSyncControl>& control);
    vey::refptr<DeckSyncControl> deckSyncControl() const;

    enum CueProp
    {
        Pad,
        Delete,
        Exists,
        Position,
        SetPosition,
        Name,
        Color,
        Icon,
        CuePropCount
    };
    enum MoveProp
    {
        MoveSource,
        MoveDestination,
        Move,
        Reset,
        MovePropCount
    };

    // parent: the deck's track deck control.
    QuickCueControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int deckIndex,
                    const vey::refptr<TrackDeck>& trackDeck);
    ~QuickCueControl() override;

    // The track deck control goes first: no more calls into it, no more deck events.
    void detachDeck();

    // Property::Observer
    void stateChanged(Property* property) override;

    // After every load, after the play/cue control has taken the track.
    void setTrackData(const vey::refptr<ITrackData>& trackData);
    // Whether the pads and their delete buttons can be used.
    void refreshCueTriggers(bool editable);
    // Leaves the cue data the pads follow (nothing when it has gone meanwhile).
    void disconnectCueData();
    // The deck gave up its track: pads locked, cue data let go, all eight shown empty.
    void unloadTrack();

    Property* cueProperty(int cue, CueProp which) const { return m_cues[size_t(cue)][size_t(which)].get(); }
    Property* moveProperty(MoveProp which) const { return m_move[size_t(which)].get(); }
    ITrackData* trackData() const { return m_trackData.get(); }
    bool trackDataSeen() const { return m_trackDataSeen; }
    int heldCue() const { return m_heldCue; }

    // Control side of a pad press on an empty pad, after the quick-cue modifier has answered
    // the play position: the cue is stored there.
    void onRequestQuickCue(const CueEvents::RequestQuickCue& event);

public slots:
    void onCueDataChanged();
    void onCueDataNameChanged();
    void onCueDataColorChanged();

private:
    vey::WeakRef<DeckSyncControl> m_deckSync;
    CueData* cueData() const;
    // The beat of a sample position through the deck's grid; false without a usable grid.
    bool beatOf(double samplePosition, double& beat) const;
    bool sampleOf(double beat, double& samplePosition) const;
    bool convertOnGrid(double value, bool toBeat, double& result) const;
    void react(Property* property, bool on);
    void existsChanged(int cue, bool exists);
    void padPressed(int cue);
    void padReleased(int cue);
    void deleteCue(int cue);
    void moveCue();
    void resetCues();
    void firePad(int cue, double beat, bool down);

    int m_deckIndex;
    vey::refptr<TrackDeck> m_trackDeck;
    TrackDeckControl* m_deck = nullptr;
    std::array<std::array<vey::refptr<Property>, CuePropCount>, CueCount> m_cues;
    std::array<vey::refptr<Property>, MovePropCount> m_move;
    std::unordered_map<Property*, std::pair<int, int>> m_index;
    vey::refptr<ChannelDspTypeWatcher> m_dspType;
    vey::refptr<ITrackData> m_trackData;
    // The cue data the pads are connected to, held by a guard: the collector may end the track's
    // cue data before this control, and a disconnect must never reach one that has gone.
    QPointer<CueData> m_connectedCues;
    bool m_trackDataSeen = false;
    bool m_usePaletteColor = true;
    qint64 m_trackLength = 0;
    int m_heldCue = -1;
    // The beat the held pad was pressed at, for its release when the cue has gone meanwhile.
    double m_heldBeat = 0.0;
    bool m_subscribed = false;
};
