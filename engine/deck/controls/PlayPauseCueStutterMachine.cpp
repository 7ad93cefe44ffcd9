/*
 * Drives one deck's transport between having no track, waiting, paused, playing and cue preview,
 * and keeps lights and playback calls in step with the state. Each process overload hands a
 * handler to dispatch, which runs one at a time; the handler picks a target from the current
 * state, and transition runs exit, action and entry in that order. All deck calls go through the
 * access object, which must be set before start, and events arriving without it are dropped. Two
 * atomic flags mark stretches in which the transport starts or stops. save and load turn the
 * machine into text and back, without access object, queue or flags.
 */
#include "engine/deck/controls/PlayPauseCueStutterMachine.h"

#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/serialization/nvp.hpp>

#include <sstream>
#include <stdexcept>
#include <type_traits>

namespace PlayPauseCueStutterMachine {

namespace {

// Sets a flag for the length of a scope, also when an action throws.
class FlagScope
{
public:
    // The scope remembers no earlier value: its end lowers the flag even if an outer scope had
    // raised it, so two scopes on one flag must not nest.
    explicit FlagScope(std::atomic<bool>& flag) : m_flag(flag)
    {
        m_flag.store(true, std::memory_order_relaxed);
    }
    ~FlagScope() { m_flag.store(false, std::memory_order_relaxed); }

private:
    std::atomic<bool>& m_flag;
};

// The machine has no history: a restore starts from the saved state, and the record keeps
// the initial state only.
struct NoHistory
{
    int32_t initialCount = 1;
    int32_t initial = UnloadedId;

    template <class Archive> void serialize(Archive& archive, unsigned int)
    {
        archive& initialCount;
        archive& initial;
    }
};

} // namespace

// The table is indexed by state id, so its order must follow StateId. Ids below 0 or from
// StateCount up give "Invalid" instead of reading past the table.
const char* stateName(int id)
{
    static const char* const names[] = {"Unloaded", "Primed",           "Paused", "Analyzing",
                                        "Playing",  "PausedOnCuePoint", "Cueing"};
    return id >= 0 && id < StateCount ? names[id] : "Invalid";
}

// Serves both directions: saving writes the fields, loading overwrites them, and the checks run
// either way. The field order is the text format, so adding, dropping or swapping one makes
// earlier texts unreadable.
template <class Archive> void Machine::serialize(Archive& archive, unsigned int)
{
    int32_t count = 1;
    archive& count;
    if (count != 1)
        throw std::runtime_error("play/cue machine: bad active-state count");
    archive& m_state;
    // Refuses an id outside 0 to StateCount - 1, for which entry and exit have no case. On
    // loading, m_state already holds the bad value when this throws, which is harmless because
    // load deletes that machine.
    if (m_state < 0 || m_state >= StateCount)
        throw std::runtime_error("play/cue machine: bad state id");
    // A local is enough: the values only hold their place in the record, and what a load reads
    // into them is dropped.
    NoHistory history;
    archive& history;
    archive& m_processing;
    archive& m_contained;
}

// Enters Unloaded directly, without dispatch or an exit, so the lights and editability match a
// deck with no track. entry uses the access object unchecked, so it must be set by now.
void Machine::start()
{
    m_state = UnloadedId;
    entry(UnloadedId, Kind::Normal);
}

void Machine::logState(const char* word)
{
    if (lcEnginePlaystatemachine().isDebugEnabled() && m_access)
        qCDebug(lcEnginePlaystatemachine).noquote()
            << "[ Deck" << m_access->deckIdentity() + 1 << "]" << word;
}

// Applies a state's lights and, for Playing, starts playback. With Kind::Leave the four states
// that can receive it do nothing here, so a Leave transition amounts to its exit half.
void Machine::entry(int state, Kind kind)
{
    PlayCueControlFSMAccess& a = *m_access;
    switch (state) {
    case UnloadedId: {
        FlagScope stopping(m_stopping);
        logState("Unloaded");
        a.setTransportEditable(false);
        a.clearTransportLeds();
        break;
    }
    case PrimedId:
        logState("Primed");
        break;
    case PausedId:
        if (kind != Kind::Leave) {
            // The flag covers just these entry calls; a row's stopPlayback action has already run
            // when it goes up.
            FlagScope stopping(m_stopping);
            logState("Paused");
            a.setPauseLed(true);
            a.setPlayLeds(false);
        }
        break;
    case AnalyzingId:
        logState("Analyzing");
        a.setCueLedFlashing(true);
        a.setPlayLeds(false);
        break;
    case PlayingId:
        // This runs after the row's action, so a start from Paused can reach startPlayback twice,
        // while Cueing to Playing, whose row has no action, relies on this call. During a quick
        // cue while playing, the whole block is skipped and lights and playback stay as they are.
        if (kind != Kind::Leave && !a.quickCueWhilePlaying()) {
            FlagScope starting(m_starting);
            logState("Playing");
            a.setPlayLeds(true);
            a.startPlayback(false);
        }
        break;
    case PausedOnCuePointId:
        if (kind != Kind::Leave) {
            {
                FlagScope stopping(m_stopping);
                logState("PausedOnCuePoint");
                a.setPlayLeds(false);
                a.setPauseLed(true);
            }
            a.setCueLedFlashing(true);
        }
        break;
    case CueingId:
        if (kind != Kind::Leave) {
            logState("Cueing");
            FlagScope starting(m_starting);
            a.setCueLed(true);
            a.setPlayLeds(false);
        }
        break;
    default:
        break;
    }
}

// Undoes the entry lights. Kind::ReEnter keeps them on, since entry is about to set the same ones
// again and switching them off would make them blink.
void Machine::exit(int state, Kind kind)
{
    PlayCueControlFSMAccess& a = *m_access;
    switch (state) {
    case UnloadedId:
        a.setTransportEditable(true);
        break;
    case PausedId:
        if (kind != Kind::ReEnter)
            a.setPauseLed(false);
        break;
    case AnalyzingId:
        a.setCueLedFlashing(false);
        break;
    case PlayingId:
        if (!a.quickCueWhilePlaying())
            logState("WantsToStopPlaying");
        break;
    case PausedOnCuePointId:
        if (kind != Kind::ReEnter) {
            a.setPauseLed(false);
            a.setCueLedFlashing(false);
        }
        break;
    case CueingId:
        if (kind != Kind::ReEnter)
            a.setCueLed(false);
        break;
    default:
        break;
    }
}

// A target equal to the current state is a full self-transition: exit and entry both run, so
// lights are set again and Playing calls startPlayback again. An empty action is allowed and
// skipped.
void Machine::transition(StateId target, Kind kind, const std::function<void()>& action)
{
    // The active state names the source until the entry action has run: an exception on the
    // way leaves the machine where it was.
    exit(m_state, kind);
    if (action)
        action();
    entry(target, kind);
    m_state = target;
}

// Runs a handler now, or queues it if a callback submitted it while another is running, so a
// transition is never interrupted halfway. Handlers test m_state when they run, not when
// submitted, so a queued event acts on the state its predecessors left.
template <class F> void Machine::dispatch(F&& handler)
{
    if (!m_access)
        return;
    if (m_processing) {
        m_queue.emplace_back(std::forward<F>(handler));
        return;
    }
    m_processing = true;
    try {
        // A failed event does not stop the queue: m_processing is lowered next and the waiting
        // handlers still run.
        handler();
    } catch (const std::exception&) {
        // Ends this event only; the flags the action raised are down again.
        m_starting.store(false, std::memory_order_relaxed);
        m_stopping.store(false, std::memory_order_relaxed);
    }
    m_processing = false;
    while (!m_queue.empty()) {
        // Taken out before it runs, because the handler may append to the queue. If A submits B
        // and C, B is popped here and the nested dispatch then drains C, which keeps the order of
        // submission.
        std::function<void()> next = std::move(m_queue.front());
        m_queue.erase(m_queue.begin());
        dispatch(std::move(next));
    }
}

// Sync is prepared before playback starts, with the starting flag up for both. The flag falls when
// this returns; the entry of Playing or Cueing raises it again.
void Machine::startAction(const std::function<void()>& start)
{
    FlagScope starting(m_starting);
    m_access->prepareSyncForPlay();
    start();
}

// Jumps to the quick cue first, then prepares sync and calls startPlayback with alreadyStarted
// set, because the preview call has gone before it.
void Machine::quickCuePreview(double beat)
{
    m_third = false;
    m_access->startQuickCuePreview(beat);
    FlagScope starting(m_starting);
    m_access->prepareSyncForPlay();
    m_access->startPlayback(true);
}

// ---------------------------------------------------------------------------------------------
// Transition rows

#define MACHINE_START(call) [this] { startAction([this] { m_access->call; }); }

// A track starts by itself only from Primed; from Unloaded it waits in Analyzing. Other states
// ignore the event, so a loaded deck has to pass through UnloadTrack first.
void Machine::process(const LoadTrack&)
{
    dispatch([this] {
        if (m_state == UnloadedId)
            transition(AnalyzingId, Kind::Normal, {});
        else if (m_state == PrimedId)
            transition(PlayingId, Kind::Normal, MACHINE_START(startPlayback(false)));
    });
}

// Primed is left alone, so a play request made while a load is pending survives the unloading of
// the old track and is met by LoadTrack.
void Machine::process(const UnloadTrack&)
{
    dispatch([this] {
        switch (m_state) {
        case PausedId:
        case AnalyzingId:
        case PausedOnCuePointId:
            transition(UnloadedId, Kind::Normal, {});
            break;
        case PlayingId:
        case CueingId:
            transition(UnloadedId, Kind::Normal, [this] { m_access->stopPlayback(false); });
            break;
        default:
            break;
        }
    });
}

// A track starting at its cue point goes there even while scratching. Otherwise scratching keeps
// the deck in Analyzing, since the jump to the track start would pull the position away from the
// hand.
void Machine::process(const AnalysisFinished&)
{
    dispatch([this] {
        if (m_state != AnalyzingId)
            return;
        if (!m_access->isScratching() && !m_access->startsAtCuePoint())
            transition(PausedId, Kind::Normal, [this] { m_access->jumpToTrackStart(); });
        else if (m_access->startsAtCuePoint())
            transition(PausedOnCuePointId, Kind::Normal, [this] { m_access->triggerCue(true); });
    });
}

// With a load pending, a press arms Primed instead of starting the old track, and a second press
// in Primed withdraws that by going to Analyzing. From Playing the old track is stopped on the
// way.
void Machine::process(const PlayPause&)
{
    dispatch([this] {
        switch (m_state) {
        case UnloadedId:
            if (m_access->isLoadPending())
                transition(PrimedId, Kind::Normal, {});
            break;
        case PrimedId:
            transition(AnalyzingId, Kind::Normal, {});
            break;
        case PausedId:
        case PausedOnCuePointId:
            if (m_access->isLoadPending())
                transition(PrimedId, Kind::Normal, {});
            else if (m_state == PausedId && m_access->isAtTrackEnd())
                transition(PlayingId, Kind::Normal, MACHINE_START(stutterFromPause()));
            else
                transition(PlayingId, Kind::Normal, MACHINE_START(startPlayback(false)));
            break;
        case AnalyzingId:
            transition(PlayingId, Kind::Normal, MACHINE_START(startPlayback(false)));
            break;
        case PlayingId:
            transition(m_access->isLoadPending() ? PrimedId : PausedId, Kind::Normal,
                       [this] { m_access->stopPlayback(false); });
            break;
        case CueingId:
            transition(PlayingId, Kind::Normal, {});
            break;
        default:
            break;
        }
    });
}

void Machine::process(const PlayPauseImmediately&)
{
    dispatch([this] {
        if (m_state == PlayingId && !m_access->isLoadPending())
            transition(PausedId, Kind::Normal, [this] { m_access->stopPlayback(true); });
    });
}

// Paused and Playing use separate stutter calls, and the deck on its cue point starts aligned.
// From Cueing the preview simply becomes playback, so the later CueUp finds Playing and does
// nothing.
void Machine::process(const PlayStutter&)
{
    dispatch([this] {
        switch (m_state) {
        case PausedId:
            if (m_access->isLoadPending())
                transition(PrimedId, Kind::Normal, {});
            else
                transition(PlayingId, Kind::Normal, MACHINE_START(stutterFromPause()));
            break;
        case AnalyzingId:
            transition(PlayingId, Kind::Normal, MACHINE_START(startPlayback(false)));
            break;
        case PlayingId:
            transition(PlayingId, Kind::Normal, [this] { m_access->stutterWhilePlaying(); });
            break;
        case PausedOnCuePointId:
            transition(PlayingId, Kind::Normal, MACHINE_START(startPlaybackAligned(false)));
            break;
        case CueingId:
            transition(PlayingId, Kind::Normal, {});
            break;
        default:
            break;
        }
    });
}

void Machine::process(const Pause&)
{
    dispatch([this] {
        if (m_state == PlayingId || m_state == CueingId)
            transition(PausedId, Kind::Normal, [this] { m_access->stopPlayback(false); });
    });
}

// Paused away from the end, a first press sets the cue and gives PausedOnCuePoint, where its
// release is ignored. A second press gives Cueing, and that release returns to the cue.
void Machine::process(const CueDown&)
{
    dispatch([this] {
        switch (m_state) {
        case PausedId:
            // At the end of the track Cue returns to the cue point instead of moving it there.
            if (m_access->isAtTrackEnd())
                transition(PausedOnCuePointId, Kind::Normal, [this] { m_access->triggerCue(false); });
            else
                transition(PausedOnCuePointId, Kind::Normal, [this] { m_access->requestCue(); });
            break;
        case AnalyzingId:
            transition(CueingId, Kind::Normal, MACHINE_START(startPlaybackAligned(false)));
            break;
        case PlayingId:
            transition(PausedOnCuePointId, Kind::Normal, [this] { m_access->returnToCue(); });
            break;
        case PausedOnCuePointId:
            if (!m_access->isScratching())
                transition(CueingId, Kind::Normal, MACHINE_START(startPlaybackAligned(false)));
            break;
        default:
            break;
        }
    });
}

void Machine::process(const CueUp&)
{
    dispatch([this] {
        if (m_state == CueingId)
            transition(PausedOnCuePointId, Kind::Normal, [this] { m_access->returnToCue(); });
        // A preview that ran into the end of the track returns when the button is let go.
        else if (m_state == PausedId && m_access->isAtTrackEnd())
            transition(PausedOnCuePointId, Kind::Normal, [this] { m_access->triggerCue(false); });
    });
}

// In Playing and Cueing the state stays the same, but entry runs again after the request.
void Machine::process(const SetCuePoint&)
{
    dispatch([this] {
        const auto request = [this] { m_access->requestCue(); };
        if (m_state == PausedId)
            transition(PausedOnCuePointId, Kind::Normal, request);
        else if (m_state == PlayingId || m_state == CueingId)
            transition(StateId(m_state), Kind::Normal, request);
    });
}

void Machine::process(const QuickCueDown& event)
{
    // Copied out because the handler may be queued and run after the caller's event is gone.
    const double beat = event.beat;
    dispatch([this, beat] {
        switch (m_state) {
        case PausedId:
        case AnalyzingId:
        case PausedOnCuePointId:
            transition(CueingId, Kind::Normal, [this, beat] { quickCuePreview(beat); });
            break;
        case PlayingId:
        case CueingId:
            transition(StateId(m_state), Kind::Normal, [this, beat] { m_access->triggerQuickCue(beat); });
            break;
        default:
            break;
        }
    });
}

// Letting go in Cueing stops the preview. If PlayPause turned it into Playing while the pad was
// held, the release only lets go of the quick cue and playback goes on.
void Machine::process(const QuickCueUp& event)
{
    const double beat = event.beat;
    dispatch([this, beat] {
        switch (m_state) {
        case PausedId:
        case CueingId:
            transition(PausedId, Kind::Normal, [this, beat] { m_access->stopAndReleaseQuickCue(beat); });
            break;
        case PlayingId:
            transition(PlayingId, Kind::Normal, [this, beat] { m_access->releaseQuickCue(beat); });
            break;
        default:
            break;
        }
    });
}

// A deck resting on its cue point drops to Paused without moving, as the new cue may lie
// elsewhere.
void Machine::process(const NewCuePointFromOtherDeck&)
{
    dispatch([this] {
        if (m_state == AnalyzingId)
            transition(PausedOnCuePointId, Kind::Normal, [this] { m_access->triggerCue(true); });
        else if (m_state == PausedOnCuePointId)
            transition(PausedId, Kind::Normal, {});
    });
}

// No action: the position has already changed, and just the state and lights have to follow.
// CloseToCue below is the way back.
void Machine::process(const MovePaused&)
{
    dispatch([this] {
        if (m_state == AnalyzingId || m_state == PausedOnCuePointId)
            transition(PausedId, Kind::Normal, {});
    });
}

void Machine::process(const CloseToCue&)
{
    dispatch([this] {
        if (m_state == PausedId)
            transition(PausedOnCuePointId, Kind::Normal, {});
    });
}

void Machine::process(const EndOfFile&)
{
    dispatch([this] {
        if (m_state == PlayingId || m_state == CueingId)
            transition(PausedId, Kind::Normal, [this] { m_access->stopPlayback(false); });
    });
}

// Takes the lights down through exit while m_state stays, so ReEnterCurrentState can later bring
// them back from the same state.
void Machine::process(const LeaveCurrentState&)
{
    dispatch([this] {
        if (m_state == PausedId || m_state == PlayingId || m_state == PausedOnCuePointId ||
            m_state == CueingId)
            transition(StateId(m_state), Kind::Leave, {});
    });
}

void Machine::process(const ReEnterCurrentState&)
{
    dispatch([this] {
        if (m_state == PausedId || m_state == PlayingId || m_state == PausedOnCuePointId ||
            m_state == CueingId)
            transition(StateId(m_state), Kind::ReEnter, {});
    });
}

#undef MACHINE_START

// Written through a pointer because load reads one, letting the archive create the machine. The
// inner block ends the archive before the stream's text is taken.
std::string save(const Machine& machine)
{
    std::ostringstream stream;
    {
        boost::archive::text_oarchive archive(stream);
        const Machine* pointer = &machine;
        archive << pointer;
    }
    return stream.str();
}

std::unique_ptr<Machine> load(const std::string& text)
{
    std::istringstream stream(text);
    // The archive header is read here, so text that is no archive throws before any machine
    // exists.
    boost::archive::text_iarchive archive(stream);
    // The archive hands out the new machine before it reads the machine's record and leaves it
    // to the caller when the record is bad: the machine is owned from the start. Its
    // constructor cannot throw, so a handed-out machine is always a constructed one.
    static_assert(std::is_nothrow_default_constructible<Machine>::value, "owned only once constructed");
    Machine* pointer = nullptr;
    try {
        archive >> pointer;
    } catch (...) {
        delete pointer;
        throw;
    }
    return std::unique_ptr<Machine>(pointer);
}

} // namespace PlayPauseCueStutterMachine
