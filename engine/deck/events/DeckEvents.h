#pragma once

// The records that travel over a deck's event bus. Fields that an audio-side receiver writes
// for the control side (answers, replaced references) are mutable: handlers see const events.

#include "engine/deck/events/EventManager.h"
#include "engine/deck/modifiers/LoopRegion.h"
#include "engine/sync/SyncDefinitions.h"

#include "engine/audiofile/BeatGrid.h"
#include "core/refcount/Refcounted.h"

#include <cstdint>
#include <memory>
#include <vector>

class BeatAudioReaderBase;
namespace vey {
class SyncInfo;
}

namespace PlaybackEvents {
struct Play : AcceptableEvent
{
    // Play even where the reader is not ready.
    bool force = false;
};
struct Stop : AcceptableEvent
{
};
struct StopImmediately : AcceptableEvent
{
};
struct PlayStateChanged : TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
struct DirectionChange : Event
{
    DirectionChange() = default;
    explicit DirectionChange(int32_t d, bool f = false) : direction(d), flag(f) {}
    int32_t direction = 0; // 0 forward, 1 reverse
    bool flag = false;     // receivers that test it ignore the event when set
};
struct PlaybackTempoChange : Event
{
    PlaybackTempoChange() = default;
    PlaybackTempoChange(double t, double o) : tempo(t), originalTempo(o) {}
    double tempo = 0.0;
    double originalTempo = 0.0;
};
struct TempoCorrection : TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
} // namespace PlaybackEvents

namespace CueEvents {
struct RequestCue : Event
{
    mutable double position = 0.0; // filled in by the cue modifier
};
struct TriggerCue : TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
struct PlayStutter : TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
struct ReleaseCue : TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
struct RequestQuickCue : Event
{
    int32_t index = 0;
    mutable double position = 0.0; // filled in by the quick-cue modifier
};
struct TriggerQuickCue : TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
struct ReleaseQuickCue : TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
struct StateChanged : TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
} // namespace CueEvents

namespace LoopEvents {
struct LoopAspect
{
    virtual ~LoopAspect() = default;
    mutable veyDj::LoopRegion loop;
};
struct IndexAspect : TemplateAspect<int>
{
};
struct FromStartAspect : TemplateAspect<bool>
{
};
struct JumpAspect : TemplateAspect<bool>
{
};
struct SmartModeAspect : TemplateAspect<bool>
{
};
struct SavedLoopsAspect
{
    std::vector<veyDj::LoopRegion> savedLoops;
};
struct LoopRequest : Event, Acceptable, LoopAspect
{
};
struct AutoLoopRequest : LoopRequest, IndexAspect, FromStartAspect
{
};
struct CreateAutoLoop : AutoLoopRequest
{
};
struct ChangeAutoLoopLength : AutoLoopRequest
{
};
struct ChangeAutoLoopLengthDeferred : AutoLoopRequest
{
};
struct CreateLoopAt : Event, LoopAspect, JumpAspect
{
};
struct ChangeAutoLoop : Event, LoopAspect, JumpAspect
{
};
struct Enable : LoopRequest
{
};
struct EnableClosest : LoopRequest, SavedLoopsAspect
{
};
struct Disable : LoopRequest
{
};
struct Delete : Event, LoopAspect
{
};
struct DeleteLoopOut : LoopRequest
{
};
struct SetLoopIn : LoopRequest
{
};
struct SetLoopOut : LoopRequest, SmartModeAspect
{
};
struct HalveLoop : LoopRequest
{
};
struct DoubleLoop : LoopRequest
{
};
struct HalveAutoLoop : LoopRequest
{
};
struct DoubleAutoLoop : LoopRequest
{
};
struct HalveLoopDeferred : Event, TemplateAspect<bool>
{
};
struct HalveAutoLoopDeferred : Event, TemplateAspect<bool>
{
};
struct ShiftLeft : LoopRequest
{
};
struct ShiftRight : LoopRequest
{
};
struct Reloop : LoopRequest
{
};
struct LoopChanged : Event, LoopAspect
{
};
struct ActiveChangedEvent : Event, TemplateAspect<bool>
{
};
} // namespace LoopEvents

namespace LoopRollEvents {
// The answer: the roll as the modifier holds it after the change; `rollStarted` is set when
// this change started a roll at `rollPosition` (the control pre-buffers there).
struct DividerChange : Event, Acceptable
{
    DividerChange() = default;
    explicit DividerChange(int32_t d) : divider(d) {}
    int32_t divider = 0;
    mutable bool active = false;
    mutable double start = 0.0;
    mutable double end = 0.0;
    mutable bool rollStarted = false;
    mutable double rollPosition = 0.0;
};
struct ActiveChanged : TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
} // namespace LoopRollEvents

namespace SlicerEvents {
struct Activate : Event, Acceptable
{
};
struct Deactivate : Event
{
};
struct StopSlicing : Event
{
};
struct PlaySlice : TemplateEvent<unsigned int>
{
    using TemplateEvent::TemplateEvent;
};
struct Halve : Event
{
};
struct Double : Event
{
};
struct Fixed : TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
struct ForceToFixed : Event
{
};
struct ActiveSliceChanged : TemplateEvent<unsigned int>
{
    using TemplateEvent::TemplateEvent;
};
struct LoopChanged : Event, LoopEvents::LoopAspect
{
};
// The value tells whether the slice loop is active.
struct ActiveSliceLoopChanged : Event, LoopEvents::LoopAspect
{
    bool active = false;
};
} // namespace SlicerEvents

namespace SlipModeEvents {
struct ActiveChangeEvent : TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
struct InActionChanged : TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
struct BeatChanged : TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
struct SlipModePause : TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
struct OffsetSlipModePosition : TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
struct LoopJumpEvent : Event
{
    double distance = 0.0;
    double slipPosition = 0.0;
};
struct SlipModeEnd : TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
} // namespace SlipModeEvents

namespace ScratchEvents {
struct Start : Event
{
};
struct Stop : Event
{
};
struct StartMovePaused : Event
{
};
struct StopMovePaused : Event
{
};
struct RampUpStart : Event
{
};
struct RampUpStop : Event
{
};
struct RampDownStart : Event
{
};
struct RampDownStop : Event
{
};
struct DirectionChange : TemplateEvent<int32_t>
{
    using TemplateEvent::TemplateEvent;
};
} // namespace ScratchEvents

namespace NudgeEvents {
struct Start : Event
{
};
struct Stop : Event
{
};
struct Nudge : TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
} // namespace NudgeEvents

struct MotorStateChangeEvent : TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};

namespace RampDownEvents {
struct ChangeRampTime : TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
struct InRampDown : TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
} // namespace RampDownEvents

namespace MuteFadeOutEvents {
struct Stop : Event
{
};
} // namespace MuteFadeOutEvents

namespace SeekEvents {
struct ForwardStart : Event
{
};
struct ForwardStop : Event
{
};
struct BackwardStart : Event
{
};
struct BackwardStop : Event
{
};
struct SeekStart : Event
{
};
struct SeekStop : Event
{
};
} // namespace SeekEvents

namespace JumpEvents {
struct Jump : TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
struct JumpByBeats : TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
} // namespace JumpEvents

namespace InstantDoubleEvents {
struct Jump : TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
} // namespace InstantDoubleEvents

namespace StackEvents {
struct DeckIndexAspect
{
    DeckIndexAspect() = default;
    explicit DeckIndexAspect(int32_t index) : deckIndex(index) {}
    virtual ~DeckIndexAspect() = default;
    int32_t deckIndex = 0;
};
struct Start : Event
{
    // In: the track's grid (may be empty). Out: the reader's former grid, released with the event.
    mutable vey::refptr<BeatGrid> beatGrid;
    std::shared_ptr<BeatAudioReaderBase> reader;
};
struct Stop : Event
{
};
struct Jump : Event
{
};
struct BeatChanged : TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
// Sent when the deck arrives at the end of the track in its play direction, and when it
// leaves it again.
struct ReachedEndEvent : Event
{
    ReachedEndEvent() = default;
    explicit ReachedEndEvent(bool r) : reached(r) {}
    bool reached = true;
};
struct SetDeckIndex : Event, DeckIndexAspect
{
    using DeckIndexAspect::DeckIndexAspect;
};
struct StartListeningToOtherDeck : Event, DeckIndexAspect
{
    using DeckIndexAspect::DeckIndexAspect;
};
struct StopListeningToOtherDeck : Event, DeckIndexAspect
{
    using DeckIndexAspect::DeckIndexAspect;
};
} // namespace StackEvents

namespace BeatGridEvents {
struct PlaybackTempoAspect
{
    mutable double playbackTempo = 0.0;
};
struct BeatGridAspect
{
    vey::refptr<BeatGrid> newGrid;
    mutable vey::refptr<BeatGrid> previousGrid;
    double originalTempo = 0.0;
    double tempoRatio = 1.0;
};
struct OptionsAspect
{
    int32_t options = 0;
};
struct OriginalTempoAspect
{
    double originalTempo = 0.0;
};
// Options: 2 keep the playback speed, 4 a newly loaded track.
struct BeatGridUpdated : Event,
                         PlaybackTempoAspect,
                         BeatGridAspect,
                         OptionsAspect,
                         StackEvents::DeckIndexAspect
{
    // A grid reference that the handling modifier hands back, released with the event.
    mutable vey::refptr<BeatGrid> returnedGrid;
    // The track data of the track, held.
    vey::refptr<vey::refcounted> trackData;
};
struct InsertAnchorAtPlayPosition : Event, Acceptable, TemplateAspect<double>
{
};
struct DeleteAnchorAtPlayPosition : Event, Acceptable, TemplateAspect<double>
{
};
struct OriginalTempoChanged : Event, OriginalTempoAspect
{
    explicit OriginalTempoChanged(double tempo) { originalTempo = tempo; }
};
struct Analyzed : Event
{
};
} // namespace BeatGridEvents

namespace SyncEvents {
struct TempoAspect : TemplateAspect<double>
{
};
struct CanHaveSlavesAspect : TemplateAspect<bool>
{
};
struct NumSamplesAspect : TemplateAspect<unsigned int>
{
};
struct SyncModeAspect : TemplateAspect<vey::SyncDefinitions::Mode>
{
};
struct PhaseAspect : TemplateAspect<double>
{
};
struct MasterPhaseStoppedAspect : TemplateAspect<bool>
{
};
struct SyncInfoAspect : TemplateAspect<vey::refptr<vey::SyncInfo>>
{
};
struct AnyOtherDeckSyncedAspect : TemplateAspect<bool>
{
};
struct SyncAsMaster : Event, TempoAspect, NumSamplesAspect
{
};
struct SyncAsSlave : Event, SyncInfoAspect, SyncModeAspect, NumSamplesAspect
{
};
struct RequestMasterSyncInfo : Event, SyncInfoAspect, MasterPhaseStoppedAspect
{
    // Out: the deck put its beat into the group's, which then need not run on by tempo.
    mutable bool beatProvided = false;
};
struct UpdateSyncInfo : Event
{
};
struct ResetPhaseTo : Event, PhaseAspect
{
};
struct SyncModeOnActivationChanged : Event, SyncModeAspect
{
};
struct CanHaveSlaves : Event, CanHaveSlavesAspect
{
};
struct GlobalTempoLock : TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
struct AnyOtherSyncedDeckPlaying : Event, AnyOtherDeckSyncedAspect
{
};
struct AnyOtherDeviceSyncedAndPlayingChanged : TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
struct PhaseResetToNextPlaybackPosition : Event
{
};
struct TempoSyncAccepted : Event
{
};
struct TempoSyncDiscarded : Event
{
};
struct TransportRunningChanged : TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
struct RequestDisableMaster : TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
struct RequestSwitchToTempoSync : Event
{
};
struct RequestPhaseReset : TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
struct ResetMasterPhase : Event
{
};
struct DeferredSyncEnable : Event
{
};
} // namespace SyncEvents

namespace TimeStretchingEvents {
struct BeatPositionAspect
{
    double beatPosition = 0.0;
};
struct PrebufferPurposeAspect
{
    int32_t purpose = 0;
};
struct KeyLockActiveAspect
{
    bool keyLockActive = false;
};
struct CreatePreBufferAt : Event, BeatPositionAspect, PrebufferPurposeAspect
{
};
struct KeyLockActive : Event, KeyLockActiveAspect
{
    // The control that asked for the state, or null: it tells its own requests coming back.
    const void* origin = nullptr;
};
struct PitchChanged : TemplateEvent<double>
{
    using TemplateEvent::TemplateEvent;
};
struct BelowSpeedThresholdChanged : TemplateEvent<bool>
{
    using TemplateEvent::TemplateEvent;
};
struct KeyInfoChanged : Event
{
    int32_t key = -1;
    float value = 0.0f;
};
struct KeySync : Event
{
    int32_t key = -1;
    float value = 0.0f;
    // 1-based deck whose key follows.
    int32_t targetDeck = 0;
};
} // namespace TimeStretchingEvents

namespace TrackDeckEvents {
// The audio side swaps its reader and track data with the event's, so the previous ones are
// released on the idle pass, not on the audio thread.
struct Load : Event
{
    mutable std::shared_ptr<BeatAudioReaderBase> reader;
    // The loaded track's object, held; opaque to the audio side.
    mutable vey::refptr<vey::refcounted> trackData;
    // In: the track's beat grid, read from the track data by the poster. Out: the grid the
    // reader held before.
    mutable vey::refptr<BeatGrid> beatGrid;
    mutable bool swapped = false;
    // Out: the reader the audio side plays from now on. The control side holds its own reference
    // to it (pre-buffer requests, the stretcher's reports), since the audio side replaces its own
    // on every load and unload.
    mutable std::shared_ptr<BeatAudioReaderBase> loaded;
    // Out: the grid the audio side reads that reader through, handed over with it: the control
    // side computes its pre-buffer frames through this one, never the reader's own, which the
    // audio side replaces on a grid update.
    mutable vey::refptr<BeatGrid> loadedGrid;
};
struct UnLoad : Load
{
};
} // namespace TrackDeckEvents
