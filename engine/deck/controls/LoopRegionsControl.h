#pragma once

#include "engine/deck/modifiers/LoopRegion.h"
#include "core/statetree/StateNode.h"

#include <QObject>

#include <array>
#include <vector>

class ChannelDspTypeWatcher;
class ITrackData;
class LoopControl;
class LoopData;
class RedirectProperty;

// The eight saved loops of the loaded track and their pads, "LoopRegionActivate1" to
// "LoopRegionActivate8" on the deck's track node. A press on an empty pad stores the deck's
// running loop there, or records a new one from the play position; a press on a filled pad
// recalls it as the deck's loop (and leaves it when it already runs). The loops live in the
// track's loop data, in sample positions; the deck's loops are in beats.
class LoopRegionsControl : public QObject, public RefcountedStateNode
{
    Q_OBJECT

public:
    static constexpr int RegionCount = 8;

    enum RegionProp
    {
        Activate,
        Delete,
        Filled,
        InPosition,
        OutPosition,
        SetInPosition,
        SetOutPosition,
        Name,
        Color,
        StatePath,
        Icon,
        BackgroundActive,
        RegionPropCount
    };

    LoopRegionsControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int deckIndex,
                       LoopControl* loopControl);
    ~LoopRegionsControl() override;

    // The loop control goes first: nothing of it is reached any more.
    void detachLoopControl() { m_loopControl = nullptr; }
    void stateChanged(Property* property) override;

    // A track was loaded (or none, null): its saved loops are shown and can be used.
    void setTrackData(const vey::refptr<ITrackData>& trackData);
    void disconnectLoopData();
    // Recalls saved loop i as the deck's loop; asked before the track has been attached (a deck
    // double loads the track first), the recall waits for it.
    void recallSavedLoop(int i);
    void activateRegion(int i);
    // A loop came back from the deck.
    void onLoopChanged(const veyDj::LoopRegion& loop);
    // The loop-out step of a recording came back.
    void finishRecording(const veyDj::LoopRegion& loop);
    void storeRegion(int i, double inBeat, double outBeat);
    void selectRegion(int i);
    void setCurrentRegionActive(bool on);
    void cancelRecording();
    void startRecording(int i);
    int selectedIndex() const;
    bool isCurrentRegionActive() const;
    bool isRegionFilled(int i) const;
    bool isRecording() const { return creationIndex() != -1; }
    int creationIndex() const;
    // The region holding the loop from startBeat to endBeat, the selected one first; -1 for none.
    int findMatchingRegion(double startBeat, double endBeat) const;
    void setEmptyRegionIcons(const char* icon);
    // Empty, unlocked pads can be used only outside the track's end window: a loop recorded
    // there would have no room.
    void enableEmptyRegionPads(bool on);
    // The pending recording's pad shows whether its loop-in is still ahead or its loop-out is next.
    void updateRecordingIcon();
    // The saved loops, in beats, in pad order; what "LoopEnable" chooses among.
    std::vector<veyDj::LoopRegion> regionsInBeats() const;
    // The colour scheme's colour of pad i, when the scheme has one.
    void applyPaletteColour(int i);
    // The filled state of loop slot i (0 to 7); other slots are ignored.
    void setLoopSlotState(int i, bool filled);
    void setActivateEditable(bool on);
    // What the pad of region i shows lit: its filled state, or the loop-in state while it records.
    void setRegionStatePath(int i, const QByteArray& path);

    Property* regionProperty(int i, RegionProp which) const
    {
        return m_regions[size_t(i)][size_t(which)].get();
    }

public slots:
    void onLoopDataChanged();
    void onLoopDataNameChanged();
    void onLoopDataColorChanged();

private:
    void pressed(int i);
    void deleteRegion(int i);
    // Swaps the saved loops of two pads.
    void moveRegion(int from, int to);
    LoopData* loopData() const;
    void preBuffer(int i, bool withOut);
    // Beat and sample positions through the track's grid; false when either is not finite.
    bool toBeats(double sample, double& beat) const;
    bool toSamples(double beat, double& sample) const;

    int m_deckIndex;
    LoopControl* m_loopControl;
    vey::refptr<ChannelDspTypeWatcher> m_dspType;
    vey::refptr<ITrackData> m_trackData;
    std::array<std::array<vey::refptr<Property>, RegionPropCount>, RegionCount> m_regions;
    std::array<vey::refptr<RedirectProperty>, RegionCount> m_states;
    vey::refptr<Property> m_cancel, m_selectedIndex, m_currentActive, m_creationIndex, m_moveSource,
        m_moveDestination, m_move;
    // The loop control's properties that recordings use and answer to.
    vey::refptr<Property> m_loopInState, m_deleteLoopIn, m_activeLoopColor;
    std::vector<QMetaObject::Connection> m_connections;
    bool m_constructed = false;
    // Raised while the loop-data refresh writes a pad's filled state.
    bool m_recolour = false;
    bool m_attached = false;
    // Set while a move rewrites the loop data: the refresh waits for the move to finish.
    bool m_moving = false;
    int m_pendingRecall = -1;
};
