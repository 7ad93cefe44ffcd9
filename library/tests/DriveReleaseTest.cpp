// The forced release of a drive: what each blocker bit stops.
#include "library/tests/JobTestSupport.h"
#include "core/tests/StateTreeTestSupport.h"

#include "library/jobs/DriveRelease.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "translators/MappingTranslators.h"
#include "translators/TwoStateTranslator.h"

#include <gtest/gtest.h>

namespace {

// A state map with four decks, a recorder and an analyzer is all that a release acts on here. What
// was released shows as a trigger that has been switched on, and on() reads it back.
class DriveReleaseTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { registerMappingTranslators(); }

    void SetUp() override
    {
        // The map is built anew on each call, which lets a test call SetUp() again to start from
        // triggers that are off.
        map = statetreetest::makeMap();
        // Only deck 1 plays from /media/USB. The others try a drive whose name merely begins the
        // same, an empty deck and a path in another letter case.
        const char* tracks[] = {"/media/USB/Music/a.mp3", "/media/USB2/b.mp3", "", "/media/usb/c.mp3"};
        for (int deck = 1; deck <= 4; ++deck) {
            map->createProperty(QStringLiteral("/Engine/Deck%1/Track/TrackName").arg(deck),
                                StateValue::makeStringValue(tracks[deck - 1]), true);
            map->createProperty(QStringLiteral("/Engine/Deck%1/Unload").arg(deck),
                                StateValue::makeActionTriggerValue("-", "+"), true);
        }
        for (const char* path : {"/Engine/Mixer/Recorder/Abort", "/Client/Librarian/Analyzer/StopAnalysis"})
            map->createProperty(QString::fromLatin1(path), StateValue::makeActionTriggerValue("-", "+"),
                                true);
    }

    bool on(const QString& path) const
    {
        auto translator = translatorCast<TwoStateTranslator>(map->findProperty(path));
        // A missing property reads as false, the same as a trigger that was not fired.
        return translator && translator->state();
    }
    std::vector<bool> unloaded() const
    {
        std::vector<bool> decks;
        for (int deck = 1; deck <= 4; ++deck)
            decks.push_back(on(QStringLiteral("/Engine/Deck%1/Unload").arg(deck)));
        return decks;
    }

    vey::refptr<TesselStateMap> map;
};

} // namespace

TEST_F(DriveReleaseTest, EachBlockerIsReleased)
{
    struct Case
    {
        int blockers;
        std::vector<bool> unloaded;
        bool recorderAborted;
        bool analysisStopped;
    };
    // The first case sets two bits at once, so a single release has to act on both and still leave
    // the analysis alone.
    for (const Case& c :
         {Case{EjectionBlocker::BLOCKED_BY_LOADED | EjectionBlocker::BLOCKED_BY_RECORDING,
               {true, false, false, false},
               true,
               false},
          Case{EjectionBlocker::BLOCKED_BY_ANALYZATION, {false, false, false, false}, false, true},
          Case{EjectionBlocker::NOT_BLOCKED, {false, false, false, false}, false, false}}) {
        // Triggers fired in the previous case would still be on, so each case gets a fresh map.
        SetUp();
        std::vector<long long> pauses;
        DriveRelease release;
        release.stateMap = map;
        release.drivePath = QStringLiteral("/media/USB");
        release.deckCount = 4;
        release.blockersOf = [&c](const QString&) { return c.blockers; };
        // The wait is recorded instead of slept through, which keeps the test quick and lets the
        // length be checked.
        release.pause = [&pauses](std::chrono::milliseconds wait) { pauses.push_back(wait.count()); };
        EXPECT_TRUE(release.release()) << c.blockers;
        EXPECT_EQ(unloaded(), c.unloaded) << c.blockers;
        EXPECT_EQ(on("/Engine/Mixer/Recorder/Abort"), c.recorderAborted) << c.blockers;
        EXPECT_EQ(on("/Client/Librarian/Analyzer/StopAnalysis"), c.analysisStopped) << c.blockers;
        // One pause of 1000 ms is expected in each case, even when nothing blocked the drive.
        EXPECT_EQ(pauses, std::vector<long long>{1000});
    }

    DriveRelease unknown;
    unknown.stateMap = map;
    EXPECT_FALSE(unknown.release()) << "no blocker source";
}

TEST(DriveRelease, PathsOnTheDrive)
{
    DriveRelease release;
    release.drivePath = QStringLiteral("/media/USB");
    EXPECT_TRUE(release.isOnDrive("/media/USB/a.mp3"));
    EXPECT_TRUE(release.isOnDrive("/media/USB"));
    // A matching beginning is not enough: /media/USB2 starts with /media/USB, but the next
    // character is not a separator.
    EXPECT_FALSE(release.isOnDrive("/media/USB2/a.mp3"));
    EXPECT_FALSE(release.isOnDrive("/media/usb/a.mp3"));
    EXPECT_FALSE(release.isOnDrive(""));
    // Every text starts with the empty text, so without a drive path the answer has to be a plain
    // no.
    release.drivePath.clear();
    EXPECT_FALSE(release.isOnDrive("/media/USB/a.mp3"));
}
