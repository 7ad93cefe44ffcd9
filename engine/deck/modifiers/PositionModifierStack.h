#pragma once

#include "engine/deck/events/DeckEvents.h"
#include "engine/deck/modifiers/BeatQuantizer.h"

#include "core/refcount/Refcounted.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

class BeatAudioReaderBase;
class BeatGrid;
class BeatGridModifier;
class CueModifier;
class InstantDoubleModifier;
class JumpModifier;
class LoopModifier;
class LoopRollModifier;
class MuteFadeOutModifier;
class MuteGuard;
class PlayStateGuard;
class PlaybackModifier;
class PositionModifierBase;
class QuickCueModifier;
class RampDownModifier;
class ScratchModifier;
class SeekModifier;
class SlicerModifier;
class SlipModeModifier;
class SyncModifier;
class TimeStretchingModifier;

// A deck's play position in beats and the sixteen modifiers that move it once per output
// frame, with the deck's event bus. Jumps go through the stack, so every modifier that cares
// hears of them in one place. Stepped on the audio thread; its idle step runs on the main
// thread. Counted, so it dies on the collector thread.
class PositionModifierStack : public vey::refcounted
{
public:
    static constexpr int ModifierCount = 16;

    PositionModifierStack(int32_t deckIndex, int32_t deckCount);
    ~PositionModifierStack() override;

    // One output frame.
    void step() { (this->*m_step)(); }
    // Up to `frames` output frames, each position into `positions`; returns how many. The first
    // is stepped in full; the others at once when only the playback speed moves the deck (no
    // modifier has anything to do at those positions), else one frame only, so that the caller
    // reads each frame before the next is stepped, as frame by frame.
    int stepRun(double* positions, int frames);
    void stepModifiers();
    void stepIdle() {}
    bool isRunning() const { return m_step == &PositionModifierStack::stepModifiers; }
    // The idle pass: modifiers' idle steps, end of track, slip end and the published position.
    void idle();

    void notifyJump(const double& delta, const PositionModifierBase& source);
    void moveBy(double& delta, const PositionModifierBase& source);
    void jumpBy(double& delta, const PositionModifierBase& source);
    void setBeatGrid(vey::refptr<BeatGrid> grid);
    void updatePlayableRange();
    void replaceReader(const std::shared_ptr<BeatAudioReaderBase>& reader);
    void setSampleRate(double rate);

    void onStart(const StackEvents::Start& event);
    void onStop(const StackEvents::Stop&);
    // Control side, once the audio side has taken the load or unload.
    void onLoaded(const TrackDeckEvents::Load& event);
    void onUnloaded(const TrackDeckEvents::UnLoad& event);
    // Control side, once the audio side has installed a grid update (null: the default grid).
    void handOverGrid(const vey::refptr<BeatGrid>& grid);
    // Control side: pre-buffers through the reader and the grid handed over last.
    void preBufferAt(int purpose, double beat) const;

    double position() const { return m_position; }
    // The control side's copies (the idle pass, the platters): the audio side moves the
    // positions frame by frame and publishes them after each step and jump.
    double sharedPosition() const { return m_sharedPosition.load(std::memory_order_relaxed); }
    double sharedSlipPosition() const { return m_sharedSlipPosition.load(std::memory_order_relaxed); }
    // Audio side: after the positions moved outside a step (events in a stopped deck's block).
    void publishPositions();
    // The tempo of the grid the audio side plays by, for the idle pass (the platters); the
    // grid itself is the audio side's, replaced by its load and grid-update handlers.
    double sharedGridBpm() const { return m_sharedGridBpm.load(std::memory_order_relaxed); }
    double& positionRef() { return m_position; }
    double sampleRate() const { return m_sampleRate; }
    // The audio side's reader, replaced by its load and unload handlers.
    const std::shared_ptr<BeatAudioReaderBase>& reader() const { return m_reader; }
    // The control side's reference to the reader the last load handed over (none before one).
    const std::shared_ptr<BeatAudioReaderBase>& idleReader() const { return m_idleReader; }
    // The control side's reference to the grid the audio side reads that reader through.
    const vey::refptr<BeatGrid>& idleGrid() const { return m_idleGrid; }
    const vey::refptr<BeatGrid>& beatGrid() const { return m_beatGrid; }
    const vey::refptr<BeatGrid>& defaultBeatGrid() const { return m_defaultBeatGrid; }
    EventManager& events() const { return *m_events; }
    BeatQuantizer& quantizer() { return m_quantizer; }
    std::pair<double, double> playableRange() const { return m_playableRange; }
    double clampToPlayableRange(double target) const
    {
        return target > m_playableRange.second ? m_playableRange.second
                                               : std::max(target, m_playableRange.first);
    }
    int32_t deckIndex() const { return m_deckIndex; }
    bool reachedEnd() const { return m_reachedEnd.load(std::memory_order_relaxed); }
    void clearReachedEnd() { m_reachedEnd.store(false, std::memory_order_relaxed); }
    PositionModifierBase& modifier(int index) const { return *m_modifiers[size_t(index)]; }

    MuteFadeOutModifier& muteFadeOutModifier() const { return *m_muteFadeOut; }
    BeatGridModifier& beatGridModifier() const { return *m_beatGridModifier; }
    JumpModifier& jumpModifier() const { return *m_jump; }
    PlaybackModifier& playbackModifier() const { return *m_playback; }
    SlipModeModifier& slipModeModifier() const { return *m_slipMode; }
    QuickCueModifier& quickCueModifier() const { return *m_quickCue; }
    SlicerModifier& slicerModifier() const { return *m_slicer; }
    LoopRollModifier& loopRollModifier() const { return *m_loopRoll; }
    LoopModifier& loopModifier() const { return *m_loop; }
    CueModifier& cueModifier() const { return *m_cue; }
    SyncModifier& syncModifier() const { return *m_sync; }
    ScratchModifier& scratchModifier() const { return *m_scratch; }
    SeekModifier& seekModifier() const { return *m_seek; }
    TimeStretchingModifier& timeStretchingModifier() const { return *m_timeStretching; }
    RampDownModifier& rampDownModifier() const { return *m_rampDown; }
    InstantDoubleModifier& instantDoubleModifier() const { return *m_instantDouble; }
    MuteGuard& muteGuard() const { return *m_muteGuard; }
    PlayStateGuard& playStateGuard() const { return *m_playStateGuard; }

private:
    template <class T, class... Args> T* build(int index, Args&&... args);

    void (PositionModifierStack::*m_step)() = &PositionModifierStack::stepIdle;
    std::vector<PositionModifierBase*> m_modifiers;
    // The modifiers whose frame steps do anything, in stepping order.
    std::vector<PositionModifierBase*> m_stepped;
    double m_position = 0.0;
    std::atomic<double> m_sharedPosition{0.0};
    std::atomic<double> m_sharedSlipPosition{0.0};
    // What the idle pass needs of the reader and the grid, published with the positions.
    std::atomic<double> m_sharedGridBpm{0.0};
    std::atomic<bool> m_sharedOwnGrid{false};
    std::atomic<bool> m_sharedAtEnd{false};
    std::atomic<bool> m_sharedSlipAtEnd{false};
    void publishGrid();
    double m_publishedPosition = 0.0;
    double m_sampleRate = 0.0;
    std::shared_ptr<BeatAudioReaderBase> m_reader;
    std::shared_ptr<BeatAudioReaderBase> m_idleReader;
    vey::refptr<BeatGrid> m_idleGrid;
    vey::refptr<BeatGrid> m_beatGrid;
    vey::refptr<BeatGrid> m_defaultBeatGrid;
    MuteFadeOutModifier* m_muteFadeOut = nullptr;
    BeatGridModifier* m_beatGridModifier = nullptr;
    JumpModifier* m_jump = nullptr;
    PlaybackModifier* m_playback = nullptr;
    SlipModeModifier* m_slipMode = nullptr;
    QuickCueModifier* m_quickCue = nullptr;
    SlicerModifier* m_slicer = nullptr;
    LoopRollModifier* m_loopRoll = nullptr;
    LoopModifier* m_loop = nullptr;
    CueModifier* m_cue = nullptr;
    SyncModifier* m_sync = nullptr;
    ScratchModifier* m_scratch = nullptr;
    SeekModifier* m_seek = nullptr;
    TimeStretchingModifier* m_timeStretching = nullptr;
    RampDownModifier* m_rampDown = nullptr;
    InstantDoubleModifier* m_instantDouble = nullptr;
    std::unique_ptr<EventManager> m_events;
    BeatQuantizer m_quantizer;
    // Kept by the idle pass, cleared by a start on the audio side.
    std::atomic<bool> m_reachedEnd{false};
    std::atomic<bool> m_slipReachedEnd{false};
    // Set by every jump on the audio thread: the idle pass reports the landing position even
    // when it equals the published one, so that a jump onto the cue point is seen there.
    std::atomic<bool> m_jumpedSincePublished{false};
    std::pair<double, double> m_playableRange{0.0, 0.0};
    const int32_t m_deckIndex;
    std::unique_ptr<MuteGuard> m_muteGuard;
    std::unique_ptr<PlayStateGuard> m_playStateGuard;
};
