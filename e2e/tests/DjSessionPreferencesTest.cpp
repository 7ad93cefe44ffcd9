// The preference pages, driven by touch: a preference the DJ changes there takes effect on the
// decks, and the library's analysis started there (or automatic on adding) fills the tempo
// column of the browser's track list for tracks that were never loaded.
#include "e2e/tests/DjSession.h"

#include "engine/tests/fixtures/AudioFixtures.h"

#include <QDirIterator>
#include <QImage>
#include <QMap>

#include <algorithm>
#include <functional>

using namespace std::chrono;
using namespace session;

namespace {

// Undoes a case's change of the player's preferences however the case ends, so that the
// cases after it find the player as it was.
class Restore
{
public:
    explicit Restore(std::function<void()> undo) : m_undo(std::move(undo)) {}
    ~Restore() { m_undo(); }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    std::function<void()> m_undo;
};

// A track with a title and an artist but no tempo in its tags, in a folder of its own in the
// music folder: no other case loads it, so only the analysis can give it a tempo. Its artist
// and tempo are none of the session's, whose filter picks it must not join.
::testing::AssertionResult writeUntaggedTrack(const QString& folder, const SessionTrack& track)
{
    const QString path = QDir(folder).filePath(track.relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const fixtures::Signal signal = [&track](int channel, int64_t frame) {
        return trackSample(track, channel, frame);
    };
    if (fixtures::writeFlac(path, 2, int(track.seconds * SampleRate), signal,
                            fixtures::Tags{track.title, track.artist}, SampleRate))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cannot write " << str(path);
}

TEST_F(DjSession, ATempoRangeChosenOnThePreferencesLetsTheFaderGoFurther)
{
    ASSERT_TRUE(loadFromLibrary(1, sunrise()));
    ASSERT_TRUE(openPreferences());
    // The player's default range: +20 % is out of the fader's reach.
    ASSERT_TRUE(lit(QStringLiteral("speedRangePreferenceChoice1")));
    const Restore restore([this] {
        setTempoFader(1, 0.0);
        if (openPreferences())
            tap(QStringLiteral("speedRangePreferenceChoice1"));
        closePreferences();
    });
    ASSERT_TRUE(tap(QStringLiteral("speedRangePreferenceChoice4")));
    EXPECT_TRUE(waitUntil([&] { return lit(QStringLiteral("speedRangePreferenceChoice4")); }, seconds(2)));
    ASSERT_TRUE(closePreferences());

    ASSERT_TRUE(setTempoFader(1, 20.0)) << "the fader of a deck with a range of 50 %";
    const int64_t sound = playAndHear(1);
    ASSERT_GE(sound, 0);
    const Stereo heard = listen(sound + g_session->latency, 1.5);
    pauseAndWait(1);
    expectTone(heard, sunrise().toneHz * 1.2, sunrise().toneHz * 1.2, "deck 1 at +20 %");
}

// The list keeps showing while the analysis runs: each tempo appears in its row as it is found.
TEST_F(DjSession, AnalysingEveryTrackFromThePreferencesFillsTheBpmOfTheList)
{
    const SessionTrack dawn{QStringLiteral("Dawn Clicks.flac"),
                            QStringLiteral("Dawn Clicks"),
                            QStringLiteral("Tone Lab"),
                            550.0,
                            100.0,
                            30.0};
    const QString folderName = QStringLiteral("qm25-untagged");
    // Brought by the DJ after the session's tracks.
    ASSERT_TRUE(browseLibrary());
    ASSERT_TRUE(writeUntaggedTrack(g_session->run.musicFolder() + QLatin1Char('/') + folderName, dawn));
    // Tracks that come into the library are left unanalysed: the player's default.
    ASSERT_TRUE(openPreferences(QStringLiteral("Utility")));
    ASSERT_TRUE(lit(QStringLiteral("autoAnalysisPreferenceChoice0")));
    ASSERT_TRUE(closePreferences());

    ASSERT_TRUE(addSessionFolderToLibrary(folderName));
    if (shown(QStringLiteral("fileBrowser"))) {
        ASSERT_TRUE(tap(QStringLiteral("libraryButton")));
    }
    clearSearch();
    const auto rowOf = [this](const QString& title) {
        for (const QString& row : shownRows(QStringLiteral("track"))) {
            if (rowText(row, QStringLiteral("title")) == title)
                return row;
        }
        return QString();
    };
    ASSERT_TRUE(waitUntil([&] { return !rowOf(dawn.title).isEmpty(); }, seconds(30)))
        << "the library lists [" << str(shownTitles().join(QStringLiteral(", "))) << "]";
    EXPECT_EQ(str(rowText(rowOf(dawn.title), QStringLiteral("bpm"))), "") << "a track with no tempo tag";

    ASSERT_TRUE(openPreferences(QStringLiteral("Utility")));
    ASSERT_TRUE(tap(QStringLiteral("analyzeUnanalyzedButton")));
    ASSERT_TRUE(closePreferences());
    ASSERT_TRUE(shown(QStringLiteral("browseView"))) << "the browser is where the DJ left it";

    // Each row's title and tempo read together: the list may be re-sorted between two reads.
    // A bare tone another case brought has no beat, and so no tempo to fill.
    const auto tempos = [this] {
        QMap<QString, QString> byTitle;
        for (const QString& row : shownRows(QStringLiteral("track"))) {
            const ScreenItem item = probe().find(row, {QStringLiteral("title"), QStringLiteral("bpm")});
            const QString title = item.properties.value(QStringLiteral("title")).toString();
            // (Its row may still show the file's name in place of its title.)
            if (!title.startsWith(QLatin1String(BeatlessToneTitle)))
                byTitle.insert(title, item.properties.value(QStringLiteral("bpm")).toString());
        }
        return byTitle;
    };
    QMap<QString, QString> shown;
    const bool filled = waitUntil(
        [&] {
            shown = tempos();
            return !shown.isEmpty() &&
                   std::none_of(shown.begin(), shown.end(), [](const QString& bpm) { return bpm.isEmpty(); });
        },
        seconds(90));
    QStringList untempoed;
    for (auto it = shown.begin(); it != shown.end(); ++it) {
        if (it.value().isEmpty())
            untempoed << it.key();
    }
    EXPECT_TRUE(filled) << "rows without a tempo remain (" << str(untempoed.join(QStringLiteral(", ")))
                        << "); the analysis says \""
                        << str(text(QStringLiteral("analysisStatus"))) << "\"";
    // The list is sorted by tempo: analysed, a track may move off the rows on the screen, so
    // the DJ looks it up.
    // It may also still be waiting for its turn in the analysis.
    ASSERT_TRUE(search(dawn.title));
    QString dawnTempo;
    waitUntil(
        [&] {
            dawnTempo = rowText(trackRow(dawn.title), QStringLiteral("bpm"));
            return !dawnTempo.isEmpty();
        },
        seconds(90));
    EXPECT_EQ(str(dawnTempo), "100");
    clearSearch();
    for (const SessionTrack& track : sessionTracks()) {
        if (shown.contains(track.title)) {
            EXPECT_EQ(shown.value(track.title).toDouble(), std::round(track.bpm)) << str(track.title);
        }
    }
}

TEST_F(DjSession, AutoAnalysisGivesTracksTheirTempoAsTheyComeIntoTheLibrary)
{
    const SessionTrack dusk{QStringLiteral("Dusk Clicks.flac"),
                            QStringLiteral("Dusk Clicks"),
                            QStringLiteral("Tone Lab"),
                            495.0,
                            140.0,
                            30.0};
    const QString folderName = QStringLiteral("qm25-auto");
    ASSERT_TRUE(browseLibrary());
    ASSERT_TRUE(writeUntaggedTrack(g_session->run.musicFolder() + QLatin1Char('/') + folderName, dusk));
    ASSERT_TRUE(openPreferences(QStringLiteral("Utility")));
    const Restore restore([this] {
        if (openPreferences(QStringLiteral("Utility")))
            tap(QStringLiteral("autoAnalysisPreferenceChoice0"));
        closePreferences();
    });
    ASSERT_TRUE(tap(QStringLiteral("autoAnalysisPreferenceChoice1")));
    EXPECT_TRUE(waitUntil([&] { return lit(QStringLiteral("autoAnalysisPreferenceChoice1")); }, seconds(2)));
    ASSERT_TRUE(closePreferences());

    ASSERT_TRUE(addSessionFolderToLibrary(folderName));
    if (shown(QStringLiteral("fileBrowser"))) {
        ASSERT_TRUE(tap(QStringLiteral("libraryButton")));
    }
    clearSearch();
    QString bpm;
    const bool analysed = waitUntil(
        [&] {
            for (const QString& row : shownRows(QStringLiteral("track"))) {
                if (rowText(row, QStringLiteral("title")) == dusk.title)
                    bpm = rowText(row, QStringLiteral("bpm"));
            }
            return !bpm.isEmpty();
        },
        seconds(60));
    EXPECT_TRUE(analysed) << "the library lists [" << str(shownTitles().join(QStringLiteral(", ")))
                          << "] and shows no tempo for \"" << str(dusk.title) << "\"";
    EXPECT_EQ(str(bpm), "140");
}

} // namespace

namespace {

// The spread of brightness in a region of the screen as grabbed: text on its ground shows as
// a wide one, a dark label on a dimmed dark fill as a narrow one.
int brightnessSpread(const QImage& screen, const QRect& region)
{
    int lowest = 255, highest = 0;
    const QRect inside = region.intersected(screen.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const int v = qGray(screen.pixel(x, y));
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
    return highest - lowest;
}

// Texts that read as they should: the list's head counts one track as one and gives the time
// of its tracks; a preference greyed while its switch is off still shows its choice legibly.
TEST_F(DjSession, CountsAndGreyedChoicesRead)
{
    ASSERT_TRUE(search(QStringLiteral("Harbour")));
    const QString head = QStringLiteral("selectionSummary");
    EXPECT_TRUE(waitUntil([&] { return text(head).startsWith(QStringLiteral("1 track ")); }, seconds(5)))
        << "the list's head reads \"" << str(text(head)) << "\" for one track";
    EXPECT_TRUE(waitUntil([&] { return !text(head).endsWith(QStringLiteral(" 0s")); }, seconds(5)))
        << "the list's head gives no time for a 30 s track: \"" << str(text(head)) << "\"";
    clearSearch();
    EXPECT_TRUE(waitUntil(
        [&] { return !text(head).isEmpty() && !text(head).endsWith(QStringLiteral(" 0s")); }, seconds(5)))
        << "the library's head reads \"" << str(text(head)) << "\"";
    closeBrowser();

    const bool quantizeWas = lit(QStringLiteral("quantizeButton"));
    const auto back = atEnd([&] {
        closePreferences();
        switchQuantize(quantizeWas);
    });
    ASSERT_TRUE(switchQuantize(false));
    ASSERT_TRUE(openPreferences());
    ASSERT_TRUE(waitShown(QStringLiteral("quantizePreference")));
    QString chosen;
    for (const QString& name : probe().names(QStringLiteral("quantizePreferenceChoice")))
        if (lit(name))
            chosen = name;
    ASSERT_FALSE(chosen.isEmpty()) << "no Quantize choice is shown as chosen";
    const QString shot = g_session->run.folder() + QStringLiteral("/greyed-quantize.png");
    ASSERT_TRUE(probe().grab(shot));
    const QImage screen(shot);
    ASSERT_FALSE(screen.isNull());
    const QRectF cell = probe().find(chosen).rect;
    // The label's middle band, inside the cell's frame.
    const QRect label =
        cell.adjusted(cell.width() * 0.2, cell.height() * 0.3, -cell.width() * 0.2, -cell.height() * 0.3)
            .toRect();
    EXPECT_GT(brightnessSpread(screen, label), 90)
        << "the greyed Quantize's chosen cell \"" << str(text(chosen)) << "\" does not read";
}

} // namespace

// BACK UP on the Utility page copies the player's own library, which lies on its internal
// storage, to the backup beside it: the copy's main database holds the library's tracks, the
// page shows the backup's date, and nothing says it failed.
TEST_F(DjSession, BackUpOnTheUtilityPageCopiesTheInternalLibraryBesideIt)
{
    ASSERT_TRUE(browseLibrary());
    closeBrowser();
    QString library;
    QDirIterator folders(g_session->run.root() + QStringLiteral("/media/kb90-internal"), QDir::Dirs | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (library.isEmpty() && folders.hasNext())
        if (folders.next().endsWith(QLatin1String("/Halcyon Library")) &&
            QFileInfo::exists(folders.filePath() + QStringLiteral("/m.db")))
            library = folders.filePath();
    ASSERT_FALSE(library.isEmpty()) << "the player keeps no library on its internal storage";
    const QString backup = library + QStringLiteral(" Backup");
    const Restore removeBackup([&] {
        QDir(backup).removeRecursively();
        closePreferences();
    });

    ASSERT_TRUE(openPreferences(QStringLiteral("Utility")));
    ASSERT_TRUE(waitShown(QStringLiteral("utilityTab")));
    const QString button = QStringLiteral("libraryBackupBackupButton");
    ASSERT_TRUE(bringIntoPage(probe(), button));
    EXPECT_EQ(str(shownProperty(QStringLiteral("libraryBackupBackup"), QStringLiteral("detail"))), "No backup yet");

    ASSERT_TRUE(tap(button));
    EXPECT_TRUE(waitUntil([&] { return QFileInfo::exists(backup + QStringLiteral("/m.db")); }, seconds(10)))
        << "no backup beside " << str(library);
    EXPECT_FALSE(shown(QStringLiteral("libraryBackupMessageBox")))
        << "the screen says: " << str(shownProperty(QStringLiteral("libraryBackupMessageBox"), QStringLiteral("title")))
        << " " << str(shownProperty(QStringLiteral("libraryBackupMessageBox"), QStringLiteral("message")));
    EXPECT_TRUE(waitUntil(
        [&] {
            return shownProperty(QStringLiteral("libraryBackupBackup"), QStringLiteral("detail"))
                .startsWith(QLatin1String("Last backup: "));
        },
        seconds(3)));
    EXPECT_EQ(QDir(backup).entryList({QStringLiteral("*.db")}, QDir::Files),
              QDir(library).entryList({QStringLiteral("*.db")}, QDir::Files))
        << "the backup holds other databases than the library";
}
