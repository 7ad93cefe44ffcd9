#pragma once

#include "engine/deck/events/DeckEvents.h"
#include "engine/deck/modifiers/DeferredJumpAspect.h"
#include "engine/deck/modifiers/PlaybackModifier.h"
#include "engine/deck/modifiers/PositionModifierBase.h"

// The main cue on the audio side: answers where a cue would be set, jumps to the cue point
// (after the fade-out of a deck that is stopping, so the jump is not heard) and plays stutters.
class CueModifier : public PositionModifierBase
{
public:
    static constexpr int CuePreBufferPurpose = 3;

    explicit CueModifier(PositionModifierStack& stack);
    ~CueModifier() override;

    void process(double&) override {}
    bool passesRun(double, double) const override { return true; }
    bool stepsFrames() const override { return false; }
    void reset() override;

    double cuePosition() const { return m_cuePosition; }
    bool isCueJumpPending() const { return m_cueJumpPending; }

    void onRequestCue(const CueEvents::RequestCue& event);
    void onTriggerCue(const CueEvents::TriggerCue& event);
    void onPlayStutter(const CueEvents::PlayStutter& event);
    void onMuteFadeOutStop(const MuteFadeOutEvents::Stop&);
    void onPlayStateChanged(const PlaybackEvents::PlayStateChanged& event);

private:
    void jumpTo(double beat);

    double m_cuePosition = 0.0;
    bool m_cueJumpPending = false;
    bool m_playing = false;
    bool m_fadeOutRunning = false;
};

// Quick cues (hot cues) on the audio side: answers where one would be set, jumps to one (on a
// playing deck keeping the beat phase), previews one while it is held on a stopped deck and,
// once released and faded out, returns to where the preview began.
class QuickCueModifier : public PlaybackModifier, public DeferredJumpAspect
{
public:
    explicit QuickCueModifier(PositionModifierStack& stack);
    ~QuickCueModifier() override;

    void process(double& position) override;
    bool passesRun(double, double) const override { return !isPending() && !m_previewing && !m_quickCueHeld; }
    void reset() override;
    void onPlay(const PlaybackEvents::Play& event) override;
    void onMuteFadeOutStop(const MuteFadeOutEvents::Stop& event) override;
    void updateSpeed() override;
    bool mayJumpNow(const Event&) override { return !m_previewing; }

    bool isPreviewing() const { return m_previewing; }
    bool isQuickCueHeld() const { return m_quickCueHeld; }
    bool isReturnPending() const { return m_returnPending; }
    double returnPosition() const { return m_returnPosition; }

    void onQuickCuePlayStateChanged(const PlaybackEvents::PlayStateChanged& event);
    void onQuickCueRequest(const CueEvents::RequestQuickCue& event);
    void onQuickCueTrigger(const CueEvents::TriggerQuickCue& event);
    void onQuickCueRelease(const CueEvents::ReleaseQuickCue& event);

private:
    void setPreviewing(bool value);

    bool m_previewing = false;
    bool m_quickCueHeld = false;
    bool m_returnPending = false;
    double m_returnPosition = 0.0;
};
