// The browser's navigation as a DJ uses it over a real library: the file browser's crumbs and
// keys, a folder still being read, the track list following the library's current row, and
// what the browser says when the library is busy or a deck refuses a track.
#include "gui/tests/SkinLibraryFixture.h"

#include "Librarian/library/Database.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tests/LibrarianTestSupport.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "translators/IntegerTranslator.h"
#include "translators/StringListTranslator.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QQmlContext>
#include <QStyleHints>
#include <ThreadWeaver/Queue>

#include <gtest/gtest.h>

namespace {

class SkinBreadcrumbs : public skintest::SkinLibraryTest
{
protected:
    SkinBreadcrumbs()
    {
        // The deck's answer to a request it refuses.
        deckFlags.push_back("RejectedContentFlash");
        sourceMenuMayBeClosed = true;
        settleWhileWaiting = true;
        waitDeadline = std::chrono::seconds(20);
    }

    void TearDown() override
    {
        if (jobs)
            jobs->jobQueue()->resume();
        SkinLibraryTest::TearDown();
    }

    void addTracks(int count)
    {
        std::vector<std::string> titles;
        for (int i = 0; i < count; ++i)
            titles.push_back(QStringLiteral("Track %1").arg(i, 2, 10, QLatin1Char('0')).toStdString());
        SkinLibraryTest::addTracks(titles);
    }

    void tap(const QString& name)
    {
        settle();
        skin.tap(name);
        settle();
    }
    static std::string str(const QStringList& list) { return list.join(QStringLiteral(" | ")).toStdString(); }
    QString property(const QString& item, const char* name)
    {
        QQuickItem* found = skin.item(item);
        return found ? found->property(name).toString() : QStringLiteral("<no %1>").arg(item);
    }
    // The object name of the file browser's entry of that name, once laid out; empty for none.
    QString entryNamed(const QString& fileName)
    {
        for (int i = 0; i < 50; ++i) {
            QQuickItem* entry = skin.item(QStringLiteral("fileEntry%1").arg(i));
            if (!entry || !entry->isVisible())
                break;
            if (entry->property("fileName").toString() == fileName)
                return entry->objectName();
        }
        return QString();
    }
    QString waitForEntry(const QString& fileName)
    {
        QString name;
        waitFor([&] {
            name = entryNamed(fileName);
            return !name.isEmpty();
        });
        return name;
    }
    void open(const QString& fileName)
    {
        const QString entry = waitForEntry(fileName);
        ASSERT_FALSE(entry.isEmpty()) << fileName.toStdString();
        tap(entry);
        tap(entry);
    }
    // The crumbs' names, first to last.
    QStringList crumbs()
    {
        QStringList names;
        for (int i = 0; QQuickItem* crumb = skin.item(QStringLiteral("crumb%1").arg(i)); ++i)
            names << crumb->property("name").toString();
        return names;
    }
    QString selectedEntry()
    {
        for (int i = 0; i < 50; ++i) {
            QQuickItem* entry = skin.item(QStringLiteral("fileEntry%1").arg(i));
            if (!entry)
                break;
            if (entry->isVisible() && entry->property("selected").toBool())
                return entry->property("fileName").toString();
        }
        return QString();
    }
    void key(Qt::Key key) { QTest::keyClick(skin.gui.get(), key); }
};

TEST_F(SkinBreadcrumbs, TheCrumbsShowTheWayInAndATapOnOneGoesBackThere)
{
    const QString internal = QString::fromStdString(media("internal"));
    ASSERT_TRUE(QDir().mkpath(internal + QStringLiteral("/Music/Set/More/Deep")));
    openBrowser();
    skin.tap(QStringLiteral("filesButton"));
    ASSERT_TRUE(skin.visible(QStringLiteral("fileBrowser")));
    EXPECT_TRUE(crumbs().isEmpty());
    EXPECT_EQ(property(QStringLiteral("crumbTop"), "enabled"), QStringLiteral("true"));

    open(QStringLiteral("Internal Storage"));
    open(QStringLiteral("Music"));
    open(QStringLiteral("Set"));
    open(QStringLiteral("More"));
    ASSERT_FALSE(waitForEntry(QStringLiteral("Deep")).isEmpty());
    EXPECT_EQ(str(crumbs()), str((QStringList{"Internal Storage", "Music", "Set", "More"})));

    // A crumb goes back to its folder and drops those after it.
    tap(QStringLiteral("crumb1"));
    ASSERT_FALSE(waitForEntry(QStringLiteral("Set")).isEmpty());
    EXPECT_EQ(str(crumbs()), str((QStringList{"Internal Storage", "Music"})));
    // The last crumb is where the browser is: a tap on it changes nothing.
    tap(QStringLiteral("crumb1"));
    EXPECT_EQ(str(crumbs()), str((QStringList{"Internal Storage", "Music"})));

    // Up from the drive's own folder leads to the top list, not to the drive's parent.
    tap(QStringLiteral("folderUpButton"));
    EXPECT_EQ(str(crumbs()), str(QStringList{"Internal Storage"}));
    ASSERT_FALSE(waitForEntry(QStringLiteral("Music")).isEmpty());
    tap(QStringLiteral("folderUpButton"));
    EXPECT_TRUE(crumbs().isEmpty());
    ASSERT_FALSE(waitForEntry(QStringLiteral("Internal Storage")).isEmpty());
    EXPECT_FALSE(skin.item(QStringLiteral("folderUpButton"))->isEnabled());

    // The top crumb jumps there from any depth.
    open(QStringLiteral("Internal Storage"));
    open(QStringLiteral("Music"));
    ASSERT_FALSE(waitForEntry(QStringLiteral("Set")).isEmpty());
    tap(QStringLiteral("crumbTop"));
    EXPECT_TRUE(crumbs().isEmpty());
    EXPECT_FALSE(waitForEntry(QStringLiteral("Internal Storage")).isEmpty());
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

TEST_F(SkinBreadcrumbs, ArrowKeysMoveTheSelectionReturnOpensAFolderAndBackspaceGoesUp)
{
    const QString internal = QString::fromStdString(media("internal"));
    ASSERT_TRUE(QDir().mkpath(internal + QStringLiteral("/Music/Set")));
    ASSERT_TRUE(QDir().mkpath(internal + QStringLiteral("/Samples")));
    openBrowser();
    skin.tap(QStringLiteral("filesButton"));
    ASSERT_FALSE(waitForEntry(QStringLiteral("Internal Storage")).isEmpty());

    // Down from no selection takes the first entry; down walks on to the drive.
    EXPECT_EQ(selectedEntry(), QString());
    for (int i = 0; i < 10 && selectedEntry() != QStringLiteral("Internal Storage"); ++i)
        key(Qt::Key_Down);
    ASSERT_EQ(selectedEntry(), QStringLiteral("Internal Storage"));
    key(Qt::Key_Return);
    ASSERT_FALSE(waitForEntry(QStringLiteral("Samples")).isEmpty());
    EXPECT_EQ(str(crumbs()), str(QStringList{"Internal Storage"}));

    // The folders of the drive, in the list's order: past the last the selection stays.
    for (int i = 0; i < 10; ++i)
        key(Qt::Key_Down);
    const QString last = selectedEntry();
    EXPECT_FALSE(last.isEmpty());
    for (int i = 0; i < 10 && selectedEntry() != QStringLiteral("Music"); ++i)
        key(Qt::Key_Up);
    ASSERT_EQ(selectedEntry(), QStringLiteral("Music"));
    key(Qt::Key_Return);
    ASSERT_FALSE(waitForEntry(QStringLiteral("Set")).isEmpty());
    EXPECT_EQ(str(crumbs()), str((QStringList{"Internal Storage", "Music"})));

    key(Qt::Key_Backspace);
    ASSERT_FALSE(waitForEntry(QStringLiteral("Samples")).isEmpty());
    EXPECT_EQ(str(crumbs()), str(QStringList{"Internal Storage"}));
    // A tap and the keys share one selection.
    skin.tap(waitForEntry(QStringLiteral("Samples")));
    EXPECT_EQ(selectedEntry(), QStringLiteral("Samples"));
    key(Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return crumbs() == QStringList{"Internal Storage", "Samples"}; }));
    EXPECT_TRUE(waitFor([&] { return skin.visible(QStringLiteral("emptyFolder")); }));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

// A folder whose audio files the library has not read yet is not "empty": it says it is
// being read until the files are in.
TEST_F(SkinBreadcrumbs, AFolderBeingReadSaysSoAndNotThatItIsEmpty)
{
    const QString internal = QString::fromStdString(media("internal"));
    const QString set = internal + QStringLiteral("/Music/Set");
    ASSERT_TRUE(QDir().mkpath(set));
    QFile track(set + QStringLiteral("/tune.mp3"));
    ASSERT_TRUE(track.open(QIODevice::WriteOnly));
    track.write("not decoded by the browser");
    track.close();
    openBrowser();
    skin.tap(QStringLiteral("filesButton"));
    open(QStringLiteral("Internal Storage"));
    open(QStringLiteral("Music"));
    const QString folder = waitForEntry(QStringLiteral("Set"));
    ASSERT_FALSE(folder.isEmpty());

    jobs->jobQueue()->suspend();
    skin.tap(folder);
    skin.tap(folder);
    ASSERT_TRUE(waitFor([&] { return crumbs().size() == 3; }));
    EXPECT_TRUE(waitFor([&] { return skin.visible(QStringLiteral("folderFetching")); }));
    EXPECT_FALSE(skin.visible(QStringLiteral("emptyFolder"))) << "still being read";
    jobs->jobQueue()->resume();
    EXPECT_FALSE(waitForEntry(QStringLiteral("tune.mp3")).isEmpty());
    EXPECT_TRUE(waitFor([&] { return !skin.visible(QStringLiteral("folderFetching")); }));
    EXPECT_FALSE(skin.visible(QStringLiteral("emptyFolder")));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

// The library's current row moved from outside (a controller's encoder, another player) is
// brought into sight; while the list is being read again the browser says so.
TEST_F(SkinBreadcrumbs, TheListFollowsTheLibrarysCurrentRowAndSaysWhenItIsBeingRead)
{
    addTracks(40);
    openBrowser();
    QQuickItem* list = skin.item(QStringLiteral("trackList"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitFor([&] { return list->property("count").toInt() == 40; }));
    EXPECT_TRUE(waitFor([&] { return !skin.visible(QStringLiteral("updatingHint")); }));

    const auto rowInSight = [&](int row) {
        QQuickItem* track = skin.item(QStringLiteral("track%1").arg(row));
        if (!track || !track->isVisible())
            return false;
        const qreal top = track->mapToItem(list, QPointF(0, 0)).y();
        return top >= 0 && top + track->height() <= list->height() + 0.5;
    };
    ASSERT_FALSE(rowInSight(35));
    auto index = translatorCast<IntegerTranslator>(
        skin.map->findProperty(QStringLiteral("/Client/Librarian/Collection/CurrentItemIndex")));
    ASSERT_TRUE(index);
    index->setUnnormalized(35);
    EXPECT_TRUE(waitFor([&] { return rowInSight(35); }));
    EXPECT_EQ(collection().selectionModel()->currentIndex().row(), 35);
    index->setUnnormalized(2);
    EXPECT_TRUE(waitFor([&] { return rowInSight(2); }));

    jobs->jobQueue()->suspend();
    skin.tap(QStringLiteral("sortTitle"));
    EXPECT_TRUE(waitFor([&] { return skin.visible(QStringLiteral("updatingHint")); }));
    jobs->jobQueue()->resume();
    EXPECT_TRUE(waitFor([&] { return !skin.visible(QStringLiteral("updatingHint")); }));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

// The track a locked playing deck refused is offered again once that deck stops, and one tap
// asks the deck for it again (the same path as before, so the request must still be news to it).
TEST_F(SkinBreadcrumbs, ARefusedTrackIsOfferedAgainWhenItsDeckStops)
{
    struct Writes : Property::Observer, vey::refcounted
    {
        void stateChanged(Property*) override { ++count; }
        int count = 0;
    };
    addTracks(3);
    openBrowser();
    QQuickItem* list = skin.item(QStringLiteral("trackList"));
    ASSERT_TRUE(waitFor([&] { return list->property("count").toInt() == 3 && skin.item("track1"); }));
    auto lock = translatorCast<StringListTranslator>(
        skin.map->findProperty(QStringLiteral("/Client/Preferences/Profile/Application/LockPlayingDeck")));
    ASSERT_TRUE(lock);
    lock->setCurrentIndex(lock->entries().indexOf(QStringLiteral("On")));
    skin.setOn(QStringLiteral("/Engine/Deck1/PlayState"), true);
    skin.tap(QStringLiteral("track1"));
    const QString path = collection().trackPathAt(1);
    ASSERT_FALSE(path.isEmpty());

    // The deck's answer to a request it refuses, as the engine gives it.
    const auto refuse = [&] {
        skin.setOn(QStringLiteral("/Engine/Deck1/RejectedContentFlash"), false);
        skin.setOn(QStringLiteral("/Engine/Deck1/RejectedContentFlash"), true);
        QCoreApplication::processEvents();
    };
    skin.tap(QStringLiteral("loadToDeck1"));
    refuse();
    EXPECT_FALSE(skin.visible(QStringLiteral("retryingHint"))) << "not while the deck plays";

    skin.setOn(QStringLiteral("/Engine/Deck1/PlayState"), false);
    ASSERT_TRUE(waitFor([&] { return skin.visible(QStringLiteral("retryingHint")); }));

    const vey::refptr<Property> load = skin.map->findProperty(QStringLiteral("/Engine/Deck1/LoadToDeck"));
    ASSERT_TRUE(load);
    QCoreApplication::processEvents();
    const vey::refptr<Writes> writes = vey::makeRefcounted<Writes>();
    load->addObserver(writes.get());
    skin.tap(QStringLiteral("retryLoadToDeck"));
    EXPECT_TRUE(waitFor([&] { return writes->count > 0 && translatorOf(load.get())->string() == path; }))
        << translatorOf(load.get())->string().toStdString();
    load->removeObserver(writes.get());
    EXPECT_FALSE(skin.visible(QStringLiteral("retryingHint")));

    // NOT NOW forgets the offer.
    skin.setOn(QStringLiteral("/Engine/Deck1/PlayState"), true);
    skin.tap(QStringLiteral("loadToDeck1"));
    refuse();
    skin.setOn(QStringLiteral("/Engine/Deck1/PlayState"), false);
    ASSERT_TRUE(waitFor([&] { return skin.visible(QStringLiteral("retryingHint")); }));
    skin.tap(QStringLiteral("retryDismiss"));
    EXPECT_FALSE(skin.visible(QStringLiteral("retryingHint")));

    // A load the deck takes leaves nothing to offer, and a refusal of something the browser
    // did not ask for (a controller's load button, long after) offers nothing either.
    skin.tap(QStringLiteral("loadToDeck1"));
    skin.setOn(QStringLiteral("/Engine/Deck1/PlayState"), true);
    QTest::qWait(2100);
    refuse();
    skin.setOn(QStringLiteral("/Engine/Deck1/PlayState"), false);
    QTest::qWait(100);
    EXPECT_FALSE(skin.visible(QStringLiteral("retryingHint")));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

// The tree of lists of the library's own kind shows beside the crates only where the player
// enables it; empty, it says so, and a list made there shows in it.
TEST_F(SkinBreadcrumbs, TheListTreeShowsBesideTheCratesWhereEnabled)
{
    openBrowser();
    ASSERT_TRUE(waitFor([&] { return skin.visible(QStringLiteral("crateCreate")); }));
    EXPECT_FALSE(skin.visible(QStringLiteral("ravudedoEmpty")));
    skin.gui->rootContext()->setContextProperty(QStringLiteral("ENABLE_RAVUDEDO"), QVariant(1));
    EXPECT_TRUE(waitFor([&] { return skin.visible(QStringLiteral("ravudedoEmpty")); }));
    EXPECT_TRUE(skin.visible(QStringLiteral("crateCreate")));
    // Its own button makes a list of it, named on the keyboard, which the tree then shows.
    skin.tap(QStringLiteral("ravudedoCreate"));
    ASSERT_TRUE(waitFor([&] { return skin.visible(QStringLiteral("keyboard")); }));
    for (const QChar c : QStringLiteral("warm")) {
        const QString key = QStringLiteral("keyboardKey_") + c;
        ASSERT_TRUE(waitFor([&] { return skin.visible(key); })) << key.toStdString();
        skin.tap(key);
    }
    skin.tap(QStringLiteral("keyboardEnter"));
    EXPECT_TRUE(waitFor([&] {
        return skin.visible(QStringLiteral("ravudedo0")) &&
               skin.item(QStringLiteral("ravudedo0"))->property("name").toString() == QStringLiteral("warm");
    }));
    EXPECT_FALSE(skin.visible(QStringLiteral("ravudedoEmpty")));
    // The playlists' view has its own column.
    skin.tap(QStringLiteral("sidebarCollectionPlaylists"));
    EXPECT_TRUE(waitFor([&] { return !skin.visible(QStringLiteral("ravudedoEmpty")); }));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

// A drive of the sidebar held down and carried by the finger onto the empty tree of lists
// makes a list of it there, with a list below for each of its folders.
TEST_F(SkinBreadcrumbs, ADriveCarriedOntoTheListTreeBecomesListsOfItsFolders)
{
    const QString drive = QString::fromStdString(media("internal"));
    ASSERT_TRUE(QDir().mkpath(drive + "/Crate Digging/Deep"));
    openBrowser();
    skin.gui->rootContext()->setContextProperty(QStringLiteral("ENABLE_RAVUDEDO"), QVariant(1));
    ASSERT_TRUE(waitFor([&] { return skin.visible(QStringLiteral("ravudedoEmpty")); }));
    QString entry;
    ASSERT_TRUE(waitFor([&] {
        for (int row = 0; row < 8 && entry.isEmpty(); ++row) {
            const QString name = QStringLiteral("sidebarDrive%1").arg(row);
            if (skin.visible(name))
                entry = name;
        }
        return !entry.isEmpty();
    })) << "the sidebar shows no drive";

    skin.showFrame();
    const QPoint from = skin.centre(entry);
    const QPoint to = skin.centre(QStringLiteral("ravudedoFolderDrop"));
    QTest::touchEvent(skin.gui.get(), skin.touch).press(0, from, skin.gui.get());
    // Held until the entry lets itself be carried, then slid over as a hand does.
    QTest::qWait(QGuiApplication::styleHints()->mousePressAndHoldInterval() + 200);
    for (int step = 1; step <= 10; ++step) {
        QTest::touchEvent(skin.gui.get(), skin.touch).move(0, from + (to - from) * step / 10, skin.gui.get());
        QTest::qWait(20);
    }
    EXPECT_TRUE(skin.visible(QStringLiteral("trackCarrier"))) << "nothing is carried";
    QTest::touchEvent(skin.gui.get(), skin.touch).release(0, to, skin.gui.get());

    const auto shows = [&](const QString& row, const QString& name) {
        return skin.visible(row) && skin.item(row)->property("name").toString() == name;
    };
    EXPECT_TRUE(waitFor([&] { return shows(QStringLiteral("ravudedo0"), QStringLiteral("internal")); }));
    EXPECT_FALSE(skin.visible(QStringLiteral("trackCarrier")));
    // Its folders are the lists below it, to any depth.
    const std::shared_ptr<librarian::Database> database = libraryDatabase();
    ASSERT_TRUE(database);
    EXPECT_TRUE(waitFor([&] {
        return testsupport::scalar<long long>(
                   *database->connection(),
                   "SELECT COUNT(*) FROM Ravudedos d JOIN Ravudedos c ON d.parentRavudedoId = c.id "
                   "WHERE d.title = 'Deep' AND c.title = 'Crate Digging'",
                   {}) == 1;
    }));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

TEST_F(SkinBreadcrumbs, TheSourceMenuHeadsItsDrives)
{
    openBrowser();
    skin.tap(QStringLiteral("closeBrowseView"));
    skin.tap(QStringLiteral("sourceButton"));
    ASSERT_TRUE(skin.visible(QStringLiteral("browserSources")));
    ASSERT_TRUE(waitFor([&] { return skin.item(QStringLiteral("source0")) != nullptr; }));
    QQuickItem* heading = nullptr;
    waitFor([&] {
        heading = skin.item(QStringLiteral("sourceSectionDevice"));
        if (!heading)
            heading = skin.item(QStringLiteral("sourceSection0"));
        return heading != nullptr;
    });
    ASSERT_NE(heading, nullptr);
    EXPECT_TRUE(heading->isVisible());
    EXPECT_FALSE(heading->property("streaming").toBool());
    // The heading comes above the first drive.
    EXPECT_LT(heading->mapToScene(QPointF(0, 0)).y(),
              skin.item(QStringLiteral("source0"))->mapToScene(QPointF(0, 0)).y());
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

// A dialog the browser opened over itself goes when the browser closes, also when every dialog
// is closed at once (the pulse a controller's button sends).
TEST_F(SkinBreadcrumbs, TheBrowsersOwnMenuClosesWithTheBrowser)
{
    openBrowser();
    for (const bool byPulse : {false, true}) {
        SCOPED_TRACE(byPulse ? "closed by the pulse" : "closed by its button");
        tap(QStringLiteral("sortMenuButton"));
        ASSERT_TRUE(skin.visible(QStringLiteral("sortMenuDialog")));
        if (byPulse) {
            auto pulse = skin.flag(QStringLiteral("/GUI/CloseDialogs"));
            ASSERT_TRUE(pulse);
            pulse->toggle(true);
        } else {
            skin.setOn(QStringLiteral("/GUI/ShowBrowseView"), false);
        }
        EXPECT_TRUE(waitFor([&] { return !skin.visible(QStringLiteral("browseView")); }));
        tap(QStringLiteral("browseButton"));
        ASSERT_TRUE(skin.visible(QStringLiteral("browseView")));
        EXPECT_FALSE(skin.visible(QStringLiteral("sortMenuDialog")));
    }
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

} // namespace
