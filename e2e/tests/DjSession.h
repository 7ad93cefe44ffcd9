#pragma once

// The session's fixture: one player serves every case of the session (starting it is the
// slow part), whichever file a case is written in. Each case starts from decks set back the
// way a controller would (state properties), then does its part through the screen, loading
// its tracks through the browser, and listens; so one missing feature fails its own case only.
#include "e2e/tests/DesktopPointer.h"
#include "e2e/tests/PlayerRun.h"
#include "e2e/tests/Recording.h"
#include "e2e/tests/ScreenDriving.h"
#include "e2e/tests/SessionTracks.h"
#include "e2e/tests/SoundAnalysis.h"
#include "streaming/tests/LoopbackHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QThread>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace session {

using namespace std::chrono;

constexpr int64_t Second = SampleRate;
// The folder the DJ brings, in the user's music folder.
const char* const SessionFolderName = "qm25-session";
// The DJ's USB drive, as the run command presents a folder of that name; and the player's own.
const char* const DriveName = "PARTY STICK";
const char* const InternalStorageName = "Internal Storage";
// The mixer's level case plays a bare tone into the library: it has no beat for the analyser
// to find, so no tempo is ever its due.
const char* const BeatlessToneTitle = "Full Scale";

// A loop length as shown: "4", "1/2".
inline bool parseBeats(const QString& text, double* beats)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    double over = 1.0, under = 1.0;
    if (parts.size() > 2 || !parseNumber(parts[0], &over) ||
        (parts.size() == 2 && !parseNumber(parts[1], &under)) || under <= 0.0)
        return false;
    *beats = over / under;
    return true;
}

inline QString quoted(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

struct Session
{
    PlayerRun run;
    Recording recording;
    // The headphone cue, which the run command presents as a sink of its own.
    Recording cueRecording;
    QString cueError;
    QString startError;
    QString skipReason;
    QString tracksFolder;
    // Frames from a touch to the sound it makes, as last measured.
    int64_t latency = Second / 10;
    bool libraryFilled = false;
    QString libraryError;
    bool analysisStalls = false;
    bool anyFailure = false;
    // The streaming service the player is pointed at, on loopback.
    LoopbackHttpServer streamingService;
    // The loopback discovery port kept for a second player, whom the player greets.
    quint16 peerDiscoveryPort = 0;
    quint16 discoveryPort = 0;
};

// A UDP port of loopback that nothing holds now.
inline quint16 freeLoopbackPort(quint16 besides = 0)
{
    for (;;) {
        QUdpSocket socket;
        socket.bind(QHostAddress(QHostAddress::LocalHost), 0);
        if (socket.localPort() != besides)
            return socket.localPort();
    }
}

// Swipes the preference page until the item lies inside it.
inline ::testing::AssertionResult bringIntoPage(ProbeClient& probe, const QString& name)
{
    for (int stroke = 0; stroke < 10; ++stroke) {
        const QRectF page = probe.find(QStringLiteral("preferencesPage")).rect;
        const QRectF item = probe.find(name).rect;
        if (page.isEmpty())
            return ::testing::AssertionFailure() << "no preference page is shown";
        if (page.contains(item))
            return ::testing::AssertionSuccess();
        const double direction = item.top() > page.top() ? -1.0 : 1.0;
        const QPointF from(page.left() + 120, page.center().y() - direction * 150);
        probe.press(QStringLiteral("preferencesPage"),
                    {(from.x() - page.left()) / page.width(), (from.y() - page.top()) / page.height()});
        for (int step = 1; step <= 10; ++step) {
            probe.moveTo(from + QPointF(0, direction * 30 * step));
            QThread::msleep(16);
        }
        QThread::msleep(200);
        probe.release();
        QThread::msleep(300);
    }
    return ::testing::AssertionFailure() << "\"" << str(name) << "\" never comes into the page";
}

inline Session* g_session = nullptr;

class DjSession : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        g_session = new Session;
        Session& s = *g_session;
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            s.startError = QStringLiteral("no X server: run through scripts/run-with-xvfb.sh (ctest does)");
            return;
        }
        // The run command plays through a sound card where there is one: nothing to record then.
        if (!QDir(QStringLiteral("/dev/snd")).entryList({QStringLiteral("pcmC*")}, QDir::System).isEmpty()) {
            s.skipReason = QStringLiteral("the run command plays through a sound card here");
            return;
        }
        if (!s.run.valid()) {
            s.startError = QStringLiteral("no temporary folder");
            return;
        }
        s.tracksFolder = s.run.musicFolder() + QLatin1Char('/') + QLatin1String(SessionFolderName);
        QString error;
        if (!writeSessionTracks(s.tracksFolder, &error)) {
            s.startError = QStringLiteral("cannot write the track %1").arg(error);
            return;
        }
        const QString drive = s.run.folder() + QStringLiteral("/drives/") + QLatin1String(DriveName);
        if (!writeTracks(drive, {stickTrack()}, &error)) {
            s.startError = QStringLiteral("cannot write the drive's track %1").arg(error);
            return;
        }
        s.run.addDrive(drive);
        // The Wi-Fi networks in range, offered by the stand-in connection manager.
        s.run.addWifiNetwork(QStringLiteral("Cafe Corner:psk:espresso42"));
        s.run.addWifiNetwork(QStringLiteral("Open Stage:none"));
        s.discoveryPort = freeLoopbackPort();
        s.peerDiscoveryPort = freeLoopbackPort(s.discoveryPort);
        s.run.setDiscovery(s.discoveryPort, {s.discoveryPort, s.peerDiscoveryPort});
        const QString service = QString::fromStdString(s.streamingService.url("/"));
        s.run.addSettings(QStringLiteral("[Streaming]\nTidal\\ApiBase=%1v1/\nTidal\\AuthBase=%1auth/\n"
                                         "Beatport\\ApiBase=%1bp\nBeatport\\ClientId=session-client\n"
                                         "Beatport\\ClientSecret=session-secret\n"
                                         "SoundCloud\\ApiBase=%1sc\nSoundCloud\\PublicApiBase=%1pub\n"
                                         "SoundCloud\\PublicApiV2Base=%1v2\nSoundCloud\\ClientId=session-sc\n"
                                         "SoundCloud\\SignInAddress=%1sc/connect\n")
                              .arg(service));
        if (!s.run.start(&error)) {
            s.startError = error;
            return;
        }
        if (!s.recording.start(s.run.audioEnvironment(), s.run.folder() + QStringLiteral("/session.wav"),
                               &error))
            s.startError = error;
        else if (!s.cueRecording.start(s.run.audioEnvironment(), s.run.folder() + QStringLiteral("/cue.wav"),
                                       &error, QStringLiteral("qm25-cue.monitor")))
            s.cueError = error;
    }

    static void TearDownTestSuite()
    {
        Session& s = *g_session;
        s.cueRecording.stop();
        s.recording.stop();
        s.run.stop();
        if (s.anyFailure || !s.startError.isEmpty()) {
            const QStringList lines = s.run.log().split(QLatin1Char('\n'));
            std::printf("--- the player's log, last lines ---\n%s\n",
                        str(lines.mid(std::max(0, int(lines.size()) - 80)).join(QLatin1Char('\n'))).c_str());
        }
        // On request the recording, the log and the screens of failed cases stay for a listen.
        const QString keep = qEnvironmentVariable("QM25_DJ_SESSION_KEEP");
        if (!keep.isEmpty() && QDir().mkpath(keep)) {
            const QDir from(s.run.folder());
            for (const QString& name :
                 from.entryList({QStringLiteral("*.wav"), QStringLiteral("*.log"), QStringLiteral("*.png")},
                                QDir::Files)) {
                QFile::remove(keep + QLatin1Char('/') + name);
                QFile::copy(from.filePath(name), keep + QLatin1Char('/') + name);
            }
        }
        delete g_session;
        g_session = nullptr;
    }

protected:
    void SetUp() override
    {
        if (!g_session->skipReason.isEmpty())
            GTEST_SKIP() << str(g_session->skipReason);
        if (!g_session->startError.isEmpty())
            FAIL() << "the session did not start: " << str(g_session->startError);
        resetDecks();
    }

    void TearDown() override
    {
        if (!HasFailure())
            return;
        g_session->anyFailure = true;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        probe().grab(g_session->run.folder() + QLatin1Char('/') + QLatin1String(info->name()) +
                     QStringLiteral(".png"));
    }

    // The screen the case drives: the session's player, or another player a case started.
    ProbeClient& probe() { return m_otherScreen ? *m_otherScreen : g_session->run.probe(); }
    ProbeClient* m_otherScreen = nullptr;
    Recording& recording() { return g_session->recording; }
    Recording& cueRecording() { return g_session->cueRecording; }
    int64_t now() { return recording().frames(); }

    // --- the screen ---------------------------------------------------------------------

    ::testing::AssertionResult tap(const QString& name)
    {
        const QString error = probe().tap(name);
        if (error.isEmpty())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "tap on \"" << str(name) << "\": " << str(error);
    }

    bool shown(const QString& name) { return probe().find(name).visible; }

    ::testing::AssertionResult waitShown(const QString& name, milliseconds deadline = seconds(5))
    {
        if (waitUntil([&] { return shown(name); }, deadline))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "\"" << str(name) << "\" is not shown";
    }

    QString text(const QString& name) { return probe().find(name).text(); }

    // --- state properties, as a controller reads and writes them ------------------------

    QJsonValue translatorField(const QString& path, const QString& field)
    {
        return probe().evaluate(QStringLiteral("(function() { var p = Tessel.getProperty(%1); "
                                               "var t = p ? p.translator : null; return t ? t.%2 : null })()")
                                    .arg(quoted(path), field));
    }
    bool stateOn(const QString& path) { return translatorField(path, QStringLiteral("state")).toBool(); }
    QString stateText(const QString& path)
    {
        return translatorField(path, QStringLiteral("string")).toString();
    }
    void setState(const QString& path, const QString& field, const QString& value)
    {
        probe().evaluate(
            QStringLiteral("(function() { var p = Tessel.getProperty(%1); "
                           "var t = p ? p.translator : null; if (t) t.%2 = %3; return t !== null })()")
                .arg(quoted(path), field, value));
    }
    void trigger(const QString& path)
    {
        probe().evaluate(
            QStringLiteral("(function() { var p = Tessel.getProperty(%1); "
                           "var t = p ? p.translator : null; if (!t) return false; "
                           "if (typeof t.trigger === \"function\") t.trigger(); else t.state = true; "
                           "return true })()")
                .arg(quoted(path)));
    }
    static QString deckPath(int deck, const char* rest)
    {
        return QStringLiteral("/Engine/Deck%1/%2").arg(deck).arg(QLatin1String(rest));
    }
    bool playing(int deck) { return stateOn(deckPath(deck, "PlayState")); }

    // --- set-up ------------------------------------------------------------------------

    // The streaming view from the source menu, with its list of services open; the caller
    // closes the view ("closeStreaming").
    ::testing::AssertionResult openStreamingServices()
    {
        if (!shown(QStringLiteral("quickBrowserSourceMenu")))
            if (auto tapped = tap(QStringLiteral("sourceButton")); !tapped)
                return tapped;
        if (!waitShown(QStringLiteral("streamingSource")))
            return ::testing::AssertionFailure() << "no streaming source in the source menu";
        if (auto tapped = tap(QStringLiteral("streamingSource")); !tapped)
            return tapped;
        if (!waitShown(QStringLiteral("streamingView")))
            return ::testing::AssertionFailure() << "the streaming view stays hidden";
        if (auto tapped = tap(QStringLiteral("streamingServicesButton")); !tapped)
            return tapped;
        if (!waitShown(QStringLiteral("streamingService0")))
            return ::testing::AssertionFailure() << "no service listed";
        return ::testing::AssertionSuccess();
    }

    // A property of an item of the screen, as the probe reads it.
    QString shownProperty(const QString& item, const QString& name)
    {
        return probe().find(item, {name}).properties.value(name).toString();
    }

    // A search typed on the touch keyboard in the streaming view: the first track found leads
    // the track list, the service was asked with the text (a request starting with `asked` and
    // holding `query`), and FILTERS lists the artists found under its first category row.
    ::testing::AssertionResult searchStreamingAndListArtists(const QString& typed, const QString& firstTitle,
                                                             const std::string& asked,
                                                             const std::string& query,
                                                             const QString& category, const QString& artist)
    {
        const auto tapOn = [this](const QString& name) { return tap(name); };
        const auto firstTrack = [this] {
            return shownProperty(QStringLiteral("streamingTrack0"), QStringLiteral("title"));
        };
        const auto firstFilter = [this] {
            return shownProperty(QStringLiteral("streamingFilterRow0"), QStringLiteral("name"));
        };
        for (const char* name : {"streamingTabSearch", "streamingSearchField"})
            if (auto tapped = tap(QLatin1String(name)); !tapped)
                return tapped;
        if (auto keyboard = waitShown(QStringLiteral("keyboard")); !keyboard)
            return keyboard;
        if (auto entered = typeOnTouchKeyboard(tapOn, typed); !entered)
            return entered;
        if (auto tapped = tap(QStringLiteral("keyboardEnter")); !tapped)
            return tapped;
        if (!waitUntil([&] { return firstTrack() == firstTitle; }, seconds(10)))
            return ::testing::AssertionFailure()
                   << "the first track found reads \"" << str(firstTrack()) << "\"";
        std::string target;
        for (const auto& request : g_session->streamingService.recorded())
            if (request.target.rfind(asked, 0) == 0)
                target = request.target;
        if (target.find(query) == std::string::npos)
            return ::testing::AssertionFailure() << "the service was asked \"" << target << "\"";
        if (auto tapped = tap(QStringLiteral("streamingTabFilters")); !tapped)
            return tapped;
        if (auto filters = waitShown(QStringLiteral("streamingFilterRow0")); !filters)
            return filters;
        if (firstFilter() != category)
            return ::testing::AssertionFailure()
                   << "the first filter row reads \"" << str(firstFilter()) << "\"";
        if (auto tapped = tap(QStringLiteral("streamingFilterRow0")); !tapped)
            return tapped;
        if (!waitUntil([&] { return firstFilter() == artist; }, seconds(5)))
            return ::testing::AssertionFailure()
                   << "the artists found begin with \"" << str(firstFilter()) << "\"";
        return ::testing::AssertionSuccess();
    }

    void closeDialogs()
    {
        for (const char* dialog : {"/GUI/ShowBrowseView", "/GUI/ShowPreferences", "/GUI/SelectDatabaseSource",
                                   "/GUI/RecordingView"})
            setState(QLatin1String(dialog), QStringLiteral("state"), QStringLiteral("false"));
    }

    // Both decks paused, unsynced, without key lock and with their faders at zero, and no
    // dialog open: each case starts from there.
    void resetDecks()
    {
        closeDialogs();
        for (int deck : {1, 2}) {
            // The play switch too: a PLAY the deck ignored leaves it on.
            if (playing(deck) || stateOn(deckPath(deck, "Play")))
                setState(deckPath(deck, "Play"), QStringLiteral("state"), QStringLiteral("false"));
            if (translatorField(deckPath(deck, "SyncMode"), QStringLiteral("index")).toInt() > 0)
                trigger(deckPath(deck, "UnSync"));
            setState(deckPath(deck, "Track/KeyLock"), QStringLiteral("state"), QStringLiteral("false"));
            const QString fader = QStringLiteral("tempoValue%1").arg(deck);
            double percent = 0.0;
            if (shown(fader) && parseNumber(text(fader), &percent) && std::fabs(percent) > 0.02) {
                EXPECT_TRUE(setTempoFader(deck, 0.0)) << "setting deck " << deck << " back to its own tempo";
            }
        }
        waitUntil([&] { return !playing(1) && !playing(2); }, seconds(3));
        recording().waitForSilence(now(), seconds(3));
    }

    QString trackPath(const SessionTrack& track) const
    {
        return g_session->tracksFolder + QLatin1Char('/') + track.relativePath;
    }

    // Loads a track through the browser (loadFromLibrary) and waits for its analysis.
    ::testing::AssertionResult loadTrack(int deck, const SessionTrack& track, bool analysed = true)
    {
        if (auto loaded = loadFromLibrary(deck, track); !loaded)
            return loaded;
        // A deck ready to play: its analysis done, unless the analyser never finishes (then
        // each case goes on without it).
        if (analysed)
            waitAnalysed(deck);
        return ::testing::AssertionSuccess();
    }

    // The track's analysis is done (grid and tempo known), which sync and loops rely on. Once
    // an analysis never came, the session waits only briefly for the others.
    ::testing::AssertionResult waitAnalysed(int deck)
    {
        const milliseconds deadline = g_session->analysisStalls ? seconds(2) : seconds(20);
        if (waitUntil([&] { return stateOn(deckPath(deck, "Track/SongAnalyzed")); }, deadline))
            return ::testing::AssertionSuccess();
        g_session->analysisStalls = true;
        return ::testing::AssertionFailure()
               << "deck " << deck << "'s track is not analysed; the screen says \""
               << str(text(QStringLiteral("analysisState%1").arg(deck))) << "\"";
    }

    // --- listening ---------------------------------------------------------------------

    // Taps PLAY and waits for the deck to be heard; the first frame of its sound, or -1.
    int64_t playAndHear(int deck)
    {
        const bool analysed = stateOn(deckPath(deck, "Track/SongAnalyzed"));
        const int64_t mark = now();
        const ::testing::AssertionResult tapped = tap(QStringLiteral("playButton%1").arg(deck));
        EXPECT_TRUE(tapped);
        if (!tapped)
            return -1;
        const int64_t sound = recording().waitForSound(mark, seconds(3));
        EXPECT_GE(sound, 0) << "nothing is heard after PLAY on deck " << deck << " (it "
                            << (playing(deck) ? "plays" : "does not play") << "; its track was "
                            << (analysed ? "analysed" : "not analysed yet") << "; the screen says \""
                            << str(text(QStringLiteral("analysisState%1").arg(deck))) << "\")";
        if (sound >= 0)
            g_session->latency = sound - mark;
        return sound;
    }

    // Taps PLAY on a playing deck and waits until it is silent.
    void pauseAndWait(int deck)
    {
        const int64_t mark = now();
        EXPECT_TRUE(tap(QStringLiteral("playButton%1").arg(deck)));
        EXPECT_GE(recording().waitForSilence(mark, seconds(3)), 0) << "deck " << deck << " does not stop";
    }

    // `seconds` of sound from `from` on, once recorded.
    Stereo listen(int64_t from, double seconds)
    {
        const auto count = int64_t(seconds * Second);
        EXPECT_TRUE(recording().waitFor(from, count, milliseconds(int(seconds * 1000) + 10000)))
            << "the recording does not go on";
        return recording().read(from, count);
    }

    // Where in the track the deck plays at a frame of the recording, from the readings around
    // it; NaN when no reading is near.
    static double positionAt(const std::vector<PositionReading>& readings, int64_t offset, int64_t frame)
    {
        const PositionReading* nearest = nullptr;
        for (const PositionReading& r : readings) {
            if (!nearest ||
                std::llabs(offset + r.frame - frame) < std::llabs(offset + nearest->frame - frame))
                nearest = &r;
        }
        if (!nearest || std::llabs(offset + nearest->frame - frame) > Second / 4)
            return std::nan("");
        return nearest->seconds + double(frame - offset - nearest->frame) / Second;
    }

    // Where in the track a deck that played from `from` came to a stop at `stopped`: its last
    // reading at full speed, and half the time it took from there to silence (a stop slows
    // down to nothing on the way).
    double stoppedAt(int64_t from, int64_t stopped)
    {
        const std::vector<PositionReading> readings =
            trackPositions(recording().read(from, stopped - from).right, SampleRate);
        if (readings.empty())
            return std::nan("");
        const PositionReading& last = readings.back();
        return last.seconds + 0.5 * double(stopped - from - last.frame) / Second;
    }

    // A gap is a run of exact zeros while a deck plays. The test player runs without
    // real-time scheduling, so a busy machine makes it late now and then, which costs a few
    // periods of silence; what the player itself must never do is lose the output for longer
    // (as when an xrun silenced it for seconds), or keep losing it. Short dropouts are told.
    static void expectNoGaps(const Stereo& sound, const char* what)
    {
        constexpr int64_t Longest = Second / 10;
        int64_t longest = 0, total = 0;
        const std::vector<Gap> gaps = silentRuns(sound, 256);
        for (const Gap& gap : gaps) {
            longest = std::max(longest, gap.frames);
            total += gap.frames;
        }
        EXPECT_LE(longest, Longest) << what << ": a gap of " << 1000.0 * double(longest) / Second
                                    << " ms of silence while playing";
        EXPECT_LE(total * 50, sound.frames())
            << what << ": " << gaps.size() << " gaps of silence while playing, "
            << 1000.0 * double(total) / Second << " ms in all";
        if (!gaps.empty())
            std::printf("%s: %zu short dropout(s), %.1f ms in all\n", what, gaps.size(),
                        1000.0 * double(total) / Second);
    }

    static void expectTone(const Stereo& sound, double expectedHz, double nominalHz, const char* what)
    {
        const Tone tone = strongestTone(sound.left, nominalHz * 0.85, nominalHz * 1.15, SampleRate);
        EXPECT_GT(tone.amplitude, 0.002) << what << ": its tone is not heard";
        EXPECT_NEAR(tone.hz, expectedHz, expectedHz * 0.003) << what << ": pitch";
    }

    static double tempoOf(const Stereo& sound)
    {
        return tempoOfClicks(clickOnsets(sound.mono(), SampleRate), SampleRate);
    }

    // --- the tempo fader ---------------------------------------------------------------

    bool faderPercent(int deck, double* percent)
    {
        return parseNumber(text(QStringLiteral("tempoValue%1").arg(deck)), percent);
    }

    ::testing::AssertionResult setTempoFader(int deck, double percent)
    {
        return dragFaderTo(probe(), QStringLiteral("tempoSlider%1").arg(deck),
                           QStringLiteral("tempoValue%1").arg(deck), percent, 0.04);
    }

    // --- the auto loop -----------------------------------------------------------------

    // The deck's loop length as shown, halved by touch until it is at most `most` beats.
    ::testing::AssertionResult halveLoopTo(int deck, double most, double* beats)
    {
        const QString length = QStringLiteral("loopLength%1").arg(deck);
        if (!parseBeats(text(length), beats))
            return ::testing::AssertionFailure()
                   << "\"" << str(length) << "\" shows \"" << str(text(length)) << "\"";
        for (int halve = 0; *beats > most && halve < 4; ++halve) {
            if (auto tapped = tap(QStringLiteral("loopHalve%1").arg(deck)); !tapped)
                return tapped;
            const double before = *beats;
            waitUntil([&] { return parseBeats(text(length), beats) && *beats != before; }, seconds(2));
        }
        if (*beats > 0.0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the loop is " << *beats << " beats long";
    }

    // --- the browser -------------------------------------------------------------------

    ::testing::AssertionResult openBrowser()
    {
        if (shown(QStringLiteral("browseView")))
            return ::testing::AssertionSuccess();
        if (auto tapped = tap(QStringLiteral("browseButton")); !tapped)
            return tapped;
        return waitShown(QStringLiteral("browseView"));
    }

    void closeBrowser()
    {
        if (shown(QStringLiteral("browseView"))) {
            EXPECT_TRUE(tap(QStringLiteral("browseButton")));
        }
        EXPECT_TRUE(waitUntil([&] { return !shown(QStringLiteral("browseView")); }, seconds(3)))
            << "the browser stays open";
    }

    // The rows of a list that are shown: "track<i>" or "fileEntry<i>".
    QStringList shownRows(const QString& prefix)
    {
        const QRegularExpression row(QStringLiteral("^%1\\d+$").arg(prefix));
        QStringList rows = probe().names(prefix).filter(row);
        std::sort(rows.begin(), rows.end(), [&prefix](const QString& a, const QString& b) {
            return a.mid(prefix.size()).toInt() < b.mid(prefix.size()).toInt();
        });
        return rows;
    }

    QString rowText(const QString& row, const QString& property)
    {
        return probe().find(row, {property}).properties.value(property).toString();
    }

    // The shown crate row of the name, or empty.
    QString crateRow(const QString& name)
    {
        for (const QString& row : shownRows(QStringLiteral("crate")))
            if (rowText(row, QStringLiteral("name")) == name)
                return row;
        return QString();
    }

    // A menu just opened is laid out with the next frame: a tap before that finds its buttons
    // still covered, and the probe refuses it without touching anything.
    ::testing::AssertionResult tapInMenu(const QString& name)
    {
        ::testing::AssertionResult tapped = ::testing::AssertionFailure();
        waitUntil([&] { return bool(tapped = tap(name)); }, std::chrono::seconds(3));
        return tapped;
    }

    // A list menu or a name question a case leaves open would cover the screen of the next.
    void closeListDialogs()
    {
        if (shown(QStringLiteral("textInputDialog")))
            tap(QStringLiteral("cancelTextInput"));
        if (shown(QStringLiteral("listMenuDialog")))
            tap(QStringLiteral("closeListMenu"));
    }

    // The crates beside the library's tracks.
    ::testing::AssertionResult showCrates()
    {
        if (auto library = browseLibrary(); !library)
            return library;
        if (!shown(QStringLiteral("crateCreate"))) {
            if (auto tapped = tap(QStringLiteral("sidebarCollectionCrates")); !tapped)
                return tapped;
        }
        return waitShown(QStringLiteral("crateCreate"));
    }

    // A crate's menu (the row held down), DELETE, confirmed, until the crate is gone. Taps in a
    // menu just opened are tried again: it lays its buttons out with the next frame.
    ::testing::AssertionResult removeCrate(const QString& name)
    {
        if (const QString error = probe().press(crateRow(name)); !error.isEmpty())
            return ::testing::AssertionFailure() << "press on \"" << str(name) << "\": " << str(error);
        const bool menu =
            waitUntil([&] { return shown(QStringLiteral("listMenuDialog")); }, std::chrono::seconds(3));
        probe().release();
        if (!menu)
            return ::testing::AssertionFailure() << "holding \"" << str(name) << "\" opens no menu";
        for (const QString& button :
             {QStringLiteral("listMenuRemove"), QStringLiteral("listMenuConfirmRemove")}) {
            ::testing::AssertionResult tapped = ::testing::AssertionFailure();
            waitUntil([&] { return bool(tapped = tap(button)); }, std::chrono::seconds(3));
            if (!tapped)
                return tapped;
        }
        if (!waitUntil([&] { return crateRow(name).isEmpty(); }, std::chrono::seconds(10)))
            return ::testing::AssertionFailure() << "the deleted crate \"" << str(name) << "\" stays";
        return ::testing::AssertionSuccess();
    }

    // Holds the desktop's pointer down on one item until `held` is true, slides it onto the
    // other in steps, as a hand does, and lets go; false when `held` never came. `beforeLetGo`
    // looks at the screen while the pointer is still down.
    template <class Held, class Look>
    bool carry(DesktopPointer& pointer, const QString& from, const QString& to, Held held, Look beforeLetGo)
    {
        const QPoint start = pointer.onScreen(probe().find(from).rect.center());
        const QPoint end = pointer.onScreen(probe().find(to).rect.center());
        pointer.moveTo(start);
        pointer.press();
        const bool holding = waitUntil(held, std::chrono::seconds(3));
        for (int step = 1; holding && step <= 10; ++step) {
            pointer.moveTo(start + (end - start) * step / 10);
            QThread::msleep(30);
        }
        beforeLetGo();
        pointer.release();
        return holding;
    }

    // From every track of the drive, the first session track carried with the pointer onto
    // the crate; the import runs in the background, so the DJ taps the crate again until it
    // shows that track alone.
    ::testing::AssertionResult carrySunriseIntoCrate(DesktopPointer& pointer, const QString& crate)
    {
        if (auto tapped = tap(QStringLiteral("crateAll")); !tapped)
            return tapped;
        QString track;
        if (!waitUntil([&] { return !(track = trackRow(sunrise().title)).isEmpty(); }, std::chrono::seconds(5)))
            return ::testing::AssertionFailure()
                   << "the library lists [" << str(shownTitles().join(QStringLiteral(", "))) << "]";
        if (!carry(pointer, track, crateRow(crate), [&] { return shown(QStringLiteral("trackCarrier")); }, [] {}))
            return ::testing::AssertionFailure() << "holding the track row carries nothing";
        const bool in = waitUntil(
            [&] {
                tap(crateRow(crate));
                return waitUntil([&] { return shownTitles() == QStringList{sunrise().title}; },
                                 std::chrono::seconds(1));
            },
            std::chrono::seconds(15));
        if (!in)
            return ::testing::AssertionFailure()
                   << "the crate shows [" << str(shownTitles().join(QStringLiteral(", "))) << "]";
        return ::testing::AssertionSuccess();
    }

    // PACK TO from the crate held down: the menu offers the session's stick, a tap there packs
    // the crate onto it, and the menu closes.
    ::testing::AssertionResult packCrateOntoStick(const QString& crate)
    {
        const QString row = crateRow(crate);
        if (row.isEmpty())
            return ::testing::AssertionFailure() << "no crate \"" << str(crate) << "\" is shown";
        if (const QString error = probe().press(row); !error.isEmpty())
            return ::testing::AssertionFailure() << "press on \"" << str(crate) << "\": " << str(error);
        const bool opened =
            waitUntil([&] { return shown(QStringLiteral("listMenuDialog")); }, std::chrono::seconds(3));
        probe().release();
        if (!opened)
            return ::testing::AssertionFailure() << "holding the crate opens no menu";
        QString packButton;
        for (const QString& button : probe().names(QStringLiteral("listMenuPack"))) {
            const ScreenItem item = probe().find(button, {QStringLiteral("root")});
            const QString root = item.properties.value(QStringLiteral("root")).toString();
            if (item.visible && QFileInfo(root).canonicalFilePath().endsWith(QLatin1String(DriveName)))
                packButton = button;
        }
        if (packButton.isEmpty())
            return ::testing::AssertionFailure() << "the menu offers no pack to \"" << DriveName << "\"";
        if (auto tapped = tapInMenu(packButton); !tapped)
            return tapped;
        if (!waitUntil([&] { return !shown(QStringLiteral("listMenuDialog")); }, std::chrono::seconds(3)))
            return ::testing::AssertionFailure() << "the menu stays open after PACK TO";
        return ::testing::AssertionSuccess();
    }

    // NEW CRATE, the name typed on the touch keyboard, until the crate is shown.
    ::testing::AssertionResult makeCrate(const QString& name)
    {
        const auto tapOn = [this](const QString& item) { return tap(item); };
        if (auto tapped = tap(QStringLiteral("crateCreate")); !tapped)
            return tapped;
        if (auto up = waitShown(QStringLiteral("keyboard")); !up)
            return up;
        if (auto typed = typeOnTouchKeyboard(tapOn, name); !typed)
            return typed;
        if (auto tapped = tap(QStringLiteral("keyboardEnter")); !tapped)
            return tapped;
        if (!waitUntil([&] { return !crateRow(name).isEmpty(); }, std::chrono::seconds(10)))
            return ::testing::AssertionFailure() << "the new crate \"" << str(name) << "\" does not appear";
        return ::testing::AssertionSuccess();
    }

    QStringList shownTitles()
    {
        QStringList titles;
        for (const QString& row : shownRows(QStringLiteral("track")))
            titles << rowText(row, QStringLiteral("title"));
        return titles;
    }

    // The file browser's shown row of that file or folder name, or empty.
    QString fileEntry(const QString& fileName)
    {
        for (const QString& row : shownRows(QStringLiteral("fileEntry"))) {
            if (rowText(row, QStringLiteral("fileName")) == fileName)
                return row;
        }
        return {};
    }

    QStringList fileNames()
    {
        QStringList names;
        for (const QString& row : shownRows(QStringLiteral("fileEntry")))
            names << rowText(row, QStringLiteral("fileName"));
        return names;
    }

    // A tap selects a row, a tap on the selected folder opens it.
    ::testing::AssertionResult openFolder(const QString& fileName)
    {
        const QString row = fileEntry(fileName);
        if (row.isEmpty())
            return ::testing::AssertionFailure()
                   << "the file browser shows no \"" << str(fileName) << "\" among ["
                   << str(fileNames().join(QStringLiteral(", "))) << "]";
        const QStringList before = fileNames();
        if (auto tapped = tap(row); !tapped)
            return tapped;
        // The first tap opens a folder that was selected already.
        if (waitUntil([&] { return fileNames() != before; }, milliseconds(700)))
            return ::testing::AssertionSuccess();
        if (auto tapped = tap(row); !tapped)
            return tapped;
        if (waitUntil([&] { return fileNames() != before; }, seconds(5)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "\"" << str(fileName) << "\" does not open";
    }

    // The internal storage chosen as the source, then browse, switch to the files, go up to
    // the favourites and into the session folder (or another folder of the music folder),
    // select it and add it to the library.
    ::testing::AssertionResult
    addSessionFolderToLibrary(const QString& folderName = QLatin1String(SessionFolderName))
    {
        if (auto opened = openMusicFolderInFiles(); !opened)
            return opened;
        // The folder's rows may still be coming in (and moving) when it has just opened: the
        // row is looked up again until a tap lands on it.
        QString row;
        ::testing::AssertionResult tapped = ::testing::AssertionFailure();
        waitUntil(
            [&] {
                row = fileEntry(folderName);
                return !row.isEmpty() && (tapped = tap(row));
            },
            seconds(5));
        if (row.isEmpty())
            return ::testing::AssertionFailure()
                   << "the music folder shows no \"" << str(folderName) << "\" among ["
                   << str(fileNames().join(QStringLiteral(", "))) << "]";
        if (!tapped)
            return tapped;
        if (auto tapped = tap(QStringLiteral("addToLibraryButton")); !tapped)
            return tapped;
        return ::testing::AssertionSuccess();
    }

    // A file of a folder of the user's music folder loaded to a deck straight from the file
    // browser, until the deck holds it; the browser closes.
    ::testing::AssertionResult loadFromMusicFolder(int deck, const QString& folderName,
                                                   const QString& fileName)
    {
        if (auto opened = openMusicFolderInFiles(); !opened)
            return opened;
        if (!waitUntil([&] { return !fileEntry(folderName).isEmpty(); }, seconds(5)))
            return ::testing::AssertionFailure() << "the music folder shows no \"" << str(folderName) << "\"";
        if (auto opened = openFolder(folderName); !opened)
            return opened;
        if (!waitUntil([&] { return !fileEntry(fileName).isEmpty(); }, seconds(5)))
            return ::testing::AssertionFailure()
                   << "the folder shows [" << str(fileNames().join(QStringLiteral(", "))) << "]";
        if (auto tapped = tap(fileEntry(fileName)); !tapped)
            return tapped;
        if (auto tapped = tap(QStringLiteral("fileLoadToDeck%1").arg(deck)); !tapped)
            return tapped;
        const QString song = QStringLiteral("songName%1").arg(deck);
        if (!waitUntil(
                [&] {
                    return stateOn(deckPath(deck, "Track/SongLoaded")) &&
                           !stateOn(deckPath(deck, "Track/SongLoading")) &&
                           text(song).startsWith(QFileInfo(fileName).completeBaseName());
                },
                seconds(15)))
            return ::testing::AssertionFailure() << "deck " << deck << " shows \"" << str(text(song)) << "\"";
        if (shown(QStringLiteral("fileBrowser")))
            tap(QStringLiteral("libraryButton"));
        closeBrowser();
        return ::testing::AssertionSuccess();
    }

    // The internal storage chosen as the source, the browser's files, up to the favourites
    // and into the user's music folder.
    ::testing::AssertionResult openMusicFolderInFiles()
    {
        if (!shown(QStringLiteral("quickBrowserSourceMenu"))) {
            if (auto tapped = tap(QStringLiteral("sourceButton")); !tapped)
                return tapped;
        }
        if (!waitUntil([&] { return shown(QStringLiteral("source0")) || shown(QStringLiteral("noSources")); },
                       seconds(5)))
            return ::testing::AssertionFailure() << "SOURCE shows no list of sources";
        if (!shown(QStringLiteral("source0")))
            return ::testing::AssertionFailure()
                   << "SOURCE offers no source: \"" << str(text(QStringLiteral("noSources"))) << "\"";
        if (auto chosen = chooseSource(QLatin1String(InternalStorageName)); !chosen)
            return chosen;
        if (auto opened = openBrowser(); !opened)
            return opened;
        if (auto tapped = tap(QStringLiteral("filesButton")); !tapped)
            return tapped;
        if (auto browser = waitShown(QStringLiteral("fileBrowser")); !browser)
            return browser;
        for (int up = 0; up < 12; ++up) {
            const ScreenItem button = probe().find(QStringLiteral("folderUpButton"));
            if (!button.visible || !button.enabled)
                break;
            const QStringList before = fileNames();
            if (!tap(QStringLiteral("folderUpButton")) ||
                !waitUntil([&] { return fileNames() != before; }, seconds(2)))
                break;
        }
        // The favourites hold the user's music folder, named as it is.
        if (fileEntry(QStringLiteral("Music")).isEmpty() &&
            !fileEntry(QStringLiteral("Favorites")).isEmpty()) {
            if (auto opened = openFolder(QStringLiteral("Favorites")); !opened)
                return opened;
        }
        return openFolder(QStringLiteral("Music"));
    }

    // Back to the library's track list, until it holds every session track.
    ::testing::AssertionResult waitForSessionTracks()
    {
        if (shown(QStringLiteral("fileBrowser"))) {
            if (auto tapped = tap(QStringLiteral("libraryButton")); !tapped)
                return tapped;
        }
        clearSearch();
        const std::vector<SessionTrack> tracks = sessionTracks();
        const bool all = waitUntil(
            [&] {
                const QStringList titles = shownTitles();
                return std::all_of(tracks.begin(), tracks.end(),
                                   [&](const SessionTrack& track) { return titles.contains(track.title); });
            },
            seconds(40));
        if (all)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the library lists [" << str(shownTitles().join(QStringLiteral(", ")))
               << "]; the file browser said \"" << str(text(QStringLiteral("fileBrowserMessage"))) << "\"";
    }

    void clearSearch()
    {
        const ScreenItem field = probe().find(QStringLiteral("searchField"));
        if (!field.visible || field.text().isEmpty())
            return;
        tap(QStringLiteral("searchField"));
        probe().key(QStringLiteral("End"));
        for (int i = field.text().size(); i > 0; --i)
            probe().key(QStringLiteral("Backspace"));
    }

    // The browser open on the library's track list, which holds the session's tracks (a case
    // run on its own brings them in first).
    ::testing::AssertionResult browseLibrary()
    {
        if (auto opened = openBrowser(); !opened)
            return opened;
        if (shown(QStringLiteral("fileBrowser"))) {
            if (auto tapped = tap(QStringLiteral("libraryButton")); !tapped)
                return tapped;
        }
        clearSearch();
        if (!g_session->libraryFilled && !shownTitles().contains(sunrise().title)) {
            if (auto added = fillLibrary(); !added)
                return added;
        }
        g_session->libraryFilled = true;
        return ::testing::AssertionSuccess();
    }

    // Brings the session's tracks into the library once; a failed attempt is not repeated,
    // its reason stands for every case that needs the library.
    ::testing::AssertionResult fillLibrary()
    {
        if (!g_session->libraryError.isEmpty())
            return ::testing::AssertionFailure()
                   << "the tracks did not reach the library: " << str(g_session->libraryError);
        ::testing::AssertionResult added = addSessionFolderToLibrary();
        if (added)
            added = waitForSessionTracks();
        if (added)
            g_session->libraryFilled = true;
        else
            g_session->libraryError = QString::fromUtf8(added.message());
        return added;
    }

    // Types into the search field; the rows it leaves.
    ::testing::AssertionResult search(const QString& words)
    {
        if (auto library = browseLibrary(); !library)
            return library;
        if (auto tapped = tap(QStringLiteral("searchField")); !tapped)
            return tapped;
        if (const QString error = probe().type(words); !error.isEmpty())
            return ::testing::AssertionFailure() << "typing \"" << str(words) << "\": " << str(error);
        const bool filtered = waitUntil(
            [&] {
                const QStringList titles = shownTitles();
                return !titles.isEmpty() && std::all_of(titles.begin(), titles.end(), [&](const QString& t) {
                    return t.contains(words, Qt::CaseInsensitive);
                });
            },
            seconds(5));
        if (filtered)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "searching \"" << str(words) << "\" lists ["
                                             << str(shownTitles().join(QStringLiteral(", "))) << "]";
    }

    // The shown row of the library's list with that title, or empty.
    QString trackRow(const QString& title)
    {
        for (const QString& candidate : shownRows(QStringLiteral("track"))) {
            if (rowText(candidate, QStringLiteral("title")) == title)
                return candidate;
        }
        return {};
    }

    // The list narrowed to the tracks whose titles hold the title's first word.
    ::testing::AssertionResult searchFirstWord(const QString& title)
    {
        return search(title.section(QLatin1Char(' '), 0, 0));
    }

    // The browser open on the library, and the shown row of the track: the list narrowed by
    // the title's first word when it does not show it.
    ::testing::AssertionResult libraryRow(const QString& title, QString* row)
    {
        if (auto library = browseLibrary(); !library)
            return library;
        *row = trackRow(title);
        if (row->isEmpty()) {
            if (auto found = searchFirstWord(title); !found)
                return found;
            *row = trackRow(title);
        }
        if (row->isEmpty())
            return ::testing::AssertionFailure() << "the browser lists no \"" << str(title) << "\"";
        return ::testing::AssertionSuccess();
    }

    // Loads a track through the browser as a DJ does: its row (searched for when the list
    // does not show it), LOAD TO DECK, until the deck holds it. A track already on the deck
    // is loaded anew, after another one, as a DJ would.
    ::testing::AssertionResult loadFromLibrary(int deck, const SessionTrack& track)
    {
        if (text(QStringLiteral("songName%1").arg(deck)) == track.title) {
            const SessionTrack& other = track.title == sunrise().title ? midnight() : sunrise();
            if (auto loaded = loadFromLibrary(deck, other); !loaded)
                return loaded;
        }
        QString row;
        if (auto found = libraryRow(track.title, &row); !found)
            return found;
        // The list may change under the finger (an analysis coming in updates its rows): the
        // DJ looks at the row chosen before LOAD, and taps again when it is another track.
        bool chosen = false;
        for (int attempt = 0; attempt < 3 && !chosen; ++attempt) {
            if (attempt > 0)
                row = trackRow(track.title);
            if (row.isEmpty())
                continue;
            if (auto tapped = tap(row); !tapped) {
                // A row under the browser's buttons (a long list: cases bring tracks of their
                // own) cannot be touched: the DJ narrows the list to the track first.
                if (attempt > 0 || !searchFirstWord(track.title))
                    return tapped;
                continue;
            }
            chosen = waitUntil(
                [&] {
                    const ScreenItem item =
                        probe().find(row, {QStringLiteral("title"), QStringLiteral("chosen")});
                    return item.properties.value(QStringLiteral("title")).toString() == track.title &&
                           item.properties.value(QStringLiteral("chosen")).toBool();
                },
                milliseconds(700));
        }
        if (!chosen)
            return ::testing::AssertionFailure() << "a tap does not choose \"" << str(track.title) << "\"";
        if (auto tapped = tap(QStringLiteral("loadToDeck%1").arg(deck)); !tapped)
            return tapped;
        if (auto loaded = waitLoaded(deck, track.title); !loaded)
            return loaded;
        closeBrowser();
        return ::testing::AssertionSuccess();
    }

    // --- the sampler's pads ----------------------------------------------------------------

    // SAMPLER on the deck's pads, and CLIP DECK until the deck is a clip deck.
    ::testing::AssertionResult showClipDeck(int deck)
    {
        const QString deckType = deckPath(deck, "Type");
        // Just after the start the screen may still be covered for a moment.
        ::testing::AssertionResult sampler = ::testing::AssertionFailure();
        waitUntil([&] { return bool(sampler = tap(QStringLiteral("padModeSampler%1").arg(deck))); },
                  seconds(5));
        if (!sampler)
            return sampler;
        if (auto shownNow = waitShown(QStringLiteral("clipDeck%1").arg(deck)); !shownNow)
            return shownNow;
        if (translatorField(deckType, QStringLiteral("index")).toInt() != 1) {
            if (auto tapped = tap(QStringLiteral("clipDeck%1").arg(deck)); !tapped)
                return tapped;
            // A deck with a track asks first: the clip deck unloads it.
            const QString confirm = QStringLiteral("clipDeckConfirm%1").arg(deck);
            if (waitUntil(
                    [&] {
                        return shown(confirm) ||
                               translatorField(deckType, QStringLiteral("index")).toInt() == 1;
                    },
                    seconds(2)) &&
                shown(confirm))
                if (auto tapped = tap(confirm); !tapped)
                    return tapped;
        }
        if (!waitUntil([&] { return translatorField(deckType, QStringLiteral("index")).toInt() == 1; },
                       seconds(3)))
            return ::testing::AssertionFailure() << "deck " << deck << " does not become a clip deck";
        return ::testing::AssertionSuccess();
    }

    // LOAD, then the pad: the browser opens for that pad, with the track's row chosen. The
    // caller taps LOAD TO PAD (or looks at why it cannot).
    ::testing::AssertionResult choosePadTrack(int deck, const QString& pad, const SessionTrack& track)
    {
        const QString load = QStringLiteral("samplerLoad%1").arg(deck);
        if (!waitUntil([&] { return probe().find(load).enabled; }, seconds(3)))
            return ::testing::AssertionFailure() << "LOAD stays greyed on the clip deck";
        if (auto tapped = tap(load); !tapped)
            return tapped;
        if (auto tapped = tap(pad); !tapped)
            return tapped;
        if (!waitShown(QStringLiteral("loadToPad")))
            return ::testing::AssertionFailure() << "a tap on the pad does not open the browser for it";
        QString row;
        if (auto found = libraryRow(track.title, &row); !found)
            return found;
        if (auto tapped = tap(row); !tapped)
            return tapped;
        const bool chosen = waitUntil(
            [&] {
                const ScreenItem item =
                    probe().find(row, {QStringLiteral("title"), QStringLiteral("chosen")});
                return item.properties.value(QStringLiteral("title")).toString() == track.title &&
                       item.properties.value(QStringLiteral("chosen")).toBool();
            },
            seconds(2));
        if (!chosen)
            return ::testing::AssertionFailure() << "a tap does not choose \"" << str(track.title) << "\"";
        return ::testing::AssertionSuccess();
    }

    // A track of the library put into a pad of a clip deck through the browser, as a DJ
    // fills a pad: until the pad is named after it and takes a tap.
    ::testing::AssertionResult loadIntoPad(int deck, const QString& pad, const SessionTrack& track)
    {
        if (auto chosen = choosePadTrack(deck, pad, track); !chosen)
            return chosen;
        if (auto tapped = tap(QStringLiteral("loadToPad")); !tapped)
            return tapped;
        if (!waitUntil([&] { return !shown(QStringLiteral("browseView")); }, seconds(3)))
            return ::testing::AssertionFailure() << "the browser stays open after LOAD TO PAD; it says \""
                                                 << str(text(QStringLiteral("padRefusedText"))) << "\"";
        if (!waitUntil([&] { return probe().find(pad).enabled && text(pad) == track.title; }, seconds(10)))
            return ::testing::AssertionFailure()
                   << "the pad does not take the track: it shows \"" << str(text(pad)) << "\"";
        return ::testing::AssertionSuccess();
    }

    // --- sources and drives --------------------------------------------------------------

    // SOURCE, then the source of that name; the menu closes once it is the browser's.
    ::testing::AssertionResult chooseSource(const QString& name)
    {
        if (!shown(QStringLiteral("quickBrowserSourceMenu"))) {
            if (auto tapped = tap(QStringLiteral("sourceButton")); !tapped)
                return tapped;
        }
        QString row;
        QStringList names;
        waitUntil(
            [&] {
                names.clear();
                for (const QString& candidate : shownRows(QStringLiteral("source"))) {
                    names << rowText(candidate, QStringLiteral("name"));
                    if (names.back() == name)
                        row = candidate;
                }
                return !row.isEmpty();
            },
            seconds(10));
        if (row.isEmpty())
            return ::testing::AssertionFailure() << "SOURCE offers [" << str(names.join(QStringLiteral(", ")))
                                                 << "], no \"" << str(name) << "\"";
        if (auto tapped = tap(row); !tapped)
            return tapped;
        if (!waitUntil([&] { return !shown(QStringLiteral("quickBrowserSourceMenu")); }, seconds(5)))
            return ::testing::AssertionFailure()
                   << "SOURCE stays open after a tap on \"" << str(name) << "\"";
        return ::testing::AssertionSuccess();
    }

    // --- the desktop's own mouse ---------------------------------------------------------

    // A click with the X server's pointer, from outside the program, on the middle of a named
    // item: the probe only tells where the item is.
    ::testing::AssertionResult click(DesktopPointer& pointer, const QString& name)
    {
        const ScreenItem item = probe().find(name);
        if (!item.visible)
            return ::testing::AssertionFailure() << "no \"" << str(name) << "\" is shown to click on";
        const QPoint at = pointer.onScreen(item.rect.center());
        pointer.moveTo(at);
        pointer.press();
        pointer.release();
        return ::testing::AssertionSuccess();
    }

    // Clicks until `next` is shown, as a DJ clicks again when nothing happened: on a busy
    // machine a click on a view still coming into place can miss its button.
    ::testing::AssertionResult clickUntilShown(DesktopPointer& pointer, const QString& name, const QString& next)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (shown(next))
                return ::testing::AssertionSuccess();
            if (shown(name)) {
                if (auto clicked = click(pointer, name); !clicked)
                    return clicked;
            }
            if (waitUntil([&] { return shown(next); }, seconds(5)))
                return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "\"" << str(next) << "\" is not shown after clicks on \"" << str(name) << "\"";
    }

    // --- the preference pages ------------------------------------------------------------

    // PREFERENCES in the status bar, then the tab named ("Utility", "Advance", ...) unless it
    // is the page the preferences open on.
    ::testing::AssertionResult openPreferences(const QString& tab = {})
    {
        if (!shown(QStringLiteral("preferences"))) {
            if (auto tapped = tap(QStringLiteral("preferencesButton")); !tapped)
                return tapped;
            if (auto opened = waitShown(QStringLiteral("preferences")); !opened)
                return opened;
        }
        if (tab.isEmpty())
            return ::testing::AssertionSuccess();
        return tap(QStringLiteral("preferencesTab") + tab);
    }

    ::testing::AssertionResult closePreferences()
    {
        if (shown(QStringLiteral("preferences"))) {
            if (auto tapped = tap(QStringLiteral("closePreferences")); !tapped)
                return tapped;
        }
        if (waitUntil([&] { return !shown(QStringLiteral("preferences")); }, seconds(3)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the preferences stay open";
    }

    bool lit(const QString& name)
    {
        return probe().find(name, {QStringLiteral("lit")}).properties.value(QStringLiteral("lit")).toBool();
    }

    // --- the effect view ---------------------------------------------------------------

    ::testing::AssertionResult openEffects()
    {
        if (shown(QStringLiteral("djFxView")))
            return ::testing::AssertionSuccess();
        if (auto tapped = tap(QStringLiteral("effectsButton")); !tapped)
            return tapped;
        return waitShown(QStringLiteral("djFxView"));
    }

    void closeEffects()
    {
        if (shown(QStringLiteral("djFxView"))) {
            EXPECT_TRUE(tap(QStringLiteral("djFxClose")));
        }
    }

    // The channel as a case found it: its effect and its filter off, the effect view closed.
    void dryChannel(int channel)
    {
        const QString base = QStringLiteral("/Engine/Mixer/Channel%1/").arg(channel);
        setState(base + QStringLiteral("DJFx/Active"), QStringLiteral("state"), QStringLiteral("false"));
        setState(base + QStringLiteral("SweepFx/Type"), QStringLiteral("unnormalized"), QStringLiteral("0"));
        setState(base + QStringLiteral("SweepFx/Value"), QStringLiteral("value"), QStringLiteral("0.5"));
        closeEffects();
    }

    // Taps the one of the items named `prefix`<n> that shows the text.
    ::testing::AssertionResult tapShowing(const QString& prefix, const QString& shownText)
    {
        QStringList offered;
        for (const QString& name : probe().names(prefix)) {
            const QString here = text(name);
            if (here == shownText)
                return tap(name);
            offered << here;
        }
        return ::testing::AssertionFailure()
               << "no \"" << str(prefix) << "\" item shows \"" << str(shownText) << "\" among ["
               << str(offered.join(QStringLiteral(", "))) << "]";
    }

    // --- the debug tab (dropouts) ----------------------------------------------------------

    // The output's gap totals as the debug tab shows them.
    struct GapTotals
    {
        bool read = false;
        int xruns = 0;
        int lateBlocks = 0;
        int readerDry = 0;
        QString last;

        int all() const { return xruns + lateBlocks + readerDry; }
    };

    // Opens the debug tab by touch (through the preferences) and reads it until it holds at
    // least `atLeast` gaps or the deadline passes: the player's watcher takes them every 40 ms.
    GapTotals debugTab(int atLeast = 0, milliseconds deadline = seconds(2))
    {
        GapTotals totals;
        if (!shown(QStringLiteral("debugTab"))) {
            if (!shown(QStringLiteral("preferences"))) {
                EXPECT_TRUE(tap(QStringLiteral("preferencesButton")));
                EXPECT_TRUE(waitShown(QStringLiteral("preferences")));
            }
            EXPECT_TRUE(openPreferences(QStringLiteral("Debug")));
            EXPECT_TRUE(waitShown(QStringLiteral("debugTab")));
        }
        auto number = [&](const char* name, int* value) {
            double n = 0.0;
            if (!parseNumber(text(QLatin1String(name)), &n))
                return false;
            *value = int(n);
            return true;
        };
        waitUntil(
            [&] {
                totals.read = number("gapXrunCount", &totals.xruns) &&
                              number("gapLateBlockCount", &totals.lateBlocks) &&
                              number("gapReaderDryCount", &totals.readerDry);
                return totals.read && totals.all() >= atLeast;
            },
            deadline);
        totals.last = text(QStringLiteral("gapLast"));
        EXPECT_TRUE(totals.read) << "the debug tab shows no gap totals: \""
                                 << str(text(QStringLiteral("gapXrunCount"))) << "\"";
        return totals;
    }

    void closeDebugTab() { EXPECT_TRUE(closePreferences()); }

    // --- the status bar ----------------------------------------------------------------

    // Taps a switch of the status bar until its lamp says what the case wants (a tap that did
    // nothing fails).
    ::testing::AssertionResult switchLamp(const QString& button, bool on)
    {
        if (lit(button) == on)
            return ::testing::AssertionSuccess();
        if (auto tapped = tap(button); !tapped)
            return tapped;
        if (waitUntil([&] { return lit(button) == on; }, seconds(2)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "\"" << str(button) << "\" stays " << (on ? "dark" : "lit") << " after a tap";
    }
    ::testing::AssertionResult switchQuantize(bool on)
    {
        return switchLamp(QStringLiteral("quantizeButton"), on);
    }
    // CONTINUE: the decks go on with the list's next track at a track's end.
    ::testing::AssertionResult switchContinue(bool on)
    {
        return switchLamp(QStringLiteral("continueButton"), on);
    }

    // --- auto play -----------------------------------------------------------------------

    // The library's first row loaded to the deck through the browser, chosen there, and the
    // title of the row after it, which auto play goes on with; the browser closes. The rows are
    // sorted by title first: sorted by tempo they move while the analyses come in.
    ::testing::AssertionResult loadFirstRow(int deck, QString* first, QString* next)
    {
        if (auto library = browseLibrary(); !library)
            return library;
        const auto byTitle = [&] {
            return probe()
                .find(QStringLiteral("sortTitle"), {QStringLiteral("current")})
                .properties.value(QStringLiteral("current"))
                .toBool();
        };
        if (!byTitle())
            if (auto tapped = tap(QStringLiteral("sortTitle")); !tapped)
                return tapped;
        QStringList titles;
        const auto sorted = [&] {
            titles = shownTitles();
            QStringList ascending = titles;
            std::sort(ascending.begin(), ascending.end(), [](const QString& a, const QString& b) {
                return a.compare(b, Qt::CaseInsensitive) < 0;
            });
            QStringList descending = ascending;
            std::reverse(descending.begin(), descending.end());
            return titles.size() >= 2 && (titles == ascending || titles == descending);
        };
        if (!waitUntil([&] { return byTitle() && sorted(); }, seconds(5)))
            return ::testing::AssertionFailure()
                   << "sorted by title, the library lists [" << str(titles.join(QStringLiteral(", "))) << "]";
        *first = titles[0];
        *next = titles[1];
        const QString row = QStringLiteral("track0");
        const bool chosen = waitUntil(
            [&] {
                tap(row);
                return waitUntil(
                    [&] {
                        const ScreenItem item =
                            probe().find(row, {QStringLiteral("title"), QStringLiteral("chosen")});
                        return item.properties.value(QStringLiteral("title")).toString() == *first &&
                               item.properties.value(QStringLiteral("chosen")).toBool();
                    },
                    milliseconds(700));
            },
            seconds(5));
        if (!chosen)
            return ::testing::AssertionFailure() << "a tap does not choose \"" << str(*first) << "\"";
        if (auto tapped = tap(QStringLiteral("loadToDeck%1").arg(deck)); !tapped)
            return tapped;
        if (auto loaded = waitLoaded(deck, *first); !loaded)
            return loaded;
        closeBrowser();
        return ::testing::AssertionSuccess();
    }

    // The deck shows the title, its track loaded.
    ::testing::AssertionResult waitLoaded(int deck, const QString& title, milliseconds deadline = seconds(15))
    {
        const QString song = QStringLiteral("songName%1").arg(deck);
        if (waitUntil(
                [&] {
                    return text(song) == title && stateOn(deckPath(deck, "Track/SongLoaded")) &&
                           !stateOn(deckPath(deck, "Track/SongLoading"));
                },
                deadline))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "deck " << deck << " shows \"" << str(text(song)) << "\" instead of \"" << str(title)
               << "\"" << (stateOn(deckPath(deck, "Track/SongLoadingFailed")) ? " (the load failed)" : "");
    }
};

} // namespace session
