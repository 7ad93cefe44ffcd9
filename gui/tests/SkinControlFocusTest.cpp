// The browser driven without touching it: arrow keys and Return from a keyboard, and a
// controller's browse encoder and buttons through the control focus node, move between the
// lists and the tracks and open what has the focus.
#include "gui/tests/SkinLibraryFixture.h"

#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/ListsController.h"
#include "library/models/LibrarianCollectionModel.h"
#include "translators/IntegerTranslator.h"
#include "translators/StringListTranslator.h"

#include <QDir>
#include <QItemSelectionModel>

#include <gtest/gtest.h>

namespace {

using skintest::SkinHarness;

class SkinControlFocus : public skintest::SkinLibraryTest
{
protected:
    void SetUp() override
    {
        SkinLibraryTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(addTracks({"Deep Blue", "Blue Monday", "Red"}));
        database = libraryDatabase();
        // One crate of two of them.
        const auto connection = database->connection();
        ASSERT_EQ(connection->executeWithValues(
                      "INSERT INTO List (id, type, title, path) VALUES (1, 4, 'Blues', 'Blues;')", {}),
                  0);
        int number = 0;
        for (const char* title : {"Deep Blue", "Blue Monday"})
            ASSERT_EQ(connection->executeWithValues(
                          "INSERT INTO ListTrackList (listId, listType, trackId, trackNumber) SELECT 1, 4, "
                          "t.id, ? FROM Track AS t WHERE t.path = ?",
                          {++number, std::string(title) + ".mp3"}),
                      0);
    }

    void openBrowser()
    {
        SkinLibraryTest::openBrowser();
        ASSERT_TRUE(listShows(3));
        // The DJ's finger chose the first track before the keys are used.
        skin.tap(QStringLiteral("track0"));
        ASSERT_EQ(currentTrack(), 0);
    }

    QString focusArea() const { return skin.text(QStringLiteral("/Qml/ControlFocus/FocusArea")); }
    int currentTrack()
    {
        QCoreApplication::processEvents();
        const QModelIndex current = controller->collectionController()->selectionModel()->currentIndex();
        return current.isValid() ? current.row() : -1;
    }
    // The node's action properties reach the skin through the event loop.
    bool areaBecomes(const QString& name)
    {
        return waitFor([&] { return focusArea() == name; });
    }
    void key(Qt::Key key)
    {
        QTest::keyClick(skin.gui.get(), key);
        QCoreApplication::processEvents();
    }
    // A press of a controller's button on the node's action property.
    void press(const char* name)
    {
        const auto action = translatorCast<ActionTriggerTranslator>(
            skin.map->findProperty(QStringLiteral("/Qml/ControlFocus/%1").arg(QLatin1String(name))));
        ASSERT_TRUE(action) << name;
        action->trigger();
        QCoreApplication::processEvents();
    }

    std::shared_ptr<librarian::Database> database;
};

TEST_F(SkinControlFocus, ArrowKeysMoveBetweenTheListsAndTheTracksAndReturnOpensTheFocusedCrate)
{
    openBrowser();
    // The library and the controller scripts see the skin's areas, the tracks focused.
    const auto area = translatorCast<StringListTranslator>(skin.map->findProperty("/Qml/ControlFocus/FocusArea"));
    ASSERT_TRUE(area);
    EXPECT_EQ(area->entries(), (QStringList{"CollectionNavigation", "Tracklist"}));
    EXPECT_EQ(focusArea(), QStringLiteral("Tracklist"));
    EXPECT_FALSE(skin.visible(QStringLiteral("tracksFocusFrame"))) << "no frame before a key is used";

    key(Qt::Key_Down);
    EXPECT_EQ(currentTrack(), 1);
    EXPECT_TRUE(skin.visible(QStringLiteral("tracksFocusFrame")));
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(currentTrack(), 2) << "stops at the last track";
    key(Qt::Key_Up);
    EXPECT_EQ(currentTrack(), 1);

    key(Qt::Key_Left);
    EXPECT_EQ(focusArea(), QStringLiteral("CollectionNavigation"));
    EXPECT_TRUE(skin.visible(QStringLiteral("listsFocusFrame")));
    EXPECT_FALSE(skin.visible(QStringLiteral("tracksFocusFrame")));
    key(Qt::Key_Left);
    EXPECT_EQ(focusArea(), QStringLiteral("CollectionNavigation")) << "the first area stays";

    // Down from "All tracks" is the crate: its tracks show, and Return gives them the focus.
    key(Qt::Key_Down);
    EXPECT_TRUE(
        waitFor([&] { return controller->cratesController()->selectedTitle() == QLatin1String("Blues"); }));
    key(Qt::Key_Return);
    EXPECT_EQ(focusArea(), QStringLiteral("Tracklist"));

    // Backspace is a level up: the lists again, and up to every track of the drive.
    key(Qt::Key_Backspace);
    EXPECT_EQ(focusArea(), QStringLiteral("CollectionNavigation"));
    key(Qt::Key_Up);
    EXPECT_TRUE(waitFor([&] {
        return !controller->cratesController()->selectedPath().contains(QLatin1Char('/'));
    })) << "every track of the drive";
    EXPECT_TRUE(listShows(3));

    // What a system test reads of it.
    QQuickItem* info = skin.item(QStringLiteral("systemTestInfo"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->property("focusArea").toString(), QStringLiteral("CollectionNavigation"));
    EXPECT_EQ(info->property("openViewsText").toString(), QStringLiteral("ShowBrowseView"));

    // Escape closes the browser, the dialog on top.
    key(Qt::Key_Escape);
    EXPECT_FALSE(skin.isOn(QStringLiteral("/GUI/ShowBrowseView")));
    EXPECT_FALSE(skin.visible(QStringLiteral("browseView")));
    EXPECT_EQ(info->property("openViewsText").toString(), QString());
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

// A controller reaches the same through the node's properties: the encoder's count moves by
// its difference, Forward goes round the areas, Back and CloseCurrentDialog as the keys do.
TEST_F(SkinControlFocus, AControllersEncoderAndButtonsMoveTheFocusAsTheKeysDo)
{
    openBrowser();
    const auto index = translatorCast<IntegerTranslator>(skin.map->findProperty("/Qml/ControlFocus/Index"));
    ASSERT_TRUE(index);
    index->setUnnormalized(index->getUnnormalized() + 2);
    EXPECT_TRUE(waitFor([&] { return currentTrack() == 2; })) << "two steps in one turn";
    index->setUnnormalized(index->getUnnormalized() - 1);
    EXPECT_TRUE(waitFor([&] { return currentTrack() == 1; }));

    press("Forward");
    EXPECT_TRUE(areaBecomes(QStringLiteral("CollectionNavigation"))) << "round from the last area";
    press("Forward");
    EXPECT_TRUE(areaBecomes(QStringLiteral("Tracklist")));
    press("Back");
    EXPECT_TRUE(areaBecomes(QStringLiteral("CollectionNavigation")));
    index->setUnnormalized(index->getUnnormalized() + 1);
    EXPECT_TRUE(
        waitFor([&] { return controller->cratesController()->selectedTitle() == QLatin1String("Blues"); }));
    press("Action");
    EXPECT_TRUE(areaBecomes(QStringLiteral("Tracklist")));

    // The dialog on top goes first: the quit box over the browser, then the browser.
    skin.tap(QStringLiteral("powerButton"));
    ASSERT_TRUE(waitFor([&] { return skin.isOn(QStringLiteral("/GUI/HasOpenDialogs")); }));
    press("CloseCurrentDialog");
    EXPECT_TRUE(waitFor([&] { return !skin.visible(QStringLiteral("quitMessageBox")); }));
    EXPECT_TRUE(skin.isOn(QStringLiteral("/GUI/ShowBrowseView")));
    press("CloseCurrentDialog");
    EXPECT_TRUE(waitFor([&] { return !skin.isOn(QStringLiteral("/GUI/ShowBrowseView")); }));
    EXPECT_TRUE(waitFor([&] { return !skin.isOn(QStringLiteral("/GUI/HasOpenDialogs")); }));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

// A text field keeps the keys it takes and passes on the arrows it does not; when the keys
// went astray, the first arrow key nobody takes brings them back to the focus areas.
TEST_F(SkinControlFocus, ArrowKeysReachTheTracksPastTheSearchFieldAndComeBackToTheScreen)
{
    openBrowser();
    QQuickItem* search = skin.item(QStringLiteral("searchField"));
    ASSERT_NE(search, nullptr);
    search->forceActiveFocus();
    ASSERT_TRUE(search->hasActiveFocus());
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_EQ(currentTrack(), 2);
    EXPECT_TRUE(search->hasActiveFocus()) << "typing goes on where it was";

    emit skin.gui->activeFocusAreaForceActiveFocus();
    EXPECT_FALSE(search->hasActiveFocus());
    EXPECT_TRUE(skin.item(QStringLiteral("tesselScreen"))->hasActiveFocus());
}

// The file browser by keys: a step chooses the next entry, Return opens the folder chosen and
// Backspace (a controller's Back) goes up again.
TEST_F(SkinControlFocus, KeysChooseAndOpenTheFileBrowsersFoldersAndGoUpAgain)
{
    const QString internal = QString::fromStdString(media("internal"));
    ASSERT_TRUE(QDir().mkpath(internal + QStringLiteral("/Music/Set")));
    openBrowser();
    skin.tap(QStringLiteral("filesButton"));
    QQuickItem* files = skin.item(QStringLiteral("fileBrowser"));
    ASSERT_TRUE(files && files->isVisible());
    const auto chosen = [&] {
        QQuickItem* entry =
            skin.item(QStringLiteral("fileEntry%1").arg(files->property("selectedIndex").toInt()));
        return entry ? entry->property("fileName").toString() : QString();
    };
    // The drives come after the favourite folders, if any.
    for (int i = 0; i < 8 && chosen() != QLatin1String("Internal Storage"); ++i) {
        QCoreApplication::processEvents();
        key(Qt::Key_Down);
    }
    ASSERT_EQ(chosen(), QStringLiteral("Internal Storage"));
    key(Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return files->property("folder").toString() == internal; }));

    EXPECT_TRUE(waitFor([&] { return skin.item(QStringLiteral("fileEntry0")) != nullptr; }));
    key(Qt::Key_Down);
    EXPECT_EQ(chosen(), QStringLiteral("Music"));
    key(Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return files->property("folder").toString() == internal + "/Music"; }));
    key(Qt::Key_Backspace);
    EXPECT_TRUE(waitFor([&] { return files->property("folder").toString() == internal; }));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

// "Lock Playing Deck" on: the browser's load to the deck that plays is refused and the DJ sees
// why; the deck that is stopped loads as before, and with the lock off the playing deck does.
TEST(SkinDeckProtect, ALoadToAProtectedPlayingDeckIsRefusedWithAHint)
{
    SkinHarness skin;
    skin.load();
    const auto lock = translatorCast<StringListTranslator>(
        skin.map->findProperty("/Client/Preferences/Profile/Application/LockPlayingDeck"));
    ASSERT_TRUE(lock);
    lock->setString(QStringLiteral("On"));
    skin.setOn(QStringLiteral("/Engine/Deck1/PlayState"), true);
    if (skin.visible(QStringLiteral("closeSourceMenu")))
        skin.tap(QStringLiteral("closeSourceMenu"));
    skin.tap(QStringLiteral("browseButton"));
    QCoreApplication::processEvents();

    skin.tap(QStringLiteral("loadToDeck1"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(skin.isOn(QStringLiteral("/Client/Librarian/LoadToDeck1")));
    EXPECT_TRUE(skin.visible(QStringLiteral("pausePlayingDeckHint1"))) << "the deck's own note says why";
    EXPECT_TRUE(skin.visible(QStringLiteral("browseView"))) << "the browser stays";

    skin.tap(QStringLiteral("loadToDeck2"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(skin.isOn(QStringLiteral("/Client/Librarian/LoadToDeck2")));

    lock->setString(QStringLiteral("Off"));
    QCoreApplication::processEvents();
    skin.tap(QStringLiteral("loadToDeck1"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(skin.isOn(QStringLiteral("/Client/Librarian/LoadToDeck1")));
    EXPECT_EQ(skin.gui->qmlErrorString(), QString());
}

} // namespace
