#pragma once

#include "core/util/LoggingCategories.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace boost {
namespace serialization {
class access;
} // namespace serialization
} // namespace boost

// What the deck's play/cue machine does to the deck: every effect of a transition goes through
// this interface, which the deck's play/cue control implements.
class PlayCueControlFSMAccess
{
public:
    virtual ~PlayCueControlFSMAccess() = default;

    virtual int deckIdentity() = 0;
    virtual void startPlayback(bool alreadyStarted) = 0;
    virtual void startPlaybackAligned(bool alreadyStarted) = 0;
    virtual void stopPlayback(bool immediately) = 0;
    virtual void jumpToTrackStart() = 0;
    virtual void triggerCue(bool stutter) = 0;
    virtual void stutterWhilePlaying() = 0;
    virtual void returnToCue() = 0;
    virtual void stutterFromPause() = 0;
    virtual void stopAndReleaseQuickCue(double beat) = 0;
    virtual void triggerQuickCue(double beat) = 0;
    virtual void releaseQuickCue(double beat) = 0;
    virtual void requestCue() = 0;
    virtual void setTransportEditable(bool editable) = 0;
    virtual void clearTransportLeds() = 0;
    virtual void setPlayStutterLed(bool on) = 0;
    virtual void setPauseLed(bool on) = 0;
    virtual void setPlayLeds(bool on) = 0;
    virtual void setCueLed(bool on) = 0;
    virtual void setCueLedFlashing(bool on) = 0;
    virtual void prepareSyncForPlay() = 0;
    virtual bool startsAtCuePoint() = 0;
    virtual bool isPlayingOrCueing() = 0;
    virtual bool isLoadPending() = 0;
    virtual void startQuickCuePreview(double beat) = 0;
    virtual void releaseQuickCueFromPads(double beat) = 0;
    virtual bool isScratching() = 0;
    virtual bool quickCueWhilePlaying() = 0;
    // The deck stands at the end of its track, where neither playing on nor setting a cue
    // makes sense: Play and Cue start from the cue point instead.
    virtual bool isAtTrackEnd() = 0;
};

namespace PlayPauseCueStutterMachine {

// The machine's state ids; a saved machine carries them, so they never change.
enum StateId : int32_t
{
    UnloadedId = 0,
    PrimedId = 1,
    PausedId = 2,
    AnalyzingId = 3,
    PlayingId = 4,
    PausedOnCuePointId = 5,
    CueingId = 6,
    StateCount = 7,
};

// Events. All empty except the two quick-cue ones.
struct LoadTrack
{
};
struct UnloadTrack
{
};
struct AnalysisFinished
{
};
struct PlayPause
{
};
struct PlayPauseImmediately
{
};
struct PlayStutter
{
};
struct Pause
{
};
struct CueDown
{
};
struct CueUp
{
};
struct SetCuePoint
{
};
struct QuickCueDown
{
    int32_t index = 0;
    double beat = 0.0;
};
struct QuickCueUp
{
    int32_t index = 0;
    double beat = 0.0;
};
struct NewCuePointFromOtherDeck
{
};
struct MovePaused
{
};
struct CloseToCue
{
};
struct EndOfFile
{
};
struct LeaveCurrentState
{
};
struct ReEnterCurrentState
{
};

const char* stateName(int id);

// The play/cue machine of one deck: one active state, run to completion, with the transition
// rows of the deck's transport. Main thread only; the owner serialises submissions.
class Machine
{
public:
    Machine() = default;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    void setAccess(PlayCueControlFSMAccess* access) { m_access = access; }
    PlayCueControlFSMAccess* access() const { return m_access; }

    // Active state Unloaded, its entry action run once (no transition).
    void start();

    void process(const LoadTrack&);
    void process(const UnloadTrack&);
    void process(const AnalysisFinished&);
    void process(const PlayPause&);
    void process(const PlayPauseImmediately&);
    void process(const PlayStutter&);
    void process(const Pause&);
    void process(const CueDown&);
    void process(const CueUp&);
    void process(const SetCuePoint&);
    void process(const QuickCueDown&);
    void process(const QuickCueUp&);
    void process(const NewCuePointFromOtherDeck&);
    void process(const MovePaused&);
    void process(const CloseToCue&);
    void process(const EndOfFile&);
    void process(const LeaveCurrentState&);
    void process(const ReEnterCurrentState&);

    int activeState() const { return m_state; }
    // Playing or Cueing.
    bool isPlayingOrCueing() const { return m_state == PlayingId || m_state == CueingId; }
    bool isPrimed() const { return m_state == PrimedId; }
    // Read by the deck's activity test on the audio thread (audible time, master choice).
    bool isStartingPlayback() const { return m_starting.load(std::memory_order_relaxed); }
    bool isStoppingPlayback() const { return m_stopping.load(std::memory_order_relaxed); }
    void setStopping(bool stopping) { m_stopping.store(stopping, std::memory_order_relaxed); }
    bool isProcessing() const { return m_processing; }

private:
    friend class boost::serialization::access;
    // The persistence record (active state, history, processing mark, sub-machine mark).
    template <class Archive> void serialize(Archive& archive, unsigned int version);

    enum class Kind
    {
        Normal,
        Leave,
        ReEnter,
    };

    // Runs one event; queues it when a transition is in progress.
    template <class F> void dispatch(F&& handler);
    void transition(StateId target, Kind kind, const std::function<void()>& action);
    void entry(int state, Kind kind);
    void exit(int state, Kind kind);
    void logState(const char* word);
    void startAction(const std::function<void()>& start);
    void quickCuePreview(double beat);

    PlayCueControlFSMAccess* m_access = nullptr;
    std::atomic<bool> m_starting{false};
    std::atomic<bool> m_stopping{false};
    bool m_third = false;
    int32_t m_state = UnloadedId;
    bool m_processing = false;
    bool m_contained = false;
    std::vector<std::function<void()>> m_queue;
};

// The text form of a machine, for copying a deck's transport state to another deck.
std::string save(const Machine& machine);
// Throws the archive library's exception or std::runtime_error on a bad text.
std::unique_ptr<Machine> load(const std::string& text);

} // namespace PlayPauseCueStutterMachine
