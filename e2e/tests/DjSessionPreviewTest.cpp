// The browser's preview, as a DJ uses it between two mixes: a row's button plays its track in
// the headphones while the room hears only the decks.
#include "e2e/tests/DjSession.h"

using namespace std::chrono;
using namespace session;

namespace {

double decibels(double gain)
{
    return 20.0 * std::log10(std::max(gain, 1e-9));
}

// The preview's way back to silence, however the case ends.
struct PreviewStopper
{
    std::function<void()> stop;
    ~PreviewStopper() { stop(); }
};

} // namespace

// The row's button lights and a line runs under the row while the headphones hear the track's
// tone; the main output stays silent; a second tap stops it and the headphones fall silent.
TEST_F(DjSession, APreviewButtonPlaysTheRowsTrackInTheHeadphonesOnly)
{
    ASSERT_TRUE(g_session->cueError.isEmpty())
        << "the cue output cannot be recorded: " << str(g_session->cueError);
    Recording& cue = cueRecording();
    ASSERT_TRUE(browseLibrary());
    QString row = trackRow(sunrise().title);
    if (row.isEmpty()) {
        ASSERT_TRUE(search(sunrise().title.section(QLatin1Char(' '), 0, 0)));
        row = trackRow(sunrise().title);
    }
    ASSERT_FALSE(row.isEmpty()) << "the browser lists no \"" << str(sunrise().title) << "\"";
    const QString index = row.mid(int(qstrlen("track")));
    const QString button = QStringLiteral("trackPreview") + index;
    const QString line = QStringLiteral("trackPreviewProgress") + index;
    const PreviewStopper stopper{[&] {
        setState(QStringLiteral("/Client/Librarian/Preview/PreviewTrackPath"), QStringLiteral("string"),
                 QStringLiteral("\"\""));
        closeBrowser();
    }};
    const auto flag = [&](const char* name) {
        return probe().find(button, {QLatin1String(name)}).properties.value(QLatin1String(name)).toBool();
    };
    const auto previewing = [&] { return flag("playing"); };
    ASSERT_TRUE(flag("available")) << "the preview button is struck through: the player offers no preview";
    EXPECT_FALSE(shown(line));

    const auto cueSound = [&] {
        const int64_t from = cue.frames() + g_session->latency + Second / 5;
        EXPECT_TRUE(cue.waitFor(from, Second, seconds(15))) << "the cue recording does not go on";
        return cue.read(from, Second);
    };
    ASSERT_TRUE(tap(button));
    ASSERT_TRUE(waitUntil([&] { return previewing() && shown(line); }, seconds(3)))
        << "the button does not light, or no line runs under the row";
    EXPECT_EQ(str(stateText(QStringLiteral("/Client/Librarian/Preview/PreviewTrackPath"))),
              str(rowText(row, QStringLiteral("path"))))
        << "the preview plays another file than the row's";
    const Stereo heard = cueSound();
    const Tone tone = strongestTone(heard.left, sunrise().toneHz * 0.9, sunrise().toneHz * 1.1, SampleRate);
    EXPECT_NEAR(tone.hz, sunrise().toneHz, 2.0) << "the headphones do not hear the previewed track's tone";
    EXPECT_GT(decibels(rms(heard)), -40.0) << "the preview is barely heard in the headphones";
    EXPECT_LT(decibels(rms(listen(now() + g_session->latency + Second / 5, 1.0))), -60.0)
        << "the preview is heard in the room";

    ASSERT_TRUE(tap(button));
    ASSERT_TRUE(waitUntil([&] { return !previewing() && !shown(line); }, seconds(3)))
        << "a second tap leaves the preview on";
    EXPECT_LT(decibels(rms(cueSound())), -60.0) << "the headphones still hear the preview";
}
