// The decks' waveforms and the tempo fader's reset, seen on the screen and heard.
#include "e2e/tests/DjSession.h"

#include <QElapsedTimer>
#include <QImage>
#include <QThread>

using namespace std::chrono;
using namespace session;

namespace {

// The screen as the player draws it now; a null image when the grab fails.
QImage screenshot(const QString& name)
{
    const QString path = g_session->run.folder() + QLatin1Char('/') + name + QLatin1String(".png");
    if (!g_session->run.probe().grab(path))
        return {};
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// The part of a shot inside an item's rectangle, a few pixels in from its edges.
QImage cut(const QImage& shot, const QRectF& rect)
{
    return shot.copy(rect.toRect().adjusted(2, 2, -2, -2));
}

// The share of pixels that differ between two equal-sized pictures.
double changed(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 0.0;
    int64_t differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (std::abs(qGray(p[x]) - qGray(q[x])) > 24)
                ++differing;
        }
    }
    return double(differing) / (double(a.width()) * a.height());
}

// The share of pixels in the waveform's blues: the wave itself, not the grey beat lines or the
// markers drawn over it.
double wave(const QImage& picture)
{
    int64_t blue = 0;
    for (int y = 0; y < picture.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (qBlue(p[x]) - qRed(p[x]) > 48 && qBlue(p[x]) - qGreen(p[x]) > 16)
                ++blue;
        }
    }
    return picture.isNull() ? 0.0 : double(blue) / (double(picture.width()) * picture.height());
}

// A strip of the waveform around its play position, as wide as a few beats at any zoom.
QRectF aroundPlayPosition(const QRectF& waveform)
{
    return QRectF(waveform.center().x() - waveform.width() / 4, waveform.top(), waveform.width() / 2,
                  waveform.height());
}

// The waveform shows the loaded track and stands still while the deck is paused; once it
// plays, the track moves under the play position.
TEST_F(DjSession, WaveformMovesWhileTheDeckPlays)
{
    ASSERT_TRUE(loadFromLibrary(1, sunrise()));
    ASSERT_TRUE(waitAnalysed(1));
    const ScreenItem waveform = probe().find(QStringLiteral("waveform1"));
    ASSERT_TRUE(waveform.visible) << "deck 1 shows no waveform";
    ASSERT_GT(waveform.rect.width(), 100);
    ASSERT_GT(waveform.rect.height(), 40);
    const QRectF strip = aroundPlayPosition(waveform.rect);

    // The wave of a freshly loaded track fills in as it is read; the paused picture is the one
    // that no longer changes.
    const QImage first = screenshot(QStringLiteral("paused"));
    ASSERT_FALSE(first.isNull()) << "the probe cannot grab the screen";
    QImage paused = cut(first, strip);
    QImage again;
    EXPECT_TRUE(waitUntil(
        [&] {
            again = cut(screenshot(QStringLiteral("paused-again")), strip);
            const bool still = changed(paused, again) < 0.002;
            paused = again;
            return still;
        },
        seconds(10)))
        << "the waveform of a paused deck keeps changing";
    EXPECT_GT(wave(paused), 0.05) << "the waveform around the play position is empty";
    const QImage overview = cut(first, probe().find(QStringLiteral("overview1")).rect);
    EXPECT_GT(wave(overview), 0.05) << "the overview shows no waveform";

    ASSERT_GE(playAndHear(1), 0);
    double share = 0.0;
    EXPECT_TRUE(waitUntil(
        [&] {
            share = changed(paused, cut(screenshot(QStringLiteral("playing")), strip));
            return share > 0.05;
        },
        seconds(5)))
        << "the waveform around the play position does not move while deck 1 plays (" << share * 100
        << " % of its pixels changed)";
    pauseAndWait(1);
}

// Waits for the screen to settle (a second in which no frame is asked for: the last touch's
// transitions and a waveform filling in end well within the deadline), then watches it for three
// seconds, about 180 frames at 60 Hz: nothing may be asked for, nor drawn, in that time.
void expectNoFrameWhileIdle(ProbeClient& screen)
{
    ProbeClient::Frames before = screen.frames();
    ASSERT_GE(before.synchronised, 0) << "the probe cannot count frames";
    bool settled = false;
    QElapsedTimer timer;
    timer.start();
    while (!settled && timer.elapsed() < 30000) {
        QThread::msleep(1000);
        const ProbeClient::Frames after = screen.frames();
        settled = after.synchronised == before.synchronised;
        before = after;
    }
    ASSERT_TRUE(settled) << "the screen keeps asking for frames with nothing changing";
    // The interval is what is measured here.
    QThread::msleep(3000);
    const ProbeClient::Frames after = screen.frames();
    EXPECT_EQ(after.synchronised - before.synchronised, 0) << "frames asked for while nothing changed";
    EXPECT_EQ(after.swapped - before.swapped, 0) << "frames drawn while nothing changed";
}

// With a track loaded on a deck that played and paused, and nothing touched, the screen
// settles and then draws no frame at all: nothing animates while nothing changes, and the
// waveforms drew once.
TEST_F(DjSession, IdleScreenDrawsNoFrame)
{
    ASSERT_TRUE(loadFromLibrary(1, sunrise()));
    ASSERT_TRUE(waitAnalysed(1));
    // Played a little and paused again, as a deck waits between two mixes.
    ASSERT_GE(playAndHear(1), 0);
    pauseAndWait(1);
    expectNoFrameWhileIdle(probe());
}

// A player started on an empty library, whose browser (hidden behind the decks) still waits
// for rows: its screen rests too.
TEST_F(DjSession, IdleScreenOfAFreshPlayerDrawsNoFrame)
{
    PlayerRun fresh;
    ASSERT_TRUE(fresh.valid());
    QString error;
    ASSERT_TRUE(fresh.start(&error)) << str(error);
    expectNoFrameWhileIdle(fresh.probe());
    fresh.stop();
}

// A tap on the overview jumps there: the deck goes on from that point of the track, and the
// waveform shows the track there too.
TEST_F(DjSession, TapOnTheOverviewJumpsThere)
{
    ASSERT_TRUE(loadFromLibrary(1, sunrise()));
    ASSERT_TRUE(waitAnalysed(1));
    ASSERT_GE(playAndHear(1), 0);
    const double fraction = 0.75;
    const int64_t tapped = now();
    ASSERT_EQ(str(probe().press(QStringLiteral("overviewSeek1"), {fraction, 0.5})), "");
    ASSERT_EQ(str(probe().release()), "");
    const Stereo sound = listen(tapped + Second, 1.0);
    const double heard =
        positionAt(trackPositions(sound.right, SampleRate), tapped + Second, tapped + Second);
    // The jump lands on a beat near the tapped point, and the deck plays on for the time the
    // tap took to reach it.
    EXPECT_NEAR(heard, fraction * sunrise().seconds, 2.0)
        << "deck 1 plays at " << heard << " s of " << sunrise().seconds << " s after the tap";
    const ScreenItem waveform = probe().find(QStringLiteral("waveform1"));
    const QImage there = cut(screenshot(QStringLiteral("after-jump")), aroundPlayPosition(waveform.rect));
    EXPECT_GT(wave(there), 0.05) << "the waveform is empty around the play position after the jump";
    pauseAndWait(1);
}

// A dragged tempo fader comes back to the track's own tempo, exactly, with the reset.
TEST_F(DjSession, TempoResetGivesTheTracksOwnTempo)
{
    ASSERT_TRUE(loadFromLibrary(1, sunrise()));
    ASSERT_TRUE(waitAnalysed(1));
    const auto tempo = [&] {
        return translatorField(deckPath(1, "CurrentBPM"), QStringLiteral("unnormalized")).toDouble();
    };
    const double own = tempo();
    ASSERT_TRUE(setTempoFader(1, 3.0));
    ASSERT_GE(playAndHear(1), 0);

    ASSERT_TRUE(tap(QStringLiteral("tempoReset1")));
    EXPECT_TRUE(
        waitUntil([&] { return text(QStringLiteral("tempoValue1")) == QLatin1String("0.00%"); }, seconds(2)))
        << "the tempo reads \"" << str(text(QStringLiteral("tempoValue1"))) << "\" after the reset";
    EXPECT_EQ(translatorField(deckPath(1, "SpeedState"), QStringLiteral("unnormalized")).toDouble(), 0.0)
        << "the tempo offset is not 0 exactly";
    EXPECT_EQ(tempo(), own) << "the deck's tempo is not the track's";

    const Stereo sound = listen(now() + Second / 2, 3.0);
    expectTone(sound, sunrise().toneHz, sunrise().toneHz, "deck 1 after the tempo reset");
    EXPECT_NEAR(tempoOf(sound), sunrise().bpm, sunrise().bpm * 0.003) << "deck 1's tempo after the reset";
    pauseAndWait(1);
}

} // namespace
