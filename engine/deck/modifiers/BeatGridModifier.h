#pragma once

#include "engine/deck/modifiers/OtherStackListener.h"
#include "engine/deck/modifiers/PositionModifierBase.h"

// Keeps the audio side consistent with the track's beat grid: announces the tempo of the grid
// segment under the play position, installs replaced grids (of this deck or of a deck it
// listens to) keeping the same audio under the play head, answers anchor edits with the play
// position and turns the quantizer on once the track is analysed.
class BeatGridModifier : public PositionModifierBase, public OtherStackListener
{
public:
    BeatGridModifier(PositionModifierStack& stack, int32_t deckCount);
    ~BeatGridModifier() override;

    void process(double& position) override;
    bool passesRun(double low, double high) const override
    {
        return m_segmentTest == &BeatGridModifier::never || (!outside(low) && !outside(high));
    }
    void reset() override;

    void listenAudioSide(EventManager& other) override;
    void unlistenAudioSide(EventManager& other) override;
    void listenControl(EventManager& other) override;
    void unlistenControl(EventManager& other) override;

    // Re-reads the segment around the position and announces its tempo.
    void updateTempoSegment(double position);

    void onBeatGridUpdated(const BeatGridEvents::BeatGridUpdated& event);
    // Control side, after the audio side took the update: hands its grid to the stack's control
    // side when the audio side installed it.
    void onBeatGridInstalled(const BeatGridEvents::BeatGridUpdated& event);
    void onInsertAnchor(const BeatGridEvents::InsertAnchorAtPlayPosition& event);
    void onDeleteAnchor(const BeatGridEvents::DeleteAnchorAtPlayPosition& event);
    void onAnalyzed(const BeatGridEvents::Analyzed&);

    double segmentStart() const { return m_segmentStart; }
    double segmentEnd() const { return m_segmentEnd; }

private:
    // The update is this deck's own, or one of a deck holding the same track that is no load.
    bool installs(const BeatGridEvents::BeatGridUpdated& event) const;
    bool never(double) const { return false; }
    bool outside(double x) const { return x <= m_segmentStart || x >= m_segmentEnd; }
    void answerAnchorEdit(const Acceptable& request, double& position) const;

    bool (BeatGridModifier::*m_segmentTest)(double) const = &BeatGridModifier::never;
    double m_segmentStart;
    double m_segmentEnd;
    vey::refptr<BeatGrid> m_grid;
};
