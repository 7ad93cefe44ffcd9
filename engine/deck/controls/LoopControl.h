#pragma once

#include "engine/deck/events/DeckEvents.h"
#include "engine/deck/modifiers/LoopRegion.h"
#include "engine/deck/modifiers/OtherStackListener.h"
#include "core/statetree/StateNode.h"

#include <atomic>
#include <vector>

class AutoLoopControl;
class LoopRegionsControl;
class ChannelDspTypeWatcher;
class ITrackData;
class TrackDeck;
class TrackDeckControl;

// Keeps the deck's track deck (and with it the deck's bus) alive until the other-stack listener
// base, destroyed before this one, has left the bus.
struct LoopControlTrackDeckHold
{
    vey::refptr<TrackDeck> heldTrackDeck;
};

// The control side of the deck's loop: loop in and out, loop on and off, re-loop, halve,
// double and shift, and what the screen shows of the loop (which actions may be used, its
// boundaries, size and progress). It never moves the play position: every action is a loop
// request to the deck's loop modifier, and the loop shown is always the one the modifier
// last answered with. Its node has no name, so its properties sit on the deck's track node.
class LoopControl : public RefcountedStateNode, private LoopControlTrackDeckHold, public OtherStackListener
{
public:
    // Lengths shorter than this are never made.
    static constexpr double MinimumLength = 1.0 / 32.0;

    enum Prop
    {
        LoopInLabel,
        LoopOutLabel,
        LoopEnableLabel,
        ReloopLabel,
        HalveLoopLabel,
        DoubleLoopLabel,
        ShiftLeftLabel,
        ShiftRightLabel,
        LoopEnableState,
        LoopEnable,
        Reloop,
        LoopIn,
        LoopInState,
        LoopOut,
        DeleteLoopIn,
        HalveLoop,
        DoubleLoop,
        ShiftLoopLeft,
        ShiftLoopRight,
        CurrentLoopStatus,
        CurrentLoopInPosition,
        CurrentLoopOutPosition,
        CurrentLoopSizeInBeats,
        ActiveLoopColor,
        LoopProgress,
        PropCount
    };

    LoopControl(vey::INode* parent, const vey::refptr<StateMap>& stateMap, int deckIndex,
                const vey::refptr<TrackDeck>& trackDeck);
    ~LoopControl() override;

    void stateChanged(Property* property) override;
    // Follows the grid updates of a deck this one listens to.
    void listenControl(EventManager& other) override;
    void unlistenControl(EventManager& other) override;

    Property* property(Prop which) const { return m_props[which].get(); }
    AutoLoopControl& autoLoop() const { return *m_autoLoop; }
    LoopRegionsControl& loopRegions() const { return *m_regions; }
    const vey::refptr<TrackDeck>& trackDeck() const { return m_trackDeck; }
    bool isReverse() const { return m_reverse; }
    double playPosition() const { return m_playPosition; }
    // The loop as the loop modifier last reported it; `active` is its enabled flag.
    const veyDj::LoopRegion& loop() const { return m_loop; }
    bool loopActive() const { return m_loop.active; }
    bool isLoopInArmed() const { return m_armed; }
    // The analysis finished (or not): the saved-loop pads follow.
    void setAnalysed(bool analysed);
    bool analysed() const { return m_analysed; }

    // Loop requests. createLoop: a loop from loopIn to loopOut (beats, either order), jumping
    // into it when `jump`; false, and nothing asked, for a bound that is not finite.
    bool createLoop(double loopIn, double loopOut, bool jump);
    void deleteLoop();
    void disableLoop();
    void setLoopOut();
    void startNewLoop();
    // An auto loop of 2^n / 32 beats from the position on, or the running loop resized to it.
    void setAutoLoop(int n);
    // Pre-buffers where the deck will play after the loop is halved.
    void prepareHalving();
    // The play position the deck will have once the loop is halved.
    double halvedLoopPosition() const;

    // A loop record reached the control: copies it and refreshes every loop property.
    void onLoopChanged(const veyDj::LoopRegion& loop);
    void onTrackLoaded(ITrackData* track);
    void trackLoaded(ITrackData* track) { onTrackLoaded(track); }
    void unloadTrack();
    // Quit: the loop off and the control back to its idle state.
    void resetForQuit();
    // The owner goes; nothing of it is reached any more.
    void detachDeck() { m_deckControl = nullptr; }
    // The loop actions may be used (true) or not.
    void setLoopActive(bool on);
    void updateLoopActive();
    void updateLoopInState(double position);
    void updateLoopEnableEditable();
    bool isWithinEndWindow(double position) const;
    void clearLoopEditFlags();
    void updateLoopActionAvailability();
    void updateLoopFeedback();
    void updateLoopProgress();
    void applyCueToLoopIn();

    void onEnable(const LoopEvents::Enable& event);
    void onEnableClosest(const LoopEvents::EnableClosest& event);
    void onDisable(const LoopEvents::Disable& event);
    void onDelete(const LoopEvents::Delete& event);
    void onDeleteLoopOut(const LoopEvents::DeleteLoopOut& event);
    void onReloop(const LoopEvents::Reloop& event);
    void onCreateAutoLoop(const LoopEvents::CreateAutoLoop& event);
    void onCreateLoopAt(const LoopEvents::CreateLoopAt& event);
    void onChangeAutoLoop(const LoopEvents::ChangeAutoLoop& event);
    void onSetLoopIn(const LoopEvents::SetLoopIn& event);
    void onSetLoopOut(const LoopEvents::SetLoopOut& event);
    void onHalveLoop(const LoopEvents::HalveLoop& event);
    void onDoubleLoop(const LoopEvents::DoubleLoop& event);
    void onShiftLeft(const LoopEvents::ShiftLeft& event);
    void onShiftRight(const LoopEvents::ShiftRight& event);
    void onChangeAutoLoopLength(const LoopEvents::ChangeAutoLoopLength& event);
    void onBeatChanged(const StackEvents::BeatChanged& event);
    void onDirectionChange(const PlaybackEvents::DirectionChange& event);
    void onBeatGridUpdated(const BeatGridEvents::BeatGridUpdated& event);
    void onHalveAutoLoop(const LoopEvents::HalveAutoLoop& event);
    void onDoubleAutoLoop(const LoopEvents::DoubleAutoLoop& event);
    void onHalveLoopDeferred(const LoopEvents::HalveLoopDeferred& event);
    void onHalveAutoLoopDeferred(const LoopEvents::HalveAutoLoopDeferred& event);
    void onChangeAutoLoopLengthDeferred(const LoopEvents::ChangeAutoLoopLengthDeferred& event);
    // Audio thread.
    void onActiveChanged(const LoopEvents::ActiveChangedEvent& event);

private:
    vey::refptr<Property> create(Prop which, const char* name, const State& value, int flags);
    void post(Event* event);
    void showLoop(const veyDj::LoopRegion& loop);
    // An accepted answer is applied and handed on to the auto-loop buttons.
    void applyAnswer(const LoopEvents::LoopAspect& answer);
    // The track's first and last beats as the reader bounds them.
    bool trackBounds(double& first, double& last) const;
    bool isWithinTrack(double beat) const;
    void preBuffer(int purpose, double beat);

    vey::refptr<TrackDeck> m_trackDeck;
    TrackDeckControl* m_deckControl = nullptr;
    vey::refptr<ChannelDspTypeWatcher> m_dspType;
    vey::refptr<AutoLoopControl> m_autoLoop;
    vey::refptr<LoopRegionsControl> m_regions;
    std::vector<vey::refptr<Property>> m_props;
    vey::refptr<Property> m_padsView;
    vey::refptr<Property> m_cuePosition;
    vey::refptr<Property> m_loopOutMode;
    vey::refptr<Property> m_cueToLoopIn;
    QString m_editLoopInPath;
    QString m_editLoopOutPath;
    veyDj::LoopRegion m_loop;
    bool m_armed = false;
    bool m_reverse = false;
    bool m_analysed = false;
    double m_playPosition = 0.0;
    double m_cueBeat = 0.0;
    std::atomic<bool> m_engaged{false};
};
