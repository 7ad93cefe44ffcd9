// A deck plays whatever becomes of its track's analysis, and says why it has none.

#include "engine/tests/EngineRig.h"

#include <engine/audiofile/BeatGrid.h>
#include <engine/deck/controls/PlayCueControl.h>
#include <engine/deck/controls/PlayPauseCueStutterMachine.h>
#include <engine/deck/controls/PropertyAccess.h>
#include <engine/deck/track/TrackDeckControl.h>

#include <gtest/gtest.h>

using namespace deckprops;
namespace M = PlayPauseCueStutterMachine;

namespace {

struct AnalysisRig : enginetest::EngineRig
{
    AnalysisRig() : EngineRig(Setup{})
    {
        factory->analysedTracks = false;
        engine->setReady(true);
    }

    QString analysisState() { return displayText(at("/Engine/Deck1/Track/AnalysisState")); }
    int machineState() { return track(0).playCueControl().machine().activeState(); }
    decktest::TestTrackData& trackData()
    {
        return *factory->track(text(at("/Engine/Deck1/Track/TrackName")));
    }
    // Play as the screen's button presses it.
    void pressPlay() { setOn(at("/Engine/Deck1/Play"), true); }
};

} // namespace

TEST(DeckAnalysisState, ADeckPlaysItsTrackWhileAnalysisRunsFailsOrCannotRun)
{
    struct Case
    {
        const char* name;
        int failure; // -1: the analysis is still running
        const char* state;
        int machine;
    };
    const Case cases[] = {
        {"analysis still running", -1, "Analyzing", M::AnalyzingId},
        {"no analyser can run", ITrackData::AnalyzerMissing, "No Analyzer", M::PausedId},
        {"the analyser failed", ITrackData::AnalyzerFailed, "Analysis Failed", M::PausedId},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisRig rig;
        EXPECT_EQ(rig.analysisState(), "No Track");
        ASSERT_TRUE(rig.load(0));
        EXPECT_EQ(rig.analysisState(), "Analyzing");
        if (c.failure >= 0)
            rig.trackData().failAnalysis(c.failure);
        EXPECT_EQ(rig.analysisState(), c.state);
        EXPECT_EQ(rig.machineState(), c.machine);

        rig.pressPlay();
        EXPECT_EQ(rig.machineState(), M::PlayingId);
        EXPECT_TRUE(isOn(rig.at("/Engine/Deck1/PlayState")));
        // The play event reaches the deck's audio side with the next blocks.
        EXPECT_TRUE(qm25test::waitUntil([&] {
            rig.block();
            rig.engine->idle();
            return rig.track(0).playCueControl().isPlaying();
        })) << "the deck plays the track unanalysed";
        EXPECT_EQ(rig.analysisState(), c.state);
    }
}

// An analysed track says nothing, unless its analysis found no beat: then it has no tempo of
// its own, and says so (the screen shows no failure and no tempo for it).
TEST(DeckAnalysisState, AnAnalysedTrackSaysWhetherItHasABeatAndAnUnloadedDeckHasNoTrack)
{
    struct Case
    {
        const char* name;
        bool beatFound;
        const char* state;
    };
    for (const Case& c : {Case{"a beat found", true, "Analyzed"}, Case{"no beat found", false, "No Beat Found"}}) {
        SCOPED_TRACE(c.name);
        AnalysisRig rig;
        ASSERT_TRUE(rig.load(0));
        // The analyser's grid replaces the one the deck laid at the load; without a beat it is
        // flagged as no grid of the track's own.
        const BeatAnchorCollection::Anchors anchors{BeatAnchor{0.0, 0, 100, 0},
                                                    BeatAnchor{100 * 22050.0, 100, 0, 0}};
        auto grid = vey::makeRefcounted<BeatGrid>(anchors, 44100.0, 100 * 22050.0);
        grid->valid = c.beatFound;
        rig.trackData().setBeatGrid(grid, true);
        rig.trackData().analysed = true;
        rig.trackData().analysing = false;
        emit rig.trackData().detectionFinished(c.beatFound ? 120.0 : 0.0);
        EXPECT_EQ(rig.analysisState(), c.state);
        EXPECT_NE(rig.machineState(), M::AnalyzingId);
        EXPECT_TRUE(isOn(rig.at("/Engine/Deck1/Track/SongAnalyzed")));

        // Loaded again, the stored analysis says the same.
        setOn(rig.at("/Engine/Deck1/Track/Unload"), true);
        ASSERT_TRUE(qm25test::waitUntil([&] {
            rig.engine->idle();
            return !isOn(rig.at("/Engine/Deck1/Track/SongLoaded"));
        }));
        EXPECT_EQ(rig.analysisState(), "No Track");
        ASSERT_TRUE(rig.load(0));
        EXPECT_EQ(rig.analysisState(), c.state);
    }
}
