// A deck's track skip and CONTINUE on the real program: NEXT loads the list's next track onto
// the deck, and with CONTINUE on a track's end is followed by the next one, started.
#include "e2e/tests/DjSession.h"

using namespace std::chrono;
using namespace session;

namespace {

// The session's track of that title; null for a track a case brought in on its own.
const SessionTrack* sessionTrackTitled(const QString& title)
{
    static const std::vector<SessionTrack> tracks = [] {
        std::vector<SessionTrack> all = sessionTracks();
        all.push_back(stickTrack());
        return all;
    }();
    for (const SessionTrack& track : tracks)
        if (track.title == title)
            return &track;
    return nullptr;
}

// NEXT on a paused deck loads the track of the row after the one the deck holds, and leaves
// the deck paused.
TEST_F(DjSession, NextLoadsTheListsNextTrackOntoTheDeck)
{
    QString first, next;
    ASSERT_TRUE(loadFirstRow(1, &first, &next));
    const QString button = QStringLiteral("nextTrack1");
    ASSERT_TRUE(waitUntil([&] { return probe().find(button).enabled; }, seconds(5))) << "NEXT stays dark";
    ASSERT_TRUE(tap(button));
    EXPECT_TRUE(waitLoaded(1, next)) << "after NEXT on \"" << str(first) << "\"";
    EXPECT_FALSE(playing(1)) << "NEXT starts a paused deck";
}

// With CONTINUE on, a deck that plays to its track's end goes on with the list's next track:
// loaded, started, and heard.
TEST_F(DjSession, WithContinueOnATracksEndIsFollowedByTheNextTrack)
{
    ASSERT_TRUE(switchContinue(true));
    const auto off = atEnd([this] { EXPECT_TRUE(switchContinue(false)); });
    QString first, next;
    ASSERT_TRUE(loadFirstRow(1, &first, &next));
    ASSERT_GE(playAndHear(1), 0);
    // A tap near the end of the overview: a few seconds are left to play.
    ASSERT_EQ(str(probe().press(QStringLiteral("overviewSeek1"), {0.93, 0.5})), "");
    ASSERT_EQ(str(probe().release()), "");
    EXPECT_TRUE(waitLoaded(1, next, seconds(30))) << "after the end of \"" << str(first) << "\"";
    ASSERT_TRUE(waitUntil([&] { return playing(1); }, seconds(5)))
        << "\"" << str(next) << "\" is not started";
    const Stereo sound = listen(now() + Second / 2, 1.5);
    if (const SessionTrack* known = sessionTrackTitled(next))
        expectTone(sound, known->toneHz, known->toneHz, "the next track");
    else
        EXPECT_GT(rms(sound), 0.01) << "\"" << str(next) << "\" is not heard";
    pauseAndWait(1);
}

} // namespace
