// Dropouts: every gap a DJ hears in the output is one the player noticed, counted and shows.
#include "e2e/tests/DjSession.h"

#include <algorithm>

using namespace std::chrono;
using namespace session;

namespace {

// While a deck plays, the runs of exact zeros in the recording are gaps. The player is held
// still twice on the way, as a busy machine holds it, so that there are gaps to hear; the
// player's totals on the debug tab grow by at least as many as the stalls it was given made
// (it may count more: a late block the ring still covered, a gap outside the recorded
// stretch). A sound server starved by other builds drops out on its own, the player running
// on time; those gaps are printed, not judged: the device has no sound server between it and
// its output.
TEST_F(DjSession, EveryStallHeardWhileADeckPlaysIsCountedOnTheDebugTab)
{
    ASSERT_TRUE(loadFromLibrary(1, sunrise()));
    const GapTotals before = debugTab();
    ASSERT_TRUE(before.read);
    closeDebugTab();

    const int64_t start = playAndHear(1);
    ASSERT_GE(start, 0);
    std::vector<int64_t> stalls;
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(recording().waitFor(start, i * 2 * Second, seconds(10)));
        stalls.push_back(recording().frames());
        ASSERT_TRUE(g_session->run.freezePlayer(milliseconds(60))) << "the player's process is not found";
    }
    const int64_t heardFrom = start + Second / 5;
    const Stereo sound = listen(heardFrom, 6.0);
    pauseAndWait(1);
    // A millisecond and a half of exact zeros is no wave of the track's.
    const std::vector<Gap> gaps = silentRuns(sound, 64);
    double longest = 0.0;
    for (const Gap& gap : gaps)
        longest = std::max(longest, 1000.0 * double(gap.frames) / Second);
    std::printf("dropouts: %zu gap(s) in 6 s of deck 1, the longest %.1f ms\n", gaps.size(), longest);
    // A stall is heard from about where the recording had got to when it began (what the
    // output still held plays first) until the player has caught up.
    int stallsHeard = 0;
    for (const int64_t stall : stalls) {
        const bool heard = std::any_of(gaps.begin(), gaps.end(), [&](const Gap& gap) {
            const int64_t at = heardFrom + gap.start;
            return at >= stall - Second / 10 && at <= stall + Second / 2;
        });
        stallsHeard += heard ? 1 : 0;
    }
    for (const Gap& gap : gaps)
        std::printf("dropouts:   at %.3f s, %.1f ms\n", double(heardFrom + gap.start - start) / Second,
                    1000.0 * double(gap.frames) / Second);
    EXPECT_GE(stallsHeard, 1) << "holding the player still for 60 ms is not heard";

    const GapTotals after = debugTab(before.all() + stallsHeard);
    ASSERT_TRUE(after.read);
    std::printf("dropouts: the player counted %d device xrun(s), %d late block(s), %d dry read(s); last: %s\n",
                after.xruns - before.xruns, after.lateBlocks - before.lateBlocks, after.readerDry - before.readerDry,
                qPrintable(after.last));
    EXPECT_GE(after.all() - before.all(), stallsHeard)
        << stallsHeard << " stall(s) heard, " << gaps.size() << " gap(s) in all (the longest " << longest << " ms), counted: " << after.xruns - before.xruns
        << " device xrun(s), " << after.lateBlocks - before.lateBlocks << " late block(s), "
        << after.readerDry - before.readerDry << " dry read(s); last: \"" << str(after.last) << "\"";
    if (after.all() > before.all()) {
        EXPECT_NE(after.last, before.last) << "the tab shows the last gap";
    }
    closeDebugTab();
}

} // namespace
