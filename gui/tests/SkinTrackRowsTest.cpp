// The track list's rows as a DJ uses them: what a row shows in each song-list layout, the
// check boxes that select several tracks, a swipe that loads a row to a deck, the preview
// button, and the value of the column the rows are sorted by.
#include "gui/tests/SkinLibraryFixture.h"

#include "Librarian/collection/TrackCollection.h"
#include "Librarian/tables/Track.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/models/LibrarianCollectionModel.h"

#include <QItemSelectionModel>

#include <gtest/gtest.h>

namespace {

struct StoredTrack
{
    const char* title;
    const char* artist;
    const char* genre;
    int bpm;
    int key;
    int seconds;
    int rating;
};

// Stored in this order, listed by the library in it.
const StoredTrack Tracks[] = {
    {"Deep Blue", "Ocean Choir", "Ambient", 122, 0, 245, 80},
    {"Blue Monday", "Night Shift", "Techno", 130, 5, 3725, 20},
    {"Red", "Cinder", "House", 124, 9, 61, 0},
};

class SkinTrackRows : public skintest::SkinLibraryTest
{
protected:
    void SetUp() override
    {
        SkinLibraryTest::SetUp();
        std::vector<std::string> titles;
        for (const StoredTrack& stored : Tracks)
            titles.push_back(stored.title);
        addTracks(titles, ".mp3", [](librarian::Track& track, std::size_t index) {
            const StoredTrack& stored = Tracks[index];
            track.m_artist.setValue(stored.artist);
            track.m_genre.setValue(stored.genre);
            track.m_bpm.setValue(stored.bpm);
            track.m_key.setValue(stored.key);
            track.m_length.setValue(stored.seconds);
            track.m_trackType.setValue(1);
            track.m_rating.setValue(stored.rating);
        });
    }

    // The player's library node under the skin's map, with or without a preview output, then
    // the browser opened on every track of the library as a DJ opens it.
    void openBrowser(bool withPreview = false)
    {
        skin.map->createProperty(QByteArray("/Configuration/Preview"),
                                 StateValue::makeString(withPreview ? "true" : "false"), true);
        SkinLibraryTest::openBrowser();
        ASSERT_NO_FATAL_FAILURE(showWholeLibrary());
        QQuickItem* list = skin.item(QStringLiteral("trackList"));
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(qm25test::waitUntil([&] {
            QCoreApplication::processEvents();
            return list->property("count").toInt() == 3 && skin.item(QStringLiteral("track2"));
        }));
    }

    QQuickItem* row(int index) const { return skin.item(QStringLiteral("track%1").arg(index)); }
    int rowOf(const char* title) const
    {
        for (int index = 0; index < 3; ++index)
            if (row(index) && row(index)->property("title").toString() == QLatin1String(title))
                return index;
        return -1;
    }

    // The texts a row shows, read off its drawn text items (a star row counts its lit stars).
    QStringList shownTexts(QQuickItem* item) const
    {
        QStringList texts;
        if (!item || !item->isVisible())
            return texts;
        const QString text = item->property("text").toString();
        if (item->inherits("QQuickText") && !text.isEmpty())
            texts << text;
        for (QQuickItem* child : item->childItems())
            texts << shownTexts(child);
        return texts;
    }
    QQuickItem* findText(QQuickItem* item, const QString& text) const
    {
        if (!item || !item->isVisible())
            return nullptr;
        if (item->inherits("QQuickText") && item->property("text").toString() == text)
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = findText(child, text))
                return found;
        return nullptr;
    }
    QRectF sceneRect(QQuickItem* item) const
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    // A finger drawn sideways across the item, in steps, then lifted.
    void swipe(const QString& name, int dx)
    {
        const QPoint start = skin.centre(name);
        QTest::touchEvent(skin.gui.get(), skin.touch).press(0, start, skin.gui.get());
        for (int step = 1; step <= 10; ++step) {
            QTest::qWait(10);
            QTest::touchEvent(skin.gui.get(), skin.touch)
                .move(0, start + QPoint(dx * step / 10, 0), skin.gui.get());
        }
        QTest::touchEvent(skin.gui.get(), skin.touch).release(0, start + QPoint(dx, 0), skin.gui.get());
        QCoreApplication::processEvents();
    }
};

// Beside the drive's crates the list is narrow: title, artist, key and tempo on one line.
// COMFORTABLE (the DJ's layout switch, kept as the song-list layout style) brings the cover
// and the rating, with the artist under the title; and the header follows the columns.
TEST_F(SkinTrackRows, TheLayoutSwitchChangesWhatEachRowShows)
{
    openBrowser();
    ASSERT_FALSE(HasFatalFailure());
    QQuickItem* list = skin.item(QStringLiteral("trackList"));
    ASSERT_EQ(list->property("state").toString(), QStringLiteral("compact"));
    const int blue = rowOf("Blue Monday");
    ASSERT_GE(blue, 0);

    QStringList texts = shownTexts(row(blue));
    for (const char* shown : {"Blue Monday", "Night Shift", "130"})
        EXPECT_TRUE(texts.contains(QLatin1String(shown))) << shown << " in " << texts.join('|').toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("1:02:05"))) << "no length beside the crates";
    EXPECT_EQ(row(blue)->height(), 56);
    QQuickItem* title = findText(row(blue), QStringLiteral("Blue Monday"));
    QQuickItem* artist = findText(row(blue), QStringLiteral("Night Shift"));
    ASSERT_TRUE(title && artist);
    EXPECT_LT(sceneRect(title).right(), sceneRect(artist).left()) << "side by side";
    EXPECT_TRUE(skin.visible(QStringLiteral("sortKey")));
    EXPECT_FALSE(skin.visible(QStringLiteral("sortLength")));
    EXPECT_LE(sceneRect(skin.item(QStringLiteral("sortKey"))).right(),
              sceneRect(skin.item(QStringLiteral("sortBpm"))).left());
    EXPECT_NEAR(sceneRect(skin.item(QStringLiteral("sortArtist"))).left(), sceneRect(artist).left(), 1);

    skin.tap(QStringLiteral("songListLayoutButton"));
    EXPECT_EQ(skin.text(QStringLiteral("/GUI/SongListLayoutStyle")), QStringLiteral("Comfortable"));
    ASSERT_TRUE(qm25test::waitUntil([&] {
        QCoreApplication::processEvents();
        return list->property("state").toString() == QStringLiteral("comfortableCompact") && row(blue) &&
               row(blue)->height() == 80;
    })) << list->property("state").toString().toStdString();
    title = findText(row(blue), QStringLiteral("Blue Monday"));
    artist = findText(row(blue), QStringLiteral("Night Shift"));
    ASSERT_TRUE(title && artist);
    EXPECT_LE(sceneRect(title).bottom(), sceneRect(artist).top() + 1) << "the artist under the title";
    EXPECT_NEAR(sceneRect(title).left(), sceneRect(artist).left(), 1);
    EXPECT_TRUE(findText(row(blue), QStringLiteral("\u266A"))) << "the cover's place of a track without one";
    EXPECT_FALSE(skin.visible(QStringLiteral("sortArtist"))) << "no artist column to sort by";

    skin.tap(QStringLiteral("songListLayoutButton"));
    EXPECT_EQ(skin.text(QStringLiteral("/GUI/SongListLayoutStyle")), QStringLiteral("Default"));
    EXPECT_TRUE(qm25test::waitUntil([&] {
        QCoreApplication::processEvents();
        return list->property("state").toString() == QStringLiteral("compact") && row(blue)->height() == 56;
    }));

    // The hot list has no lists beside it: the list is wide, with the length's column too.
    skin.tap(QStringLiteral("sidebarCollectionHotlist"));
    ASSERT_TRUE(qm25test::waitUntil([&] {
        QCoreApplication::processEvents();
        return list->property("state").toString() == QStringLiteral("default");
    })) << list->property("state").toString().toStdString()
        << " at " << list->width();
    EXPECT_TRUE(skin.visible(QStringLiteral("sortLength")));
    EXPECT_TRUE(skin.visible(QStringLiteral("sortKey")));
    EXPECT_LE(sceneRect(skin.item(QStringLiteral("sortKey"))).right(),
              sceneRect(skin.item(QStringLiteral("sortLength"))).left());
    EXPECT_LE(sceneRect(skin.item(QStringLiteral("sortLength"))).right(),
              sceneRect(skin.item(QStringLiteral("sortBpm"))).left());
    skin.tap(QStringLiteral("songListLayoutButton"));
    EXPECT_TRUE(qm25test::waitUntil([&] {
        QCoreApplication::processEvents();
        return list->property("state").toString() == QStringLiteral("comfortable");
    }));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

// The check boxes add tracks to the selection and take them out, the head of the list sums
// them up, and its own box goes back to the chosen track alone; the chosen track stays the
// one LOAD takes.
TEST_F(SkinTrackRows, CheckBoxesSelectSeveralTracksWithoutChangingTheChosenOne)
{
    openBrowser();
    ASSERT_FALSE(HasFatalFailure());
    // The browser closed and opened again refills the list with the same rows: the head still
    // counts them.
    const auto summary = [&] {
        QCoreApplication::processEvents();
        return skin.item(QStringLiteral("selectionSummary"))->property("text").toString();
    };
    ASSERT_TRUE(qm25test::waitUntil([&] { return summary().startsWith(QStringLiteral("3 tracks \u00B7")); }))
        << summary().toStdString();
    for (int reopened = 1; reopened <= 2; ++reopened) {
        skin.tap(QStringLiteral("browseButton"));
        skin.tap(QStringLiteral("browseButton"));
        ASSERT_TRUE(qm25test::waitUntil([&] {
            QCoreApplication::processEvents();
            return collection().isCurrentCollectionComplete() && !collection().currentJobBeacon() &&
                   skin.item(QStringLiteral("track2")) && skin.item(QStringLiteral("track2"))->isVisible();
        }));
        QTest::qWait(100);
        EXPECT_TRUE(summary().startsWith(QStringLiteral("3 tracks \u00B7")))
            << reopened << ": " << summary().toStdString();
        EXPECT_FALSE(skin.visible(QStringLiteral("emptyTrackList"))) << reopened;
    }

    skin.tap(QStringLiteral("track1"));
    ASSERT_EQ(collection().selectionModel()->currentIndex().row(), 1);
    EXPECT_EQ(collection().selectedTrackCount(), 1);
    EXPECT_FALSE(skin.visible(QStringLiteral("selectOnlyChosen")));

    skin.tap(QStringLiteral("trackSelect0"));
    skin.tap(QStringLiteral("trackSelect2"));
    EXPECT_EQ(collection().selectedTrackCount(), 3);
    EXPECT_EQ(collection().selectionModel()->currentIndex().row(), 1);
    EXPECT_TRUE(row(0)->property("selected").toBool());
    EXPECT_FALSE(row(0)->property("chosen").toBool());
    EXPECT_TRUE(skin.item(QStringLiteral("trackSelect2"))->property("checked").toBool());
    QCoreApplication::processEvents();
    EXPECT_TRUE(summary().startsWith(QStringLiteral("3 tracks selected"))) << summary().toStdString();

    skin.tap(QStringLiteral("trackSelect0"));
    EXPECT_EQ(collection().selectedTrackCount(), 2);
    EXPECT_FALSE(row(0)->property("selected").toBool());

    skin.tap(QStringLiteral("selectOnlyChosen"));
    EXPECT_EQ(collection().selectedTrackCount(), 1);
    EXPECT_EQ(collection().selectionModel()->currentIndex().row(), 1);
    EXPECT_FALSE(row(2)->property("selected").toBool());
    EXPECT_TRUE(row(1)->property("chosen").toBool());

    const QString path = collection().trackPathAt(1);
    skin.tap(QStringLiteral("loadToDeck1"));
    EXPECT_EQ(skin.text(QStringLiteral("/Engine/Deck1/LoadToDeck")), path);
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

// A row swiped to the right goes to deck 1, to the left to deck 2; a short swipe springs back
// and loads nothing.
TEST_F(SkinTrackRows, ASwipeLoadsTheRowToTheDeckOnThatSide)
{
    openBrowser();
    ASSERT_FALSE(HasFatalFailure());
    const QString first = collection().trackPathAt(0);
    const QString last = collection().trackPathAt(2);
    ASSERT_FALSE(first.isEmpty());
    ASSERT_NE(first, last);

    swipe(QStringLiteral("track2"), 60);
    EXPECT_EQ(skin.text(QStringLiteral("/Engine/Deck1/LoadToDeck")), QString()) << "too short";
    EXPECT_EQ(skin.text(QStringLiteral("/Engine/Deck2/LoadToDeck")), QString());

    swipe(QStringLiteral("track2"), 300);
    EXPECT_EQ(skin.text(QStringLiteral("/Engine/Deck1/LoadToDeck")), last);
    EXPECT_EQ(skin.text(QStringLiteral("/Engine/Deck2/LoadToDeck")), QString());
    EXPECT_EQ(collection().selectionModel()->currentIndex().row(), 2) << "the loaded row is the chosen one";

    swipe(QStringLiteral("track0"), -300);
    EXPECT_EQ(skin.text(QStringLiteral("/Engine/Deck2/LoadToDeck")), first);
    EXPECT_EQ(skin.text(QStringLiteral("/Engine/Deck1/LoadToDeck")), last);

    // The rows are back in place, so a tap still hits the row under the finger.
    ASSERT_TRUE(qm25test::waitUntil([&] {
        QCoreApplication::processEvents();
        return !skin.visible(QStringLiteral("swipeLoad2_0")) && !skin.visible(QStringLiteral("swipeLoad1_2"));
    }));
    skin.tap(QStringLiteral("track1"));
    EXPECT_EQ(collection().selectionModel()->currentIndex().row(), 1);
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

// With a preview output a row's button previews its track and a second tap stops it; this
// player has none, and the button says so instead of doing nothing.
TEST_F(SkinTrackRows, ThePreviewButtonSaysSoWhereThePlayerCannotPreview)
{
    openBrowser(false);
    ASSERT_FALSE(HasFatalFailure());
    const QString button = QStringLiteral("trackPreview1");
    EXPECT_FALSE(skin.item(button)->property("available").toBool());
    EXPECT_FALSE(skin.visible(QStringLiteral("previewUnavailable")));
    skin.tap(button);
    QCoreApplication::processEvents();
    EXPECT_TRUE(skin.visible(QStringLiteral("previewUnavailable")));
    const vey::refptr<Property> preview =
        skin.map->findProperty("/Client/Librarian/Preview/PreviewTrackPath");
    EXPECT_TRUE(!preview || !preview->translator()) << "nothing to ask for a preview";
    EXPECT_EQ(skin.text(QStringLiteral("/Engine/Deck1/LoadToDeck")), QString());
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

TEST_F(SkinTrackRows, ThePreviewButtonStartsAndStopsThePreviewOfItsRow)
{
    openBrowser(true);
    ASSERT_FALSE(HasFatalFailure());
    const int blue = rowOf("Blue Monday");
    ASSERT_GE(blue, 0);
    const QString button = QStringLiteral("trackPreview%1").arg(blue);
    const QString path = collection().trackPathAt(blue);
    ASSERT_TRUE(skin.item(button)->property("available").toBool());

    skin.tap(button);
    QCoreApplication::processEvents();
    EXPECT_FALSE(skin.visible(QStringLiteral("previewUnavailable")));
    EXPECT_EQ(skin.text(QStringLiteral("/Client/Librarian/Preview/PreviewTrackPath")), path);
    EXPECT_TRUE(skin.item(button)->property("playing").toBool());
    EXPECT_TRUE(row(blue)->property("previewing").toBool());
    EXPECT_FALSE(row((blue + 1) % 3)->property("previewing").toBool());

    skin.tap(button);
    EXPECT_EQ(skin.text(QStringLiteral("/Client/Librarian/Preview/PreviewTrackPath")), QString());
    EXPECT_FALSE(skin.item(button)->property("playing").toBool());
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

// Sorted by a column no row shows (the genre, from the sort menu), each row shows its value
// there, so the order can be read; sorted by a shown column, it shows nothing extra.
TEST_F(SkinTrackRows, RowsShowTheValueOfTheColumnTheyAreSortedBy)
{
    openBrowser();
    ASSERT_FALSE(HasFatalFailure());
    skin.tap(QStringLiteral("sortMenuButton"));
    skin.tap(QStringLiteral("sortBy_genre"));
    ASSERT_TRUE(qm25test::waitUntil([&] {
        QCoreApplication::processEvents();
        return row(0) && row(0)->property("title").toString() == QStringLiteral("Deep Blue") &&
               row(2)->property("title").toString() == QStringLiteral("Blue Monday") &&
               findText(row(0), QStringLiteral("Ambient"));
    }));
    EXPECT_TRUE(findText(row(1), QStringLiteral("House")));
    EXPECT_TRUE(findText(row(2), QStringLiteral("Techno")));

    if (skin.visible(QStringLiteral("closeSortMenu")))
        skin.tap(QStringLiteral("closeSortMenu"));
    skin.tap(QStringLiteral("sortBpm"));
    ASSERT_TRUE(qm25test::waitUntil([&] {
        QCoreApplication::processEvents();
        return row(0)->property("title").toString() == QStringLiteral("Deep Blue") &&
               row(1)->property("title").toString() == QStringLiteral("Red") && !findText(row(0), "Ambient");
    }));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

} // namespace
