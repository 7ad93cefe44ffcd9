// Dropouts: every gap a DJ hears in the output is one the player noticed, counted and shows.
#include "e2e/tests/DjSession.h"

using namespace std::chrono;
using namespace session;

namespace {

// While a deck plays, the runs of exact zeros in the recording are gaps; the player's totals
// on the debug tab grow by at least as many (it may count more: a late block the ring still
// covered, a gap outside the recorded stretch). The player is held still twice on the way, as
// a busy machine holds it, so that there are gaps to hear.
TEST_F(DjSession, EveryGapHeardWhileADeckPlaysIsCountedOnTheDebugTab)
{
    ASSERT_TRUE(loadFromLibrary(1, sunrise()));
    const GapTotals before = debugTab();
    ASSERT_TRUE(before.read);
    closeDebugTab();

    const int64_t start = playAndHear(1);
    ASSERT_GE(start, 0);
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(recording().waitFor(start, i * 2 * Second, seconds(10)));
        ASSERT_TRUE(g_session->run.freezePlayer(milliseconds(60))) << "the player's process is not found";
    }
    const Stereo sound = listen(start + Second / 5, 6.0);
    pauseAndWait(1);
    // A millisecond and a half of exact zeros is no wave of the track's.
    const std::vector<Gap> gaps = silentRuns(sound, 64);
    double longest = 0.0;
    for (const Gap& gap : gaps)
        longest = std::max(longest, 1000.0 * double(gap.frames) / Second);
    std::printf("dropouts: %zu gap(s) in 6 s of deck 1, the longest %.1f ms\n", gaps.size(), longest);
    EXPECT_GE(gaps.size(), 1u) << "holding the player still for 60 ms is not heard";

    const GapTotals after = debugTab(before.all() + int(gaps.size()));
    ASSERT_TRUE(after.read);
    std::printf("dropouts: the player counted %d device xrun(s), %d late block(s), %d dry read(s); last: %s\n",
                after.xruns - before.xruns, after.lateBlocks - before.lateBlocks, after.readerDry - before.readerDry,
                qPrintable(after.last));
    EXPECT_GE(after.all() - before.all(), int(gaps.size()))
        << gaps.size() << " gap(s) heard (the longest " << longest << " ms), counted: " << after.xruns - before.xruns
        << " device xrun(s), " << after.lateBlocks - before.lateBlocks << " late block(s), "
        << after.readerDry - before.readerDry << " dry read(s); last: \"" << str(after.last) << "\"";
    if (after.all() > before.all()) {
        EXPECT_NE(after.last, before.last) << "the tab shows the last gap";
    }
    closeDebugTab();
}

} // namespace
